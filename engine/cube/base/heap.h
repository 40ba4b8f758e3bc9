#pragma once
// A chunked block allocator: blocks are handed out back to back from large
// chunks, carry no header and are freed all at once with the heap. Each block
// starts on a boundary fit for any scalar type (alignof(std::max_align_t)).

#include <cstddef>
#include <cstdint>
#include <memory>

class TplxHeap {
 public:
  static constexpr std::uint32_t cplBlockAlignment = alignof(std::max_align_t);

  // BaseSize: the usual block size; 0 gives 1 MiB chunks. ChunkSize, when
  // given, is the size of the chunks instead (a heap that knows it stays small).
  explicit TplxHeap(std::uint32_t BaseSize = 0, std::uint32_t ChunkSize = 0);
  ~TplxHeap();
  TplxHeap(const TplxHeap&) = delete;
  TplxHeap& operator=(const TplxHeap&) = delete;

  void GetMem(void*& P, std::uint32_t Size) { P = Allocate(Size); }
  void GetMem(void*& P) { P = Allocate(FBaseSize); }
  // Zero-filled blocks.
  void* AllocMem(std::uint32_t Size);
  void* AllocMem() { return AllocMem(FBaseSize); }

  // Makes room for Bytes of blocks (alignment included) in the current
  // chunk, with one chunk of that size if need be: a caller that knows what
  // it will take gets it in one piece. Later chunks are at most 1 MiB.
  void Reserve(std::uint64_t Bytes);

  std::uint32_t ChunkSize() const { return FChunkSize; }
  std::uint32_t BaseSize() const { return FBaseSize; }
  std::uint32_t AvailSize() const { return FAvailSize; }
  std::size_t ChunkCount() const;
  // The bytes of all chunks together.
  std::uint64_t Capacity() const;

 private:
  struct THeapChunk {
    std::unique_ptr<std::byte[]> Allocation;
    std::uint32_t Size = 0;
    std::unique_ptr<THeapChunk> Next;
  };

  void* Allocate(std::uint32_t Size);
  void NewChunk(std::uint32_t Size);

  std::uint32_t FChunkSize = 0;
  std::uint32_t FBaseSize = 0;
  std::unique_ptr<THeapChunk> FFirstChunk;
  THeapChunk* FCurrentChunk = nullptr;
  std::byte* FCurrent = nullptr;
  std::uint32_t FAvailSize = 0;
};
