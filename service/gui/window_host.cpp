#include "service/gui/window_host.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/os/process.h"
#include "platform/widgets/application.h"

TWindowHost::TWindowHost(TGlobal& Settings)
    : FForm(std::make_unique<TPellandrixServicesForm>(Settings)),
      FConfigForm(std::make_unique<TConfigForm>(Settings, FForm.get())),
      FSvc(std::make_unique<TPellandrixSvc>(Settings)) {
  FConfigForm->setWindowFlags(FConfigForm->windowFlags() | Qt::Dialog);
  FForm->SetConfigForm(FConfigForm.get());
  FForm->SetService(FSvc.get());
  FSvc->SetLogMemo(&FForm->LogView());
  SetHostLogView(&FForm->LogView());
}

TWindowHost::~TWindowHost() {
  // The server stops (its calls end) before the log view goes.
  FSvc.reset();
  SetHostLogView(nullptr);
  FForm->SetService(nullptr);
  FForm->SetConfigForm(nullptr);
}

int TWindowHost::Run() {
  plat::widgets::TApplication* app = plat::widgets::TApplication::Instance();
  return app->Run(*FForm);
}

int RunWindowHost(int& argc, char** argv, TGlobal& Settings) {
  plat::widgets::TApplication app(argc, argv);
  app.SetTitle(QStringLiteral("Pellandrix WebServer"));
  // Hidden to the tray, the window is no reason to end.
  QApplication::setQuitOnLastWindowClosed(false);
  // SIGTERM or SIGINT end the program as "Exit" does.
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    plat::os::WaitForStopSignal();
    if (!ended) {
      QMetaObject::invokeMethod(
          &app, [&app] { app.Terminate(); }, Qt::QueuedConnection);
    }
  });
  int code = 0;
  {
    TWindowHost host(Settings);
    code = host.Run();
  }
  if (!ended.exchange(true)) {
    // Wakes the waiting thread, unless a signal already did.
    ::kill(::getpid(), SIGTERM);
  }
  stopper.join();
  return code;
}
