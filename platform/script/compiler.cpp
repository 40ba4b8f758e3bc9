#include "platform/script/compiler.h"

#include "platform/rtl/text.h"
#include "platform/script/lexer.h"
#include "platform/script/object_table.h"
#include "platform/script/runtime_library.h"

namespace plat::script {

const Procedure* Program::FindProc(std::string_view name) const {
  auto it = Names.find(plat::AsciiLower(name));
  if (it == Names.end() || it->second.Kind != Resolved::K::Proc) return nullptr;
  return it->second.Proc;
}

const Type* ResolveTypeName(const std::string& name, const NameLookup& lookup,
                            std::vector<std::unique_ptr<Type>>& made) {
  if (name.empty()) return &VariantType();
  if (const Type* t = BuiltinType(name)) return t;
  Resolved r;
  if (!lookup || !lookup(plat::AsciiLower(name), r)) return nullptr;
  if (r.Kind == Resolved::K::Type) return r.T;
  if (r.Kind != Resolved::K::Class) return nullptr;
  for (const auto& t : made) {
    if (t->Kind == TypeKind::Object && t->Class == r.Class) return t.get();
  }
  auto t = std::make_unique<Type>();
  t->Kind = TypeKind::Object;
  t->Name = r.Class->Name();
  t->Class = r.Class;
  made.push_back(std::move(t));
  return made.back().get();
}

namespace {

// Nesting of expressions and statements the parser accepts (one level per
// statement, parenthesis, argument list, unary operator or type): deeper
// text would need more native stack to compile and to run than is safe.
constexpr int kMaxNesting = 200;
// Levels of one expression's tree; chains of operators and selectors build
// it without nesting the text (a + b + c ...).
constexpr int kMaxExprDepth = 1000;

struct LocalSym {
  enum class K { Slot, VarParam, Const } Kind = K::Slot;
  int Slot = 0;
  const Type* T = nullptr;
  Value Constant;
};

struct ProcScope {
  Procedure* P = nullptr;
  std::unordered_map<std::string, LocalSym> Names;
  struct With {
    int Slot;
    const Type* T;
  };
  std::vector<With> Withs;
  int ExceptDepth = 0;
  int LoopDepth = 0;
};

bool IsCallNode(const Expr& e);

class Parser {
 public:
  Parser(std::string_view source, const NameLookup& lookup, ObjectTable* objects,
         const Limits& limits)
      : toks_(Tokenize(source)), lookup_(lookup), objects_(objects), limits_(limits) {}

  std::unique_ptr<Program> Run() {
    try {
      prog_ = std::make_unique<Program>();
      prog_->Main = std::make_unique<Procedure>();
      prog_->Main->Name = "(main)";
      prog_->Main->Objects = objects_;
      prog_->Main->SlotTypes.push_back(&VariantType());
      ParseProgram();
      FinishFrame(*prog_->Main);
      return std::move(prog_);
    } catch (const ScriptError& e) {
      if (e.Line() > 0) throw;
      ErrorAt(e.Text(), Here());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      // A conversion of a constant (a bound, an initial value) that failed.
      ErrorAt(e.what(), Here());
    }
  }

  Signature HeaderOnly() {
    Signature sig;
    const Tok k = Cur().Kind;
    if (k != Tok::Procedure && k != Tok::Function) Error("'procedure' or 'function' expected");
    Next();
    sig.IsFunction = k == Tok::Function;
    sig.Name = ExpectIdent();
    if (Accept(Tok::LParen)) {
      if (!Accept(Tok::RParen)) {
        for (;;) {
          ParseParamGroup(sig.Params, nullptr);
          if (Accept(Tok::RParen)) break;
          Expect(Tok::Semi);
        }
      }
    }
    if (sig.IsFunction) {
      Expect(Tok::Colon);
      sig.ResultType = ParseTypeNameText();
    }
    Accept(Tok::Semi);
    if (Cur().Kind != Tok::End) Error("End of declaration expected");
    return sig;
  }

 private:
  // ---- Tokens ----
  const Token& Cur() const { return toks_[i_]; }
  const Token& Peek(std::size_t n = 1) const { return toks_[std::min(i_ + n, toks_.size() - 1)]; }
  void Next() {
    if (i_ + 1 < toks_.size()) ++i_;
  }
  bool Accept(Tok k) {
    if (Cur().Kind != k) return false;
    Next();
    return true;
  }
  Pos Here() const { return Pos{Cur().Line, Cur().Col}; }
  [[noreturn]] void Error(const std::string& text) const { ErrorAt(text, Here()); }
  [[noreturn]] void ErrorAt(const std::string& text, Pos p) const {
    throw ScriptError(text, p.Line, p.Col);
  }
  void Expect(Tok k) {
    if (!Accept(k)) Error(TokName(k) + " expected but " + Found() + " found");
  }
  std::string Found() const {
    const Token& t = Cur();
    if (t.Kind == Tok::Ident) return "identifier '" + t.Text + "'";
    return TokName(t.Kind);
  }
  std::string ExpectIdent() {
    if (Cur().Kind != Tok::Ident) Error("Identifier expected but " + Found() + " found");
    std::string s = Cur().Text;
    Next();
    return s;
  }
  bool IsIdent(const char* lower) const {
    return Cur().Kind == Tok::Ident && plat::SameTextAscii(Cur().Text, lower);
  }

  struct Nest {
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.nesting_ > kMaxNesting) p_.Error("The script is nested too deeply");
    }
    ~Nest() { --p_.nesting_; }
    Parser& p_;
  };

  ExprPtr Bounded(ExprPtr e) const {
    if (e->depth > kMaxExprDepth) ErrorAt("The expression is nested too deeply", e->pos);
    return e;
  }

  // ---- Names ----
  bool FindGlobal(const std::string& lower, Resolved& out) const {
    auto it = prog_->Names.find(lower);
    if (it != prog_->Names.end()) {
      out = it->second;
      return true;
    }
    return lookup_ && lookup_(lower, out);
  }

  void DeclareGlobal(const std::string& name, Resolved r, Pos p) {
    const std::string lower = plat::AsciiLower(name);
    if (prog_->Names.count(lower)) ErrorAt("Identifier redeclared: '" + name + "'", p);
    prog_->Names.emplace(lower, std::move(r));
  }

  void DeclareLocal(const std::string& name, LocalSym s, Pos p) {
    const std::string lower = plat::AsciiLower(name);
    if (scope_->Names.count(lower)) ErrorAt("Identifier redeclared: '" + name + "'", p);
    scope_->Names.emplace(lower, std::move(s));
  }

  int NewSlot(const Type* t) {
    Procedure& p = *scope_->P;
    p.SlotTypes.push_back(t);
    return static_cast<int>(p.SlotTypes.size()) - 1;
  }

  static void FinishFrame(Procedure& p) {
    p.Init.clear();
    for (const Type* t : p.SlotTypes) p.Init.push_back(ZeroValue(*t));
  }

  const Type* TypeByName(const std::string& name, Pos p) {
    const Type* t = ResolveTypeName(
        name, [this](const std::string& lower, Resolved& r) { return FindGlobal(lower, r); },
        prog_->Types);
    if (!t) ErrorAt("Unknown type '" + name + "'", p);
    return t;
  }

