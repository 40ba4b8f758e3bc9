/*
 * Allocates large blocks and lets a thread reuse one block for several arrays. Loans form a
 * thread-local chain; Take carves from the innermost like a stack, and null sends the caller to
 * plNewLargeBlock. GiveBack searches the chain outwards, and false tells the caller to free the
 * block itself.
 */
#include "engine/cube/values/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t cHugePage = std::size_t(2) << 20;
}

void* plNewLargeBlock(std::size_t ABytes, bool AZero) {
  void* p;
  if (ABytes >= cHugePage) {
    // Rounded up to whole huge pages, as the aligned allocation wants.
    const std::size_t bytes = (ABytes + cHugePage - 1) / cHugePage * cHugePage;
    p = std::aligned_alloc(cHugePage, bytes);
    if (p) madvise(p, bytes, MADV_HUGEPAGE);
    if (p && AZero) std::memset(p, 0, bytes);
  } else {
    // Zero bytes are raised to one, so that a null result can only mean failure.
    p = AZero ? std::calloc(ABytes ? ABytes : 1, 1) : std::malloc(ABytes ? ABytes : 1);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

void plFreeLargeBlock(void* ABlock) noexcept {
  std::free(ABlock);
}

namespace {
thread_local TplxLargeBlockLoan* tLoan = nullptr;
constexpr std::size_t cAlign = 64;
}  // namespace

TplxLargeBlockLoan::TplxLargeBlockLoan(void* ABlock, std::size_t ABytes) noexcept
    : FStart(static_cast<std::byte*>(ABlock)),
      FEnd(ABlock ? FStart + ABytes : nullptr),
      FTaken{},
      FOuter(tLoan) {
  tLoan = this;
}

TplxLargeBlockLoan::~TplxLargeBlockLoan() {
  tLoan = FOuter;
}

void* TplxLargeBlockLoan::Take(std::size_t ABytes) noexcept {
  TplxLargeBlockLoan* loan = tLoan;
  if (!loan || !loan->FStart || loan->FTakenCount == cMaxTaken) return nullptr;
  std::byte* top = loan->FTakenCount ? loan->FTaken[loan->FTakenCount - 1].End : loan->FStart;
  const auto address = reinterpret_cast<std::uintptr_t>(top);
  // At address 100 the padding is 64 - 36 = 28; the outer modulo turns 64 into 0 when top is
  // already aligned.
  const std::size_t pad = (cAlign - address % cAlign) % cAlign;
  const std::size_t bytes = ABytes ? ABytes : 1;
  if (static_cast<std::size_t>(loan->FEnd - top) < pad + bytes) return nullptr;
  std::byte* at = top + pad;
  loan->FTaken[loan->FTakenCount++] = {at, at + bytes, true};
  return at;
}

bool TplxLargeBlockLoan::GiveBack(void* ABlock) noexcept {
  auto* p = static_cast<std::byte*>(ABlock);
  TplxLargeBlockLoan* loan = tLoan;
  while (loan && !(loan->FStart && p >= loan->FStart && p < loan->FEnd)) loan = loan->FOuter;
  if (!loan) return false;
  // Arrays may come back in any order: with A then B taken, returning A only marks it, and
  // returning B then releases the space of both.
  for (std::size_t i = loan->FTakenCount; i-- > 0;)
    if (loan->FTaken[i].At == p) {
      loan->FTaken[i].InUse = false;
      break;
    }
  while (loan->FTakenCount && !loan->FTaken[loan->FTakenCount - 1].InUse) --loan->FTakenCount;
  return true;
}
