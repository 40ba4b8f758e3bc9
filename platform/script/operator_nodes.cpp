// The operators: arithmetic, comparisons, logic and concatenation on typed
// payloads where both operands' static types allow it, on values otherwise;
// set membership, open array constructors and conversions.

#include <cmath>

#include "platform/script/node_support.h"

namespace plat::script {
namespace {

// The operator is a template argument, so only its own branch is compiled in. The final 0 is for
// Div and the comparisons: ByOp instantiates them too, so they must compile, but MakeBinary does
// not send them to IntBin.
template <BinOp Op>
std::int64_t IntApply(std::int64_t a, std::int64_t b) {
  if constexpr (Op == BinOp::Add) return CheckedAdd(a, b);
  if constexpr (Op == BinOp::Sub) return CheckedSub(a, b);
  if constexpr (Op == BinOp::Mul) return CheckedMul(a, b);
  if constexpr (Op == BinOp::IntDiv) return CheckedDiv(a, b);
  if constexpr (Op == BinOp::Mod) return CheckedMod(a, b);
  if constexpr (Op == BinOp::And) return a & b;
  if constexpr (Op == BinOp::Or) return a | b;
  if constexpr (Op == BinOp::Xor) return a ^ b;
  if constexpr (Op == BinOp::Shl) return ShiftLeft(a, b);
  if constexpr (Op == BinOp::Shr) return ShiftRight(a, b);
  return 0;
}

// Anything but Add, Sub and Mul ends in the division. This holds because MakeBinary lets just Div
// join those three for DblBin.
template <BinOp Op>
double DblApply(double a, double b) {
  if constexpr (Op == BinOp::Add) return CheckedFloat(a + b, a, b);
  if constexpr (Op == BinOp::Sub) return CheckedFloat(a - b, a, b);
  if constexpr (Op == BinOp::Mul) return CheckedFloat(a * b, a, b);
  return FloatDivide(a, b);
}

template <BinOp Op, class T>
bool CmpApply(const T& a, const T& b) {
  if constexpr (Op == BinOp::Eq) return a == b;
  if constexpr (Op == BinOp::Ne) return a != b;
  if constexpr (Op == BinOp::Lt) return a < b;
  if constexpr (Op == BinOp::Le) return a <= b;
  if constexpr (Op == BinOp::Gt) return a > b;
  return a >= b;
}

class BinExpr : public Expr {
 public:
  BinExpr(ExprPtr a, ExprPtr b, const Type* t, Pos p)
      : Expr(t, p), a_(std::move(a)), b_(std::move(b)) {
    Over(a_);
    Over(b_);
  }

