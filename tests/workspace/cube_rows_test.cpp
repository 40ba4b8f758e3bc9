#include "workspace/cube_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "repository/cache_files.h"
#include "repository/global.h"
#include "tests/platform/rtl/temp_folder.h"
#include "workspace/cube_links.h"
#include "workspace/cube_list.h"
#include "workspace/layout_save.h"

namespace {

class CubeRows : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    settings_ = TGlobal::Load(dir_);
    db_ = std::make_unique<plat::db::SqliteConnection>(Path("repository.sqlite"));
    db_->Open();
    // A cube table of an older program: a plain INTEGER PRIMARY KEY, which
    // gives a deleted row's key again.
    db_->ExecSQL("CREATE TABLE " + settings_->CubeInfosTablename +
                 " (AutoID INTEGER PRIMARY KEY, CubeIcon int, CubeID varchar(100), "
                 "CubeDescription varchar(255), CubeObject blob, FactSourceID int, "
                 "FilterExpression varchar(255));"
                 "CREATE TABLE " +
                 settings_->UserGroupCubesTablename +
                 " (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserGroupsId int, CubeId int)");
  }
  std::int64_t Count(const std::string& ASql) {
    plat::db::Query q(db_.get(), ASql);
    q.Open();
    return q.FieldAt(0).Value().AsInt64();
  }
  TRepositoryTables Repository() { return RepositoryTables(*db_, *settings_, nullptr); }
  std::string Links() const { return settings_->UserGroupCubesTablename; }
  std::string Cubes() const { return settings_->CubeInfosTablename; }

  std::unique_ptr<TGlobal> settings_;
  std::unique_ptr<plat::db::SqliteConnection> db_;
};

TEST_F(CubeRows, TheLinksOfADeletedCubeDoNotPassToTheNewRowOfItsKey) {
  TNewCubeRow old;
  old.CubeID = "Old";
  old.FactSourceID = 1;
  const std::int64_t oldID = AddCubeRow(Repository(), old, 5);
  // An older program deleted the row and left its links.
  db_->ExecSQL("INSERT INTO " + Links() + " (UserGroupsId, CubeId) VALUES (6, " +
               std::to_string(oldID) + ")");
  db_->ExecSQL("DELETE FROM " + Cubes());

  TNewCubeRow fresh;
  fresh.CubeID = "Fresh";
  fresh.Description = "new";
  fresh.FactSourceID = 2;
  fresh.CubeIcon = 4;
  fresh.FilterExpression = "01/01/2020 > d < 02/01/2020";
  fresh.CubeObject = {'<', 's', '/', '>', 0};
  const std::int64_t id = AddCubeRow(Repository(), fresh, 7);
  EXPECT_EQ(id, oldID);  // the key came again
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links() + " WHERE CubeId = " + std::to_string(id)), 1);
  EXPECT_EQ(Count("SELECT UserGroupsId FROM " + Links() + " WHERE CubeId = " + std::to_string(id)),
            7);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes() +
                  " WHERE CubeID = 'Fresh' AND CubeIcon = 4 AND FactSourceID = 2 AND "
                  "length(CubeObject) = 5 AND FilterExpression LIKE '01/01/2020%'"),
            1);
  // An administrator's cube: no link at all.
  db_->ExecSQL("DELETE FROM " + Cubes());
  TNewCubeRow admins;
  admins.CubeID = "Admins";
  EXPECT_EQ(AddCubeRow(Repository(), admins, 0), id);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links()), 0);
}

TEST_F(CubeRows, AFailedLinkLeavesNeitherTheRowNorTheDeletedLinksChanged) {
  db_->ExecSQL("INSERT INTO " + Links() + " (UserGroupsId, CubeId) VALUES (6, 1)");
  db_->ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON " + Links() +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TNewCubeRow cube;
  cube.CubeID = "Cube";
  EXPECT_THROW(AddCubeRow(Repository(), cube, 3), plat::Error);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links() + " WHERE CubeId = 1"), 1);
  // The connection is usable: no transaction stayed open.
  db_->ExecSQL("DROP TRIGGER refuse");
  EXPECT_EQ(AddCubeRow(Repository(), cube, 3), 1);
}

