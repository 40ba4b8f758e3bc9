#pragma once
// Runs script text through a slice's own interpreter, as the calculation does.

#include <string>
#include <vector>

#include "engine/slice/script/interpreter.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/string_list.h"

namespace plx_slice_test {

// Replaces the slice script by the lines (and the empty main block).
inline void SetSliceScript(TplxSlice& ASlice, const std::string& AText) {
  plat::StringList lines;
  lines.SetText(AText + "\nbegin\n\nend.");
  ASlice.SetScript(lines);
}

// Compiles "procedure F(var Result: Variant); begin ABody end;" on the slice
// and returns Result after one call; the compile error text on failure.
inline plat::Variant EvalOnSlice(TplxSlice& ASlice, const std::string& ABody,
                                 const std::string& ADeclarations = "") {
  SetSliceScript(
      ASlice, ADeclarations + "\nprocedure F(var Result: Variant);\nbegin\n  " + ABody + "\nend;");
  IplInterpreter& interpreter = *ASlice.Interpreter();
  if (!interpreter.Compile()) return plat::Variant("compile: " + interpreter.GetErrorMsg());
  std::vector<plat::Variant> params{plat::Variant::Null()};
  return interpreter.CallFunction(interpreter.GetFunctionPointer("F"), params);
}

}  // namespace plx_slice_test
