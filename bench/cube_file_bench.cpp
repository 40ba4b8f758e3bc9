// The cube file of the demo cube: the cube is opened once from the SQLite
// demo table, saved at the fastest and the strongest compression, and read
// back. File sizes are set against the same rows as CSV compressed with zlib
// at level 9 in gzip form, and load times against the load from SQLite; the
// save (which deflates its body on every core) against the same file written
// through one zlib stream on one thread; all measured in the same run. The
// table: bench/demo_data.h.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/demo_data.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/zlib_stream.h"

namespace {

using plx_bench::cDemoSql;
using plx_bench::DemoFile;

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/plx_cube_file_bench_XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder");
    return std::string(name) + "/";
  }();
  return folder;
}

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// CPU seconds of every thread of the process: set against the wall time it
// tells how many cores a save got (fewer than it asks for on a busy machine).
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Measured once in this run and used by the later benchmarks.
TplxOwned<TplxCube> gCube;
double gSqliteSeconds = 0;
double gGzipBytes = 0;
// The strongest save through one zlib stream on one thread.
double gOneThreadSeconds = 0;
double gOneThreadCpuSeconds = 0;
double gOneThreadBytes = 0;

void BM_CubeFromSqlite(benchmark::State& AState) {
  plx_bench::TDemoSource source;
  // The cube stays for the file benchmarks, without its data source.
  for (auto _ : AState) gCube = plx_bench::OpenCube(*source.source, &gSqliteSeconds);
  AState.counters["rows"] = gCube->SourceHolder()->RecordsCount();
  AState.counters["s_load"] = gSqliteSeconds;
}

// The demo rows as CSV (texts as SQLite gives them, Null empty), compressed
// at level 9 in gzip form.
void BM_CsvGzip9(benchmark::State& AState) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(DemoFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open the demo file");
  std::string csv;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, cDemoSql, -1, &stmt, nullptr);
  const int columns = sqlite3_column_count(stmt);
  for (int c = 0; c < columns; ++c) {
    if (c) csv += ',';
    csv += sqlite3_column_name(stmt, c);
  }
  csv += '\n';
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      if (c) csv += ',';
      if (const unsigned char* text = sqlite3_column_text(stmt, c))
        csv.append(reinterpret_cast<const char*>(text),
                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    }
    csv += '\n';
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  std::string out;
  for (auto _ : AState) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2");
    out.resize(deflateBound(&z, static_cast<uLong>(csv.size())));
    z.next_in = reinterpret_cast<Bytef*>(csv.data());
    z.avail_in = static_cast<uInt>(csv.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
  }
  gGzipBytes = static_cast<double>(out.size());
  AState.counters["csv_bytes"] = static_cast<double>(csv.size());
  AState.counters["gzip9_bytes"] = gGzipBytes;
}

std::string FileOf(TCompressionLevel ALevel) {
  return Folder() + (ALevel == clMax ? "max.cube" : "fastest.cube");
}

// The same file at the strongest level as one zlib stream made on one
// thread: the plain body as the cube writes it, deflated in one go.
void BM_SaveOneThreadMax(benchmark::State& AState) {
  const std::string file = Folder() + "one_thread.cube";
  double total = 0;
  const double cpuStart = ProcessCpuSeconds();
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    plat::MemoryStream plain;
    gCube->SaveToStream(plain, clNone);
    plat::FileStream out(file, plat::FileMode::Create);
    out.WriteBuffer(plain.Bytes().data(), 4);  // the signature
    {
      plat::ZCompressionStream z(out, plat::CompressionLevel::Max, 1);
      z.WriteBuffer(plain.Bytes().data() + 4, plain.Bytes().size() - 4);
      z.Flush();
    }
    out.Flush();
    total += Seconds(start);
  }
  gOneThreadSeconds = total / static_cast<double>(AState.iterations());
  gOneThreadCpuSeconds =
      (ProcessCpuSeconds() - cpuStart) / static_cast<double>(AState.iterations());
  gOneThreadBytes = static_cast<double>(std::filesystem::file_size(file));
  AState.counters["file_bytes"] = gOneThreadBytes;
  AState.counters["s_save"] = gOneThreadSeconds;
  AState.counters["s_cpu_save"] = gOneThreadCpuSeconds;
}

void BM_SaveCubeFile(benchmark::State& AState) {
  const auto level = static_cast<TCompressionLevel>(AState.range(0));
  gCube->SetCubeFileCompressionLevel(level);
  double total = 0;
  const double cpuStart = ProcessCpuSeconds();
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    gCube->SaveToFile(FileOf(level));
    total += Seconds(start);
  }
  const double cpu = (ProcessCpuSeconds() - cpuStart) / static_cast<double>(AState.iterations());
  const auto bytes = static_cast<double>(std::filesystem::file_size(FileOf(level)));
  const double seconds = total / static_cast<double>(AState.iterations());
  AState.counters["file_bytes"] = bytes;
  AState.counters["s_save"] = seconds;
  AState.counters["s_cpu_save"] = cpu;
  AState.counters["threads"] = std::thread::hardware_concurrency();
  if (seconds > 0) AState.counters["cores_used"] = cpu / seconds;
  if (gGzipBytes > 0) AState.counters["x_gzip9_csv"] = bytes / gGzipBytes;
  if (level == clMax && gOneThreadSeconds > 0 && seconds > 0) {
    AState.counters["x_faster_than_one_thread"] = gOneThreadSeconds / seconds;
    AState.counters["x_bytes_of_one_thread"] = bytes / gOneThreadBytes;
    // The whole work of the blocks against one stream's: the most the
    // blocks can gain is the cores they get divided by this.
    if (gOneThreadCpuSeconds > 0)
      AState.counters["x_cpu_of_one_thread"] = cpu / gOneThreadCpuSeconds;
  }
}

void BM_LoadCubeFile(benchmark::State& AState) {
  const auto level = static_cast<TCompressionLevel>(AState.range(0));
  double total = 0;
  std::int32_t rows = 0;
  for (auto _ : AState) {
    auto cube = plxCreate<TplxCube>(nullptr);
    const auto start = std::chrono::steady_clock::now();
    if (!cube->LoadFromFile(FileOf(level))) throw std::runtime_error(cube->CubeFileError());
    total += Seconds(start);
    rows = cube->SourceHolder()->RecordsCount();
    AState.PauseTiming();
    cube.reset();
    AState.ResumeTiming();
  }
  const double seconds = total / static_cast<double>(AState.iterations());
  AState.counters["rows"] = rows;
  AState.counters["s_load"] = seconds;
  if (seconds > 0) AState.counters["x_faster_than_sqlite"] = gSqliteSeconds / seconds;
}

}  // namespace

BENCHMARK(BM_CubeFromSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvGzip9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveOneThreadMax)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveCubeFile)
    ->Arg(clFastest)
    ->Arg(clMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_LoadCubeFile)
    ->Arg(clFastest)
    ->Arg(clMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
