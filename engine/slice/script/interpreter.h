#pragma once
// The formula interpreter of a slice: the slice's own script lines and their
// language, compiled together with the cube's common script to evaluate
// formula measures and record filters. Each slice owns exactly one, made by
// CreateInterpreter; its script starts as the empty program of its language.

#include <memory>
#include <string>

#include "engine/cube/base/script_string_list.h"
#include "engine/slice/slice/slice_types.h"

class TComponent;

class IplInterpreter {
 public:
  virtual ~IplInterpreter() = default;

  // The message of the last compilation or run; empty when none.
  virtual std::string GetErrorMsg() const = 0;
  virtual bool GetCompiled() const = 0;
  // Calls the handler with the sender and this interpreter.
  virtual void DoInterpreterCreated(TComponent* ASender,
                                    const TplxInterpreterCreated& AOnInterpreterCreated) = 0;
  // The script lines; callers edit them in place.
  virtual TplxScriptStringList* GetScript() = 0;
  // The script takes a copy of the lines.
  virtual void SetScript(const plat::StringList& AScript) = 0;
  virtual std::string GetScriptLanguage() const = 0;
  // "PascalScript" for the empty text; the lines are not converted.
  virtual void SetScriptLanguage(const std::string& Value) = 0;
  // Empties the script and forgets the compiled program.
  virtual void Clear() = 0;
};

// A new interpreter for the slice AOwner.
std::unique_ptr<IplInterpreter> CreateInterpreter(TComponent* AOwner);
