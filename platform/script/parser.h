#pragma once
// The parser behind Compile and ParseSignature: one pass over the tokens that
// declares, resolves, type-checks and builds the evaluating tree as it goes.
// Its members live by concept: the run and the names in compiler.cpp, then
// the declarations, statements, expressions and designators (names with the
// calls, members and indexes that follow them) each in its parse_*.cpp.
// Only those sources include this.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/text.h"
#include "platform/script/compiler.h"
#include "platform/script/lexer.h"

namespace plat::script {

// Nesting of expressions and statements the parser accepts (one level per
// statement, parenthesis, argument list, unary operator or type): deeper
// text would need more native stack to compile and to run than is safe.
inline constexpr int kMaxNesting = 200;
// Levels of one expression's tree; chains of operators and selectors build
// it without nesting the text (a + b + c ...).
inline constexpr int kMaxExprDepth = 1000;

// A name of the procedure being compiled: a frame slot, a var parameter's
// slot, or a constant.
struct LocalSym {
  enum class K { Slot, VarParam, Const } Kind = K::Slot;
  int Slot = 0;
  const Type* T = nullptr;
  Value Constant;
};

// The procedure being compiled: its names, the objects of the "with"
// statements around the current one, and the handlers and loops it is in.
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

class Parser {
 public:
  Parser(std::string_view source, const NameLookup& lookup, ObjectTable* objects,
         const Limits& limits)
      : toks_(Tokenize(source)), lookup_(lookup), objects_(objects), limits_(limits) {}

  std::unique_ptr<Program> Run();
  Signature HeaderOnly();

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

  // ---- Names (compiler.cpp) ----
  bool FindGlobal(const std::string& lower, Resolved& out) const;
  void DeclareGlobal(const std::string& name, Resolved r, Pos p);
  void DeclareLocal(const std::string& name, LocalSym s, Pos p);
  int NewSlot(const Type* t);
  static void FinishFrame(Procedure& p);
  const Type* TypeByName(const std::string& name, Pos p);

  // ---- Declarations (parse_declarations.cpp) ----
  void ParseProgram();
  void ParseVars(bool global);
  void ParseConsts(bool global);
  ExprPtr ParseConstExpr();
  void ParseTypes();
  std::string ParseTypeNameText();
  const Type* ParseType();
  const Type* MakeArrayType(const Type* elem, bool fixed, std::int64_t lo, std::int64_t hi);
  void ParseParamGroup(std::vector<Param>& out, std::vector<const Type*>* types);
  void ParseProcedure();
  Procedure* FindForward(const std::string& name);

  // ---- Statements (parse_statements.cpp) ----
  StmtPtr ParseCompound();
  std::vector<StmtPtr> ParseStatementList();
  StmtPtr ParseStatement();
  ExprPtr ParseCondition();
  StmtPtr ParseFor();
  void CheckOrdinal(const Expr& e);
  StmtPtr ParseCase();
  StmtPtr ParseTry();
  StmtPtr ParseRaise();
  static bool IsExceptionClass(const std::string& name);
  ExprPtr ParseExceptionCreate();
  StmtPtr ParseWith();
  StmtPtr ParseSimpleStatement();

  // ---- Expressions (parse_expressions.cpp) ----
  ExprPtr ParseExpr();
  ExprPtr ParseInSet(ExprPtr value, Pos p);
  SetItem ParseSetItem(const Expr& matched);
  void CheckComparable(const Expr& a, const Expr& b, Pos p) const;
  ExprPtr ParseSimple();
  ExprPtr ParseTerm();
  static bool Arithmetic(const Type& t);
  ExprPtr Additive(BinOp op, ExprPtr a, ExprPtr b, Pos p);
  ExprPtr Integral(BinOp op, ExprPtr a, ExprPtr b, Pos p);
  ExprPtr Logical(BinOp op, ExprPtr a, ExprPtr b, Pos p);
  ExprPtr Fold(ExprPtr e, bool constant);
  static bool Both(const ExprPtr& a, const ExprPtr& b) { return a->Constant() && b->Constant(); }

  ExprPtr ParseFactor();

  // ---- Designators (parse_designators.cpp) ----
  std::vector<ExprPtr> ParseArgs(Tok close);
  ExprPtr Convert(ExprPtr e, const Type* t);
  void CheckAssignable(const Type& to, const Expr& from, Pos p) const;
  void CheckArgs(const std::string& name, const std::vector<ExprPtr>& args,
                 const std::vector<ParamMode>& modes, const std::vector<const Type*>& types, Pos p);
  std::vector<const Type*> SigTypes(const Signature& sig);
  const Type* MemberType(const std::string& typeName);
  ExprPtr CallProc(const Procedure* proc, Pos p, bool statement);
  ExprPtr CallHost(const HostFunction* fn, Pos p, bool statement);
  ExprPtr CallBuiltin(const Builtin* b, const std::string& name, Pos p, bool statement);
  ExprPtr ParseDesignator(bool statement);
  ExprPtr ResolveName(const std::string& name, const std::string& lower, Pos p, bool statement);
  ExprPtr Cast(const Type* t, Pos p);
  ExprPtr Member(ExprPtr object, const std::string& name, Pos p, bool statement);
  ExprPtr ParseSelectors(ExprPtr e, bool statement = false);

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

}  // namespace plat::script
