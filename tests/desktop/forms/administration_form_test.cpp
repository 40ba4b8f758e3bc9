// The administration window on a real local repository with the real
// widgets: groups and users inserted through the data-set actions, names
// that another row bears in any letters refused with both names, passwords
// stored as hashes and never shown, and the cube assignments of the active
// groups.

#include "desktop/forms/administration_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "repository/password_hash.h"
#include "tests/desktop/forms/control_table.h"
#include "tests/desktop/forms/cube_list_fixture.h"

namespace {

using plat::widgets::mrYes;
using plat::widgets::testing::TMessageCapture;
using plxtest::control;
using plxtest::CubeListTest;
using plxtest::onModal;
using plxtest::TForm;

// Runs on the cube-list fixture and adds short ways to the window, its actions and the repository
// file. Admin() and Act() go through Desktop at each call, so Desktop must be set up before either
// is used.
class AdministrationTest : public CubeListTest {
 protected:
  TAdministrationForm& Admin() { return *Desktop->AdministrationForm(); }
  // Finds an action by its object name. An unknown name gives null, and the tests trigger the
  // result without a check, so the names here must follow those in the control table.
  QAction* Act(const char* name) { return Admin().findChild<QAction*>(name); }
  // Runs `Fn` inside the window's modal showing from the main window's action.
  void InAdministration(std::function<void(TAdministrationForm&)> Fn) {
    // The trigger below returns after the window has closed, so the handler has to be registered
    // first and can report back through this local variable.
    bool shown = false;
    onModal("AdministrationForm", [&](TForm& f) {
      shown = true;
      Fn(static_cast<TAdministrationForm&>(f));
      // Ends the modal showing. An ASSERT that fails inside `Fn` returns from `Fn` alone, so this
      // line still runs and the trigger can return.
      f.Close();
    });
    Main().Action("actAdministration")->trigger();
    // Without this check a window that did not open would skip all the expectations in `Fn`, and
    // the test could still pass.
    EXPECT_TRUE(shown);
  }
  // Reads through a connection of its own, so the answer is what the repository file holds and not
  // what the window's tables have in memory. It gives the first column of the first row; no row at
  // all gives "", the same as an empty value.
  std::string Text(const std::string& sql) {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    plat::db::Query q(&c, sql);
    q.Open();
    return q.Eof() ? "" : q.FieldAt(0).AsString();
  }
};

// Keeps the order of the rows, so a comparison with the result checks the order of the list as
// well as its content.
std::vector<std::string> Texts(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Every text a widget of the window shows or holds, the grid's cells included.
std::vector<QString> AllTexts(QWidget& w) {
  std::vector<QString> out;
  // text() gives the real content of an input even where the screen shows dots, so a hash loaded
  // into the password box would be found here. findChildren() searches all levels, which takes in
  // the pages that are not in front.
  for (QLineEdit* e : w.findChildren<QLineEdit*>()) out.push_back(e->text());
  for (QLabel* l : w.findChildren<QLabel*>()) out.push_back(l->text());
  for (QComboBox* c : w.findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i));
  for (QTableView* t : w.findChildren<QTableView*>()) {
    QAbstractItemModel* m = t->model();
    // A view that has been given no model has no cells to read.
    if (m == nullptr) continue;
    for (int r = 0; r < m->rowCount(); ++r)
      for (int c = 0; c < m->columnCount(); ++c) out.push_back(m->index(r, c).data().toString());
  }
  return out;
}

TEST_F(AdministrationTest, AdministrationControls) {
  MakeCubeProgram();
  Start();
  // Each row gives an object name, a widget class and a caption. The window is not opened modally
  // for this; Start() is enough for Admin() to hand it out.
  plxtest::ExpectTable(Admin(), "Administration",
                       {{"pgMain", "QTabWidget", ""},
                        {"tabUserGroups", "QWidget", "User Groups"},
                        {"txtUGName", "QLineEdit", ""},
                        {"chkIsAdmin", "QCheckBox", "Superuser"},
                        {"cmbUserGroupsStatus", "QComboBox", ""},
                        {"grpCubeRights", "QGroupBox", "Cube Rights"},
                        {"chkCreateCube", "QCheckBox", "Create"},
                        {"chkEditCube", "QCheckBox", "Edit"},
                        {"chkDropCube", "QCheckBox", "Drop"},
                        {"chkViewCube", "QCheckBox", "View"},
                        {"tabUsers", "QWidget", "Users"},
                        {"txtUsername", "QLineEdit", ""},
                        {"txtName", "QLineEdit", ""},
                        {"txtLastname", "QLineEdit", ""},
                        {"txtPassword", "QLineEdit", ""},
                        {"cmbUserGroups", "QComboBox", ""},
                        {"cmbUserStatus", "QComboBox", ""},
                        {"tabGroupsCubes", "QWidget", "Groups Cubes"},
                        {"cmbCubeGroups", "QComboBox", ""},
                        {"lstAvailable", "QListWidget", ""},
                        {"lstAssigned", "QListWidget", ""},
                        {"lblAvailable", "QLabel", "Available"},
                        {"lblAssigned", "QLabel", "Assigned"},
                        {"btnAdd", "QPushButton", "Add"},
                        {"btnRem", "QPushButton", "Del"},
                        {"tlbGridControls", "QToolBar", ""},
                        {"DBDataGrid", "QTableView", ""},
                        {"btnClose", "QPushButton", "Close"},
                        {"DatasetInsert1", "QAction", "&Insert"},
                        {"DatasetEdit1", "QAction", "&Edit"},
                        {"DatasetDelete1", "QAction", "&Delete"},
                        {"DatasetPost1", "QAction", "P&ost"},
                        {"DatasetCancel1", "QAction", "&Cancel"}});
  auto* status = control<QComboBox>(&Admin(), "cmbUserGroupsStatus");
  // The order of the two items matters, not just their texts: the group test below picks index 1
  // and then finds Status = 1 in the table.
  EXPECT_EQ(status->itemText(0), "Active");
  EXPECT_EQ(status->itemText(1), "Pasive");
}

// Builds the refusal as the window words it, the typed name in its own letters and the stored one
// in its own. For "VIEWERS" against the group "Viewers" the second line reads: The name "VIEWERS"
// is taken: the user group "Viewers" bears it.
std::string TakenMessage(const std::string& Typed, const std::string& What,
                         const std::string& Stored) {
  return "This record already exists (duplicate key field)!\r\nThe name \"" + Typed +
         "\" is taken: the " + What + " \"" + Stored + "\" bears it.";
}

// One showing of the window carries a blank insert, a refused insert, a good insert, a refused
// rename and a rename in letter case. The counts at the end then prove what reached the file.
TEST_F(AdministrationTest, AGroupNameAnotherGroupBearsInAnyLettersIsRefusedByName) {
  MakeCubeProgram();
  LogIn("admin");
  InAdministration([&](TAdministrationForm& a) {
    plat::db::Table& groups = a.UserGroupsTable();
    EXPECT_FALSE(a.txtUGName->isEnabled());  // browse: the inputs are off
    Act("DatasetInsert1")->trigger();
    EXPECT_TRUE(a.txtUGName->isEnabled());
    // A blank name is painted and nothing is written.
    Act("DatasetPost1")->trigger();
    EXPECT_EQ(groups.State(), plat::db::TableState::Insert);
    // A taken name: the message names both, the row stays in the edit with
    // what was typed.
    const auto refused = [&](const char* Typed, const char* Stored, plat::db::TableState State) {
      // Typing goes in at the cursor, so the text left by the step before must be selected first
      // for the new name to replace it.
      a.txtUGName->selectAll();
      QTest::keyClicks(a.txtUGName, Typed);
      // Lives for one call of the lambda, so each refusal is measured alone. Comparing with a list
      // of one text also proves that the message came once.
      TMessageCapture capture;
      Act("DatasetPost1")->trigger();
      EXPECT_EQ(capture.Texts(),
                std::vector<std::string>{TakenMessage(Typed, "user group", Stored)});
      // A refused post must leave the table in the mode it was in, Insert for the new row and Edit
      // for the rename, so that the user can correct the name and post again.
      EXPECT_EQ(groups.State(), State);
      EXPECT_EQ(a.txtUGName->text(), Typed);
    };
    refused("admin", "ADMIN", plat::db::TableState::Insert);
    // Goes on in the insert that was just refused: the same row gets a free name and is posted.
    a.txtUGName->selectAll();
    QTest::keyClicks(a.txtUGName, "Auditors");
    // Two of the rights are set and the others left alone, so the query at the end can tell a
    // right stored in the wrong column from a correct one.
    a.chkViewCube->setChecked(true);
    a.chkDropCube->setChecked(true);
    a.cmbUserGroupsStatus->setCurrentIndex(1);
    Act("DatasetPost1")->trigger();
    EXPECT_FALSE(groups.InEditMode());
    // A rename onto another group's name is refused too; a group keeps its
    // own name in other letters.
    ASSERT_TRUE(groups.Locate("Name", plat::Variant("Auditors")));
    // Edit works on the current row, which is why the new group is located first.
    Act("DatasetEdit1")->trigger();
    refused("VIEWERS", "Viewers", plat::db::TableState::Edit);
    a.txtUGName->selectAll();
    // "AUDITORS" equals the stored "Auditors" but for letter case, so a comparison that did not
    // leave out the row being edited would refuse it.
    QTest::keyClicks(a.txtUGName, "AUDITORS");
    TMessageCapture none;
    Act("DatasetPost1")->trigger();
    EXPECT_TRUE(none.Messages().empty());
    EXPECT_FALSE(groups.InEditMode());
  });
  // lower() finds a second row in any spelling. A count of 1 means that the refused "admin" was
  // not written next to "ADMIN".
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroups WHERE lower(Name) = 'admin'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroups WHERE lower(Name) = 'viewers'"), 1);
  // All the conditions must hold in one row: the renamed group with View and Drop set, the other
  // rights off and the second status stored as 1.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroups WHERE Name = 'AUDITORS' AND ViewCube = 1 AND "
                  "DropCube = 1 AND CreateCube = 0 AND EditCube = 0 AND IsAdmin = 0 AND "
                  "Status = 1"),
            1);
}

