#include "engine/cube/values/uv_arena.h"

#include <algorithm>
#include <memory>

#include "engine/cube/values/data_type_processor.h"

namespace {

constexpr std::size_t cMaxChunkNodes = 65536;

}  // namespace

TplxUVArena::TplxUVArena(std::size_t ANodeSize) {
  // Room for the free-list link, and every slot aligned for the node's value.
  std::size_t size = std::max(ANodeSize, sizeof(void*));
  FNodeSize = (size + cplUValueAlignment - 1) / cplUValueAlignment * cplUValueAlignment;
}

void* TplxUVArena::Allocate() {
  if (FFree != nullptr) {
    void* p = FFree;
    FFree = *static_cast<void**>(p);
    return p;
  }
  if (FLeft == 0) {
    // Chunks double up to a limit: few allocations for big fields, little
    // waste for small ones.
    const std::size_t nodes = FNextChunkNodes;
    FNextChunkNodes = std::min(FNextChunkNodes * 2, cMaxChunkNodes);
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= cplUValueAlignment);
    FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(nodes * FNodeSize));
    FCurrent = FChunks.back().get();
    FLeft = nodes;
  }
  void* p = FCurrent;
  FCurrent += FNodeSize;
  --FLeft;
  return p;
}

void TplxUVArena::Free(void* ANode) {
  *static_cast<void**>(ANode) = FFree;
  FFree = ANode;
}

void TplxUVArena::Reset() {
  FChunks.clear();
  FCurrent = nullptr;
  FLeft = 0;
  FFree = nullptr;
  FNextChunkNodes = 256;
}
