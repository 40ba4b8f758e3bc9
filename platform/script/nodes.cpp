#include "platform/script/nodes.h"

#include <cmath>

#include "platform/rtl/text.h"
#include "platform/script/object_table.h"
#include "platform/script/runtime_library.h"

namespace plat::script {

// ---- Defaults -----------------------------------------------------------------

std::int64_t Expr::EvalInt(Frame& f) const {
  return Eval(f).ToInt();
}
double Expr::EvalDouble(Frame& f) const {
  return Eval(f).ToDouble();
}
bool Expr::EvalBool(Frame& f) const {
  return Eval(f).ToBool();
}
void Expr::Store(Frame&, Value) const {
  throw ScriptError("Cannot assign to this expression", pos.Line, pos.Col);
}
Value* Expr::Address(Frame&) const {
  return nullptr;
}

namespace {

[[noreturn]] void Fail(const std::string& text, Pos p) {
  throw ScriptError(text, p.Line, p.Col);
}

Value StoreAs(const Value& v, const Type* t) {
  return t->Kind == TypeKind::Variant ? v : Coerce(v, *t);
}

void CheckRange(std::int64_t v, const Type* t) {
  if (v < t->Min || v > t->Max) throw plat::EConvertError("Value out of range for type " + t->Name);
}

// ---- Leaves -------------------------------------------------------------------

class ConstExpr final : public Expr {
 public:
  ConstExpr(Value v, const Type* t, Pos p) : Expr(t, p), v_(std::move(v)) {}
  Value Eval(Frame&) const override { return v_; }
  std::int64_t EvalInt(Frame&) const override {
    return v_.kind() == Kind::Integer ? v_.RawInt() : v_.ToInt();
  }
  double EvalDouble(Frame&) const override {
    return v_.kind() == Kind::Double ? v_.RawDouble() : v_.ToDouble();
  }
  bool EvalBool(Frame&) const override {
    return v_.kind() == Kind::Boolean ? v_.RawBool() : v_.ToBool();
  }
  const Value* Constant() const override { return &v_; }

 private:
  Value v_;
};

// Variables: a frame slot, a var parameter's target, or global storage.
template <class Where>
class VarExpr final : public Expr {
 public:
  VarExpr(Where w, const Type* t, Pos p) : Expr(t, p), w_(w) {}
  Value Eval(Frame& f) const override { return *w_.Get(f); }
  std::int64_t EvalInt(Frame& f) const override {
    const Value& v = *w_.Get(f);
    return v.kind() == Kind::Integer ? v.RawInt() : v.ToInt();
  }
  double EvalDouble(Frame& f) const override {
    const Value& v = *w_.Get(f);
    if (v.kind() == Kind::Double) return v.RawDouble();
    if (v.kind() == Kind::Integer) return static_cast<double>(v.RawInt());
    return v.ToDouble();
  }
  bool EvalBool(Frame& f) const override {
    const Value& v = *w_.Get(f);
    return v.kind() == Kind::Boolean ? v.RawBool() : v.ToBool();
  }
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

// ---- Operators --------------------------------------------------------------------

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

template <BinOp Op>
double DblApply(double a, double b) {
  if constexpr (Op == BinOp::Add) return CheckedFloat(a + b);
  if constexpr (Op == BinOp::Sub) return CheckedFloat(a - b);
  if constexpr (Op == BinOp::Mul) return CheckedFloat(a * b);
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
    return CmpApply<Op>(x.Text().compare(y.Text()), 0);
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }
};

class VarBin final : public BinExpr {
 public:
  VarBin(BinOp op, ExprPtr a, ExprPtr b, const Type* t, Pos p)
      : BinExpr(std::move(a), std::move(b), t, p), op_(op) {}
  Value Eval(Frame& f) const override {
    const Value x = a_->Eval(f);
    const Value y = b_->Eval(f);
    if (op_ == BinOp::Add) {
      const Value& tx = x.kind() == Kind::Ref ? *x.RefTarget() : x;
      const Value& ty = y.kind() == Kind::Ref ? *y.RefTarget() : y;
      if (tx.IsString() && ty.IsString()) f.Rt->CheckText(tx.Text().size() + ty.Text().size());
    }
    return Binary(op_, x, y);
  }
  bool EvalBool(Frame& f) const override {
    if (op_ >= BinOp::Eq) {
      const Value x = a_->Eval(f);
      return Truth(op_, Compare(x, b_->Eval(f)));
    }
    return Eval(f).ToBool();
  }

