#pragma once
// Errors of the script engine. A ScriptError carries the position of the
// statement (or the token, for compile errors) it arose at; Message() is the
// text with that position in front, Text() the bare text.

#include <string>

#include "platform/rtl/error.h"

namespace plat::script {

class ScriptError : public plat::Error {
 public:
  // `className` is the exception class a script's "on E: ..." handler sees
  // ("Exception", "EConvertError", "EMathError").
  ScriptError(std::string text, int line, int column, std::string className = "Exception")
      : plat::Error(Compose(text, line, column)),
        text_(std::move(text)),
        line_(line),
        column_(column),
        class_(std::move(className)) {}

  const std::string& Text() const noexcept { return text_; }
  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }
  const std::string& ClassName() const noexcept { return class_; }

  static std::string Compose(const std::string& text, int line, int column) {
    if (line <= 0) return text;
    return "Line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + text;
  }

 private:
  std::string text_;
  int line_;
  int column_;
  std::string class_;
};

// The sandbox ended a run (step budget, depth limit, size limits). Scripts
// cannot catch it: try/except passes it on, finally blocks still run.
class ScriptAbort : public ScriptError {
 public:
  using ScriptError::ScriptError;
};

}  // namespace plat::script