  // ---- Declarations ----
  void ParseProgram() {
    if (Accept(Tok::Program)) {
      ExpectIdent();
      Expect(Tok::Semi);
    }
    if (Cur().Kind == Tok::Uses || Cur().Kind == Tok::Unit)
      Error("Units are not supported: scripts use only the registered objects and functions");
    mainScope_.P = prog_->Main.get();
    for (;;) {
      scope_ = &mainScope_;
      switch (Cur().Kind) {
        case Tok::Var:
          Next();
          ParseVars(true);
          continue;
        case Tok::Const:
          Next();
          ParseConsts(true);
          continue;
        case Tok::Type:
          Next();
          ParseTypes();
          continue;
        case Tok::Procedure:
        case Tok::Function:
          ParseProcedure();
          continue;
        case Tok::Begin: {
          scope_ = &mainScope_;
          const Pos p = Here();
          prog_->Main->At = p;
          prog_->Main->Body = ParseCompound();
          if (Cur().Kind != Tok::Dot && Cur().Kind != Tok::End)
            Error("'.' expected but " + Found() + " found");
          break;
        }
        case Tok::End:
          break;
        default:
          Error("'begin' expected but " + Found() + " found");
      }
      break;
    }
    for (const auto& p : prog_->Procs) {
      if (!p->Body) ErrorAt("Unsatisfied forward declaration: '" + p->Name + "'", p->At);
    }
  }

  void ParseVars(bool global) {
    do {
      std::vector<std::pair<std::string, Pos>> names;
      do {
        const Pos p = Here();
        names.emplace_back(ExpectIdent(), p);
      } while (Accept(Tok::Comma));
      Expect(Tok::Colon);
      const Type* t = ParseType();
      std::unique_ptr<Expr> init;
      if (Accept(Tok::Eq)) {
        if (names.size() != 1) Error("Only one variable can be initialised");
        init = ParseConstExpr();
        CheckAssignable(*t, *init, init->pos);
      }
      for (const auto& [name, p] : names) {
        if (global) {
          Value& storage = prog_->GlobalStorage.emplace_back(ZeroValue(*t));
          if (init) storage = Coerce(*init->Constant(), *t);
          prog_->Globals.push_back({name, t, &storage});
          Resolved r;
          r.Kind = Resolved::K::Var;
          r.Storage = &storage;
          r.T = t;
          DeclareGlobal(name, std::move(r), p);
        } else {
          LocalSym s;
          s.Slot = NewSlot(t);
          s.T = t;
          if (init) localInits_.emplace_back(s.Slot, Coerce(*init->Constant(), *t));
          DeclareLocal(name, std::move(s), p);
        }
      }
      Expect(Tok::Semi);
    } while (Cur().Kind == Tok::Ident);
  }

  void ParseConsts(bool global) {
    do {
      const Pos p = Here();
      const std::string name = ExpectIdent();
      const Type* declared = nullptr;
      if (Accept(Tok::Colon)) declared = ParseType();
      Expect(Tok::Eq);
      ExprPtr e = ParseConstExpr();
      Expect(Tok::Semi);
      Value v = *e->Constant();
      const Type* t = e->type;
      if (declared) {
        CheckAssignable(*declared, *e, e->pos);
        v = Coerce(v, *declared);
        t = declared;
      }
      if (global) {
        Resolved r;
        r.Kind = Resolved::K::Const;
        r.T = t;
        r.Constant = std::move(v);
        DeclareGlobal(name, std::move(r), p);
      } else {
        LocalSym s;
        s.Kind = LocalSym::K::Const;
        s.T = t;
        s.Constant = std::move(v);
        DeclareLocal(name, std::move(s), p);
      }
    } while (Cur().Kind == Tok::Ident);
  }

  ExprPtr ParseConstExpr() {
    ExprPtr e = ParseExpr();
    if (!e->Constant()) ErrorAt("Constant expression expected", e->pos);
    return e;
  }

  void ParseTypes() {
    do {
      const Pos p = Here();
      const std::string name = ExpectIdent();
      Expect(Tok::Eq);
      const Type* t;
      if (Accept(Tok::LParen)) {
        // An enumeration: its values are Integer constants from 0.
        auto et = std::make_unique<Type>(IntegerType());
        et->Name = name;
        std::int64_t n = 0;
        std::vector<std::pair<std::string, Pos>> values;
        do {
          const Pos vp = Here();
          values.emplace_back(ExpectIdent(), vp);
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen);
        et->Min = 0;
        et->Max = static_cast<std::int64_t>(values.size()) - 1;
        t = et.get();
        prog_->Types.push_back(std::move(et));
        for (const auto& [v, vp] : values) {
          Resolved r;
          r.Kind = Resolved::K::Const;
          r.T = t;
          r.Constant = Value(n++);
          DeclareGlobal(v, std::move(r), vp);
        }
      } else {
        t = ParseType();
      }
      Expect(Tok::Semi);
      Resolved r;
      r.Kind = Resolved::K::Type;
      r.T = t;
      DeclareGlobal(name, std::move(r), p);
    } while (Cur().Kind == Tok::Ident);
  }

  std::string ParseTypeNameText() {
    if (Cur().Kind == Tok::Array) Error("Array types are not allowed here");
    return ExpectIdent();
  }

  const Type* ParseType() {
    Nest nest(*this);
    const Pos p = Here();
    if (Accept(Tok::Array)) {
      // Items of a fixed array type (all its dimensions and those of its
      // element type): its zero value holds them all.
      const auto maxItems = static_cast<std::uint64_t>(limits_.MaxArrayItems);
      std::vector<std::pair<std::int64_t, std::int64_t>> dims;
      std::uint64_t total = 1;
      if (Accept(Tok::LBracket)) {
        do {
          ExprPtr lo = ParseConstExpr();
          Expect(Tok::DotDot);
          ExprPtr hi = ParseConstExpr();
          const std::int64_t l = lo->Constant()->ToInt(), h = hi->Constant()->ToInt();
          if (h < l) ErrorAt("Invalid array bounds", lo->pos);
          // h - l + 1 items, counted without overflow.
          const std::uint64_t count = static_cast<std::uint64_t>(h) - static_cast<std::uint64_t>(l);
          if (count >= maxItems || __builtin_mul_overflow(total, count + 1, &total) ||
              total > maxItems)
            ErrorAt("Array too large (more than " + std::to_string(maxItems) + " elements)", p);
          dims.emplace_back(l, h);
        } while (Accept(Tok::Comma));
        Expect(Tok::RBracket);
      }
      Expect(Tok::Of);
      const Type* elem = ParseType();
      if (dims.empty()) return MakeArrayType(elem, false, 0, -1);
      for (const Type* e = elem; e->Kind == TypeKind::Array && e->Fixed; e = e->Element) {
        if (__builtin_mul_overflow(total, static_cast<std::uint64_t>(e->High - e->Low) + 1,
                                   &total) ||
            total > maxItems)
          ErrorAt("Array too large (more than " + std::to_string(maxItems) + " elements)", p);
      }
      for (auto it = dims.rbegin(); it != dims.rend(); ++it)
        elem = MakeArrayType(elem, true, it->first, it->second);
      return elem;
    }
    if (Cur().Kind == Tok::Record || Cur().Kind == Tok::Class)
      Error("Record and class types cannot be declared in scripts");
    const std::string name = ExpectIdent();
    if (plat::SameTextAscii(name, "string") && Accept(Tok::LBracket)) {
      ParseConstExpr();  // short strings: the length is not kept
      Expect(Tok::RBracket);
    }
    return TypeByName(name, p);
  }

