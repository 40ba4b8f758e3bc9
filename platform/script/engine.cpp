/*
 * Keeps the host's registrations, compiles the script against them and runs its procedures on a
 * value stack. Lookup joins the registrations to compilation, searching this engine and then its
 * ancestors, and the resulting program holds pointers into what was found. A generation number,
 * raised by Invalidate, tells stale handles and stale child programs from current ones. A running
 * count, kept on the whole parent chain, blocks changes that would pull storage from under a call.
 * Host calls go through Call or Execute to Run, which builds the frame, converts arguments and
 * records errors.
 */
#include "platform/script/engine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/text.h"
#include "platform/script/compiler.h"
#include "platform/script/nodes.h"

namespace plat::script {

// A registered variable. LookupOwn hands out the address of Storage to compiled code, so a later
// AddVariable of the same name assigns into that Value instead of replacing it.
struct Engine::HostVar {
  std::string Name;
  const Type* T = nullptr;
  std::unique_ptr<Value> Storage;
  int Marker = 0;
};

struct Engine::Constant {
  std::string Name;
  Value V;
  const Type* T = nullptr;
  int Marker = 0;
};

struct Engine::EnumType {
  std::string Name;
  std::unique_ptr<Type> T;
  std::vector<std::string> Values;
  int Marker = 0;
};

namespace {

bool IsOtherSyntax(const std::string& s) {
  return plat::SameTextAscii(s, "C++Script") || plat::SameTextAscii(s, "BasicScript") ||
         plat::SameTextAscii(s, "JScript");
}

}  // namespace

// Marks an engine and its ancestors as running for the length of a call (the
// chain cannot change meanwhile: SetParent refuses while running).
class Engine::Running {
 public:
  explicit Running(Engine& e) : e_(e) {
    // Ancestors are counted too, because a child's code may use their variables and procedures. If
    // a grandchild runs, its parent and grandparent each go up by one.
    for (Engine* x = &e_; x; x = x->parent_) ++x->running_;
  }
  ~Running() {
    for (Engine* x = &e_; x; x = x->parent_) --x->running_;
  }

