// The desktop's start: the repository connection of each data mode, the
// splash window, the login loop, the language switch and the program-wide
// error box, with the real windows (offscreen).

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QToolBar>
#include <filesystem>

#include "engine/cube/base/resources.h"
#include "platform/db/mysql.h"
#include "platform/rtl/ini_file.h"
#include "platform/widgets/controls.h"
#include "tests/desktop/forms/desktop_fixture.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

using plat::widgets::testing::TMessageCapture;
using plat::widgets::testing::UnexpectedModals;
using plxtest::control;
using plxtest::DesktopTest;
using plxtest::onModal;
using plxtest::TForm;

// Reads the rows in display order, so one comparison with a vector checks the number, the texts
// and the order together. An empty list gives an empty vector.
std::vector<std::string> Items(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Each row runs a whole start in a folder of its own: files are written first, then the dialog
// handler and the message answers are set up, then Start runs, as the dialog is modal and has to
// be answered from inside that call.
TEST_F(DesktopTest, SettingsThatCannotBeUsedAtStartUpOpenTheSettingsDialogWithTheReason) {
  struct TCase {
    // Serves as the trace label and as the folder name under root, so names must differ and be
    // valid in a path.
    const char* Name;
    int Mode;
    // Says whether Pellandrix.spn is made before the start. The same value is expected of the file
    // afterwards, so a start that made or removed it would fail.
    bool LocalRepository;
    // Kind, database; no kind: no server settings file.
    const char* Kind;
    // Gets the row's folder put in front of it when the settings are written, for the server kind
    // too.
    const char* Database;
    // A piece of the reason shown, looked up with find. The pieces about files begin at the file
    // name, as the folder before it differs from row to row.
    const char* Reason;
    // True in the rows where the local repository exists and only the server settings are lacking:
    // the dialog opens, yet the repository is connected.
    bool Connected;
    // The program offers to make the local repository (the server settings are fine).
    bool Offered;
  } cases[] = {
      {"no settings file", 0, true, nullptr, "", "Pellandrix.xpn", true, false},
      {"no kind", 0, true, "", "", "No database server is set", true, false},
      {"no such SQLite file", 1, false, "SQLite", "missing.db", "missing.db\" does not exist",
       false, false},
      {"no local repository", 0, false, "SQLite", "facts.db", "Pellandrix.spn\" does not exist",
       false, true},
      {"server down", 1, false, "MySql", "none", "cannot be reached", false, false},
  };
  // The fixture's helpers write into Dir, which changes with each row. The first value is kept to
  // build the row folders and is put back after the loop.
  const std::string root = Dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The program of the row before is let go before Dir moves to the next folder, so each start
    // begins with new objects and reads only its own row's files.
    Windows.reset();
    Desktop.reset();
    Dir = root + c.Name + "/";
    std::filesystem::create_directories(Dir);
    WriteIni("[Params]\nMode=" + std::to_string(c.Mode) + "\n");
    if (c.LocalRepository) MakeLocalRepository();
    // An empty facts.db is there in every row, so "no local repository" has nothing wrong but the
    // missing Pellandrix.spn. The name missing.db is never written, which is what its row needs.
    WriteFile(Dir + "facts.db", "");
    // Nothing listens on port 1 of the loopback address.
    if (c.Kind != nullptr) WriteServerSettings(c.Kind, "127.0.0.1", 1, "u", "p", Dir + c.Database);
    // Stays empty if the dialog never opens, and the search for the row's reason then fails.
    std::string reason;
    onModal("ConfigForm", [&](TForm& f) {
      auto* label = control<QLabel>(&f, "lblReason");
      EXPECT_TRUE(label->isVisible());
      reason = label->text().toStdString();
      QTest::mouseClick(control<QPushButton>(&f, "btnCancel"), Qt::LeftButton);
    });
    // The application object outlives the rows. Without this the flag set by Cancel in one row
    // would satisfy the Terminated check of the next.
    plxtest::QtApp().ResetTerminated();
    // A missing local repository is offered first (below); No leaves it missing.
    TMessageCapture capture({plat::widgets::mrNo});
    Start();
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    // The streamed front() is evaluated only when the expectation fails, that is when there is a
    // message to show.
    if (!c.Offered) {
      EXPECT_TRUE(capture.Messages().empty()) << capture.Messages().front().Text;
    } else {
      ASSERT_EQ(capture.Messages().size(), 1u);
      EXPECT_NE(capture.Messages()[0].Text.find("Create a new repository?"), std::string::npos);
    }
    EXPECT_EQ(Desktop->Repository().ConfigDatabase().Connected(), c.Connected);
    // Cancel ends the program; no database file was made on the way.
    EXPECT_TRUE(plxtest::QtApp().Terminated());
    // Opening a missing SQLite file normally creates it, so its absence shows that the name was
    // refused without being opened that way.
    EXPECT_FALSE(plat::FileExists(Dir + "missing.db"));
    EXPECT_EQ(plat::FileExists(Dir + "Pellandrix.spn"), c.LocalRepository);
    // A dialog the program opens by itself says why; one the user opens does not.
    onModal("ConfigForm", [](TForm& f) {
      EXPECT_FALSE(control<QLabel>(&f, "lblReason")->isVisible());
      f.Close();
    });
    // This is the second dialog of the row, opened the way a user does. The handler just above
    // answers it, the first one having been used up during Start.
    Desktop->MainForm()->ShowSettings();
  }
  Dir = root;
}

