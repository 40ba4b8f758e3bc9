#pragma once
// Runs a check of tests/platform/gfx/pillow_checks.py on a written picture
// under Debian's python3 with Pillow (python3-pil), as a user's tools would
// read the file.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace plx_pillow {

inline std::string Quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Passes when the script exits 0; its output is the failure message.
inline ::testing::AssertionResult PillowCheck(const std::vector<std::string>& args) {
  std::string command = "/usr/bin/python3 " + Quoted(std::string(PLX_SOURCE_DIR) +
                                                     "/tests/platform/gfx/pillow_checks.py");
  for (const std::string& a : args) command += " " + Quoted(a);
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return ::testing::AssertionFailure() << "cannot run " << command;
  std::string output;
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr)
    output += buffer.data();
  const int status = pclose(pipe);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command << "\n" << output;
}

// "r,g,b" of a colour number (red in the lowest byte).
inline std::string RGBText(int color) {
  return std::to_string(color & 0xFF) + "," + std::to_string((color >> 8) & 0xFF) + "," +
         std::to_string((color >> 16) & 0xFF);
}

}  // namespace plx_pillow
