#pragma once
// The compiled form of a script: a tree of expression and statement nodes
// that evaluates itself. Names are resolved when the tree is built: locals
// are frame slots, globals are addresses of their storage, calls point at
// their procedure. Nodes whose operands have typed kinds compute on raw
// payloads (EvalInt, EvalDouble, EvalBool) without building values.
//
// The factories below are the compiler's only way to the node kinds, which
// live by concept: the leaves in nodes.cpp, then operator_nodes, call_nodes,
// access_nodes, statement_nodes and exception_nodes (what they share is
// node_support.h).

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/script/classes.h"
#include "platform/script/runtime.h"
#include "platform/script/types.h"

namespace plat::script {

class Expr;
class Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

class Expr {
 public:
  Expr(const Type* t, Pos p) : type(t), pos(p) {}
  virtual ~Expr() = default;
  virtual Value Eval(Frame& f) const = 0;
  virtual std::int64_t EvalInt(Frame& f) const;
  virtual double EvalDouble(Frame& f) const;
  virtual bool EvalBool(Frame& f) const;
  // Designators that can be assigned to.
  virtual bool IsLValue() const { return false; }
  // A plain variable: its address stays valid while the frame lives.
  virtual bool IsVariable() const { return false; }
  virtual void Store(Frame& f, Value v) const;
  virtual Value* Address(Frame& f) const;
  // The value of a constant expression, or null.
  virtual const Value* Constant() const { return nullptr; }

  const Type* type;
  Pos pos;
  // Levels of the tree from here down (1 for a leaf); the compiler bounds
  // it, since evaluating and freeing the tree recurse through it.
  int depth = 1;

