// Pellandrix2Services. Without switches it is the service itself, as the
// system's service manager starts it: it reads the program settings beside
// the program, serves the SOAP interface at once with no display, and runs
// until SIGTERM or SIGINT; log lines go to standard error (and the module's
// own to svc.log); exit code 1 when the server cannot listen.
//   -GUI                  the window mode: a window with the log, a tray icon
//                         and the settings dialog; the server starts when
//                         the user asks
//   -INSTALL [-SILENT]    registers the program as the service PellandrixSvc
//   -UNINSTALL [-SILENT]  removes it

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/os/process.h"
#include "platform/rtl/paths.h"
#include "repository/global.h"
#include "service/container/cube_pool.h"
#include "service/container/service_log.h"
#include "service/gui/window_host.h"
#include "service/host/pellandrix_svc.h"
#include "service/host/service_commands.h"

namespace {

// How long a stop waits for the calls that run: a call stops at its next
// step, but one that waits inside a database server's client library (a
// long statement, a table lock) cannot be reached there.
constexpr int kStopSeconds = 10;

// Stops the server; when its calls are not all done within kStopSeconds,
// says so and ends the process without them (their clients see the
// connection close).
void StopWithin(TPellandrixSvc& svc) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(kStopSeconds), [&] { return done; })) return;
    const std::string line = "Calls still running " + std::to_string(kStopSeconds) +
                             " s after the stop was asked for; the service ends without them";
    std::fprintf(stderr, "%s\n", line.c_str());
    try {
      svc.WriteLog(line, kdWarning);
    } catch (const std::exception&) {
      // Standard error has it.
    }
    std::fflush(nullptr);
    std::_Exit(0);
  });
  svc.StopServer();
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
}

int RunDaemon(const TGlobal& settings) {
  TRingLogView view;
  SetHostLogView(&view);
  int code = 0;
  {
    TPellandrixSvc svc(settings);
    svc.SetLogMemo(&view);
    svc.StartServer();
    if (svc.Active()) {
      plat::os::WaitForStopSignal();
      StopWithin(svc);
      // The pooled cubes go while everything they use is still there.
      TCubePool::Process().Clear();
    } else {
      code = 1;
    }
  }
  SetHostLogView(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that only the wait below takes the signals.
  plat::os::BlockStopSignals();
  // A log reader that goes away must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  TGlobal* loaded = nullptr;
  try {
    loaded = &Global();
  } catch (const std::exception& e) {
    // The settings or the language file cannot be read: nothing starts. The
    // reason goes where an administrator of a service looks, too.
    std::fprintf(stderr, "%s\n", e.what());
    try {
      TPellandrixSvc::WriteLogFile(plat::ProgramFolder(), e.what(), kdError);
    } catch (const std::exception&) {
      // Standard error has it.
    }
    return 1;
  }
  try {
    TGlobal& settings = *loaded;
    if (FindCmdLineSwitch(argc, argv, "GUI")) return RunWindowHost(argc, argv, settings);
    const bool silent = FindCmdLineSwitch(argc, argv, "SILENT");
    if (FindCmdLineSwitch(argc, argv, "INSTALL"))
      return RunServiceCommand(TServiceCommand::Install, silent, settings, std::cout, std::cerr);
    if (FindCmdLineSwitch(argc, argv, "UNINSTALL"))
      return RunServiceCommand(TServiceCommand::Uninstall, silent, settings, std::cout, std::cerr);
    return RunDaemon(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