 private:
  BinOp op_;
};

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
  std::int64_t Raw(const Expr& a, Frame& f) const { return CheckedSub(0, a.EvalInt(f)); }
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
    const Value v = v_->Eval(f);
    for (const auto& item : items_) {
      if (!item.High) {
        if (Compare(v, item.Low->Eval(f)) == 0) return true;
      } else if (Compare(v, item.Low->Eval(f)) >= 0 && Compare(v, item.High->Eval(f)) <= 0) {
        return true;
      }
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

// ---- Calls ----------------------------------------------------------------------

// Pops a frame (and restores the depth) however the call ends.
class FrameGuard {
 public:
  FrameGuard(Runtime& rt, Value* base, std::size_t n) : rt_(rt), base_(base), n_(n) {}
  ~FrameGuard() {
    if (entered_) rt_.Leave();
    rt_.Stack.Pop(base_, n_);
  }
  void Entered() {
    rt_.Enter();
    entered_ = true;
  }

 private:
  Runtime& rt_;
  Value* base_;
  std::size_t n_;
  bool entered_ = false;
};

class CallExpr final : public Expr {
 public:
  CallExpr(const Procedure* proc, std::vector<ExprPtr> args, Pos p)
      : Expr(proc->IsFunction ? proc->Result : &NoneType(), p),
        proc_(proc),
        args_(std::move(args)) {
    Over(args_);
    for (std::size_t i = 0; i < args_.size(); ++i) {
      const ProcParam& pp = proc_->Params[i];
      Arg a;
      if (pp.Mode == ParamMode::Var) {
        a.ByRef = args_[i]->IsVariable() && args_[i]->type->Kind == pp.T->Kind &&
                  (pp.T->Kind != TypeKind::Integer ||
                   (args_[i]->type->Min == pp.T->Min && args_[i]->type->Max == pp.T->Max));
        if (!a.ByRef) a.Temp = temps_++;
      }
      a.Convert = pp.T->Kind != TypeKind::Variant && args_[i]->type != pp.T;
      argInfo_.push_back(a);
    }
  }

  Value Eval(Frame& f) const override {
    Runtime& rt = *f.Rt;
    const Procedure& p = *proc_;
    const std::size_t frame = static_cast<std::size_t>(p.FrameSize());
    Value* s = rt.Stack.Push(frame + temps_);
    FrameGuard guard(rt, s, frame + temps_);
    for (std::size_t i = 0; i < args_.size(); ++i) {
      const Arg& a = argInfo_[i];
      Value& slot = s[i + 1];
      const Type* t = p.Params[i].T;
      if (p.Params[i].Mode == ParamMode::Var) {
        if (a.ByRef) {
          slot = Value::MakeRef(args_[i]->Address(f));
        } else {
          Value& temp = s[frame + a.Temp];
          temp = StoreAs(args_[i]->Eval(f), t);
          slot = Value::MakeRef(&temp);
        }
      } else {
        slot = a.Convert ? Coerce(args_[i]->Eval(f), *t) : args_[i]->Eval(f);
      }
    }
    s[0] = p.Init[0];
    for (std::size_t k = args_.size() + 1; k < frame; ++k) s[k] = p.Init[k];
    const Pos saved = rt.At;
    guard.Entered();
    RunProcedure(p, s, rt);
    rt.At = saved;
    if (temps_ > 0) {
      for (std::size_t i = 0; i < args_.size(); ++i) {
        if (argInfo_[i].Temp >= 0) args_[i]->Store(f, s[frame + argInfo_[i].Temp]);
      }
    }
    return std::move(s[0]);
  }
  std::int64_t EvalInt(Frame& f) const override {
    const Value v = Eval(f);
    return v.kind() == Kind::Integer ? v.RawInt() : v.ToInt();
  }
  double EvalDouble(Frame& f) const override {
    const Value v = Eval(f);
    return v.kind() == Kind::Double ? v.RawDouble() : v.ToDouble();
  }

 private:
  struct Arg {
    bool ByRef = false;
    bool Convert = false;
    int Temp = -1;
  };
  const Procedure* proc_;
  std::vector<ExprPtr> args_;
  std::vector<Arg> argInfo_;
  std::size_t temps_ = 0;
};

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

std::uint32_t VarMask(const Signature& sig) {
  std::uint32_t m = 0;
  for (std::size_t i = 0; i < sig.Params.size() && i < 32; ++i) {
    if (sig.Params[i].Mode == ParamMode::Var) m |= 1u << i;
  }
  return m;
}

class HostCallExpr final : public Expr {
 public:
  HostCallExpr(const HostFunction* fn, std::vector<ExprPtr> args, Pos p)
      : Expr(fn->Sig.IsFunction ? fn->Result : &NoneType(), p),
        fn_(fn),
        args_(std::move(args)),
        mask_(VarMask(fn->Sig)) {
    Over(args_);
  }
  Value Eval(Frame& f) const override {
    ArgBlock block(f, args_, &fn_->ParamTypes);
    Value r = fn_->Call(block.Span());
    block.WriteBack(mask_);
    return fn_->Sig.IsFunction ? StoreAs(r, type) : Value();
  }

 private:
  const HostFunction* fn_;
  std::vector<ExprPtr> args_;
  std::uint32_t mask_;
};

class BuiltinExpr final : public Expr {
 public:
  BuiltinExpr(const Builtin* fn, std::vector<ExprPtr> args, const Type* t, Pos p)
      : Expr(t, p), fn_(fn), args_(std::move(args)) {
    Over(args_);
  }
  Value Eval(Frame& f) const override {
    ArgBlock block(f, args_, nullptr);
    Value r = fn_->Fn(*f.Rt, block.Span());
    if (fn_->VarMask) block.WriteBack(fn_->VarMask);
    return StoreAs(r, type);
  }
  std::int64_t EvalInt(Frame& f) const override {
    const Value v = Eval(f);
    return v.kind() == Kind::Integer ? v.RawInt() : v.ToInt();
  }
  double EvalDouble(Frame& f) const override {
    const Value v = Eval(f);
    return v.kind() == Kind::Double ? v.RawDouble() : v.ToDouble();
  }

 private:
  const Builtin* fn_;
  std::vector<ExprPtr> args_;
};

// ---- Indexing -------------------------------------------------------------------

std::size_t ArrayPos(const detail::ArrBlock& a, std::int64_t i, Pos p) {
  std::int64_t k;
  if (__builtin_sub_overflow(i, a.Low, &k) || k < 0 ||
      static_cast<std::uint64_t>(k) >= a.Items.size())
    Fail("Array index out of bounds (" + std::to_string(i) + ")", p);
  return static_cast<std::size_t>(k);
}

// Byte range of character i (from 1) of a text.
void CharRange(const Value& s, std::int64_t i, Pos p, std::size_t& from, std::size_t& len) {
  const std::string& t = s.Text();
  const bool ascii = s.TextIsAscii();
  if (i < 1) Fail("String index out of range (" + std::to_string(i) + ")", p);
  from = CodePointOffset(t, ascii, static_cast<std::size_t>(i - 1));
  if (from >= t.size()) Fail("String index out of range (" + std::to_string(i) + ")", p);
  len = CodePointOffset(std::string_view(t).substr(from), ascii, 1);
}

const ObjectTable::Entry& LiveObject(const Frame& f, const Value& v, Pos p) {
  if (v.kind() != Kind::Object) {
    Fail(std::string("Object expected, found a value of type (") + KindName(v.kind()) + ")", p);
  }
  if (v.RawHandle() == 0) Fail("Access to a nil object", p);
  const ObjectTable::Entry* e = f.Objects ? f.Objects->Find(v.RawHandle()) : nullptr;
  if (!e) Fail("The object no longer exists", p);
  return *e;
}

Value GetProperty(Frame& f, const ObjectTable::Entry& e, ObjectHandle h, const PropertyDef& prop,
                  std::span<Value> index, Pos p) {
  if (!prop.Get) Fail("Property '" + prop.Name + "' cannot be read", p);
  if (index.size() != prop.IndexTypes.size())
    Fail("Property '" + prop.Name + "' takes " + std::to_string(prop.IndexTypes.size()) +
             " index value(s)",
         p);
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (const Type* t = BuiltinType(prop.IndexTypes[i])) index[i] = Coerce(index[i], *t);
  }
  (void)f;
  return prop.Get(Instance(*e.Class, e.Object, h), index);
}

void SetProperty(const ObjectTable::Entry& e, ObjectHandle h, const PropertyDef& prop,
                 std::span<Value> index, const Value& v, Pos p) {
  if (!prop.Set) Fail("Property '" + prop.Name + "' is read-only", p);
  if (index.size() != prop.IndexTypes.size())
    Fail("Property '" + prop.Name + "' takes " + std::to_string(prop.IndexTypes.size()) +
             " index value(s)",
         p);
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (const Type* t = BuiltinType(prop.IndexTypes[i])) index[i] = Coerce(index[i], *t);
  }
  Value stored = v;
  if (const Type* t = prop.TypeName.empty() ? nullptr : BuiltinType(prop.TypeName))
    stored = Coerce(v, *t);
  prop.Set(Instance(*e.Class, e.Object, h), index, stored);
}

class IndexExpr final : public Expr {
 public:
  IndexExpr(ExprPtr base, std::vector<ExprPtr> index, const Type* t, Pos p)
      : Expr(t, p), base_(std::move(base)), index_(std::move(index)) {
    Over(base_);
    Over(index_);
  }

