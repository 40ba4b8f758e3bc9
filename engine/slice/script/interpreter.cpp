/*
 * Keeps two script engines in step: a common engine for the owner's shared script and a slice
 * engine that has it as parent. Compile brings both up to date and skips the work while nothing
 * changed; GetFunctionPointer then looks a name up in the compiled slice program, and CallFunction
 * runs what it found, passing values in and out as Variants. A lookup needs an earlier successful
 * Compile, since clearing the slice engine starts each recompilation.
 */
#include "engine/slice/script/interpreter.h"

#include "engine/cube/base/component.h"
#include "engine/cube/base/script_code.h"
#include "engine/slice/script/script_rtti.h"
#include "platform/rtl/error.h"
#include "platform/rtl/text.h"

namespace {

constexpr const char* cplDefaultScriptLanguage = "PascalScript";

}  // namespace

// The common engine comes first because the slice engine is built on its object table, and the
// script list must exist before plxEmptyCode fills it.
TplxScriptInterpreter::TplxScriptInterpreter(TComponent* AOwner) : FOwner(AOwner) {
  FCommonInterpreter = std::make_unique<plat::script::Engine>();
  plxAddRTTI(*FCommonInterpreter);
  FScript = std::make_unique<TplxScriptStringList>();
  // One table for both engines: objects pass between common and slice code.
  FInterpreter = std::make_unique<plat::script::Engine>(FCommonInterpreter->SharedObjects());
  FInterpreter->SetSyntax(cplDefaultScriptLanguage);
  plxAddRTTI(*FInterpreter);
  plxEmptyCode(*FScript, FInterpreter->Syntax());
}

// The slice engine goes first, as it may still have the common engine as its parent.
TplxScriptInterpreter::~TplxScriptInterpreter() {
  FInterpreter.reset();
  FCommonInterpreter.reset();
  FScript.reset();
}

std::string TplxScriptInterpreter::GetErrorMsg() const {
  return FInterpreter->ErrorMessage();
}

void TplxScriptInterpreter::DoInterpreterCreated(
    TComponent* ASender, const TplxInterpreterCreated& AOnInterpreterCreated) {
  if (!AOnInterpreterCreated) return;
  const int marker = FInterpreter->RegistrationMarker();
  FInterpreter->SetRegistrationMarker(1);
  // A destructor puts the marker back, so it is restored even when the handler throws.
  struct TRestore {
    plat::script::Engine& E;
    int Marker;
    ~TRestore() { E.SetRegistrationMarker(Marker); }
  } restore{*FInterpreter, marker};
  AOnInterpreterCreated(ASender, this);
}

void TplxScriptInterpreter::AddVariable(const std::string& Name, const std::string& Typ,
                                        const plat::Variant& Value) {
  FInterpreter->AddVariable(Name, Typ, plat::script::Value::FromVariant(Value));
}

// Params go in and come back: with {Null, True} and a script that sets its first parameter to 5,
// Params[0] becomes 5 and 5 is returned. If the run or the object check throws, Params keep their
// old values, because copying back comes last.
plat::Variant TplxScriptInterpreter::CallFunction(const TplxScriptFunction* Func,
                                                  std::vector<plat::Variant>& Params) {
  if (Func == nullptr || !Func->FProc) return {};
  std::vector<plat::script::Value> values;
  values.reserve(Params.size());
  for (const plat::Variant& p : Params) values.push_back(plat::script::Value::FromVariant(p));
  FInterpreter->Call(Func->FProc, values);
  // A var parameter left holding an object (a script that forgot .Value)
  // has no value a cell could show: that is the script's error.
  for (const plat::script::Value& v : values)
    if (v.IsObject())
      throw plat::Error("The function \"" + Func->FName +
                        "\" gives an object where a value is expected");
  for (std::size_t i = 0; i < Params.size(); ++i) Params[i] = values[i].ToVariant();
  return Params.empty() ? plat::Variant() : Params[0];
}

// Fails at once for an owner that is not a TplxComponent, since the common script comes from
// there.
bool TplxScriptInterpreter::Compile() {
  auto* owner = dynamic_cast<TplxComponent*>(FOwner);
  if (owner == nullptr) return false;
  if (FCompiled && !FScript->IsChanged() &&
      owner->GetCommonScriptChangedTick() == FCommonScriptChangedTick &&
      owner->GetCommonScript() == FCompiledCommonScript && FInterpreter->Compiled())
    return true;
  // Cleared up front, so a failure or an exception on the way makes the next call compile again.
  FCompiled = false;
  FInterpreter->Clear();
  FInterpreter->SetScript(FScript->Lines());
  bool ok = true;
  const plat::StringList* common = owner->GetCommonScript();
  FCompiledCommonScript = common;
  if (common != nullptr) {
    const std::string language = owner->GetCommonScriptLanguage();
    FCommonInterpreter->SetSyntax(language.empty() ? cplDefaultScriptLanguage : language);
    FCommonInterpreter->SetScript(common->Lines());
    FCommonScriptChangedTick = owner->GetCommonScriptChangedTick();
    FInterpreter->SetParent(FCommonInterpreter.get());
    ok = FCommonInterpreter->Compile();
  } else {
    // The run-time library alone.
    FInterpreter->SetParent(nullptr);
    FCommonScriptChangedTick = 0;
  }
  if (ok) {
    // Runs after the slice engine was cleared and before its script is compiled; skipped when the
    // common script failed.
    owner->InitInterpreter();
    ok = FInterpreter->Compile();
  }
  if (ok) {
    FCompiled = true;
    // Only success clears the flag; a script that failed still counts as changed.
    FScript->SetIsChanged(false);
  }
  return ok;
}

const TplxScriptFunction* TplxScriptInterpreter::GetFunctionPointer(
    const std::string& AFunctionName) {
  const plat::script::ProcHandle proc = FInterpreter->FindProcedure(AFunctionName);
  if (!proc) return nullptr;
  // A known name keeps its object and only gets the new handle, so pointers handed out before a
  // recompilation work again after this lookup.
  for (const auto& f : FFunctions) {
    if (plat::SameTextAscii(f->FName, AFunctionName)) {
      f->FProc = proc;
      return f.get();
    }
  }
  auto f = std::make_unique<TplxScriptFunction>();
  f->FName = AFunctionName;
  f->FProc = proc;
  FFunctions.push_back(std::move(f));
  return FFunctions.back().get();
}

void TplxScriptInterpreter::SetScript(const plat::StringList& AScript) {
  *FScript = AScript;
}

std::string TplxScriptInterpreter::GetScriptLanguage() const {
  return FInterpreter->Syntax();
}

void TplxScriptInterpreter::SetScriptLanguage(const std::string& Value) {
  FInterpreter->SetSyntax(Value.empty() ? cplDefaultScriptLanguage : Value);
}

// The handed-out function objects stay in FFunctions, so pointers to them do not dangle.
void TplxScriptInterpreter::Clear() {
  FScript->Clear();
  FCompiled = false;
}

void TplxScriptInterpreter::EnumFunctions(plat::StringList& List) {
  if (!Compile()) return;
  for (const plat::script::Signature& s : FInterpreter->Procedures()) {
    if (s.IsFunction && s.Params.empty() && plat::SameTextAscii(s.ResultType, "Variant"))
      List.Add(s.Name);
  }
}

std::unique_ptr<IplInterpreter> CreateInterpreter(TComponent* AOwner) {
  return std::make_unique<TplxScriptInterpreter>(AOwner);
}
