#pragma once
// What the sources of the evaluating tree share: a node's error at its
// position, storing into a place of a static type, the raw payload of a value
// of the kind a typed node computes in, the variables (a frame slot, a var
// parameter's target, global storage), the arguments of host and library
// calls, and the position and step each statement takes. The compiler builds
// the tree through the factories of nodes.h and never includes this.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/script/nodes.h"

namespace plat::script {

[[noreturn]] inline void Fail(const std::string& text, Pos p) {
  throw ScriptError(text, p.Line, p.Col);
}

inline Value StoreAs(const Value& v, const Type* t) {
  return t->Kind == TypeKind::Variant ? v : Coerce(v, *t);
}

// The payload when the value already has the kind asked for; else converted.
inline std::int64_t IntOf(const Value& v) {
  return v.kind() == Kind::Integer ? v.RawInt() : v.ToInt();
}
inline double DoubleOf(const Value& v) {
  if (v.kind() == Kind::Double) return v.RawDouble();
  if (v.kind() == Kind::Integer) return static_cast<double>(v.RawInt());
  return v.ToDouble();
}
inline bool BoolOf(const Value& v) {
  return v.kind() == Kind::Boolean ? v.RawBool() : v.ToBool();
}

// Whether a value is an item's value or within its range Low..High (of an
// "in" set or a case label); the bounds are evaluated as far as needed.
inline bool InItem(const SetItem& item, const Value& v, Frame& f) {
  if (!item.High) return Compare(v, item.Low->Eval(f)) == 0;
  return Compare(v, item.Low->Eval(f)) >= 0 && Compare(v, item.High->Eval(f)) <= 0;
}

// Variables: a frame slot, a var parameter's target, or global storage. The
// statements recognise a local (LocalExpr) to store straight into its slot.
template <class Where>
class VarExpr final : public Expr {
 public:
  VarExpr(Where w, const Type* t, Pos p) : Expr(t, p), w_(w) {}
  Value Eval(Frame& f) const override { return *w_.Get(f); }
  std::int64_t EvalInt(Frame& f) const override { return IntOf(*w_.Get(f)); }
  double EvalDouble(Frame& f) const override { return DoubleOf(*w_.Get(f)); }
  bool EvalBool(Frame& f) const override { return BoolOf(*w_.Get(f)); }
  bool IsLValue() const override { return true; }
  bool IsVariable() const override { return true; }
  void Store(Frame& f, Value v) const override { *w_.Get(f) = StoreAs(v, type); }
  Value* Address(Frame& f) const override { return w_.Get(f); }
  const Where& where() const { return w_; }

 private:
  Where w_;
};

struct InSlot {
  int Slot;
  Value* Get(Frame& f) const { return f.Slots + Slot; }
};
struct InRef {
  int Slot;
  Value* Get(Frame& f) const { return f.Slots[Slot].RefTarget(); }
};
struct InGlobal {
  Value* P;
  Value* Get(Frame&) const { return P; }
};

using LocalExpr = VarExpr<InSlot>;
// Arguments of a host or library call, on the value stack; var arguments are
// written back when the call returns.
class ArgBlock {
 public:
  ArgBlock(Frame& f, const std::vector<ExprPtr>& args, const std::vector<const Type*>* types)
      : f_(f), args_(args), n_(args.size()) {
    base_ = f.Rt->Stack.Push(n_);
    try {
      for (std::size_t i = 0; i < n_; ++i) {
        base_[i] = args[i]->Eval(f);
        if (types && i < types->size() && (*types)[i] && (*types)[i]->Kind != TypeKind::Variant)
          base_[i] = Coerce(base_[i], *(*types)[i]);
      }
    } catch (...) {
      f.Rt->Stack.Pop(base_, n_);
      throw;
    }
  }
  ~ArgBlock() { f_.Rt->Stack.Pop(base_, n_); }
  std::span<Value> Span() { return {base_, n_}; }
  void WriteBack(std::uint32_t varMask) {
    for (std::size_t i = 0; i < n_ && i < 32; ++i) {
      if ((varMask >> i) & 1u) args_[i]->Store(f_, base_[i]);
    }
  }

 private:
  Frame& f_;
  const std::vector<ExprPtr>& args_;
  std::size_t n_;
  Value* base_;
};

// Bit i set: parameter i (of the first 32) is a var parameter.
inline std::uint32_t VarMask(const Signature& sig) {
  std::uint32_t m = 0;
  for (std::size_t i = 0; i < sig.Params.size() && i < 32; ++i) {
    if (sig.Params[i].Mode == ParamMode::Var) m |= 1u << i;
  }
  return m;
}

// Where the run is, for the position of an error.
inline void At(Frame& f, Pos p) {
  f.Rt->At = p;
}

// Every statement run takes a step of the budget.
inline void Run(Frame& f, Pos p) {
  f.Rt->At = p;
  f.Rt->Step();
}

}  // namespace plat::script