// A cube's row, its links and its two files go; another cube's stay. A
// refused delete changes neither the tables nor the files.
TEST_F(CubeRows, DeletingACubeTakesItsLinksAndFilesOrNothing) {
  TNewCubeRow cube;
  cube.CubeID = "Sales";
  const std::int64_t sales = AddCubeRow(Repository(), cube, 5);
  cube.CubeID = "Stock";
  const std::int64_t stock = AddCubeRow(Repository(), cube, 5);
  db_->ExecSQL("INSERT INTO " + Links() + " (UserGroupsId, CubeId) VALUES (6, " +
               std::to_string(sales) + ")");
  const std::string cache = settings_->CubeCachePath;
  std::filesystem::create_directories(cache);
  const auto files = [&](const std::string& AName) {
    return std::vector<std::string>{GetCubeCacheFilename(cache, AName),
                                    GetCubeFilterFilename(cache, AName)};
  };
  for (const char* name : {"Sales", "Stock"})
    for (const std::string& file : files(name)) std::ofstream(file) << "x";

  db_->ExecSQL("CREATE TRIGGER refuse BEFORE DELETE ON " + Cubes() +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(DeleteCubeRow(Repository(), {sales, "Sales"}), plat::Error);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links()), 3);
  for (const std::string& file : files("Sales")) EXPECT_TRUE(plat::FileExists(file)) << file;

  db_->ExecSQL("DROP TRIGGER refuse");
  EXPECT_TRUE(DeleteCubeRow(Repository(), {sales, "Sales"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links() + " WHERE CubeId = " + std::to_string(sales)),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links() + " WHERE CubeId = " + std::to_string(stock)),
            1);
  for (const std::string& file : files("Sales")) EXPECT_FALSE(plat::FileExists(file)) << file;
  for (const std::string& file : files("Stock")) EXPECT_TRUE(plat::FileExists(file)) << file;
  // A cube without files is deleted all the same.
  for (const std::string& file : files("Stock")) plat::DeleteFile(file);
  EXPECT_TRUE(DeleteCubeRow(Repository(), {stock, "Stock"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 0);
}

// A writer acts on the row it listed while that row bears the listed name.
// With a pair "Sales"/"SALES" each writes its own row; when the row went,
// was renamed, or another program dropped "Sales" and made "SALES" (which
// a plain INTEGER PRIMARY KEY gives the same AutoID), nothing is written.
TEST_F(CubeRows, WritersActOnTheListedRowOnlyWhileItBearsItsName) {
  using TWriter = std::function<bool(const TListedCube&)>;
  const TLayoutTable layouts = CubeLayoutTable(*db_, Cubes(), *settings_, nullptr);
  const std::vector<std::pair<const char*, TWriter>> writers = {
      {"rename",
       [&](const TListedCube& ACube) {
         TCubeRowChange change;
         change.CubeID = ACube.CubeID + " 2";
         change.FactSourceID = 8;
         return ChangeCubeRow(Repository(), ACube, change);
       }},
      {"date filter",
       [&](const TListedCube& ACube) {
         return WriteCubeFilterExpression(*db_, *settings_, ACube, "01/01/2020 > d < 02/01/2020");
       }},
      {"layout",
       [&](const TListedCube& ACube) {
         return SaveCubeLayout(layouts, ACube, {}, {'x'}) == TLayoutSaveResult::Saved;
       }},
      {"layout edit",
       [&](const TListedCube& ACube) {
         return EditCubeLayout(layouts, ACube, [](const std::vector<std::uint8_t>&) {
                  return std::vector<std::uint8_t>{'y'};
                }) == TLayoutSaveResult::Saved;
       }},
      {"delete", [&](const TListedCube& ACube) { return DeleteCubeRow(Repository(), ACube); }},
  };
  // The rows as a reader of the table sees them, the files of the cache.
  const auto table = [&] {
    plat::db::Query q(db_.get(),
                      "SELECT AutoID, CubeID, FactSourceID, FilterExpression, "
                      "length(CubeObject) FROM " +
                          Cubes() + " ORDER BY AutoID");
    std::string out;
    for (q.Open(); !q.Eof(); q.Next())
      for (int i = 0; i < q.FieldCount(); ++i) out += q.FieldAt(i).AsString() + "|";
    return out;
  };
  const std::string cache = settings_->CubeCachePath;
  std::filesystem::create_directories(cache);
  const struct {
    const char* Meanwhile;
    const char* Sql;  // what another program did after the list was read
  } races[] = {
      {"gone", "DELETE FROM %t WHERE AutoID = 1"},
      {"renamed", "UPDATE %t SET CubeID = 'Sales 2019' WHERE AutoID = 1"},
      {"dropped and made again as SALES",
       "DELETE FROM %t WHERE AutoID = 1; INSERT INTO %t (CubeID, FactSourceID) VALUES ('SALES', "
       "1)"},
  };
  for (const auto& [what, write] : writers) {
    for (const auto& race : races) {
      SCOPED_TRACE(std::string(what) + ", " + race.Meanwhile);
      db_->ExecSQL("DELETE FROM " + Cubes());
      db_->ExecSQL("INSERT INTO " + Cubes() +
                   " (AutoID, CubeID, FactSourceID) VALUES (1, 'Sales', 1)");
      std::ofstream(GetCubeCacheFilename(cache, "SALES")) << "x";
      const TListedCube listed{1, "Sales"};
      std::string sql = race.Sql;
      for (std::size_t at; (at = sql.find("%t")) != std::string::npos;) sql.replace(at, 2, Cubes());
      db_->ExecSQL(sql);
      const std::string before = table();
      EXPECT_FALSE(write(listed));
      EXPECT_EQ(table(), before);
      EXPECT_TRUE(plat::FileExists(GetCubeCacheFilename(cache, "SALES")));
    }
    // The old pair: each writer's own row, the other's as it was.
    db_->ExecSQL("DELETE FROM " + Cubes());
    db_->ExecSQL("INSERT INTO " + Cubes() +
                 " (AutoID, CubeID, FactSourceID) VALUES (1, 'Sales', 1), (2, 'SALES', 1)");
    EXPECT_TRUE(write({1, "Sales"})) << what;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes() +
                    " WHERE AutoID = 2 AND CubeID = 'SALES' AND FactSourceID = 1 AND "
                    "FilterExpression IS NULL AND CubeObject IS NULL"),
              1)
        << what;
    EXPECT_TRUE(plat::FileExists(GetCubeCacheFilename(cache, "SALES"))) << what;
  }
  EXPECT_TRUE(db_->Usable());
}

