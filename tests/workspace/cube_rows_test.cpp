#include "workspace/cube_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "repository/cache_files.h"
#include "repository/global.h"
#include "tests/platform/rtl/temp_folder.h"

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
  std::string Links() const { return settings_->UserGroupCubesTablename; }
  std::string Cubes() const { return settings_->CubeInfosTablename; }

  std::unique_ptr<TGlobal> settings_;
  std::unique_ptr<plat::db::SqliteConnection> db_;
};

TEST_F(CubeRows, TheLinksOfADeletedCubeDoNotPassToTheNewRowOfItsKey) {
  TNewCubeRow old;
  old.CubeID = "Old";
  old.FactSourceID = 1;
  const std::int64_t oldID = AddCubeRow(*db_, *settings_, old, 5);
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
  const std::int64_t id = AddCubeRow(*db_, *settings_, fresh, 7);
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
  EXPECT_EQ(AddCubeRow(*db_, *settings_, admins, 0), id);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links()), 0);
}

TEST_F(CubeRows, AFailedLinkLeavesNeitherTheRowNorTheDeletedLinksChanged) {
  db_->ExecSQL("INSERT INTO " + Links() + " (UserGroupsId, CubeId) VALUES (6, 1)");
  db_->ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON " + Links() +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TNewCubeRow cube;
  cube.CubeID = "Cube";
  EXPECT_THROW(AddCubeRow(*db_, *settings_, cube, 3), plat::Error);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links() + " WHERE CubeId = 1"), 1);
  // The connection is usable: no transaction stayed open.
  db_->ExecSQL("DROP TRIGGER refuse");
  EXPECT_EQ(AddCubeRow(*db_, *settings_, cube, 3), 1);
}

// A cube's row, its links and its two files go; another cube's stay. A
// refused delete changes neither the tables nor the files.
TEST_F(CubeRows, DeletingACubeTakesItsLinksAndFilesOrNothing) {
  TNewCubeRow cube;
  cube.CubeID = "Sales";
  const std::int64_t sales = AddCubeRow(*db_, *settings_, cube, 5);
  cube.CubeID = "Stock";
  const std::int64_t stock = AddCubeRow(*db_, *settings_, cube, 5);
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
  EXPECT_THROW(DeleteCubeRow(*db_, *settings_, sales, "Sales"), plat::Error);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links()), 3);
  for (const std::string& file : files("Sales")) EXPECT_TRUE(plat::FileExists(file)) << file;

  db_->ExecSQL("DROP TRIGGER refuse");
  DeleteCubeRow(*db_, *settings_, sales, "Sales");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links() + " WHERE CubeId = " + std::to_string(sales)),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Links() + " WHERE CubeId = " + std::to_string(stock)),
            1);
  for (const std::string& file : files("Sales")) EXPECT_FALSE(plat::FileExists(file)) << file;
  for (const std::string& file : files("Stock")) EXPECT_TRUE(plat::FileExists(file)) << file;
  // A cube without files is deleted all the same.
  DeleteCubeRow(*db_, *settings_, stock, "Missing");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + Cubes()), 0);
}

}  // namespace