TEST_F(AdministrationTest, PasswordsAreStoredAsHashesAndNeverShown) {
  MakeCubeProgram();
  LogIn("admin");
  // Read before the window opens. It serves twice: as a text that must not appear in any widget,
  // and as the value the stored password must still have after the edit.
  const std::string before = Text("SELECT Password FROM Users WHERE Username = 'viewer'");
  InAdministration([&](TAdministrationForm& a) {
    a.pgMain->setCurrentWidget(a.tabUsers);
    // A new user needs a password.
    Act("DatasetInsert1")->trigger();
    QTest::keyClicks(a.txtUsername, "auditor");
    QTest::keyClicks(a.txtName, "Au");
    QTest::keyClicks(a.txtLastname, "Ditor");
    a.cmbUserGroups->setCurrentIndex(a.cmbUserGroups->findText("Viewers"));
    // setCurrentIndex() does not emit activated(), which Qt sends for a choice made by the user,
    // so the test has to emit it to stand for a real pick.
    emit a.cmbUserGroups->activated(a.cmbUserGroups->currentIndex());
    Act("DatasetPost1")->trigger();
    // The post without a password leaves the row in Insert with the other inputs filled, so typing
    // the password is all that the second post needs.
    EXPECT_EQ(a.UsersTable().State(), plat::db::TableState::Insert);
    QTest::keyClicks(a.txtPassword, "S3cret-typed");
    Act("DatasetPost1")->trigger();
    EXPECT_FALSE(a.UsersTable().InEditMode());
    // An edit with the box left empty keeps the stored hash.
    ASSERT_TRUE(a.UsersTable().Locate("Username", plat::Variant("viewer")));
    Act("DatasetEdit1")->trigger();
    // The viewer has a stored hash, yet the box comes up empty. An empty box therefore has to mean
    // "unchanged" when the row is posted.
    EXPECT_EQ(a.txtPassword->text(), "");
    a.txtLastname->selectAll();
    QTest::keyClicks(a.txtLastname, "Changed");
    Act("DatasetPost1")->trigger();
    EXPECT_FALSE(a.UsersTable().InEditMode());
    // A user name in other letters is refused.
    Act("DatasetInsert1")->trigger();
    QTest::keyClicks(a.txtUsername, "VIEWER");
    QTest::keyClicks(a.txtName, "V");
    QTest::keyClicks(a.txtLastname, "W");
    QTest::keyClicks(a.txtPassword, "another-1");
    // The other inputs are all filled, so the user name is the one reason left to refuse the post.
    a.cmbUserGroups->setCurrentIndex(0);
    emit a.cmbUserGroups->activated(0);
    TMessageCapture capture;
    Act("DatasetPost1")->trigger();
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{TakenMessage("VIEWER", "user", "viewer")});
    EXPECT_EQ(a.UsersTable().State(), plat::db::TableState::Insert);
    // The refused row is given up here, so the loop below walks over stored users and not over a
    // half-made one.
    Act("DatasetCancel1")->trigger();
    // No text of the window holds a password or a stored hash.
    for (int row = 1; row <= a.UsersTable().RecordCount(); ++row) {
      // Record numbers run from 1 to RecordCount(). Moving the table brings each user in turn into
      // the inputs, so the search covers what the window shows for each of them.
      a.UsersTable().SetRecNo(row);
      for (const QString& t : AllTexts(a)) {
        EXPECT_FALSE(t.contains("S3cret-typed"));
        // Every string contains the empty one, so if the viewer were missing and `before` came
        // back as "", this would fail instead of passing without a real check.
        EXPECT_FALSE(t.contains(QString::fromStdString(before))) << t.toStdString();
        EXPECT_FALSE(t.contains(QString::fromStdString(plxtest::kAdminPassword)));
      }
    }
  });
  // The last name changed while the hash stayed the same to the letter, so the edit was written
  // and the empty password box did not touch the column.
  EXPECT_EQ(Text("SELECT Password FROM Users WHERE Username = 'viewer'"), before);
  EXPECT_EQ(Text("SELECT Lastname FROM Users WHERE Username = 'viewer'"), "Changed");
  const std::string stored = Text("SELECT Password FROM Users WHERE Username = 'auditor'");
  // Looks at the form of the stored value only. That it belongs to the typed password is shown by
  // the login at the end.
  EXPECT_TRUE(IsUserPasswordHash(stored));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Users WHERE lower(Username) = 'viewer'"), 1);
  // The new user logs in with the typed password.
  plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
  c.Open();
  // A session is made from the name and the plain password alone, so a result other than null
  // proves that the stored hash was taken from "S3cret-typed" and from nothing else.
  EXPECT_NE(CreateUserSession(c, "auditor", "S3cret-typed", *Settings), nullptr);
}