  Value Eval(Frame& f) const override {
    const Value b = base_->Eval(f);
    return Read(f, b);
  }
  bool IsLValue() const override { return base_->IsLValue() || IsObjectBase(); }

  void Store(Frame& f, Value v) const override {
    if (IsObjectBase()) {
      const Value b = base_->Eval(f);
      return StoreInValue(f, b, v);
    }
    if (index_.size() > 1) return StoreNested(f, std::move(v));
    const Value i = index_[0]->Eval(f);
    if (Value* target = base_->Address(f)) {
      StoreAt(f, *target, i, v);
      return;
    }
    Value whole = base_->Eval(f);
    if (whole.kind() == Kind::Object) {
      Value idx[1] = {i};
      const auto& e = LiveObject(f, whole, pos);
      const PropertyDef* prop = e.Class->DefaultProperty();
      if (!prop) Fail("Class '" + e.Class->Name() + "' has no default property", pos);
      SetProperty(e, whole.RawHandle(), *prop, idx, v, pos);
      return;
    }
    StoreAt(f, whole, i, v);
    base_->Store(f, std::move(whole));
  }

  Value* Address(Frame& f) const override {
    if (index_.size() != 1) return nullptr;
    const Value i = index_[0]->Eval(f);
    Value* target = base_->Address(f);
    if (!target || target->kind() != Kind::Array) return nullptr;
    auto& a = target->MutableArr();
    return &a.Items[ArrayPos(a, i.ToInt(), pos)];
  }

 private:
  bool IsObjectBase() const { return base_->type->Kind == TypeKind::Object; }

  Value Read(Frame& f, const Value& b) const {
    if (b.kind() == Kind::Object) {
      ArgBlock block(f, index_, nullptr);
      const auto& e = LiveObject(f, b, pos);
      const PropertyDef* prop = e.Class->DefaultProperty();
      if (!prop) Fail("Class '" + e.Class->Name() + "' has no default property", pos);
      return StoreAs(GetProperty(f, e, b.RawHandle(), *prop, block.Span(), pos), type);
    }
    Value cur = b;
    for (const auto& ie : index_) {
      const std::int64_t i = ie->EvalInt(f);
      cur = Element(cur, i);
    }
    return StoreAs(cur, type);
  }

  Value Element(const Value& b, std::int64_t i) const {
    if (b.kind() == Kind::Array) {
      const auto& a = b.Arr();
      return a.Items[ArrayPos(a, i, pos)];
    }
    if (b.kind() == Kind::String) {
      std::size_t from, len;
      CharRange(b, i, pos, from, len);
      return Value(std::string_view(b.Text()).substr(from, len));
    }
    if (b.kind() == Kind::Ref) return Element(*b.RefTarget(), i);
    Fail(std::string("Cannot index a value of type (") + KindName(b.kind()) + ")", pos);
  }

  void StoreAt(Frame& f, Value& target, const Value& index, const Value& v) const {
    const std::int64_t i = index.ToInt();
    if (target.kind() == Kind::Array) {
      auto& a = target.MutableArr();
      a.Items[ArrayPos(a, i, pos)] = StoreAs(v, type);
      return;
    }
    if (target.kind() == Kind::String) {
      std::size_t from, len;
      CharRange(target, i, pos, from, len);
      const std::string c = Coerce(v, StringType()).Text();
      f.Rt->CheckText(target.Text().size() + c.size());
      target.MutableText().replace(from, len, c);
      target.Recount();
      return;
    }
    Fail(std::string("Cannot index a value of type (") + KindName(target.kind()) + ")", pos);
  }

