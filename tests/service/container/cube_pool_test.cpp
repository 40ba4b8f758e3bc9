// The cube pool: reports through the container give the bytes of the pool
// off with one load of the cache file; a replaced or deleted file shows in
// the next call; a copy comes back only as it was lent; the per-cube cap and
// the byte budget never fail a call; idle copies expire; 32 concurrent
// reports on one cube.
//
// The repository is a local file, the facts a SQLite file, the cache files
// written by the cube's own writer (temporary file renamed over the old one,
// as the desktop writes them).

#include "service/container/cube_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "platform/db/field_buffer.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/stream.h"
#include "repository/cache_files.h"
#include "service/container/cube_container.h"
#include "service/container/cube_edits.h"
#include "service/container/cube_outputs.h"
#include "tests/service/container/support/local_tables.h"

namespace {

TplxOwned<TplxCube> LoadCube(const std::string& APath) {
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  if (!cube->LoadFromFile(APath)) throw plat::Error("cannot load " + APath);
  return cube;
}

TplxCommonField* FieldNamed(TplxCube& ACube, const std::string& AName) {
  for (std::int32_t i = 0; i < ACube.CubeFieldCount(); ++i)
    if (ACube.FieldName(ACube.CubeField(i)) == AName) return plxCommonFieldOf(ACube.CubeField(i));
  return nullptr;
}

class CubePool : public ::testing::Test {
 protected:
  void SetUp() override {
    TCubePool::Process().Clear();
    folder_ = plat::CreateUniqueTempFolder("", "plx-pool-");
    SetHostLogView(&log_);
    plat::db::SqliteConnection repository(folder_ + "Pellandrix.spn", /*create=*/true);
    repository.Open();
    for (const char* ddl : plxtest::kLocalTables) repository.ExecSQL(ddl);
    facts_ = std::make_unique<plat::db::SqliteConnection>(folder_ + "facts.db", true);
    facts_->Open();
    facts_->ExecSQL("CREATE TABLE Orders (ID INTEGER, Region VARCHAR(40), Amount INTEGER)");
    facts_->ExecSQL(
        "INSERT INTO Orders VALUES (1, 'North', 10), (2, 'South', 20), (3, 'East', 30), "
        "(4, 'North', 5), (5, 'West', 50), (6, 'North', 60)");
    TDatabaseInfo info(cDefaultEncKey);
    try {
      info.LoadFromFile(folder_ + "Pellandrix.xpn");
    } catch (const plat::Error&) {
    }
    info.DbType = "SQLite";
    info.Database = folder_ + "facts.db";
    info.SaveChanges();
    on_ = Settings("");
    off_ = Settings("CubePool=0\n");
    AddCube("Sales");
    WriteCacheFile("Sales", "SELECT * FROM Orders");
  }
  void TearDown() override {
    TCubePool::Process().Clear();
    facts_.reset();
    SetHostLogView(nullptr);
    plat::DeleteFolder(folder_);
  }

  std::unique_ptr<TGlobal> Settings(const std::string& AExtra) {
    std::ofstream ini(folder_ + "Pellandrix.ini");
    ini << "[Params]\nMode=0\nLocalDataPath=" << folder_ << "\nCachePath=" << folder_
        << "cache\nUseCaching=1\n"
        << AExtra;
    ini.close();
    return TGlobal::Load(folder_);
  }

