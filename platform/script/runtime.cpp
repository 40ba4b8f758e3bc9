/*
 * Keeps one run of script code within its limits: it hands out frame slots from chunks of values,
 * counts steps, looks at processor time and native stack, and gives errors a position. Begin must
 * come before the first Step, since a new Runtime has no budget. Step, Raised and Enter in the
 * header use up the current slice and reach Checkpoint when it is gone. The step, time, depth and
 * size checks throw a ScriptAbort at the position in At.
 */
#include "platform/script/runtime.h"

#include <algorithm>
#include <ctime>
#include <new>

namespace plat::script {

namespace {

// Where the native stack stands: the frame of the calling code.
std::uintptr_t StackAddress() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// Steps between two looks at the processor time.
constexpr std::int64_t kSlice = 4096;

std::int64_t ThreadCpuNanos() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

// The charge comes before the allocation and is taken back if that fails. A replaced buffer is
// credited last, so for a moment the meter counts both.
void ValueStack::Allocate(Chunk& c, std::size_t n) {
  const std::size_t size = std::max<std::size_t>(4096, n);
  if (meter_) meter_->Charge(size * sizeof(Value));
  try {
    c.Data = std::make_unique<Value[]>(size);
  } catch (...) {
    if (meter_) meter_->Credit(size * sizeof(Value));
    throw;
  }
  if (meter_ && c.Size > 0) meter_->Credit(c.Size * sizeof(Value));
  c.Size = size;
}

Value* ValueStack::Push(std::size_t n) {
  if (chunks_.empty()) {
    Chunk first;
    Allocate(first, n);
    chunks_.push_back(std::move(first));
    cur_ = 0;
  }
  Chunk* c = &chunks_[cur_];
  // A frame is never split: with 4000 of 4096 values used, a push of 200 goes to the next chunk.
  if (c->Size - c->Used < n) {
    if (cur_ + 1 == chunks_.size()) {
      Chunk next;
      Allocate(next, n);
      chunks_.push_back(std::move(next));
    } else if (chunks_[cur_ + 1].Size < n) {
      // A chunk past the current one holds no live frame, so its buffer can be replaced.
      Allocate(chunks_[cur_ + 1], n);
    }
    ++cur_;
    c = &chunks_[cur_];
  }
  Value* base = c->Data.get() + c->Used;
  c->Used += n;
  return base;
}

// Push does not clear slots, so they are emptied here for the next frame. Only the current chunk
// is reduced, so pops must run in the reverse order of pushes.
void ValueStack::Pop(Value* base, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) base[i] = Value();
  Chunk& c = chunks_[cur_];
  c.Used -= n;
  while (cur_ > 0 && chunks_[cur_].Used == 0) --cur_;
}

void ValueStack::Trim(std::size_t keep) noexcept {
  if (!chunks_.empty() && (cur_ > 0 || chunks_[0].Used > 0)) return;
  // A first chunk made larger for a big frame goes too.
  if (keep > 0 && !chunks_.empty() && chunks_[0].Size > 4096) keep = 0;
  while (chunks_.size() > keep) {
    if (meter_) meter_->Credit(chunks_.back().Size * sizeof(Value));
    chunks_.pop_back();
  }
  if (chunks_.empty()) cur_ = 0;
}

Runtime::Runtime(const Limits& limits) : limits_(limits) {}

void Runtime::Begin() {
  budgetLeft_ = limits_.StepBudget;
  // An empty slice sends the first Step straight to Checkpoint, which cuts the first real one.
  tick_ = 0;
  cpuStart_ = limits_.CpuMillis > 0 ? ThreadCpuNanos() : 0;
  stackBase_ = StackAddress();
  Handling.clear();
}

void Runtime::Checkpoint() {
  budgetLeft_ += tick_;  // tick_ is negative by the steps taken past the slice
  tick_ = 0;
  // With a budget of 100, step 1 leaves 99 for the slice, and step 101 brings the total to -1 and
  // ends the run.
  if (budgetLeft_ < 0) OutOfSteps();
  if (limits_.CpuMillis > 0 && ThreadCpuNanos() - cpuStart_ > limits_.CpuMillis * 1'000'000)
    OutOfTime();
  tick_ = std::min(budgetLeft_, kSlice);
  budgetLeft_ -= tick_;
}

void Runtime::CheckNativeStack() const {
  // The native stack grows downward, so deeper code has a lower address than stackBase_.
  const std::uintptr_t here = StackAddress();
  if (stackBase_ > here && stackBase_ - here > kNativeStackBytes)
    throw ScriptAbort("The script is nested too deeply", At.Line, At.Col);
}

void Runtime::OutOfSteps() const {
  throw ScriptAbort("The script ran longer than its step budget of " +
                        std::to_string(limits_.StepBudget) + " steps (endless loop?)",
                    At.Line, At.Col);
}

void Runtime::OutOfTime() const {
  throw ScriptAbort("The script ran longer than its processor time limit of " +
                        std::to_string(limits_.CpuMillis) + " ms (endless loop?)",
                    At.Line, At.Col);
}

void Runtime::TooDeep() const {
  throw ScriptAbort("Calls nested deeper than " + std::to_string(limits_.MaxDepth) +
                        " levels (endless recursion?)",
                    At.Line, At.Col);
}

void Runtime::TextTooLong() const {
  throw ScriptAbort("A text grew beyond " + std::to_string(limits_.MaxTextBytes) + " bytes",
                    At.Line, At.Col);
}

void Runtime::ArrayTooLong() const {
  throw ScriptAbort("An array grew beyond " + std::to_string(limits_.MaxArrayItems) + " elements",
                    At.Line, At.Col);
}

// Call this only while an exception is being handled, as the bare throw would otherwise terminate
// the program. An error that already has a line keeps it.
std::exception_ptr StampError(const Runtime& rt) {
  const int line = rt.At.Line, col = rt.At.Col;
  try {
    throw;
  } catch (const ScriptAbort& e) {
    if (e.Line() > 0) return std::current_exception();
    return std::make_exception_ptr(ScriptAbort(e.Text(), line, col, e.ClassName()));
  } catch (const ScriptError& e) {
    if (e.Line() > 0) return std::current_exception();
    return std::make_exception_ptr(ScriptError(e.Text(), line, col, e.ClassName()));
  } catch (const plat::EConvertError& e) {
    return std::make_exception_ptr(ScriptError(e.Message(), line, col, "EConvertError"));
  } catch (const plat::EMathError& e) {
    return std::make_exception_ptr(ScriptError(e.Message(), line, col, "EMathError"));
  } catch (const std::bad_alloc&) {
    // This must stand before std::exception, its base class, or a failed allocation would become
    // an ordinary ScriptError.
    return std::make_exception_ptr(ScriptAbort("Out of memory", line, col));
  } catch (const std::exception& e) {
    return std::make_exception_ptr(ScriptError(e.what(), line, col));
  } catch (...) {
    return std::make_exception_ptr(ScriptError("Unknown error", line, col));
  }
}

}  // namespace plat::script
