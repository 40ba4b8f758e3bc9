// Declarations: the program and its top level, variables, constants, types
// (enumerations and arrays within the item limit), parameter lists and
// procedures with their forward declarations.

#include "platform/script/parser.h"

namespace plat::script {

// Reads an optional program heading, then declaration sections in any order up to the main block.
// A section returns to the loop through continue; a break inside the switch reaches the break
// after it, which ends the loop.
void Parser::ParseProgram() {
  if (Accept(Tok::Program)) {
    ExpectIdent();
    Expect(Tok::Semi);
  }
  if (Cur().Kind == Tok::Uses || Cur().Kind == Tok::Unit)
    Error("Units are not supported: scripts use only the registered objects and functions");
  mainScope_.P = prog_->Main.get();
  for (;;) {
    // ParseProcedure points scope_ at a scope of its own, so the main scope is set again for each
    // section.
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
  // Forward declarations can be judged only now, since a body may come in any later section. The
  // error points at the declaration.
  for (const auto& p : prog_->Procs) {
    if (!p->Body) ErrorAt("Unsatisfied forward declaration: '" + p->Name + "'", p->At);
  }
}

void Parser::ParseVars(bool global) {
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
        // The address of this element goes into both Globals and the resolved name, so the
        // elements of GlobalStorage must not move when more are added.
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
        // The value waits in localInits_ with its slot until ParseProcedure writes it to the
        // procedure's Init.
        if (init) localInits_.emplace_back(s.Slot, Coerce(*init->Constant(), *t));
        DeclareLocal(name, std::move(s), p);
      }
    }
    Expect(Tok::Semi);
  } while (Cur().Kind == Tok::Ident);
}

void Parser::ParseConsts(bool global) {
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
    // With a declared type the value is converted once, here, and takes that type, so 'C: Double =
    // 1' is stored as a Double. Without one it keeps the type of the expression.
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
      // A local constant holds its value in the symbol and is given no frame slot.
      LocalSym s;
      s.Kind = LocalSym::K::Const;
      s.T = t;
      s.Constant = std::move(v);
      DeclareLocal(name, std::move(s), p);
    }
  } while (Cur().Kind == Tok::Ident);
}

ExprPtr Parser::ParseConstExpr() {
  ExprPtr e = ParseExpr();
  // A null Constant() means the expression has no value at parse time. The callers rely on this
  // check and dereference the result without a test of their own.
  if (!e->Constant()) ErrorAt("Constant expression expected", e->pos);
  return e;
}

void Parser::ParseTypes() {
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
      // For (Red, Green, Blue) the range is 0..2 and the constants below get 0, 1 and 2.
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
    // The type name is declared after its right side is parsed, so this declaration is not yet
    // visible inside its own definition.
    DeclareGlobal(name, std::move(r), p);
  } while (Cur().Kind == Tok::Ident);
}

std::string Parser::ParseTypeNameText() {
  if (Cur().Kind == Tok::Array) Error("Array types are not allowed here");
  return ExpectIdent();
}

