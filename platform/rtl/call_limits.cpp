/*
 * Keeps a per-thread chain of call scopes and applies the innermost one's limits. Constructing a
 * scope makes it current and destroying it restores the outer one, so scopes must end in reverse
 * order on their own thread.
 */
#include "platform/rtl/call_limits.h"

#include <algorithm>

#include "platform/rtl/memory_budget.h"

namespace plat {
namespace {

thread_local CallScope* tCall = nullptr;

}  // namespace

CallScope::CallScope(CallLimits limits) : limits_(std::move(limits)), outer_(tCall) {
  tCall = this;
}

CallScope::~CallScope() {
  tCall = outer_;
}

bool CallCancelled() noexcept {
  const CallScope* call = tCall;
  return call != nullptr && call->limits_.Stop != nullptr &&
         call->limits_.Stop->load(std::memory_order_relaxed);
}

void CheckCancelled() {
  CallScope* call = tCall;
  if (call != nullptr && call->limits_.OnStep && !call->inStep_) {
    call->inStep_ = true;
    // Clears the flag even when OnStep throws; otherwise later steps would skip the handler.
    struct TStepEnd {
      CallScope* Call;
      ~TStepEnd() { Call->inStep_ = false; }
    } end{call};
    call->limits_.OnStep();
  }
  if (CallCancelled()) throw ECancelled("The call was cancelled: the service is stopping");
}

void TakeCallMemory(std::uint64_t bytes) {
  CallScope* call = tCall;
  if (call == nullptr) return;
  // Compares with what is left, so no sum can overflow: with 100 allowed and 70 taken, 30 passes
  // and 31 raises.
  if (call->limits_.MaxMemoryBytes > 0 &&
      bytes > call->limits_.MaxMemoryBytes - std::min(call->taken_, call->limits_.MaxMemoryBytes)) {
    throw EMemoryLimit("The call needs more memory than " + call->limits_.MemorySetting + " (" +
                       std::to_string(call->limits_.MaxMemoryBytes) + " bytes) allows");
  }
  // The whole server's share next: held by the request until it ends.
  TakeRequestMemory(bytes);
  // Counted last, so a refused request leaves the call's total unchanged.
  call->taken_ += bytes;
}

}  // namespace plat