// A link is written for the listed row while it bears its name, once.
TEST_F(CubeRows, GroupLinksAreWrittenForTheListedRowOnce) {
  db_->ExecSQL("INSERT INTO " + Cubes() + " (AutoID, CubeID) VALUES (1, 'Sales'), (2, 'SALES')");
  const TListedCube sales{1, "Sales"};
  EXPECT_EQ(AddCubeLink(Repository(), 7, sales), TLinkResult::Done);
  EXPECT_EQ(AddCubeLink(Repository(), 7, sales), TLinkResult::Unchanged);
  EXPECT_EQ(LinkedCubes(*db_, *settings_, 7), std::vector<std::int64_t>{1});
  // Dropped and made again as "SALES" in its row by another program.
  db_->ExecSQL("UPDATE " + Cubes() + " SET CubeID = 'SALES' WHERE AutoID = 1");
  EXPECT_EQ(AddCubeLink(Repository(), 8, sales), TLinkResult::CubeGone);
  EXPECT_EQ(DeleteCubeLink(Repository(), 7, sales), TLinkResult::CubeGone);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links()), 1);
  EXPECT_EQ(DeleteCubeLink(Repository(), 7, {1, "SALES"}), TLinkResult::Done);
  EXPECT_EQ(DeleteCubeLink(Repository(), 7, {1, "SALES"}), TLinkResult::Unchanged);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links()), 0);
  EXPECT_TRUE(db_->Usable());
}

