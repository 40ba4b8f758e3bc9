#include "desktop/program/desktop_windows.h"

#include <exception>
#include <functional>
#include <new>

#include "desktop/app/desktop.h"
#include "desktop/designer/query_designer.h"
#include "desktop/designer/query_designer_dialog.h"
#include "desktop/designer/query_designer_form.h"
#include "desktop/forms/about_form.h"
#include "desktop/forms/add_cube_form.h"
#include "desktop/forms/administration_form.h"
#include "desktop/forms/config_form.h"
#include "desktop/forms/cube_icons_form.h"
#include "desktop/forms/login_form.h"
#include "desktop/forms/main_form.h"
#include "desktop/forms/query_editor_form.h"
#include "desktop/forms/splash_form.h"
#include "platform/widgets/application.h"

namespace {

// Runs a window's creation handler as a window system would: an error is
// shown, and the program goes on with the window as far as it got.
void RunCreate(plat::widgets::TForm& Form, const std::function<void()>& Create) {
  try {
    Create();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (auto* app = plat::widgets::TApplication::Instance()) {
      app->HandleException(&Form, e);
    } else {
      throw;
    }
  }
}

// A window created and known to the desktop at once, as the windows created
// after it (and its own creation handler) expect.
template <class T, class... Args>
T& Create(std::unique_ptr<T>& Owned, T*& Known, Args&&... Arguments) {
  Owned = std::make_unique<T>(std::forward<Args>(Arguments)...);
  Known = Owned.get();
  return *Owned;
}

// Unknown to the desktop before it goes.
template <class T>
void Free(std::unique_ptr<T>& Owned, T*& Known) {
  Known = nullptr;
  Owned.reset();
}

}  // namespace

TDesktopWindows::TDesktopWindows(TDesktop& Desktop) : FDesktop(Desktop) {
  TDesktop::TWindows& w = FDesktop.FWindows;
  TMainForm& main = Create(FMainForm, w.MainForm, FDesktop);
  w.MainWindow = &main;
  RunCreate(main, [&main] { main.FormCreate(); });
  Create(FConfigForm, w.ConfigForm, FDesktop);
  Create(FAddCubeForm, w.AddCubeForm, FDesktop);
  Create(FQueryEditorForm, w.QueryEditorForm, FDesktop);
  Create(FAboutForm, w.AboutForm);
  TQueryDesignerForm& designer = Create(FQueryDesignerForm, w.QueryDesignerForm, FDesktop);
  designer.QueryDesigner->SetRelationDialog(&Create(FQueryDesignerDialog, w.QueryDesignerDialog));
  TCubeIconsForm& icons = Create(FCubeIconsForm, w.CubeIconsForm, FDesktop);
  RunCreate(icons, [&icons] { icons.FormCreate(); });
  Create(FLoginForm, w.LoginForm, FDesktop);
  Create(FSplashForm, w.SplashForm);
  TAdministrationForm& admin = Create(FAdministrationForm, w.AdministrationForm, FDesktop);
  RunCreate(admin, [&admin] { admin.FormCreate(); });
}

TDesktopWindows::~TDesktopWindows() {
  TDesktop::TWindows& w = FDesktop.FWindows;
  Free(FAdministrationForm, w.AdministrationForm);
  Free(FSplashForm, w.SplashForm);
  Free(FLoginForm, w.LoginForm);
  Free(FCubeIconsForm, w.CubeIconsForm);
  Free(FQueryDesignerDialog, w.QueryDesignerDialog);
  Free(FQueryDesignerForm, w.QueryDesignerForm);
  Free(FAboutForm, w.AboutForm);
  Free(FQueryEditorForm, w.QueryEditorForm);
  Free(FAddCubeForm, w.AddCubeForm);
  Free(FConfigForm, w.ConfigForm);
  w.MainWindow = nullptr;
  Free(FMainForm, w.MainForm);
}