 protected:
  ExprPtr a_, b_;
};

template <BinOp Op>
class IntBin final : public BinExpr {
 public:
  using BinExpr::BinExpr;
  std::int64_t EvalInt(Frame& f) const override {
    // The left value goes into a local first: C++ does not fix the order in which function
    // arguments are evaluated, and operands with side effects must run left to right.
    const std::int64_t x = a_->EvalInt(f);
    return IntApply<Op>(x, b_->EvalInt(f));
  }
  double EvalDouble(Frame& f) const override { return static_cast<double>(EvalInt(f)); }
  Value Eval(Frame& f) const override { return Value(EvalInt(f)); }
};

template <BinOp Op>
class DblBin final : public BinExpr {
 public:
  using BinExpr::BinExpr;
  double EvalDouble(Frame& f) const override {
    const double x = a_->EvalDouble(f);
    return DblApply<Op>(x, b_->EvalDouble(f));
  }
  Value Eval(Frame& f) const override { return Value(EvalDouble(f)); }
};

template <BinOp Op>
class IntCmp final : public BinExpr {
 public:
  using BinExpr::BinExpr;
  bool EvalBool(Frame& f) const override {
    const std::int64_t x = a_->EvalInt(f);
    return CmpApply<Op>(x, b_->EvalInt(f));
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }
};

template <BinOp Op>
class BoolCmp final : public BinExpr {
 public:
  using BinExpr::BinExpr;
  bool EvalBool(Frame& f) const override {
    // As ints False is 0 and True is 1, so False < True holds.
    const int x = a_->EvalBool(f);
    return CmpApply<Op>(x, static_cast<int>(b_->EvalBool(f)));
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }
};

template <BinOp Op>
class DblCmp final : public BinExpr {
 public:
  using BinExpr::BinExpr;
  bool EvalBool(Frame& f) const override {
    const double x = a_->EvalDouble(f);
    const double y = b_->EvalDouble(f);
    // With a NaN the C++ operators give false for all but Ne. Compare decides instead, as it does
    // in VarBin, so typed and untyped operands follow the same rule.
    if (std::isnan(x) || std::isnan(y)) {
      const int c = Compare(Value(x), Value(y));
      return CmpApply<Op>(c, 0);
    }
    return CmpApply<Op>(x, y);
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }
};

template <BinOp Op>
class StrCmp final : public BinExpr {
 public:
  using BinExpr::BinExpr;
  bool EvalBool(Frame& f) const override {
    const Value x = a_->Eval(f);
    const Value y = b_->Eval(f);
    // 'abc' against 'abd' gives a negative number, so Lt and Le hold and Gt does not.
    return CmpApply<Op>(x.Text().compare(y.Text()), 0);
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }
};

// The fallback when the static types select no typed node: the operator is kept as a field and
// passed to Binary or Truth at run time.
class VarBin final : public BinExpr {
 public:
  VarBin(BinOp op, ExprPtr a, ExprPtr b, const Type* t, Pos p)
      : BinExpr(std::move(a), std::move(b), t, p), op_(op) {}
  Value Eval(Frame& f) const override {
    const Value x = a_->Eval(f);
    const Value y = b_->Eval(f);
    // Two strings make a longer one, so the joint length goes to CheckText before Binary runs:
    // 'abc' and 'de' ask for 5. References are followed just for this check; Binary gets the
    // operands as they came.
    if (op_ == BinOp::Add) {
      const Value& tx = x.kind() == Kind::Ref ? *x.RefTarget() : x;
      const Value& ty = y.kind() == Kind::Ref ? *y.RefTarget() : y;
      if (tx.IsString() && ty.IsString()) f.Rt->CheckText(tx.Text().size() + ty.Text().size());
    }
    return Binary(op_, x, y);
  }
  bool EvalBool(Frame& f) const override {
    // Relies on BinOp listing the comparisons from Eq onwards, as MakeBinary does; an arithmetic
    // operator added after Eq would be taken for a comparison. The bool comes straight from
    // Compare, without a Value for the result.
    if (op_ >= BinOp::Eq) {
      const Value x = a_->Eval(f);
      return Truth(op_, Compare(x, b_->Eval(f)));
    }
    return Eval(f).ToBool();
  }

 private:
  BinOp op_;
};

// Short-circuit logic: the right operand runs only if the left one has not settled the result, so
// in '(i > 0) and (x div i > 1)' the division is skipped when i is 0. And and Or built by
// MakeBinary evaluate both sides.
class AndAlso final : public BinExpr {
 public:
  AndAlso(ExprPtr a, ExprPtr b, bool isOr, Pos p)
      : BinExpr(std::move(a), std::move(b), &BooleanType(), p), or_(isOr) {}
  bool EvalBool(Frame& f) const override {
    if (or_) return a_->EvalBool(f) || b_->EvalBool(f);
    return a_->EvalBool(f) && b_->EvalBool(f);
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }

 private:
  bool or_;
};

class ConcatExpr final : public BinExpr {
 public:
  ConcatExpr(ExprPtr a, ExprPtr b, Pos p) : BinExpr(std::move(a), std::move(b), &StringType(), p) {}
  Value Eval(Frame& f) const override {
    Value x = a_->Eval(f);
    const Value y = b_->Eval(f);
    // Both operands have run by now, so an empty one does not suppress the side effects of the
    // other. The other side is returned as it is and no new string is built.
    if (y.Text().empty()) return x;
    if (x.Text().empty()) return y;
    f.Rt->CheckText(x.Text().size() + y.Text().size());
    std::string s;
    s.reserve(x.Text().size() + y.Text().size());
    s += x.Text();
    s += y.Text();
    return Value(std::move(s));
  }
};

// Out names the C++ type that Fn's Raw returns. The matching typed call uses Raw without making a
// Value; other calls mostly go through Eval and convert. With Out = Value, as for NegVar and
// NotVar, no call to Raw is compiled, so those two need not have one.
template <class Fn, class Out>
class UnaryExpr final : public Expr {
 public:
  UnaryExpr(ExprPtr a, const Type* t, Pos p, Fn fn) : Expr(t, p), a_(std::move(a)), fn_(fn) {
    Over(a_);
  }
  Value Eval(Frame& f) const override { return fn_.Value(*a_, f); }
  std::int64_t EvalInt(Frame& f) const override {
    if constexpr (std::is_same_v<Out, std::int64_t>) return fn_.Raw(*a_, f);
    return Eval(f).ToInt();
  }
  double EvalDouble(Frame& f) const override {
    if constexpr (std::is_same_v<Out, double>) return fn_.Raw(*a_, f);
    if constexpr (std::is_same_v<Out, std::int64_t>) return static_cast<double>(fn_.Raw(*a_, f));
    return Eval(f).ToDouble();
  }
  bool EvalBool(Frame& f) const override {
    if constexpr (std::is_same_v<Out, bool>) return fn_.Raw(*a_, f);
    return Eval(f).ToBool();
  }

