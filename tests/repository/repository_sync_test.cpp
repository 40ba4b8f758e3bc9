/*
 * Copies the data sources and cubes between a local SQLite file and a MariaDB database in both
 * directions and compares the tables before and after. The fixture creates the repository tables
 * on both sides, and the tests fill them, run a snapshot and read the rows back as strings. The
 * two sides use different table names, plain ones locally and prefixed ones on the server. A
 * successful copy replaces the target's sources and cubes but leaves its groups and links; a
 * failed one must leave the target unchanged.
 */
#include "repository/repository_sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "repository/global.h"
#include "repository/repository_schema.h"
#include "tests/repository/mariadb_settings.h"

namespace {

// The repository tables of both sides, as the programs create them.
void CreateRepository(plat::db::Connection& c, const std::string& kind, const std::string& catalog,
                      TDataMode mode) {
  // The data mode set here decides the table names: dmLocal gives "CubeInfos", dmServer
  // "PellandrixCubeInfos".
  TGlobal settings;
  settings.SetDataMode(mode);
  CreateMissingRepositoryTables(c, kind, catalog, settings, "");
}

// Texts a user types: quotes of both kinds, a backslash, a semicolon and
// letters beyond ASCII.
const std::string kName = "Bravo's \"best\" \\ Čech; 日本";
// Bound as a parameter, so the doubled quote is stored as two characters and must come back as
// two.
const std::string kQuery = "SELECT * FROM Orders WHERE Note = 'it''s' -- ünï";

class RepositorySync : public plxtest::MariaDbTest {
 protected:
  void SetUp() override {
    plxtest::MariaDbTest::SetUp();
    // A skip or fatal failure in the base class does not end this method by itself, and the lines
    // below need conn_ and db_.
    if (IsSkipped() || HasFatalFailure()) return;
    Dir = plat::CreateUniqueTempFolder("", "plx-repo-sync-");
    Path = Dir + "Pellandrix.spn";
    Local = std::make_unique<plat::db::SqliteConnection>(Path);
    CreateRepository(*Local, "sqlite", "", dmLocal);
    CreateRepository(*conn_, "mysql", db_->Name, dmServer);
    plxtest::UseMariaDb(Info, *db_);
  }
  void TearDown() override {
    // The connection is closed before its file is deleted. Dir is still empty if SetUp returned
    // early, and then there is no folder to remove.
    Local.reset();
    if (!Dir.empty()) plat::DeleteFolder(Dir);
    plxtest::MariaDbTest::TearDown();
  }

