#pragma once
// The formula interpreter of a slice: the slice's own script lines and their
// language, compiled together with the cube's common script to evaluate
// formula measures and record filters. Each slice owns exactly one, made by
// CreateInterpreter; its script starts as the empty program of its language.
//
// Two engines share one object table: the common engine compiles the owner's
// common script and is the parent of the slice engine, so slice formulas can
// call common functions. Compile is the only place that compiles; it does
// nothing while neither script changed (the slice script's IsChanged flag,
// the owner's common-script tick), so function handles stay valid across
// calculations until one of the scripts is edited.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/script_string_list.h"
#include "engine/slice/base/slice_types.h"
#include "platform/rtl/variant.h"
#include "platform/script/engine.h"

class TComponent;

// A compiled procedure of the slice engine, as GetFunctionPointer hands it
// out. The interpreter owns it; the pointer stays valid as long as the
// interpreter, and calling it after the script was recompiled is a script
// error (stale), never a crash, until it is looked up again.
class TplxScriptFunction {
 public:
  const std::string& Name() const { return FName; }

 private:
  friend class TplxScriptInterpreter;
  std::string FName;
  plat::script::ProcHandle FProc;
};

class IplInterpreter {
 public:
  virtual ~IplInterpreter() = default;

  // The slice engine's message of its last compilation or run; empty when none.
  virtual std::string GetErrorMsg() const = 0;
  virtual bool GetCompiled() const = 0;
  // Calls the handler with the sender and the slice engine while the
  // engine's registration marker is 1, then restores the marker.
  virtual void DoInterpreterCreated(TComponent* ASender,
                                    const TplxInterpreterCreated& AOnInterpreterCreated) = 0;
  // Declares a global variable of the slice engine; an object type takes an
  // object handle of the engine's table.
  virtual void AddVariable(const std::string& Name, const std::string& Typ,
                           const plat::Variant& Value) = 0;
  // Runs the function with Params as its arguments and returns the value of
  // its first (var) parameter after the run; a nil function gives Unassigned
  // and runs nothing. A run-time error raises plat::script::ScriptError.
  virtual plat::Variant CallFunction(const TplxScriptFunction* Func,
                                     std::vector<plat::Variant>& Params) = 0;
  virtual bool Compile() = 0;
  // The procedure of that name in the slice script itself (not the common
  // script); nil when there is none.
  virtual const TplxScriptFunction* GetFunctionPointer(const std::string& AFunctionName) = 0;
  // The slice engine.
  virtual plat::script::Engine* GetObject() = 0;
  // The script lines; callers edit them in place.
  virtual TplxScriptStringList* GetScript() = 0;
  // The script takes a copy of the lines.
  virtual void SetScript(const plat::StringList& AScript) = 0;
  virtual std::string GetScriptLanguage() const = 0;
  // "PascalScript" for the empty text; the lines are not converted.
  virtual void SetScriptLanguage(const std::string& Value) = 0;
  // Empties the script and forgets the compiled program.
  virtual void Clear() = 0;

  bool Compiled() const { return GetCompiled(); }
  std::string ErrorMsg() const { return GetErrorMsg(); }
};

class TplxScriptInterpreter : public IplInterpreter {
 public:
  explicit TplxScriptInterpreter(TComponent* AOwner);
  ~TplxScriptInterpreter() override;

  std::string GetErrorMsg() const override;
  bool GetCompiled() const override { return FCompiled; }
  void DoInterpreterCreated(TComponent* ASender,
                            const TplxInterpreterCreated& AOnInterpreterCreated) override;
  void AddVariable(const std::string& Name, const std::string& Typ,
                   const plat::Variant& Value) override;
  plat::Variant CallFunction(const TplxScriptFunction* Func,
                             std::vector<plat::Variant>& Params) override;
  bool Compile() override;
  const TplxScriptFunction* GetFunctionPointer(const std::string& AFunctionName) override;
  plat::script::Engine* GetObject() override { return FInterpreter.get(); }
  TplxScriptStringList* GetScript() override { return FScript.get(); }
  void SetScript(const plat::StringList& AScript) override;
  std::string GetScriptLanguage() const override;
  void SetScriptLanguage(const std::string& Value) override;
  void Clear() override;

  bool ScriptChanged() const { return FScript->IsChanged(); }
  plat::script::Engine* CommonInterpreter() const { return FCommonInterpreter.get(); }
  // Compiles; when that succeeds, appends the name of every slice-script
  // function without parameters whose result type is Variant.
  void EnumFunctions(plat::StringList& List);

 private:
  TComponent* FOwner;
  std::unique_ptr<plat::script::Engine> FCommonInterpreter;
  std::unique_ptr<plat::script::Engine> FInterpreter;
  bool FCompiled = false;
  std::uint64_t FCommonScriptChangedTick = 0;
  // The common script of the last compilation: binding the slice to another
  // cube compiles again even when both ticks happen to match.
  const plat::StringList* FCompiledCommonScript = nullptr;
  std::unique_ptr<TplxScriptStringList> FScript;
  // Every function handed out, one per name (ignoring case).
  std::vector<std::unique_ptr<TplxScriptFunction>> FFunctions;
};

// A new interpreter for the slice AOwner.
std::unique_ptr<IplInterpreter> CreateInterpreter(TComponent* AOwner);