// One call of Start carries the whole path: settings dialog, refused file, accepted file,
// mismatched password, accepted password. All handlers are therefore registered before it.
TEST_F(DesktopTest, AFirstStartInAnEmptyFolderReachesANewRepositoryThroughTheSettingsDialog) {
  const std::string data = Dir + "data.db";
  int asked = 0;
  onModal("ConfigForm", [&](TForm& form) {
    auto& f = static_cast<TConfigForm&>(form);
    // Index 3 is the kind whose database is a file, opened below with SqliteConnection. Mode index
    // 1 is what ends up as Mode=1 in the settings file.
    f.cmbDatabaseType->setCurrentIndex(3);
    f.cmbDatabase->setEditText(QString::fromStdString(data));
    f.cmbMode->setCurrentIndex(1);
    // No to the new file keeps the dialog open; Yes makes it.
    {
      // The block ends this capture before the next one starts, so No answers the first click and
      // Yes the second.
      TMessageCapture no({plat::widgets::mrNo});
      QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
      asked += static_cast<int>(no.Messages().size());
      ASSERT_EQ(no.Messages().size(), 1u);
      EXPECT_NE(no.Messages()[0].Text.find("data.db\" does not exist"), std::string::npos);
    }
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(plat::FileExists(data));
    TMessageCapture yes({plat::widgets::mrYes});
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
    // Each click asks once, so the sum is 1 + 1 = 2. A second question after Yes, or none at all,
    // would change it.
    asked += static_cast<int>(yes.Messages().size());
  });
  // The new repository's administrator gets a password of the user's
  // choosing: two different entries are refused first.
  const std::string chosen = "New-admin-pass-7";
  int painted = 0;
  // The two handlers share a form name and are used in the order of registration: this one leaves
  // entries that differ, the next one finds the result of that.
  onModal("AdminPasswordForm", [&](TForm& f) {
    QTest::keyClicks(control<QLineEdit>(&f, "txtPassword"), QString::fromStdString(chosen));
    QTest::keyClicks(control<QLineEdit>(&f, "txtConfirm"), "typo");
    QTest::mouseClick(control<QPushButton>(&f, "btnOK"), Qt::LeftButton);
  });
  onModal("AdminPasswordForm", [&](TForm& f) {
    auto* confirm = control<QLineEdit>(&f, "txtConfirm");
    // The colour is read before the edit is cleared and typed into again, while it still shows the
    // refusal. Only the confirmation is retyped; the password from the first try is still in its
    // edit.
    painted = confirm->palette().color(QPalette::Base) == plat::widgets::SalmonColor() ? 1 : 0;
    confirm->clear();
    QTest::keyClicks(confirm, QString::fromStdString(chosen));
    QTest::mouseClick(control<QPushButton>(&f, "btnOK"), Qt::LeftButton);
  });
  // Messages raised by the two clicks go to the captures inside the handler, so this outer one has
  // to stay empty.
  TMessageCapture capture;
  Start();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(painted, 1);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Messages().front().Text;
  EXPECT_FALSE(plxtest::QtApp().Terminated());
  EXPECT_TRUE(UnexpectedModals().empty()) << UnexpectedModals().front();
  // The server settings and mode were written; the repository is made and open.
  EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
  EXPECT_EQ(Settings->DataMode, dmServer);
  // Read from the file itself, so the mode is known to be stored and not just set in memory.
  EXPECT_EQ(plat::IniFile(Dir + "Pellandrix.ini").ReadString("Params", "Mode", ""), "1");
  // A new object loaded from the file shows what was written to disk, apart from what the running
  // program holds.
  TDatabaseInfo stored(8147);
  stored.LoadFromFile(Dir + "Pellandrix.xpn");
  EXPECT_EQ(stored.Database, data);
  {
    // A connection of the test's own looks past the program at the stored row. The block closes it
    // before the login goes on.
    plat::db::SqliteConnection c(data);
    plat::db::Query q(&c, "SELECT Password FROM PellandrixUsers WHERE Username = 'admin'");
    q.Open();
    EXPECT_TRUE(IsUserPasswordHash(q.FieldAt(0).AsString()));
    // Searches the raw bytes of the whole database file, so the plain password would be found in
    // any table or leftover page, not just in the column read above.
    EXPECT_EQ(ReadFile(data).find(chosen), std::string::npos);
  }
  // And the new user logs in there.
  CloseSplash();
  // Only prepares the answer: the login dialog opens inside ShowMain, so the typing has to be
  // arranged before that call.
  TypeLogin("admin", chosen);
  ShowMain();
  // Stops the test here if nobody is logged in, as the next line goes through the pointer.
  ASSERT_NE(Desktop->CurrentUser, nullptr);
  EXPECT_TRUE(Desktop->CurrentUser->UserGroup().IsAdmin);
}