 private:
  Engine& e_;
};

Engine::Engine() : Engine(std::make_shared<ObjectTable>()) {}

namespace {

std::uint64_t NextSerial() {
  // Counting starts at 1 because an empty ProcHandle carries engine number 0. Only uniqueness
  // matters here, so relaxed ordering is enough.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Engine::Engine(std::shared_ptr<ObjectTable> objects)
    : serial_(NextSerial()), objects_(std::move(objects)), rt_(std::make_unique<Runtime>(limits_)) {
  if (!objects_) objects_ = std::make_shared<ObjectTable>();
  rt_->Stack.SetMeter(meter_.M);
}

Engine::~Engine() {
  if (running_ > 0) {
    // The run would go on in freed memory: a host fault that must not pass.
    std::fputs(
        "A script engine was destroyed while one of its procedures (or a child engine's) "
        "was running\n",
        stderr);
    std::abort();
  }
  // Children may hold addresses of this engine's variables and procedures in their compiled code,
  // so each is cut loose and must compile again before it can be called. Deeper descendants notice
  // through the generation check in Compiled.
  for (Engine* c : children_) {
    c->parent_ = nullptr;
    c->Invalidate();
  }
  if (parent_) parent_->Detach(this);
}

void Engine::Detach(Engine* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void Engine::CheckIdle(const char* what) const {
  // The count includes runs of child engines, so this also refuses while only a child is running.
  if (running_ > 0)
    throw plat::Error(std::string("The script engine cannot ") + what + " while it runs");
}

// Raising the generation makes existing handles and the programs of descendants stale. The program
// object itself stays, so its globals can still be read until Compile or Clear drops it.
void Engine::Invalidate() {
  compiled_ = false;
  ++generation_;
}

void Engine::SetSyntax(std::string name) {
  syntax_ = name.empty() ? kPascalScript : std::move(name);
}

// Only the text changes; the compiled program and its handles stay in use until the next Compile.
void Engine::SetScript(std::string text) {
  script_ = std::move(text);
}

void Engine::SetScript(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += '\n';
  }
  script_ = std::move(text);
}

void Engine::SetParent(Engine* parent) {
  CheckIdle("change its parent");
  // The walk starts at the new parent itself, so it catches both self-parenting and longer cycles.
  // A cycle would make the loops over parent_ endless.
  for (Engine* e = parent; e; e = e->parent_) {
    if (e == this) throw plat::Error("A script engine cannot be its own ancestor");
  }
  // Setting the same parent again returns before Invalidate and keeps the compiled program.
  if (parent_ == parent) return;
  if (parent_) parent_->Detach(this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  Invalidate();
}

void Engine::SetLimits(const Limits& limits) {
  // The limits are held in three places that must agree: limits_ for the next Compile, the runtime
  // for calls, and the meter for memory. The compiled program is kept.
  limits_ = limits;
  rt_->SetLimits(limits);
  meter_.M->SetLimit(limits.MaxMemoryBytes);
}

// ---- Registrations ------------------------------------------------------------------

Module& Engine::AddModule(std::unique_ptr<Module> module) {
  if (!module) throw plat::Error("No run-time type module to add");
  modules_.push_back(std::move(module));
  return *modules_.back();
}

ClassDef& Engine::AddClass(const std::string& name, const std::string& parentName) {
  // An existing class is returned as it is, and parentName is then neither checked nor applied.
  // Only this engine's classes are searched, so a child may define a class with a name its parent
  // already uses.
  for (const auto& c : classes_) {
    if (plat::SameTextAscii(c->Name(), name)) return *c;
  }
  const ClassDef* parent = FindClass(parentName.empty() ? "TObject" : parentName);
  if (!parent) throw plat::Error("Unknown parent class '" + parentName + "' of '" + name + "'");
  classes_.push_back(std::make_shared<ClassDef>(name, parent->shared_from_this(), marker_));
  return *classes_.back();
}

const ClassDef* Engine::FindClass(std::string_view name) const {
  for (const Engine* e = this; e; e = e->parent_) {
    for (const auto& c : e->classes_) {
      if (plat::SameTextAscii(c->Name(), name)) return c.get();
    }
  }
  if (plat::SameTextAscii(name, "TObject")) return ObjectClass().get();
  if (plat::SameTextAscii(name, "TPersistent")) return PersistentClass().get();
  return nullptr;
}

void Engine::AddEnum(const std::string& typeName, const std::vector<std::string>& names) {
  auto e = std::make_unique<EnumType>();
  e->Name = typeName;
  e->T = std::make_unique<Type>(IntegerType());
  e->T->Name = typeName;
  e->T->Min = 0;
  // Three names give the range 0 to 2; an empty list gives 0 to -1, a range with no values.
  e->T->Max = static_cast<std::int64_t>(names.size()) - 1;
  e->Values = names;
  e->Marker = marker_;
  std::int64_t n = 0;
  for (const auto& v : names) {
    auto c = std::make_unique<Constant>();
    c->Name = v;
    c->V = Value(n++);
    // The constants point to the type owned by the enumeration. Both carry the same marker, so
    // Clear removes or keeps them together.
    c->T = e->T.get();
    c->Marker = marker_;
    constants_.push_back(std::move(c));
  }
  enums_.push_back(std::move(e));
}

void Engine::AddConstant(const std::string& name, const Value& value) {
  auto c = std::make_unique<Constant>();
  c->Name = name;
  c->V = value;
  // The constant's static type follows the kind of its value; kinds not listed are typed as
  // Variant.
  switch (value.kind()) {
    case Kind::Integer:
      c->T = &IntegerType();
      break;
    case Kind::Double:
      c->T = &DoubleType();
      break;
    case Kind::Boolean:
      c->T = &BooleanType();
      break;
    case Kind::String:
      c->T = &StringType();
      break;
    case Kind::Date:
      c->T = &DateType();
      break;
    default:
      c->T = &VariantType();
  }
  c->Marker = marker_;
  constants_.push_back(std::move(c));
}

const Type* Engine::TypeOf(const std::string& typeName) {
  const Type* t = ResolveTypeName(
      typeName, [this](const std::string& l, Resolved& r) { return Lookup(l, r); }, types_);
  if (!t) throw plat::Error("Unknown type '" + typeName + "'");
  return t;
}

void Engine::AddFunction(std::string_view declaration, FunctionCallback call) {
  auto f = std::make_unique<HostFunction>();
  // The header is parsed and its types resolved before the function joins the list, so a bad
  // declaration throws and registers nothing.
  f->Sig = ParseSignature(declaration);
  for (const auto& p : f->Sig.Params) f->ParamTypes.push_back(TypeOf(p.TypeName));
  f->Result = f->Sig.IsFunction ? TypeOf(f->Sig.ResultType) : &NoneType();
  f->Call = std::move(call);
  f->Marker = marker_;
  functions_.push_back(std::move(f));
}

namespace {

// Accepts an object value, an integer taken as a handle, or an empty value taken as nil. Handle 0
// gives nil without a table search; any other must be in the table and, when the type names a
// class, belong to that class or a descendant.
Value CheckedObject(const ObjectTable& table, const Type& t, const Value& v) {
  ObjectHandle h;
  if (v.kind() == Kind::Object) {
    h = v.RawHandle();
  } else if (v.kind() == Kind::Integer) {
    h = static_cast<ObjectHandle>(v.RawInt());
  } else if (v.IsEmpty()) {
    h = 0;
  } else {
    throw plat::Error("An object handle is needed for a variable of class " + t.Name);
  }
  if (h == 0) return Value::Nil();
  const ObjectTable::Entry* e = table.Find(h);
  if (!e) throw plat::Error("Unknown object handle for a variable of class " + t.Name);
  if (t.Class && !e->Class->InheritsFrom(*t.Class))
    throw plat::Error("The object is a " + e->Class->Name() + ", not a " + t.Name);
  return Value::Object(h);
}

}  // namespace

void Engine::AddVariable(const std::string& name, const std::string& typeName, const Value& value) {
  const Type* t = TypeOf(typeName);
  // The value is converted before anything is changed, so a refused value leaves an existing
  // variable with its old type and contents.
  const Value stored =
      t->Kind == TypeKind::Object ? CheckedObject(*objects_, *t, value) : Coerce(value, *t);
  for (auto& v : vars_) {
    if (plat::SameTextAscii(v->Name, name)) {
      // Compiled code was checked against the old type, so a new type needs an idle engine and a
      // recompile. A new value of the same type needs neither, and can be set during a run.
      if (v->T != t) {
        CheckIdle("change a variable's type");
        v->T = t;
        Invalidate();
      }
      *v->Storage = stored;
      v->Marker = marker_;
      return;
    }
  }
  auto v = std::make_unique<HostVar>();
  v->Name = name;
  v->T = t;
  v->Storage = std::make_unique<Value>(stored);
  v->Marker = marker_;
  vars_.push_back(std::move(v));
}

Value Engine::GetVariable(std::string_view name) const {
  // Script globals come before registered variables, so one declared in the script hides a
  // registration of the same name. Parents are not searched.
  if (program_) {
    for (const auto& g : program_->Globals) {
      if (plat::SameTextAscii(g.Name, name)) return *g.Storage;
    }
  }
  for (const auto& v : vars_) {
    if (plat::SameTextAscii(v->Name, name)) return *v->Storage;
  }
  throw plat::Error("Unknown script variable '" + std::string(name) + "'");
}

void Engine::SetVariable(std::string_view name, const Value& value) {
  if (program_) {
    for (const auto& g : program_->Globals) {
      if (plat::SameTextAscii(g.Name, name)) {
        *g.Storage = g.T->Kind == TypeKind::Object ? CheckedObject(*objects_, *g.T, value)
                                                   : Coerce(value, *g.T);
        return;
      }
    }
  }
  for (const auto& v : vars_) {
    if (plat::SameTextAscii(v->Name, name)) {
      *v->Storage = v->T->Kind == TypeKind::Object ? CheckedObject(*objects_, *v->T, value)
                                                   : Coerce(value, *v->T);
      return;
    }
  }
  throw plat::Error("Unknown script variable '" + std::string(name) + "'");
}

// ---- Names ----------------------------------------------------------------------------

bool Engine::LookupOwn(const std::string& lower, Resolved& out) const {
  // The order of these loops decides which item wins when a name was registered more than once:
  // variables, constants, functions, enumerations, then classes. Within a list the earliest
  // registration wins.
  for (const auto& v : vars_) {
    if (plat::SameTextAscii(v->Name, lower)) {
      out = Resolved{};
      out.Kind = Resolved::K::Var;
      out.Storage = v->Storage.get();
      out.T = v->T;
      return true;
    }
  }
  for (const auto& c : constants_) {
    if (plat::SameTextAscii(c->Name, lower)) {
      out = Resolved{};
      out.Kind = Resolved::K::Const;
      out.Constant = c->V;
      out.T = c->T;
      return true;
    }
  }
  for (const auto& f : functions_) {
    if (plat::SameTextAscii(f->Sig.Name, lower)) {
      out = Resolved{};
      out.Kind = Resolved::K::HostFunc;
      out.Fn = f.get();
      return true;
    }
  }
  for (const auto& e : enums_) {
    if (plat::SameTextAscii(e->Name, lower)) {
      out = Resolved{};
      out.Kind = Resolved::K::Type;
      out.T = e->T.get();
      return true;
    }
  }
  for (const auto& c : classes_) {
    if (plat::SameTextAscii(c->Name(), lower)) {
      out = Resolved{};
      out.Kind = Resolved::K::Class;
      out.Class = c.get();
      return true;
    }
  }
  return false;
}

bool Engine::Lookup(const std::string& lower, Resolved& out) const {
  if (LookupOwn(lower, out)) return true;
  for (const Engine* e = parent_; e; e = e->parent_) {
    // For each ancestor the script's declarations are tried before its registrations, and nearer
    // ancestors before farther ones. An ancestor without a current program offers its
    // registrations alone.
    if (e->program_ && e->compiled_) {
      auto it = e->program_->Names.find(lower);
      if (it != e->program_->Names.end()) {
        out = it->second;
        return true;
      }
    }
    if (e->LookupOwn(lower, out)) return true;
  }
  // The base classes come last, so a class registered under one of these names takes precedence.
  for (const char* base : {"TObject", "TPersistent"}) {
    if (plat::SameTextAscii(base, lower)) {
      out = Resolved{};
      out.Kind = Resolved::K::Class;
      out.Class = FindClass(base);
      return true;
    }
  }
  return false;
}

// ---- Compiling --------------------------------------------------------------------

void Engine::SetError(const ScriptError& e) {
  error_ = e.Message();
  errorLine_ = e.Line();
  errorCol_ = e.Column();
}

void Engine::ClearError() {
  if (!error_.empty()) error_.clear();
  errorLine_ = errorCol_ = 0;
}

bool Engine::Compile() {
  CheckIdle("compile");
  // This comes before any check that can fail, so even an unsuccessful compile makes old handles
  // and child programs stale. The old program is freed next, which is why the engine must be idle.
  Invalidate();
  program_.reset();
  ancestors_.clear();
  if (!plat::SameTextAscii(syntax_, kPascalScript)) {
    SetError(ScriptError(IsOtherSyntax(syntax_)
                             ? "The script language '" + syntax_ +
                                   "' is not supported; scripts must be written in PascalScript"
                             : "Unknown script language '" + syntax_ + "'",
                         0, 0));
    return false;
  }
  for (const Engine* e = parent_; e; e = e->parent_) {
    if (!e->compiled_) {
      SetError(ScriptError("The parent script is not compiled", 0, 0));
      return false;
    }
    // Ancestors are stored nearest first, the order in which Compiled walks them again.
    ancestors_.emplace_back(e, e->generation_);
  }
  try {
    // Values made while compiling, such as constants, count against the engine's memory budget.
    detail::MeterScope metered(meter_.M);
    program_ = plat::script::Compile(
        script_, [this](const std::string& l, Resolved& r) { return Lookup(l, r); }, objects_.get(),
        limits_);
  } catch (const ScriptError& e) {
    SetError(e);
    program_.reset();
    return false;
  } catch (const std::bad_alloc&) {
    SetError(ScriptError("Out of memory while compiling", 0, 0));
    program_.reset();
    return false;
  } catch (const std::exception& e) {
    SetError(ScriptError(e.what(), 0, 0));
    program_.reset();
    return false;
  }
  compiled_ = true;
  ClearError();
  return true;
}

void Engine::Clear() {
  CheckIdle("be cleared");
  Invalidate();
  // The program goes before the registrations are dropped, since it holds pointers to them.
  program_.reset();
  ancestors_.clear();
  script_.clear();
  ClearError();
  const auto drop = [](auto& list) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const auto& x) { return x->Marker == 0; }),
        list.end());
  };
  drop(vars_);
  drop(constants_);
  drop(functions_);
  drop(enums_);
}