const Type* Parser::ParseType() {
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
        // count is one less than the number of items, and testing it first keeps count + 1 from
        // wrapping to 0 when the bounds span the full 64-bit range. With [0..9, 1..5] total goes
        // from 1 to 10 and then 50.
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
    // Fixed element types count too: array[1..10] of array[0..4] of Integer holds 10 * 5 = 50
    // items. The walk stops at an open array, whose length is not part of its type.
    for (const Type* e = elem; e->Kind == TypeKind::Array && e->Fixed; e = e->Element) {
      if (__builtin_mul_overflow(total, static_cast<std::uint64_t>(e->High - e->Low) + 1, &total) ||
          total > maxItems)
        ErrorAt("Array too large (more than " + std::to_string(maxItems) + " elements)", p);
    }
    // Built from the last dimension outwards: array[1..2, 0..3] of T becomes array[1..2] of
    // array[0..3] of T, the same as nesting the arrays by hand.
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

// Makes a new Type on each call, even for a shape already built, and hands it to prog_->Types. The
// raw pointer returned is valid only while that list owns the type.
const Type* Parser::MakeArrayType(const Type* elem, bool fixed, std::int64_t lo, std::int64_t hi) {
  auto t = std::make_unique<Type>();
  t->Kind = TypeKind::Array;
  t->Element = elem;
  t->Fixed = fixed;
  t->Low = lo;
  t->High = hi;
  t->Name = fixed ? "array[" + std::to_string(lo) + ".." + std::to_string(hi) + "] of " + elem->Name
                  : "array of " + elem->Name;
  prog_->Types.push_back(std::move(t));
  return prog_->Types.back().get();
}

// One "var A, B: Integer" group of a parameter list.
void Parser::ParseParamGroup(std::vector<Param>& out, std::vector<const Type*>* types) {
  ParamMode mode = ParamMode::Value;
  if (Accept(Tok::Var)) {
    mode = ParamMode::Var;
  } else if (Accept(Tok::Const)) {
    mode = ParamMode::Const;
  } else if (IsIdent("out") && Peek().Kind == Tok::Ident) {
    // out is an ordinary identifier, so it is a mode only if another name follows: in 'out X:
    // Integer' it is one, in 'out: Integer' it is the parameter's own name.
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
      // With types null the caller gets only the text of the type, and the name is not looked up.
      if (types) t = TypeByName(typeName, p);
    }
  }
  if (Cur().Kind == Tok::Eq) Error("Default parameter values are not supported");
  // types grows in step with out, so index k means the same parameter in both; ParseProcedure
  // depends on that.
  for (auto& n : names) {
    out.push_back(Param{std::move(n), mode, typeName});
    if (types) types->push_back(t);
  }
}

void Parser::ParseProcedure() {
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
      // A function without a result type is accepted after its forward declaration, whose result
      // stays in proc.
      Error("':' expected but " + Found() + " found");
    }
  }
  Expect(Tok::Semi);

  Procedure* proc = FindForward(name);
  if (proc) {
    if (proc->IsFunction != isFunction)
      ErrorAt("Declaration of '" + name + "' differs from its forward declaration", p);
    // A body may leave out its list entirely; the frame is built from proc->Params, which the
    // forward declaration filled.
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
    // Slot 0 is the function result. In a procedure a Variant fills the place, so parameters start
    // at slot 1 in both.
    proc->SlotTypes.push_back(isFunction ? result : &VariantType());
    for (std::size_t k = 0; k < params.size(); ++k) {
      proc->Params.push_back(ProcParam{params[k].Name, params[k].Mode, types[k]});
      proc->SlotTypes.push_back(types[k]);
    }
    prog_->Procs.push_back(std::move(owned));
    Resolved r;
    r.Kind = Resolved::K::Proc;
    r.Proc = proc;
    // Declared before the body is parsed, so the body can refer to its own procedure.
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
  // Removes all copies, as a repeated forward adds the same pointer again.
  forwards_.erase(std::remove(forwards_.begin(), forwards_.end(), proc), forwards_.end());

  ProcScope scope;
  scope.P = proc;
  scope_ = &scope;
  localInits_.clear();
  for (std::size_t k = 0; k < proc->Params.size(); ++k) {
    LocalSym s;
    s.Kind = proc->Params[k].Mode == ParamMode::Var ? LocalSym::K::VarParam : LocalSym::K::Slot;
    // For F(A, B) A gets slot 1 and B slot 2, matching the order of SlotTypes.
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
  // Written after FinishFrame, so nothing it does to Init can replace these values.
  for (auto& [slot, v] : localInits_) proc->Init[static_cast<std::size_t>(slot)] = v;
  localInits_.clear();
  proc->Body = std::move(body);
  // scope is a local of this call, so scope_ must leave it before the return.
  scope_ = &mainScope_;
}

// Ignores ASCII case, so a body for FOO finds the forward of Foo. A procedure is listed only from
// its forward until its body starts.
Procedure* Parser::FindForward(const std::string& name) {
  for (Procedure* p : forwards_) {
    if (plat::SameTextAscii(p->Name, name)) return p;
  }
  return nullptr;
}

}  // namespace plat::script
