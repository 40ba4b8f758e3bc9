// The settings dialog: defaults per database kind, the SQLite inputs, the
// program settings it writes and the connection test on OK.

#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

#include "platform/rtl/ini_file.h"
#include "platform/rtl/text.h"
#include "repository/cryptor.h"
#include "tests/desktop/forms/desktop_fixture.h"

namespace {

using plat::widgets::mrCancel;
using plat::widgets::mrOk;
using plat::widgets::testing::AcceptFileName;
using plat::widgets::testing::onDialog;
using plat::widgets::testing::TMessageCapture;
using plxtest::control;
using plxtest::DesktopTest;
using plxtest::onModal;
using plxtest::TForm;

// Picks a kind as a user does: the list has the focus, a key moves to the item.
void PickKind(TConfigForm& f, int index) {
  // Starts from a neighbouring item so that one key press always lands on the wanted one, even if
  // it was already current: for 2 the list is set to 1 and Down moves it to 2, for 0 it is set to
  // 1 and Up moves it to 0. The key makes it a user's choice, which setCurrentIndex() alone is
  // not.
  QComboBox* kinds = f.cmbDatabaseType;
  kinds->setCurrentIndex(index == 0 ? 1 : index - 1);
  kinds->setFocus();
  QTest::keyClick(kinds, index == 0 ? Qt::Key_Up : Qt::Key_Down);
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(kinds->currentIndex(), index);
}

TEST_F(DesktopTest, EachKindGivesItsDefaultsAndSqliteHidesFourInputsKeepingTheirValues) {
  MakeLocalProgram();
  Start();
  TConfigForm& f = *Desktop->ConfigForm();
  // One row for each kind that has a server: its place in the list, the port and user name it must
  // fill in, and the type it must report.
  struct TCase {
    int Index;
    const char* Port;
    const char* User;
    TDatabaseType Type;
  } cases[] = {{0, "0", "sa", dtMsSql}, {1, "1521", "sa", dtOracle}, {2, "3306", "root", dtMySql}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    // Put in before each pick so that the empty box afterwards proves the pick cleared it.
    f.txtPassword->setText("typed");
    PickKind(f, c.Index);
    EXPECT_EQ(f.txtPort->text(), c.Port);
    EXPECT_EQ(f.txtUserName->text(), c.User);
    EXPECT_EQ(f.txtPassword->text(), "");
    EXPECT_EQ(f.ConDatabaseType(), c.Type);
    EXPECT_EQ(f.cmbDatabase->width(), 404);
  }
  // The loop ended on kind 2, so the port still holds that kind's "3306". The pick of SQLite must
  // keep this along with the three values set here.
  f.txtUserName->setText("keeper");
  f.txtPassword->setText("kept-secret");
  f.cmbServerName->setEditText("db.example");
  PickKind(f, 3);
  EXPECT_EQ(f.ConDatabaseType(), dtSQLite);
  // The dialog is not open in this test, so isVisible() would be false for each widget. isHidden()
  // tells whether the widget itself was hidden.
  for (const char* name : {"txtUserName", "txtPassword", "txtPort", "cmbServerName", "lblUserName",
                           "lblPassword", "lblPort", "lblServerName"}) {
    EXPECT_TRUE(control<QWidget>(&f, name)->isHidden()) << name;
  }
  EXPECT_EQ(f.cmbDatabase->width(), 375);
  EXPECT_EQ(f.txtUserName->text(), "keeper");
  EXPECT_EQ(f.txtPassword->text(), "kept-secret");
  EXPECT_EQ(f.txtPort->text(), "3306");
  EXPECT_EQ(f.cmbServerName->currentText(), "db.example");
  // Another kind shows them again.
  PickKind(f, 2);
  EXPECT_FALSE(f.txtPort->isHidden());
}

TEST_F(DesktopTest, AcceptedSettingsAreStoredAndTheHiddenInputsStillCopied) {
  // Mode and ListenerPort are put in the file to see that saving the other settings leaves them as
  // they were.
  MakeLocalProgram("[Params]\nMode=0\nListenerPort=9000\n");
  Start();
  const std::string local = Dir + "Pellandrix.spn";
  onModal("ConfigForm", [&](TForm& form) {
    auto& f = static_cast<TConfigForm&>(form);
    EXPECT_EQ(f.cmbDatabaseType->currentText(), "SQLite");  // "sqlite" in the file
    // Opened on a file, the dialog shows what a pick of SQLite shows.
    for (const char* name : {"txtUserName", "txtPassword", "txtPort", "cmbServerName"})
      EXPECT_TRUE(control<QWidget>(&f, name)->isHidden()) << name;
    EXPECT_EQ(f.cmbDatabase->width(), 375);
    // This input is hidden, yet its text must get into the stored connection, and it must also
    // outlast the fresh pick of SQLite below.
    f.txtUserName->setText("keeper");
    control<QLineEdit>(&f, "txtCachePath")->setText(QString::fromStdString(Dir + "cache"));
    control<QLineEdit>(&f, "txtLocalDataPath")->setText("");
    PickKind(f, 3);
    f.cmbDatabase->setEditText(QString::fromStdString(local));
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
  });
  // Set up before ShowSettings(), which is what runs the handler registered above, so it catches
  // the messages of the whole dialog.
  TMessageCapture capture;
  EXPECT_EQ(Desktop->MainForm()->ShowSettings(), mrOk);
  // The text after the arrow is evaluated only if the check fails, and then there is at least one
  // message, so front() has something to return.
  EXPECT_TRUE(capture.Messages().empty()) << capture.Messages().front().Text;
  const plat::IniFile ini(Dir + "Pellandrix.ini");
  EXPECT_EQ(ini.ReadString("Params", "CachePath", "-"), Dir + "cache");
  // The default "-" tells a missing key from an empty value: the emptied path has to be written as
  // empty, not left out.
  EXPECT_EQ(ini.ReadString("Params", "LocalDataPath", "-"), "");
  EXPECT_EQ(ini.ReadString("Params", "UseCaching", "-"), "1");
  EXPECT_EQ(ini.ReadString("Params", "Mode", "-"), "0");
  EXPECT_EQ(ini.ReadString("Params", "ListenerPort", "-"), "9000");
  // The file must be readable and writable for its owner and closed to all others.
  EXPECT_EQ(FileMode(Dir + "Pellandrix.ini"), 0600);
  // The running program takes over the new paths at once. The file keeps "cache" as typed, while
  // the setting in memory ends with a separator.
  EXPECT_EQ(Settings->CubeCachePath, Dir + "cache/");
  // With an empty local data path the repository file is looked for in the program's own folder.
  EXPECT_EQ(Settings->LocalDbFilename, Dir + "Pellandrix.spn");
  // The server settings: the kind as the item says it, the hidden user copied.
  TDatabaseInfo stored(8147);
  // Loads the connection from disk again, so the checks see what was written and not what the
  // dialog still holds.
  stored.LoadFromFile(Dir + "Pellandrix.xpn");
  EXPECT_EQ(stored.DbType, "sqlite");
  EXPECT_EQ(stored.UserID, "keeper");
  EXPECT_EQ(stored.Database, local);
  EXPECT_EQ(FileMode(Dir + "Pellandrix.xpn"), 0600);
  // Loading gives the kind as "sqlite", so the spelling in the file, which is that of the list
  // item, has to be checked in the raw text.
  EXPECT_NE(ReadFile(Dir + "Pellandrix.xpn").find("<DbType>SQLite</DbType>"), std::string::npos);
  EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
}

TEST_F(DesktopTest, ABadPortIsReportedOnceAndTheDialogStaysOpenHavingWrittenNothing) {
  MakeLocalProgram();
  Start();
  // Both files are kept whole, so that even a small write during the refused attempt would show in
  // the comparison at the end.
  const std::string ini = ReadFile(Dir + "Pellandrix.ini");
  const std::string xpn = ReadFile(Dir + "Pellandrix.xpn");
  const std::string local = Settings->LocalDbFilename;
  // Covers the refused OK and the Cancel after it; the single expected text means the port was
  // reported once in all.
  TMessageCapture capture;
  onModal("ConfigForm", [&](TForm& form) {
    auto& f = static_cast<TConfigForm&>(form);
    PickKind(f, 2);
    f.cmbServerName->setEditText("127.0.0.1");
    // The third character is the letter o, not a zero, so the text looks like a port but is no
    // number.
    f.txtPort->setText("33o6");
    // A valid change next to the bad port: if the program settings were saved before the port was
    // checked, the path would turn up in the ini file.
    control<QLineEdit>(&f, "txtLocalDataPath")->setText(QString::fromStdString(Dir + "data/"));
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.txtPort->text(), "33o6");
    EXPECT_EQ(control<QLineEdit>(&f, "txtLocalDataPath")->text().toStdString(), Dir + "data/");
    // The refused OK leaves the dialog open, so ShowSettings() can return only after this click.
    QTest::mouseClick(control<QPushButton>(&f, "btnCancel"), Qt::LeftButton);
  });
  EXPECT_EQ(Desktop->MainForm()->ShowSettings(), mrCancel);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"Port must be number"}));
  EXPECT_EQ(ReadFile(Dir + "Pellandrix.ini"), ini);
  EXPECT_EQ(ReadFile(Dir + "Pellandrix.xpn"), xpn);
  EXPECT_EQ(Settings->LocalDbFilename, local);
}