bool Engine::Compiled() const {
  if (!compiled_) return false;
  const Engine* e = parent_;
  for (const auto& [ancestor, gen] : ancestors_) {
    // Both chains are walked in step. If the parent was at generation 4 when this engine compiled
    // and has since been recompiled to 5, the numbers differ and the code is stale. The pointer is
    // compared first, so a chain that became shorter ends the test before e is dereferenced.
    if (e != ancestor || !e->compiled_ || e->generation_ != gen) return false;
    e = e->parent_;
  }
  // An ancestor left over means the chain has grown since compilation, so names might now resolve
  // differently.
  return e == nullptr;
}

ProcHandle Engine::FindProcedure(std::string_view name) const {
  // Only this engine's own state is checked here; Call makes the full check of the ancestors.
  if (!program_ || !compiled_) return {};
  const Procedure* p = program_->FindProc(name);
  return p ? ProcHandle(p, serial_, generation_) : ProcHandle();
}

std::vector<Signature> Engine::Procedures() const {
  std::vector<Signature> out;
  if (!program_) return out;
  for (const auto& p : program_->Procs) {
    Signature s;
    s.Name = p->Name;
    s.IsFunction = p->IsFunction;
    s.ResultType = p->IsFunction ? p->Result->Name : "";
    for (const auto& prm : p->Params) s.Params.push_back(Param{prm.Name, prm.Mode, prm.T->Name});
    out.push_back(std::move(s));
  }
  return out;
}