  void StoreInValue(Frame& f, const Value& object, const Value& v) const {
    ArgBlock block(f, index_, nullptr);
    const auto& e = LiveObject(f, object, pos);
    const PropertyDef* prop = e.Class->DefaultProperty();
    if (!prop) Fail("Class '" + e.Class->Name() + "' has no default property", pos);
    SetProperty(e, object.RawHandle(), *prop, block.Span(), v, pos);
  }

  // a[i, j] := v on arrays of arrays.
  void StoreNested(Frame& f, Value v) const {
    std::vector<std::int64_t> idx;
    for (const auto& ie : index_) idx.push_back(ie->EvalInt(f));
    Value* target = base_->Address(f);
    Value whole;
    if (!target) {
      whole = base_->Eval(f);
      target = &whole;
    }
    Value* cur = target;
    for (std::size_t k = 0; k + 1 < idx.size(); ++k) {
      if (cur->kind() != Kind::Array) Fail("Cannot index a value of this type", pos);
      auto& a = cur->MutableArr();
      cur = &a.Items[ArrayPos(a, idx[k], pos)];
    }
    StoreAt(f, *cur, Value(idx.back()), v);
    if (target == &whole) base_->Store(f, std::move(whole));
  }

  ExprPtr base_;
  std::vector<ExprPtr> index_;
};

// ---- Members ----------------------------------------------------------------------

class MemberExpr final : public Expr {
 public:
  MemberExpr(ExprPtr object, std::string name, std::vector<ExprPtr> args, bool bracket, bool parens,
             const Type* t, Pos p)
      : Expr(t, p),
        object_(std::move(object)),
        name_(std::move(name)),
        args_(std::move(args)),
        bracket_(bracket),
        parens_(parens) {
    Over(object_);
    Over(args_);
  }

  Value Eval(Frame& f) const override {
    const Value obj = object_->Eval(f);
    const auto& e = LiveObject(f, obj, pos);
    Resolve(*e.Class);
    if (method_) {
      ArgBlock block(f, args_, &methodTypes_);
      if (args_.size() != method_->Sig.Params.size())
        Fail("Method '" + method_->Sig.Name + "' takes " +
                 std::to_string(method_->Sig.Params.size()) + " argument(s)",
             pos);
      Value r = method_->Call(Instance(*e.Class, e.Object, obj.RawHandle()), block.Span());
      block.WriteBack(VarMask(method_->Sig));
      return method_->Sig.IsFunction ? StoreAs(r, type) : Value();
    }
    ArgBlock block(f, args_, nullptr);
    return StoreAs(GetProperty(f, e, obj.RawHandle(), *prop_, block.Span(), pos), type);
  }
  bool IsLValue() const override { return !parens_; }
  void Store(Frame& f, Value v) const override {
    const Value obj = object_->Eval(f);
    const auto& e = LiveObject(f, obj, pos);
    Resolve(*e.Class);
    if (!prop_) Fail("Cannot assign to method '" + name_ + "'", pos);
    ArgBlock block(f, args_, nullptr);
    SetProperty(e, obj.RawHandle(), *prop_, block.Span(), v, pos);
  }

 private:
  // Members are looked up by the object's class and remembered for the next
  // object of that class.
  void Resolve(const ClassDef& cls) const {
    if (&cls == cls_) return;
    const PropertyDef* prop = parens_ ? nullptr : cls.FindProperty(name_);
    const MethodDef* method = prop ? nullptr : cls.FindMethod(name_);
    if (!prop && !method) Fail("Class '" + cls.Name() + "' has no member '" + name_ + "'", pos);
    if (method && bracket_) Fail("'" + name_ + "' is a method, not an indexed property", pos);
    prop_ = prop;
    method_ = method;
    methodTypes_.clear();
    if (method) {
      for (const auto& p : method->Sig.Params)
        methodTypes_.push_back(p.TypeName.empty() ? &VariantType() : BuiltinType(p.TypeName));
    }
    cls_ = &cls;
  }

  ExprPtr object_;
  std::string name_;
  std::vector<ExprPtr> args_;
  bool bracket_, parens_;
  mutable const ClassDef* cls_ = nullptr;
  mutable const PropertyDef* prop_ = nullptr;
  mutable const MethodDef* method_ = nullptr;
  mutable std::vector<const Type*> methodTypes_;
};

class IsExpr final : public Expr {
 public:
  IsExpr(ExprPtr object, const ClassDef* cls, Pos p)
      : Expr(&BooleanType(), p), object_(std::move(object)), cls_(cls) {
    Over(object_);
  }
  bool EvalBool(Frame& f) const override {
    const Value v = object_->Eval(f);
    if (v.kind() != Kind::Object || v.RawHandle() == 0 || !f.Objects) return false;
    const auto* e = f.Objects->Find(v.RawHandle());
    return e && e->Class->InheritsFrom(*cls_);
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }

 private:
  ExprPtr object_;
  const ClassDef* cls_;
};

class LengthExpr final : public Expr {
 public:
  LengthExpr(ExprPtr a, Pos p) : Expr(&IntegerType(), p), a_(std::move(a)) { Over(a_); }
  std::int64_t EvalInt(Frame& f) const override {
    const Value v = a_->Eval(f);
    switch (v.kind()) {
      case Kind::String:
        return static_cast<std::int64_t>(CodePointCount(v.Text(), v.TextIsAscii()));
      case Kind::Array:
        return static_cast<std::int64_t>(v.Arr().Items.size());
      case Kind::Empty:
        return 0;
      default: {
        const std::string s = v.ToString();
        return static_cast<std::int64_t>(CodePointCount(s, false));
      }
    }
  }
  double EvalDouble(Frame& f) const override { return static_cast<double>(EvalInt(f)); }
  Value Eval(Frame& f) const override { return Value(EvalInt(f)); }