// The mode is local and its repository is fine; only the server settings fail. The dialog must
// still come up, filled with the stored values and with the server page in front.
TEST_F(DesktopTest, StartUpWithUnreachableServerSettingsShowsTheSettingsDialogInLocalMode) {
  MakeLocalProgram();
  // Nothing listens on port 1 of the loopback address.
  WriteServerSettings("MySql", "127.0.0.1", 1, "nobody", "secret-never-shown", "none");
  bool shown = false;
  std::string passwordShown;
  onModal("ConfigForm", [&](TForm& f) {
    shown = true;
    auto* config = static_cast<TConfigForm*>(&f);
    EXPECT_EQ(config->cmbDatabaseType->currentText(), "MySql");
    EXPECT_EQ(config->txtPort->text(), "1");
    EXPECT_EQ(control<QTabWidget>(&f, "pgc1")->currentWidget()->objectName(),
              "tabServerConnection");
    // Index 2 is the third page, which must be hidden here.
    EXPECT_FALSE(control<QTabWidget>(&f, "pgc1")->isTabVisible(2));
    // The password is only in its masked edit.
    for (QLabel* l : f.findChildren<QLabel*>())
      EXPECT_EQ(l->text().indexOf("secret-never-shown"), -1);
    QTest::mouseClick(control<QPushButton>(&f, "btnCancel"), Qt::LeftButton);
  });
  Start();
  EXPECT_TRUE(shown);
  // The local file was opened, and Cancel ends the program.
  EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
  EXPECT_TRUE(plxtest::QtApp().Terminated());
}

// The file exists and is a valid database but lacks the program's tables. That must give one
// message, neither the offer to create a repository nor the end of the program.
TEST_F(DesktopTest, ARepositoryWithoutItsTablesIsAConfigurationErrorAndTheProgramGoesOn) {
  WriteIni("[Params]\nMode=0\n");
  // The temporary connection creates the file and is closed at the end of the statement, before
  // the program opens it.
  plat::db::SqliteConnection(Dir + "Pellandrix.spn").ExecSQL("CREATE TABLE Other (x int)");
  // The server settings name the same existing file, so they give no reason of their own for a
  // dialog.
  WriteServerSettings("SQLite", "", 0, "", "", Dir + "Pellandrix.spn");
  TMessageCapture capture;
  Start();
  ASSERT_EQ(capture.Messages().size(), 1u);
  // The text, then the reason on a line of its own.
  EXPECT_EQ(capture.Messages()[0].Text.rfind("Configuration error\r\n", 0), 0u);
  EXPECT_NE(capture.Messages()[0].Text.find("CubeInfos"), std::string::npos)
      << capture.Messages()[0].Text;
  EXPECT_EQ(capture.Messages()[0].Caption, "Error");
  EXPECT_EQ(capture.Messages()[0].Icon, plat::widgets::TMsgIcon::Warning);
  // What was opened stays open; the program is not ended.
  EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
  EXPECT_FALSE(plxtest::QtApp().Terminated());
  EXPECT_EQ(Desktop->Repository().CubeList().Count(), 0);
}

