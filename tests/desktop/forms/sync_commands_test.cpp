// The repository synchronisation commands of the main window, run through
// its actions by a logged-in user of a local program against a MariaDB
// server, with the real windows (offscreen) and their message boxes.

#include "desktop/forms/sync_commands.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <algorithm>

#include "desktop/app/progress_form.h"
#include "platform/db/mysql.h"
#include "platform/rtl/file_stream.h"
#include "repository/messages.h"
#include "tests/desktop/forms/desktop_fixture.h"
#include "tests/platform/db/closed_port.h"
#include "tests/platform/db/mariadb_server.h"
#include "tests/platform/widgets/support/testing.h"

namespace {

using plat::widgets::mrNo;
using plat::widgets::mrOk;
using plat::widgets::mrYes;
using plat::widgets::TMsgIcon;
using plat::widgets::testing::TMessageCapture;
using plat::widgets::testing::UnexpectedModals;
using plxtest::control;

// Texts a user types: quotes of both kinds, a backslash and letters beyond ASCII.
const std::string kName = "Bravo's \"best\" \\ Čech 日本";

// The messages of the progress windows shown while it lives, and how many
// are on the screen.
class TProgressWatch : public QObject {
 public:
  TProgressWatch() { qApp->installEventFilter(this); }
  ~TProgressWatch() override { qApp->removeEventFilter(this); }
  std::vector<std::string> Shown;
  int OpenWindows = 0;

 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override {
    if (auto* form = qobject_cast<TProgressForm*>(Object)) {
      if (Event->type() == QEvent::Show) {
        Shown.push_back(form->Message().toStdString());
        ++OpenWindows;
      } else if (Event->type() == QEvent::Hide) {
        --OpenWindows;
      }
    }
    return false;
  }
};

class SyncCommands : public plxtest::DesktopTest {
 protected:
  void SetUp() override {
    PLX_NEED_MARIADB();
    DesktopTest::SetUp();
    Db = std::make_unique<plxtest::MariaDbDatabase>();
    Server = std::make_unique<plat::db::MysqlConnection>(Db->Settings);
    Server->Open();
    TGlobal serverNames;
    serverNames.SetDataMode(dmServer);
    CreateMissingRepositoryTables(*Server, "mysql", Db->Name, serverNames, plxtest::AdminHash());
    WriteIni("[Params]\nMode=0\n");
    MakeLocalRepository();
    const plat::db::MysqlSettings& s = Db->Settings;
    WriteServerSettings("MySql", s.Host, static_cast<int>(s.Port), s.User, s.Password, Db->Name);
  }
  void TearDown() override {
    DesktopTest::TearDown();
    Server.reset();
    Db.reset();
  }

