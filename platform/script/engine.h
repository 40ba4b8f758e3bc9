#pragma once
// A script engine: compiles one script in the "PascalScript" language and
// runs its procedures inside a sandbox. A script reaches only what the host
// registered on the engine (classes, enumerations, constants, functions,
// variables), what its parent engine offers (the parent's script items and
// registrations, for name look-up and calls), and the pure run-time library.
//
// Sandbox: every call from the host gets a step budget (statements, loop
// turns, calls, raises), a processor-time limit and a depth limit for nested
// calls; texts and arrays a script builds are limited in size, and all the
// values, frames and constants of the engine's script share one memory
// budget. Exceeding a limit ends the call with a ScriptAbort that the script
// cannot catch. Objects are reached only through the handles of an
// ObjectTable.
//
// Compile once, call many times: compiling builds a tree that runs without
// re-parsing; a call pushes a frame for the procedure's locals on a value
// stack that is kept between calls, so calling allocates nothing else.
//
// One engine is used by one thread at a time. An engine may not be cleared,
// recompiled or destroyed while one of its procedures (or a child engine's)
// is running: Clear and Compile raise plat::Error, and the destructor, which
// cannot refuse, ends the process with a message rather than let the run go
// on in freed memory.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/classes.h"
#include "platform/script/modules.h"
#include "platform/script/object_table.h"
#include "platform/script/runtime.h"
#include "platform/script/types.h"
#include "platform/script/value.h"

namespace plat::script {

struct Procedure;
struct Program;
struct HostFunction;
struct Resolved;

// A compiled procedure of an engine; null when no procedure was found. Valid
// until the engine is compiled again or cleared, and only for the engine
// that gave it (calling a stale handle, or one of another engine, is an
// error, never a crash).
class ProcHandle {
 public:
  ProcHandle() = default;
  explicit operator bool() const { return proc_ != nullptr; }
  bool operator==(const ProcHandle&) const = default;

 private:
  friend class Engine;
  ProcHandle(const Procedure* p, std::uint64_t engine, std::uint64_t generation)
      : proc_(p), engine_(engine), generation_(generation) {}
  const Procedure* proc_ = nullptr;
  std::uint64_t engine_ = 0;  // the engine's serial number (never reused)
  std::uint64_t generation_ = 0;
};

class Engine {
 public:
  static constexpr const char* kPascalScript = "PascalScript";