TEST_F(DesktopTest, AFolderPickedForTheLocalDataHoldsTheRepositoryFile) {
  MakeLocalProgram();
  Start();
  const std::string data = Dir + "data";
  // The folder has to be there before the picker is asked to accept it.
  std::filesystem::create_directories(data);
  std::string offered;
  onModal("ConfigForm", [&](TForm& form) {
    auto& f = static_cast<TConfigForm&>(form);
    // The folder as a user types it into the picker, with a separator at the end.
    onDialog("SelectFolder", [&](QDialog& dialog) {
      // The cast to a reference throws if the dialog is not a QFileDialog, so another kind of
      // picker cannot pass unnoticed. The title is kept for the check after the dialog has gone.
      offered = dynamic_cast<QFileDialog&>(dialog).windowTitle().toStdString();
      AcceptFileName(dialog, QString::fromStdString(data + "/"));
    });
    // The click opens the picker, so its handler had to be registered first.
    QTest::mouseClick(control<QPushButton>(&f, "btnOpenFile"), Qt::LeftButton);
    // The folder was typed with a separator at the end and comes back without it.
    EXPECT_EQ(control<QLineEdit>(&f, "txtLocalDataPath")->text().toStdString(), data);
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
  });
  TMessageCapture capture;
  EXPECT_EQ(Desktop->MainForm()->ShowSettings(), mrOk);
  EXPECT_EQ(offered, "Select Folder");
  EXPECT_EQ(plat::IniFile(Dir + "Pellandrix.ini").ReadString("Params", "LocalDataPath", ""), data);
  // The setting in memory names the repository file inside the folder, with exactly one separator
  // between them.
  EXPECT_EQ(Settings->LocalDbFilename, data + "/Pellandrix.spn");
}

