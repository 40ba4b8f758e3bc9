/*
 * Checks that a cube's layout is saved only over the bytes it was made from, and that edits made
 * at the same time lose nothing. Each parameterised test runs once on SQLite and once on MariaDB:
 * the fixture picks a store, has it create three cube rows without a layout, and the test opens as
 * many connections as it needs. Saves and edits go through the code under test, while the store's
 * own read and write go past it, to look at the row or to play another program. The last test
 * exercises the in-process lock alone, without a database.
 */
#include "workspace/layout_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/field_buffer.h"
#include "platform/db/mysql.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Bytes(const std::string& AText) {
  return TBytes(AText.begin(), AText.end());
}
std::string Text(const TBytes& ABytes) {
  return std::string(ABytes.begin(), ABytes.end());
}

// A cube table on SQLite or on the MariaDB test server, and as many
// connections to it as a test asks for, each as another writer would have.
class LayoutStore {
 public:
  // The fixture deletes the store through this base type, so the destructor must be virtual for a
  // derived store's cleanup to run.
  virtual ~LayoutStore() = default;
  virtual std::unique_ptr<plat::db::Connection> Connect() = 0;
  virtual TDatabaseType Kind() const = 0;

  // Rows 1 and 2 differ only in the letter case of their names, so a lookup that ignores case
  // would confuse them. CubeObject is left NULL, the state of a cube with no layout.
  void Create() {
    auto db = Connect();
    // A plain BLOB in MySQL ends at 65535 bytes, hence the larger type there.
    db->ExecSQL(std::string("CREATE TABLE CubeInfos (AutoID INTEGER, CubeID VARCHAR(100), ") +
                (Kind() == dtMySql ? "CubeObject LONGBLOB)" : "CubeObject BLOB)"));
    db->ExecSQL(
        "INSERT INTO CubeInfos (AutoID, CubeID) VALUES (1, 'Sales');"
        "INSERT INTO CubeInfos (AutoID, CubeID) VALUES (2, 'SALES');"
        "INSERT INTO CubeInfos (AutoID, CubeID) VALUES (3, 'Stock')");
  }
  // The last string is the same for all connections of this process and differs between test
  // processes running at once.
  TLayoutTable Table(plat::db::Connection& ADb) const {
    return TLayoutTable{ADb, "CubeInfos", Kind(), "test:" + std::to_string(getpid())};
  }
  // Reads over a connection of its own, so it sees what was committed and not what a writer's
  // connection still holds open. NULL comes back as empty bytes.
  TBytes Stored(int AAutoID) {
    auto db = Connect();
    plat::db::Query q(db.get(), "SELECT CubeObject FROM CubeInfos WHERE AutoID = :id");
    q.GetParams().Set("id", AAutoID);
    q.Open();
    return q.FieldAt(0).IsNull() ? TBytes() : q.FieldAt(0).BlobBytes();
  }
  // Overwrites without comparing the old bytes, as a program would that knows nothing of the check
  // on saving.
  void Write(plat::db::Connection& ADb, int AAutoID, const std::string& AText) {
    ADb.ExecSQL("UPDATE CubeInfos SET CubeObject = :b WHERE AutoID = :id",
                {{"b", plat::db::BytesToVariant(Bytes(AText))}, {"id", AAutoID}});
  }
};

class SqliteStore : public LayoutStore {
 public:
  SqliteStore() : FFolder(plat::CreateUniqueTempFolder("", "plxlayout")) {}
  // Connections have to be closed before the folder goes; the tests hold them in locals, which end
  // before the fixture drops the store.
  ~SqliteStore() override { plat::DeleteFolder(FFolder); }
  std::unique_ptr<plat::db::Connection> Connect() override {
    // The file name is appended without a separator, so FFolder has to end with one.
    auto db = std::make_unique<plat::db::SqliteConnection>(FFolder + "repository.sqlite");
    db->Open();
    return db;
  }
  TDatabaseType Kind() const override { return dtSQLite; }

 private:
  std::string FFolder;
};

class MariaDbStore : public LayoutStore {
 public:
  std::unique_ptr<plat::db::Connection> Connect() override {
    auto db = std::make_unique<plat::db::MysqlConnection>(FDatabase.Settings);
    db->Open();
    return db;
  }
  TDatabaseType Kind() const override { return dtMySql; }