  // A cube row whose layout has the regions as rows and the sum of Amount.
  void AddCube(const std::string& ACube) {
    plat::db::Query query(facts_.get(), "SELECT * FROM Orders");
    auto db = plxCreate<TplxDBDataSet>(nullptr);
    auto source = plxCreate<TplxDataSource>(nullptr);
    auto cube = plxCreate<TplxCube>(nullptr);
    db->SetDataSet(&query);
    source->SetDataSet(db.get());
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->Open();
    auto slice = plxCreate<TplxSlice>(nullptr);
    slice->SetCube(cube.get());
    {
      TplxSliceBracket bracket(slice.get());
      slice->YAxisContainer()->InsertField(slice->SliceFieldByName("Region"), 0, "", "", true);
      slice->MeasuresContainer()->AddMeasure(slice->SliceFieldByName("Amount"), "Sum of Amount",
                                             "Sum of Amount", af_Sum);
      slice->MeasuresContainer()->SetContainer(slice->XAxisContainer());
      bracket.Close({});
    }
    plat::MemoryStream layout;
    slice->SaveToStream(layout, {});
    slice.reset();
    plat::db::SqliteConnection repository(folder_ + "Pellandrix.spn", false);
    repository.Open();
    repository.ExecSQL(
        "INSERT INTO FactSources (Name, SqlQuery) VALUES (:n, 'SELECT * FROM Orders')",
        {{"n", plat::Variant(ACube)}});
    repository.ExecSQL(
        "INSERT INTO CubeInfos (CubeIcon, CubeID, CubeDescription, CubeObject, FactSourceID, "
        "FilterExpression) VALUES (0, :c, '', :o, (SELECT MAX(FactSourceID) FROM FactSources), "
        "'')",
        {{"c", plat::Variant(ACube)}, {"o", plat::db::BytesToVariant(layout.Bytes())}});
  }
  std::string CacheFile(const std::string& ACube) const {
    return GetCubeCacheFilename(on_->CubeCachePath, ACube);
  }
  // The cube of the SQL's rows as its cache file, replacing the old one.
  void WriteCacheFile(const std::string& ACube, const std::string& ASql) {
    plat::db::Query query(facts_.get(), ASql);
    auto db = plxCreate<TplxDBDataSet>(nullptr);
    auto source = plxCreate<TplxDataSource>(nullptr);
    auto cube = plxCreate<TplxCube>(nullptr);
    db->SetDataSet(&query);
    source->SetDataSet(db.get());
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->Open();
    std::filesystem::create_directories(folder_ + "cache");
    cube->SaveToFile(CacheFile(ACube));
  }

  // One call's container for an administrator.
  std::unique_ptr<TCubeContainer> Container(const TGlobal& ASettings) {
    auto c = std::make_unique<TCubeContainer>(ASettings);
    c->SetUserInfo(&user_);
    c->RefreshDbData(user_);
    return c;
  }
  std::string Report(const TGlobal& ASettings, const std::string& ACube = "Sales",
                     const TCubeFilterArray* AFilters = nullptr) {
    TByteDynArray bytes;
    if (AFilters)
      bytes = TCubeOutputs(*Container(ASettings))
                  .GetCubeReportWithTextFilter(TCubeReportType::rtHTML, *AFilters, ACube);
    else
      bytes = TCubeOutputs(*Container(ASettings)).GetCubeReport(TCubeReportType::rtHTML, ACube);
    return std::string(bytes.begin(), bytes.end());
  }

  TCubePoolLimits Limits(std::int32_t ACopies, std::chrono::milliseconds AWait) const {
    TCubePoolLimits limits;
    limits.CopiesPerCube = ACopies;
    limits.Wait = AWait;
    return limits;
  }
  TCubeHandle Borrow(const std::string& ACube, const TCubePoolLimits& ALimits,
                     const std::string& ASliceKey = "") {
    TCubeFileIdentity identity;
    EXPECT_TRUE(StatCubeFile(CacheFile(ACube), identity));
    return TCubePool::Process().Borrow(ACube, CacheFile(ACube), identity, ASliceKey, ALimits,
                                       LoadCube);
  }

  std::string folder_;
  TRingLogView log_{1000, false};
  std::unique_ptr<plat::db::SqliteConnection> facts_;
  std::unique_ptr<TGlobal> on_, off_;
  TUserInfo user_ = [] {
    TUserInfo u;
    u.UserGroup().IsAdmin = true;
    return u;
  }();
};

TEST_F(CubePool, ReportsAreThoseOfThePoolOffFromOneLoad) {
  const std::string expected = Report(*off_);
  ASSERT_NE(expected.find("Sum of Amount"), std::string::npos) << expected;
  ASSERT_NE(expected.find("North"), std::string::npos);
  const TCubePool::TStats before = TCubePool::Process().Stats();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Report(*on_), expected) << i;
  // The field-filter form: its own slice, the same bytes as without the pool.
  const TCubeFilterArray north = {
      {"Region", TCubeFilterCondition::fcStartsWith, TCubeFilterType::ftText, "No", 0, 0}};
  const std::string filtered = Report(*off_, "Sales", &north);
  EXPECT_EQ(filtered.find("South"), std::string::npos);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Report(*on_, "Sales", &north), filtered);
  EXPECT_EQ(Report(*on_), expected);
  const TCubePool::TStats after = TCubePool::Process().Stats();
  EXPECT_EQ(after.Loads - before.Loads, 1u);
  // The second and third plain reports and the second filtered one: the one
  // copy keeps the slice of the last output only.
  EXPECT_EQ(after.SliceHits - before.SliceHits, 3u);
  EXPECT_EQ(after.Idle, 1);
  EXPECT_EQ(after.Lent, 0);

  // An edit of the layout is a new key: the next report is computed anew.
  {
    auto c = Container(*on_);
    TCubeEdits(*c).AddMeasuresToCube(
        "Sales", {"Amount", "Count of Amount", TCubeMeasureType::mtCount}, TCubeItemAxis::mpColumn);
  }
  const std::string edited = Report(*off_);
  EXPECT_NE(edited, expected);
  EXPECT_EQ(Report(*on_), edited);
}