TEST_F(AdministrationTest, AssignmentsOfferActiveGroupsAndRefuseADoubleAssignment) {
  MakeCubeProgram();
  LogIn("admin");
  InAdministration([&](TAdministrationForm& a) {
    a.pgMain->setCurrentWidget(a.tabGroupsCubes);
    // The cubes page works with its two lists, so the grid shared by the other pages must be out
    // of sight.
    EXPECT_FALSE(a.DBDataGrid->isVisible());
    std::vector<std::string> groups;
    for (int i = 0; i < a.cmbCubeGroups->count(); ++i)
      groups.push_back(a.cmbCubeGroups->itemText(i).toStdString());
    // "Old" is passive.
    EXPECT_EQ(groups, (std::vector<std::string>{"ADMIN", "Viewers", "Creators", "Editors"}));
    a.cmbCubeGroups->setCurrentIndex(1);
    // Emitted by hand, as setCurrentIndex() alone would not count as a user's choice; the two
    // lists are read after it.
    emit a.cmbCubeGroups->activated(1);
    EXPECT_EQ(Texts(a.lstAssigned), (std::vector<std::string>{"Sales", "Orphan"}));
    EXPECT_EQ(Texts(a.lstAvailable), (std::vector<std::string>{"Sample", "Visa", "O'Hara"}));
    a.lstAvailable->setCurrentRow(1);  // Visa
    QTest::mouseClick(a.btnAdd, Qt::LeftButton);
    // The added cube goes to the end of the assigned list and leaves the available one, so a cube
    // stands in one list at a time.
    EXPECT_EQ(Texts(a.lstAssigned), (std::vector<std::string>{"Sales", "Orphan", "Visa"}));
    EXPECT_EQ(Texts(a.lstAvailable), (std::vector<std::string>{"Sample", "O'Hara"}));
    TMessageCapture capture;
    // The list no longer offers Visa, so the double assignment is tried by a direct call. Both
    // names are in other letters than the stored ones and must still find the same cube and group.
    a.AssignCube("VISA", "viewers");
    EXPECT_EQ(capture.Texts(),
              std::vector<std::string>{"This record already exists (duplicate key field)!"});
    a.lstAssigned->setCurrentRow(0);  // Sales
    QTest::mouseClick(a.btnRem, Qt::LeftButton);
    EXPECT_EQ(Texts(a.lstAssigned), (std::vector<std::string>{"Orphan", "Visa"}));
  });
  // The group starts with Sales and Orphan, gains Visa and loses Sales: 2 + 1 - 1 = 2. A double
  // assignment that slipped through would make it 3.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE UserGroupsId = 10"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE UserGroupsId = 10 AND CubeId = 3"),
            1);
}

