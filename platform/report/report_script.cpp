/*
 * Compiles a report's script against its memos and variables, then serves variable texts and
 * before-print calls while the report is laid out. The constructor registers memos as script
 * objects and variables as functions, compiles, then evaluates all variables, so a faulty
 * expression fails before any before-print procedure runs. Each non-blank expression runs in its
 * own child engine under the main one, and its value is kept for later lookups. A before-print
 * call passes text through the memo's state, which the script reads and writes as the property
 * Text.
 */
#include "platform/report/report_script.h"

#include <optional>

#include "platform/report/report.h"
#include "platform/rtl/ascii.h"
#include "platform/script/engine.h"

namespace plat::report::detail {

using plat::script::Engine;
using plat::script::Value;

namespace {

constexpr const char* kMemoClass = "TReportMemo";

// A message of the engine ("Line L, column C: text") with the line counted
// from the expression's first line, which follows one line of frame.
std::string ExpressionMessage(const Engine& AEngine) {
  const std::string& message = AEngine.ErrorMessage();
  if (AEngine.ErrorLine() <= 1) return message;
  const std::size_t colon = message.find(": ");
  const std::string text = colon == std::string::npos ? message : message.substr(colon + 2);
  return "Line " + std::to_string(AEngine.ErrorLine() - 1) + ", column " +
         std::to_string(AEngine.ErrorColumn()) + ": " + text;
}

}  // namespace

// Accepts "_a1" but refuses "1a" and an empty name. The ranges are plain ASCII, so the bytes of an
// accented UTF-8 letter are refused too.
bool IsIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The engine's object table holds this state's address, so states live behind unique_ptr and stay
// put when memos_ grows.
struct ReportScript::MemoState {
  const Memo* Source = nullptr;
  std::string Text;
  plat::script::ObjectHandle Handle = 0;
};

// Result is empty until the expression has been evaluated; Evaluating is set only while that is in
// progress, which is how a cycle is noticed.
struct ReportScript::VariableState {
  const Variable* Source = nullptr;
  std::optional<Value> Result;
  bool Evaluating = false;
};

ReportScript::ReportScript(const Report& report) : engine_(std::make_unique<Engine>()) {
  Engine& e = *engine_;
  // Before-print procedures set a text or two: a runaway one ends soon.
  plat::script::Limits limits = e.GetLimits();
  limits.StepBudget = 10'000'000;
  e.SetLimits(limits);
  e.SetRegistrationMarker(1);
  plat::script::ClassDef& memoClass = e.AddClass(kMemoClass, "TPersistent");
  memoClass.AddProperty(
      "Text", "String",
      [](const plat::script::Instance& self, auto) { return Value(self.As<MemoState>()->Text); },
      [](const plat::script::Instance& self, auto, const Value& v) {
        self.As<MemoState>()->Text = v.ToString();
      });

  std::vector<std::string> names;
  // Memos and variables share one list of lower-cased names, so a variable "TOTAL" is refused when
  // a memo is called "Total".
  const auto claim = [&names](const std::string& name, const char* what) {
    if (!IsIdentifier(name))
      throw ReportError(std::string("Invalid ") + what + " name \"" + name + "\"");
    const std::string lower = plat::AsciiLower(name);
    for (const std::string& n : names)
      if (n == lower) throw ReportError("Duplicate name \"" + name + "\"");
    names.push_back(lower);
  };

  for (const auto& band : report.Bands())
    for (const auto& object : band->Objects) {
      const auto* memo = dynamic_cast<const Memo*>(object.get());
      if (memo == nullptr) continue;
      auto state = std::make_unique<MemoState>();
      state->Source = memo;
      state->Text = memo->Text;
      state->Handle = e.Objects().Add(*e.FindClass(kMemoClass), state.get());
      // An unnamed memo gets no script variable but still has a state and a handle, so its
      // before-print procedure can receive it as a parameter.
      if (!memo->Name.empty()) {
        claim(memo->Name, "object");
        e.AddVariable(memo->Name, kMemoClass, Value::Object(state->Handle));
      }
      memos_.push_back(std::move(state));
    }

  variables_.reserve(report.Variables().size());
  for (const Variable& v : report.Variables()) {
    claim(v.Name, "variable");
    const std::size_t index = variables_.size();
    variables_.push_back({&v, std::nullopt, false});
    e.AddFunction("function " + v.Name + ": Variant",
                  [this, index](std::span<Value>) { return Evaluate(index); });
  }
  e.SetRegistrationMarker(0);

  e.SetScript(report.Script());
  if (!e.Compile()) throw ReportError("Script: " + e.ErrorMessage());
  // Every value now, while no procedure of the script runs.
  for (std::size_t i = 0; i < variables_.size(); ++i) Evaluate(i);
}

ReportScript::~ReportScript() {
  // The engine's table points at the states; it goes first.
  engine_.reset();
}

// Evaluates on demand and remembers the result. With A = B + 1 and B = 2, evaluating A calls B's
// registered function, which comes back here; the constructor's loop then finds B already done.
const Value& ReportScript::Evaluate(std::size_t index) {
  VariableState& v = variables_[index];
  if (v.Result) return *v.Result;
  const std::string& name = v.Source->Name;
  if (v.Evaluating) throw ReportError("Variable " + name + " refers to itself");
  v.Evaluating = true;
  // Clears the flag on every way out, including a throw, so a failed evaluation is not later
  // mistaken for a cycle.
  struct Reset {
    bool& Flag;
    ~Reset() { Flag = false; }
  } reset{v.Evaluating};

  const std::string& expression = v.Source->Expression;
  // A blank expression would leave empty parentheses in the frame, so it becomes an empty string
  // without an engine being started.
  if (expression.find_first_not_of(" \t\r\n") == std::string::npos) {
    v.Result = Value::EmptyString();
    return *v.Result;
  }
  Engine child(engine_->SharedObjects());
  // The child takes the main engine's limits, so the lowered step budget also bounds variable
  // expressions.
  child.SetLimits(engine_->GetLimits());
  child.SetParent(engine_.get());
  child.SetScript("function ReportVariableValue: Variant; begin Result := (\n" + expression +
                  "\n); end;");
  // A text that closes the frame and declares more is not an expression.
  if (!child.Compile() || child.Procedures().size() != 1)
    throw ReportError("Expression of variable " + name + ": " +
                      (child.ErrorMessage().empty() ? std::string("not an expression")
                                                    : ExpressionMessage(child)));
  try {
    v.Result = child.Call(child.FindProcedure("ReportVariableValue"), {});
  } catch (const ReportError&) {
    // ReportError is itself a plat::Error; without this clause the last handler would add another
    // variable's name in front of a message that is already complete.
    throw;
  } catch (const plat::script::ScriptError& e) {
    throw ReportError("Expression of variable " + name + ": " +
                      plat::script::ScriptError::Compose(e.Text(), e.Line() - 1, e.Column()));
  } catch (const plat::Error& e) {
    throw ReportError("Expression of variable " + name + ": " + e.Message());
  }
  return *v.Result;
}

bool ReportScript::HasVariable(std::string_view name) const {
  for (const VariableState& v : variables_)
    if (plat::SameTextAscii(v.Source->Name, name)) return true;
  return false;
}

std::string ReportScript::VariableText(std::string_view name) const {
  for (const VariableState& v : variables_)
    if (plat::SameTextAscii(v.Source->Name, name) && v.Result) return v.Result->ToString();
  throw ReportError("Unknown variable " + std::string(name));
}

// Matches by address, so a copy of a memo is not found even when its contents are equal.
ReportScript::MemoState* ReportScript::StateOf(const Memo& memo) {
  for (const auto& state : memos_)
    if (state->Source == &memo) return state.get();
  return nullptr;
}

std::string ReportScript::BeforePrint(const Memo& memo, std::string text) {
  if (memo.BeforePrint.empty()) return text;
  MemoState* state = StateOf(memo);
  const std::string who = memo.Name.empty() ? std::string("a memo") : memo.Name;
  if (state == nullptr) throw ReportError(who + " is not in the report");
  const plat::script::ProcHandle proc = engine_->FindProcedure(memo.BeforePrint);
  if (!proc) throw ReportError(who + ": unknown procedure " + memo.BeforePrint);
  // Stays 0 for a procedure without parameters, which is then called with no arguments.
  std::size_t params = 0;
  for (const plat::script::Signature& s : engine_->Procedures())
    if (plat::SameTextAscii(s.Name, memo.BeforePrint)) params = s.Params.size();
  if (params > 1)
    throw ReportError(who + ": " + memo.BeforePrint + " takes more than the memo as parameter");
  // Replaces whatever an earlier print left, so the procedure starts from the text given for this
  // call rather than the template's.
  state->Text = std::move(text);
  std::vector<Value> args;
  if (params == 1) args.push_back(Value::Object(state->Handle));
  try {
    engine_->Call(proc, args);
  } catch (const plat::Error& e) {
    throw ReportError(who + ": " + e.Message());
  }
  return state->Text;
}

}  // namespace plat::report::detail
