/*
 * Counts the bytes that requests hold in one atomic total, with a tally in each share and a
 * thread-local pointer to the share in use. A take passes from the thread's share to the budget
 * and is tallied only once the budget accepts it.
 */
#include "platform/rtl/memory_budget.h"

#include <algorithm>

namespace plat {
namespace {

thread_local MemoryShare* tShare = nullptr;
std::atomic<std::uint64_t> gShareSerial{0};

}  // namespace

bool MemoryBudget::TryTake(std::uint64_t bytes) {
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    // Subtracting avoids overflow in used + bytes: with limit 100 and 80 used, 20 bytes pass and
    // 21 are refused.
    if (limit_ > 0 && (bytes > limit_ || used > limit_ - bytes)) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void MemoryBudget::Give(std::uint64_t bytes) {
  used_.fetch_sub(bytes, std::memory_order_relaxed);
}

MemoryShare::MemoryShare(MemoryBudget& budget)
    : budget_(budget), serial_(gShareSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

bool MemoryShare::TryTake(std::uint64_t bytes) {
  if (!budget_.TryTake(bytes)) return false;
  held_ += bytes;
  return true;
}

void MemoryShare::Take(std::uint64_t bytes) {
  if (TryTake(bytes)) return;
  throw EServerBusy("The service is busy: the memory its requests hold at once would pass " +
                    budget_.Setting() + " (" + std::to_string(budget_.Limit()) +
                    " bytes); try again later");
}

void MemoryShare::Give(std::uint64_t bytes) {
  // The cap keeps the unsigned counters from wrapping below zero.
  const std::uint64_t back = std::min(bytes, held_);
  held_ -= back;
  budget_.Give(back);
}

MemoryShareScope::MemoryShareScope(MemoryShare* share) : outer_(tShare) {
  tShare = share;
}

MemoryShareScope::~MemoryShareScope() {
  tShare = outer_;
}

void TakeRequestMemory(std::uint64_t bytes) {
  if (MemoryShare* share = tShare) share->Take(bytes);
}

void RequestMemoryHold::Take(std::uint64_t bytes) {
  Release();
  MemoryShare* share = tShare;
  if (share == nullptr) return;
  share->Take(bytes);
  serial_ = share->serial_;
  bytes_ = bytes;
}

void RequestMemoryHold::Release() noexcept {
  MemoryShare* share = tShare;
  // If another share is current, the hold only forgets its bytes; giving them there would lower
  // the wrong tally.
  if (share != nullptr && serial_ == share->serial_) share->Give(bytes_);
  serial_ = 0;
  bytes_ = 0;
}

}  // namespace plat