TEST_F(DesktopTest, AFailedConnectionTestKeepsTheDialogOpenWithWhatWasTypedForTheNextTry) {
  MakeLocalProgram();
  Start();
  const std::string xpn = ReadFile(Dir + "Pellandrix.xpn");
  const std::string local = Dir + "Pellandrix.spn";
  TMessageCapture capture;
  onModal("ConfigForm", [&](TForm& form) {
    auto& f = static_cast<TConfigForm&>(form);
    PickKind(f, 2);
    f.cmbServerName->setEditText("127.0.0.1");
    // The test counts on no MySQL server answering on this port, so the connection test has to
    // fail.
    f.txtPort->setText("1");
    f.txtUserName->setText("keeper");
    f.txtPassword->setText("pw-not-in-messages");
    f.cmbDatabase->setEditText("reports");
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
    // If the dialog had closed, there would be nothing left to try again with, so the rest of the
    // handler is left out.
    ASSERT_TRUE(f.isVisible());
    // The connection is tested before anything is stored, so the failed attempt must not have
    // changed the file.
    EXPECT_EQ(ReadFile(Dir + "Pellandrix.xpn"), xpn);
    // Pairs each typed text with what the input shows now, so one loop proves that the failure
    // reset nothing, the password included.
    for (const auto& [typed, shown] :
         std::vector<std::pair<QString, QString>>{{"MySql", f.cmbDatabaseType->currentText()},
                                                  {"127.0.0.1", f.cmbServerName->currentText()},
                                                  {"1", f.txtPort->text()},
                                                  {"keeper", f.txtUserName->text()},
                                                  {"pw-not-in-messages", f.txtPassword->text()},
                                                  {"reports", f.cmbDatabase->currentText()}})
      EXPECT_EQ(shown, typed);
    // The next try, with another database, ends the dialog with OK.
    PickKind(f, 3);
    f.cmbDatabase->setEditText(QString::fromStdString(local));
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
  });
  EXPECT_EQ(Desktop->MainForm()->ShowSettings(), mrOk);
  // One message for two attempts: the failed one reported itself once and the good one said
  // nothing. The ASSERT also guards the reads of element 0 below.
  ASSERT_EQ(capture.Messages().size(), 1u);
  // rfind() with position 0 can match at the very start only, so this asks whether the message
  // begins with that line.
  EXPECT_EQ(capture.Messages()[0].Text.rfind("Invalid ConnectionString\r\n", 0), 0u);
  // Something must follow the fixed first line, so that the user learns the cause; the next check
  // makes sure that the password is not part of it.
  EXPECT_GT(capture.Messages()[0].Text.size(), std::string("Invalid ConnectionString\r\n").size());
  EXPECT_EQ(capture.Messages()[0].Text.find("pw-not-in-messages"), std::string::npos);
  TDatabaseInfo stored(8147);
  stored.LoadFromFile(Dir + "Pellandrix.xpn");
  EXPECT_EQ(stored.Database, local);
  EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
}