 private:
  ExprPtr a_;
  Fn fn_;
};

struct NegInt {
  // Subtracts from 0 through the checked path because the lowest 64-bit integer has no positive
  // counterpart, and a plain minus on it is undefined in C++.
  std::int64_t Raw(const Expr& a, Frame& f) const { return CheckedSub(0, a.EvalInt(f)); }
  // The type is spelled in full because the method named Value hides it inside the struct.
  plat::script::Value Value(const Expr& a, Frame& f) const {
    return plat::script::Value(Raw(a, f));
  }
};
struct NegDbl {
  double Raw(const Expr& a, Frame& f) const { return -a.EvalDouble(f); }
  plat::script::Value Value(const Expr& a, Frame& f) const {
    return plat::script::Value(Raw(a, f));
  }
};
struct NegVar {
  plat::script::Value Value(const Expr& a, Frame& f) const { return Negate(a.Eval(f)); }
};
struct NotBool {
  bool Raw(const Expr& a, Frame& f) const { return !a.EvalBool(f); }
  plat::script::Value Value(const Expr& a, Frame& f) const {
    return plat::script::Value(Raw(a, f));
  }
};
struct NotInt {
  // Flips all 64 bits: 5 becomes -6 and 0 becomes -1.
  std::int64_t Raw(const Expr& a, Frame& f) const { return ~a.EvalInt(f); }
  plat::script::Value Value(const Expr& a, Frame& f) const {
    return plat::script::Value(Raw(a, f));
  }
};
struct NotVar {
  plat::script::Value Value(const Expr& a, Frame& f) const { return Not(a.Eval(f)); }
};

template <class Fn, class Out>
ExprPtr Unary(ExprPtr a, const Type* t, Pos p) {
  return std::make_unique<UnaryExpr<Fn, Out>>(std::move(a), t, p, Fn{});
}

class InExpr final : public Expr {
 public:
  InExpr(ExprPtr v, std::vector<SetItem> items, Pos p)
      : Expr(&BooleanType(), p), v_(std::move(v)), items_(std::move(items)) {
    Over(v_);
    for (const auto& item : items_) {
      Over(item.Low);
      Over(item.High);
    }
  }
  bool EvalBool(Frame& f) const override {
    // The tested value is evaluated once, however many items follow. Items are tried in order up
    // to the first match, and an empty list gives false.
    const Value v = v_->Eval(f);
    for (const auto& item : items_) {
      if (InItem(item, v, f)) return true;
    }
    return false;
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }

 private:
  ExprPtr v_;
  std::vector<SetItem> items_;
};

class ArrayOfExpr final : public Expr {
 public:
  ArrayOfExpr(std::vector<ExprPtr> items, Pos p)
      : Expr(&VariantType(), p), items_(std::move(items)) {
    Over(items_);
  }
  Value Eval(Frame& f) const override {
    std::vector<Value> out;
    out.reserve(items_.size());
    // Items run left to right, one element each; no items give an empty array.
    for (const auto& e : items_) out.push_back(e->Eval(f));
    return Value::Array(std::move(out));
  }

 private:
  std::vector<ExprPtr> items_;
};

class CoerceExpr final : public Expr {
 public:
  CoerceExpr(ExprPtr a, const Type* t, Pos p) : Expr(t, p), a_(std::move(a)) { Over(a_); }
  Value Eval(Frame& f) const override { return Coerce(a_->Eval(f), *type); }