TEST_F(AdministrationTest, GroupsWhoseNamesDifferInLetterCaseEachGetTheirOwnAssignments) {
  // Two groups another program made, named alike but for letter case.
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    // Written by SQL because the window itself refuses a name that differs in letter case alone.
    // Status 0 is the active one, which the group list needs in order to offer them.
    c.ExecSQL(
        "INSERT INTO UserGroups (ID, ViewCube, DropCube, CreateCube, EditCube, IsAdmin, Name, "
        "Status) VALUES (30, 1, 0, 0, 0, 0, 'Team', 0), (31, 1, 0, 0, 0, 0, 'TEAM', 0)");
    // Gives a cube to the second group alone, so that a mix-up of the two shows at once in the
    // lists.
    c.ExecSQL("INSERT INTO UserGroupsCubes (UserGroupsId, CubeId) VALUES (31, 2)");
  }
  LogIn("admin");
  InAdministration([&](TAdministrationForm& a) {
    a.pgMain->setCurrentWidget(a.tabGroupsCubes);
    // The two names are the same but for case, so a search that ignored case could give one index
    // for both.
    const int team = a.cmbCubeGroups->findText("Team", Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int upper = a.cmbCubeGroups->findText("TEAM", Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText() gives -1 for a text it does not find, and the steps below need two real rows.
    ASSERT_GE(team, 0);
    ASSERT_GE(upper, 0);
    // The second one's list is its own.
    a.cmbCubeGroups->setCurrentIndex(upper);
    emit a.cmbCubeGroups->activated(upper);
    EXPECT_EQ(Texts(a.lstAssigned), std::vector<std::string>{"Sample"});
    a.cmbCubeGroups->setCurrentIndex(team);
    emit a.cmbCubeGroups->activated(team);
    // "Team" has no cubes, while "TEAM" has Sample. A lookup by name without regard to case could
    // show Sample here as well.
    EXPECT_TRUE(Texts(a.lstAssigned).empty());
    // Adding and removing in the first touches the first only.
    a.lstAvailable->setCurrentRow(0);  // Sales
    QTest::mouseClick(a.btnAdd, Qt::LeftButton);
    EXPECT_EQ(Texts(a.lstAssigned), std::vector<std::string>{"Sales"});
    a.cmbCubeGroups->setCurrentIndex(upper);
    emit a.cmbCubeGroups->activated(upper);
    a.lstAssigned->setCurrentRow(0);  // Sample
    QTest::mouseClick(a.btnRem, Qt::LeftButton);
    EXPECT_TRUE(Texts(a.lstAssigned).empty());
    // A name spelt as one of them finds that one.
    a.AssignCube("Visa", "TEAM");
  });
  // "Team" (30) gained Sales, cube 1, and has that one row. "TEAM" (31) began with cube 2, lost it
  // and gained Visa, cube 3, so it ends with one row too.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE UserGroupsId = 30 AND CubeId = 1"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE UserGroupsId = 30"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE UserGroupsId = 31"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE UserGroupsId = 31 AND CubeId = 3"),
            1);
}