TEST_F(DesktopTest, TheDataSourcesPageListsTheFactSourcesUnderTheActionsCaption) {
  MakeLocalProgram();
  Start();
  // Changed before the page opens, so the new word can reach the tab and the column header from
  // the action alone and not from a fixed text.
  Desktop->MainForm()->Actions().Action("actDataSources")->setText("Sources");
  onModal("ConfigForm", [](TForm& f) {
    auto* pages = control<QTabWidget>(&f, "pgc1");
    EXPECT_EQ(pages->currentWidget()->objectName(), "tabDataSources");
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_EQ(pages->tabText(2), "Sources");
    auto* list = control<QTreeWidget>(&f, "lvFactSources");
    EXPECT_EQ(list->headerItem()->text(1), "Sources");
    // topLevelItem(0) is null on an empty list, so the count has to be certain before the item is
    // read.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "1");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Orders");
    // Closing the window without a button counts as Cancel, which is the result checked below.
    f.Close();
  });
  EXPECT_EQ(Desktop->ConfigForm()->ShowDataSources(), mrCancel);
}

TEST_F(DesktopTest, TheRecentConnectionComesBackFromItsFileWithThePasswordEnciphered) {
  MakeLocalProgram();
  Start();
  TConfigForm& f = *Desktop->ConfigForm();
  const std::string path = f.RecentConnFile();
  // A result of 0 means that the path begins with the test folder, so the test writes no file
  // outside it.
  EXPECT_EQ(path.rfind(Dir, 0), 0u);
  EXPECT_EQ(path.substr(path.size() - 4), ".ini");
  // Nothing stored yet: the first kind and port "0".
  f.cmbDatabaseType->setCurrentIndex(3);
  f.txtPort->setText("77");
  // With no file yet, loading must still put the inputs back to their defaults: the kind goes from
  // 3 to 0 and the port from "77" to "0".
  f.LoadRecentConnFromFile();
  EXPECT_EQ(f.cmbDatabaseType->currentIndex(), 0);
  EXPECT_EQ(f.txtPort->text(), "0");
  EXPECT_EQ(f.txtPassword->text(), "");

  // Holds a quote, a space, an equals sign and a semicolon, which could upset an ini line, and
  // \xc3\xa9, the two UTF-8 bytes of é, which tests the change of character set on the way out and
  // back.
  const QString password = QString::fromUtf8("O'Br\xc3\xa9 p=w;d");
  f.cmbDatabaseType->setCurrentIndex(2);
  f.txtUserName->setText("root");
  f.txtPassword->setText(password);
  f.cmbServerName->setEditText("db.example");
  f.cmbDatabase->setEditText("sales");
  f.txtPort->setText("3307");
  // A file of an older program that others may read: written, it is the
  // owner's alone.
  WriteFile(path, "[Con]\r\nDBType=0\r\n");
  ::chmod(path.c_str(), 0644);
  f.SaveRecentConnToFile();
  // The file was there before with mode 0644, so saving has to narrow the rights of an existing
  // file and not just set them on a new one.
  EXPECT_EQ(FileMode(path), 0600);
  const plat::IniFile ini(path);
  EXPECT_EQ(ini.ReadString("Con", "DBType", ""), "2");
  // The password is turned from UTF-8 into the ANSI character set before it is enciphered, and the
  // expected value has to take the same two steps in that order.
  EXPECT_EQ(ini.ReadString("Con", "Password", ""),
            TCryptorEngine::Encrypt(plat::Utf8ToAnsi(password.toStdString()), Settings->ENC_KEY));
  EXPECT_EQ(ReadFile(path).find("O'Br"), std::string::npos);

  f.cmbDatabaseType->setCurrentIndex(0);
  // The inputs are emptied and the kind changed, so the values found after loading can come from
  // the file alone.
  for (QLineEdit* e : {f.txtUserName, f.txtPassword, f.txtPort}) e->clear();
  f.cmbServerName->setEditText("");
  f.cmbDatabase->setEditText("");
  f.LoadRecentConnFromFile();
  EXPECT_EQ(f.cmbDatabaseType->currentIndex(), 2);
  EXPECT_EQ(f.txtUserName->text(), "root");
  EXPECT_EQ(f.txtPassword->text(), password);
  EXPECT_EQ(f.cmbServerName->currentText(), "db.example");
  EXPECT_EQ(f.cmbDatabase->currentText(), "sales");
  EXPECT_EQ(f.txtPort->text(), "3307");

  // A password that does not decipher changes no input.
  WriteFile(path, "[Con]\nDBType=1\nUser=other\nPassword=ZZ\n");
  EXPECT_THROW(f.LoadRecentConnFromFile(), plat::EConvertError);
  // The file says kind 1 and user "other", but the inputs still show 2 and "root": the password
  // has to be deciphered before the first input is set.
  EXPECT_EQ(f.cmbDatabaseType->currentIndex(), 2);
  EXPECT_EQ(f.txtUserName->text(), "root");
}