// Yes to the offer makes the local repository: seeded, private to the user,
// and the administrator logs in with the settings' initial password, else
// with one the user chooses then.
TEST_F(DesktopTest, AMissingLocalRepositoryIsMadeWhenTheUserAgreesAndTheAdminLogsIn) {
  struct TCase {
    const char* Name;
    // True writes the administrator's hash to the settings file, and no password is asked for;
    // false leaves the line out, and the password dialog must come exactly once.
    bool HashInSettings;
  } cases[] = {{"initial password in the settings", true}, {"password chosen", false}};
  const std::string root = Dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Windows.reset();
    Desktop.reset();
    Dir = root + (c.HashInSettings ? "given/" : "chosen/");
    std::filesystem::create_directories(Dir);
    WriteIni(std::string("[Params]\nMode=0\n") +
             (c.HashInSettings ? "AdminPasswordHash=" + plxtest::AdminHash() + "\n" : ""));
    WriteFile(Dir + "facts.db", "");
    WriteServerSettings("SQLite", "", 0, "", "", Dir + "facts.db");
    const std::string chosen = "Chosen-admin-9";
    int asked = 0;
    // Registered in both rows, so that a dialog in the row with the hash would be counted and not
    // just hang the start. There the handler stays unused and the count 0.
    onModal("AdminPasswordForm", [&](TForm& f) {
      ++asked;
      QTest::keyClicks(control<QLineEdit>(&f, "txtPassword"), QString::fromStdString(chosen));
      QTest::keyClicks(control<QLineEdit>(&f, "txtConfirm"), QString::fromStdString(chosen));
      QTest::mouseClick(control<QPushButton>(&f, "btnOK"), Qt::LeftButton);
    });
    TMessageCapture capture({plat::widgets::mrYes});
    Start();
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].Text, "The local repository \"" + Dir +
                                              "Pellandrix.spn\" does not exist.\r\n"
                                              "Create a new repository?");
    EXPECT_EQ(capture.Messages()[0].Icon, plat::widgets::TMsgIcon::Question);
    EXPECT_EQ(asked, c.HashInSettings ? 0 : 1);
    EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
    EXPECT_FALSE(plxtest::QtApp().Terminated());
    // Octal 0600 is read and write for the owner and nothing for group or others.
    EXPECT_EQ(FileMode(Dir + "Pellandrix.spn"), 0600);
    // Nothing but the repository was left in its folder.
    for (const auto& e : std::filesystem::directory_iterator(Dir))
      EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
    // A new repository has its administrator but no cubes.
    EXPECT_EQ(Desktop->Repository().CubeList().Count(), 0);
    CloseSplash();
    TypeLogin("admin", c.HashInSettings ? plxtest::kAdminPassword : chosen);
    ShowMain();
    ASSERT_NE(Desktop->CurrentUser, nullptr);
    EXPECT_TRUE(Desktop->CurrentUser->UserGroup().IsAdmin);
    EXPECT_TRUE(UnexpectedModals().empty()) << UnexpectedModals().front();
    // In the row with the hash the password handler was never used and still refers to that row's
    // local variables. It must go before they do, or the next row's dialog could be given to it.
    plat::widgets::testing::ResetModalHandlers();
  }
  Dir = root;
}

