// The statements but those of exceptions: blocks, assignments (straight into
// a typed frame slot where the types allow), branches, loops, case, flow,
// with, Inc and Dec. Every statement run takes a step of the budget.

#include "platform/script/node_support.h"

namespace plat::script {
namespace {

// Both bounds are inclusive: for a Byte (0 to 255), 255 passes and 256 throws. Only integer types
// can be checked this way, as the built-in types of other kinds keep Min and Max at 0.
void CheckRange(std::int64_t v, const Type* t) {
  if (v < t->Min || v > t->Max) throw plat::EConvertError("Value out of range for type " + t->Name);
}

// Runs its statements in order and stops at the first that returns anything but Normal, handing
// that result up so that a Break or Exit reaches the loop or routine around the block. Entries are
// called without a null test, so the list must hold none.
class BlockStmt final : public Stmt {
 public:
  BlockStmt(std::vector<StmtPtr> list, Pos p) : Stmt(p), list_(std::move(list)) {}
  Flow Exec(Frame& f) const override {
    // Taken even when the list is empty, so a loop around an empty block still uses up the budget.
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

// The general form, used when MakeAssign finds no fitting slot form. The value is evaluated in
// full before Store is entered, so a value that throws leaves the target unwritten.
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
    // The value is worked out and checked before the slot is touched: 300 for a Byte slot throws
    // in CheckRange, and the slot keeps its old number.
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

// There is no range check and no change of kind: the slot must hold a double already. MakeAssign
// sends values of any numeric type here and relies on EvalDouble to deliver them as doubles.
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
    // Replaces the whole Value, kind included, unlike the IntRef and DoubleRef forms. A Variant
    // slot can thus go from a number to a text.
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
  // At least one branch is required, since front() is called unchecked. The position is read
  // before the list is moved away, because the base is initialised ahead of the members.
  IfStmt(std::vector<IfBranch> branches, StmtPtr e)
      : Stmt(branches.front().At), branches_(std::move(branches)), e_(std::move(e)) {}
  Flow Exec(Frame& f) const override {
    for (const auto& b : branches_) {
      Run(f, b.At);
      // A branch without a statement still ends the chain: the result is Normal and the else part
      // does not run.
      if (b.Cond->EvalBool(f)) return b.Then ? b.Then->Exec(f) : Flow::Normal;
    }
    return e_ ? e_->Exec(f) : Flow::Normal;
  }

 private:
  std::vector<IfBranch> branches_;
  StmtPtr e_;
};

// Break ends the loop and becomes Normal, so that it does not end an outer loop as well; Exit is
// handed up unchanged. Any other result of the body leads to the next test of the condition.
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

// The body comes first, so it runs at least once, and the loop ends when the condition turns true,
// the reverse of while. A body result other than Break or Exit still leads to the test. The body
// is called without a null test, so it must be present.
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
    // An empty loop returns before the range check and never sets the variable: 300 to 1 on a Byte
    // variable does nothing, although 300 would not fit.
    if (down_ ? a < b : a > b) return Flow::Normal;
    control_.Check(a, b);
    for (std::int64_t i = a;; down_ ? --i : ++i) {
      if (!body_) f.Rt->Step();
      // The counter i is separate from the script's variable, which is written afresh each turn. A
      // body that assigns to the variable therefore does not change the number of turns.
      control_.Set(f, i);
      if (body_) {
        const Flow r = body_->Exec(f);
        if (r == Flow::Break) break;
        if (r == Flow::Exit) return r;
      }
      // Tested before the counter moves, not in the loop head: with b at the largest Int64, a
      // further ++i would overflow. From 1 to 3 the body runs with 1, 2 and 3, and the variable is
      // not advanced to 4.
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

// Checking the two ends is enough, since each value of i lies between them; Set can then write
// without a check of its own.
struct SlotControl {
  int Slot;
  const Type* T;
  void Check(std::int64_t a, std::int64_t b) const {
    CheckRange(a, T);
    CheckRange(b, T);
  }
  void Set(Frame& f, std::int64_t i) const { f.Slots[Slot].IntRef() = i; }
};

// Check does nothing here: whatever conversion the variable needs is left to its Store, which is
// called on each turn.
struct StoreControl {
  ExprPtr Var;
  void Check(std::int64_t, std::int64_t) const {}
  void Set(Frame& f, std::int64_t i) const { Var->Store(f, Value(i)); }
};

// The selector is evaluated once and compared with the labels in the order given. The first match
// wins, so a value covered by two branches goes to the earlier one, and a matching branch without
// a body does not fall through to the else part.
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
        if (InItem(l, v, f)) return b.Body ? b.Body->Exec(f) : Flow::Normal;
      }
    }
    return otherwise_ ? otherwise_->Exec(f) : Flow::Normal;
  }

