#pragma once
// The script side of one preparation: the report's script compiled with the
// report's memos (class TReportMemo, property Text) and variables (functions
// of the same names) registered, every variable's expression evaluated once,
// and the memos' before-print procedures run through it. Everything runs in
// the script engine's sandbox.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/error.h"
#include "platform/script/value.h"

namespace plat::script {
class Engine;
}

namespace plat::report {

class Report;
struct Memo;

namespace detail {

// A template that cannot be prepared; the message says why.
class ReportError : public plat::Error {
 public:
  using Error::Error;
};

// A name as scripts write it: a letter or '_', then letters, digits, '_'.
bool IsIdentifier(std::string_view name);

class ReportScript {
 public:
  // Compiles the script and evaluates the variables; raises ReportError.
  explicit ReportScript(const Report& report);
  ~ReportScript();
  ReportScript(const ReportScript&) = delete;
  ReportScript& operator=(const ReportScript&) = delete;

  bool HasVariable(std::string_view name) const;
  // The display text of a variable's value.
  std::string VariableText(std::string_view name) const;
  // Runs the memo's before-print procedure, if it names one, with text as
  // the memo's Text; returns the Text it leaves. Raises ReportError when the
  // procedure is missing, takes other parameters or fails.
  std::string BeforePrint(const Memo& memo, std::string text);

 private:
  struct MemoState;
  struct VariableState;
  const plat::script::Value& Evaluate(std::size_t index);
  MemoState* StateOf(const Memo& memo);

  std::unique_ptr<plat::script::Engine> engine_;
  std::vector<std::unique_ptr<MemoState>> memos_;
  std::vector<VariableState> variables_;
};

}  // namespace detail

}  // namespace plat::report
