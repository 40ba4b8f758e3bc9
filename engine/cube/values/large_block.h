#pragma once
// Memory for the large work lists of a dictionary's load phase and of its
// sort at the end: the load-time hash's slots and the radix sort's buffers.
// Each fresh page costs a fault on first touch, which on a virtual machine
// can be most of a large sort's time; blocks of 2 MiB and more are asked for
// as huge pages (a hint: without them all still works), which takes one fault
// per 2 MiB instead of one per 4 KiB.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// ABytes of memory, not initialised (zeroed with AZero); never null, throws
// std::bad_alloc. Given back with plFreeLargeBlock.
void* plNewLargeBlock(std::size_t ABytes, bool AZero = false);
void plFreeLargeBlock(void* ABlock) noexcept;

// Memory already touched (a load-time hash that is done with) lent to the
// large arrays made on this thread while the loan lives: they take it from
// the start on, and what does not fit comes from plNewLargeBlock. Loans nest;
// an array must not outlive the loan it came from.
class TplxLargeBlockLoan {
 public:
  TplxLargeBlockLoan(void* ABlock, std::size_t ABytes) noexcept;
  ~TplxLargeBlockLoan();
  TplxLargeBlockLoan(const TplxLargeBlockLoan&) = delete;
  TplxLargeBlockLoan& operator=(const TplxLargeBlockLoan&) = delete;

  // ABytes from the loan of this thread, or null when it has not that much left.
  static void* Take(std::size_t ABytes) noexcept;
  // True when ABlock came from the loan of this thread (and is given back to it).
  static bool GiveBack(void* ABlock) noexcept;

 private:
  // The arrays taken, in order; the free part starts at the end of the last
  // one still in use.
  struct TTaken {
    std::byte* At;
    std::byte* End;
    bool InUse;
  };
  static constexpr std::size_t cMaxTaken = 16;
  std::byte* FStart;
  std::byte* FEnd;
  TTaken FTaken[cMaxTaken];
  std::size_t FTakenCount = 0;
  TplxLargeBlockLoan* FOuter;
};

struct TplxLargeArrayFree {
  void operator()(void* ABlock) const noexcept {
    if (!TplxLargeBlockLoan::GiveBack(ABlock)) plFreeLargeBlock(ABlock);
  }
};

// The allocator of a std::vector whose buffer may grow large (a list with an
// entry per record): its buffers are large blocks, so that one of 2 MiB and
// more is filled with a fault per huge page. Items a resize adds are not
// initialised (assign and insert give them their values): such a list is
// sized and then filled, on the threads that fill it, without a pass that
// zeroes it first.
template <typename T>
struct TplxLargeAllocator {
  using value_type = T;
  TplxLargeAllocator() = default;
  template <typename U>
  TplxLargeAllocator(const TplxLargeAllocator<U>&) noexcept {}
  T* allocate(std::size_t ACount) { return static_cast<T*>(plNewLargeBlock(ACount * sizeof(T))); }
  void deallocate(T* ABlock, std::size_t) noexcept { plFreeLargeBlock(ABlock); }
  template <typename U>
  void construct(U* AAt) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(AAt)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* AAt, TArgs&&... AArgs) {
    ::new (static_cast<void*>(AAt)) U(std::forward<TArgs>(AArgs)...);
  }
  template <typename U>
  bool operator==(const TplxLargeAllocator<U>&) const noexcept {
    return true;
  }
};

// A list of record indexes, one entry per record of a cube (resized without
// initialising: see TplxLargeAllocator).
using TplxRecordIndexes = std::vector<std::int32_t, TplxLargeAllocator<std::int32_t>>;

// ACount items of a trivial type, not initialised: from this thread's loan
// when there is one with room, else one large block.
template <typename T>
class TplxLargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  TplxLargeArray() = default;
  explicit TplxLargeArray(std::size_t ACount) : FCount(ACount) {
    const std::size_t bytes = ACount * sizeof(T);
    void* p = TplxLargeBlockLoan::Take(bytes);
    FItems.reset(static_cast<T*>(p ? p : plNewLargeBlock(bytes)));
  }
  T* data() const { return FItems.get(); }
  std::size_t size() const { return FCount; }
  T& operator[](std::size_t AIndex) const { return FItems.get()[AIndex]; }
  T* begin() const { return data(); }
  T* end() const { return data() + FCount; }

 private:
  std::unique_ptr<T, TplxLargeArrayFree> FItems;
  std::size_t FCount = 0;
};
