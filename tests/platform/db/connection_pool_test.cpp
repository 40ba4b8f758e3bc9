#include "platform/db/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"

namespace plat::db {
namespace {

// Pools over real SQLite files.
class ConnectionPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SqliteConnection c(file_);
    c.ExecSQL("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)");
  }

  ConnectionPool::Factory Make(const std::string& file) {
    return [this, file] {
      ++made_;
      auto c = std::make_unique<SqliteConnection>(file, /*create=*/false);
      c->Open();
      return c;
    };
  }
  std::unique_ptr<PooledConnection> Lend(ConnectionPool& pool,
                                         const std::string& generation = "1") {
    return pool.Lend("repo", generation, Make(file_));
  }
  static std::string Value(Connection& c) {
    Query q(&c, "SELECT v FROM t");
    q.Open();
    return q.FieldAt(0).AsString();
  }

  ScopedTempFolder dir_{"plx-pool-"};
  std::string file_ = dir_.File("repo.db");
  std::atomic<int> made_{0};
};

TEST_F(ConnectionPoolTest, AConnectionGivenBackIsLentAgainOpen) {
  ConnectionPool pool;
  Connection* first = nullptr;
  {
    auto lease = Lend(pool);
    EXPECT_TRUE(lease->Fresh());
    EXPECT_EQ(Value(*lease), "1");
    first = &lease->Pooled();
  }
  EXPECT_EQ(pool.IdleCount("repo"), 1u);
  auto again = Lend(pool);
  EXPECT_FALSE(again->Fresh());
  EXPECT_EQ(&again->Pooled(), first);
  EXPECT_EQ(Value(*again), "1");
  EXPECT_EQ(pool.IdleCount("repo"), 0u);
  // Another database has connections of its own.
  auto other = pool.Lend("other", "1", Make(file_));
  EXPECT_TRUE(other->Fresh());
  EXPECT_EQ(made_, 2);
}

// What a lease did, or what happened to its database, decides whether its
// connection is lent again.
TEST_F(ConnectionPoolTest, AConnectionIsDroppedWhenItsUseOrItsDatabaseTellsSo) {
  struct Case {
    const char* what;
    std::function<void(PooledConnection&)> during;  // with the lease
    std::function<void()> after;                    // once it is given back
    bool kept;
  };
  const std::string replacement = dir_.File("new.db");
  const std::vector<Case> cases = {
      {"a plain use", [](PooledConnection& c) { Value(c); }, nullptr, true},
      {"an error of a statement",
       [](PooledConnection& c) {
         EXPECT_THROW(c.ExecSQL("SELECT nothing FROM t"), EDatabaseError);
       },
       nullptr, false},
      {"an error while rows are read",
       [](PooledConnection& c) {
         // The statement prepares; its first step fails.
         auto cursor = c.OpenCursor("SELECT v FROM t WHERE abs(-9223372036854775808) > 0", {});
         EXPECT_THROW(cursor->Fetch(true), EDatabaseError);
       },
       nullptr, false},
      {"a transaction left open", [](PooledConnection& c) { c.StartTransaction(); }, nullptr,
       false},
      {"a transaction ended",
       [](PooledConnection& c) {
         c.StartTransaction();
         c.ExecSQL("UPDATE t SET v = 1");
         c.Commit();
       },
       nullptr, true},
      {"discarded", [](PooledConnection& c) { c.Discard(); }, nullptr, false},
      {"closed", [](PooledConnection& c) { c.Close(); }, nullptr, false},
      {"the file replaced", nullptr,
       [&] {
         {
           SqliteConnection n(replacement);
           n.ExecSQL("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (2)");
         }
         ASSERT_EQ(std::rename(replacement.c_str(), file_.c_str()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectionPool pool;
    {
      auto lease = Lend(pool);
      if (c.during) c.during(*lease);
    }
    if (c.after) c.after();
    made_ = 0;
    auto next = Lend(pool);
    EXPECT_EQ(!next->Fresh(), c.kept);
    EXPECT_EQ(made_, c.kept ? 0 : 1);
    // Whatever was kept or made reads the file as it is now.
    EXPECT_EQ(Value(*next), c.after ? "2" : "1");
    EXPECT_TRUE(next->Usable());
  }
}

TEST_F(ConnectionPoolTest, ANewGenerationDropsTheConnectionsOfTheOld) {
  ConnectionPool pool;
  auto lent = Lend(pool, "1");
  { auto idle = Lend(pool, "1"); }
  EXPECT_EQ(pool.IdleCount("repo"), 1u);
  auto newer = Lend(pool, "2");
  EXPECT_TRUE(newer->Fresh());
  EXPECT_EQ(pool.IdleCount("repo"), 0u);
  lent.reset();  // of the old generation: not kept
  EXPECT_EQ(pool.IdleCount("repo"), 0u);
  newer.reset();
  EXPECT_EQ(pool.IdleCount("repo"), 1u);
  EXPECT_FALSE(Lend(pool, "2")->Fresh());
}

TEST_F(ConnectionPoolTest, IdleConnectionsAreBoundInNumberAndTime) {
  ConnectionPool small({/*MaxIdle=*/2, std::chrono::seconds(300)});
  { auto a = Lend(small), b = Lend(small), c = Lend(small); }
  EXPECT_EQ(small.IdleCount("repo"), 2u);
  small.Clear();
  EXPECT_EQ(small.IdleCount("repo"), 0u);

  ConnectionPool brief({32, std::chrono::seconds(0)});
  { auto a = Lend(brief); }
  EXPECT_TRUE(Lend(brief)->Fresh());  // idle past its time
}

TEST_F(ConnectionPoolTest, AFailedConnectKeepsNothing) {
  ConnectionPool pool;
  EXPECT_THROW(pool.Lend("missing", "1", Make(dir_.File("none.db"))), EDatabaseError);
  EXPECT_EQ(pool.IdleCount("missing"), 0u);
}

// Many threads borrow from one pool at once, while the generation changes:
// no connection is ever lent to two of them, and every one reads its file.
TEST_F(ConnectionPoolTest, NoConnectionIsSharedBetweenThreadsAtOnce) {
  ConnectionPool pool;
  std::mutex lock;
  std::set<const Connection*> inUse;
  std::atomic<int> shared{0}, wrong{0}, generation{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // One thread moves the generation on now and then.
        if (t == 0 && i % 100 == 99) ++generation;
        auto lease = pool.Lend("repo", std::to_string(generation.load()), Make(file_));
        const Connection* c = &lease->Pooled();
        {
          std::lock_guard g(lock);
          if (!inUse.insert(c).second) ++shared;
        }
        if (Value(*lease) != "1") ++wrong;
        {
          std::lock_guard g(lock);
          inUse.erase(c);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, 0);
  EXPECT_EQ(wrong, 0);
  // The connections were reused: far fewer were made than lent.
  EXPECT_LT(made_, 16 * 300 / 4);
}

}  // namespace
}  // namespace plat::db
