#pragma once
// The application object of the Qt test programs: one TApplication per
// process, on the offscreen platform unless QT_QPA_PLATFORM names another,
// kept until the process ends. Each test starts with no modal handlers and
// no terminate request.

#include <QtGlobal>

#include "platform/widgets/application.h"
#include "tests/platform/widgets/support/testing.h"

namespace plxtest {

inline plat::widgets::TApplication& QtApp() {
  static plat::widgets::TApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "plx-qt-test";
    static char* argv[] = {name, nullptr};
    auto* a = new plat::widgets::TApplication(argc, argv);
    a->SetTitle("Pellandrix");
    return a;
  }();
  return *app;
}

inline plat::widgets::TApplication& FreshQtApp() {
  plat::widgets::TApplication& app = QtApp();
  app.ResetTerminated();
  app.SetExceptionHandler(nullptr);
  app.SetMessageLookup(nullptr);
  app.SetMainForm(nullptr);
  plat::widgets::testing::ResetModalHandlers();
  return app;
}

}  // namespace plxtest
