#pragma once
// A program folder of its own for each desktop test: the program settings
// file, the server settings file, a local repository file and a language
// file as a test writes them, the process settings loaded from it, and the
// desktop's windows created over it with the real widgets (offscreen).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>

#include "desktop/app/desktop.h"
#include "desktop/app/repository_session.h"
#include "desktop/forms/config_form.h"
#include "desktop/forms/login_form.h"
#include "desktop/forms/main_form.h"
#include "desktop/forms/splash_form.h"
#include "desktop/program/desktop_windows.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "repository/password_hash.h"
#include "repository/repository_schema.h"
#include "tests/platform/widgets/qt_app.h"

namespace plxtest {

using plat::widgets::TForm;
using plat::widgets::testing::control;
using plat::widgets::testing::onModal;

inline const char* const kAdminPassword = "Adm1n-initial";

// One hash for the run: each costs a password check's time.
inline const std::string& AdminHash() {
  static const std::string hash = HashUserPassword(kAdminPassword);
  return hash;
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plxtest::FreshQtApp();
    Dir = plat::CreateUniqueTempFolder("", "plx-desktop-");
  }
  void TearDown() override {
    Windows.reset();
    Desktop.reset();
    Settings.reset();
    plat::DeleteFolder(Dir);
  }

  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteIni(const std::string& text) { WriteFile(Dir + "Pellandrix.ini", text); }
  void WriteServerSettings(const std::string& kind, const std::string& host, int port,
                           const std::string& user, const std::string& password,
                           const std::string& database) {
    TDatabaseInfo info(8147);
    try {
      info.LoadFromFile(Dir + "Pellandrix.xpn");
    } catch (const std::exception&) {
      // a new file
    }
    info.DbType = kind;
    info.Host = host;
    info.Port = port;
    info.UserID = user;
    info.Password = password;
    info.Database = database;
    info.SaveChanges();
  }
  // The local repository file with its seeds, one data source and two cubes
  // (one of them without its data source).
  void MakeLocalRepository() {
    const std::unique_ptr<TGlobal> local = TGlobal::Load(Dir);
    plat::db::SqliteConnection c(local->LocalDbFilename);
    c.Open();
    CreateMissingRepositoryTables(c, "sqlite", "", *local, AdminHash());
    c.ExecSQL(
        "INSERT INTO FactSources (FactSourceID, Name, SqlQuery) VALUES (1, 'Orders', "
        "'SELECT 1')");
    c.ExecSQL(
        "INSERT INTO CubeInfos (CubeID, CubeDescription, FactSourceID) VALUES "
        "('Sales', 'Sales by month', 1), ('Orphan', 'no source', 9)");
  }
  // A local program: the repository file and server settings naming it.
  void MakeLocalProgram(const std::string& ini = "[Params]\nMode=0\n") {
    WriteIni(ini);
    MakeLocalRepository();
    WriteServerSettings("SQLite", "", 0, "", "", Dir + "Pellandrix.spn");
  }

  // Loads the settings and creates the windows (the main window connects).
  void Start() {
    Settings = TGlobal::Load(Dir);
    Desktop = std::make_unique<TDesktop>(*Settings);
    Windows = std::make_unique<TDesktopWindows>(*Desktop);
    plxtest::QtApp().SetMainForm(Desktop->MainForm());
  }
  // Shows the main window: splash, then the login loop.
  void ShowMain() { Desktop->MainForm()->Show(); }

  static void CloseSplash() {
    onModal("SplashForm", [](TForm& f) { f.Close(); });
  }
  static void TypeLogin(const std::string& user, const std::string& password) {
    onModal("LoginForm", [user, password](TForm& f) {
      QTest::keyClicks(control<QLineEdit>(&f, "txtUsername"), QString::fromStdString(user));
      QTest::keyClicks(control<QLineEdit>(&f, "txtPassword"), QString::fromStdString(password));
      QTest::mouseClick(control<QPushButton>(&f, "btnOK"), Qt::LeftButton);
    });
  }

  static int FileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }

  std::string Dir;
  std::unique_ptr<TGlobal> Settings;
  std::unique_ptr<TDesktop> Desktop;
  std::unique_ptr<TDesktopWindows> Windows;  // goes before the desktop
};

}  // namespace plxtest
