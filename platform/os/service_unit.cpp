/*
 * Builds systemd unit files, registers and removes them through systemctl, and starts other
 * programs without a shell. Installing and uninstalling derive the same file path from the unit's
 * name and pass each systemctl call through one helper, which turns a nonzero exit code into an
 * exception carrying the captured output. That helper rests on the program runner, which waits for
 * its child, whereas the desktop opener returns at once and leaves the waiting to a detached
 * thread.
 */
#include "platform/os/service_unit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/rtl/atomic_file.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"

extern char** environ;

namespace plat::os {

namespace {

// A word of a unit file's command line, quoted: inside double quotes only
// '"' and '\' are escaped; '%' (a specifier) and '$' (a variable) are doubled.
std::string QuotedForSystemd(const std::string& word) {
  std::string out = "\"";
  for (const char c : word) {
    // The path /opt/a"b%c comes out as "/opt/a\"b%%c", with the outer quotes included.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%' || c == '$') {
      out += c;
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One line of a unit file cannot hold a line break.
void CheckOneLine(const std::string& what, const std::string& text) {
  if (text.find_first_of("\r\n") != std::string::npos)
    throw plat::Error("The service's " + what + " holds a line break");
}

std::string UnitFile(const ServiceUnit& Unit, const std::string& UnitFolder) {
  // A slash in the name would put the file outside the unit folder.
  if (Unit.Name.empty() || Unit.Name.find('/') != std::string::npos)
    throw plat::Error("Invalid service name: " + Unit.Name);
  return plat::JoinPath(UnitFolder.empty() ? "/" : UnitFolder, Unit.Name + ".service");
}

void Systemctl(const std::string& Program, const std::vector<std::string>& Arguments) {
  std::vector<std::string> argv{Program};
  argv.insert(argv.end(), Arguments.begin(), Arguments.end());
  std::string output;
  const int code = RunProgram(argv, &output);
  // A program that could not be started arrives here as 127, with the system's error text as its
  // output.
  if (code != 0) {
    std::string command = Program;
    for (const std::string& a : Arguments) command += " " + a;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    throw plat::Error(command + " failed (exit code " + std::to_string(code) + ")" +
                      (output.empty() ? "" : ": " + output));
  }
}

}  // namespace

std::string ServiceUnitText(const ServiceUnit& Unit) {
  // A line break in either text would start a new line in the unit file, which systemd would read
  // as a setting of its own.
  CheckOneLine("description", Unit.Description);
  CheckOneLine("program path", Unit.Program);
  if (Unit.Program.empty() || Unit.Program.front() != '/')
    throw plat::Error("The service's program path is not absolute: " + Unit.Program);
  std::string description;
  // A description is not a command line, so quotes, backslashes and '$' stay as they are; only '%'
  // starts a specifier here. "50% load" is written as "50%% load".
  for (const char c : Unit.Description) {
    description += c;
    if (c == '%') description += '%';
  }
  return "[Unit]\n"
         "Description=" +
         description +
         "\n"
         "After=network.target\n"
         "\n"
         "[Service]\n"
         "Type=simple\n"
         "ExecStart=" +
         QuotedForSystemd(Unit.Program) +
         "\n"
         "KillSignal=SIGTERM\n"
         "Restart=on-failure\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

void InstallService(const ServiceUnit& Unit, const std::string& UnitFolder,
                    const std::string& Systemctl_) {
  const std::string file = UnitFile(Unit, UnitFolder);
  // The text is built before the disk is touched, so a unit that fails its checks raises with
  // nothing written.
  const std::string text = ServiceUnitText(Unit);
  // Must be asked before the file is replaced; afterwards the answer would be true in either case.
  const bool existed = plat::FileExists(file);
  plat::ReplaceFile(
      file, [&](plat::Stream& out) { out.WriteBuffer(text.data(), text.size()); }, 0644);
  try {
    Systemctl(Systemctl_, {"daemon-reload"});
    Systemctl(Systemctl_, {"enable", Unit.Name + ".service"});
  } catch (...) {
    // Takes back only a file this call created; one that stood there before stays in place.
    if (!existed) plat::DeleteFile(file);
    throw;
  }
}

void UninstallService(const ServiceUnit& Unit, const std::string& UnitFolder,
                      const std::string& Systemctl_) {
  const std::string file = UnitFile(Unit, UnitFolder);
  if (!plat::FileExists(file)) throw plat::Error("The service " + Unit.Name + " is not installed");
  // Runs while the unit file still exists, since systemctl needs it to find what to disable. If
  // this raises, the file remains and the removal can be tried again.
  Systemctl(Systemctl_, {"disable", "--now", Unit.Name + ".service"});
  if (!plat::DeleteFile(file))
    throw plat::EFileError("Cannot remove " + file + ": " + std::strerror(errno));
  // Makes systemd drop the unit whose file is now gone.
  Systemctl(Systemctl_, {"daemon-reload"});
}

int RunProgram(const std::vector<std::string>& Arguments, std::string* Output) {
  if (Arguments.empty() || Arguments.front().empty()) return 127;
  int pipe_fds[2];
  // Close-on-exec keeps both raw pipe ends out of the started program; the copies made on
  // descriptors 1 and 2 below do not inherit the flag and stay open there.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return 127;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> argv;
  // The pointers lead into the strings of Arguments, which outlive the spawn call; the cast only
  // satisfies its signature.
  for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    // posix_spawnp returns its error number, so errno is not consulted.
    if (Output != nullptr) *Output = std::strerror(rc);
    return 127;
  }
  std::string text;
  char buffer[4096];
  // The output is drained before the child is waited for: a child blocked on a full pipe would
  // otherwise never exit. The end is seen once all write ends are closed, which is why the parent
  // gave up its own above.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      // Storing stops once 1 MiB is reached, but reading goes on so that the child can finish. The
      // last append may pass the mark, by 4095 bytes at most.
      if (text.size() < (1u << 20)) text.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (Output != nullptr) *Output = std::move(text);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137, the convention shells use.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

bool ShellOpen(const std::string& Address) {
  // Spawned and left to run: the opener goes on after we return. A thread
  // of its own collects its exit status, so it leaves no zombie.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The address is one argument of its own, so blanks and shell characters in it have no special
  // meaning.
  const char* argv[] = {"xdg-open", Address.c_str(), nullptr};
  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // From here on success means only that the opener was started; its exit status is collected but
  // not reported.
  if (rc != 0) return false;
  // pid is captured by value because the thread outlives this call.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace plat::os