// ---- Running ------------------------------------------------------------------------

Value Engine::Run(const Procedure& p, std::span<Value> args) {
  Runtime& rt = *rt_;
  // A call made from a host callback while the engine runs is an inner one: it neither begins a
  // new run nor marks the runtime inactive at its end, since the outer call is still going on.
  const bool outer = !rt.Active();
  if (outer) rt.Begin();
  Running running(*this);
  detail::MeterScope metered(meter_.M);
  struct Activity {
    Runtime& rt;
    bool outer;
    ~Activity() {
      if (outer) {
        rt.SetActive(false);
        // Left to the outermost call, because the frames of outer calls are still in use when an
        // inner one ends.
        rt.Stack.Trim(1);  // a deep call gives its frames back
      }
    }
  } activity{rt, outer};
  rt.SetActive(true);
  try {
    if (args.size() != p.Params.size())
      throw ScriptError("'" + p.Name + "' takes " + std::to_string(p.Params.size()) +
                            " argument(s), " + std::to_string(args.size()) + " given",
                        p.At.Line, p.At.Col);
    const std::size_t n = static_cast<std::size_t>(p.FrameSize());
    Value* s = rt.Stack.Push(n);
    struct Pop {
      Runtime& rt;
      Value* s;
      std::size_t n;
      // Separates a frame that was only pushed from one that was entered: if an argument fails to
      // convert, the frame is popped but Leave is not called.
      bool entered = false;
      ~Pop() {
        if (entered) rt.Leave();
        rt.Stack.Pop(s, n);
      }
    } pop{rt, s, n};
    rt.At = p.At;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const ProcParam& prm = p.Params[i];
      if (prm.Mode == ParamMode::Var) {
        if (prm.T->Kind == TypeKind::Object) {
          // A var argument is converted in the caller's own span and the slot refers to it, so the
          // script's assignments land there directly. The span must therefore outlive the call.
          args[i] = CheckedObject(*objects_, *prm.T, args[i]);
        } else {
          args[i] = Coerce(args[i], *prm.T);
        }
        s[i + 1] = Value::MakeRef(&args[i]);
      } else {
        s[i + 1] = prm.T->Kind == TypeKind::Object ? CheckedObject(*objects_, *prm.T, args[i])
                                                   : Coerce(args[i], *prm.T);
      }
    }
    // Slot 0 is the result, the arguments follow and the rest are locals. With 2 arguments and a
    // frame of 5, slots 1 and 2 are already filled and slots 3 and 4 get their initial values
    // here.
    s[0] = p.Init[0];
    for (std::size_t k = args.size() + 1; k < n; ++k) s[k] = p.Init[k];
    rt.Enter();
    pop.entered = true;
    RunProcedure(p, s, rt);
    // The result is taken out before the frame is popped on return.
    Value result = std::move(s[0]);
    // An inner call that succeeds leaves the stored error alone; only the outermost success clears
    // it.
    if (outer) ClearError();
    return p.IsFunction ? result : Value();
  } catch (...) {
    const std::exception_ptr stamped = StampError(rt);
    try {
      // Rethrowing here lets a ScriptError be recorded before it reaches the host; an exception of
      // another type passes on without being stored.
      std::rethrow_exception(stamped);
    } catch (const ScriptError& e) {
      SetError(e);
      throw;
    }
  }
}