TEST_F(DesktopTest, LocalStartUpShowsTheSplashThenLogsInAndListsTheCubes) {
  MakeLocalProgram();
  Start();
  EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
  ASSERT_EQ(Desktop->Repository().CubeList().Count(),
            1);  // the cube without data source is left out
  EXPECT_EQ(Desktop->Repository().CubeList().Items(0)->SqlQuery, "SELECT 1");
  // The splash closes itself (here after 10 ms instead of 2000).
  std::string architecture;
  // Used in place of CloseSplash to check the real settings first. Restarting the timer with 10 ms
  // then lets the form close by its own timer, not by a call from the test.
  onModal("SplashForm", [&](TForm& f) {
    auto* s = static_cast<TSplashForm*>(&f);
    EXPECT_TRUE(s->AutoClose);
    EXPECT_EQ(s->AutoCloseInterval, 2000);
    architecture = control<QLabel>(&f, "lblArchitecture")->text().toStdString();
    control<QTimer>(&f, "tmr1")->start(10);
  });
  TypeLogin("ADMIN", plxtest::kAdminPassword);  // the name in other letter case
  ShowMain();
  // The label was read while the splash was up. The text would still be empty if the splash had
  // not been shown.
  EXPECT_EQ(architecture, "Version 64bit");
  ASSERT_NE(Desktop->CurrentUser, nullptr);
  EXPECT_TRUE(Desktop->CurrentUser->UserGroup().IsAdmin);
  auto* list = control<QListWidget>(Desktop->MainForm(), "lvCubes");
  // The local repository also holds a cube without a data source, which must be missing here as it
  // is from the repository's list.
  EXPECT_EQ(Items(list), std::vector<std::string>{"Sales"});
  // Only the beginning is compared, so a new version number after "v2." does not break the test.
  EXPECT_TRUE(Desktop->MainForm()->windowTitle().startsWith("Pellandrix2 v2."));
  EXPECT_TRUE(UnexpectedModals().empty()) << UnexpectedModals().front();
  // Rights become the actions' visibility at the next idle moment.
  plat::widgets::testing::IdleTurn();
  EXPECT_TRUE(Desktop->MainForm()->Actions().Action("actSettings")->isVisible());
}

TEST_F(DesktopTest, ThreeWrongLoginsShowTheFailureThreeTimesAndTheDialogAFourth) {
  MakeLocalProgram();
  Start();
  CloseSplash();
  TypeLogin("admin", "wrong-1");
  TypeLogin("admin", "wrong-2");
  // An unknown name with a valid password must fail with the same text as a known name with a
  // wrong one, so the message does not tell which part was wrong.
  TypeLogin("nobody", plxtest::kAdminPassword);
  int fourth = 0;
  // Registered after the three typed logins, so it gets the fourth showing of the dialog. If the
  // loop gave up after three, fourth would stay 0.
  onModal("LoginForm", [&](TForm& f) {
    ++fourth;
    // The name keeps what was typed (entering it selects it whole); the
    // password is never kept after a try.
    EXPECT_EQ(control<QLineEdit>(&f, "txtUsername")->text(), "nobody");
    EXPECT_EQ(control<QLineEdit>(&f, "txtPassword")->text(), "");
    QTest::mouseClick(control<QPushButton>(&f, "btnCancel"), Qt::LeftButton);
  });
  TMessageCapture capture;
  ShowMain();
  // Three equal texts, one for each failed try; cancelling the fourth dialog adds none.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>(3, "Login failed"));
  EXPECT_EQ(fourth, 1);
  EXPECT_EQ(Desktop->CurrentUser, nullptr);
  EXPECT_TRUE(plxtest::QtApp().Terminated());  // "&Close" ends the program
  EXPECT_EQ(control<QListWidget>(Desktop->MainForm(), "lvCubes")->count(), 0);
}

TEST_F(DesktopTest, AltF4InTheLoginDialogEndsTheProgram) {
  MakeLocalProgram();
  Start();
  CloseSplash();
  onModal("LoginForm", [](TForm& f) {
    QTest::keyClicks(control<QLineEdit>(&f, "txtUsername"), "admin");
    // The key is sent straight to the edit, with no window manager to turn it into a close
    // request, so the program has to handle it itself.
    QTest::keyClick(control<QLineEdit>(&f, "txtUsername"), Qt::Key_F4, Qt::AltModifier);
  });
  TMessageCapture capture;
  ShowMain();
  EXPECT_TRUE(plxtest::QtApp().Terminated());
  // Leaving this way with a name typed is not a failed login, so no message may appear.
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(Desktop->CurrentUser, nullptr);
  // "Exit" of the main window does the same.
  plxtest::QtApp().ResetTerminated();
  // The flag was cleared just before, so the check after this proves that the action itself ends
  // the program.
  Desktop->MainForm()->Actions().Action("actExitApp")->trigger();
  EXPECT_TRUE(plxtest::QtApp().Terminated());
}

