// The pivot a user lays out on the demo cube (bench/demo_data.h): rows
// year > quarter of the order date, columns region > product, the sum of the
// amount with every subtotal and grand total. Measured as a user meets it:
// binding the cube to a slice whose layout is still empty ("bind_empty"),
// the first layout with its calculation in one update ("layout"), and the
// second click that turns the sum into an average ("second_click"), each on
// every core the process may run on (argument 0), on 8 threads (the DuckDB
// comparison's), on two and on one thread (1). Each reports wall and processor time
// (the machine may be shared) and the cells. "steps" splits the first layout
// on every core by the slice's rebuild steps (the source trees, their record
// orders, the axis trees, the matrix), so a figure shows where the time goes.
//
// The same pivot in DuckDB runs in the same process run when the anchor
// program can: PLX_DUCKDB_ANCHOR names the folder with duckdb_sets9.mjs and
// the installed npm package @duckdb/node-api (see the anchors' README); the
// demo table goes to a CSV beside the demo file through the sqlite3 program.
// BM_DuckDB then prints DuckDB's times for 1 and 8 threads, and BM_Ratios
// the ratios of ours over theirs and of each serial figure over its parallel
// form. PLX_DEMO_ROWS (bench/demo_data.h) gives the size, e.g. 10000000.
//
// Memory ("memory"): the bytes the heap holds for the open cube (rows,
// dictionaries, fields), against the peak of the bytes a slice adds over it
// from binding through the first layout and a recalculation. Every block of
// the process is counted (this program takes over malloc and its kin, and
// hands each call on to the C library's own allocator), so the row store's
// blocks are counted as well as the objects of the engine.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/demo_data.h"
#include "bench/demo_slice.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

// ---------------------------------------------------------------- the heap meter

// The C library's allocator under its own names.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

// While gCounting is set, every block allocated adds its usable size to
// gHeld and every block freed takes it off (also a block allocated before:
// the figure is the change since the meter was reset); gPeak follows the
// highest gHeld.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gHeld{0};
std::atomic<std::int64_t> gPeak{0};

void Count(void* ABlock, bool AAdded) {
  if (ABlock == nullptr || !gCounting.load(std::memory_order_relaxed)) return;
  const auto size = static_cast<std::int64_t>(malloc_usable_size(ABlock));
  if (!AAdded) {
    gHeld.fetch_sub(size, std::memory_order_relaxed);
    return;
  }
  const std::int64_t held = gHeld.fetch_add(size, std::memory_order_relaxed) + size;
  std::int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
}

void* Aligned(std::size_t AAlignment, std::size_t ASize) {
  void* block = __libc_memalign(AAlignment, ASize);
  Count(block, true);
  return block;
}
}  // namespace

extern "C" {

void* malloc(std::size_t ASize) {
  void* block = __libc_malloc(ASize);
  Count(block, true);
  return block;
}
void* calloc(std::size_t ACount, std::size_t ASize) {
  void* block = __libc_calloc(ACount, ASize);
  Count(block, true);
  return block;
}
void* realloc(void* ABlock, std::size_t ASize) {
  Count(ABlock, false);
  void* block = __libc_realloc(ABlock, ASize);
  // A failed realloc keeps the old block.
  Count(block != nullptr ? block : (ASize != 0 ? ABlock : nullptr), true);
  return block;
}
void free(void* ABlock) {
  Count(ABlock, false);
  __libc_free(ABlock);
}
void* memalign(std::size_t AAlignment, std::size_t ASize) {
  return Aligned(AAlignment, ASize);
}
void* aligned_alloc(std::size_t AAlignment, std::size_t ASize) {
  return Aligned(AAlignment, ASize);
}
int posix_memalign(void** ABlock, std::size_t AAlignment, std::size_t ASize) {
  void* block = Aligned(AAlignment, ASize);
  if (block == nullptr) return ENOMEM;
  *ABlock = block;
  return 0;
}
void* valloc(std::size_t ASize) {
  return Aligned(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), ASize);
}
}