TEST_F(CubePool, AReplacedOrDeletedFileShowsInTheNextCall) {
  const std::string all = Report(*on_);
  // Replaced while a copy is lent: the lent copy keeps its content and is
  // freed when it comes back; the next call loads the new file.
  TCubeHandle lent = Borrow("Sales", Limits(0, std::chrono::milliseconds(1000)));
  const std::int32_t rows = lent.Cube()->CubeRecordsCount();
  WriteCacheFile("Sales", "SELECT * FROM Orders WHERE Region = 'North'");
  const std::string north = Report(*off_);
  EXPECT_NE(north, all);
  EXPECT_EQ(Report(*on_), north);
  EXPECT_EQ(lent.Cube()->CubeRecordsCount(), rows);
  lent.Release();
  EXPECT_EQ(TCubePool::Process().Stats().Idle, 1);
  EXPECT_EQ(Report(*on_), north);

  // Deleted: the query runs as without the pool, and the idle copy goes.
  ASSERT_TRUE(plat::DeleteFile(CacheFile("Sales")));
  EXPECT_EQ(Report(*on_), all);
  EXPECT_EQ(Report(*off_), all);
  EXPECT_EQ(TCubePool::Process().Stats().Idle, 0);
}

TEST_F(CubePool, ACopyComesBackOnlyAsItWasLent) {
  const TCubePoolLimits limits = Limits(4, std::chrono::milliseconds(1000));
  const auto idle = [] { return TCubePool::Process().Stats().Idle; };
  Borrow("Sales", limits).Release();
  ASSERT_EQ(idle(), 1);

  // A display format changed without an alert.
  {
    TCubeHandle h = Borrow("Sales", limits);
    TplxCommonField* amount = FieldNamed(*h.Cube(), "Amount");
    ASSERT_NE(amount, nullptr);
    TplxFormat format(*amount->DisplayFormat());
    format.TypeFormat().SetFormatStr("%0.3n");
    amount->SetDisplayFormat(format);
  }
  EXPECT_EQ(idle(), 0);
  // A field removed (an alert).
  Borrow("Sales", limits).Release();
  ASSERT_EQ(idle(), 1);
  {
    TCubeHandle h = Borrow("Sales", limits);
    h.Cube()->DeleteField("ID");
  }
  EXPECT_EQ(idle(), 0);
  // A slice left on the cube: the cube goes, the slice lets go of it.
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  {
    TCubeHandle h = Borrow("Sales", limits);
    slice->SetCube(h.Cube());
  }
  EXPECT_EQ(idle(), 0);
  EXPECT_EQ(slice->Cube(), nullptr);
  slice.reset();

  // A kept slice comes back under its key, and goes when it changed.
  {
    TCubeHandle h = Borrow("Sales", limits, "key");
    EXPECT_FALSE(h.TakeSlice());
    TplxOwned<TplxSlice> computed = plxCreate<TplxSlice>(nullptr);
    computed->SetCube(h.Cube());
    h.KeepSlice(std::move(computed), "key");
  }
  ASSERT_EQ(idle(), 1);
  {
    TCubeHandle h = Borrow("Sales", limits, "other");
    EXPECT_FALSE(h.TakeSlice());  // another key: the kept slice went
  }
  {
    TCubeHandle h = Borrow("Sales", limits, "key");
    EXPECT_FALSE(h.TakeSlice());
    TplxOwned<TplxSlice> computed = plxCreate<TplxSlice>(nullptr);
    computed->SetCube(h.Cube());
    TplxSlice* raw = computed.get();
    h.KeepSlice(std::move(computed), "key");
    // Changed after it was kept: it does not come back, the cube does.
    raw->YAxisContainer()->InsertField(raw->SliceFieldByName("Region"), 0, "", "", true);
  }
  EXPECT_EQ(idle(), 1);
  {
    TCubeHandle h = Borrow("Sales", limits, "key");
    EXPECT_FALSE(h.TakeSlice());
  }
}

