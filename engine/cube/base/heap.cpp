/*
 * Hands out blocks by moving a pointer through the current chunk, and starts another chunk when a
 * block and its padding no longer fit. The chunks form a chain owned from FFirstChunk, with
 * FCurrentChunk at its tail. Whatever is left in a chunk when the next one starts is not used
 * again, and memory goes back only in the destructor.
 */
#include "engine/cube/base/heap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kUsualChunkSize = 1048576;
constexpr std::uint64_t kLargestChunk = 0xFFFFFFF0u;

}  // namespace

TplxHeap::TplxHeap(std::uint32_t BaseSize, std::uint32_t ChunkSize) : FBaseSize(BaseSize) {
  // An explicit ChunkSize wins. Otherwise a BaseSize of 100 gives 100 * 10 * 1024 = 1024000 bytes,
  // while 5000000 would give over 4 GiB and is cut to kLargestChunk.
  if (ChunkSize != 0)
    FChunkSize = ChunkSize;
  else if (BaseSize == 0)
    FChunkSize = kUsualChunkSize;
  else if (BaseSize > 1023)
    FChunkSize = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{BaseSize} * 1024, kLargestChunk));
  else
    FChunkSize = BaseSize * (1024 / BaseSize) * 1024;  // whole blocks within 1 MiB
  NewChunk(FChunkSize);
}

TplxHeap::~TplxHeap() {
  // Unlink iteratively so a long chain does not recurse.
  auto chunk = std::move(FFirstChunk);
  while (chunk) chunk = std::move(chunk->Next);
}

void TplxHeap::NewChunk(std::uint32_t Size) {
  auto chunk = std::make_unique<THeapChunk>();
  // new[] of bytes is aligned to __STDCPP_DEFAULT_NEW_ALIGNMENT__ (16 here).
  chunk->Allocation.reset(new std::byte[Size]);
  chunk->Size = Size;
  THeapChunk* raw = chunk.get();
  if (FCurrentChunk)
    FCurrentChunk->Next = std::move(chunk);
  else
    FFirstChunk = std::move(chunk);
  FCurrentChunk = raw;
  FCurrent = raw->Allocation.get();
  FAvailSize = Size;
}

void* TplxHeap::Allocate(std::uint32_t Size) {
  const auto addr = reinterpret_cast<std::uintptr_t>(FCurrent);
  // The outer modulo turns a full step into 0: with an alignment of 16, an address ending in 4
  // gets 12, an aligned one nothing.
  const auto pad = static_cast<std::uint32_t>((cplBlockAlignment - addr % cplBlockAlignment) %
                                              cplBlockAlignment);
  // Summed in 64 bits, since a Size near the 32-bit limit plus the padding would wrap and seem to
  // fit.
  if (static_cast<std::uint64_t>(Size) + pad > FAvailSize) {
    if (Size > FChunkSize) FChunkSize = Size;  // holds for all later chunks too
    NewChunk(FChunkSize);
  } else {
    FCurrent += pad;
    FAvailSize -= pad;
  }
  void* p = FCurrent;
  FCurrent += Size;
  FAvailSize -= Size;
  return p;
}

void TplxHeap::Reserve(std::uint64_t Bytes) {
  if (Bytes <= FAvailSize) return;
  const auto size = static_cast<std::uint32_t>(std::min(Bytes, kLargestChunk));
  NewChunk(size);
  // Should the reservation fall short, the rest comes in chunks of the usual size.
  FChunkSize = std::max(FChunkSize, std::min(size, kUsualChunkSize));
}

void* TplxHeap::AllocMem(std::uint32_t Size) {
  void* p = Allocate(Size);
  if (Size) std::memset(p, 0, Size);
  return p;
}

std::size_t TplxHeap::ChunkCount() const {
  std::size_t n = 0;
  for (const THeapChunk* c = FFirstChunk.get(); c; c = c->Next.get()) ++n;
  return n;
}

std::uint64_t TplxHeap::Capacity() const {
  std::uint64_t n = 0;
  for (const THeapChunk* c = FFirstChunk.get(); c; c = c->Next.get()) n += c->Size;
  return n;
}
