#pragma once
// The one place that creates the program-wide windows. While it lives the
// desktop knows them (TDesktop::MainForm() and the others); it creates them
// in a fixed order (the main window first, which connects the repository
// while it is created) and frees them in reverse, after which the desktop
// knows none.

#include <memory>

class TDesktop;
class TMainForm;
class TAboutForm;
class TAddCubeForm;
class TAdministrationForm;
class TConfigForm;
class TCubeIconsForm;
class TLoginForm;
class TQueryDesignerDialog;
class TQueryDesignerForm;
class TQueryEditorForm;
class TSplashForm;

class TDesktopWindows {
 public:
  // Creates the windows in order: main window, settings dialog, add-cube
  // dialog, fact-source editor, about window, query designer window,
  // relation dialog, cube icon picker, login dialog, splash window,
  // administration window. An error of a window's creation handler is shown
  // by the program-wide handler, and the window exists all the same.
  explicit TDesktopWindows(TDesktop& Desktop);
  ~TDesktopWindows();
  TDesktopWindows(const TDesktopWindows&) = delete;
  TDesktopWindows& operator=(const TDesktopWindows&) = delete;

 private:
  TDesktop& FDesktop;
  std::unique_ptr<TMainForm> FMainForm;
  std::unique_ptr<TConfigForm> FConfigForm;
  std::unique_ptr<TAddCubeForm> FAddCubeForm;
  std::unique_ptr<TAboutForm> FAboutForm;
  std::unique_ptr<TQueryEditorForm> FQueryEditorForm;
  std::unique_ptr<TQueryDesignerForm> FQueryDesignerForm;
  std::unique_ptr<TQueryDesignerDialog> FQueryDesignerDialog;
  std::unique_ptr<TCubeIconsForm> FCubeIconsForm;
  std::unique_ptr<TLoginForm> FLoginForm;
  std::unique_ptr<TSplashForm> FSplashForm;
  std::unique_ptr<TAdministrationForm> FAdministrationForm;
};