  // Starts the program and logs in.
  void LogIn(const std::string& user = "admin",
             const std::string& password = plxtest::kAdminPassword) {
    Start();
    CloseSplash();
    TypeLogin(user, password);
    ShowMain();
    ASSERT_NE(Desktop->CurrentUser, nullptr);
  }
  // What the user's click on the menu item or tool button runs.
  void Run(const char* action) const { Desktop->MainForm()->Actions().Action(action)->trigger(); }
  // The local repository file (LocalDbFilename of the program folder).
  std::string LocalFile() const { return Dir + "Pellandrix.spn"; }
  void ExecLocal(const std::string& sql) const {
    plat::db::SqliteConnection(LocalFile()).ExecSQL(sql);
  }
  std::string Scalar(const std::string& sql) {
    plat::db::Query q(Server.get(), sql);
    q.Open();
    return q.Eof() ? "(none)" : q.FieldAt(0).AsString();
  }
  // The names in the main window's cube list, sorted.
  std::vector<std::string> ListedCubes() const {
    auto* list = control<QListWidget>(Desktop->MainForm(), "lvCubes");
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> Rows(plat::db::Connection& c, const std::string& sql) {
    plat::db::Query q(&c, sql);
    std::vector<std::string> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
      std::string row;
      for (int i = 0; i < q.FieldCount(); ++i) row += q.FieldAt(i).AsString() + "|";
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> LocalRows(const std::string& sql) const {
    plat::db::SqliteConnection c(LocalFile());
    return Rows(c, sql);
  }

  std::unique_ptr<plxtest::MariaDbDatabase> Db;
  std::unique_ptr<plat::db::MysqlConnection> Server;
};

TEST_F(SyncCommands, CommitCreatesTheTableThenReplacesTheCopyAndGetLatestShowsIt) {
  LogIn();
  EXPECT_EQ(ListedCubes(), (std::vector<std::string>{"Sales"}));
  const TMessages& texts = Desktop->Messages();
  {
    TMessageCapture capture({mrYes});
    Run("actCommitChanges");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].Text, texts.ConfirmCommitChanges);
    EXPECT_EQ(capture.Messages()[0].Icon, TMsgIcon::Question);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Pellandrix"), "1");
  const std::string first = Scalar("SELECT LENGTH(Config) FROM Pellandrix");

  // A second commit replaces the copy of the one row.
  ExecLocal(
      "INSERT INTO CubeInfos (CubeID, FactSourceID, CubeObject) VALUES ('Stock', 1,"
      " zeroblob(30000))");
  {
    TMessageCapture capture({mrYes});
    Run("actCommitChanges");
    EXPECT_EQ(capture.Messages().size(), 1u);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Pellandrix"), "1");
  // The whole database: its pages, also those still in the -wal file of
  // the window's open connection.
  const std::vector<std::string> size =
      LocalRows("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
  EXPECT_EQ(Scalar("SELECT LENGTH(Config) FROM Pellandrix") + "|", size.at(0));
  EXPECT_NE(Scalar("SELECT LENGTH(Config) FROM Pellandrix"), first);

  // The local file changes; Get Latest brings the committed one back and
  // the list shows it at once.
  ExecLocal(
      "DELETE FROM CubeInfos; INSERT INTO CubeInfos (CubeID, FactSourceID) VALUES "
      "('Later', 1)");
  Desktop->Repository().FillCubeInfoList();
  Desktop->MainForm()->FillCubeListView();
  EXPECT_EQ(ListedCubes(), (std::vector<std::string>{"Later"}));
  ASSERT_EQ(::chmod(LocalFile().c_str(), 0644), 0);  // as an older version left it
  {
    TMessageCapture capture({mrYes});
    Run("actGetLatestChanges");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].Text, texts.ConfirmGetLatest);
  }
  EXPECT_EQ(ListedCubes(), (std::vector<std::string>{"Sales", "Stock"}));
  EXPECT_EQ(Desktop->Repository().CubeList().Count(), 2);
  // It holds the users' password hashes: its owner's only.
  struct stat st {};
  ASSERT_EQ(::stat(LocalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The repository connection of the window reads the new file.
  EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected());
  EXPECT_EQ(Desktop->Repository().CubeInfosTable().RecordCount(), 3);
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(SyncCommands, NoAnswersNoAndAnEmptyCopyKeepsTheFile) {
  LogIn();
  const std::string bytes = plat::ReadFileContent(LocalFile());
  {
    TMessageCapture capture({mrNo, mrNo, mrNo, mrNo});
    Run("actCommitChanges");
    Run("actGetLatestChanges");
    Run("actCopyCubesToServer");
    Run("actCopyCubesFromServer");
    EXPECT_EQ(capture.Messages().size(), 4u);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                   "DATABASE() AND TABLE_NAME = 'Pellandrix'"),
            "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PellandrixCubeInfos"), "0");
  EXPECT_EQ(plat::ReadFileContent(LocalFile()), bytes);

  // A row whose copy is empty: Get Latest keeps the file and says nothing.
  Server->ExecSQL("CREATE TABLE Pellandrix (Config LONGBLOB); INSERT INTO Pellandrix VALUES ('')");
  TMessageCapture capture({mrYes});
  Run("actGetLatestChanges");
  EXPECT_EQ(capture.Messages().size(), 1u);  // the question alone
  EXPECT_EQ(plat::ReadFileContent(LocalFile()), bytes);
  EXPECT_EQ(ListedCubes(), (std::vector<std::string>{"Sales"}));
}

TEST_F(SyncCommands, SnapshotsKeepEveryTextAndAFailureHalfWayLeavesTheTargetAsItWas) {
  plat::db::Params p{{"Name", plat::Variant(kName)}};
  {
    plat::db::SqliteConnection c(LocalFile());
    c.ExecSQL("UPDATE FactSources SET SqlQuery = 'SELECT ''it''''s'' -- ünï', Name = :Name", p);
    c.ExecSQL("UPDATE CubeInfos SET CubeDescription = :Name WHERE CubeID = 'Sales'", p);
  }
  LogIn();
  const auto sources = LocalRows("SELECT * FROM FactSources");
  const auto cubes = LocalRows("SELECT CubeID, CubeDescription, FactSourceID FROM CubeInfos");
  {
    TProgressWatch progress;
    TMessageCapture capture({mrYes});
    Run("actCopyCubesToServer");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].Text, Desktop->Messages().ConfirmCommitChanges);
    EXPECT_EQ(capture.Messages()[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(progress.Shown,
              (std::vector<std::string>{"Snapshot cube data from local to server"}));
    EXPECT_EQ(progress.OpenWindows, 0);
  }
  EXPECT_EQ(Rows(*Server, "SELECT * FROM PellandrixFactSources"), sources);
  EXPECT_EQ(Rows(*Server, "SELECT CubeID, CubeDescription, FactSourceID FROM PellandrixCubeInfos"),
            cubes);

  // Back: the local tables emptied first, then the server's rows.
  ExecLocal("DELETE FROM CubeInfos WHERE CubeID = 'Sales'");
  {
    TProgressWatch progress;
    TMessageCapture capture({mrYes});
    Run("actCopyCubesFromServer");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].Text, Desktop->Messages().ConfirmGetLatest);
    EXPECT_EQ(progress.Shown,
              (std::vector<std::string>{"Snapshot cube data from server to local"}));
    EXPECT_EQ(progress.OpenWindows, 0);
  }
  EXPECT_EQ(LocalRows("SELECT * FROM FactSources"), sources);
  EXPECT_EQ(LocalRows("SELECT CubeID, CubeDescription, FactSourceID FROM CubeInfos"), cubes);
  EXPECT_EQ(ListedCubes(), (std::vector<std::string>{"Sales"}));

