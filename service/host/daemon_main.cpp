// Pellandrix2Services without a window: reads the program settings beside
// the program, serves the SOAP interface at once, and runs until SIGTERM or
// SIGINT. Log lines go to standard error (and the module's own to svc.log).
// Exits 1 when the server cannot listen.

#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/os/process.h"
#include "repository/global.h"
#include "service/container/cube_pool.h"
#include "service/container/service_log.h"
#include "service/host/pellandrix_svc.h"

int main() {
  // Before any thread starts, so that only the wait below takes the signals.
  plat::os::BlockStopSignals();
  // A log reader that goes away must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const TGlobal& settings = Global();
    TRingLogView view;
    SetHostLogView(&view);
    int code = 0;
    {
      TPellandrixSvc svc(settings);
      svc.SetLogMemo(&view);
      svc.StartServer();
      if (svc.Active()) {
        plat::os::WaitForStopSignal();
        svc.StopServer();
        // The pooled cubes go while everything they use is still there.
        TCubePool::Process().Clear();
      } else {
        code = 1;
      }
    }
    SetHostLogView(nullptr);
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
