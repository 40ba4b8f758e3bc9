// The tree's base and its leaves: constants and variables.

#include "platform/script/nodes.h"

#include "platform/script/node_support.h"

namespace plat::script {

// The typed defaults build a Value and convert it; nodes that can compute on raw payloads override
// them.
std::int64_t Expr::EvalInt(Frame& f) const {
  return Eval(f).ToInt();
}
double Expr::EvalDouble(Frame& f) const {
  return Eval(f).ToDouble();
}
bool Expr::EvalBool(Frame& f) const {
  return Eval(f).ToBool();
}
// Nodes whose IsLValue is true must override this.
void Expr::Store(Frame&, Value) const {
  Fail("Cannot assign to this expression", pos);
}
// Null means there is no storage to point at.
Value* Expr::Address(Frame&) const {
  return nullptr;
}

namespace {

class ConstExpr final : public Expr {
 public:
  ConstExpr(Value v, const Type* t, Pos p) : Expr(t, p), v_(std::move(v)) {}
  Value Eval(Frame&) const override { return v_; }
  std::int64_t EvalInt(Frame&) const override { return IntOf(v_); }
  double EvalDouble(Frame&) const override { return DoubleOf(v_); }
  bool EvalBool(Frame&) const override { return BoolOf(v_); }
  // Points into the node, so it is valid only while the node lives.
  const Value* Constant() const override { return &v_; }

 private:
  Value v_;
};

}  // namespace

ExprPtr MakeConst(Value v, const Type* t, Pos p) {
  return std::make_unique<ConstExpr>(std::move(v), t, p);
}
ExprPtr MakeLocal(int slot, const Type* t, Pos p) {
  return std::make_unique<VarExpr<InSlot>>(InSlot{slot}, t, p);
}
ExprPtr MakeVarParam(int slot, const Type* t, Pos p) {
  // The slot holds a reference; reads and stores go through it to the caller's variable.
  return std::make_unique<VarExpr<InRef>>(InRef{slot}, t, p);
}
ExprPtr MakeGlobal(Value* storage, const Type* t, Pos p) {
  // The node keeps the bare pointer, so the storage must outlive the tree.
  return std::make_unique<VarExpr<InGlobal>>(InGlobal{storage}, t, p);
}

}  // namespace plat::script
