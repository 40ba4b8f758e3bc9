#pragma once
// A program registered as a system service: a systemd unit file of its own
// in a unit folder, enabled (and on removal stopped and disabled) through
// systemctl. The unit folder and the systemctl program are the caller's
// (settings), so that a registration can be made elsewhere than the system's
// own folder, and tests can look at what would be run.

#include <string>
#include <vector>

namespace plat::os {

struct ServiceUnit {
  std::string Name;         // "PellandrixSvc": the file is Name + ".service"
  std::string Description;  // what systemctl status shows
  std::string Program;      // absolute path of the program the service runs
};

// The unit file's text: a simple service that runs the program without
// arguments, is stopped with SIGTERM, restarted when it fails, and started
// with the system. The program path is quoted for systemd, so no character in
// it (blank, quote, backslash, '%', '$') changes what is run.
std::string ServiceUnitText(const ServiceUnit& Unit);

// Writes the unit file into `UnitFolder` (replacing an earlier one as a
// whole, mode 0644), then runs `Systemctl daemon-reload` and
// `Systemctl enable Name.service`. Raises plat::Error with the reason (and
// what systemctl wrote) when a step fails; a unit file written before the
// failure is removed again when there was none before.
void InstallService(const ServiceUnit& Unit, const std::string& UnitFolder,
                    const std::string& Systemctl);
// Runs `Systemctl disable --now Name.service`, removes the unit file and runs
// `Systemctl daemon-reload`. Raises plat::Error when the service is not
// installed (no unit file) or a step fails.
void UninstallService(const ServiceUnit& Unit, const std::string& UnitFolder,
                      const std::string& Systemctl);

// Runs a program with the arguments (no shell; the program is looked up on
// PATH when it has no '/'), standard input from /dev/null, and waits for it.
// Returns its exit code (128 + the signal when a signal ended it; 127 when it
// could not be started); `Output` receives what it wrote to standard output
// and standard error.
int RunProgram(const std::vector<std::string>& Arguments, std::string* Output = nullptr);

// Asks the desktop to open an address in the user's default program
// (xdg-open), without waiting for it. False when xdg-open cannot be started.
bool ShellOpen(const std::string& Address);

}  // namespace plat::os
