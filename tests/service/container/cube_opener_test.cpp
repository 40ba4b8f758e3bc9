// Opening cubes of the container's list: the rows of the fact query under
// the date filter on SQLite and MariaDB, the cache file that wins over the
// SQL and keeps the fact database unreached, the one-row and conditioned
// opens, and the layout saved back only from an open cube.
//
// The repository is a local file (local mode), the fact rows come from the
// server of the connection settings, as in an installation.

#include "service/container/cube_opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/db/field_buffer.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "repository/cache_files.h"
#include "service/container/cube_container.h"
#include "service/container/cube_edits.h"
#include "tests/platform/db/mariadb_server.h"
#include "tests/service/container/support/local_tables.h"

namespace {

// Six orders, two of them outside June 2019 on either side.
const char* const kOrders =
    "INSERT INTO Orders VALUES (1, 'North', '2019-05-31', 10), (2, 'South', '2019-06-01', 20),"
    "(3, 'O''Brien''s', '2019-06-15', 30), (4, 'North', '2019-06-30', -5),"
    "(5, 'South', '2019-07-01', 50), (6, 'North', '2018-06-15', 60)";

struct TFactServer {
  std::string DbType, Host, Database, User, Password;
  int Port = 0;
};

class ContainerOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = plat::CreateUniqueTempFolder("", "plx-open-");
    SetHostLogView(&log_);
    plat::db::SqliteConnection repository(folder_ + "Pellandrix.spn", /*create=*/true);
    repository.Open();
    for (const char* ddl : plxtest::kLocalTables) repository.ExecSQL(ddl);
  }
  void TearDown() override {
    container_.reset();
    SetHostLogView(nullptr);
    plat::DeleteFolder(folder_);
  }

  // The fact table on the server, the settings file naming that server and
  // the program settings (local mode, caching as given).
  void UseFacts(const TFactServer& AServer, plat::db::Connection& AFacts, bool ACaching) {
    const std::string od = AFacts.QuoteName("Order Date");
    AFacts.ExecSQL("CREATE TABLE Orders (ID INTEGER, Region VARCHAR(40), " + od +
                   " DATE, Amount INTEGER)");
    AFacts.ExecSQL(kOrders);
    WriteServerSettings(AServer);
    WriteProgramSettings(ACaching);
  }
  void WriteServerSettings(const TFactServer& AServer) {
    TDatabaseInfo info(cDefaultEncKey);
    try {
      info.LoadFromFile(folder_ + "Pellandrix.xpn");
    } catch (const plat::Error&) {
      // A new file: LoadFromFile has set its name.
    }
    info.DbType = AServer.DbType;
    info.Host = AServer.Host;
    info.Port = AServer.Port;
    info.Database = AServer.Database;
    info.UserID = AServer.User;
    info.Password = AServer.Password;
    info.SaveChanges();
  }
  void WriteProgramSettings(bool ACaching) {
    std::ofstream ini(folder_ + "Pellandrix.ini");
    ini << "[Params]\nMode=0\nLocalDataPath=" << folder_ << "\nCachePath=" << folder_
        << "cache\nUseCaching=" << (ACaching ? 1 : 0) << "\n";
    ini.close();
    settings_ = TGlobal::Load(folder_);
  }

  // A data source with the SQL and a cube over it.
  void AddCubeRow(const std::string& ACube, const std::string& ASql,
                  const std::string& AFilter = "", const std::vector<std::uint8_t>& ALayout = {}) {
    plat::db::SqliteConnection db(folder_ + "Pellandrix.spn", false);
    db.Open();
    db.ExecSQL("INSERT INTO FactSources (Name, SqlQuery) VALUES (:n, :q)",
               {{"n", plat::Variant(ACube)}, {"q", plat::Variant(ASql)}});
    db.ExecSQL(
        "INSERT INTO CubeInfos (CubeIcon, CubeID, CubeDescription, CubeObject, FactSourceID, "
        "FilterExpression) VALUES (0, :c, '', :o, (SELECT MAX(FactSourceID) FROM FactSources), "
        ":f)",
        {{"c", plat::Variant(ACube)},
         {"o", ALayout.empty() ? plat::Variant::Null() : plat::db::BytesToVariant(ALayout)},
         {"f", plat::Variant(AFilter)}});
  }
  std::vector<std::uint8_t> StoredLayout(const std::string& ACube) {
    plat::db::SqliteConnection db(folder_ + "Pellandrix.spn", false);
    db.Open();
    plat::db::Query q(&db, "SELECT CubeObject FROM CubeInfos WHERE CubeID = :c");
    q.GetParams().Set("c", plat::Variant(ACube));
    q.Open();
    if (q.Eof() || q.FieldAt(0).IsNull()) return {};
    return q.FieldAt(0).BlobBytes();
  }

  // A new container for an administrator, as a call makes it.
  TCubeContainer& Container() {
    container_.reset();
    user_.UserGroup().IsAdmin = true;
    container_ = std::make_unique<TCubeContainer>(*settings_);
    container_->SetUserInfo(&user_);
    container_->RefreshDbData(user_);
    return *container_;
  }
  static std::int32_t Rows(const TOpenedCube& ACube) {
    return ACube.Cube().SourceHolder()->RecordsCount();
  }
  // The opens of a new container, as a call makes them: none when the open
  // fails, its error kept with the log's error lines (the operation layer
  // writes it as one).
  std::optional<TOpenedCube> OpenCube(const std::string& ACube) {
    return Failing(
        [&] { return std::optional<TOpenedCube>(TCubeOpener(Container()).OpenCube(ACube)); });
  }
  std::optional<TOpenedCube> OpenCubeWithFilter(const std::string& ACube,
                                                const std::string& ACondition,
                                                const plat::db::Params& AParams) {
    return Failing(
        [&] { return TCubeOpener(Container()).OpenCubeWithFilter(ACube, ACondition, AParams); });
  }
  template <class Open>
  std::optional<TOpenedCube> Failing(Open&& AOpen) {
    try {
      return AOpen();
    } catch (const ECubeOpenError& e) {
      open_errors_.push_back(e.Message());
      return std::nullopt;
    }
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& l : log_.Lines()) {
      const auto at = l.find("\t[ERROR]\t");
      if (at != std::string::npos) out.push_back(l.substr(at + 9));
    }
    out.insert(out.end(), open_errors_.begin(), open_errors_.end());
    return out;
  }

  // The date filter and the fact SQL with or without WHERE in any case:
  // the rows the cube holds are the rows an independent query counts.
  void CheckDateClauses(plat::db::Connection& AFacts) {
    const std::string od = AFacts.QuoteName("Order Date");
    struct Fact {
      const char* Sql;
      const char* Condition;
    };
    const Fact facts[] = {
        {"SELECT * FROM Orders", "1=1"},
        {"select * from Orders where Region <> 'O''Brien''s'", "Region <> 'O''Brien''s'"},
        {"SELECT * FROM Orders WhErE Amount > 0 -- sales only", "Amount > 0"},
    };
    struct Range {
      const char *Expression, *From, *To;
    };
    const Range ranges[] = {{"01/06/2019 > Order Date < 30/06/2019", "2019-06-01", "2019-06-30"},
                            {" 15/6/2019>Order Date< 1/7/2019 ", "2019-06-15", "2019-07-01"},
                            {"", "1900-01-01", "2100-01-01"}};
    int n = 0;
    for (const Fact& f : facts) {
      for (const Range& r : ranges) {
        const std::string cube = "Cube" + std::to_string(n++);
        AddCubeRow(cube, f.Sql, r.Expression);
        SCOPED_TRACE(std::string(f.Sql) + " / " + r.Expression);
        plat::db::Query expected(&AFacts, "SELECT COUNT(*) FROM Orders WHERE (" +
                                              std::string(f.Condition) + ") AND " + od +
                                              " BETWEEN '" + r.From + "' AND '" + r.To + "'");
        expected.Open();
        const std::optional<TOpenedCube> opened = OpenCube(cube);
        ASSERT_TRUE(opened) << testing::PrintToString(Errors());
        EXPECT_EQ(Rows(*opened), expected.FieldAt(0).Value().AsInt64());
        EXPECT_NE(opened->FactConnection(), nullptr);
      }
    }
  }

  // Expressions that do not make a date filter: each open fails with one
  // error and the rows stay unread. A column name is only ever a name:
  // one that no column has fails (SQLite reads an unknown double-quoted name
  // as a text, which matches no row).
  void CheckBadDateFilters() {
    const char* const bad[] = {
        "01/06/2019 > Order Date",                            // two pieces
        "01/06/2019' OR '1'='1 > Order Date < 30/06/2019",    // a quote in a date
        "01/06/2019 > Order Date < 30/06/2019 > 01/07/2019",  // four pieces
    };
    int n = 0;
    for (const char* expression : bad) {
      SCOPED_TRACE(expression);
      const std::string cube = "Bad" + std::to_string(n++);
      AddCubeRow(cube, "SELECT * FROM Orders", expression);
      const std::size_t before = Errors().size();
      EXPECT_FALSE(OpenCube(cube));
      EXPECT_EQ(Errors().size(), before + 1);
    }
    AddCubeRow("Injected", "SELECT * FROM Orders",
               "01/06/2019 > Order Date\" OR 1=1 OR \"x` OR 1=1 -- < 30/06/2019");
    // The quotes reach the database inside one quoted identifier, which names
    // no column: the open fails with one error and reads no row.
    const std::size_t before = Errors().size();
    EXPECT_FALSE(OpenCube("Injected"));
    EXPECT_EQ(Errors().size(), before + 1);
  }

  std::string folder_;
  TRingLogView log_{1000, false};
  std::unique_ptr<TGlobal> settings_;
  TUserInfo user_;
  std::unique_ptr<TCubeContainer> container_;
  std::vector<std::string> open_errors_;
};

