// Calls: of a script procedure (a frame pushed on the value stack, its var
// arguments by reference or copied in and out), of a host function, and of a
// function of the run-time library.

#include "platform/script/node_support.h"
#include "platform/script/runtime_library.h"

namespace plat::script {
namespace {

// Pops a frame (and restores the depth) however the call ends.
class FrameGuard {
 public:
  FrameGuard(Runtime& rt, Value* base, std::size_t n) : rt_(rt), base_(base), n_(n) {}
  ~FrameGuard() {
    // An error while the arguments are evaluated comes before Entered, so the slots are popped but
    // the depth, not yet raised, is left alone.
    if (entered_) rt_.Leave();
    rt_.Stack.Pop(base_, n_);
  }
  void Entered() {
    rt_.Enter();
    // Set after Enter returns, so an Enter that throws is not matched by a Leave.
    entered_ = true;
  }

 private:
  Runtime& rt_;
  Value* base_;
  std::size_t n_;
  bool entered_ = false;
};

// Lays the call out on the value stack as result, arguments, locals, then temporaries. With two
// parameters, a frame size of 5 and one temporary, s[0] is the result, s[1] and s[2] the
// arguments, s[3] and s[4] the locals and s[5] the temporary.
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
        // A direct reference lets the procedure write the variable without conversion, so kinds
        // must match and integers must have the same range. A 0..255 variable passed to a wider
        // integer parameter goes through a temporary instead.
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
    // Set up right after the push, so the slots are popped even if an argument raises.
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
    // Starts behind the arguments, which already fill their slots and must not be overwritten by
    // initial values.
    for (std::size_t k = args_.size() + 1; k < frame; ++k) s[k] = p.Init[k];
    const Pos saved = rt.At;
    // Called after the arguments are evaluated, so in f(g(x)) the call of g has ended before f
    // adds to the depth.
    guard.Entered();
    RunProcedure(p, s, rt);
    rt.At = saved;
    if (temps_ > 0) {
      for (std::size_t i = 0; i < args_.size(); ++i) {
        // Copies the temporaries back from left to right, so if one variable was passed twice this
        // way, the last one stays. If the body raises, nothing is copied back.
        if (argInfo_[i].Temp >= 0) args_[i]->Store(f, s[frame + argInfo_[i].Temp]);
      }
    }
    // The result is moved out before the guard's destructor pops the slots.
    return std::move(s[0]);
  }
  std::int64_t EvalInt(Frame& f) const override { return IntOf(Eval(f)); }
  double EvalDouble(Frame& f) const override { return DoubleOf(Eval(f)); }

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
    // Var arguments are stored back once the function has returned; if it throws, they keep their
    // old values.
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
  std::int64_t EvalInt(Frame& f) const override { return IntOf(Eval(f)); }
  double EvalDouble(Frame& f) const override { return DoubleOf(Eval(f)); }

 private:
  const Builtin* fn_;
  std::vector<ExprPtr> args_;
};

}  // namespace

// Runs the body on slots that the caller has filled with result, arguments and locals, as
// CallExpr::Eval does. The frame takes the object table of the procedure, not that of the calling
// frame.
void RunProcedure(const Procedure& p, Value* slots, Runtime& rt) {
  Frame callee{slots, &rt, p.Objects};
  p.Body->Exec(callee);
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

}  // namespace plat::script
