#pragma once
// The desktop program's shared state: the process settings it runs with,
// the session of the logged-in user (CurrentUser: nothing until the first
// successful login) and the program-wide windows, created in a fixed order
// (the main window first, which connects the repository while it is
// created) and freed in reverse.

#include <functional>
#include <memory>
#include <string>

#include "repository/global.h"
#include "repository/user_session.h"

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
class TMessages;
namespace plat {
class IniFile;
}

class TDesktop {
 public:
  // The settings stay the caller's; the application (when one runs) shows
  // their message texts.
  explicit TDesktop(TGlobal& Settings);
  ~TDesktop();
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

  TGlobal& Settings;
  std::unique_ptr<TUserInfo> CurrentUser;

  // Creates the windows in order: main window, settings dialog, add-cube
  // dialog, fact-source editor, about window, query designer window,
  // relation dialog, cube icon picker, login dialog, splash window,
  // administration window. An error of a window's creation handler is shown
  // by the program-wide handler, and the window exists all the same.
  void CreateWindows();

  TMainForm* MainForm() const { return FMainForm.get(); }
  TConfigForm* ConfigForm() const { return FConfigForm.get(); }
  TAddCubeForm* AddCubeForm() const { return FAddCubeForm.get(); }
  TAboutForm* AboutForm() const { return FAboutForm.get(); }
  TCubeIconsForm* CubeIconsForm() const { return FCubeIconsForm.get(); }
  TAdministrationForm* AdministrationForm() const { return FAdministrationForm.get(); }
  TQueryEditorForm* QueryEditorForm() const { return FQueryEditorForm.get(); }
  TQueryDesignerForm* QueryDesignerForm() const { return FQueryDesignerForm.get(); }
  TQueryDesignerDialog* QueryDesignerDialog() const { return FQueryDesignerDialog.get(); }
  TLoginForm* LoginForm() const { return FLoginForm.get(); }
  TSplashForm* SplashForm() const { return FSplashForm.get(); }

  TMessages& Messages() const;
  // The program settings file (Pellandrix.ini) and the server settings file
  // (Pellandrix.xpn) in the program folder.
  std::string ProgramIniFile() const;
  std::string ServerSettingsFile() const;
  // Changes the program settings file: read, changed by `Change`, written
  // through a temporary file renamed over it, mode 0600.
  void UpdateProgramIni(const std::function<void(plat::IniFile&)>& Change) const;
  // The same for any settings file of the program.
  static void UpdateIniFile(const std::string& Path,
                            const std::function<void(plat::IniFile&)>& Change);

 private:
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

// Loads the pivot grid's texts of the current language into the engine's
// string store: "Grid_" + code + ".xml" of the program folder (a missing
// file changes nothing).
void LoadGridTexts(const TGlobal& Settings);

// "v<major>.<minor>.<release> build <build>" of the running program.
std::string GetVersionText();
// The version text of four numbers.
std::string FormatVersionText(int Major, int Minor, int Release, int Build);