  // The server's column holds 100 characters: the second data source is
  // refused after the first was written, and the server keeps its rows.
  const auto serverSources = Rows(*Server, "SELECT * FROM PellandrixFactSources");
  const auto serverCubes = Rows(*Server, "SELECT * FROM PellandrixCubeInfos");
  ExecLocal("INSERT INTO FactSources VALUES (10, '" + std::string(150, 'n') + "', 'q')");
  TProgressWatch progress;
  TMessageCapture capture({mrYes});
  Run("actCopyCubesToServer");
  EXPECT_EQ(progress.Shown.size(), 1u);
  EXPECT_EQ(progress.OpenWindows, 0);
  ASSERT_EQ(capture.Messages().size(), 2u);
  EXPECT_NE(capture.Messages()[1].Text.find("Data too long"), std::string::npos)
      << capture.Messages()[1].Text;
  EXPECT_EQ(Rows(*Server, "SELECT * FROM PellandrixFactSources"), serverSources);
  EXPECT_EQ(Rows(*Server, "SELECT * FROM PellandrixCubeInfos"), serverCubes);
}

TEST_F(SyncCommands, AnUnreachableServerIsShownAndChangesNothing) {
  LogIn();
  TDatabaseInfo& info = Desktop->Repository().DbInfo();
  info.Host = "127.0.0.1";
  info.Port = plxtest::ClosedLoopbackPort();
  const std::string bytes = plat::ReadFileContent(LocalFile());
  // Every box takes the next answer: the questions Yes, the errors OK.
  TMessageCapture capture({mrYes, mrOk, mrYes, mrOk, mrYes});
  Run("actGetLatestChanges");
  ASSERT_EQ(capture.Messages().size(), 2u);
  EXPECT_EQ(capture.Messages()[1].Text.rfind("Error retrieving latest changes from server\r\n", 0),
            0u);
  Run("actCopyCubesFromServer");
  ASSERT_EQ(capture.Messages().size(), 4u);
  EXPECT_NE(capture.Messages()[3].Text.find("127.0.0.1"), std::string::npos)
      << capture.Messages()[3].Text;
  EXPECT_EQ(plat::ReadFileContent(LocalFile()), bytes);
  EXPECT_EQ(ListedCubes(), (std::vector<std::string>{"Sales"}));
  // Commit leaves a failed connection to the program-wide handler.
  Run("actCommitChanges");
  ASSERT_EQ(capture.Messages().size(), 6u);
  EXPECT_EQ(capture.Messages()[5].Text.rfind("Internal Error\r\n\r\nQAction: ", 0), 0u)
      << capture.Messages()[5].Text;
}

