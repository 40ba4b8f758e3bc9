// The resident memory a slice calculation takes on the demo cube (1,000,000
// records), against what the slice reckons it takes before it starts (its
// CalculationBytes, which a server's call takes from its memory budget,
// and the cell matrix's own bytes): "peak_MiB" is the growth of the
// process's peak resident memory while the layout is computed, "estimate_MiB"
// the reckoning and "ratio" the reckoning over the growth (at least 1 when
// the reckoning bounds the calculation). One iteration each: a repetition
// would find the freed memory of the one before.

#include <malloc.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/demo_slice.h"
#include "engine/slice/measures/measures_container.h"

namespace {

// A line of /proc/self/status in KiB.
double StatusKiB(const std::string& AKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(AKey + ":", 0) == 0) return std::stod(line.substr(AKey.size() + 1));
  return 0;
}

struct TCase {
  std::vector<std::string> Rows;
  std::vector<std::string> Columns;
  std::vector<TplxAgrFunc> Aggregates{af_Sum};
  std::int32_t Threads = 0;  // 0: one per core
};

void BM_CalculationMemory(benchmark::State& AState, const TCase& ACase) {
  plx_bench::TDemoSlice demo({}, {});
  for (auto _ : AState) {
    TplxSlice& slice = *demo.slice;
    slice.BeginUpdate();
    std::int16_t i = 0;
    for (const std::string& name : ACase.Rows)
      slice.YAxisContainer()->InsertField(demo.Field(name), i++, "", "", true);
    i = 0;
    for (const std::string& name : ACase.Columns)
      slice.XAxisContainer()->InsertField(demo.Field(name), i++, "", "", true);
    slice.SetCalcThreads(ACase.Threads);
    for (TplxAgrFunc aggregate : ACase.Aggregates)
      slice.MeasuresContainer()->AddMeasure(demo.Field("Amount"), "", "", aggregate);
    // The freed memory of the cube's load goes back first, and the peak
    // starts from what stays resident.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = StatusKiB("VmRSS");
    const std::uint64_t estimate = slice.CalculationBytes();
    slice.EndUpdate();
    const double peak = (StatusKiB("VmHWM") - before) / 1024;
    const double reckoned =
        static_cast<double>(estimate + slice.MeasuresContainer()->MatrixBytes()) / (1 << 20);
    AState.counters["matrix_MiB"] =
        static_cast<double>(slice.MeasuresContainer()->MatrixBytes()) / (1 << 20);
    AState.counters["peak_MiB"] = peak;
    AState.counters["estimate_MiB"] = reckoned;
    AState.counters["ratio"] = peak > 0 ? reckoned / peak : 0;
  }
}

const std::vector<std::pair<std::string, TCase>> cCases{
    {"CustomerByRegion", {{"Customer"}, {"Region"}}},
    {"ProductByRegion", {{"Product"}, {"Region"}}},
    {"Region", {{"Region"}, {}}},
    {"CustomerProductByRegion", {{"Customer", "Product"}, {"Region"}}},
    {"RegionProductCustomer", {{"Region", "Product", "Customer"}, {}}},
    {"CustomerByRegionOneThread", {{"Customer"}, {"Region"}, {af_Sum}, 1}},
    {"ProductByRegionFourMeasures",
     {{"Product"}, {"Region"}, {af_Sum, af_Count, af_Avg, af_StdDev}}},
    {"ProductByRegionMedian", {{"Product"}, {"Region"}, {af_Median}}},
    {"CustomerByRegionUnique", {{"Customer"}, {"Region"}, {af_CountOfUnique}}},
};

const bool cRegistered = [] {
  for (const auto& [name, layout] : cCases)
    benchmark::RegisterBenchmark(
        ("BM_CalculationMemory/" + name).c_str(),
        [&layout](benchmark::State& AState) { BM_CalculationMemory(AState, layout); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