  const Type* MakeArrayType(const Type* elem, bool fixed, std::int64_t lo, std::int64_t hi) {
    auto t = std::make_unique<Type>();
    t->Kind = TypeKind::Array;
    t->Element = elem;
    t->Fixed = fixed;
    t->Low = lo;
    t->High = hi;
    t->Name = fixed
                  ? "array[" + std::to_string(lo) + ".." + std::to_string(hi) + "] of " + elem->Name
                  : "array of " + elem->Name;
    prog_->Types.push_back(std::move(t));
    return prog_->Types.back().get();
  }

  // One "var A, B: Integer" group of a parameter list.
  void ParseParamGroup(std::vector<Param>& out, std::vector<const Type*>* types) {
    ParamMode mode = ParamMode::Value;
    if (Accept(Tok::Var)) {
      mode = ParamMode::Var;
    } else if (Accept(Tok::Const)) {
      mode = ParamMode::Const;
    } else if (IsIdent("out") && Peek().Kind == Tok::Ident) {
      Next();
      mode = ParamMode::Var;
    }
    std::vector<std::string> names;
    do {
      names.push_back(ExpectIdent());
    } while (Accept(Tok::Comma));
    std::string typeName;
    const Type* t = &VariantType();
    if (Accept(Tok::Colon)) {
      const Pos p = Here();
      if (Cur().Kind == Tok::Array) {
        if (!types) Error("Array parameters are not supported in declarations of the host");
        t = ParseType();
        typeName = t->Name;
      } else {
        typeName = ExpectIdent();
        if (types) t = TypeByName(typeName, p);
      }
    }
    if (Cur().Kind == Tok::Eq) Error("Default parameter values are not supported");
    for (auto& n : names) {
      out.push_back(Param{std::move(n), mode, typeName});
      if (types) types->push_back(t);
    }
  }

  void ParseProcedure() {
    const bool isFunction = Cur().Kind == Tok::Function;
    Next();
    const Pos p = Here();
    const std::string name = ExpectIdent();
    if (Cur().Kind == Tok::Dot) Error("Methods cannot be declared in scripts");
    std::vector<Param> params;
    std::vector<const Type*> types;
    bool hasList = false;
    if (Accept(Tok::LParen)) {
      hasList = true;
      if (!Accept(Tok::RParen)) {
        for (;;) {
          ParseParamGroup(params, &types);
          if (Accept(Tok::RParen)) break;
          Expect(Tok::Semi);
        }
      }
    }
    const Type* result = &NoneType();
    if (isFunction) {
      if (Accept(Tok::Colon)) {
        const Pos tp = Here();
        result = TypeByName(ParseTypeNameText(), tp);
      } else if (!FindForward(name)) {
        Error("':' expected but " + Found() + " found");
      }
    }
    Expect(Tok::Semi);

    Procedure* proc = FindForward(name);
    if (proc) {
      if (proc->IsFunction != isFunction)
        ErrorAt("Declaration of '" + name + "' differs from its forward declaration", p);
      if (hasList && params.size() != proc->Params.size())
        ErrorAt("Declaration of '" + name + "' differs from its forward declaration", p);
    } else {
      auto owned = std::make_unique<Procedure>();
      proc = owned.get();
      proc->Name = name;
      proc->At = p;
      proc->IsFunction = isFunction;
      proc->Result = result;
      proc->Objects = objects_;
      proc->SlotTypes.push_back(isFunction ? result : &VariantType());
      for (std::size_t k = 0; k < params.size(); ++k) {
        proc->Params.push_back(ProcParam{params[k].Name, params[k].Mode, types[k]});
        proc->SlotTypes.push_back(types[k]);
      }
      prog_->Procs.push_back(std::move(owned));
      Resolved r;
      r.Kind = Resolved::K::Proc;
      r.Proc = proc;
      DeclareGlobal(name, std::move(r), p);
    }
    if (IsIdent("forward")) {
      Next();
      Expect(Tok::Semi);
      if (proc->Body) ErrorAt("'" + name + "' is already defined", p);
      forwards_.push_back(proc);
      return;
    }
    if (proc->Body) ErrorAt("Identifier redeclared: '" + name + "'", p);
    forwards_.erase(std::remove(forwards_.begin(), forwards_.end(), proc), forwards_.end());

    ProcScope scope;
    scope.P = proc;
    scope_ = &scope;
    localInits_.clear();
    for (std::size_t k = 0; k < proc->Params.size(); ++k) {
      LocalSym s;
      s.Kind = proc->Params[k].Mode == ParamMode::Var ? LocalSym::K::VarParam : LocalSym::K::Slot;
      s.Slot = static_cast<int>(k) + 1;
      s.T = proc->Params[k].T;
      DeclareLocal(proc->Params[k].Name, std::move(s), p);
    }
    if (isFunction) {
      LocalSym s;
      s.Slot = 0;
      s.T = proc->Result;
      if (!scope.Names.count("result")) scope.Names.emplace("result", std::move(s));
    }
    for (;;) {
      if (Accept(Tok::Var)) {
        ParseVars(false);
      } else if (Accept(Tok::Const)) {
        ParseConsts(false);
      } else if (Cur().Kind == Tok::Procedure || Cur().Kind == Tok::Function) {
        Error("Nested procedures are not supported");
      } else {
        break;
      }
    }
    if (Cur().Kind != Tok::Begin) Error("'begin' expected but " + Found() + " found");
    StmtPtr body = ParseCompound();
    Expect(Tok::Semi);
    FinishFrame(*proc);
    for (auto& [slot, v] : localInits_) proc->Init[static_cast<std::size_t>(slot)] = v;
    localInits_.clear();
    proc->Body = std::move(body);
    scope_ = &mainScope_;
  }

  Procedure* FindForward(const std::string& name) {
    for (Procedure* p : forwards_) {
      if (plat::SameTextAscii(p->Name, name)) return p;
    }
    return nullptr;
  }

  // ---- Statements ----
  StmtPtr ParseCompound() {
    const Pos p = Here();
    Expect(Tok::Begin);
    std::vector<StmtPtr> list = ParseStatementList();
    Expect(Tok::End_);
    return MakeBlock(std::move(list), p);
  }

  std::vector<StmtPtr> ParseStatementList() {
    std::vector<StmtPtr> list;
    for (;;) {
      if (StmtPtr s = ParseStatement()) list.push_back(std::move(s));
      if (!Accept(Tok::Semi)) break;
    }
    return list;
  }

  StmtPtr ParseStatement() {
    Nest nest(*this);
    const Pos p = Here();
    switch (Cur().Kind) {
      case Tok::Begin:
        return ParseCompound();
      case Tok::If: {
        // An else-if chain is one statement, however many branches it has.
        std::vector<IfBranch> branches;
        StmtPtr e;
        for (;;) {
          const Pos bp = Here();
          Next();
          ExprPtr c = ParseCondition();
          Expect(Tok::Then);
          StmtPtr t = ParseStatement();
          branches.push_back(IfBranch{std::move(c), std::move(t), bp});
          if (!Accept(Tok::Else)) break;
          if (Cur().Kind != Tok::If) {
            e = ParseStatement();
            break;
          }
        }
        return MakeIfChain(std::move(branches), std::move(e));
      }
      case Tok::While: {
        Next();
        ExprPtr c = ParseCondition();
        Expect(Tok::Do);
        ++scope_->LoopDepth;
        StmtPtr b = ParseStatement();
        --scope_->LoopDepth;
        return MakeWhile(std::move(c), std::move(b), p);
      }
      case Tok::Repeat: {
        Next();
        ++scope_->LoopDepth;
        std::vector<StmtPtr> list = ParseStatementList();
        --scope_->LoopDepth;
        Expect(Tok::Until);
        ExprPtr c = ParseCondition();
        return MakeRepeat(MakeBlock(std::move(list), p), std::move(c), p);
      }
      case Tok::For:
        return ParseFor();
      case Tok::Case:
        return ParseCase();
      case Tok::Try:
        return ParseTry();
      case Tok::Raise:
        return ParseRaise();
      case Tok::With:
        return ParseWith();
      case Tok::Goto:
      case Tok::Label:
        Error("'goto' is not supported");
      case Tok::Ident:
        return ParseSimpleStatement();
      default:
        return nullptr;  // the empty statement
    }
  }

