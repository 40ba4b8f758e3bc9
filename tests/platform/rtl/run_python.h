#pragma once
// Runs a Python script of the tests under Debian's python3 (/usr/bin/python3
// with Debian's python3-* packages, not whatever python3 comes first on the
// PATH): its exit code and what it printed (stdout and stderr together).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace plx_python {

struct TRun {
  int Code = -1;  // -1 when the script could not run or was killed
  std::string Output;
};

// An argument for the shell, quoted so that it stays one word as it is.
inline std::string ShellWord(const std::string& AText) {
  std::string out = "'";
  for (char c : AText) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline TRun Run(const std::string& AScriptPath, const std::vector<std::string>& AArgs) {
  std::string command = "/usr/bin/python3 " + ShellWord(AScriptPath);
  for (const std::string& arg : AArgs) command += " " + ShellWord(arg);
  command += " 2>&1";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace plx_python