Value Engine::Call(ProcHandle proc, std::span<Value> args) {
  if (!proc) return Value();
  if (proc.engine_ != serial_) {
    const ScriptError e("The procedure belongs to another script engine", 0, 0);
    SetError(e);
    throw e;
  }
  // A stale handle may point to a freed procedure, so its numbers are compared before proc_ is
  // dereferenced.
  if (proc.generation_ != generation_ || !Compiled()) {
    const ScriptError e("The script was changed or its parent recompiled; compile it again", 0, 0);
    SetError(e);
    throw e;
  }
  return Run(*proc.proc_, args);
}

plat::Variant Engine::CallVariants(ProcHandle proc, std::vector<plat::Variant>& args) {
  if (!proc) return plat::Variant();
  std::vector<Value> values;
  values.reserve(args.size());
  for (const auto& a : args) values.push_back(Value::FromVariant(a));
  const Value r = Call(proc, values);
  const Procedure& p = *proc.proc_;
  try {
    // Every var result is converted into a separate list before args is touched. If the second of
    // two fails to convert, the first has not been written back either.
    std::vector<plat::Variant> out(args.size());
    for (std::size_t i = 0; i < args.size() && i < p.Params.size(); ++i) {
      if (p.Params[i].Mode == ParamMode::Var) out[i] = values[i].ToVariant();
    }
    plat::Variant result = r.ToVariant();
    for (std::size_t i = 0; i < args.size() && i < p.Params.size(); ++i) {
      if (p.Params[i].Mode == ParamMode::Var) args[i] = std::move(out[i]);
    }
    return result;
  } catch (const plat::Error& e) {
    // A value the host cannot take (an array nested too deeply).
    const ScriptError err(e.Message(), 0, 0, "EConvertError");
    SetError(err);
    throw err;
  }
}

void Engine::Execute() {
  if (!Compiled()) {
    const ScriptError e("The script is not compiled", 0, 0);
    SetError(e);
    throw e;
  }
  // A script with only declarations has no main body; this then returns without a run and leaves
  // the last error as it was.
  if (!program_->Main->Body) return;
  Run(*program_->Main, {});
}

}  // namespace plat::script