 private:
  ExprPtr a_;
};

class BoundExpr final : public Expr {
 public:
  BoundExpr(ExprPtr a, bool high, Pos p) : Expr(&IntegerType(), p), a_(std::move(a)), high_(high) {
    Over(a_);
  }
  std::int64_t EvalInt(Frame& f) const override {
    const Value v = a_->Eval(f);
    if (v.kind() == Kind::Array) {
      const auto& a = v.Arr();
      return high_ ? detail::HighBound(a) : a.Low;
    }
    if (v.kind() == Kind::String || v.IsEmpty())
      return high_ ? static_cast<std::int64_t>(CodePointCount(v.Text(), v.TextIsAscii())) : 1;
    Fail(std::string(high_ ? "High" : "Low") + " needs an array or a string", pos);
  }
  double EvalDouble(Frame& f) const override { return static_cast<double>(EvalInt(f)); }
  Value Eval(Frame& f) const override { return Value(EvalInt(f)); }

 private:
  ExprPtr a_;
  bool high_;
};

// ---- Statements -----------------------------------------------------------------

inline void At(Frame& f, Pos p) {
  f.Rt->At = p;
}

// Every statement run takes a step of the budget.
inline void Run(Frame& f, Pos p) {
  f.Rt->At = p;
  f.Rt->Step();
}

class BlockStmt final : public Stmt {
 public:
  BlockStmt(std::vector<StmtPtr> list, Pos p) : Stmt(p), list_(std::move(list)) {}
  Flow Exec(Frame& f) const override {
    f.Rt->Step();
    for (const auto& s : list_) {
      const Flow r = s->Exec(f);
      if (r != Flow::Normal) return r;
    }
    return Flow::Normal;
  }

 private:
  std::vector<StmtPtr> list_;
};

class ExprStmt final : public Stmt {
 public:
  ExprStmt(ExprPtr e, Pos p) : Stmt(p), e_(std::move(e)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    e_->Eval(f);
    return Flow::Normal;
  }

 private:
  ExprPtr e_;
};

class AssignStmt final : public Stmt {
 public:
  AssignStmt(ExprPtr target, ExprPtr value, Pos p)
      : Stmt(p), target_(std::move(target)), value_(std::move(value)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    target_->Store(f, value_->Eval(f));
    return Flow::Normal;
  }

 private:
  ExprPtr target_, value_;
};

// Stores into a typed frame slot that holds its kind already.
class AssignSlotInt final : public Stmt {
 public:
  AssignSlotInt(int slot, const Type* t, ExprPtr value, Pos p)
      : Stmt(p), slot_(slot), t_(t), value_(std::move(value)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    const std::int64_t v = value_->EvalInt(f);
    CheckRange(v, t_);
    f.Slots[slot_].IntRef() = v;
    return Flow::Normal;
  }

 private:
  int slot_;
  const Type* t_;
  ExprPtr value_;
};

class AssignSlotDouble final : public Stmt {
 public:
  AssignSlotDouble(int slot, ExprPtr value, Pos p)
      : Stmt(p), slot_(slot), value_(std::move(value)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    f.Slots[slot_].DoubleRef() = value_->EvalDouble(f);
    return Flow::Normal;
  }

 private:
  int slot_;
  ExprPtr value_;
};

// A value whose static type is the slot's own (no conversion needed).
class AssignSlotSame final : public Stmt {
 public:
  AssignSlotSame(int slot, ExprPtr value, Pos p) : Stmt(p), slot_(slot), value_(std::move(value)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    f.Slots[slot_] = value_->Eval(f);
    return Flow::Normal;
  }

 private:
  int slot_;
  ExprPtr value_;
};

// if c1 then s1 else if c2 then s2 ... else s: the conditions in turn.
class IfStmt final : public Stmt {
 public:
  IfStmt(std::vector<IfBranch> branches, StmtPtr e)
      : Stmt(branches.front().At), branches_(std::move(branches)), e_(std::move(e)) {}
  Flow Exec(Frame& f) const override {
    for (const auto& b : branches_) {
      Run(f, b.At);
      if (b.Cond->EvalBool(f)) return b.Then ? b.Then->Exec(f) : Flow::Normal;
    }
    return e_ ? e_->Exec(f) : Flow::Normal;
  }

 private:
  std::vector<IfBranch> branches_;
  StmtPtr e_;
};

class WhileStmt final : public Stmt {
 public:
  WhileStmt(ExprPtr c, StmtPtr b, Pos p) : Stmt(p), c_(std::move(c)), b_(std::move(b)) {}
  Flow Exec(Frame& f) const override {
    for (;;) {
      At(f, pos);
      if (!b_) f.Rt->Step();  // a turn without a statement still counts
      if (!c_->EvalBool(f)) return Flow::Normal;
      if (!b_) continue;
      const Flow r = b_->Exec(f);
      if (r == Flow::Break) return Flow::Normal;
      if (r == Flow::Exit) return r;
    }
  }

 private:
  ExprPtr c_;
  StmtPtr b_;
};

class RepeatStmt final : public Stmt {
 public:
  RepeatStmt(StmtPtr b, ExprPtr c, Pos p) : Stmt(p), b_(std::move(b)), c_(std::move(c)) {}
  Flow Exec(Frame& f) const override {
    for (;;) {
      const Flow r = b_->Exec(f);
      if (r == Flow::Break) return Flow::Normal;
      if (r == Flow::Exit) return r;
      At(f, pos);
      if (c_->EvalBool(f)) return Flow::Normal;
    }
  }

 private:
  StmtPtr b_;
  ExprPtr c_;
};

// for i := a to b (downto b): the bounds are evaluated once, and a loop
// without a body still takes a step each turn. The control variable is an
// Integer frame slot (checked against its type's range once, before the
// loop) or any variable, stored through its expression.
template <class Control>
class ForStmt final : public Stmt {
 public:
  ForStmt(Control control, ExprPtr from, ExprPtr to, bool down, StmtPtr body, Pos p)
      : Stmt(p),
        control_(std::move(control)),
        from_(std::move(from)),
        to_(std::move(to)),
        down_(down),
        body_(std::move(body)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    const std::int64_t a = from_->EvalInt(f);
    const std::int64_t b = to_->EvalInt(f);
    if (down_ ? a < b : a > b) return Flow::Normal;
    control_.Check(a, b);
    for (std::int64_t i = a;; down_ ? --i : ++i) {
      if (!body_) f.Rt->Step();
      control_.Set(f, i);
      if (body_) {
        const Flow r = body_->Exec(f);
        if (r == Flow::Break) break;
        if (r == Flow::Exit) return r;
      }
      if (i == b) break;
    }
    return Flow::Normal;
  }

