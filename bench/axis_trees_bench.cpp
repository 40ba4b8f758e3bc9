// Building the axis trees of the demo cube (bench/demo_data.h): the row axis
// year > quarter > region > product and the column axis customer, each the
// source tree over every record, the good-record order and the axis tree
// with its cell numbering. Measured against one pass over the row store
// that reads the same five fields' dictionary positions, in the same run
// ("x_row_store_pass" is the build time over the pass time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/demo_data.h"
#include "bench/demo_slice.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

const std::vector<std::string> cRowFields = {"#Year_OrderDate", "#Quarter_OrderDate", "Region",
                                             "Product"};
const std::vector<std::string> cColumnFields = {"Customer"};

plx_bench::TDemoSlice& Demo() {
  static plx_bench::TDemoSlice demo(cRowFields, cColumnFields);
  return demo;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double gPassSeconds = 0;

void BM_RowStorePass(benchmark::State& AState) {
  std::vector<std::string> fields = cRowFields;
  fields.insert(fields.end(), cColumnFields.begin(), cColumnFields.end());
  gPassSeconds = plx_bench::RowStorePass(AState, Demo(), fields, nullptr, WallSeconds);
}

void BM_BuildAxes(benchmark::State& AState) {
  plx_bench::TDemoSlice& demo = Demo();
  std::vector<TplxAxisContainer*> axes;
  if (AState.range(0) != 1) axes.push_back(demo.slice->YAxisContainer());
  if (AState.range(0) != 0) axes.push_back(demo.slice->XAxisContainer());
  double total = 0;
  for (auto _ : AState) {
    const double start = WallSeconds();
    for (TplxAxisContainer* axis : axes) plx_bench::BuildAxisTrees(*axis);
    total += WallSeconds() - start;
  }
  if (gPassSeconds <= 0) throw std::runtime_error("the row-store pass did not run first");
  const double seconds = total / static_cast<double>(AState.iterations());
  std::int32_t cells = 0;
  for (TplxAxisContainer* axis : axes) cells += axis->CellsCount();
  AState.SetLabel(AState.range(0) == 0 ? "rows" : AState.range(0) == 1 ? "columns" : "both");
  AState.counters["cells"] = cells;
  AState.counters["x_row_store_pass"] = seconds / gPassSeconds;
}

}  // namespace

BENCHMARK(BM_RowStorePass)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildAxes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);
