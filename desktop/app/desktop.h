#pragma once
// The desktop program's shared state: the process settings it runs with,
// the repository session (Repository(): the connection, its tables and the
// cube records), the session of the logged-in user (CurrentUser: nothing
// until the first successful login), the messages and settings files, and
// which window is which while the window factory
// (desktop/program/desktop_windows.h) holds the program-wide windows. The
// windows use it; it includes none of them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "repository/global.h"
#include "repository/user_session.h"

class TMainForm;
class TMainWindow;
class TAboutForm;
class TAddCubeForm;
class TAdministrationForm;
class TConfigForm;
class TCubeIconsForm;
class TDesktopWindows;
class TLoginForm;
class TQueryDesignerDialog;
class TQueryDesignerForm;
class TQueryEditorForm;
class TSplashForm;
class TMessages;
class TRepositorySession;
namespace plat {
class IniFile;
}
namespace plat::os {
struct OwnFile;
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

  // The repository the program works on, for its whole run (the main window
  // connects it while it is created, and again when the settings change).
  TRepositorySession& Repository() const { return *FRepository; }

  // The program-wide windows while the window factory holds them (nothing
  // before and after). MainWindow is the main window as the other windows
  // use it.
  TMainForm* MainForm() const { return FWindows.MainForm; }
  TMainWindow* MainWindow() const { return FWindows.MainWindow; }
  TConfigForm* ConfigForm() const { return FWindows.ConfigForm; }
  TAddCubeForm* AddCubeForm() const { return FWindows.AddCubeForm; }
  TAboutForm* AboutForm() const { return FWindows.AboutForm; }
  TCubeIconsForm* CubeIconsForm() const { return FWindows.CubeIconsForm; }
  TAdministrationForm* AdministrationForm() const { return FWindows.AdministrationForm; }
  TQueryEditorForm* QueryEditorForm() const { return FWindows.QueryEditorForm; }
  TQueryDesignerForm* QueryDesignerForm() const { return FWindows.QueryDesignerForm; }
  TQueryDesignerDialog* QueryDesignerDialog() const { return FWindows.QueryDesignerDialog; }
  TLoginForm* LoginForm() const { return FWindows.LoginForm; }
  TSplashForm* SplashForm() const { return FWindows.SplashForm; }

  TMessages& Messages() const;
  // The program settings file (Pellandrix.ini) in the program folder.
  std::string ProgramIniFile() const;
  // Changes the program settings file: read, changed by `Change`, written
  // through a temporary file renamed over it, mode 0600.
  void UpdateProgramIni(const std::function<void(plat::IniFile&)>& Change) const;
  // The same for any settings file of the program.
  static void UpdateIniFile(const std::string& Path,
                            const std::function<void(plat::IniFile&)>& Change);
  // The files the program's save dialogs refuse to write over while this
  // desktop exists (with those the process holds open): its settings files,
  // the language file, the local repository and the database the server
  // settings name when it is a SQLite file, each with its journal files.
  std::vector<plat::os::OwnFile> OwnFiles() const;

 private:
  friend class TDesktopWindows;  // makes the windows known, and unknown again

  struct TWindows {
    TMainForm* MainForm = nullptr;
    TMainWindow* MainWindow = nullptr;
    TConfigForm* ConfigForm = nullptr;
    TAddCubeForm* AddCubeForm = nullptr;
    TAboutForm* AboutForm = nullptr;
    TQueryEditorForm* QueryEditorForm = nullptr;
    TQueryDesignerForm* QueryDesignerForm = nullptr;
    TQueryDesignerDialog* QueryDesignerDialog = nullptr;
    TCubeIconsForm* CubeIconsForm = nullptr;
    TLoginForm* LoginForm = nullptr;
    TSplashForm* SplashForm = nullptr;
    TAdministrationForm* AdministrationForm = nullptr;
  };
  TWindows FWindows;
  std::unique_ptr<TRepositorySession> FRepository;
};

// Loads the pivot grid's texts of the current language into the engine's
// string store: "Grid_" + code + ".xml" of the program folder (a missing
// file changes nothing).
void LoadGridTexts(const TGlobal& Settings);

// "v<major>.<minor>.<release> build <build>" of the running program.
std::string GetVersionText();
// The version text of four numbers.
std::string FormatVersionText(int Major, int Minor, int Release, int Build);