// Where names differ in letters only, the one spelt as asked is meant; else
// the first by AutoID whose letters fold to the same (Unicode letters too).
TEST_F(CubeRows, ACubeIsFoundByItsVeryNameFirst) {
  db_->ExecSQL(
      "INSERT INTO " + Cubes() +
      " (AutoID, CubeID) VALUES (1, 'Team'), (2, 'team'), (3, 'TEAM'), (4, '\xc3\x89quipe')");
  const struct {
    const char* Name;
    std::int64_t AutoID;
  } cases[] = {{"team", 2},          {"TEAM", 3}, {"Team", 1}, {"tEaM", 1},
               {"\xc3\xa9QUIPE", 4}, {"Tea", 0},  {"", 0}};
  for (const auto& c : cases) {
    const TNamedRow row = FindCubeRow(*db_, Cubes(), c.Name);
    EXPECT_EQ(row.Found, c.AutoID != 0) << c.Name;
    EXPECT_EQ(row.Key, c.AutoID) << c.Name;
  }
}

// One name is one cube: an add or a rename onto a name another cube bears,
// letter case ignored, is refused with the service's message and writes
// nothing; a cube may take its own name in other letters. The same for the
// names of data sources.
TEST_F(CubeRows, ANameAnotherRowBearsIsRefusedAndNothingIsWritten) {
  TNewCubeRow cube;
  cube.CubeID = "\xc3\x89quipe";  // Équipe
  const std::int64_t equipe = AddCubeRow(Repository(), cube, 5);
  cube.CubeID = "Other";
  const std::int64_t other = AddCubeRow(Repository(), cube, 5);
  for (const char* name : {"\xc3\x89quipe", "\xc3\xa9quipe", "\xc3\x89QUIPE", "OTHER"}) {
    TNewCubeRow again;
    again.CubeID = name;
    try {
      AddCubeRow(Repository(), again, 5);
      ADD_FAILURE() << name << " was added";
    } catch (const ENameTaken& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("The cube with name [") + name + "] already exists");
    }
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links()), 2);

  TCubeRowChange change;
  change.CubeID = "\xc3\xa9QUIPE";
  change.FactSourceID = 3;
  EXPECT_THROW(ChangeCubeRow(Repository(), {other, "Other"}, change), ENameTaken);
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM " + Cubes() + " WHERE CubeID = 'Other' AND FactSourceID = 0"), 1);
  EXPECT_TRUE(ChangeCubeRow(Repository(), {equipe, "\xc3\x89quipe"}, change));
  EXPECT_EQ(
      Count("SELECT FactSourceID FROM " + Cubes() + " WHERE AutoID = " + std::to_string(equipe)),
      3);
  change.CubeID = "Gone";
  EXPECT_FALSE(ChangeCubeRow(Repository(), {999, "Gone"}, change));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes() + " WHERE CubeID = 'Gone'"), 0);

  db_->ExecSQL(
      "CREATE TABLE " + settings_->FactSourcesTablename +
      " (FactSourceID INTEGER PRIMARY KEY AUTOINCREMENT, Name varchar(100), SqlQuery text)");
  AddFactSourceRow(Repository(), "Orders", "SELECT 1");
  try {
    AddFactSourceRow(Repository(), "ORDERS", "SELECT 2");
    ADD_FAILURE() << "ORDERS was added";
  } catch (const ENameTaken& e) {
    EXPECT_STREQ(e.what(), "DataSource with name [ORDERS] already exists");
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + settings_->FactSourcesTablename), 1);
  // A rename of a data source: onto another's name refused, of a row that
  // was renamed meanwhile nothing written.
  AddFactSourceRow(Repository(), "Visits", "SELECT 3");
  const TNamedRow visits = FindFactSourceRow(*db_, *settings_, "VISITS");
  ASSERT_TRUE(visits.Found);
  EXPECT_EQ(visits.Name, "Visits");
  EXPECT_THROW(ChangeFactSourceRow(Repository(), visits, "orders", "SELECT 4"), ENameTaken);
  EXPECT_TRUE(ChangeFactSourceRow(Repository(), visits, "VISITS", "SELECT 4"));
  EXPECT_FALSE(ChangeFactSourceRow(Repository(), visits, "Trips", "SELECT 5"));
  EXPECT_FALSE(DeleteFactSourceRow(Repository(), visits));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + settings_->FactSourcesTablename +
                  " WHERE Name = 'VISITS' AND SqlQuery = 'SELECT 4'"),
            1);
  EXPECT_TRUE(DeleteFactSourceRow(Repository(), {true, visits.Key, "VISITS"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + settings_->FactSourcesTablename), 1);
  // No step left a transaction open.
  EXPECT_TRUE(db_->Usable());
}

}  // namespace