TEST_F(CubePool, BeyondTheCapACallWaitsThenLoadsAPrivateCopy) {
  const TCubePool::TStats before = TCubePool::Process().Stats();
  TCubeHandle first = Borrow("Sales", Limits(1, std::chrono::milliseconds(50)));
  ASSERT_TRUE(first.Pooled());
  TCubeHandle second = Borrow("Sales", Limits(1, std::chrono::milliseconds(50)));
  ASSERT_TRUE(second);
  EXPECT_FALSE(second.Pooled());
  EXPECT_EQ(second.Cube()->CubeRecordsCount(), 6);
  second.Release();
  EXPECT_EQ(TCubePool::Process().Stats().PrivateLoads - before.PrivateLoads, 1u);

  // A copy that comes back within the wait goes to the waiting call.
  TplxCube* cube = first.Cube();
  std::atomic<TplxCube*> got{nullptr};
  std::thread waiter([&] {
    TCubeHandle h = Borrow("Sales", Limits(1, std::chrono::seconds(60)));
    got = h.Pooled() ? h.Cube() : nullptr;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first.Release();
  waiter.join();
  EXPECT_EQ(got.load(), cube);
  EXPECT_EQ(TCubePool::Process().Stats().Loads - before.Loads, 1u);
}

TEST_F(CubePool, TheBudgetFreesTheLeastRecentlyUsedIdleCopies) {
  AddCube("Other");
  WriteCacheFile("Other", "SELECT * FROM Orders");
  TCubePoolLimits limits = Limits(4, std::chrono::milliseconds(50));
  std::uint64_t one = 0;
  {
    TCubeHandle h = Borrow("Sales", limits);
    one = EstimateCubeBytes(*h.Cube());
  }
  // Room for two copies and a half: a second copy of "Sales" takes the room
  // of the idle copy of "Other", a third finds none.
  limits.MaxBytes = 2 * one + one / 2;
  Borrow("Other", limits).Release();  // its first load: its size is not known yet
  EXPECT_EQ(TCubePool::Process().Stats().Idle, 2);
  {
    TCubeHandle a = Borrow("Sales", limits);
    TCubeHandle b = Borrow("Sales", limits);
    EXPECT_TRUE(b.Pooled());
    EXPECT_LE(TCubePool::Process().Stats().Bytes, limits.MaxBytes);
    // No room left at all: a private copy, never a failure.
    TCubeHandle c = Borrow("Sales", limits);
    EXPECT_FALSE(c.Pooled());
  }
  const TCubePool::TStats stats = TCubePool::Process().Stats();
  EXPECT_EQ(stats.Idle, 2);  // both copies of "Sales"; "Other" was freed
}

TEST_F(CubePool, IdleCopiesExpire) {
  TCubePoolLimits limits = Limits(2, std::chrono::milliseconds(50));
  limits.IdleSeconds = 1;
  Borrow("Sales", limits).Release();
  ASSERT_EQ(TCubePool::Process().Stats().Idle, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TCubePool::Process().Stats().Idle > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(TCubePool::Process().Stats().Idle, 0);
  EXPECT_EQ(TCubePool::Process().Stats().Bytes, 0u);
}

TEST_F(CubePool, ThirtyTwoConcurrentReportsOnOneCube) {
  const std::string expected = Report(*off_);
  const TCubeFilterArray north = {
      {"Region", TCubeFilterCondition::fcStartsWith, TCubeFilterType::ftText, "No", 0, 0}};
  const std::string filtered = Report(*off_, "Sales", &north);
  const auto settings = Settings("CubePoolCopiesPerCube=4\n");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const bool filter = (t + i) % 3 == 0;
        const std::string got = Report(*settings, "Sales", filter ? &north : nullptr);
        if (got != (filter ? filtered : expected)) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  const TCubePool::TStats stats = TCubePool::Process().Stats();
  EXPECT_EQ(stats.Lent, 0);
  EXPECT_LE(stats.Idle, 4);
}

}  // namespace
