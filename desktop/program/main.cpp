// The desktop designer Pellandrix2: the process settings from the program
// folder, the application, the program-wide windows in their order, then
// the message loop until the main window closes or the program is told to
// terminate. No command-line arguments are read.

#include <exception>
#include <iostream>

#include "desktop/app/desktop.h"
#include "desktop/forms/main_form.h"
#include "desktop/program/desktop_windows.h"
#include "platform/rtl/atomic_file.h"
#include "platform/widgets/application.h"
#include "platform/widgets/message_box.h"
#include "repository/global.h"

int main(int argc, char** argv) {
  plat::widgets::TApplication app(argc, argv);
  app.SetTitle(QStringLiteral("Pellandrix"));
  TGlobal* settings = nullptr;
  try {
    settings = &Global();
  } catch (const std::exception& e) {
    // The settings or the language file cannot be read: nothing can start.
    std::cerr << "Pellandrix2: " << e.what() << "\n";
    plat::widgets::MessageBox(e.what(), "Error", plat::widgets::TMsgIcon::Error);
    return 1;
  }
  // Temporary cache files of writers that were killed, held by no one.
  plat::RemoveAbandonedTempFiles(settings->CubeCachePath);
  TDesktop desktop(*settings);
  const TDesktopWindows windows(desktop);
  return app.Run(*desktop.MainForm());
}