 private:
  Control control_;
  ExprPtr from_, to_;
  bool down_;
  StmtPtr body_;
};

struct SlotControl {
  int Slot;
  const Type* T;
  void Check(std::int64_t a, std::int64_t b) const {
    CheckRange(a, T);
    CheckRange(b, T);
  }
  void Set(Frame& f, std::int64_t i) const { f.Slots[Slot].IntRef() = i; }
};

struct StoreControl {
  ExprPtr Var;
  void Check(std::int64_t, std::int64_t) const {}
  void Set(Frame& f, std::int64_t i) const { Var->Store(f, Value(i)); }
};

class CaseStmt final : public Stmt {
 public:
  CaseStmt(ExprPtr sel, std::vector<CaseBranch> branches, StmtPtr otherwise, Pos p)
      : Stmt(p),
        sel_(std::move(sel)),
        branches_(std::move(branches)),
        otherwise_(std::move(otherwise)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    const Value v = sel_->Eval(f);
    for (const auto& b : branches_) {
      for (const auto& l : b.Labels) {
        const bool hit = l.High
                             ? Compare(v, l.Low->Eval(f)) >= 0 && Compare(v, l.High->Eval(f)) <= 0
                             : Compare(v, l.Low->Eval(f)) == 0;
        if (hit) return b.Body ? b.Body->Exec(f) : Flow::Normal;
      }
    }
    return otherwise_ ? otherwise_->Exec(f) : Flow::Normal;
  }

 private:
  ExprPtr sel_;
  std::vector<CaseBranch> branches_;
  StmtPtr otherwise_;
};

class FlowStmt final : public Stmt {
 public:
  FlowStmt(Flow flow, Pos p) : Stmt(p), flow_(flow) {}
  Flow Exec(Frame&) const override { return flow_; }

 private:
  Flow flow_;
};

class ExitStmt final : public Stmt {
 public:
  ExitStmt(ExprPtr v, int slot, Pos p) : Stmt(p), v_(std::move(v)), slot_(slot) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    f.Slots[slot_] = v_->Eval(f);
    return Flow::Exit;
  }

 private:
  ExprPtr v_;
  int slot_;
};

bool Matches(const std::string& handler, const std::string& raised) {
  if (handler.empty() || plat::SameTextAscii(handler, "Exception")) return true;
  return plat::SameTextAscii(handler, raised);
}

class TryExceptStmt final : public Stmt {
 public:
  TryExceptStmt(StmtPtr body, std::vector<ExceptHandler> handlers, StmtPtr otherwise, bool bare,
                Pos p)
      : Stmt(p),
        body_(std::move(body)),
        handlers_(std::move(handlers)),
        otherwise_(std::move(otherwise)),
        bare_(bare) {}
  Flow Exec(Frame& f) const override {
    Runtime& rt = *f.Rt;
    std::exception_ptr error;
    try {
      return body_ ? body_->Exec(f) : Flow::Normal;
    } catch (const ScriptAbort&) {
      throw;
    } catch (...) {
      error = StampError(rt);
    }
    rt.Raised();
    std::string text, cls;
    try {
      std::rethrow_exception(error);
    } catch (const ScriptAbort&) {
      throw;
    } catch (const ScriptError& e) {
      text = e.Text();
      cls = e.ClassName();
    }
    const Stmt* run = nullptr;
    if (bare_) {
      run = otherwise_.get();
    } else {
      bool found = false;
      for (const auto& h : handlers_) {
        if (Matches(h.ClassName, cls)) {
          if (h.Slot >= 0) f.Slots[h.Slot] = Value(text);
          run = h.Body.get();
          found = true;
          break;
        }
      }
      if (!found) {
        if (!otherwise_) std::rethrow_exception(error);
        run = otherwise_.get();
      }
    }
    if (!run) return Flow::Normal;
    rt.Handling.push_back(error);
    struct Pop {
      Runtime& rt;
      ~Pop() { rt.Handling.pop_back(); }
    } pop{rt};
    return run->Exec(f);
  }

 private:
  StmtPtr body_;
  std::vector<ExceptHandler> handlers_;
  StmtPtr otherwise_;
  bool bare_;
};

class TryFinallyStmt final : public Stmt {
 public:
  TryFinallyStmt(StmtPtr body, StmtPtr final, Pos p)
      : Stmt(p), body_(std::move(body)), final_(std::move(final)) {}
  Flow Exec(Frame& f) const override {
    Flow r;
    try {
      r = body_ ? body_->Exec(f) : Flow::Normal;
    } catch (...) {
      const std::exception_ptr error = StampError(*f.Rt);
      f.Rt->Raised();
      if (final_) final_->Exec(f);
      std::rethrow_exception(error);
    }
    if (final_) {
      const Flow fr = final_->Exec(f);
      if (fr != Flow::Normal) return fr;
    }
    return r;
  }

 private:
  StmtPtr body_, final_;
};

class RaiseStmt final : public Stmt {
 public:
  RaiseStmt(ExprPtr msg, std::string cls, Pos p)
      : Stmt(p), msg_(std::move(msg)), cls_(std::move(cls)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    std::string text = msg_->Eval(f).ToString();
    f.Rt->Raised();
    throw ScriptError(std::move(text), pos.Line, pos.Col, cls_);
  }

 private:
  ExprPtr msg_;
  std::string cls_;
};