  ExprPtr ParseCondition() {
    ExprPtr c = ParseExpr();
    const TypeKind k = c->type->Kind;
    if (k != TypeKind::Boolean && k != TypeKind::Variant)
      ErrorAt("Boolean expression expected, found " + c->type->Name, c->pos);
    return c;
  }

  StmtPtr ParseFor() {
    const Pos p = Here();
    Next();
    const Pos vp = Here();
    ExprPtr var = ParseDesignator(false);
    if (!var->IsVariable()) ErrorAt("For loop control variable must be a simple variable", vp);
    const TypeKind k = var->type->Kind;
    if (k != TypeKind::Integer && k != TypeKind::Variant)
      ErrorAt("For loop control variable must be of an integer type", vp);
    Expect(Tok::Assign);
    ExprPtr from = ParseExpr();
    CheckOrdinal(*from);
    bool down = false;
    if (Accept(Tok::Downto)) {
      down = true;
    } else {
      Expect(Tok::To);
    }
    ExprPtr to = ParseExpr();
    CheckOrdinal(*to);
    Expect(Tok::Do);
    ++scope_->LoopDepth;
    StmtPtr body = ParseStatement();
    --scope_->LoopDepth;
    return MakeFor(std::move(var), std::move(from), std::move(to), down, std::move(body), p);
  }

  void CheckOrdinal(const Expr& e) {
    const TypeKind k = e.type->Kind;
    if (k != TypeKind::Integer && k != TypeKind::Variant)
      ErrorAt("Integer expression expected, found " + e.type->Name, e.pos);
  }

  StmtPtr ParseCase() {
    const Pos p = Here();
    Next();
    ExprPtr sel = ParseExpr();
    Expect(Tok::Of);
    std::vector<CaseBranch> branches;
    StmtPtr otherwise;
    for (;;) {
      if (Cur().Kind == Tok::Else || IsIdent("otherwise")) {
        Next();
        const Pos ep = Here();
        otherwise = MakeBlock(ParseStatementList(), ep);
        break;
      }
      if (Cur().Kind == Tok::End_) break;
      CaseBranch b;
      do {
        SetItem item;
        item.Low = ParseExpr();
        CheckComparable(*sel, *item.Low, item.Low->pos);
        if (Accept(Tok::DotDot)) {
          item.High = ParseExpr();
          CheckComparable(*sel, *item.High, item.High->pos);
        }
        b.Labels.push_back(std::move(item));
      } while (Accept(Tok::Comma));
      Expect(Tok::Colon);
      b.Body = ParseStatement();
      branches.push_back(std::move(b));
      if (!Accept(Tok::Semi)) {
        if (Cur().Kind != Tok::End_ && Cur().Kind != Tok::Else && !IsIdent("otherwise"))
          Error("';' expected but " + Found() + " found");
      }
    }
    Expect(Tok::End_);
    return MakeCase(std::move(sel), std::move(branches), std::move(otherwise), p);
  }

  StmtPtr ParseTry() {
    const Pos p = Here();
    Next();
    StmtPtr body = MakeBlock(ParseStatementList(), p);
    if (Accept(Tok::Finally)) {
      const Pos fp = Here();
      StmtPtr fin = MakeBlock(ParseStatementList(), fp);
      Expect(Tok::End_);
      return MakeTryFinally(std::move(body), std::move(fin), p);
    }
    Expect(Tok::Except);
    ++scope_->ExceptDepth;
    std::vector<ExceptHandler> handlers;
    StmtPtr otherwise;
    bool bare = true;
    if (IsIdent("on")) {
      bare = false;
      while (IsIdent("on")) {
        Next();
        ExceptHandler h;
        std::string first = ExpectIdent();
        std::string varName;
        Pos varPos = Here();
        if (Accept(Tok::Colon)) {
          varName = first;
          varPos = Here();
          h.ClassName = ExpectIdent();
        } else {
          h.ClassName = first;
        }
        Expect(Tok::Do);
        std::unique_ptr<LocalSym> hidden;
        std::string lower;
        if (!varName.empty()) {
          lower = plat::AsciiLower(varName);
          h.Slot = NewSlot(&ExceptionType());
          auto it = scope_->Names.find(lower);
          if (it != scope_->Names.end()) {
            hidden = std::make_unique<LocalSym>(it->second);
            scope_->Names.erase(it);
          }
          LocalSym s;
          s.Slot = h.Slot;
          s.T = &ExceptionType();
          scope_->Names.emplace(lower, std::move(s));
        }
        h.Body = ParseStatement();
        if (!varName.empty()) {
          scope_->Names.erase(lower);
          if (hidden) scope_->Names.emplace(lower, *hidden);
        }
        handlers.push_back(std::move(h));
        if (!Accept(Tok::Semi)) break;
      }
      if (Accept(Tok::Else)) {
        const Pos ep = Here();
        otherwise = MakeBlock(ParseStatementList(), ep);
      }
    } else {
      const Pos ep = Here();
      otherwise = MakeBlock(ParseStatementList(), ep);
    }
    --scope_->ExceptDepth;
    Expect(Tok::End_);
    return MakeTryExcept(std::move(body), std::move(handlers), std::move(otherwise), bare, p);
  }

  StmtPtr ParseRaise() {
    const Pos p = Here();
    Next();
    if (Cur().Kind == Tok::Semi || Cur().Kind == Tok::End_ || Cur().Kind == Tok::Else ||
        Cur().Kind == Tok::Until || Cur().Kind == Tok::End) {
      if (scope_->ExceptDepth == 0) ErrorAt("'raise' without an exception outside a handler", p);
      return MakeReRaise(p);
    }
    std::string cls = "Exception";
    if (Cur().Kind == Tok::Ident && Peek().Kind == Tok::Dot && IsExceptionClass(Cur().Text)) {
      cls = Cur().Text;
      ExprPtr msg = ParseExceptionCreate();
      return MakeRaise(std::move(msg), cls, p);
    }
    ExprPtr msg = ParseExpr();
    if (!msg->type->IsText() && msg->type->Kind != TypeKind::Exception &&
        msg->type->Kind != TypeKind::Variant)
      ErrorAt("Exception or message expected", msg->pos);
    return MakeRaise(std::move(msg), cls, p);
  }

  static bool IsExceptionClass(const std::string& name) {
    return plat::SameTextAscii(name, "Exception") || plat::SameTextAscii(name, "EConvertError") ||
           plat::SameTextAscii(name, "EMathError");
  }

  // Exception.Create(Msg) or Exception.CreateFmt(Fmt, Args): the message.
  ExprPtr ParseExceptionCreate() {
    const Pos p = Here();
    Next();
    Expect(Tok::Dot);
    const std::string ctor = ExpectIdent();
    Expect(Tok::LParen);
    if (plat::SameTextAscii(ctor, "Create")) {
      ExprPtr msg = ParseExpr();
      Expect(Tok::RParen);
      return MakeCoerce(std::move(msg), &ExceptionType(), p);
    }
    if (plat::SameTextAscii(ctor, "CreateFmt")) {
      std::vector<ExprPtr> args;
      args.push_back(ParseExpr());
      Expect(Tok::Comma);
      args.push_back(ParseExpr());
      Expect(Tok::RParen);
      const Builtin* fmt = FindBuiltin("Format");
      return MakeCoerce(MakeBuiltinCall(fmt, std::move(args), &StringType(), p), &ExceptionType(),
                        p);
    }
    ErrorAt("Unknown constructor '" + ctor + "'", p);
  }