  // The rows of a table, every column but the first when `withKey` is false.
  static std::vector<std::string> Rows(plat::db::Connection& c, const std::string& table,
                                       bool withKey = true) {
    // Sorted by the key even when the key is left out of the result, so rows of both sides line up
    // although their cube keys differ.
    plat::db::Query q(&c, "SELECT * FROM " + table + " ORDER BY 1");
    std::vector<std::string> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
      std::string row;
      for (int i = withKey ? 0 : 1; i < q.FieldCount(); ++i) {
        const plat::db::Field& f = q.FieldAt(i);
        if (f.IsNull()) {
          row += "(null)|";
        } else {
          // Raw bytes keep zero bytes and letters beyond ASCII comparable. An empty value gives
          // "|" and a null "(null)|", so the two cannot be confused.
          const std::vector<std::uint8_t> bytes = f.BlobBytes();
          row += std::string(bytes.begin(), bytes.end()) + "|";
        }
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The source keys 4 and 9 leave gaps on purpose of the checks: a target that numbered the
  // sources itself would show different keys, and the cubes' FactSourceID would no longer fit. The
  // cubes get their keys from the database.
  void FillLocal() {
    plat::db::Params p{{"Name", plat::Variant(kName)}, {"SqlQuery", plat::Variant(kQuery)}};
    Local->ExecSQL(
        "INSERT INTO FactSources VALUES (4, :Name, :SqlQuery);"
        "INSERT INTO FactSources VALUES (9, 'Plain', 'SELECT 1')",
        p);
    Local->ExecSQL(
        "INSERT INTO CubeInfos (CubeIcon, CubeID, CubeDescription, CubeObject, FactSourceID,"
        " FilterExpression) VALUES (2, :Name, 'd', X'00FF3C2F3E27', 4, NULL),"
        " (NULL, 'Stock', NULL, NULL, 9, '01/06/2019 > OrderDate < 30/06/2019')",
        p);
  }

  std::string Dir;
  std::string Path;
  std::unique_ptr<plat::db::SqliteConnection> Local;
  TDatabaseInfo Info{8147};
};

TEST_F(RepositorySync, ARoundTripKeepsEveryText) {
  FillLocal();
  // Rows that the copy has to remove, and a link that it has to leave alone.
  conn_->ExecSQL(
      "INSERT INTO PellandrixFactSources VALUES (1, 'Old', 'SELECT 0');"
      "INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID) VALUES ('Old', 1);"
      "INSERT INTO PellandrixUserGroupsCubes (UserGroupsId, CubeId) VALUES (3, 1)");
  // A group that the server lacks, so copying groups in either direction would show.
  Local->ExecSQL("INSERT INTO UserGroups (ID, Name) VALUES (7, 'Local')");
  const auto sources = Rows(*Local, "FactSources");
  const auto cubes = Rows(*Local, "CubeInfos", false);
  const auto serverGroups = Rows(*conn_, "PellandrixUserGroups");
  const auto localGroups = Rows(*Local, "UserGroups");
  ASSERT_EQ(localGroups.size(), 2u);

  SnapshotLocalToServer(Path, Info);
  EXPECT_EQ(Rows(*conn_, "PellandrixFactSources"), sources);
  EXPECT_EQ(Rows(*conn_, "PellandrixCubeInfos", false), cubes);
  // The server gave the cubes keys of its own, after the ones it had.
  EXPECT_EQ(Rows(*conn_, "PellandrixCubeInfos")[0].substr(0, 2), "2|");
  // Groups and links stay as they were on each side: the old link now
  // names no cube.
  EXPECT_EQ(Rows(*conn_, "PellandrixUserGroups"), serverGroups);
  // Link 1 joins group 3 to cube 1, the key of the deleted "Old" cube.
  EXPECT_EQ(Rows(*conn_, "PellandrixUserGroupsCubes"), std::vector<std::string>{"1|3|1|"});

  // Empties the local side and adds a foreign row, so the copy back has to delete as well as
  // insert.
  Local->ExecSQL(
      "DELETE FROM CubeInfos; DELETE FROM FactSources;"
      "INSERT INTO FactSources VALUES (1, 'Gone', 'x')");
  SnapshotServerToLocal(Info, Path);
  EXPECT_EQ(Rows(*Local, "FactSources"), sources);
  EXPECT_EQ(Rows(*Local, "CubeInfos", false), cubes);
  // Source keys are carried over, not assigned anew, because the cubes refer to them.
  EXPECT_EQ(Rows(*Local, "FactSources")[0].substr(0, 2), "4|");
  EXPECT_EQ(Rows(*Local, "UserGroups"), localGroups);
}

// A row the target refuses half way: the target keeps every row it had.
TEST_F(RepositorySync, AFailureHalfWayLeavesTheTargetAsItWas) {
  FillLocal();
  SnapshotLocalToServer(Path, Info);
  const auto serverSources = Rows(*conn_, "PellandrixFactSources");
  // Read with the keys: had the old cubes been deleted and inserted again, they would have new
  // keys and the comparison below would fail.
  const auto serverCubes = Rows(*conn_, "PellandrixCubeInfos");

  // The server's column holds 100 characters: the second data source is
  // refused after the first was written.
  Local->ExecSQL("INSERT INTO FactSources VALUES (10, '" + std::string(150, 'n') + "', 'q')");
  EXPECT_THROW(SnapshotLocalToServer(Path, Info), plat::db::EDatabaseError);
  EXPECT_EQ(Rows(*conn_, "PellandrixFactSources"), serverSources);
  EXPECT_EQ(Rows(*conn_, "PellandrixCubeInfos"), serverCubes);

  // The mirror: the local file refuses the second cube.
  Local->ExecSQL(
      "DELETE FROM FactSources WHERE FactSourceID = 10;"
      "CREATE UNIQUE INDEX OneIcon ON CubeInfos (FactSourceID)");
  // Both server cubes now name source 4, so the unique index accepts the first and refuses the
  // second. The index could be created because the local cubes still name 4 and 9.
  conn_->ExecSQL("UPDATE PellandrixCubeInfos SET FactSourceID = 4");
  // Taken after the row with key 10 is gone, so this is the state the failed copy must restore.
  const auto localSources = Rows(*Local, "FactSources");
  const auto localCubes = Rows(*Local, "CubeInfos");
  EXPECT_THROW(SnapshotServerToLocal(Info, Path), plat::db::EDatabaseError);
  EXPECT_EQ(Rows(*Local, "FactSources"), localSources);
  EXPECT_EQ(Rows(*Local, "CubeInfos"), localCubes);

  // Cube tables of different layouts copy nothing.
  Local->ExecSQL("DROP INDEX OneIcon; ALTER TABLE CubeInfos ADD Extra INT");
  // The local cube table now has one column more than the server's. The error expected here is the
  // general one, not a database error.
  EXPECT_THROW(SnapshotLocalToServer(Path, Info), plat::Error);
  EXPECT_EQ(Rows(*conn_, "PellandrixFactSources"), serverSources);
}

// A second SQLite file plays the server, so this test runs without MariaDB.
TEST(RepositorySyncFiles, AMissingLocalFileIsAnErrorAndStaysMissing) {
  const std::string dir = plat::CreateUniqueTempFolder("", "plx-repo-sync-");
  TDatabaseInfo info(8147);
  info.DbType = "sqlite";
  info.Database = dir + "server.db";
  // The temporary connection is closed at the end of the statement, leaving a file with both
  // source tables for the snapshot to open.
  plat::db::SqliteConnection(info.Database)
      .ExecSQL(
          "CREATE TABLE PellandrixFactSources (FactSourceID INTEGER PRIMARY KEY, Name TEXT,"
          " SqlQuery TEXT); CREATE TABLE PellandrixCubeInfos (AutoID INTEGER PRIMARY KEY, X INT)");
  EXPECT_THROW(SnapshotServerToLocal(info, dir + "missing.spn"), plat::db::EDatabaseError);
  // SQLite by default creates a missing file on opening, so the exception alone would not show
  // that none was left behind.
  EXPECT_FALSE(plat::FileExists(dir + "missing.spn"));
  plat::DeleteFolder(dir);
}

}  // namespace