class ReRaiseStmt final : public Stmt {
 public:
  explicit ReRaiseStmt(Pos p) : Stmt(p) {}
  Flow Exec(Frame& f) const override {
    if (f.Rt->Handling.empty()) Fail("raise without an exception to raise again", pos);
    Run(f, pos);
    f.Rt->Raised();
    std::rethrow_exception(f.Rt->Handling.back());
  }
};

class WithStmt final : public Stmt {
 public:
  WithStmt(int slot, ExprPtr obj, StmtPtr body, Pos p)
      : Stmt(p), slot_(slot), obj_(std::move(obj)), body_(std::move(body)) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    f.Slots[slot_] = obj_->Eval(f);
    return body_ ? body_->Exec(f) : Flow::Normal;
  }

 private:
  int slot_;
  ExprPtr obj_;
  StmtPtr body_;
};

class IncDecSlot final : public Stmt {
 public:
  IncDecSlot(int slot, const Type* t, ExprPtr delta, bool dec, Pos p)
      : Stmt(p), slot_(slot), t_(t), delta_(std::move(delta)), dec_(dec) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    const std::int64_t d = delta_ ? delta_->EvalInt(f) : 1;
    std::int64_t& v = f.Slots[slot_].IntRef();
    const std::int64_t r = dec_ ? CheckedSub(v, d) : CheckedAdd(v, d);
    CheckRange(r, t_);
    v = r;
    return Flow::Normal;
  }

 private:
  int slot_;
  const Type* t_;
  ExprPtr delta_;
  bool dec_;
};

class IncDecStmt final : public Stmt {
 public:
  IncDecStmt(ExprPtr target, ExprPtr delta, bool dec, Pos p)
      : Stmt(p), target_(std::move(target)), delta_(std::move(delta)), dec_(dec) {}
  Flow Exec(Frame& f) const override {
    Run(f, pos);
    const Value d = delta_ ? delta_->Eval(f) : Value(std::int64_t{1});
    const Value v = target_->Eval(f);
    target_->Store(f, Binary(dec_ ? BinOp::Sub : BinOp::Add, v, d));
    return Flow::Normal;
  }

 private:
  ExprPtr target_, delta_;
  bool dec_;
};

const LocalExpr* AsLocal(const Expr& e) {
  return dynamic_cast<const LocalExpr*>(&e);
}

}  // namespace

void RunProcedure(const Procedure& p, Value* slots, Runtime& rt) {
  Frame callee{slots, &rt, p.Objects};
  p.Body->Exec(callee);
}

// ---- Factories ------------------------------------------------------------------

ExprPtr MakeConst(Value v, const Type* t, Pos p) {
  return std::make_unique<ConstExpr>(std::move(v), t, p);
}
ExprPtr MakeLocal(int slot, const Type* t, Pos p) {
  return std::make_unique<VarExpr<InSlot>>(InSlot{slot}, t, p);
}
ExprPtr MakeVarParam(int slot, const Type* t, Pos p) {
  return std::make_unique<VarExpr<InRef>>(InRef{slot}, t, p);
}
ExprPtr MakeGlobal(Value* storage, const Type* t, Pos p) {
  return std::make_unique<VarExpr<InGlobal>>(InGlobal{storage}, t, p);
}

ExprPtr MakeUnary(char op, ExprPtr a, const Type* t, Pos p) {
  const TypeKind k = a->type->Kind;
  if (op == '-') {
    if (k == TypeKind::Integer) return Unary<NegInt, std::int64_t>(std::move(a), t, p);
    if (k == TypeKind::Double) return Unary<NegDbl, double>(std::move(a), t, p);
    return Unary<NegVar, Value>(std::move(a), t, p);
  }
  if (k == TypeKind::Boolean) return Unary<NotBool, bool>(std::move(a), t, p);
  if (k == TypeKind::Integer) return Unary<NotInt, std::int64_t>(std::move(a), t, p);
  return Unary<NotVar, Value>(std::move(a), t, p);
}