// Follows one pick through every place it must reach: the settings, the file on disk, the open
// window, the grid's texts, and then a second start that reads the file again.
TEST_F(DesktopTest, ALanguagePickIsWrittenAndAppliedAndUsedAtTheNextStart) {
  // The extra section is foreign to the language setting. It is there to show that writing the
  // pick keeps the rest of the file.
  MakeLocalProgram("[Params]\nMode=0\n[Other]\nKeep=1\n");
  // Has one entry for each route a text takes: window title, action, button and message. The hex
  // escapes end at the next letter that is not a hex digit (s in one, r in the other); a following
  // a to f would be taken into the escape.
  WriteFile(Dir + "Language.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MultiLanguage><Controls>"
            "<Control ControlID=\"FormTitle\" ControlText=\"Pellandrix2 shqip\" "
            "ParentFormID=\"MainForm\" LanguageCode=\"AL\"/>"
            "<Control ControlID=\"actSettings\" ControlText=\"Cil\xC3\xABsimet\" "
            "ParentFormID=\"MainForm\" LanguageCode=\"AL\"/>"
            "<Control ControlID=\"btnOK\" ControlText=\"&amp;Hyr\" ParentFormID=\"LoginForm\" "
            "LanguageCode=\"AL\"/>"
            "</Controls><Messages>"
            "<Message MessageID=\"QuickSearch\" MessageText=\"K\xC3\xABrko kube\" "
            "LanguageCode=\"AL\"/>"
            "</Messages></MultiLanguage>\n");
  // The grid's texts come from a file of their own, with the language code in its name.
  WriteFile(Dir + "Grid_AL.xml",
            "<?xml version=\"1.0\"?><Resources CodePage=\"65001\">"
            "<StrRes Name=\"sGrandTotal\" Text=\"Totali\"/></Resources>");
  // A settings file others may read: the write makes it the owner's alone.
  ::chmod((Dir + "Pellandrix.ini").c_str(), 0644);
  Start();
  CloseSplash();
  TypeLogin("admin", plxtest::kAdminPassword);
  ShowMain();
  TMainForm* main = Desktop->MainForm();
  // The settings file has no language section yet, so this is the default.
  EXPECT_EQ(Settings->CurrentLanguage, "EN");
  auto* language = control<QComboBox>(main, "cmbLanguage");
  EXPECT_EQ(language->currentText(), "EN");
  language->setFocus();
  // A real key press is used because QComboBox emits activated for user input only, not when the
  // index is set by code. One step down from "EN" lands on "AL".
  QTest::keyClick(language, Qt::Key_Down);  // the user picks "AL"
  EXPECT_EQ(Settings->CurrentLanguage, "AL");
  const plat::IniFile ini(Dir + "Pellandrix.ini");
  EXPECT_EQ(ini.ReadString("Language", "Value", ""), "AL");
  EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "1");
  // It was set to 0644 above, so 0600 can only come from the write.
  EXPECT_EQ(FileMode(Dir + "Pellandrix.ini"), 0600);
  EXPECT_EQ(main->Actions().Action("actSettings")->text().toStdString(), "Cil\xC3\xABsimet");
  EXPECT_EQ(main->windowTitle().toStdString(), "Pellandrix2 shqip");
  EXPECT_EQ(control<QLineEdit>(main, "txtQuickSearch")->text().toStdString(), "K\xC3\xABrko kube");
  EXPECT_EQ(plxResources().Get("sGrandTotal"), "Totali");  // the grid's texts

  // The next start uses the language at once, in every window.
  Windows.reset();
  // The files are left as they are, so the new start can know "AL" only from what the pick wrote.
  Desktop.reset();
  Start();
  EXPECT_EQ(Settings->CurrentLanguage, "AL");
  EXPECT_EQ(control<QComboBox>(Desktop->MainForm(), "cmbLanguage")->currentText(), "AL");
  CloseSplash();
  std::string loginCaption;
  onModal("LoginForm", [&](TForm& f) {
    loginCaption = control<QPushButton>(&f, "btnOK")->text().toStdString();
    f.Close();
  });
  ShowMain();
  // The file holds &amp;Hyr; the XML reader turns it into &Hyr, where & marks the shortcut letter
  // for Qt.
  EXPECT_EQ(loginCaption, "&Hyr");
}