namespace {

// The meter from zero.
void StartCounting() {
  gCounting.store(false);
  gHeld.store(0);
  gPeak.store(0);
  gCounting.store(true);
}
void StopCounting() {
  gCounting.store(false);
}

double WallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process (every thread of a parallel pass).
double ProcessCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The bytes the open cube holds, counted while it was opened.
std::int64_t gCubeBytes = 0;

TplxCube& Cube() {
  static TplxOwned<TplxCube> cube = [] {
    // The demo file is made before counting: the generator is another program.
    plx_bench::DemoFile();
    StartCounting();
    TplxOwned<TplxCube> opened = plx_bench::OpenDemoCube({odt_Year, odt_Quarter});
    StopCounting();
    gCubeBytes = gHeld.load();
    return opened;
  }();
  return *cube;
}

// Our medians (wall seconds) by benchmark, for the ratios.
std::map<std::string, double>& Ours() {
  static std::map<std::string, double> figures;
  return figures;
}
std::map<std::string, double>& Theirs() {
  static std::map<std::string, double> figures;
  return figures;
}

std::int64_t CellCount(const TplxMeasuresContainer& AMeasures) {
  std::int64_t cells = 0;
  if (AMeasures.SaveCountMeasures() == 0) return 0;
  for (const auto& pair : AMeasures.GetMeasure(0)->FMeasureCells)
    for (const auto& level : pair)
      for (const auto& row : level)
        for (PplxMeasureValue cell : row) cells += cell != nullptr;
  return cells;
}

// The layout onto a slice bound to the cube with nothing placed.
void LayOut(TplxSlice& ASlice) {
  ASlice.BeginUpdate();
  ASlice.YAxisContainer()->InsertField(plx_bench::DemoField(ASlice, "#Year_OrderDate"), 0, "", "",
                                       true);
  ASlice.YAxisContainer()->InsertField(plx_bench::DemoField(ASlice, "#Quarter_OrderDate"), 1, "",
                                       "", true);
  ASlice.XAxisContainer()->InsertField(plx_bench::DemoField(ASlice, "Region"), 0, "", "", true);
  ASlice.XAxisContainer()->InsertField(plx_bench::DemoField(ASlice, "Product"), 1, "", "", true);
  ASlice.MeasuresContainer()->AddMeasure(plx_bench::DemoField(ASlice, "Amount"), "Amount", "",
                                         af_Sum);
  ASlice.EndUpdate();
}

struct TTimes {
  std::vector<double> Wall, Cpu;
  void Report(benchmark::State& AState, const std::string& AName) {
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      const std::size_t n = v.size();
      return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    AState.counters["wall_ms"] = median(Wall) * 1e3;
    AState.counters["cpu_ms"] = median(Cpu) * 1e3;
    Ours()[AName] = median(Wall);
  }
};

// Runs AStep timed, AFresh untimed before each run.
template <class TFresh, class TStep>
TTimes Time(benchmark::State& AState, TFresh&& AFresh, TStep&& AStep) {
  TTimes times;
  for (auto _ : AState) {
    AState.PauseTiming();
    AFresh();
    AState.ResumeTiming();
    const double w = WallNow(), c = ProcessCpuNow();
    AStep();
    times.Wall.push_back(WallNow() - w);
    times.Cpu.push_back(ProcessCpuNow() - c);
  }
  return times;
}

void BM_BindEmpty(benchmark::State& AState) {
  TplxCube& cube = Cube();
  TplxOwned<TplxSlice> slice;
  Time(
      AState, [&] { slice = plxCreate<TplxSlice>(nullptr); }, [&] { slice->SetCube(&cube); })
      .Report(AState, "bind_empty");
}

// The name of a figure on AThreads threads (0: every core).
std::string Named(const char* AName, std::int64_t AThreads) {
  return AThreads == 0 ? std::string(AName) : std::string(AName) + "_" + std::to_string(AThreads);
}

void BM_Layout(benchmark::State& AState) {
  TplxCube& cube = Cube();
  TplxOwned<TplxSlice> slice;
  Time(
      AState,
      [&] {
        slice = plxCreate<TplxSlice>(nullptr);
        slice->SetCalcThreads(static_cast<std::int32_t>(AState.range(0)));
        slice->SetCube(&cube);
      },
      [&] { LayOut(*slice); })
      .Report(AState, Named("layout", AState.range(0)));
  AState.counters["cells"] = static_cast<double>(CellCount(*slice->MeasuresContainer()));
}

void BM_SecondClick(benchmark::State& AState) {
  TplxCube& cube = Cube();
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  slice->SetCalcThreads(static_cast<std::int32_t>(AState.range(0)));
  slice->SetCube(&cube);
  LayOut(*slice);
  TplxMeasureField* measure = slice->MeasuresContainer()->GetMeasure(0);
  bool average = false;
  Time(
      AState, [] {},
      [&] {
        average = !average;
        measure->SetAgrFunc(average ? af_Avg : af_Sum);
      })
      .Report(AState, Named("second_click", AState.range(0)));
  AState.counters["cells"] = static_cast<double>(CellCount(*slice->MeasuresContainer()));
}

// The first layout on every core, split by the rebuild step that was under
// way: each step's wall time runs until the next step is reported.
void BM_Steps(benchmark::State& AState) {
  TplxCube& cube = Cube();
  std::map<std::string, std::vector<double>> times;
  for (auto _ : AState) {
    AState.PauseTiming();
    TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
    slice->SetCube(&cube);
    std::map<std::string, double> run;
    std::string current;
    double since = 0;
    auto close = [&](double ANow) {
      if (!current.empty()) run[current] += ANow - since;
    };
    slice->OnRebuildStep = [&](TplxSliceRebuildStep AStep, TplxRegionOfField, bool) {
      const double now = WallNow();
      close(now);
      switch (AStep) {
        case rbs_FillSourceTree:
          current = "source_trees";
          break;
        case rbs_FillSourceOrderIndexes:
          current = "record_orders";
          break;
        case rbs_CreateAxisTree:
          current = "axis_trees";
          break;
        case rbs_CreateMatrix:
          current = "matrix";
          break;
        default:
          current = "other";
      }
      since = now;
    };
    AState.ResumeTiming();
    const double start = WallNow();
    current = "other";
    since = start;
    LayOut(*slice);
    close(WallNow());
    AState.PauseTiming();
    for (const auto& [step, seconds] : run) times[step].push_back(seconds);
    slice->OnRebuildStep = nullptr;
    slice.reset();
    AState.ResumeTiming();
  }
  for (auto& [step, values] : times) {
    std::sort(values.begin(), values.end());
    AState.counters[step + "_ms"] = values[values.size() / 2] * 1e3;
  }
}

// The peak of the bytes a slice adds to the cube's: binding, the first
// layout on every core, and the second click. "slice_held" is what the slice
// keeps between the clicks.
void BM_Memory(benchmark::State& AState) {
  TplxCube& cube = Cube();
  std::int64_t peak = 0, held = 0;
  for (auto _ : AState) {
    StartCounting();
    {
      TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
      slice->SetCube(&cube);
      LayOut(*slice);
      slice->MeasuresContainer()->GetMeasure(0)->SetAgrFunc(af_Avg);
      held = gHeld.load();
      peak = gPeak.load();
    }
    StopCounting();
  }
  const double mb = 1024.0 * 1024.0;
  AState.counters["cube_held_MiB"] = static_cast<double>(gCubeBytes) / mb;
  AState.counters["pivot_peak_MiB"] = static_cast<double>(peak) / mb;
  AState.counters["slice_held_MiB"] = static_cast<double>(held) / mb;
  AState.counters["peak_over_cube"] =
      gCubeBytes > 0 ? static_cast<double>(peak) / static_cast<double>(gCubeBytes) : 0;
  Ours()["peak_over_cube"] = AState.counters["peak_over_cube"];
}

// ---------------------------------------------------------------- the anchor

std::string AnchorFolder() {
  const char* folder = std::getenv("PLX_DUCKDB_ANCHOR");
  if (folder == nullptr) return {};
  const std::filesystem::path path(folder);
  if (!std::filesystem::exists(path / "duckdb_sets9.mjs") ||
      !std::filesystem::exists(path / "node_modules/@duckdb/node-api"))
    return {};
  return path.string();
}

// The demo table as CSV, once per run.
std::string DemoCsv() {
  const std::string csv = plx_bench::DemoFile() + ".csv";
  if (std::filesystem::exists(csv)) return csv;
  const std::string command = "sqlite3 -csv -header '" + plx_bench::DemoFile() +
                              "' 'select * from sales' > '" + csv + ".tmp' && mv '" + csv +
                              ".tmp' '" + csv + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the CSV export failed");
  return csv;
}

// One run of the anchor program; its "key=value" words.
std::map<std::string, double> RunAnchor(const std::string& AFolder, int AThreads) {
  const std::string command = "node '" + AFolder + "/duckdb_sets9.mjs' '" + DemoCsv() + "' " +
                              std::to_string(AThreads) + " 5";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("the anchor did not start");
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  std::map<std::string, double> words;
  std::size_t at = 0;
  while ((at = out.find('=', at)) != std::string::npos) {
    std::size_t start = out.rfind(' ', at);
    start = start == std::string::npos ? 0 : start + 1;
    words[out.substr(start, at - start)] = std::strtod(out.c_str() + at + 1, nullptr);
    ++at;
  }
  return words;
}

void BM_DuckDB(benchmark::State& AState) {
  const std::string folder = AnchorFolder();
  if (folder.empty()) {
    AState.SkipWithError("PLX_DUCKDB_ANCHOR names no installed anchor");
    for (auto _ : AState) {
    }
    return;
  }
  const int threads = static_cast<int>(AState.range(0));
  std::map<std::string, double> words;
  for (auto _ : AState) words = RunAnchor(folder, threads);
  AState.counters["wall_ms"] = words["wall_median_s"] * 1e3;
  AState.counters["cpu_ms"] = words["cpu_median_s"] * 1e3;
  AState.counters["rows"] = words["result_rows"];
  Theirs()["duckdb_" + std::to_string(threads)] = words["wall_median_s"];
}

void BM_Ratios(benchmark::State& AState) {
  for (auto _ : AState) {
  }
  // On 8 threads and on every core against DuckDB's 8 threads, on one
  // thread against its one.
  const double layout = Ours()["layout"], layout1 = Ours()["layout_1"];
  const double layout8 = Ours()["layout_8"];
  if (Theirs()["duckdb_8"] > 0) {
    AState.counters["layout_over_duckdb_8"] = layout / Theirs()["duckdb_8"];
    AState.counters["layout_8_over_duckdb_8"] = layout8 / Theirs()["duckdb_8"];
  }
  if (Theirs()["duckdb_1"] > 0)
    AState.counters["layout_1_over_duckdb_1"] = layout1 / Theirs()["duckdb_1"];
  // The second click over the first layout, on each number of threads.
  for (const char* threads : {"", "_1", "_2", "_8"}) {
    const std::string suffix = threads;
    const double first = Ours()["layout" + suffix];
    if (first > 0)
      AState.counters["second_click" + suffix + "_over_layout" + suffix] =
          Ours()["second_click" + suffix] / first;
  }
  // The serial forms over the parallel ones.
  if (layout > 0) AState.counters["layout_1_over_layout"] = layout1 / layout;
  if (Ours()["second_click"] > 0)
    AState.counters["second_click_1_over_second_click"] =
        Ours()["second_click_1"] / Ours()["second_click"];
  AState.counters["bind_empty_ms"] = Ours()["bind_empty"] * 1e3;
  AState.counters["peak_over_cube"] = Ours()["peak_over_cube"];
}

}  // namespace

BENCHMARK(BM_BindEmpty)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Layout)->Arg(0)->Arg(8)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SecondClick)
    ->Arg(0)
    ->Arg(8)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_Steps)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DuckDB)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ratios)->Iterations(1);
