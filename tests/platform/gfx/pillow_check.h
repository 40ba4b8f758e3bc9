#pragma once
// Runs a check of tests/platform/gfx/pillow_checks.py on a written picture
// under Debian's python3 with Pillow (python3-pil), as a user's tools would
// read the file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform/rtl/run_python.h"

namespace plx_pillow {

// Passes when the check holds; else its output is the failure message.
inline ::testing::AssertionResult PillowCheck(const std::vector<std::string>& AArgs) {
  const plx_python::TRun run =
      plx_python::Run(std::string(PLX_SOURCE_DIR) + "/tests/platform/gfx/pillow_checks.py", AArgs);
  if (run.Code == 0) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "pillow_checks.py";
  for (const std::string& a : AArgs) failure << " " << a;
  return failure << " (exit " << run.Code << ")\n" << run.Output;
}

// The file of the face fontconfig gives a pattern (":lang=ja", "DejaVu Sans").
inline std::string FontFile(const std::string& APattern) {
  std::string file;
  if (FILE* p = popen(("fc-match -f '%{file}' '" + APattern + "'").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) file += buffer;
    pclose(p);
  }
  return file;
}

// "r,g,b" of a colour number (red in the lowest byte).
inline std::string RGBText(int AColor) {
  return std::to_string(AColor & 0xFF) + "," + std::to_string((AColor >> 8) & 0xFF) + "," +
         std::to_string((AColor >> 16) & 0xFF);
}

}  // namespace plx_pillow
