#pragma once
// The memory that all requests of a server may hold at once, and the share
// of it that one request holds. A request takes its share as it goes (its
// body before it is read, the values decoded from it, the working memory of
// its call, its answer), each before it is made; what cannot be taken is
// refused, so that the server answers "busy" instead of growing. A share
// gives back all it holds when it goes, on every path.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/rtl/call_limits.h"

namespace plat {

class MemoryBudget {
 public:
  // Limit 0: nothing is refused. Setting names the limit in messages.
  explicit MemoryBudget(std::uint64_t limit = 0, std::string setting = {})
      : limit_(limit), setting_(std::move(setting)) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // False, and nothing taken, when the bytes would pass the limit.
  bool TryTake(std::uint64_t bytes);
  void Give(std::uint64_t bytes);
  std::uint64_t Used() const { return used_.load(std::memory_order_relaxed); }
  std::uint64_t Limit() const { return limit_; }
  const std::string& Setting() const { return setting_; }

 private:
  const std::uint64_t limit_;
  const std::string setting_;
  std::atomic<std::uint64_t> used_{0};
};

// A share of the budget could not be taken: an allocation failure, as the
// call limits' own, whose message says that the server is busy.
class EServerBusy : public EMemoryLimit {
 public:
  using EMemoryLimit::EMemoryLimit;
};

// What one request holds of a budget. Used by one thread at a time (the
// request passes from the network thread to a serving thread and back).
class MemoryShare {
 public:
  explicit MemoryShare(MemoryBudget& budget);
  ~MemoryShare() { budget_.Give(held_); }
  MemoryShare(const MemoryShare&) = delete;
  MemoryShare& operator=(const MemoryShare&) = delete;

  bool TryTake(std::uint64_t bytes);
  // Raises EServerBusy naming the budget's setting when the bytes cannot be
  // taken.
  void Take(std::uint64_t bytes);
  // Gives back bytes of what the share holds (at most all of it).
  void Give(std::uint64_t bytes);
  std::uint64_t Held() const { return held_; }

 private:
  friend class RequestMemoryHold;
  MemoryBudget& budget_;
  std::uint64_t held_ = 0;
  // Tells this share from every other, also one made later at its place.
  const std::uint64_t serial_;
};

// Makes a share the calling thread's from construction to the end: what
// the thread's work takes through TakeRequestMemory goes to it. Null: none.
class MemoryShareScope {
 public:
  explicit MemoryShareScope(MemoryShare* share);
  ~MemoryShareScope();
  MemoryShareScope(const MemoryShareScope&) = delete;
  MemoryShareScope& operator=(const MemoryShareScope&) = delete;

 private:
  MemoryShare* outer_;
};

// Takes bytes for the request the calling thread works for (EServerBusy
// when they cannot be); nothing when the thread works for none.
void TakeRequestMemory(std::uint64_t bytes);

// Memory that an object holds of the share of the request that made it, for
// as long as it keeps what the memory was taken for: taken again, it first
// gives back what it held, so that work that replaces its own results holds
// the larger share of the two, not both. It gives back only to the request
// it took from, while the thread works for that request; an object that
// outlives its request (whose share gave back all when it went) gives back
// nothing.
class RequestMemoryHold {
 public:
  RequestMemoryHold() = default;
  ~RequestMemoryHold() { Release(); }
  RequestMemoryHold(const RequestMemoryHold&) = delete;
  RequestMemoryHold& operator=(const RequestMemoryHold&) = delete;

  // Gives back what is held, then takes bytes as TakeRequestMemory does
  // (EServerBusy with nothing held then).
  void Take(std::uint64_t bytes);
  void Release() noexcept;

 private:
  std::uint64_t serial_ = 0;  // of the share taken from; 0: none
  std::uint64_t bytes_ = 0;
};

}  // namespace plat
