#include "platform/script/runtime.h"

#include <new>

namespace plat::script {

namespace {

std::uintptr_t StackAddress() {
  volatile char probe = 0;
  return reinterpret_cast<std::uintptr_t>(&probe);
}

}  // namespace

Value* ValueStack::Push(std::size_t n) {
  if (chunks_.empty()) {
    chunks_.push_back(Chunk{});
    chunks_[0].Size = std::max<std::size_t>(4096, n);
    chunks_[0].Data = std::make_unique<Value[]>(chunks_[0].Size);
    cur_ = 0;
  }
  Chunk* c = &chunks_[cur_];
  if (c->Size - c->Used < n) {
    ++cur_;
    if (cur_ == chunks_.size()) chunks_.push_back(Chunk{});
    c = &chunks_[cur_];
    if (c->Size < n) {
      c->Size = std::max<std::size_t>(4096, n);
      c->Data = std::make_unique<Value[]>(c->Size);
    }
  }
  Value* base = c->Data.get() + c->Used;
  c->Used += n;
  return base;
}

void ValueStack::Pop(Value* base, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) base[i] = Value();
  Chunk& c = chunks_[cur_];
  c.Used -= n;
  while (cur_ > 0 && chunks_[cur_].Used == 0) --cur_;
}

Runtime::Runtime(const Limits& limits) : limits_(limits) {}

void Runtime::Begin() {
  stepsLeft_ = limits_.StepBudget;
  stackBase_ = StackAddress();
  Handling.clear();
}

void Runtime::CheckNativeStack() const {
  const std::uintptr_t here = StackAddress();
  if (stackBase_ > here && stackBase_ - here > kNativeStackBytes)
    throw ScriptAbort("The script is nested too deeply", At.Line, At.Col);
}

void Runtime::OutOfSteps() const {
  throw ScriptAbort("The script ran longer than its step budget of " +
                        std::to_string(limits_.StepBudget) + " steps (endless loop?)",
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
    return std::make_exception_ptr(ScriptAbort("Out of memory", line, col));
  } catch (const std::exception& e) {
    return std::make_exception_ptr(ScriptError(e.what(), line, col));
  } catch (...) {
    return std::make_exception_ptr(ScriptError("Unknown error", line, col));
  }
}

}  // namespace plat::script
