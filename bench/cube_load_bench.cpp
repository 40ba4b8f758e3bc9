// Loading a cube from the demo fact table (bench/demo_data.h) at 250,000,
// 1,000,000 and 10,000,000 rows: a bare SQLite scan that reads every column of
// every row (the floor: the database hands rows over one at a time on one
// thread; also on a handle that locks in every call, for comparison with
// figures taken before the system's connections stopped doing so), the load on the caller's thread
// alone, the load with worker threads, the same rows held in memory, and the reload of the cube
// file saved from that cube. Each figure is wall time; cpu_s is the CPU time of every thread of the
// process, so that a busy machine shows as cores_used below what the load asked for.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/demo_data.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/memory_data_set.h"
#include "platform/db/sqlite.h"

namespace {

using plx_bench::cDemoSql;
using plx_bench::DemoFileOf;

// Peak resident memory since the last reset, in bytes.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
long StatusKb(const char* AKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(AKey) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// Per row count, measured once in this run and used by the later benchmarks.
std::map<long, double> gBareSeconds;
std::map<long, double> gSequentialSeconds;
std::map<long, double> gSqliteSeconds;  // the load with workers
std::map<long, std::string> gCubeFiles;

void Report(benchmark::State& AState, long ARows, double ASeconds, double ACpuSeconds) {
  AState.counters["rows"] = static_cast<double>(ARows);
  AState.counters["s_wall"] = ASeconds;
  AState.counters["cpu_s"] = ACpuSeconds;
  if (ASeconds > 0) {
    AState.counters["rows_per_s"] = static_cast<double>(ARows) / ASeconds;
    AState.counters["cores_used"] = ACpuSeconds / ASeconds;
  }
  if (gBareSeconds.count(ARows) && ASeconds > 0)
    AState.counters["x_bare_scan"] = ASeconds / gBareSeconds[ARows];
}

// The scan on a handle opened as the system's connections open theirs
// (without SQLite's per-call locking), reading each value's object as the
// driver does; or, with ASerialized, the plain scan of a default handle:
// SQLite's lock and its statement checks in every column call (the scan the
// first figures of this benchmark were taken against).
void BareScan(benchmark::State& AState, bool ASerialized) {
  const long rowsWanted = AState.range(0);
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READONLY | (ASerialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
  if (sqlite3_open_v2(DemoFileOf(rowsWanted).c_str(), &db, flags, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open the demo file");
  double total = 0;
  const double cpuStart = ProcessCpuSeconds();
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, cDemoSql, -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    std::int64_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      if (!ASerialized) {
        for (int c = 0; c < columns; ++c) {
          sqlite3_value* v = sqlite3_column_value(stmt, c);
          switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
              sum += sqlite3_value_int64(v);
              break;
            case SQLITE_FLOAT:
              sum += static_cast<std::int64_t>(sqlite3_value_double(v));
              break;
            case SQLITE_TEXT:
              sum += sqlite3_value_bytes(v) + *sqlite3_value_text(v);
              break;
            default:
              break;
          }
        }
        continue;
      }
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
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    total += Seconds(start);
  }
  sqlite3_close(db);
  const auto n = static_cast<double>(AState.iterations());
  if (!ASerialized) gBareSeconds[rowsWanted] = total / n;
  Report(AState, rowsWanted, total / n, (ProcessCpuSeconds() - cpuStart) / n);
}

void BM_BareSqliteScan(benchmark::State& AState) {
  BareScan(AState, false);
}

void BM_BareSqliteScanSerialized(benchmark::State& AState) {
  BareScan(AState, true);
}

// Opens a cube over the data set, once per iteration; the last one stays
// open in ACube when asked for.
double LoadCube(benchmark::State& AState, plat::db::DataSet& ADataSet, std::int32_t AThreads,
                TplxOwned<TplxCube>* AKeep = nullptr) {
  double total = 0;
  double cpu = 0;
  long rssBefore = 0;
  std::int32_t rows = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto db = plxCreate<TplxDBDataSet>(nullptr);
    db->SetDataSet(&ADataSet);
    auto source = plxCreate<TplxDataSource>(nullptr);
    source->SetDataSet(db.get());
    auto cube = plxCreate<TplxCube>(nullptr);
    cube->SetLoadThreads(AThreads);
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    malloc_trim(0);
    ResetPeak();
    rssBefore = StatusKb("VmRSS");
    AState.ResumeTiming();
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    cube->Open();
    total += Seconds(start);
    cpu += ProcessCpuSeconds() - cpuStart;
    AState.PauseTiming();
    if (!cube->Active()) throw std::runtime_error("the cube did not open");
    rows = cube->SourceHolder()->RecordsCount();
    AState.counters["peak_bytes_per_row"] =
        1024.0 * static_cast<double>(StatusKb("VmHWM") - rssBefore) / static_cast<double>(rows);
    // Resident, not allocated: the row store is mapped outside the heap.
    AState.counters["held_bytes_per_row"] =
        1024.0 * static_cast<double>(StatusKb("VmRSS") - rssBefore) / static_cast<double>(rows);
    const TplxCubeTimeStat& stat = cube->TimeStat();
    AState.counters["ms_get_data"] = stat.DBGetDataTime;
    AState.counters["ms_move"] = stat.DBMoveTime;
    AState.counters["ms_sort"] = stat.SortTime;
    if (AKeep) {
      cube->SetDataSource(nullptr);
      cube->SetCubeSource(plcs_None);
      *AKeep = std::move(cube);
    }
    cube.reset();
    AState.ResumeTiming();
  }
  const auto n = static_cast<double>(AState.iterations());
  Report(AState, rows, total / n, cpu / n);
  AState.counters["threads"] = plxThreadsOf(AThreads);
  return total / n;
}

void BM_CubeFromSqliteSequential(benchmark::State& AState) {
  const long rows = AState.range(0);
  plat::db::SqliteConnection connection(DemoFileOf(rows), false);
  connection.Open();
  plat::db::Query query(&connection, cDemoSql);
  gSequentialSeconds[rows] = LoadCube(AState, query, 1);
}

void BM_CubeFromSqliteParallel(benchmark::State& AState) {
  const long rows = AState.range(0);
  plat::db::SqliteConnection connection(DemoFileOf(rows), false);
  connection.Open();
  plat::db::Query query(&connection, cDemoSql);
  // The threads: 0 as many as there are cores.
  const auto threads = static_cast<std::int32_t>(AState.range(1));
  TplxOwned<TplxCube> cube;
  const double seconds = LoadCube(AState, query, threads, &cube);
  if (threads != 0) {
    if (gSequentialSeconds.count(rows) && seconds > 0)
      AState.counters["x_faster_than_sequential"] = gSequentialSeconds[rows] / seconds;
    return;
  }
  gSqliteSeconds[rows] = seconds;
  if (gSequentialSeconds.count(rows) && seconds > 0)
    AState.counters["x_faster_than_sequential"] = gSequentialSeconds[rows] / seconds;
  // The cube file the reload benchmark reads.
  const std::string file = DemoFileOf(rows) + ".cube";
  cube->SaveToFile(file);
  gCubeFiles[rows] = file;
}

void BM_CubeFromMemoryParallel(benchmark::State& AState) {
  // The same rows, read once through the driver.
  const long rows = AState.range(0);
  plat::db::SqliteConnection connection(DemoFileOf(rows), false);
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
  LoadCube(AState, memory, 0);
}

// The cube file saved from the SQLite load (at the default, strongest
// compression), read back.
void BM_CubeFileReload(benchmark::State& AState) {
  const long rowsWanted = AState.range(0);
  if (!gCubeFiles.count(rowsWanted)) {
    AState.SkipWithError("run BM_CubeFromSqliteParallel of this size first");
    return;
  }
  double total = 0;
  double cpu = 0;
  std::int32_t rows = 0;
  for (auto _ : AState) {
    auto cube = plxCreate<TplxCube>(nullptr);
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!cube->LoadFromFile(gCubeFiles[rowsWanted]))
      throw std::runtime_error(cube->CubeFileError());
    total += Seconds(start);
    cpu += ProcessCpuSeconds() - cpuStart;
    rows = cube->SourceHolder()->RecordsCount();
    AState.PauseTiming();
    cube.reset();
    AState.ResumeTiming();
  }
  const auto n = static_cast<double>(AState.iterations());
  Report(AState, rows, total / n, cpu / n);
  AState.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(gCubeFiles[rowsWanted]));
  if (total > 0) AState.counters["x_faster_than_sqlite"] = gSqliteSeconds[rowsWanted] * n / total;
}

void Sizes(benchmark::internal::Benchmark* ABenchmark) {
  ABenchmark->Arg(250000)->Arg(1000000)->Arg(10000000);
}

}  // namespace

BENCHMARK(BM_BareSqliteScan)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareSqliteScanSerialized)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CubeFromSqliteSequential)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
// At every size on every core, and at 1,000,000 rows on 2 threads as on a
// 2-core machine.
BENCHMARK(BM_CubeFromSqliteParallel)
    ->Args({250000, 0})
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Args({1000000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CubeFromMemoryParallel)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CubeFileReload)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
