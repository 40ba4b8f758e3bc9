#pragma once
// What one run of compiled script code works with: the value stack that holds
// the frames of called procedures, the sandbox's counters, and the position
// of the statement being run (for error messages).

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/script/error.h"
#include "platform/script/value.h"

namespace plat::script {

class ObjectTable;

struct Pos {
  int Line = 0;
  int Col = 0;
};

// Sandbox limits of one call into the engine.
struct Limits {
  // Steps one call may take: every statement run, every loop turn without a
  // statement, every call; a raise (and every handler it passes) counts
  // kRaiseSteps.
  std::int64_t StepBudget = 100'000'000;
  // Processor time one call may use, in milliseconds (0: no limit).
  std::int64_t CpuMillis = 10'000;
  // Nested procedure calls.
  int MaxDepth = 200;
  // Bytes of one text and elements of one array a script may build (a fixed
  // array type too).
  std::size_t MaxTextBytes = std::size_t{64} << 20;
  std::size_t MaxArrayItems = std::size_t{1} << 22;
  // Bytes all texts, arrays, frames and constants of an engine's script may
  // hold together.
  std::size_t MaxMemoryBytes = std::size_t{256} << 20;
};

// What a raise costs against the step budget: throwing and catching take
// about as long as this many ordinary steps.
inline constexpr std::int64_t kRaiseSteps = 200;

// Frames live in chunks that never move, so a var parameter may point into
// its caller's frame; chunks are kept for the next call, so a call allocates
// nothing once the stack has grown to its depth (Trim gives back what a deep
// call took beyond the first chunk). Chunks count against the meter.
class ValueStack {
 public:
  ValueStack() = default;
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;
  ~ValueStack() { Trim(0); }
  Value* Push(std::size_t n);
  // Releases the last n values pushed (base is what Push returned).
  void Pop(Value* base, std::size_t n) noexcept;
  // With nothing pushed: frees every chunk past the first `keep`.
  void Trim(std::size_t keep) noexcept;
  void SetMeter(detail::Meter* m) noexcept { meter_ = m; }

 private:
  struct Chunk {
    std::unique_ptr<Value[]> Data;
    std::size_t Size = 0;
    std::size_t Used = 0;
  };
  void Allocate(Chunk& c, std::size_t n);
  std::vector<Chunk> chunks_;
  std::size_t cur_ = 0;
  detail::Meter* meter_ = nullptr;
};

class Runtime {
 public:
  explicit Runtime(const Limits& limits);

  // Counts one statement, loop turn or call against the budget.
  void Step() {
    if (--tick_ < 0) Checkpoint();
  }
  // Counts a raise.
  void Raised() {
    tick_ -= kRaiseSteps;
    if (tick_ < 0) Checkpoint();
  }
  // Counts a call; when it throws, the depth is as it was.
  void Enter() {
    Step();
    if (depth_ >= limits_.MaxDepth) TooDeep();
    CheckNativeStack();
    ++depth_;
  }
  void Leave() noexcept { --depth_; }
  // Starts the budget and the processor time of a call from the host.
  void Begin();
  // A call from the host is running (calls from its callbacks share its budget).
  bool Active() const { return active_; }
  void SetActive(bool a) { active_ = a; }

  void CheckText(std::size_t bytes) const {
    if (bytes > limits_.MaxTextBytes) TextTooLong();
  }
  void CheckArray(std::size_t items) const {
    if (items > limits_.MaxArrayItems) ArrayTooLong();
  }
  const Limits& GetLimits() const { return limits_; }
  void SetLimits(const Limits& l) { limits_ = l; }

  // Nesting guard for the parser and the evaluator: native stack in use
  // since Begin().
  void CheckNativeStack() const;

  ValueStack Stack;
  Pos At;
  // Errors whose handlers are running (for "raise;").
  std::vector<std::exception_ptr> Handling;

 private:
  // The steps of the current slice are used up: the budget goes on, or
  // ends, and the processor time is looked at.
  void Checkpoint();
  [[noreturn]] void OutOfSteps() const;
  [[noreturn]] void OutOfTime() const;
  [[noreturn]] void TooDeep() const;
  [[noreturn]] void TextTooLong() const;
  [[noreturn]] void ArrayTooLong() const;

  Limits limits_;
  std::int64_t tick_ = 0;        // steps left in the current slice
  std::int64_t budgetLeft_ = 0;  // steps left after it
  std::int64_t cpuStart_ = 0;    // thread processor time at Begin, in ns
  int depth_ = 0;
  bool active_ = false;
  std::uintptr_t stackBase_ = 0;
};

// Native stack a run may use before it is stopped as nested too deeply.
inline constexpr std::size_t kNativeStackBytes = std::size_t{4} << 20;

struct Frame {
  Value* Slots;
  Runtime* Rt;
  ObjectTable* Objects;
};

// Inside a catch block: the current exception as a ScriptError with a
// position (the statement being run when it has none of its own); platform
// errors keep their class names, a failed allocation becomes a ScriptAbort.
std::exception_ptr StampError(const Runtime& rt);

}  // namespace plat::script
