// Fuzzes the script compiler with arbitrary text, and runs whatever compiles
// inside tight sandbox limits: neither may crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/script/engine.h"

namespace {

// Compiles the input against a small host class and, if that succeeds, runs the script and then
// each procedure the engine lists. TCounter gives scripts a property, an indexed property and a
// method with a var parameter, with Counter as the C++ object behind it. Engine, limits and
// counter are made anew on each call.
struct Counter {
  std::int64_t Value = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plat::script;
  Engine e;
  plat::script::Limits limits;
  // Arbitrary text may loop or recurse without end, so the limits are set before anything runs:
  // 4,000 steps, depth 50, 65,536 bytes of text and 4,096 array items.
  limits.StepBudget = 4'000;
  limits.MaxDepth = 50;
  limits.MaxTextBytes = 1 << 16;
  limits.MaxArrayItems = 1 << 12;
  e.SetLimits(limits);
  Counter counter;
  ClassDef& cls = e.AddClass("TCounter");
  cls.AddProperty(
      "Value", "Integer",
      [](const Instance& self, std::span<const Value>) { return Value(self.As<Counter>()->Value); },
      [](const Instance& self, std::span<const Value>, const Value& v) {
        self.As<Counter>()->Value = v.ToInt();
      });
  cls.AddIndexedProperty(
      "Items", "Variant", {"Integer"},
      [](const Instance&, std::span<const Value> index) { return index[0]; }, {}, true);
  cls.AddMethod("function Add(var X: Integer; const Y: String): Boolean",
                [](const Instance&, std::span<Value> args) {
                  // X is a var parameter, so the sum is handed back through args: X = 3 with Y =
                  // "ab" leaves 5.
                  args[0] =
                      Value(args[0].ToInt() + static_cast<std::int64_t>(args[1].Text().size()));
                  return Value(true);
                });
  e.AddVariable("Counter", "TCounter", Value::Object(e.Objects().Add(cls, &counter)));
  e.SetScript(std::string(reinterpret_cast<const char*>(data), size));
  if (!e.Compile()) return 0;
  try {
    e.Execute();
  } catch (const plat::Error&) {
  }
  for (const Signature& sig : e.Procedures()) {
    // Each parameter gets the integer 3 whatever its declared type; a call that raises plat::Error
    // does not stop the next one.
    std::vector<Value> args(sig.Params.size(), Value(std::int64_t{3}));
    try {
      e.Call(e.FindProcedure(sig.Name), args);
    } catch (const plat::Error&) {
    }
  }
  return 0;
}
