// The container's repository: the server tables it creates and seeds for
// each kind of database, what it leaves alone, and the cube list it fills.

#include "service/container/cube_container.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/db/field_buffer.h"
#include "platform/db/mysql.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "repository/password_hash.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

// The tests build a settings folder, construct TCubeContainer from the loaded settings, and then
// look at the result from two sides: the database through a separate connection, and the
// container's own cube list and log lines. Work on the database happens while a container is
// constructed, so rows or files a test wants it to see must exist beforehand. Many containers live
// in a bare block, so that they are destroyed before the next step and a later one meets the state
// they left. Both fixtures install their log view before a container exists and remove it before
// the log member goes.
const std::vector<std::string> kServerTables = {"PellandrixCubeInfos", "PellandrixFactSources",
                                                "PellandrixUserGroups", "PellandrixUsers",
                                                "PellandrixUserGroupsCubes"};

// Writes both settings files before TGlobal::Load reads the folder. In these tests mode 1 keeps
// the repository on the configured database, and mode 0 in a local file.
std::unique_ptr<TGlobal> SettingsFor(const std::string& folder, int mode,
                                     const std::string& adminHash, const std::string& dbType,
                                     const std::string& host, int port, const std::string& database,
                                     const std::string& user = "",
                                     const std::string& password = "") {
  {
    // The inner block ends the stream's life, which flushes and closes the file before it is
    // loaded.
    std::ofstream ini(folder + "Pellandrix.ini");
    ini << "[Params]\nMode=" << mode << "\n";
    // An empty hash leaves the key out altogether, which is how a test gets an installation
    // without an initial administrator password.
    if (!adminHash.empty()) ini << "AdminPasswordHash=" << adminHash << "\n";
  }
  TDatabaseInfo info(cDefaultEncKey);
  try {
    info.LoadFromFile(folder + "Pellandrix.xpn");
  } catch (const plat::Error&) {
    // A new file: LoadFromFile has set its name.
  }
  // Every connection field is overwritten, so a second call on the same folder can change just one
  // of them, such as the port, without keeping stale values.
  info.DbType = dbType;
  info.Host = host;
  info.Port = port;
  info.Database = database;
  info.UserID = user;
  info.Password = password;
  info.SaveChanges();
  return TGlobal::Load(folder);
}

// Keeps the lines of one level and cuts everything up to the tab after the tag: a time, a tab, the
// tag, a tab and "failed" give "failed".
std::vector<std::string> Lines(const TRingLogView& log, TkdLogType level) {
  std::vector<std::string> out;
  for (const std::string& l : log.Lines()) {
    const std::string tag = std::string("\t") + LogTag(level) + "\t";
    const auto at = l.find(tag);
    if (at != std::string::npos) out.push_back(l.substr(at + tag.size()));
  }
  return out;
}

// A table that is dropped and made again gets a new creation time, so two equal snapshots show
// that no table was rebuilt. Sorting by name lets them be compared as whole vectors.
std::vector<std::string> CreateTimes(plat::db::Connection& db, const std::string& schema) {
  plat::db::Query q(&db,
                    "SELECT TABLE_NAME, CREATE_TIME FROM information_schema.TABLES "
                    "WHERE TABLE_SCHEMA = :s ORDER BY TABLE_NAME");
  q.GetParams().Set("s", schema);
  std::vector<std::string> out;
  for (q.Open(); !q.Eof(); q.Next()) {
    out.push_back(q.FieldAt(0).AsString() + "@" + q.FieldAt(1).AsString());
  }
  return out;
}

// Flattens a whole result into one string: rows (1, a) and (2, b) give "1,a;2,b;", and no rows
// give an empty string. Row order counts, so a query with several rows needs a fixed order.
std::string Row(plat::db::Connection& db, const std::string& sql) {
  plat::db::Query q(&db, sql);
  std::string out;
  for (q.Open(); !q.Eof(); q.Next()) {
    for (int i = 0; i < q.FieldCount(); ++i) out += (i ? "," : "") + q.FieldAt(i).AsString();
    out += ";";
  }
  return out;
}