  Engine();
  // Engines that pass objects to each other share one table.
  explicit Engine(std::shared_ptr<ObjectTable> objects);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The script language: "PascalScript" (the default and the only one this
  // engine compiles), "C++Script", "BasicScript" or "JScript". Empty means
  // "PascalScript".
  const std::string& Syntax() const { return syntax_; }
  void SetSyntax(std::string name);

  const std::string& Script() const { return script_; }
  void SetScript(std::string text);
  void SetScript(const std::vector<std::string>& lines);

  // Names the script does not declare are looked up in the parent engine's
  // script and registrations. Null: the run-time library alone.
  Engine* Parent() const { return parent_; }
  void SetParent(Engine* parent);

  // Registrations. Each item records the registration marker in force; Clear
  // removes the variables, constants, functions and enumerations registered
  // under marker 0 and keeps those of any other marker (classes always stay).
  int RegistrationMarker() const { return marker_; }
  void SetRegistrationMarker(int marker) { marker_ = marker; }
  // A class derived from a registered class, TPersistent or TObject. A second
  // registration of a name gives the existing class.
  ClassDef& AddClass(const std::string& name, const std::string& parentName = "TPersistent");
  // This engine's classes, then the parent's, then TObject and TPersistent.
  const ClassDef* FindClass(std::string_view name) const;
  // An enumeration type whose values are Integer constants from 0.
  void AddEnum(const std::string& typeName, const std::vector<std::string>& names);
  void AddConstant(const std::string& name, const Value& value);
  // declaration: "function Name(params): Type" or "procedure Name(params)".
  void AddFunction(std::string_view declaration, FunctionCallback call);
  // A global variable of a registered or built-in type. For a class type the
  // value is an object handle of this engine's table (or nil); a handle the
  // table does not hold, or of another class, is refused. Adding a name that
  // exists replaces its type and value.
  void AddVariable(const std::string& name, const std::string& typeName, const Value& value);
  // A global of the script or a registered variable of this engine.
  Value GetVariable(std::string_view name) const;
  void SetVariable(std::string_view name, const Value& value);

  // Takes a run-time type module; it lives as long as the engine.
  Module& AddModule(std::unique_ptr<Module> module);
  // The first module of type M, or null.
  template <class M>
  M* FindModule() const {
    for (const auto& m : modules_)
      if (auto* found = dynamic_cast<M*>(m.get())) return found;
    return nullptr;
  }

  ObjectTable& Objects() { return *objects_; }
  const std::shared_ptr<ObjectTable>& SharedObjects() const { return objects_; }

  const Limits& GetLimits() const { return limits_; }
  void SetLimits(const Limits& limits);

  // Compiles the script; false on error (see ErrorMessage). A parent must be
  // compiled first: recompiling or clearing a parent makes its children's
  // compiled code stale until they are compiled again.
  bool Compile();
  // Forgets the script, its compiled form and its marker-0 registrations.
  void Clear();
  // Compiled, and no parent changed since.
  bool Compiled() const;

  // A procedure or function of this engine's own script (not its parent's).
  ProcHandle FindProcedure(std::string_view name) const;
  // The headers of the script's procedures, in declaration order.
  std::vector<Signature> Procedures() const;

  // Runs a procedure with args as its arguments (one per parameter, converted
  // to the parameter types); var parameters are written back into args. The
  // result is the function's value (Unassigned for a procedure). A run-time
  // error raises ScriptError (with its position) and is kept as the last
  // error; a null handle gives Unassigned and changes nothing.
  Value Call(ProcHandle proc, std::span<Value> args);
  // The same with platform values: var parameters come back as such.
  plat::Variant CallVariants(ProcHandle proc, std::vector<plat::Variant>& args);
  // Runs the main block (begin ... end.) of the script.
  void Execute();

  // The last compilation or run error: "Line L, column C: text"; empty when
  // the last compilation or run succeeded.
  const std::string& ErrorMessage() const { return error_; }
  int ErrorLine() const { return errorLine_; }
  int ErrorColumn() const { return errorCol_; }

 private:
  struct HostVar;
  struct Constant;
  struct EnumType;
  class Running;

  bool Lookup(const std::string& lower, Resolved& out) const;
  bool LookupOwn(const std::string& lower, Resolved& out) const;
  const Type* TypeOf(const std::string& typeName);
  void CheckIdle(const char* what) const;
  void Invalidate();
  void SetError(const ScriptError& e);
  void ClearError();
  Value Run(const Procedure& p, std::span<Value> args);
  void Detach(Engine* child);

  // First member: the values of everything below count against it, and it
  // lives on (counted by those values) as long as any of them does.
  struct MeterRef {
    detail::Meter* M;
    explicit MeterRef(std::size_t limit) : M(new detail::Meter(limit)) {}
    ~MeterRef() { M->Release(); }
    MeterRef(const MeterRef&) = delete;
    MeterRef& operator=(const MeterRef&) = delete;
  };
  Limits limits_;
  MeterRef meter_{limits_.MaxMemoryBytes};
  const std::uint64_t serial_;

  std::shared_ptr<ObjectTable> objects_;
  std::string syntax_ = kPascalScript;
  std::string script_;
  Engine* parent_ = nullptr;
  std::vector<Engine*> children_;
  int marker_ = 0;

  std::vector<std::shared_ptr<ClassDef>> classes_;
  std::vector<std::unique_ptr<HostVar>> vars_;
  std::vector<std::unique_ptr<Constant>> constants_;
  std::vector<std::unique_ptr<HostFunction>> functions_;
  std::vector<std::unique_ptr<EnumType>> enums_;
  std::vector<std::unique_ptr<Type>> types_;  // class types of registrations
  // After the classes: destroyed first, while the callbacks still exist.
  std::vector<std::unique_ptr<Module>> modules_;

  std::unique_ptr<Program> program_;
  bool compiled_ = false;
  std::uint64_t generation_ = 1;
  // The generation of each ancestor when this engine was compiled.
  std::vector<std::pair<const Engine*, std::uint64_t>> ancestors_;

  std::unique_ptr<Runtime> rt_;
  int running_ = 0;

  std::string error_;
  int errorLine_ = 0;
  int errorCol_ = 0;
};

}  // namespace plat::script