// The Close button and Escape end the window; a row being typed is dropped,
// and the window opens again browsing.
TEST_F(AdministrationTest, TheCloseButtonAndEscapeEndTheWindowAndDropAnUnpostedRow) {
  MakeCubeProgram();
  LogIn("admin");
  // The second pass also checks the first: its window must open with the inputs off, although the
  // first one was closed in the middle of an insert.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Close");
    // InAdministration() is not used because it closes the window itself, and here the way it
    // closes is what is tested.
    bool shown = false;
    bool closed = false;
    onModal("AdministrationForm", [&](TForm& f) {
      shown = true;
      auto& a = static_cast<TAdministrationForm&>(f);
      EXPECT_FALSE(a.txtUGName->isEnabled());
      Act("DatasetInsert1")->trigger();
      // Return and Escape are sent to this input, as they would be for a user who is still typing
      // in it.
      a.txtUGName->setFocus();
      QTest::keyClicks(a.txtUGName, "Half typed");
      // Return in the input posts nothing and keeps the window.
      QTest::keyClick(a.txtUGName, Qt::Key_Return);
      EXPECT_TRUE(a.isVisible());
      if (escape)
        QTest::keyClick(a.txtUGName, Qt::Key_Escape);
      else
        QTest::mouseClick(control<QPushButton>(&f, "btnClose"), Qt::LeftButton);
      closed = !a.isVisible();
      // If the button or the key did not end the window, it is closed here, so the test fails on
      // `closed` below instead of waiting in the modal showing.
      if (!closed) f.Close();
    });
    Main().Action("actAdministration")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Admin().UserGroupsTable().InEditMode());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroups WHERE Name = 'Half typed'"), 0);
  }
}

