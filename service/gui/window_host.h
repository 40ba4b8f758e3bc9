#pragma once
// The window mode of Pellandrix2Services (switch GUI): the host window, then
// the settings dialog, then the service module, whose log view is the
// window's (and the containers' too); the window is shown and the server
// starts only when the user asks for it. Runs until "Exit" in the tray menu.

#include <memory>

#include "repository/global.h"
#include "service/gui/config_form.h"
#include "service/gui/pellandrix_services_form.h"
#include "service/host/pellandrix_svc.h"

class TWindowHost {
 public:
  // A TApplication must exist.
  explicit TWindowHost(TGlobal& Settings);
  ~TWindowHost();
  TWindowHost(const TWindowHost&) = delete;
  TWindowHost& operator=(const TWindowHost&) = delete;

  TPellandrixServicesForm& Form() { return *FForm; }
  TConfigForm& ConfigForm() { return *FConfigForm; }
  TPellandrixSvc& Svc() { return *FSvc; }

  // Shows the window and runs the message loop; returns the exit code.
  int Run();

 private:
  std::unique_ptr<TPellandrixServicesForm> FForm;
  std::unique_ptr<TConfigForm> FConfigForm;
  std::unique_ptr<TPellandrixSvc> FSvc;
};

// The whole window mode, from the program's command line.
int RunWindowHost(int& argc, char** argv, TGlobal& Settings);