class ContainerMariaDb : public plxtest::MariaDbTest {
 protected:
  void SetUp() override {
    plxtest::MariaDbTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp. Without this check
    // the code below would go on to use db_ without a usable server.
    if (IsSkipped() || HasFatalFailure()) return;
    folder_ = plat::CreateUniqueTempFolder("", "plx-container-");
    SetHostLogView(&log_);
    const auto& s = db_->Settings;
    settings_ = SettingsFor(folder_, 1, HashUserPassword("first secret"), "MySql", s.Host,
                            static_cast<int>(s.Port), s.Database, s.User, s.Password);
  }
  void TearDown() override {
    SetHostLogView(nullptr);
    // The folder name is still empty when SetUp stopped early.
    if (!folder_.empty()) plat::DeleteFolder(folder_);
    plxtest::MariaDbTest::TearDown();
  }
  std::vector<std::string> Tables() { return conn_->GetTableNames({"", db_->Name}); }

  std::string folder_;
  TRingLogView log_{1000, false};
  std::unique_ptr<TGlobal> settings_;
};

TEST_F(ContainerMariaDb, AFreshDatabaseGetsTheFiveTablesAndBothSeeds) {
  TCubeContainer c(*settings_);
  std::vector<std::string> expected = kServerTables;
  // The vectors are compared element by element, so the expected names take the sorted order of
  // Tables().
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Tables(), expected);
  EXPECT_EQ(Row(*conn_,
                "SELECT ID, ViewCube, DropCube, CreateCube, EditCube, IsAdmin, Name, "
                "Status FROM PellandrixUserGroups"),
            "3,1,1,1,1,1,ADMIN,0;");
  EXPECT_EQ(Row(*conn_,
                "SELECT ID, UserGroupsID, Username, Name, Lastname, Status FROM "
                "PellandrixUsers"),
            "2,3,admin,admin,admin,0;");
  // A failed connection is logged at this level, so an empty list also shows that connecting
  // succeeded.
  EXPECT_EQ(Lines(log_, kdInfo), std::vector<std::string>{});
  EXPECT_EQ(c.CubeList.Count(), 0);

  // The seeded administrator logs in with the installation's password.
  auto admin = CreateUserSession(c.ConfigDatabase(), "ADMIN", "first secret", *settings_);
  ASSERT_NE(admin, nullptr);
  EXPECT_TRUE(admin->UserGroup().IsAdmin);
  EXPECT_EQ(CreateUserSession(c.ConfigDatabase(), "admin", "", *settings_), nullptr);

  // Large values fit: a layout beyond 64 KiB and a long fact query.
  conn_->ExecSQL("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES ('s', :q)",
                 {{"q", "SELECT 1 " + std::string(100000, ' ')}});
  conn_->ExecSQL(
      "INSERT INTO PellandrixCubeInfos (CubeID, CubeObject, FactSourceID) "
      "VALUES ('Big', :o, 1)",
      {{"o", plat::db::BytesToVariant(std::vector<std::uint8_t>(200000, 7))}});
  // A second container is needed because the list is filled at construction, and the first one was
  // built before these rows existed.
  TCubeContainer again(*settings_);
  ASSERT_EQ(again.CubeList.Count(), 1);
  EXPECT_EQ(again.CubeList.Items(0)->CubeObject().Bytes().size(), 200000u);
  // "SELECT 1 " has 9 characters and 100000 spaces follow, so 100009 also proves that trailing
  // spaces survive.
  EXPECT_EQ(again.CubeList.Items(0)->SqlQuery.size(), 100009u);
}

