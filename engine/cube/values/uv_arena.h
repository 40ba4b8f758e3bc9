#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Memory for the nodes of one dictionary: fixed-size slots at addresses that
// never change while the dictionary lives. Freed slots are reused.
class TplxUVArena {
 public:
  explicit TplxUVArena(std::size_t ANodeSize);
  void* Allocate();
  void Free(void* ANode);
  void Reset();  // drops every slot at once
  std::size_t NodeSize() const { return FNodeSize; }

 private:
  std::size_t FNodeSize;
  std::size_t FNextChunkNodes = 256;
  std::vector<std::unique_ptr<std::byte[]>> FChunks;
  std::byte* FCurrent = nullptr;
  std::size_t FLeft = 0;  // slots left in the current chunk
  void* FFree = nullptr;  // freed slots, linked through their first bytes
};