 protected:
  void Over(const Expr* child) {
    if (child && child->depth >= depth) depth = child->depth + 1;
  }
  void Over(const std::unique_ptr<Expr>& child) { Over(child.get()); }
  void Over(const std::vector<std::unique_ptr<Expr>>& list) {
    for (const auto& c : list) Over(c.get());
  }
};

class Stmt {
 public:
  explicit Stmt(Pos p) : pos(p) {}
  virtual ~Stmt() = default;
  virtual Flow Exec(Frame& f) const = 0;
  Pos pos;
};

// ---- Procedures ---------------------------------------------------------------

struct ProcParam {
  std::string Name;
  ParamMode Mode = ParamMode::Value;
  const Type* T = nullptr;
};

// Frame layout: slot 0 is Result (Empty for procedures), then the
// parameters, then locals and hidden temporaries.
struct Procedure {
  std::string Name;
  Pos At;
  bool IsFunction = false;
  const Type* Result = nullptr;
  std::vector<ProcParam> Params;
  std::vector<const Type*> SlotTypes;  // every slot
  std::vector<Value> Init;             // start values of slot 0 and the locals
  std::unique_ptr<Stmt> Body;          // null while only declared
  ObjectTable* Objects = nullptr;      // of the engine that compiled it
  int FrameSize() const { return static_cast<int>(SlotTypes.size()); }
};

// Runs a procedure whose frame is already pushed and holds the arguments.
void RunProcedure(const Procedure& p, Value* slots, Runtime& rt);

// ---- Host functions -------------------------------------------------------------

struct HostFunction {
  Signature Sig;
  std::vector<const Type*> ParamTypes;
  const Type* Result = nullptr;
  FunctionCallback Call;
  int Marker = 0;
};

// A function of the run-time library: pure, gets its arguments converted.
struct Builtin;

// ---- Factories ------------------------------------------------------------------

// Leaves.
ExprPtr MakeConst(Value v, const Type* t, Pos p);
ExprPtr MakeLocal(int slot, const Type* t, Pos p);
ExprPtr MakeVarParam(int slot, const Type* t, Pos p);
ExprPtr MakeGlobal(Value* storage, const Type* t, Pos p);

// Operators.
ExprPtr MakeUnary(char op, ExprPtr a, const Type* t, Pos p);  // '-', '!' (not)
ExprPtr MakeBinary(BinOp op, ExprPtr a, ExprPtr b, const Type* t, Pos p);
ExprPtr MakeAndAlso(ExprPtr a, ExprPtr b, bool isOr, Pos p);  // Boolean and/or, short-circuit
ExprPtr MakeConcat(ExprPtr a, ExprPtr b, Pos p);
struct SetItem {
  ExprPtr Low, High;  // High null for a single value
};
ExprPtr MakeIn(ExprPtr value, std::vector<SetItem> items, Pos p);
ExprPtr MakeArrayOf(std::vector<ExprPtr> items, Pos p);
ExprPtr MakeCoerce(ExprPtr a, const Type* t, Pos p);

// Calls.
ExprPtr MakeCall(const Procedure* proc, std::vector<ExprPtr> args, Pos p);
ExprPtr MakeHostCall(const HostFunction* fn, std::vector<ExprPtr> args, Pos p);
ExprPtr MakeBuiltinCall(const Builtin* fn, std::vector<ExprPtr> args, const Type* t, Pos p);

// Access to elements, characters and members.
ExprPtr MakeIndex(ExprPtr base, std::vector<ExprPtr> index, const Type* t, Pos p);
// A member of an object: a property (indexed when `bracket` holds the index),
// or a method called with `args`.
ExprPtr MakeMember(ExprPtr object, std::string name, std::vector<ExprPtr> args, bool bracket,
                   bool parens, const Type* t, Pos p);
ExprPtr MakeDefaultIndex(ExprPtr object, std::vector<ExprPtr> index, const Type* t, Pos p);
ExprPtr MakeIs(ExprPtr object, const ClassDef* cls, Pos p);
ExprPtr MakeLength(ExprPtr a, Pos p);
ExprPtr MakeBound(ExprPtr a, bool high, Pos p);

// Statements.
StmtPtr MakeBlock(std::vector<StmtPtr> list, Pos p);
StmtPtr MakeExprStmt(ExprPtr e, Pos p);
StmtPtr MakeAssign(ExprPtr target, ExprPtr value, Pos p);
StmtPtr MakeIf(ExprPtr cond, StmtPtr then, StmtPtr otherwise, Pos p);
// if ... then ... else if ... then ... [else ...] as one flat statement.
struct IfBranch {
  ExprPtr Cond;
  StmtPtr Then;
  Pos At;
};
StmtPtr MakeIfChain(std::vector<IfBranch> branches, StmtPtr otherwise);
StmtPtr MakeWhile(ExprPtr cond, StmtPtr body, Pos p);
StmtPtr MakeRepeat(StmtPtr body, ExprPtr cond, Pos p);
StmtPtr MakeFor(ExprPtr var, ExprPtr from, ExprPtr to, bool down, StmtPtr body, Pos p);
struct CaseBranch {
  std::vector<SetItem> Labels;
  StmtPtr Body;
};
StmtPtr MakeCase(ExprPtr selector, std::vector<CaseBranch> branches, StmtPtr otherwise, Pos p);
StmtPtr MakeFlow(Flow f, Pos p);
StmtPtr MakeExit(ExprPtr result, int resultSlot, Pos p);  // Exit(value)
StmtPtr MakeWith(int slot, ExprPtr object, StmtPtr body, Pos p);
StmtPtr MakeIncDec(ExprPtr target, ExprPtr delta, bool dec, Pos p);

// Exceptions.
struct ExceptHandler {
  std::string ClassName;  // empty: any
  int Slot = -1;          // the "on E:" variable, -1 when none
  StmtPtr Body;
};
StmtPtr MakeTryExcept(StmtPtr body, std::vector<ExceptHandler> handlers, StmtPtr otherwise,
                      bool bare, Pos p);
StmtPtr MakeTryFinally(StmtPtr body, StmtPtr final, Pos p);
StmtPtr MakeRaise(ExprPtr message, std::string className, Pos p);
StmtPtr MakeReRaise(Pos p);

}  // namespace plat::script