TEST_F(ContainerMariaDb, PresentTablesGetNoStatementAndAMissingOneIsMadeAndSeeded) {
  { TCubeContainer first(*settings_); }
  // Marks the seeded row: seeding the table again would show up as a changed or additional row.
  conn_->ExecSQL("UPDATE PellandrixUsers SET Name = 'kept'");
  const std::vector<std::string> before = CreateTimes(*conn_, db_->Name);
  // Creation times have a resolution of one second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  { TCubeContainer second(*settings_); }
  EXPECT_EQ(CreateTimes(*conn_, db_->Name), before);
  EXPECT_EQ(Row(*conn_, "SELECT Name FROM PellandrixUsers"), "kept;");
  EXPECT_EQ(Lines(log_, kdInfo), std::vector<std::string>{});

  conn_->ExecSQL("DROP TABLE PellandrixUserGroups");
  {
    // The tables are checked when a connection is made: the one kept from
    // the last container is not checked again, and the login on it fails
    // on the missing table, which drops it.
    TCubeContainer third(*settings_);
    EXPECT_EQ(Tables().size(), 4u);
    EXPECT_EQ(CreateUserSession(third.ConfigDatabase(), "admin", "", *settings_), nullptr);
  }
  { TCubeContainer fourth(*settings_); }
  EXPECT_EQ(Tables().size(), 5u);
  // Seeding goes table by table: the new group table gets its row back, while the user table keeps
  // its edited one.
  EXPECT_EQ(Row(*conn_, "SELECT ID, Name FROM PellandrixUserGroups"), "3,ADMIN;");
  EXPECT_EQ(Row(*conn_, "SELECT Name FROM PellandrixUsers"), "kept;");
  for (const std::string& t : kServerTables) {
    if (t == "PellandrixUserGroups") continue;
    const std::string table = t;
    EXPECT_NE(std::find_if(before.begin(), before.end(),
                           [&](const std::string& b) { return b.starts_with(table + "@"); }),
              before.end());
  }
  std::vector<std::string> after = CreateTimes(*conn_, db_->Name);
  // The "@" ends the table name. Without it the prefix would also remove
  // PellandrixUserGroupsCubes, and a rebuild of that table would go unnoticed.
  std::erase_if(after, [](const std::string& s) { return s.starts_with("PellandrixUserGroups@"); });
  std::vector<std::string> others = before;
  std::erase_if(others,
                [](const std::string& s) { return s.starts_with("PellandrixUserGroups@"); });
  EXPECT_EQ(after, others);
}

TEST_F(ContainerMariaDb, AnUnreachableServerLeavesTheTablesClosed) {
  const auto& s = db_->Settings;
  // Only the port differs from the working settings. The container must still be constructed
  // without an exception, and a login on it gives null.
  settings_ = SettingsFor(folder_, 1, "", "MySql", s.Host, 1, s.Database, s.User, s.Password);
  TCubeContainer c(*settings_);
  EXPECT_EQ(c.CubeList.Count(), 0);
  EXPECT_EQ(Lines(log_, kdInfo).size(), 1u);  // the connection's failure
  EXPECT_EQ(CreateUserSession(c.ConfigDatabase(), "admin", "", *settings_), nullptr);
}

class ContainerSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = plat::CreateUniqueTempFolder("", "plx-container-");
    SetHostLogView(&log_);
  }
  void TearDown() override {
    SetHostLogView(nullptr);
    plat::DeleteFolder(folder_);
  }

  std::string folder_;
  TRingLogView log_{1000, false};
};

// The empty SQLite file the service's start makes: a call creates and seeds
// the tables in it, never the file.
void NewEmptyFile(const std::string& AFile) {
  // The temporary connection is destroyed at the end of the statement, so nothing holds the file
  // when the container opens it.
  plat::db::SqliteConnection(AFile).Open();
}

