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
  explicit MemoryShare(MemoryBudget& budget) : budget_(budget) {}
  ~MemoryShare() { budget_.Give(held_); }
  MemoryShare(const MemoryShare&) = delete;
  MemoryShare& operator=(const MemoryShare&) = delete;

  bool TryTake(std::uint64_t bytes);
  // Raises EServerBusy naming the budget's setting when the bytes cannot be
  // taken.
  void Take(std::uint64_t bytes);
  std::uint64_t Held() const { return held_; }

 private:
  MemoryBudget& budget_;
  std::uint64_t held_ = 0;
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

}  // namespace plat