// A stored code is taken as it is, without falling back to "EN". The combo box has no such item,
// and -1 is Qt's index for no selection.
TEST_F(DesktopTest, ALanguageCodeOutsideTheListIsUsedButSelectsNoItem) {
  MakeLocalProgram("[Params]\nMode=0\n[Language]\nValue=DE\n");
  Start();
  EXPECT_EQ(Settings->CurrentLanguage, "DE");
  EXPECT_EQ(control<QComboBox>(Desktop->MainForm(), "cmbLanguage")->currentIndex(), -1);
}

// Adds a database of its own to each test and keeps it for as long as the desktop may use it.
class DesktopOnMariaDb : public DesktopTest {
 protected:
  void SetUp() override {
    PLX_NEED_MARIADB();
    DesktopTest::SetUp();
    Db = std::make_unique<plxtest::MariaDbDatabase>();
  }
  void TearDown() override {
    // The reverse order of SetUp: the desktop goes first, so that its connection is not left open
    // on a database already given up. If SetUp ended early Db is null, and reset does nothing.
    DesktopTest::TearDown();
    Db.reset();
  }
  std::unique_ptr<plxtest::MariaDbDatabase> Db;
};

TEST_F(DesktopOnMariaDb, ServerStartUpCreatesAndSeedsTheTablesAndTheAdminLogsIn) {
  WriteIni("[Params]\nMode=1\nAdminPasswordHash=" + plxtest::AdminHash() + "\n");
  const plat::db::MysqlSettings& s = Db->Settings;
  // The server is given by the fixture's settings, the database by the name made for this test.
  WriteServerSettings("MySql", s.Host, static_cast<int>(s.Port), s.User, s.Password, Db->Name);
  TMessageCapture capture;
  Start();
  EXPECT_TRUE(capture.Messages().empty()) << capture.Messages().front().Text;
  // A second connection, apart from the program's, sees only what was really stored on the server.
  // USE selects the database, as the table names below carry no prefix.
  plat::db::MysqlConnection c(s);
  c.Open();
  c.ExecSQL("USE " + plat::db::MysqlQuoteName(Db->Name));
  std::vector<std::string> tables = c.GetTableNames();
  // The server's order is not relied on. The expected list is in byte order, where the capital G
  // of UserGroups comes before the small s of Users.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"PellandrixCubeInfos", "PellandrixFactSources",
                                              "PellandrixUserGroups", "PellandrixUserGroupsCubes",
                                              "PellandrixUsers"}));
  plat::db::Query users(&c, "SELECT ID, UserGroupsID, Username, Password FROM PellandrixUsers");
  users.Open();
  EXPECT_EQ(users.FieldByName("ID").AsString(), "2");
  EXPECT_EQ(users.FieldByName("UserGroupsID").AsString(), "3");
  EXPECT_EQ(users.FieldByName("Username").AsString(), "admin");
  // The hash from the settings file is stored unchanged, which is why the known password logs in
  // below.
  EXPECT_EQ(users.FieldByName("Password").AsString(), plxtest::AdminHash());
  users.Close();
  CloseSplash();
  TypeLogin("admin", plxtest::kAdminPassword);
  ShowMain();
  ASSERT_NE(Desktop->CurrentUser, nullptr);
  EXPECT_EQ(Desktop->CurrentUser->UserGroup().Name, "ADMIN");
  EXPECT_EQ(control<QListWidget>(Desktop->MainForm(), "lvCubes")->count(), 0);
  // Connecting again finds every table and sends no statement.
  c.ExecSQL("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES ('Orders', 'SELECT 1')");
  // The row points to fact source 1, the first ID the server hands out in the still empty table.
  // The link matters, as a cube without a data source is left out of the list.
  c.ExecSQL("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID) VALUES ('Sales', 1)");
  Desktop->MainForm()->ConnectRepository();
  // The list held no cubes before, so 1 shows that it was read again and that connecting a second
  // time kept the rows just added.
  EXPECT_EQ(Desktop->Repository().CubeList().Count(), 1);
}

}  // namespace