TEST_F(ContainerOpen, SqliteDateClauseKeepsTheRowsOfTheFilteredDays) {
  const TFactServer server{"SQLite", "", folder_ + "facts.db", "", ""};
  plat::db::SqliteConnection facts(server.Database, true);
  facts.Open();
  UseFacts(server, facts, /*ACaching=*/false);
  CheckDateClauses(facts);
  CheckBadDateFilters();
  // With caching on and no cache file the query runs all the same.
  WriteProgramSettings(true);
  CheckDateClauses(facts);
}

TEST_F(ContainerOpen, MariaDbDateClauseKeepsTheRowsOfTheFilteredDays) {
  PLX_NEED_MARIADB();
  plxtest::MariaDbDatabase db;
  const TFactServer server{
      "MySql",          "127.0.0.1",          db.Name,
      db.Settings.User, db.Settings.Password, static_cast<int>(db.Settings.Port)};
  plat::db::MysqlConnection facts(db.Settings);
  facts.Open();
  UseFacts(server, facts, /*ACaching=*/false);
  CheckDateClauses(facts);
  CheckBadDateFilters();
}

class ContainerOpenSqlite : public ContainerOpen {
 protected:
  void SetUp() override {
    ContainerOpen::SetUp();
    server_ = {"SQLite", "", folder_ + "facts.db", "", ""};
    facts_ = std::make_unique<plat::db::SqliteConnection>(server_.Database, true);
    facts_->Open();
    UseFacts(server_, *facts_, /*ACaching=*/true);
  }
  void TearDown() override {
    facts_.reset();
    ContainerOpen::TearDown();
  }

