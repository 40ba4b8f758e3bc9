// Designators: a name resolved in the with objects, the locals, the globals,
// the host's registrations and the run-time library, then its members,
// indexes and call arguments, checked against what they name.

#include "platform/script/parser.h"
#include "platform/script/runtime_library.h"

namespace plat::script {

// The caller has already taken the opening bracket; this reads up to and including the close
// token. Empty brackets give an empty vector, so a caller that needs a value must test for it, as
// ParseSelectors does. A comma must be followed by another expression: "(1,)" ends in the error of
// ParseFactor.
std::vector<ExprPtr> Parser::ParseArgs(Tok close) {
  std::vector<ExprPtr> args;
  if (Accept(close)) return args;
  do {
    args.push_back(ParseExpr());
  } while (Accept(Tok::Comma));
  Expect(close);
  return args;
}

// Returns e untouched when the target is Variant or None, when both types are the same object, or
// when the kinds match. Integer, Array and Char are the exceptions: two distinct types of one such
// kind still get a coerce node.
ExprPtr Parser::Convert(ExprPtr e, const Type* t) {
  if (t->Kind == TypeKind::Variant || t->Kind == TypeKind::None || e->type == t) return e;
  if (e->type->Kind == t->Kind && t->Kind != TypeKind::Integer && t->Kind != TypeKind::Array &&
      t->Kind != TypeKind::Char)
    return e;
  // Copied first, because function arguments may be evaluated in any order and e could already be
  // moved from when its position is read.
  const Pos p = e->pos;
  return MakeCoerce(std::move(e), t, p);
}

void Parser::CheckAssignable(const Type& to, const Expr& from, Pos p) const {
  if (!Assignable(to, *from.type))
    ErrorAt("Incompatible types: '" + to.Name + "' and '" + from.type->Name + "'", p);
}

// Arguments checked against a parameter list.
void Parser::CheckArgs(const std::string& name, const std::vector<ExprPtr>& args,
                       const std::vector<ParamMode>& modes, const std::vector<const Type*>& types,
                       Pos p) {
  // Both counts are settled before the loop, which indexes modes and types by argument number. The
  // two lists must therefore be equally long.
  if (args.size() < modes.size()) ErrorAt("Not enough actual parameters for '" + name + "'", p);
  if (args.size() > modes.size()) ErrorAt("Too many actual parameters for '" + name + "'", p);
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (modes[k] == ParamMode::Var && !args[k]->IsLValue())
      ErrorAt("Variable required for var parameter " + std::to_string(k + 1) + " of '" + name + "'",
              args[k]->pos);
    // A null entry in types skips the type check for that parameter and leaves the var check above
    // in force.
    if (types[k] && !Assignable(*types[k], *args[k]->type))
      ErrorAt("Incompatible types: '" + types[k]->Name + "' and '" + args[k]->type->Name +
                  "' (parameter " + std::to_string(k + 1) + " of '" + name + "')",
              args[k]->pos);
  }
}

// The result has one entry per parameter in declared order, as CheckArgs matches by position. A
// name that does not resolve must keep its place in the list, or the later types would shift onto
// the wrong arguments.
std::vector<const Type*> Parser::SigTypes(const Signature& sig) {
  std::vector<const Type*> out;
  for (const auto& prm : sig.Params) {
    out.push_back(ResolveTypeName(
        prm.TypeName, [this](const std::string& l, Resolved& r) { return FindGlobal(l, r); },
        prog_->Types));
  }
  return out;
}

const Type* Parser::MemberType(const std::string& typeName) {
  const Type* t = ResolveTypeName(
      typeName, [this](const std::string& l, Resolved& r) { return FindGlobal(l, r); },
      prog_->Types);
  // A type name that does not resolve counts as Variant, which the checks in this parser let
  // through to run time.
  return t ? t : &VariantType();
}