namespace {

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

ExprPtr MakeBinary(BinOp op, ExprPtr a, ExprPtr b, const Type* t, Pos p) {
  const Type& x = *a->type;
  const Type& y = *b->type;
  const bool cmp = op >= BinOp::Eq;
  if (cmp) {
    if (x.IsInteger() && y.IsInteger()) return ByOp<IntCmp>(op, std::move(a), std::move(b), t, p);
    if (x.IsNumeric() && y.IsNumeric()) return ByOp<DblCmp>(op, std::move(a), std::move(b), t, p);
    if (x.IsText() && y.IsText()) return ByOp<StrCmp>(op, std::move(a), std::move(b), t, p);
    if (x.Kind == TypeKind::Boolean && y.Kind == TypeKind::Boolean)
      return ByOp<BoolCmp>(op, std::move(a), std::move(b), t, p);
  } else if (x.IsInteger() && y.IsInteger() && op != BinOp::Div) {
    return ByOp<IntBin>(op, std::move(a), std::move(b), t, p);
  } else if (x.IsNumeric() && y.IsNumeric() &&
             (op == BinOp::Add || op == BinOp::Sub || op == BinOp::Mul || op == BinOp::Div)) {
    return ByOp<DblBin>(op, std::move(a), std::move(b), t, p);
  }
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
ExprPtr MakeCall(const Procedure* proc, std::vector<ExprPtr> args, Pos p) {
  return std::make_unique<CallExpr>(proc, std::move(args), p);
}
ExprPtr MakeHostCall(const HostFunction* fn, std::vector<ExprPtr> args, Pos p) {
  return std::make_unique<HostCallExpr>(fn, std::move(args), p);
}
ExprPtr MakeBuiltinCall(const Builtin* fn, std::vector<ExprPtr> args, const Type* t, Pos p) {
  return std::make_unique<BuiltinExpr>(fn, std::move(args), t, p);
}
ExprPtr MakeCoerce(ExprPtr a, const Type* t, Pos p) {
  return std::make_unique<CoerceExpr>(std::move(a), t, p);
}
ExprPtr MakeIndex(ExprPtr base, std::vector<ExprPtr> index, const Type* t, Pos p) {
  return std::make_unique<IndexExpr>(std::move(base), std::move(index), t, p);
}
ExprPtr MakeMember(ExprPtr object, std::string name, std::vector<ExprPtr> args, bool bracket,
                   bool parens, const Type* t, Pos p) {
  return std::make_unique<MemberExpr>(std::move(object), std::move(name), std::move(args), bracket,
                                      parens, t, p);
}
ExprPtr MakeDefaultIndex(ExprPtr object, std::vector<ExprPtr> index, const Type* t, Pos p) {
  return std::make_unique<IndexExpr>(std::move(object), std::move(index), t, p);
}
ExprPtr MakeIs(ExprPtr object, const ClassDef* cls, Pos p) {
  return std::make_unique<IsExpr>(std::move(object), cls, p);
}
ExprPtr MakeLength(ExprPtr a, Pos p) {
  return std::make_unique<LengthExpr>(std::move(a), p);
}
ExprPtr MakeBound(ExprPtr a, bool high, Pos p) {
  return std::make_unique<BoundExpr>(std::move(a), high, p);
}

StmtPtr MakeBlock(std::vector<StmtPtr> list, Pos p) {
  return std::make_unique<BlockStmt>(std::move(list), p);
}
StmtPtr MakeExprStmt(ExprPtr e, Pos p) {
  return std::make_unique<ExprStmt>(std::move(e), p);
}
StmtPtr MakeAssign(ExprPtr target, ExprPtr value, Pos p) {
  if (const LocalExpr* local = AsLocal(*target)) {
    const Type* t = target->type;
    const int slot = local->where().Slot;
    if (t->IsInteger() && value->type->IsInteger())
      return std::make_unique<AssignSlotInt>(slot, t, std::move(value), p);
    if (t->Kind == TypeKind::Double && value->type->IsNumeric())
      return std::make_unique<AssignSlotDouble>(slot, std::move(value), p);
    if (t->Kind == TypeKind::Variant || t == value->type ||
        (t->Kind == value->type->Kind && t->Kind != TypeKind::Array &&
         t->Kind != TypeKind::Integer && t->Kind != TypeKind::Char && t->Kind != TypeKind::Object))
      return std::make_unique<AssignSlotSame>(slot, std::move(value), p);
  }
  return std::make_unique<AssignStmt>(std::move(target), std::move(value), p);
}
StmtPtr MakeIf(ExprPtr cond, StmtPtr then, StmtPtr otherwise, Pos p) {
  std::vector<IfBranch> one;
  one.push_back(IfBranch{std::move(cond), std::move(then), p});
  return MakeIfChain(std::move(one), std::move(otherwise));
}
StmtPtr MakeIfChain(std::vector<IfBranch> branches, StmtPtr otherwise) {
  return std::make_unique<IfStmt>(std::move(branches), std::move(otherwise));
}
StmtPtr MakeWhile(ExprPtr cond, StmtPtr body, Pos p) {
  return std::make_unique<WhileStmt>(std::move(cond), std::move(body), p);
}
StmtPtr MakeRepeat(StmtPtr body, ExprPtr cond, Pos p) {
  return std::make_unique<RepeatStmt>(std::move(body), std::move(cond), p);
}
StmtPtr MakeFor(ExprPtr var, ExprPtr from, ExprPtr to, bool down, StmtPtr body, Pos p) {
  if (const LocalExpr* local = AsLocal(*var); local && var->type->IsInteger())
    return std::make_unique<ForStmt<SlotControl>>(SlotControl{local->where().Slot, var->type},
                                                  std::move(from), std::move(to), down,
                                                  std::move(body), p);
  return std::make_unique<ForStmt<StoreControl>>(StoreControl{std::move(var)}, std::move(from),
                                                 std::move(to), down, std::move(body), p);
}
StmtPtr MakeCase(ExprPtr selector, std::vector<CaseBranch> branches, StmtPtr otherwise, Pos p) {
  return std::make_unique<CaseStmt>(std::move(selector), std::move(branches), std::move(otherwise),
                                    p);
}
StmtPtr MakeFlow(Flow f, Pos p) {
  return std::make_unique<FlowStmt>(f, p);
}
StmtPtr MakeExit(ExprPtr result, int resultSlot, Pos p) {
  return std::make_unique<ExitStmt>(std::move(result), resultSlot, p);
}
StmtPtr MakeTryExcept(StmtPtr body, std::vector<ExceptHandler> handlers, StmtPtr otherwise,
                      bool bare, Pos p) {
  return std::make_unique<TryExceptStmt>(std::move(body), std::move(handlers), std::move(otherwise),
                                         bare, p);
}
StmtPtr MakeTryFinally(StmtPtr body, StmtPtr final, Pos p) {
  return std::make_unique<TryFinallyStmt>(std::move(body), std::move(final), p);
}
StmtPtr MakeRaise(ExprPtr message, std::string className, Pos p) {
  return std::make_unique<RaiseStmt>(std::move(message), std::move(className), p);
}
StmtPtr MakeReRaise(Pos p) {
  return std::make_unique<ReRaiseStmt>(p);
}
StmtPtr MakeWith(int slot, ExprPtr object, StmtPtr body, Pos p) {
  return std::make_unique<WithStmt>(slot, std::move(object), std::move(body), p);
}
StmtPtr MakeIncDec(ExprPtr target, ExprPtr delta, bool dec, Pos p) {
  if (const LocalExpr* local = AsLocal(*target);
      local && target->type->IsInteger() && (!delta || delta->type->IsInteger()))
    return std::make_unique<IncDecSlot>(local->where().Slot, target->type, std::move(delta), dec,
                                        p);
  return std::make_unique<IncDecStmt>(std::move(target), std::move(delta), dec, p);
}

}  // namespace plat::script
