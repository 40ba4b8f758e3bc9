#pragma once
// What one call of a server keeps to, on the thread that runs it from start
// to end: a stop flag that the server sets when it stops, looked at between
// the call's natural steps (rows loaded, cells computed, pages laid out,
// bytes written), and a budget for the memory of what the call builds for
// its answer (grid layouts, report pages, document bytes), taken before
// each is made. Code that runs outside a call (tests, worker threads of a
// call) is bound by neither. The desktop runs its long exports in a scope
// of its own, with a stop flag its Cancel button sets and a step handler
// that keeps its windows painted.

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "platform/rtl/error.h"

namespace plat {

struct CallLimits {
  // Set: the call ends at its next step with ECancelled.
  const std::atomic<bool>* Stop = nullptr;
  // The bytes the call may take from its budget; 0: no budget.
  std::uint64_t MaxMemoryBytes = 0;
  // The setting that MaxMemoryBytes comes from, for the message.
  std::string MemorySetting;
  // Called at each step before Stop is looked at (CheckCancelled, not
  // CallCancelled), on the call's thread: a window thread doing the work
  // processes its pending messages there, where Stop may be set. It is not
  // called again while it runs.
  std::function<void()> OnStep = {};
};

// The call was told to stop.
class ECancelled : public Error {
 public:
  using Error::Error;
};

// The call's memory budget would be passed: an allocation failure as the
// allocator's own, whose message names the budget.
class EMemoryLimit : public std::bad_alloc {
 public:
  explicit EMemoryLimit(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Makes the limits the calling thread's from construction to the end; an
// inner scope stands for the outer one until it ends.
class CallScope {
 public:
  explicit CallScope(CallLimits limits);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  friend bool CallCancelled() noexcept;
  friend void TakeCallMemory(std::uint64_t bytes);
  friend void CheckCancelled();
  CallLimits limits_;
  std::uint64_t taken_ = 0;
  bool inStep_ = false;
  CallScope* outer_;
};

// Whether the thread's call was told to stop (for code that cannot throw,
// such as a database library's callbacks).
bool CallCancelled() noexcept;
// Runs the call's step handler, then raises ECancelled when the thread's
// call was told to stop.
void CheckCancelled();
// Takes bytes from the budget of the thread's call; EMemoryLimit when the
// call would then have taken more than its budget. Then from the share of
// the request the thread works for (memory_budget.h), EServerBusy when the
// server's requests hold all it allows.
void TakeCallMemory(std::uint64_t bytes);

}  // namespace plat
