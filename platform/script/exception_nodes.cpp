// Exceptions: try ... except with its handlers by class name, try ...
// finally, raise and raise again. A handler sees the error as it was raised;
// a script never catches the sandbox's own abort.

#include "platform/rtl/text.h"
#include "platform/script/node_support.h"

namespace plat::script {
namespace {

// No class hierarchy is consulted: a handler with no name or named "Exception" takes any error,
// any other only the same name, ignoring ASCII case. So "ematherror" takes "EMathError" but not
// "EConvertError".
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
      // Must come before the catch-all, which would otherwise hand an abort to the script's
      // handlers.
      throw;
    } catch (...) {
      error = StampError(rt);
    }
    rt.Raised();
    std::string text, cls;
    try {
      // Rethrown only to read the text and class from the stored pointer; an error that is no
      // ScriptError leaves the statement here.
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
      // The first match wins, so a handler for "Exception" hides those after it.
      for (const auto& h : handlers_) {
        if (Matches(h.ClassName, cls)) {
          // The "on E:" variable receives the bare message text, without the position.
          if (h.Slot >= 0) f.Slots[h.Slot] = Value(text);
          run = h.Body.get();
          found = true;
          break;
        }
      }
      if (!found) {
        // No handler and no else part: the same error goes on to the enclosing statement.
        if (!otherwise_) std::rethrow_exception(error);
        run = otherwise_.get();
      }
    }
    if (!run) return Flow::Normal;
    // While the handler runs, its error is on top of Handling, where ReRaiseStmt finds it. Pop
    // removes it on return and on throw, so nested handlers each see their own error.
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
      // Aborts come this way too. The final part runs first, then the error goes on; an error
      // raised by the final part replaces it.
      const std::exception_ptr error = StampError(*f.Rt);
      f.Rt->Raised();
      if (final_) final_->Exec(f);
      std::rethrow_exception(error);
    }
    if (final_) {
      const Flow fr = final_->Exec(f);
      // A Break, Continue or Exit in the final part overrides the body's result: body Exit, final
      // Break gives Break.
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
    // Evaluated before the throw, so an error within the message expression is the one that
    // escapes.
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
    // The stored error itself is thrown, so it keeps its first position and class.
    std::rethrow_exception(f.Rt->Handling.back());
  }
};

}  // namespace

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

}  // namespace plat::script
