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
  // Loop iterations and procedure calls one call may make.
  std::int64_t StepBudget = 100'000'000;
  // Nested procedure calls.
  int MaxDepth = 200;
  // Bytes of one text and elements of one array a script may build.
  std::size_t MaxTextBytes = std::size_t{64} << 20;
  std::size_t MaxArrayItems = std::size_t{1} << 22;
};

// Frames live in chunks that never move, so a var parameter may point into
// its caller's frame; chunks are kept for the next call, so a call allocates
// nothing once the stack has grown to its depth.
class ValueStack {
 public:
  Value* Push(std::size_t n);
  // Releases the last n values pushed (base is what Push returned).
  void Pop(Value* base, std::size_t n) noexcept;

 private:
  struct Chunk {
    std::unique_ptr<Value[]> Data;
    std::size_t Size = 0;
    std::size_t Used = 0;
  };
  std::vector<Chunk> chunks_;
  std::size_t cur_ = 0;
};

class Runtime {
 public:
  explicit Runtime(const Limits& limits);

  // Counts one loop iteration or call against the budget.
  void Step() {
    if (--stepsLeft_ < 0) OutOfSteps();
  }
  // Counts a call; when it throws, the depth is as it was.
  void Enter() {
    if (depth_ >= limits_.MaxDepth) TooDeep();
    Step();
    CheckNativeStack();
    ++depth_;
  }
  void Leave() noexcept { --depth_; }
  // Starts the budget of a call from the host.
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
  [[noreturn]] void OutOfSteps() const;
  [[noreturn]] void TooDeep() const;
  [[noreturn]] void TextTooLong() const;
  [[noreturn]] void ArrayTooLong() const;

  Limits limits_;
  std::int64_t stepsLeft_ = 0;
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