// Parentheses are optional: a call without them has no arguments and still goes through the count
// check. With statement false the call stands where a value is needed, so a procedure is refused.
ExprPtr Parser::CallProc(const Procedure* proc, Pos p, bool statement) {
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
  // Tells ParseSimpleStatement that a call was read, so that a function may stand as a statement
  // with its result unused.
  lastCall_ = true;
  return MakeCall(proc, std::move(args), p);
}

ExprPtr Parser::CallHost(const HostFunction* fn, Pos p, bool statement) {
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

ExprPtr Parser::CallBuiltin(const Builtin* b, const std::string& name, Pos p, bool statement) {
  std::vector<ExprPtr> args;
  if (Accept(Tok::LParen)) args = ParseArgs(Tok::RParen);
  const int n = static_cast<int>(args.size());
  // A builtin has a range of counts instead of a parameter list, and a negative MaxArgs means no
  // upper limit. The argument types are not compared here.
  if (n < b->MinArgs) ErrorAt("Not enough actual parameters for '" + name + "'", p);
  if (b->MaxArgs >= 0 && n > b->MaxArgs)
    ErrorAt("Too many actual parameters for '" + name + "'", p);
  // Bit k of VarMask demands a variable as argument k: a mask of 1 marks the first argument, 2 the
  // second, 3 both. Arguments after the sixteenth are not tested.
  for (int k = 0; k < n && k < 16; ++k) {
    if (((b->VarMask >> k) & 1u) && !args[static_cast<std::size_t>(k)]->IsLValue())
      ErrorAt("Variable required for parameter " + std::to_string(k + 1) + " of '" + name + "'",
              args[static_cast<std::size_t>(k)]->pos);
  }
  if (!statement && b->Result == TypeKind::None)
    ErrorAt("Procedure '" + name + "' has no value", p);
  lastCall_ = true;
  const std::string lower = plat::AsciiLower(name);
  // With one argument these names get nodes of their own; with another count that passed the range
  // check they become an ordinary builtin call.
  if (lower == "length" && n == 1) return MakeLength(std::move(args[0]), p);
  if ((lower == "high" || lower == "low") && n == 1)
    return MakeBound(std::move(args[0]), lower == "high", p);
  return MakeBuiltinCall(b, std::move(args), &BuiltinResultType(*b), p);
}

// A name and what follows it (members, indexes, call arguments).
ExprPtr Parser::ParseDesignator(bool statement) {
  const Pos p = Here();
  const std::string name = ExpectIdent();
  const std::string lower = plat::AsciiLower(name);
  // Resolving takes the call arguments too, where the name is a routine, so the selectors that
  // follow apply to the result of the call.
  ExprPtr e = ResolveName(name, lower, p, statement);
  return ParseSelectors(std::move(e), statement);
}

// The first match wins, so the order of the steps is the scoping rule: a local named Length hides
// the builtin. The name itself has already been read, and the current token is the one after it.
ExprPtr Parser::ResolveName(const std::string& name, const std::string& lower, Pos p,
                            bool statement) {
  // Members of the objects of enclosing "with" statements come first.
  for (auto it = scope_->Withs.rbegin(); it != scope_->Withs.rend(); ++it) {
    const Type* t = it->T;
    // An object takes the name here only if its class is known and has such a member. The
    // innermost "with" is asked first.
    if (t->Kind == TypeKind::Object && t->Class &&
        (t->Class->FindProperty(name) || t->Class->FindMethod(name)))
      return Member(MakeLocal(it->Slot, t, p), name, p, statement);
  }
  // Local names are keyed in lower case, which makes the lookup ignore case.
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
  // A built-in type name counts as a cast only when "(" follows; otherwise the search goes on with
  // constants and builtins.
  if (const Type* t = BuiltinType(name); t && Cur().Kind == Tok::LParen) return Cast(t, p);
  Value cv;
  const Type* ct = nullptr;
  if (FindBuiltinConstant(name, cv, ct)) return MakeConst(std::move(cv), ct, p);
  if (const Builtin* b = FindBuiltin(name)) return CallBuiltin(b, name, p, statement);
  if (IsExceptionClass(name) && Cur().Kind == Tok::Dot) {
    // Steps back onto the class name, because ParseExceptionCreate starts by skipping it. This
    // holds only while nothing after the name has been read.
    --i_;
    return ParseExceptionCreate();
  }
  // Objects of unknown class in "with": the member is looked up at run time.
  for (auto it = scope_->Withs.rbegin(); it != scope_->Withs.rend(); ++it) {
    // Such an object accepts whatever name it is given, so it must come last. Asked earlier, it
    // would capture the locals, globals and builtins used inside the "with" body.
    if (it->T->Kind == TypeKind::Variant || !it->T->Class)
      return Member(MakeLocal(it->Slot, it->T, p), name, p, statement);
  }
  ErrorAt("Unknown identifier '" + name + "'", p);
}

ExprPtr Parser::Cast(const Type* t, Pos p) {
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
ExprPtr Parser::Member(ExprPtr object, const std::string& name, Pos p, bool statement) {
  const Type* ot = object->type;
  std::vector<ExprPtr> args;
  bool bracket = false, parens = false;
  // Stays null for a Variant and for an object without a known class. Then no member, argument or
  // index is checked and the result is Variant.
  const ClassDef* cls = ot->Kind == TypeKind::Object ? ot->Class : nullptr;
  const PropertyDef* prop = cls ? cls->FindProperty(name) : nullptr;
  const MethodDef* method = cls && !prop ? cls->FindMethod(name) : nullptr;
  if (cls && !prop && !method)
    ErrorAt("Class '" + cls->Name() + "' has no member '" + name + "'", p);
  // A bracket after a method name is left alone: the method is called without arguments and
  // ParseSelectors then indexes its result.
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
  // Set after the arguments are read, because they can come through here as well: in A.B[C.D] the
  // inner D is recorded first and must give way to B.
  lastProp_ = prop;
  lastPropPos_ = p;
  if (method) {
    std::vector<ParamMode> modes;
    for (const auto& prm : method->Sig.Params) modes.push_back(prm.Mode);
    CheckArgs(method->Sig.Name, args, modes, SigTypes(method->Sig), p);
    // A method without a result gets the None type, by which IsCallNode later recognises the call.
    t = method->Sig.IsFunction ? MemberType(method->Sig.ResultType) : &NoneType();
    if (!statement && !method->Sig.IsFunction)
      ErrorAt("Procedure '" + method->Sig.Name + "' has no value", p);
    // A method named without parentheses is still a call, so the node is marked as if empty ones
    // had been written.
    parens = true;
    lastCall_ = true;
  } else if (!cls && (parens || bracket)) {
    lastCall_ = true;
  } else if (!cls) {
    lastCall_ = true;  // may be a method without arguments
  }
  return MakeMember(std::move(object), name, std::move(args), bracket, parens, t, p);
}

// Each pass wraps e in one more node, so A.B[1].C is built from the left. It ends at the first
// token that is neither a dot nor "[", which is left for the caller.
ExprPtr Parser::ParseSelectors(ExprPtr e, bool statement) {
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
        // Each index goes one element type deeper. For an array of arrays of String, a[1] is an
        // array, a[1, 2] a String, and a[1, 2, 3] fails because String is not an array.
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
        // A known class must have a default property to be indexed. Without a known class the
        // index count is not checked and the result is Variant.
        const PropertyDef* def = bt->Class ? bt->Class->DefaultProperty() : nullptr;
        if (bt->Class && !def)
          ErrorAt("Class '" + bt->Class->Name() + "' has no default property", p);
        if (def) {
          if (index.size() != def->IndexTypes.size())
            ErrorAt("Property '" + def->Name + "' takes " + std::to_string(def->IndexTypes.size()) +
                        " index value(s)",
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

}  // namespace plat::script