TEST_F(AdministrationTest, TheWindowOpensWhollyOnTheScreen) {
  MakeCubeProgram();
  LogIn("admin");
  // Left last time near the bottom right, and taller than the screen.
  QScreen* screen = Admin().screen();
  ASSERT_NE(screen, nullptr);
  const QRect free = screen->availableGeometry();
  // The window is 640 wide but starts 200 from the right edge, and it is 100 taller than the free
  // area. Moving it is not enough; it has to be made smaller too.
  Admin().move(free.right() - 200, free.bottom() - 100);
  Admin().resize(640, free.height() + 100);
  InAdministration([&](TAdministrationForm& a) {
    // frameGeometry() includes the title bar and borders, so these must lie on the screen as well
    // as the content.
    EXPECT_TRUE(free.contains(a.frameGeometry()))
        << a.frameGeometry().x() << "," << a.frameGeometry().y() << " " << a.frameGeometry().width()
        << "x" << a.frameGeometry().height() << " in " << free.width() << "x" << free.height();
  });
}

TEST_F(AdministrationTest, OnlyAnAdministratorOpensTheWindow) {
  MakeCubeProgram();
  LogIn("creator");
  // Made visible by hand so that the trigger puts the check behind the action to the test, and not
  // merely the hiding of the menu item.
  Main().Action("actAdministration")->setVisible(true);
  Main().Action("actAdministration")->trigger();
  // No handler was registered with onModal(), so a window that did open would be listed here as
  // unexpected.
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
}

}  // namespace