  TFactServer server_;
  std::unique_ptr<plat::db::SqliteConnection> facts_;
};

TEST_F(ContainerOpenSqlite, TheCacheFileWinsAndTheFactDatabaseIsNotReached) {
  // The desktop's cache file holds the rows its slice let through: here the
  // two southern orders, written under the cube's encoded name in the cache
  // folder. The date filter alone would give the three orders of June.
  for (const std::string cube : {"Sales", "../../x"}) {
    SCOPED_TRACE(cube);
    AddCubeRow(cube, "SELECT * FROM Orders", "01/06/2019 > Order Date < 30/06/2019");
    const std::optional<TOpenedCube> south =
        OpenCubeWithFilter(cube, "T.Region = :r", {{"r", plat::Variant("South")}});
    ASSERT_TRUE(south) << testing::PrintToString(Errors());
    EXPECT_EQ(Rows(*south), 2);
    const std::string file = GetCubeCacheFilename(settings_->CubeCachePath, cube);
    ASSERT_EQ(file.rfind(folder_ + "cache/", 0), 0u) << file;
    std::filesystem::create_directories(folder_ + "cache/");
    south->Cube().SaveToFile(file);
  }
  // The fact server is now out of reach: a port nobody listens on.
  WriteServerSettings({"MySql", "127.0.0.1", "none", "nobody", "", 1});
  for (const std::string cube : {"Sales", "../../x"}) {
    SCOPED_TRACE(cube);
    const std::optional<TOpenedCube> opened = OpenCube(cube);
    ASSERT_TRUE(opened) << testing::PrintToString(Errors());
    // The file's rows, not the three orders of the date filter.
    EXPECT_EQ(Rows(*opened), 2);
    EXPECT_EQ(opened->FactConnection(), nullptr);
    EXPECT_THROW(TCubeOpener(*container_).OpenCubeMinimal(cube), std::exception);
  }
  // Without the file the query runs, and fails on the unreachable server.
  ASSERT_TRUE(plat::DeleteFile(GetCubeCacheFilename(settings_->CubeCachePath, "Sales")));
  const std::size_t before = Errors().size();
  EXPECT_FALSE(OpenCube("Sales"));
  EXPECT_EQ(Errors().size(), before + 1);
}

