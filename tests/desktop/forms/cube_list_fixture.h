#pragma once
// A local program whose repository holds groups of several rights, their
// users and cubes, logged in through the real login dialog; the main
// window's cube list and actions as a user meets them.

#include <QListWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/desktop/forms/desktop_fixture.h"

namespace plxtest {

// The password of every fixture user but admin.
inline const char* const kUserPassword = "Us3r-pass";

class CubeListTest : public DesktopTest {
 protected:
  // Groups: 10 "Viewers" (view), 11 "Creators" (create, view, drop),
  // 12 "Editors" (edit, view), 13 "Old" (passive, view). Users viewer,
  // creator and editor in the groups of their names. Data sources 1
  // "Orders" and 2 "Visits"; cubes Sales, Sample, Visa, O'Hara on 1 and
  // Orphan on a missing source; Viewers hold Sales and Orphan, Creators
  // hold Sales and Visa.
  void MakeCubeProgram() {
    MakeLocalProgram();
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("DELETE FROM CubeInfos");
    c.ExecSQL(
        "INSERT INTO FactSources (FactSourceID, Name, SqlQuery) VALUES (2, 'Visits', "
        "'SELECT 2')");
    c.ExecSQL(
        "INSERT INTO CubeInfos (AutoID, CubeID, CubeDescription, FactSourceID, CubeIcon) VALUES "
        "(1, 'Sales', 'Sales by month', 1, 3), (2, 'Sample', 'A sample', 1, NULL), "
        "(3, 'Visa', 'Card payments', 1, 0), (4, 'O''Hara', 'Quoted', 1, 0), "
        "(5, 'Orphan', 'no source', 9, 0)");
    c.ExecSQL(
        "INSERT INTO UserGroups (ID, ViewCube, DropCube, CreateCube, EditCube, IsAdmin, Name, "
        "Status) VALUES (10, 1, 0, 0, 0, 0, 'Viewers', 0), (11, 1, 1, 1, 0, 0, 'Creators', 0), "
        "(12, 1, 0, 0, 1, 0, 'Editors', 0), (13, 1, 0, 0, 0, 0, 'Old', 1)");
    const std::string hash = UserHash();
    plat::db::Params p;
    p.Set("Hash", hash);
    c.ExecSQL(
        "INSERT INTO Users (ID, UserGroupsID, Password, Username, Name, Lastname, Status) VALUES "
        "(20, 10, :Hash, 'viewer', 'Vi', 'Ewer', 0), (21, 11, :Hash, 'creator', 'Cre', 'Ator', 0), "
        "(22, 12, :Hash, 'editor', 'Ed', 'Itor', 0)",
        p);
    c.ExecSQL(
        "INSERT INTO UserGroupsCubes (UserGroupsId, CubeId) VALUES (10, 1), (10, 5), (11, 1), "
        "(11, 3)");
  }

  static const std::string& UserHash() {
    static const std::string hash = HashUserPassword(kUserPassword);
    return hash;
  }

  // Starts the program and logs the user in (the splash closed at once).
  void LogIn(const std::string& user) {
    Start();
    CloseSplash();
    TypeLogin(user, user == "admin" ? kAdminPassword : kUserPassword);
    ShowMain();
    ASSERT_NE(Desktop->CurrentUser, nullptr) << user;
  }

  // Gives the control the focus as a click would (the window active first).
  void FocusOn(QWidget* w) {
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    w->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(w->hasFocus());
  }

  TMainForm& Main() { return *Desktop->MainForm(); }
  QListWidget* List() { return control<QListWidget>(Desktop->MainForm(), "lvCubes"); }
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (int i = 0; i < List()->count(); ++i) out.push_back(List()->item(i)->text().toStdString());
    return out;
  }
  // Selects the items of these captions (and no other).
  void Select(const std::vector<std::string>& names) {
    List()->clearSelection();
    for (int i = 0; i < List()->count(); ++i) {
      QListWidgetItem* item = List()->item(i);
      if (std::find(names.begin(), names.end(), item->text().toStdString()) != names.end()) {
        item->setSelected(true);
        List()->setCurrentItem(item, QItemSelectionModel::Select);
      }
    }
  }
  // Rows of the repository's cube table by name, in key order.
  std::vector<std::string> CubeRows() {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    plat::db::Query q(&c, "SELECT CubeID FROM CubeInfos ORDER BY AutoID");
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) out.push_back(q.FieldAt(0).AsString());
    return out;
  }
  std::int64_t Count(const std::string& sql) {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    plat::db::Query q(&c, sql);
    q.Open();
    return q.FieldAt(0).Value().AsInt64();
  }
};

}  // namespace plxtest