TEST_F(DesktopTest, AfterTheRepositoryChangesInSettingsTheListAndTheSessionComeFromTheNewOne) {
  MakeLocalProgram();
  // Another repository: server mode on a SQLite file, where admin has
  // another password.
  const std::string other = Dir + "other.db";
  {
    // A settings object of its own, so that switching to server mode here does not touch the
    // program under test. The block ends before Start(), which closes this connection first.
    std::unique_ptr<TGlobal> server = TGlobal::Load(Dir);
    server->SetDataMode(dmServer);
    plat::db::SqliteConnection c(other);
    c.Open();
    // The hash is that of "Other-pass-2", so the password used for the first login cannot open a
    // session in this repository.
    CreateMissingRepositoryTables(c, "sqlite", "", *server, HashUserPassword("Other-pass-2"));
    c.ExecSQL(
        "INSERT INTO PellandrixFactSources (FactSourceID, Name, SqlQuery) VALUES (1, 'Visits', "
        "'SELECT 1')");
    c.ExecSQL("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID) VALUES ('Visits', 1)");
  }
  Start();
  CloseSplash();
  TypeLogin("admin", plxtest::kAdminPassword);
  ShowMain();
  // The same list widget is read before and after the change, so the new cube must appear in the
  // list that is already on the screen.
  auto* list = control<QListWidget>(Desktop->MainForm(), "lvCubes");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "Sales");

  onModal("ConfigForm", [&](TForm& form) {
    auto& f = static_cast<TConfigForm&>(form);
    PickKind(f, 3);
    f.cmbDatabase->setEditText(QString::fromStdString(other));
    // The mode is changed together with the database, because the other repository was made in
    // server mode.
    f.cmbMode->setCurrentIndex(1);
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
  });
  // The old session's password is not the one there: the login again.
  onModal("LoginForm", [](TForm& f) {
    // Only the password is typed again; the user name is left as the login window offers it.
    control<QLineEdit>(&f, "txtPassword")->clear();
    QTest::keyClicks(control<QLineEdit>(&f, "txtPassword"), "Other-pass-2");
    QTest::mouseClick(control<QPushButton>(&f, "btnOK"), Qt::LeftButton);
  });
  TMessageCapture capture;
  // Both handlers are registered by now, since the settings dialog and the new login both come up
  // inside this one call.
  EXPECT_EQ(Desktop->MainForm()->ShowSettings(), mrOk);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Messages().front().Text;
  // The two windows above had handlers; a third one, such as a second login, would be listed here.
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
  ASSERT_NE(Desktop->CurrentUser, nullptr);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "Visits");
  // The repository's own cube list must have changed as well, not just the widget: the new cube is
  // found and the old one is gone.
  EXPECT_NE(Desktop->Repository().CubeList().FindByID("Visits"), nullptr);
  EXPECT_EQ(Desktop->Repository().CubeList().FindByID("Sales"), nullptr);
}

}  // namespace