TEST_F(ContainerOpenSqlite, OneRowAndConditionedOpensAndSqlThatLimitsItself) {
  AddCubeRow("All", "SELECT * FROM Orders");
  AddCubeRow("Limited", "SELECT * FROM Orders ORDER BY ID LIMIT 4");
  AddCubeRow("CreditLimit", "SELECT ID AS CreditLimit, Region FROM Orders");
  TCubeOpener opener(Container());
  const TOpenedCube all = opener.OpenCubeMinimal("All");
  EXPECT_EQ(Rows(all), 1);
  EXPECT_NE(all.Slice().SliceFieldByName("Order Date"), nullptr);
  // SQL that limits its rows itself opens as written: all of its rows.
  EXPECT_EQ(Rows(opener.OpenCubeMinimal("Limited")), 4);
  EXPECT_EQ(Rows(opener.OpenCubeMinimal("CreditLimit")), 6);
  // A cube outside the list: nothing opens, nothing fails.
  const TOpenedCube none = opener.OpenCubeMinimal("all");
  EXPECT_FALSE(none.Cube().Active());
  EXPECT_EQ(container_->FindCube(none.CubeID()), nullptr);

  // The condition's value is bound: a quote in it is a quote.
  const std::optional<TOpenedCube> quoted =
      OpenCubeWithFilter("All", "T.Region = :r", {{"r", plat::Variant("O'Brien's")}});
  ASSERT_TRUE(quoted) << testing::PrintToString(Errors());
  EXPECT_EQ(Rows(*quoted), 1);
  const std::size_t before = Errors().size();
  EXPECT_FALSE(OpenCubeWithFilter("all", "1=1", {}));
  EXPECT_EQ(Errors().size(), before);
  EXPECT_FALSE(OpenCubeWithFilter("All", "NoSuchColumn = 1", {}));
  EXPECT_EQ(Errors().size(), before + 1);
}

TEST_F(ContainerOpenSqlite, LayoutsLoadAndSaveOnlyFromAnOpenCube) {
  AddCubeRow("Plain", "SELECT * FROM Orders");
  AddCubeRow("Broken", "SELECT * FROM NoSuchTable");
  // No layout stored: the cube opens with an empty one.
  std::optional<TOpenedCube> plain = OpenCube("Plain");
  ASSERT_TRUE(plain) << testing::PrintToString(Errors());
  EXPECT_FALSE(TCubeOpener(*container_).LoadSliceFromLocalDb(*plain));
  TplxSlice& slice = plain->Slice();
  EXPECT_EQ(slice.XAxisContainer()->Fields()->Count(), 0);

  // A layout saved from the open cube is a multiple of 8192 bytes with a
  // zero tail, and comes back with the next open.
  slice.YAxisContainer()->AddDimension(slice.SliceFieldByName("Region"), "RegionDim", "Region");
  TCubeEdits(*container_).SaveChanges(*plain);
  plain.reset();
  const std::vector<std::uint8_t> stored = StoredLayout("Plain");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.size() % 8192, 0u);
  EXPECT_EQ(stored.back(), 0);
  {
    const TOpenedCube again = TCubeOpener(Container()).OpenCubeMinimal("Plain");
    ASSERT_EQ(again.Slice().YAxisContainer()->Fields()->Count(), 1);
    EXPECT_EQ(again.Slice().YAxisContainer()->Fields()->Items(0)->Name(), "RegionDim");
  }

  // A cube that does not open leaves no empty layout to save: an edit of it
  // fails with the open's error, and the stored layout stays.
  EXPECT_FALSE(OpenCube("Broken"));
  plat::db::SqliteConnection db(folder_ + "Pellandrix.spn", false);
  db.Open();
  db.ExecSQL(
      "UPDATE CubeInfos SET CubeObject = (SELECT CubeObject FROM CubeInfos WHERE CubeID = "
      "'Plain') WHERE CubeID = 'Broken'");
  TCubeDimension region;
  region.FieldName = "Region";
  EXPECT_THROW(TCubeEdits(Container()).AddDimensionsToCube("Broken", region, TCubeItemAxis::mpRow),
               plat::Error);
  EXPECT_EQ(StoredLayout("Broken"), stored);

  // The row deleted meanwhile: saving does nothing.
  TCubeContainer& gone = Container();
  const TOpenedCube opened = TCubeOpener(gone).OpenCubeMinimal("Plain");
  db.ExecSQL("DELETE FROM CubeInfos WHERE CubeID = 'Plain'");
  TCubeEdits(gone).SaveChanges(opened);
  EXPECT_TRUE(StoredLayout("Plain").empty());
}

}  // namespace