 private:
  plxtest::MariaDbDatabase FDatabase;
};

class LayoutSave : public ::testing::TestWithParam<TDatabaseType> {
 protected:
  void SetUp() override {
    if (GetParam() == dtMySql) {
      // Comes before the store is made, because building MariaDbStore already builds its database
      // member.
      PLX_NEED_MARIADB();
      store_ = std::make_unique<MariaDbStore>();
    } else {
      store_ = std::make_unique<SqliteStore>();
    }
    store_->Create();
  }
  std::unique_ptr<LayoutStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Kinds, LayoutSave, ::testing::Values(dtSQLite, dtMySql),
                         [](const auto& info) {
                           return std::string(info.param == dtMySql ? "MariaDb" : "Sqlite");
                         });

TEST_P(LayoutSave, ASaveTakesEffectOnlyOnTheLayoutItWasMadeOn) {
  auto db = store_->Connect();
  const TLayoutTable table = store_->Table(*db);
  const TListedCube sales{1, "Sales"};
  // The row listed, while it bears the listed name.
  EXPECT_EQ(ReadCubeLayout(table, {2, "SALES"}).AutoID, 2);
  EXPECT_EQ(ReadCubeLayout(table, sales).AutoID, 1);
  // Row 1 exists but is spelt "Sales": key and exact spelling must both match.
  EXPECT_FALSE(ReadCubeLayout(table, {1, "SALES"}).Found);
  EXPECT_FALSE(ReadCubeLayout(table, {9, "Gone"}).Found);

  // No layout yet: saved over "none".
  EXPECT_EQ(SaveCubeLayout(table, sales, {}, Bytes("one")), TLayoutSaveResult::Saved);
  EXPECT_EQ(Text(store_->Stored(1)), "one");
  // Made on "none" again: another writer came first, nothing is written.
  EXPECT_EQ(SaveCubeLayout(table, sales, {}, Bytes("two")), TLayoutSaveResult::Changed);
  EXPECT_EQ(SaveCubeLayout(table, sales, Bytes("old"), Bytes("two")), TLayoutSaveResult::Changed);
  EXPECT_EQ(Text(store_->Stored(1)), "one");
  EXPECT_EQ(SaveCubeLayout(table, sales, Bytes("one"), Bytes("two")), TLayoutSaveResult::Saved);
  EXPECT_EQ(Text(store_->Stored(1)), "two");
  // The same bytes again: saved while the row holds them, not otherwise.
  EXPECT_EQ(SaveCubeLayout(table, sales, Bytes("two"), Bytes("two")), TLayoutSaveResult::Saved);
  // The base decides, not whether the bytes would change: the row holds "two", so a save made on
  // "one" is refused.
  EXPECT_EQ(SaveCubeLayout(table, sales, Bytes("one"), Bytes("one")), TLayoutSaveResult::Changed);
  EXPECT_EQ(SaveCubeLayout(table, {9, "Gone"}, {}, Bytes("x")), TLayoutSaveResult::NoSuchRow);
  // An empty blob counts as no layout.
  db->ExecSQL("UPDATE CubeInfos SET CubeObject = :b WHERE AutoID = 3",
              {{"b", plat::db::BytesToVariant(Bytes(""))}});
  EXPECT_EQ(SaveCubeLayout(table, {3, "Stock"}, {}, Bytes("s")), TLayoutSaveResult::Saved);
  EXPECT_EQ(Text(store_->Stored(3)), "s");
  // Row 2, "SALES", was never touched by the saves to "Sales".
  EXPECT_TRUE(store_->Stored(2).empty());
  EXPECT_EQ(TCubeLayoutLock::Entries(), 0u);
}