 private:
  ExprPtr a_;
};

// Turns the run-time operator into a template argument: the switch picks the case and builds that
// N. Each listed operator is instantiated for each node template, even where MakeBinary does not
// ask for it, so the Apply functions must compile for them all.
template <template <BinOp> class N>
ExprPtr ByOp(BinOp op, ExprPtr a, ExprPtr b, const Type* t, Pos p) {
  switch (op) {
    // clang-format off
#define PLX_OP(o) \
  case BinOp::o:  \
    return std::make_unique<N<BinOp::o>>(std::move(a), std::move(b), t, p);
    PLX_OP(Add) PLX_OP(Sub) PLX_OP(Mul) PLX_OP(Div) PLX_OP(IntDiv) PLX_OP(Mod) PLX_OP(And)
    PLX_OP(Or) PLX_OP(Xor) PLX_OP(Shl) PLX_OP(Shr) PLX_OP(Eq) PLX_OP(Ne) PLX_OP(Lt) PLX_OP(Le)
    PLX_OP(Gt) PLX_OP(Ge)
    // clang-format on
#undef PLX_OP
  }
  return nullptr;
}

}  // namespace

ExprPtr MakeUnary(char op, ExprPtr a, const Type* t, Pos p) {
  const TypeKind k = a->type->Kind;
  if (op == '-') {
    if (k == TypeKind::Integer) return Unary<NegInt, std::int64_t>(std::move(a), t, p);
    if (k == TypeKind::Double) return Unary<NegDbl, double>(std::move(a), t, p);
    return Unary<NegVar, Value>(std::move(a), t, p);
  }
  // Any op other than '-' is taken as not: logical for Boolean, bitwise for Integer.
  if (k == TypeKind::Boolean) return Unary<NotBool, bool>(std::move(a), t, p);
  if (k == TypeKind::Integer) return Unary<NotInt, std::int64_t>(std::move(a), t, p);
  return Unary<NotVar, Value>(std::move(a), t, p);
}
ExprPtr MakeBinary(BinOp op, ExprPtr a, ExprPtr b, const Type* t, Pos p) {
  const Type& x = *a->type;
  const Type& y = *b->type;
  const bool cmp = op >= BinOp::Eq;
  if (cmp) {
    // Integers come first so that large values compare exactly: 9007199254740993 and
    // 9007199254740992 would be equal as doubles.
    if (x.IsInteger() && y.IsInteger()) return ByOp<IntCmp>(op, std::move(a), std::move(b), t, p);
    if (x.IsNumeric() && y.IsNumeric()) return ByOp<DblCmp>(op, std::move(a), std::move(b), t, p);
    if (x.IsText() && y.IsText()) return ByOp<StrCmp>(op, std::move(a), std::move(b), t, p);
    if (x.Kind == TypeKind::Boolean && y.Kind == TypeKind::Boolean)
      return ByOp<BoolCmp>(op, std::move(a), std::move(b), t, p);
  } else if (x.IsInteger() && y.IsInteger() && op != BinOp::Div) {
    // Div is kept out because its result need not be an integer: 7 / 2 goes on to DblBin and gives
    // 3.5, while 7 div 2 stays here and gives 3.
    return ByOp<IntBin>(op, std::move(a), std::move(b), t, p);
  } else if (x.IsNumeric() && y.IsNumeric() &&
             (op == BinOp::Add || op == BinOp::Sub || op == BinOp::Mul || op == BinOp::Div)) {
    return ByOp<DblBin>(op, std::move(a), std::move(b), t, p);
  }
  // Takes what no typed node covers, such as adding two texts.
  return std::make_unique<VarBin>(op, std::move(a), std::move(b), t, p);
}
ExprPtr MakeAndAlso(ExprPtr a, ExprPtr b, bool isOr, Pos p) {
  return std::make_unique<AndAlso>(std::move(a), std::move(b), isOr, p);
}
ExprPtr MakeConcat(ExprPtr a, ExprPtr b, Pos p) {
  return std::make_unique<ConcatExpr>(std::move(a), std::move(b), p);
}
ExprPtr MakeIn(ExprPtr value, std::vector<SetItem> items, Pos p) {
  return std::make_unique<InExpr>(std::move(value), std::move(items), p);
}
ExprPtr MakeArrayOf(std::vector<ExprPtr> items, Pos p) {
  return std::make_unique<ArrayOfExpr>(std::move(items), p);
}
ExprPtr MakeCoerce(ExprPtr a, const Type* t, Pos p) {
  return std::make_unique<CoerceExpr>(std::move(a), t, p);
}

}  // namespace plat::script
