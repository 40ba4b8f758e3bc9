// Sorting the flat view of the demo cube (bench/demo_data.h) by two columns,
// the first descending, against std::sort of the same row numbers by the
// same two keys read from plain arrays, measured in the same run. Both give
// equal keys in row order, and their results are compared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/demo_data.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/ordered_record_set.h"
#include "platform/db/sqlite.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// The demo cube with year and month parts of the order date, loaded once.
TplxCube& DemoCube() {
  static TplxOwned<TplxCube> cube = plx_bench::OpenDemoCube({odt_Year, odt_Month});
  return *cube;
}

// A master field, or "Master/Part" for a part of one.
TplxCommonField* FieldOf(const std::string& AName) {
  const TplxMasterFields& fields = *DemoCube().Fields();
  const std::string::size_type slash = AName.find('/');
  const std::int32_t i = fields.FieldIndex(AName.substr(0, slash));
  TplxCommonField* f = i < 0 ? nullptr : plxField(fields, i);
  if (f && slash != std::string::npos) f = f->Attribute(AName.substr(slash + 1));
  if (!f) throw std::runtime_error("the demo cube has no field " + AName);
  return f;
}

struct TCase {
  const char* First;   // descending
  const char* Second;  // ascending
};
const TCase cCases[] = {{"Product", "Customer"}, {"OrderDate/#Year_OrderDate", "Amount"}};

// Per case, the seconds of the reference sort and its result.
double gStdSortSeconds[2] = {0, 0};
std::vector<std::int32_t> gStdSorted[2];

void BM_StdSortPlainArrays(benchmark::State& AState) {
  const TCase& c = cCases[AState.range(0)];
  const TplxSourceHolder& rows = *DemoCube().SourceHolder();
  const std::int32_t n = rows.RecordsCount();
  std::vector<std::int32_t> first(static_cast<std::size_t>(n)), second(first.size());
  for (std::int32_t r = 0; r < n; ++r) {
    first[static_cast<std::size_t>(r)] = rows.GetUniqueValueIndex(r, *FieldOf(c.First));
    second[static_cast<std::size_t>(r)] = rows.GetUniqueValueIndex(r, *FieldOf(c.Second));
  }
  std::vector<std::int32_t> order;
  double total = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    order.resize(first.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      const std::int32_t a1 = first[static_cast<std::size_t>(a)];
      const std::int32_t b1 = first[static_cast<std::size_t>(b)];
      if (a1 != b1) return a1 > b1;
      const std::int32_t a2 = second[static_cast<std::size_t>(a)];
      const std::int32_t b2 = second[static_cast<std::size_t>(b)];
      if (a2 != b2) return a2 < b2;
      return a < b;
    });
    total += Seconds(start);
  }
  gStdSortSeconds[AState.range(0)] = total / static_cast<double>(AState.iterations());
  gStdSorted[AState.range(0)] = std::move(order);
  AState.counters["rows"] = n;
}

void BM_FlatViewSort(benchmark::State& AState) {
  const TCase& c = cCases[AState.range(0)];
  TplxCubeOrderedRecordSetProvider view(&DemoCube());
  view.SetCube(&DemoCube());
  TplxCubeDataColumn* first = view.Columns().FieldItems(FieldOf(c.First));
  TplxCubeDataColumn* second = view.Columns().FieldItems(FieldOf(c.Second));
  first->SortIndex = 0;
  first->SortDirection = plsd_Desc;
  second->SortIndex = 1;
  double total = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    view.Update();
    total += Seconds(start);
  }
  const double seconds = total / static_cast<double>(AState.iterations());
  const std::vector<std::int32_t>& expected = gStdSorted[AState.range(0)];
  if (expected.size() != static_cast<std::size_t>(view.RecordCount()))
    throw std::runtime_error("the reference sort did not run first");
  for (std::int32_t i = 0; i < view.RecordCount(); ++i)
    if (view.GetRowIndex(i) != expected[static_cast<std::size_t>(i)])
      throw std::runtime_error("the flat view's order differs from the reference");
  AState.counters["rows"] = view.RecordCount();
  AState.counters["x_std_sort"] = seconds / gStdSortSeconds[AState.range(0)];
}

}  // namespace

BENCHMARK(BM_StdSortPlainArrays)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FlatViewSort)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);