TEST_P(LayoutSave, AnEditLostToAnotherWriterIsMadeAgainOnTheNewLayout) {
  auto db = store_->Connect();
  auto other = store_->Connect();
  const TLayoutTable table = store_->Table(*db);
  store_->Write(*db, 1, "a");
  const TListedCube sales{1, "Sales"};
  int calls = 0;
  // The other program saves while the first edit is being made.
  const TLayoutSaveResult result = EditCubeLayout(table, sales, [&](const TBytes& AStored) {
    // The first call gets "a", the other program makes it "ab", and the returned "ac" is refused;
    // the second call gets "ab" and returns "abc". The edit must not hold a database write lock
    // during the callback, or this write could not go through.
    if (++calls == 1) store_->Write(*other, 1, Text(AStored) + "b");
    return Bytes(Text(AStored) + "c");
  });
  EXPECT_EQ(result, TLayoutSaveResult::Saved);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Text(store_->Stored(1)), "abc");

  // A writer that always comes first: the edit gives up with an error,
  // and what the other wrote stays.
  calls = 0;
  try {
    EditCubeLayout(table, sales, [&](const TBytes& AStored) {
      ++calls;
      // Writing after the edit has read its base makes that base stale on every attempt.
      store_->Write(*other, 1, Text(AStored) + "x");
      return Bytes("lost");
    });
    ADD_FAILURE() << "no error";
  } catch (const ELayoutSaveError& e) {
    EXPECT_NE(std::string(e.what()).find("another program changed the layout"), std::string::npos);
  }
  EXPECT_EQ(calls, cLayoutSaveAttempts);
  // One "x" for each attempt, and no trace of "lost".
  EXPECT_EQ(Text(store_->Stored(1)), "abc" + std::string(cLayoutSaveAttempts, 'x'));

  // An edit that fails writes nothing; a row that is gone is told apart.
  EXPECT_THROW(
      EditCubeLayout(table, sales, [](const TBytes&) -> TBytes { throw plat::Error("refused"); }),
      plat::Error);
  EXPECT_EQ(Text(store_->Stored(1)), "abc" + std::string(cLayoutSaveAttempts, 'x'));
  EXPECT_EQ(EditCubeLayout(table, {9, "Gone"}, [](const TBytes& b) { return b; }),
            TLayoutSaveResult::NoSuchRow);
  EXPECT_EQ(TCubeLayoutLock::Entries(), 0u);
}

// 32 writers, each on its own connection as each call of the service has,
// append their mark to one cube's layout at once: every mark is there.
TEST_P(LayoutSave, ConcurrentEditsOfOneCubeAreAllKept) {
  constexpr int cWriters = 32;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < cWriters; ++w) {
    // The number is captured by value because the loop goes on changing it; the rest may be
    // captured by reference, as the threads are joined before those locals end.
    writers.emplace_back([&, w] {
      try {
        auto db = store_->Connect();
        EditCubeLayout(store_->Table(*db), {1, "Sales"}, [&](const TBytes& AStored) {
          return Bytes(Text(AStored) + "[" + std::to_string(w) + "]");
        });
      } catch (const std::exception& e) {
        // An exception leaving a thread's function would end the whole process, so it is caught
        // and counted here.
        ++failures;
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  const std::string stored = Text(store_->Stored(1));
  // The brackets keep marks apart: "[1]" is not found inside "[12]".
  for (int w = 0; w < cWriters; ++w)
    EXPECT_NE(stored.find("[" + std::to_string(w) + "]"), std::string::npos) << w;
  EXPECT_EQ(TCubeLayoutLock::Entries(), 0u);
}

TEST(CubeLayoutLock, WritersOfOneCubeTakeTurnsAndTheTableKeepsNoEntry) {
  constexpr int cThreads = 16;
  constexpr int cRounds = 200;
  int counter = 0;  // changed only in the cube's turn
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < cThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < cRounds; ++r) {
        // Odd and even threads spell the name differently, yet must share one turn: letter case
        // does not make another cube.
        TCubeLayoutLock turn("repo", t % 2 ? "Cube" : "CUBE");
        if (++inside > 1) ++overlaps;
        const int seen = counter;
        // Yielding between the read and the write invites another thread in; without exclusive
        // turns, increments would be lost.
        std::this_thread::yield();
        counter = seen + 1;
        // Lowered while the turn is still held, so the next holder starts from zero.
        --inside;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 16 threads of 200 rounds give 3200 only if no increment was lost.
  EXPECT_EQ(counter, cThreads * cRounds);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(TCubeLayoutLock::Entries(), 0u);
  {
    // Other cubes and other repositories are other turns.
    TCubeLayoutLock a("repo", "Cube");
    // One thread holds all three at once, which would block here if any two shared a turn.
    TCubeLayoutLock b("repo", "Stock");
    TCubeLayoutLock c("other", "Cube");
    EXPECT_EQ(TCubeLayoutLock::Entries(), 3u);
  }
  EXPECT_EQ(TCubeLayoutLock::Entries(), 0u);
}

}  // namespace