  StmtPtr ParseWith() {
    const Pos p = Here();
    Next();
    std::vector<std::pair<int, ExprPtr>> objects;
    do {
      ExprPtr o = ParseExpr();
      if (o->type->Kind != TypeKind::Object && o->type->Kind != TypeKind::Variant)
        ErrorAt("Object expected in 'with'", o->pos);
      if (nesting_ + static_cast<int>(objects.size()) >= kMaxNesting)
        ErrorAt("The script is nested too deeply", o->pos);
      const int slot = NewSlot(o->type);
      scope_->Withs.push_back({slot, o->type});
      objects.emplace_back(slot, std::move(o));
    } while (Accept(Tok::Comma));
    Expect(Tok::Do);
    StmtPtr body = ParseStatement();
    for (std::size_t k = 0; k < objects.size(); ++k) scope_->Withs.pop_back();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
      body = MakeWith(it->first, std::move(it->second), std::move(body), p);
    return body;
  }

  StmtPtr ParseSimpleStatement() {
    const Pos p = Here();
    const std::string& name = Cur().Text;
    const std::string lower = plat::AsciiLower(name);
    const bool shadowed = scope_->Names.count(lower) > 0;
    if (!shadowed && scope_->Withs.empty()) {
      if (lower == "break" || lower == "continue") {
        if (scope_->LoopDepth == 0) Error("'" + name + "' outside a loop");
        Next();
        return MakeFlow(lower == "break" ? Flow::Break : Flow::Continue, p);
      }
      if (lower == "exit") {
        Next();
        if (Accept(Tok::LParen)) {
          if (!scope_->P->IsFunction) ErrorAt("Exit with a value outside a function", p);
          ExprPtr v = ParseExpr();
          Expect(Tok::RParen);
          CheckAssignable(*scope_->P->Result, *v, v->pos);
          return MakeExit(Convert(std::move(v), scope_->P->Result), 0, p);
        }
        return MakeFlow(Flow::Exit, p);
      }
      if (lower == "inc" || lower == "dec") {
        Resolved r;
        if (!FindGlobal(lower, r)) {
          Next();
          Expect(Tok::LParen);
          const Pos tp = Here();
          ExprPtr target = ParseDesignator(false);
          if (!target->IsLValue()) ErrorAt("Variable required", tp);
          if (!target->type->IsInteger() && target->type->Kind != TypeKind::Variant)
            ErrorAt("Inc and Dec need an integer variable", tp);
          ExprPtr delta;
          if (Accept(Tok::Comma)) {
            delta = ParseExpr();
            CheckOrdinal(*delta);
          }
          Expect(Tok::RParen);
          return MakeIncDec(std::move(target), std::move(delta), lower == "dec", p);
        }
      }
    }
    // Assigning to the function's own name sets its result.
    if (!shadowed && scope_->P->IsFunction && plat::SameTextAscii(name, scope_->P->Name) &&
        Peek().Kind == Tok::Assign) {
      Next();
      Next();
      ExprPtr v = ParseExpr();
      CheckAssignable(*scope_->P->Result, *v, v->pos);
      return MakeAssign(MakeLocal(0, scope_->P->Result, p), std::move(v), p);
    }
    lastCall_ = false;
    lastProp_ = nullptr;
    ExprPtr target = ParseDesignator(true);
    const PropertyDef* prop = lastProp_;
    if (Accept(Tok::Assign)) {
      if (!target->IsLValue()) ErrorAt("Left side cannot be assigned to", p);
      if (prop && !prop->Set) ErrorAt("Property '" + prop->Name + "' is read-only", lastPropPos_);
      ExprPtr v = ParseExpr();
      CheckAssignable(*target->type, *v, v->pos);
      return MakeAssign(std::move(target), std::move(v), p);
    }
    if (!IsCallNode(*target) && !lastCall_) ErrorAt("Statement expected, but expression found", p);
    return MakeExprStmt(std::move(target), p);
  }

  // ---- Expressions ----
  ExprPtr ParseExpr() {
    Nest nest(*this);
    ExprPtr a = ParseSimple();
    for (;;) {
      const Pos p = Here();
      const Tok k = Cur().Kind;
      BinOp op;
      switch (k) {
        case Tok::Eq:
          op = BinOp::Eq;
          break;
        case Tok::Ne:
          op = BinOp::Ne;
          break;
        case Tok::Lt:
          op = BinOp::Lt;
          break;
        case Tok::Le:
          op = BinOp::Le;
          break;
        case Tok::Gt:
          op = BinOp::Gt;
          break;
        case Tok::Ge:
          op = BinOp::Ge;
          break;
        case Tok::In: {
          Next();
          a = Bounded(ParseInSet(std::move(a), p));
          continue;
        }
        case Tok::Is: {
          Next();
          const Pos cp = Here();
          const std::string cls = ExpectIdent();
          Resolved r;
          if (!FindGlobal(plat::AsciiLower(cls), r) || r.Kind != Resolved::K::Class)
            ErrorAt("Class name expected, found '" + cls + "'", cp);
          if (a->type->Kind != TypeKind::Object && a->type->Kind != TypeKind::Variant)
            ErrorAt("Object expected before 'is'", a->pos);
          a = Bounded(MakeIs(std::move(a), r.Class, p));
          continue;
        }
        default:
          return a;
      }
      Next();
      ExprPtr b = ParseSimple();
      CheckComparable(*a, *b, p);
      const bool c = Both(a, b);
      a = Bounded(Fold(MakeBinary(op, std::move(a), std::move(b), &BooleanType(), p), c));
    }
  }

  ExprPtr ParseInSet(ExprPtr value, Pos p) {
    if (Cur().Kind != Tok::LBracket) Error("Set constructor '[...]' expected after 'in'");
    Next();
    std::vector<SetItem> items;
    if (!Accept(Tok::RBracket)) {
      do {
        SetItem item;
        item.Low = ParseExpr();
        CheckComparable(*value, *item.Low, item.Low->pos);
        if (Accept(Tok::DotDot)) {
          item.High = ParseExpr();
          CheckComparable(*value, *item.High, item.High->pos);
        }
        items.push_back(std::move(item));
      } while (Accept(Tok::Comma));
      Expect(Tok::RBracket);
    }
    return MakeIn(std::move(value), std::move(items), p);
  }

