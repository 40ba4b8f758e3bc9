// Loading a cube from the demo fact table (bench/demo_data.h): through the
// SQLite driver, and from the same rows held in memory, against a bare SQLite
// scan that reads every column of every row.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/demo_data.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/memory_data_set.h"
#include "platform/db/sqlite.h"

namespace {

using plx_bench::cDemoSql;
using plx_bench::DemoFile;

// Peak resident memory since the last reset, in bytes.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
long StatusKb(const char* AKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(AKey) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

double gBareSeconds = 0;  // per iteration, from the bare scan

void Report(benchmark::State& AState, std::int64_t ARows, double ASeconds, long ARssBefore,
            std::size_t AHeldBefore) {
  if (ASeconds > 0) AState.counters["rows_per_s"] = static_cast<double>(ARows) / ASeconds;
  if (gBareSeconds > 0 && ASeconds > 0) AState.counters["x_bare_scan"] = ASeconds / gBareSeconds;
  if (ARssBefore >= 0 && ARows > 0) {
    AState.counters["peak_bytes_per_row"] =
        1024.0 * static_cast<double>(StatusKb("VmHWM") - ARssBefore) / static_cast<double>(ARows);
    AState.counters["held_bytes_per_row"] =
        static_cast<double>(mallinfo2().uordblks - AHeldBefore) / static_cast<double>(ARows);
  }
}

void BM_BareSqliteScan(benchmark::State& AState) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(DemoFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open the demo file");
  std::int64_t rows = 0;
  double total = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, cDemoSql, -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    std::int64_t sum = 0;
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER:
            sum += sqlite3_column_int64(stmt, c);
            break;
          case SQLITE_FLOAT:
            sum += static_cast<std::int64_t>(sqlite3_column_double(stmt, c));
            break;
          case SQLITE_TEXT:
            sum += sqlite3_column_bytes(stmt, c) + *sqlite3_column_text(stmt, c);
            break;
          default:
            break;
        }
      }
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  sqlite3_close(db);
  gBareSeconds = total / static_cast<double>(AState.iterations());
  Report(AState, rows, gBareSeconds, -1, 0);
}

// Opens a cube over the data set, once per iteration.
void LoadCube(benchmark::State& AState, plat::db::DataSet& ADataSet) {
  std::int64_t rows = 0;
  double total = 0;
  long rssBefore = 0;
  std::size_t heldBefore = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto db = plxCreate<TplxDBDataSet>(nullptr);
    db->SetDataSet(&ADataSet);
    auto source = plxCreate<TplxDataSource>(nullptr);
    source->SetDataSet(db.get());
    auto cube = plxCreate<TplxCube>(nullptr);
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    malloc_trim(0);
    ResetPeak();
    rssBefore = StatusKb("VmRSS");
    heldBefore = mallinfo2().uordblks;
    AState.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    cube->Open();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AState.PauseTiming();
    if (!cube->Active()) throw std::runtime_error("the cube did not open");
    rows = cube->SourceHolder()->RecordsCount();
    Report(AState, rows, 0, rssBefore, heldBefore);
    const TplxCubeTimeStat& stat = cube->TimeStat();
    AState.counters["ms_get_data"] = stat.DBGetDataTime;
    AState.counters["ms_move"] = stat.DBMoveTime;
    AState.counters["ms_sort"] = stat.SortTime;
    AState.counters["ms_full"] = stat.FullTime;
    cube.reset();
    AState.ResumeTiming();
  }
  const double seconds = total / static_cast<double>(AState.iterations());
  AState.counters["rows_per_s"] = static_cast<double>(rows) / seconds;
  if (gBareSeconds > 0) AState.counters["x_bare_scan"] = seconds / gBareSeconds;
}

void BM_CubeFromSqlite(benchmark::State& AState) {
  plat::db::SqliteConnection connection(DemoFile(), false);
  connection.Open();
  plat::db::Query query(&connection, cDemoSql);
  LoadCube(AState, query);
}

void BM_CubeFromMemory(benchmark::State& AState) {
  // The same rows, read once through the driver.
  plat::db::SqliteConnection connection(DemoFile(), false);
  connection.Open();
  plat::db::Query query(&connection, cDemoSql);
  query.Open();
  std::vector<plat::db::FieldDef> defs;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const plat::db::Field& f = query.FieldAt(i);
    defs.push_back({f.FieldName(), f.DataType(), f.Size()});
  }
  plat::db::MemoryDataSet memory(defs);
  std::vector<plat::Variant> values(defs.size());
  for (; !query.Eof(); query.Next()) {
    for (int i = 0; i < query.FieldCount(); ++i) values[i] = query.FieldAt(i).Value();
    memory.AppendRow(values);
  }
  query.Close();
  LoadCube(AState, memory);
}

}  // namespace

BENCHMARK(BM_BareSqliteScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CubeFromSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CubeFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