TEST_F(SyncCommands, OnlyAdministratorsSynchronise) {
  ExecLocal(
      "INSERT INTO UserGroups (ID, ViewCube, DropCube, CreateCube, EditCube, IsAdmin, Name,"
      " Status) VALUES (5, 1, 1, 1, 1, 0, 'Editors', 0);"
      "INSERT INTO Users (UserGroupsID, Password, Username, Name, Lastname, Status) VALUES"
      " (5, '" +
      plxtest::AdminHash() + "', 'editor', 'e', 'e', 0)");
  LogIn("editor", plxtest::kAdminPassword);
  ASSERT_FALSE(Desktop->CurrentUser->UserGroup().IsAdmin);
  const std::string bytes = plat::ReadFileContent(LocalFile());
  Server->ExecSQL("CREATE TABLE Pellandrix (Config LONGBLOB)");
  TMessageCapture capture({mrYes, mrYes, mrYes, mrYes});
  Run("actCommitChanges");
  Run("actGetLatestChanges");
  Run("actCopyCubesToServer");
  Run("actCopyCubesFromServer");
  EXPECT_EQ(capture.Texts(), std::vector<std::string>(4, kSyncNeedsAdministrator));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Pellandrix"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PellandrixCubeInfos"), "0");
  EXPECT_EQ(plat::ReadFileContent(LocalFile()), bytes);
}

}  // namespace

// A server program without a local repository: copying to the server says
// the file is missing; copying from it offers to make the file first, and
// fills it then.
TEST_F(SyncCommands, CopyingFromTheServerMakesAMissingLocalRepositoryWhenTheUserAgrees) {
  WriteIni("[Params]\nMode=1\nAdminPasswordHash=" + plxtest::AdminHash() + "\n");
  plat::DeleteFile(LocalFile());
  Server->ExecSQL(
      "INSERT INTO PellandrixFactSources (FactSourceID, Name, SqlQuery) VALUES (4, 'Orders', "
      "'SELECT 2');"
      "INSERT INTO PellandrixCubeInfos (CubeID, CubeDescription, FactSourceID) VALUES "
      "('Stock', 'Stock by week', 4)");
  LogIn();
  const std::string missing = "The local repository \"" + LocalFile() + "\" does not exist.";
  {
    TMessageCapture capture({mrYes, mrOk, mrYes, mrNo});
    Run("actCopyCubesToServer");
    Run("actCopyCubesFromServer");
    ASSERT_EQ(capture.Messages().size(), 4u);
    EXPECT_EQ(capture.Messages()[1].Text, missing);
    EXPECT_EQ(capture.Messages()[3].Text, missing + "\r\nCreate a new repository?");
  }
  EXPECT_FALSE(plat::FileExists(LocalFile()));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PellandrixCubeInfos"), "1");
  TProgressWatch progress;
  TMessageCapture capture({mrYes, mrYes});
  Run("actCopyCubesFromServer");
  EXPECT_EQ(capture.Messages().size(), 2u);
  EXPECT_EQ(progress.Shown.size(), 1u);
  EXPECT_EQ(LocalRows("SELECT FactSourceID, Name, SqlQuery FROM FactSources"),
            std::vector<std::string>{"4|Orders|SELECT 2|"});
  EXPECT_EQ(LocalRows("SELECT CubeID, CubeDescription, FactSourceID FROM CubeInfos"),
            std::vector<std::string>{"Stock|Stock by week|4|"});
  // A repository of its own: the seeded administrator is there as well.
  EXPECT_EQ(LocalRows("SELECT Username FROM Users"), std::vector<std::string>{"admin|"});
}
