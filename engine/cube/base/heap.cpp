#include "engine/cube/base/heap.h"

#include <algorithm>
#include <cstring>

TplxHeap::TplxHeap(std::uint32_t BaseSize) : FBaseSize(BaseSize) {
  if (BaseSize == 0)
    FChunkSize = 1048576;
  else if (BaseSize > 1023)
    FChunkSize = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{BaseSize} * 1024, 0xFFFFFFF0u));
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
  const auto pad = static_cast<std::uint32_t>((cplBlockAlignment - addr % cplBlockAlignment) %
                                              cplBlockAlignment);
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
