// Statements: compound, if chains, loops, case, try, raise, with, and the
// simple ones (assignments, calls, Break, Continue, Exit, Inc and Dec).

#include "platform/script/parser.h"
#include "platform/script/runtime_library.h"

namespace plat::script {

namespace {

// True just for nodes without a value, compared by the address of the shared None type. Functions
// called as statements are recognised through lastCall_ instead.
bool IsCallNode(const Expr& e) {
  return e.type == &NoneType();
}

}  // namespace

StmtPtr Parser::ParseCompound() {
  const Pos p = Here();
  Expect(Tok::Begin);
  std::vector<StmtPtr> list = ParseStatementList();
  Expect(Tok::End_);
  return MakeBlock(std::move(list), p);
}

// Stops at the first statement not followed by ";" and leaves the closing word to the caller,
// which knows whether "end", "until" or another is due. Empty statements come back null and are
// dropped, so "a;; b;" gives two entries.
std::vector<StmtPtr> Parser::ParseStatementList() {
  std::vector<StmtPtr> list;
  for (;;) {
    if (StmtPtr s = ParseStatement()) list.push_back(std::move(s));
    if (!Accept(Tok::Semi)) break;
  }
  return list;
}

StmtPtr Parser::ParseStatement() {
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
        // Skips the "if". On later passes that is the one after "else", which the loop has seen
        // but not taken.
        Next();
        ExprPtr c = ParseCondition();
        Expect(Tok::Then);
        // A nested "if" takes the next "else" for itself before control returns here, so an "else"
        // belongs to the nearest open "if". The branch is null when nothing stands between "then"
        // and "else".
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
      // Counts the loops around the current statement; Break and Continue are refused while it is
      // 0. It is raised only around the body and must be lowered again after it.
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

// A Variant is accepted and left to run time, but an Integer is not: "if 1 then" is an error.
ExprPtr Parser::ParseCondition() {
  ExprPtr c = ParseExpr();
  const TypeKind k = c->type->Kind;
  if (k != TypeKind::Boolean && k != TypeKind::Variant)
    ErrorAt("Boolean expression expected, found " + c->type->Name, c->pos);
  return c;
}

StmtPtr Parser::ParseFor() {
  const Pos p = Here();
  Next();
  const Pos vp = Here();
  ExprPtr var = ParseDesignator(false);
  // An element or a property is refused; the loop needs a variable of its own to count in.
  if (!var->IsVariable()) ErrorAt("For loop control variable must be a simple variable", vp);
  const TypeKind k = var->type->Kind;
  if (k != TypeKind::Integer && k != TypeKind::Variant)
    ErrorAt("For loop control variable must be of an integer type", vp);
  Expect(Tok::Assign);
  ExprPtr from = ParseExpr();
  CheckOrdinal(*from);
  bool down = false;
  // One of the two words must be present: without "downto", Expect demands "to".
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

// Narrower than the name says: only Integer and Variant pass, so a Char or Boolean is refused. The
// bounds of a for loop, array and string indexes and the step of Inc and Dec all go through here.
void Parser::CheckOrdinal(const Expr& e) {
  const TypeKind k = e.type->Kind;
  if (k != TypeKind::Integer && k != TypeKind::Variant)
    ErrorAt("Integer expression expected, found " + e.type->Name, e.pos);
}

StmtPtr Parser::ParseCase() {
  const Pos p = Here();
  Next();
  ExprPtr sel = ParseExpr();
  Expect(Tok::Of);
  std::vector<CaseBranch> branches;
  StmtPtr otherwise;
  for (;;) {
    // "otherwise" is an ordinary identifier to the scanner, so it is compared by text. This comes
    // before the labels are read, or it would be taken for the start of one.
    if (Cur().Kind == Tok::Else || IsIdent("otherwise")) {
      Next();
      const Pos ep = Here();
      otherwise = MakeBlock(ParseStatementList(), ep);
      break;
    }
    if (Cur().Kind == Tok::End_) break;
    CaseBranch b;
    do {
      // Labels are checked against the type of the selector, which is moved into the node only at
      // the end. One branch can list several, as in "1, 3, 5..9:".
      b.Labels.push_back(ParseSetItem(*sel));
    } while (Accept(Tok::Comma));
    Expect(Tok::Colon);
    b.Body = ParseStatement();
    branches.push_back(std::move(b));
    if (!Accept(Tok::Semi)) {
      // The last branch may go without ";", so "1: A end" and "1: A else B end" are both complete.
      if (Cur().Kind != Tok::End_ && Cur().Kind != Tok::Else && !IsIdent("otherwise"))
        Error("';' expected but " + Found() + " found");
    }
  }
  Expect(Tok::End_);
  return MakeCase(std::move(sel), std::move(branches), std::move(otherwise), p);
}

StmtPtr Parser::ParseTry() {
  const Pos p = Here();
  Next();
  StmtPtr body = MakeBlock(ParseStatementList(), p);
  // A try has either a finally or an except part, and "end" follows directly after the finally
  // list. To use both, a script nests one try in another.
  if (Accept(Tok::Finally)) {
    const Pos fp = Here();
    StmtPtr fin = MakeBlock(ParseStatementList(), fp);
    Expect(Tok::End_);
    return MakeTryFinally(std::move(body), std::move(fin), p);
  }
  Expect(Tok::Except);
  // Makes a bare "raise" legal in the handlers and the else part. The try body was read before
  // this, so it gains no such right.
  ++scope_->ExceptDepth;
  std::vector<ExceptHandler> handlers;
  StmtPtr otherwise;
  // Stays true when no "on" follows "except"; then the whole list goes into otherwise and handlers
  // stays empty.
  bool bare = true;
  if (IsIdent("on")) {
    bare = false;
    while (IsIdent("on")) {
      Next();
      ExceptHandler h;
      // The first name can be either thing: in "on E: EMathError do" the colon makes it the
      // variable, in "on EMathError do" it is the class.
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
      // Keeps an outer local of the same name while the handler is read. The handler variable
      // takes its place in Names and the old entry returns afterwards, so E means the exception
      // only inside its own handler.
      std::unique_ptr<LocalSym> hidden;
      std::string lower;
      if (!varName.empty()) {
        lower = plat::AsciiLower(varName);
        h.Slot = NewSlot(&ExceptionType());
        // The old entry has to go first, since emplace does not replace an existing key.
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
    // Reached with or without ";" after the last handler.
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

StmtPtr Parser::ParseRaise() {
  const Pos p = Here();
  Next();
  // A bare raise is recognised by what follows it: one of the tokens that can end a statement, or
  // the end of the script.
  if (Cur().Kind == Tok::Semi || Cur().Kind == Tok::End_ || Cur().Kind == Tok::Else ||
      Cur().Kind == Tok::Until || Cur().Kind == Tok::End) {
    if (scope_->ExceptDepth == 0) ErrorAt("'raise' without an exception outside a handler", p);
    return MakeReRaise(p);
  }
  std::string cls = "Exception";
  // The dot is needed as well as the name, so that an expression that merely begins with such a
  // name goes the ordinary way below.
  if (Cur().Kind == Tok::Ident && Peek().Kind == Tok::Dot && IsExceptionClass(Cur().Text)) {
    cls = Cur().Text;
    ExprPtr msg = ParseExceptionCreate();
    return MakeRaise(std::move(msg), cls, p);
  }
  // Without a constructor the class is "Exception", so "raise 'Text'" works with just a message.
  ExprPtr msg = ParseExpr();
  if (!msg->type->IsText() && msg->type->Kind != TypeKind::Exception &&
      msg->type->Kind != TypeKind::Variant)
    ErrorAt("Exception or message expected", msg->pos);
  return MakeRaise(std::move(msg), cls, p);
}

bool Parser::IsExceptionClass(const std::string& name) {
  return plat::SameTextAscii(name, "Exception") || plat::SameTextAscii(name, "EConvertError") ||
         plat::SameTextAscii(name, "EMathError");
}

// Exception.Create(Msg) or Exception.CreateFmt(Fmt, Args): the message.
ExprPtr Parser::ParseExceptionCreate() {
  // The class name must be the current token and is skipped here. The result is only the message,
  // typed as an exception; ParseRaise keeps the class itself.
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
    // Takes exactly two arguments, the format and one expression for the values, usually an array
    // in brackets. Both go to the builtin Format, which the run-time library must therefore
    // provide.
    args.push_back(ParseExpr());
    Expect(Tok::Comma);
    args.push_back(ParseExpr());
    Expect(Tok::RParen);
    const Builtin* fmt = FindBuiltin("Format");
    return MakeCoerce(MakeBuiltinCall(fmt, std::move(args), &StringType(), p), &ExceptionType(), p);
  }
  ErrorAt("Unknown constructor '" + ctor + "'", p);
}

StmtPtr Parser::ParseWith() {
  const Pos p = Here();
  Next();
  std::vector<std::pair<int, ExprPtr>> objects;
  do {
    ExprPtr o = ParseExpr();
    if (o->type->Kind != TypeKind::Object && o->type->Kind != TypeKind::Variant)
      ErrorAt("Object expected in 'with'", o->pos);
    // Each object becomes a nested node of its own, so a long list counts towards the depth limit
    // just as written-out nesting does.
    if (nesting_ + static_cast<int>(objects.size()) >= kMaxNesting)
      ErrorAt("The script is nested too deeply", o->pos);
    const int slot = NewSlot(o->type);
    // Pushed before the next object is read, so in "with A, B do" the name B may already be a
    // member of A.
    scope_->Withs.push_back({slot, o->type});
    objects.emplace_back(slot, std::move(o));
  } while (Accept(Tok::Comma));
  Expect(Tok::Do);
  StmtPtr body = ParseStatement();
  // Removes exactly the entries pushed above, so the names after the statement no longer see these
  // objects.
  for (std::size_t k = 0; k < objects.size(); ++k) scope_->Withs.pop_back();
  // Built from the last object outwards: "with A, B" becomes a node for A holding one for B. A has
  // to be outermost because the expression for B may read the slot of A.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    body = MakeWith(it->first, std::move(it->second), std::move(body), p);
  return body;
}

StmtPtr Parser::ParseSimpleStatement() {
  const Pos p = Here();
  const std::string& name = Cur().Text;
  const std::string lower = plat::AsciiLower(name);
  // A local or parameter named like one of the words below takes the name over.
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
        // The value is converted to the result type, and 0 is the slot of the result, the same one
        // that an assignment to the function name uses below.
        return MakeExit(Convert(std::move(v), scope_->P->Result), 0, p);
      }
      return MakeFlow(Flow::Exit, p);
    }
    if (lower == "inc" || lower == "dec") {
      Resolved r;
      // A global of the script or the host named Inc or Dec goes before the statement of that
      // name.
      if (!FindGlobal(lower, r)) {
        Next();
        Expect(Tok::LParen);
        const Pos tp = Here();
        ExprPtr target = ParseDesignator(false);
        if (!target->IsLValue()) ErrorAt("Variable required", tp);
        if (!target->type->IsInteger() && target->type->Kind != TypeKind::Variant)
          ErrorAt("Inc and Dec need an integer variable", tp);
        // Stays null when no step is given.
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
    // One skips the name, the other ":=". The test above looked one token ahead because the name
    // without ":=" is a call, which is how a function calls itself.
    Next();
    Next();
    ExprPtr v = ParseExpr();
    CheckAssignable(*scope_->P->Result, *v, v->pos);
    return MakeAssign(MakeLocal(0, scope_->P->Result, p), std::move(v), p);
  }
  // Both are cleared first, since a plain variable sets neither and would leave the values of an
  // earlier statement standing.
  lastCall_ = false;
  lastProp_ = nullptr;
  ExprPtr target = ParseDesignator(true);
  // Saved now, because reading the right side can go through Member and overwrite lastProp_.
  const PropertyDef* prop = lastProp_;
  if (Accept(Tok::Assign)) {
    if (!target->IsLValue()) ErrorAt("Left side cannot be assigned to", p);
    if (prop && !prop->Set) ErrorAt("Property '" + prop->Name + "' is read-only", lastPropPos_);
    ExprPtr v = ParseExpr();
    CheckAssignable(*target->type, *v, v->pos);
    return MakeAssign(std::move(target), std::move(v), p);
  }
  // A bare "x;" is refused when x is a plain variable. A call passes either because it has no
  // value or because lastCall_ was set while it was read.
  if (!IsCallNode(*target) && !lastCall_) ErrorAt("Statement expected, but expression found", p);
  return MakeExprStmt(std::move(target), p);
}

}  // namespace plat::script