 private:
  ExprPtr sel_;
  std::vector<CaseBranch> branches_;
  StmtPtr otherwise_;
};

// Only passes its flow value up. The nearest loop turns Break into Normal, while Exit travels on
// through the loops and blocks around it.
class FlowStmt final : public Stmt {
 public:
  FlowStmt(Flow flow, Pos p) : Stmt(p), flow_(flow) {}
  Flow Exec(Frame&) const override { return flow_; }

 private:
  Flow flow_;
};

// An exit that carries a result: the value is put into the result slot first, then Exit unwinds
// the statements around it. The expression is required, and it is stored as evaluated, with no
// conversion at this point.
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

// The object is evaluated once and kept in a frame slot before the body starts. The body's flow
// result is returned as it is, so a Break inside reaches the loop outside.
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
    // The reference is taken after the delta is evaluated, so a delta expression that changes this
    // very slot is taken into account.
    std::int64_t& v = f.Slots[slot_].IntRef();
    // Subtraction has its own call instead of adding -d, because negating the lowest Int64 would
    // overflow.
    const std::int64_t r = dec_ ? CheckedSub(v, d) : CheckedAdd(v, d);
    // Checked before the write: a Byte at 250 increased by 10 gives 260, which throws and leaves
    // 250 in place.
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

// Serves targets that are not integer locals and deltas that are not integers. The sum is made by
// Binary on whole Values and goes back through the target's Store.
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

// Null when the expression is of another class. The result points into e, so callers must read the
// slot from it before they move the owning pointer away.
const LocalExpr* AsLocal(const Expr& e) {
  return dynamic_cast<const LocalExpr*>(&e);
}

}  // namespace

StmtPtr MakeBlock(std::vector<StmtPtr> list, Pos p) {
  return std::make_unique<BlockStmt>(std::move(list), p);
}
StmtPtr MakeExprStmt(ExprPtr e, Pos p) {
  return std::make_unique<ExprStmt>(std::move(e), p);
}
// Picks the cheapest statement that is still correct for the static types. Only local targets get
// a slot form; a Variant value for an Integer local, for example, has to take the general path
// because its kind is known only at run time.
StmtPtr MakeAssign(ExprPtr target, ExprPtr value, Pos p) {
  if (const LocalExpr* local = AsLocal(*target)) {
    const Type* t = target->type;
    const int slot = local->where().Slot;
    if (t->IsInteger() && value->type->IsInteger())
      return std::make_unique<AssignSlotInt>(slot, t, std::move(value), p);
    if (t->Kind == TypeKind::Double && value->type->IsNumeric())
      return std::make_unique<AssignSlotDouble>(slot, std::move(value), p);
    // A Variant slot takes anything, and the same Type needs no conversion. Otherwise an equal
    // kind is enough for, say, String or Date, but not for arrays or objects, whose element types,
    // bounds or classes may differ: an array of Byte and an array of Double share one kind.
    if (t->Kind == TypeKind::Variant || t == value->type ||
        (t->Kind == value->type->Kind && t->Kind != TypeKind::Array &&
         t->Kind != TypeKind::Integer && t->Kind != TypeKind::Char && t->Kind != TypeKind::Object))
      return std::make_unique<AssignSlotSame>(slot, std::move(value), p);
  }
  return std::make_unique<AssignStmt>(std::move(target), std::move(value), p);
}
StmtPtr MakeIf(ExprPtr cond, StmtPtr then, StmtPtr otherwise, Pos p) {
  std::vector<IfBranch> one;
  // The position goes into the branch, from which IfStmt takes its own.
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
// An integer local gets the slot form with its range checked once; any other variable is stored
// through its expression each turn.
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
StmtPtr MakeWith(int slot, ExprPtr object, StmtPtr body, Pos p) {
  return std::make_unique<WithStmt>(slot, std::move(object), std::move(body), p);
}
// The slot form needs an integer delta as well as an integer local, since it calls EvalInt: a
// Double or Variant delta takes the general form. A missing delta stands for 1 in both.
StmtPtr MakeIncDec(ExprPtr target, ExprPtr delta, bool dec, Pos p) {
  if (const LocalExpr* local = AsLocal(*target);
      local && target->type->IsInteger() && (!delta || delta->type->IsInteger()))
    return std::make_unique<IncDecSlot>(local->where().Slot, target->type, std::move(delta), dec,
                                        p);
  return std::make_unique<IncDecStmt>(std::move(target), std::move(delta), dec, p);
}

}  // namespace plat::script