  void CheckComparable(const Expr& a, const Expr& b, Pos p) const {
    const Type& x = *a.type;
    const Type& y = *b.type;
    if (x.Kind == TypeKind::Variant || y.Kind == TypeKind::Variant) return;
    const auto group = [](const Type& t) {
      switch (t.Kind) {
        case TypeKind::Integer:
        case TypeKind::Double:
        case TypeKind::Currency:
        case TypeKind::Date:
          return 1;
        case TypeKind::String:
        case TypeKind::Char:
        case TypeKind::Exception:
          return 2;
        case TypeKind::Boolean:
          return 3;
        case TypeKind::Object:
          return 4;
        case TypeKind::Array:
          return 5;
        default:
          return 6;
      }
    };
    if (group(x) != group(y) || group(x) == 6)
      ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "'", p);
  }

  ExprPtr ParseSimple() {
    ExprPtr a = ParseTerm();
    for (;;) {
      const Pos p = Here();
      const Tok k = Cur().Kind;
      if (k != Tok::Plus && k != Tok::Minus && k != Tok::Or && k != Tok::Xor) return a;
      Next();
      ExprPtr b = ParseTerm();
      switch (k) {
        case Tok::Plus:
          a = Additive(BinOp::Add, std::move(a), std::move(b), p);
          break;
        case Tok::Minus:
          a = Additive(BinOp::Sub, std::move(a), std::move(b), p);
          break;
        case Tok::Or:
          a = Logical(BinOp::Or, std::move(a), std::move(b), p);
          break;
        default:
          a = Logical(BinOp::Xor, std::move(a), std::move(b), p);
      }
      a = Bounded(std::move(a));
    }
  }

  ExprPtr ParseTerm() {
    ExprPtr a = ParseFactor();
    for (;;) {
      const Pos p = Here();
      const Tok k = Cur().Kind;
      BinOp op;
      switch (k) {
        case Tok::Star:
          op = BinOp::Mul;
          break;
        case Tok::Slash:
          op = BinOp::Div;
          break;
        case Tok::Div:
          op = BinOp::IntDiv;
          break;
        case Tok::Mod:
          op = BinOp::Mod;
          break;
        case Tok::And:
          op = BinOp::And;
          break;
        case Tok::Shl:
          op = BinOp::Shl;
          break;
        case Tok::Shr:
          op = BinOp::Shr;
          break;
        default:
          return a;
      }
      Next();
      ExprPtr b = ParseFactor();
      if (op == BinOp::And) {
        a = Logical(op, std::move(a), std::move(b), p);
      } else if (op == BinOp::Mul || op == BinOp::Div) {
        a = Additive(op, std::move(a), std::move(b), p);
      } else {
        a = Integral(op, std::move(a), std::move(b), p);
      }
      a = Bounded(std::move(a));
    }
  }

  static bool Arithmetic(const Type& t) {
    return t.IsNumeric() || t.Kind == TypeKind::Currency || t.Kind == TypeKind::Date ||
           t.Kind == TypeKind::Variant;
  }

  // + - * /
  ExprPtr Additive(BinOp op, ExprPtr a, ExprPtr b, Pos p) {
    const Type& x = *a->type;
    const Type& y = *b->type;
    const bool c = Both(a, b);
    if (op == BinOp::Add && x.IsText() && y.IsText())
      return Fold(MakeConcat(std::move(a), std::move(b), p), c);
    if (!Arithmetic(x) || !Arithmetic(y)) {
      if (!(op == BinOp::Add && (x.Kind == TypeKind::Variant || y.Kind == TypeKind::Variant) &&
            (x.IsText() || y.IsText())))
        ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "'", p);
    }
    const Type* t = &VariantType();
    if (x.IsNumeric() && y.IsNumeric()) {
      t = (op == BinOp::Div || x.Kind == TypeKind::Double || y.Kind == TypeKind::Double)
              ? &DoubleType()
              : &IntegerType();
    }
    return Fold(MakeBinary(op, std::move(a), std::move(b), t, p), c);
  }

  // div mod shl shr
  ExprPtr Integral(BinOp op, ExprPtr a, ExprPtr b, Pos p) {
    const Type& x = *a->type;
    const Type& y = *b->type;
    const auto ok = [](const Type& t) { return t.IsInteger() || t.Kind == TypeKind::Variant; };
    if (!ok(x) || !ok(y))
      ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "' (integers expected)", p);
    const Type* t = x.IsInteger() && y.IsInteger() ? &IntegerType() : &VariantType();
    const bool c = Both(a, b);
    return Fold(MakeBinary(op, std::move(a), std::move(b), t, p), c);
  }

  // and or xor: Boolean logic, or bits of integers.
  ExprPtr Logical(BinOp op, ExprPtr a, ExprPtr b, Pos p) {
    const Type& x = *a->type;
    const Type& y = *b->type;
    const auto ok = [](const Type& t) {
      return t.IsInteger() || t.Kind == TypeKind::Boolean || t.Kind == TypeKind::Variant;
    };
    if (!ok(x) || !ok(y) || (x.Kind == TypeKind::Boolean && y.IsInteger()) ||
        (x.IsInteger() && y.Kind == TypeKind::Boolean))
      ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "'", p);
    const bool c = Both(a, b);
    if (x.Kind == TypeKind::Boolean && y.Kind == TypeKind::Boolean) {
      if (op == BinOp::Xor)
        return Fold(MakeBinary(BinOp::Ne, std::move(a), std::move(b), &BooleanType(), p), c);
      return Fold(MakeAndAlso(std::move(a), std::move(b), op == BinOp::Or, p), c);
    }
    const Type* t = x.IsInteger() && y.IsInteger() ? &IntegerType() : &VariantType();
    return Fold(MakeBinary(op, std::move(a), std::move(b), t, p), c);
  }

  // An operation on constants gives a constant; one that fails is left to
  // fail at run time (it may sit in code that never runs).
  ExprPtr Fold(ExprPtr e, bool constant) {
    if (!constant) return e;
    try {
      Frame f{nullptr, &foldRt_, nullptr};
      Value v = e->Eval(f);
      return MakeConst(std::move(v), e->type, e->pos);
    } catch (const std::exception&) {
      return e;
    }
  }
  static bool Both(const ExprPtr& a, const ExprPtr& b) { return a->Constant() && b->Constant(); }

  ExprPtr ParseFactor() {
    const Pos p = Here();
    const Token& t = Cur();
    switch (t.Kind) {
      case Tok::Int: {
        const std::int64_t v = t.Int;
        Next();
        return MakeConst(Value(v), &IntegerType(), p);
      }
      case Tok::Float: {
        const double v = t.Float;
        Next();
        return MakeConst(Value(v), &DoubleType(), p);
      }
      case Tok::Text: {
        Value v(t.Text);
        Next();
        return MakeConst(std::move(v), &StringType(), p);
      }
      case Tok::Nil:
        Next();
        return MakeConst(Value::Nil(), &AnyObjectType(), p);
      case Tok::LParen: {
        Next();
        ExprPtr e = ParseExpr();
        Expect(Tok::RParen);
        return ParseSelectors(std::move(e));
      }
      case Tok::Not: {
        Nest nest(*this);
        Next();
        ExprPtr a = ParseFactor();
        const TypeKind k = a->type->Kind;
        if (k != TypeKind::Boolean && k != TypeKind::Integer && k != TypeKind::Variant)
          ErrorAt("Incompatible type for 'not': '" + a->type->Name + "'", p);
        const Type* rt = k == TypeKind::Boolean   ? &BooleanType()
                         : k == TypeKind::Integer ? &IntegerType()
                                                  : &VariantType();
        const bool c = a->Constant() != nullptr;
        return Fold(MakeUnary('!', std::move(a), rt, p), c);
      }
      case Tok::Minus:
      case Tok::Plus: {
        const bool neg = t.Kind == Tok::Minus;
        Nest nest(*this);
        Next();
        ExprPtr a = ParseFactor();
        if (!Arithmetic(*a->type)) ErrorAt("Number expected after sign", p);
        if (!neg) return a;
        const Type* rt = a->type->IsInteger()                ? &IntegerType()
                         : a->type->Kind == TypeKind::Double ? &DoubleType()
                                                             : &VariantType();
        const bool c = a->Constant() != nullptr;
        return Fold(MakeUnary('-', std::move(a), rt, p), c);
      }
      case Tok::LBracket: {
        Next();
        std::vector<ExprPtr> items;
        if (!Accept(Tok::RBracket)) {
          do {
            items.push_back(ParseExpr());
          } while (Accept(Tok::Comma));
          Expect(Tok::RBracket);
        }
        return MakeArrayOf(std::move(items), p);
      }
      case Tok::Ident:
        return ParseDesignator(false);
      case Tok::At:
        Error("Addresses ('@') are not available to scripts");
      default:
        Error("Expression expected but " + Found() + " found");
    }
  }

  // ---- Designators ----
  std::vector<ExprPtr> ParseArgs(Tok close) {
    std::vector<ExprPtr> args;
    if (Accept(close)) return args;
    do {
      args.push_back(ParseExpr());
    } while (Accept(Tok::Comma));
    Expect(close);
    return args;
  }

  ExprPtr Convert(ExprPtr e, const Type* t) {
    if (t->Kind == TypeKind::Variant || t->Kind == TypeKind::None || e->type == t) return e;
    if (e->type->Kind == t->Kind && t->Kind != TypeKind::Integer && t->Kind != TypeKind::Array &&
        t->Kind != TypeKind::Char)
      return e;
    const Pos p = e->pos;
    return MakeCoerce(std::move(e), t, p);
  }

  void CheckAssignable(const Type& to, const Expr& from, Pos p) const {
    if (!Assignable(to, *from.type))
      ErrorAt("Incompatible types: '" + to.Name + "' and '" + from.type->Name + "'", p);
  }

  // Arguments checked against a parameter list.
  void CheckArgs(const std::string& name, const std::vector<ExprPtr>& args,
                 const std::vector<ParamMode>& modes, const std::vector<const Type*>& types,
                 Pos p) {
    if (args.size() < modes.size()) ErrorAt("Not enough actual parameters for '" + name + "'", p);
    if (args.size() > modes.size()) ErrorAt("Too many actual parameters for '" + name + "'", p);
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (modes[k] == ParamMode::Var && !args[k]->IsLValue())
        ErrorAt(
            "Variable required for var parameter " + std::to_string(k + 1) + " of '" + name + "'",
            args[k]->pos);
      if (types[k] && !Assignable(*types[k], *args[k]->type))
        ErrorAt("Incompatible types: '" + types[k]->Name + "' and '" + args[k]->type->Name +
                    "' (parameter " + std::to_string(k + 1) + " of '" + name + "')",
                args[k]->pos);
    }
  }

  std::vector<const Type*> SigTypes(const Signature& sig) {
    std::vector<const Type*> out;
    for (const auto& prm : sig.Params) {
      out.push_back(ResolveTypeName(
          prm.TypeName, [this](const std::string& l, Resolved& r) { return FindGlobal(l, r); },
          prog_->Types));
    }
    return out;
  }

  const Type* MemberType(const std::string& typeName) {
    const Type* t = ResolveTypeName(
        typeName, [this](const std::string& l, Resolved& r) { return FindGlobal(l, r); },
        prog_->Types);
    return t ? t : &VariantType();
  }

  ExprPtr CallProc(const Procedure* proc, Pos p, bool statement) {
    std::vector<ExprPtr> args;
    if (Accept(Tok::LParen)) args = ParseArgs(Tok::RParen);
    std::vector<ParamMode> modes;
    std::vector<const Type*> types;
    for (const auto& prm : proc->Params) {
      modes.push_back(prm.Mode);
      types.push_back(prm.T);
    }
    CheckArgs(proc->Name, args, modes, types, p);
    if (!statement && !proc->IsFunction) ErrorAt("Procedure '" + proc->Name + "' has no value", p);
    lastCall_ = true;
    return MakeCall(proc, std::move(args), p);
  }

  ExprPtr CallHost(const HostFunction* fn, Pos p, bool statement) {
    std::vector<ExprPtr> args;
    if (Accept(Tok::LParen)) args = ParseArgs(Tok::RParen);
    std::vector<ParamMode> modes;
    for (const auto& prm : fn->Sig.Params) modes.push_back(prm.Mode);
    CheckArgs(fn->Sig.Name, args, modes, fn->ParamTypes, p);
    if (!statement && !fn->Sig.IsFunction)
      ErrorAt("Procedure '" + fn->Sig.Name + "' has no value", p);
    lastCall_ = true;
    return MakeHostCall(fn, std::move(args), p);
  }

  ExprPtr CallBuiltin(const Builtin* b, const std::string& name, Pos p, bool statement) {
    std::vector<ExprPtr> args;
    if (Accept(Tok::LParen)) args = ParseArgs(Tok::RParen);
    const int n = static_cast<int>(args.size());
    if (n < b->MinArgs) ErrorAt("Not enough actual parameters for '" + name + "'", p);
    if (b->MaxArgs >= 0 && n > b->MaxArgs)
      ErrorAt("Too many actual parameters for '" + name + "'", p);
    for (int k = 0; k < n && k < 16; ++k) {
      if (((b->VarMask >> k) & 1u) && !args[static_cast<std::size_t>(k)]->IsLValue())
        ErrorAt("Variable required for parameter " + std::to_string(k + 1) + " of '" + name + "'",
                args[static_cast<std::size_t>(k)]->pos);
    }
    if (!statement && b->Result == TypeKind::None)
      ErrorAt("Procedure '" + name + "' has no value", p);
    lastCall_ = true;
    const std::string lower = plat::AsciiLower(name);
    if (lower == "length" && n == 1) return MakeLength(std::move(args[0]), p);
    if ((lower == "high" || lower == "low") && n == 1)
      return MakeBound(std::move(args[0]), lower == "high", p);
    return MakeBuiltinCall(b, std::move(args), &BuiltinResultType(*b), p);
  }

  // A name and what follows it (members, indexes, call arguments).
  ExprPtr ParseDesignator(bool statement) {
    const Pos p = Here();
    const std::string name = ExpectIdent();
    const std::string lower = plat::AsciiLower(name);
    ExprPtr e = ResolveName(name, lower, p, statement);
    return ParseSelectors(std::move(e), statement);
  }

  ExprPtr ResolveName(const std::string& name, const std::string& lower, Pos p, bool statement) {
    // Members of the objects of enclosing "with" statements come first.
    for (auto it = scope_->Withs.rbegin(); it != scope_->Withs.rend(); ++it) {
      const Type* t = it->T;
      if (t->Kind == TypeKind::Object && t->Class &&
          (t->Class->FindProperty(name) || t->Class->FindMethod(name)))
        return Member(MakeLocal(it->Slot, t, p), name, p, statement);
    }
    if (auto it = scope_->Names.find(lower); it != scope_->Names.end()) {
      const LocalSym& s = it->second;
      switch (s.Kind) {
        case LocalSym::K::Const:
          return MakeConst(s.Constant, s.T, p);
        case LocalSym::K::VarParam:
          return MakeVarParam(s.Slot, s.T, p);
        default:
          return MakeLocal(s.Slot, s.T, p);
      }
    }
    Resolved r;
    if (FindGlobal(lower, r)) {
      switch (r.Kind) {
        case Resolved::K::Var:
          return MakeGlobal(r.Storage, r.T, p);
        case Resolved::K::Const:
          return MakeConst(r.Constant, r.T, p);
        case Resolved::K::Proc:
          return CallProc(r.Proc, p, statement);
        case Resolved::K::HostFunc:
          return CallHost(r.Fn, p, statement);
        case Resolved::K::Type:
        case Resolved::K::Class: {
          // A type cast: Integer(X), TMeasure(X).
          const Type* t = r.Kind == Resolved::K::Type ? r.T : TypeByName(name, p);
          return Cast(t, p);
        }
        default:
          break;
      }
    }
    if (const Type* t = BuiltinType(name); t && Cur().Kind == Tok::LParen) return Cast(t, p);
    Value cv;
    const Type* ct = nullptr;
    if (FindBuiltinConstant(name, cv, ct)) return MakeConst(std::move(cv), ct, p);
    if (const Builtin* b = FindBuiltin(name)) return CallBuiltin(b, name, p, statement);
    if (IsExceptionClass(name) && Cur().Kind == Tok::Dot) {
      --i_;
      return ParseExceptionCreate();
    }
    // Objects of unknown class in "with": the member is looked up at run time.
    for (auto it = scope_->Withs.rbegin(); it != scope_->Withs.rend(); ++it) {
      if (it->T->Kind == TypeKind::Variant || !it->T->Class)
        return Member(MakeLocal(it->Slot, it->T, p), name, p, statement);
    }
    ErrorAt("Unknown identifier '" + name + "'", p);
  }

  ExprPtr Cast(const Type* t, Pos p) {
    Expect(Tok::LParen);
    ExprPtr a = ParseExpr();
    Expect(Tok::RParen);
    if (t->Kind == TypeKind::Object && a->type->Kind != TypeKind::Object &&
        a->type->Kind != TypeKind::Variant)
      ErrorAt("Only objects can be cast to a class", p);
    // A class cast keeps the object: its own class decides at run time.
    const bool c = a->Constant() != nullptr;
    return Fold(MakeCoerce(std::move(a), t, p), c);
  }

  // obj.Name, obj.Name[i], obj.Name(args)
  ExprPtr Member(ExprPtr object, const std::string& name, Pos p, bool statement) {
    const Type* ot = object->type;
    std::vector<ExprPtr> args;
    bool bracket = false, parens = false;
    const ClassDef* cls = ot->Kind == TypeKind::Object ? ot->Class : nullptr;
    const PropertyDef* prop = cls ? cls->FindProperty(name) : nullptr;
    const MethodDef* method = cls && !prop ? cls->FindMethod(name) : nullptr;
    if (cls && !prop && !method)
      ErrorAt("Class '" + cls->Name() + "' has no member '" + name + "'", p);
    if (Cur().Kind == Tok::LBracket && !method) {
      Next();
      bracket = true;
      args = ParseArgs(Tok::RBracket);
      if (prop && args.size() != prop->IndexTypes.size())
        ErrorAt("Property '" + prop->Name + "' takes " + std::to_string(prop->IndexTypes.size()) +
                    " index value(s)",
                p);
    } else if (Cur().Kind == Tok::LParen && !prop) {
      Next();
      parens = true;
      args = ParseArgs(Tok::RParen);
    } else if (prop && !prop->IndexTypes.empty()) {
      ErrorAt("Property '" + prop->Name + "' needs an index", p);
    }
    const Type* t = &VariantType();
    if (prop) t = MemberType(prop->TypeName);
    lastProp_ = prop;
    lastPropPos_ = p;
    if (method) {
      std::vector<ParamMode> modes;
      for (const auto& prm : method->Sig.Params) modes.push_back(prm.Mode);
      CheckArgs(method->Sig.Name, args, modes, SigTypes(method->Sig), p);
      t = method->Sig.IsFunction ? MemberType(method->Sig.ResultType) : &NoneType();
      if (!statement && !method->Sig.IsFunction)
        ErrorAt("Procedure '" + method->Sig.Name + "' has no value", p);
      parens = true;
      lastCall_ = true;
    } else if (!cls && (parens || bracket)) {
      lastCall_ = true;
    } else if (!cls) {
      lastCall_ = true;  // may be a method without arguments
    }
    return MakeMember(std::move(object), name, std::move(args), bracket, parens, t, p);
  }

  ExprPtr ParseSelectors(ExprPtr e, bool statement = false) {
    for (;;) {
      const Pos p = Here();
      if (Accept(Tok::Dot)) {
        const Pos np = Here();
        const std::string name = ExpectIdent();
        const TypeKind k = e->type->Kind;
        if (k == TypeKind::Exception) {
          if (plat::SameTextAscii(name, "Message")) {
            e = Bounded(MakeCoerce(std::move(e), &StringType(), p));
            continue;
          }
          ErrorAt("Exception has no member '" + name + "' (only Message)", p);
        }
        if (k != TypeKind::Object && k != TypeKind::Variant)
          ErrorAt("Object expected before '." + name + "'", p);
        e = Bounded(Member(std::move(e), name, np, statement));
        continue;
      }
      if (Cur().Kind == Tok::LBracket) {
        Next();
        lastProp_ = nullptr;  // an assignment now goes to the element
        std::vector<ExprPtr> index = ParseArgs(Tok::RBracket);
        if (index.empty()) ErrorAt("Index expected", p);
        const Type* bt = e->type;
        const Type* t = &VariantType();
        if (bt->Kind == TypeKind::Array) {
          const Type* cur = bt;
          for (std::size_t k = 0; k < index.size(); ++k) {
            if (cur->Kind != TypeKind::Array) ErrorAt("Too many indexes", p);
            CheckOrdinal(*index[k]);
            cur = cur->Element;
          }
          t = cur;
        } else if (bt->IsText()) {
          if (index.size() != 1) ErrorAt("A string takes one index", p);
          CheckOrdinal(*index[0]);
          t = &StringType();
        } else if (bt->Kind == TypeKind::Object) {
          const PropertyDef* def = bt->Class ? bt->Class->DefaultProperty() : nullptr;
          if (bt->Class && !def)
            ErrorAt("Class '" + bt->Class->Name() + "' has no default property", p);
          if (def) {
            if (index.size() != def->IndexTypes.size())
              ErrorAt("Property '" + def->Name + "' takes " +
                          std::to_string(def->IndexTypes.size()) + " index value(s)",
                      p);
            t = MemberType(def->TypeName);
          }
          e = Bounded(MakeDefaultIndex(std::move(e), std::move(index), t, p));
          continue;
        } else if (bt->Kind != TypeKind::Variant) {
          ErrorAt("Array, string or object expected before '['", p);
        }
        e = Bounded(MakeIndex(std::move(e), std::move(index), t, p));
        continue;
      }
      return e;
    }
  }

  std::vector<Token> toks_;
  std::size_t i_ = 0;
  const NameLookup& lookup_;
  ObjectTable* objects_;
  std::unique_ptr<Program> prog_;
  ProcScope mainScope_;
  ProcScope* scope_ = nullptr;
  std::vector<Procedure*> forwards_;
  std::vector<std::pair<int, Value>> localInits_;
  int nesting_ = 0;
  bool lastCall_ = false;
  // The property the last member selector resolved to, for assignments.
  const PropertyDef* lastProp_ = nullptr;
  Pos lastPropPos_;
  Limits limits_;
  Runtime foldRt_{limits_};
};

bool IsCallNode(const Expr& e) {
  return e.type == &NoneType();
}

}  // namespace

std::unique_ptr<Program> Compile(std::string_view source, const NameLookup& lookup,
                                 ObjectTable* objects, const Limits& limits) {
  return Parser(source, lookup, objects, limits).Run();
}

Signature ParseSignature(std::string_view declaration) {
  const NameLookup none;
  return Parser(declaration, none, nullptr, Limits{}).HeaderOnly();
}

}  // namespace plat::script