TEST_F(ContainerSqlite, ADeletedCubesIdIsNeverGivenToANewCube) {
  const std::string file = folder_ + "repo.sqlite";
  const auto settings = SettingsFor(folder_, 1, "", "SQLite", "", 0, file);
  NewEmptyFile(file);
  { TCubeContainer c(*settings); }
  EXPECT_EQ(Lines(log_, kdWarning).size(), 1u);  // no initial administrator password
  plat::db::SqliteConnection db(file);
  EXPECT_EQ(Row(db, "SELECT Password FROM PellandrixUsers"), "!;");
  db.ExecSQL("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES ('s', 'SELECT 1')");
  db.ExecSQL("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID) VALUES ('Old', 1)");
  db.ExecSQL("DELETE FROM PellandrixCubeInfos");
  db.ExecSQL("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID) VALUES ('New', 1)");
  // 'Old' had number 1. A plain SQLite integer key would give 1 again once the table is empty, so
  // the 2 shows that used numbers are remembered.
  EXPECT_EQ(Row(db, "SELECT AutoID, CubeID FROM PellandrixCubeInfos"), "2,New;");
  // A crash-safe journal in which readers and the writer never block each other.
  EXPECT_EQ(Row(db, "PRAGMA journal_mode"), "wal;");
}

TEST_F(ContainerSqlite, TheCubeListHoldsCubesWithADataSourceInTableOrder) {
  const std::string file = folder_ + "repo.sqlite";
  const auto settings = SettingsFor(folder_, 1, "", "SQLite", "", 0, file);
  NewEmptyFile(file);
  { TCubeContainer c(*settings); }
  plat::db::SqliteConnection db(file);
  db.ExecSQL(
      "INSERT INTO PellandrixFactSources (FactSourceID, Name, SqlQuery) VALUES "
      "(5, 's', 'SELECT 5'), (6, 't', 'SELECT 6')");
  // The rows go in as 3, 1, 2, so the list's order must come from AutoID and not from insertion.
  // Row 2 names data source 9, which does not exist, and so drops out.
  db.ExecSQL(
      "INSERT INTO PellandrixCubeInfos (AutoID, CubeIcon, CubeID, CubeDescription, "
      "FactSourceID, FilterExpression) VALUES (3, 7, 'c3', 'd3', 6, 'f'), "
      "(1, NULL, 'c1', 'd1', 5, ''), (2, 1, 'gone', '', 9, '')");
  TCubeContainer c(*settings);
  ASSERT_EQ(c.CubeList.Count(), 2);
  const TCubeInfo& a = *c.CubeList.Items(0);
  const TCubeInfo& b = *c.CubeList.Items(1);
  // The parts are "c1", "d1", "SELECT 5", source 5 and icon 0, so the NULL icon reads as 0.
  EXPECT_EQ(a.CubeID + a.Description + a.SqlQuery + std::to_string(a.FactSourceID) +
                std::to_string(a.CubeIconIndex),
            "c1d1SELECT 550");
  EXPECT_EQ(b.CubeID + b.FilterExpression + std::to_string(b.CubeIconIndex), "c3f7");
  EXPECT_TRUE(c.CubeExists("c1"));
  // Cube names are matched with their case.
  EXPECT_FALSE(c.CubeExists("C1"));
  EXPECT_FALSE(c.CubeExists("gone"));
}

TEST_F(ContainerSqlite, LocalModeCreatesNothing) {
  const std::string local = folder_ + "Pellandrix.spn";
  // The configured database is the fact file, while the repository checked below is
  // Pellandrix.spn. The hash of "x" is given so that a wrongly seeded administrator could log in
  // and fail the last check.
  const auto settings =
      SettingsFor(folder_, 0, HashUserPassword("x"), "SQLite", "", 0, folder_ + "facts.sqlite");
  TCubeContainer c(*settings);
  EXPECT_FALSE(plat::FileExists(local));
  EXPECT_EQ(c.CubeList.Count(), 0);
  EXPECT_EQ(Lines(log_, kdInfo).size(), 1u);   // the file cannot be opened
  EXPECT_EQ(Lines(log_, kdError).size(), 1u);  // the list cannot be filled
  EXPECT_EQ(CreateUserSession(c.ConfigDatabase(), "admin", "x", *settings), nullptr);
}

}  // namespace
