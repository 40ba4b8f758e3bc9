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

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

const char* const cRowFields[] = {"#Year_OrderDate", "#Quarter_OrderDate", "Region", "Product"};
const char* const cColumnField = "Customer";

// The demo cube with year and quarter parts of the order date, and a slice
// on it with the two axes laid out; made once.
struct TDemo {
  TDemo() {
    slice->SetCube(cube.get());
    slice->BeginUpdate();
    std::int16_t i = 0;
    for (const char* name : cRowFields)
      slice->YAxisContainer()->InsertField(Field(name), i++, "", "", true);
    slice->XAxisContainer()->InsertField(Field(cColumnField), 0, "", "", true);
    slice->EndUpdate();
  }
  TplxCommonSliceCubeField* Field(const std::string& AName) const {
    return plx_bench::DemoField(*slice, AName);
  }

  TplxOwned<TplxCube> cube = plx_bench::OpenDemoCube({odt_Year, odt_Quarter});
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
};

TDemo& Demo() {
  static TDemo demo;
  return demo;
}

double gPassSeconds = 0;

void BM_RowStorePass(benchmark::State& AState) {
  TDemo& demo = Demo();
  const TplxSourceHolder& rows = *demo.cube->SourceHolder();
  std::vector<const TplxRowStoreField*> fields;
  for (const char* name : cRowFields) fields.push_back(demo.Field(name)->CubeField());
  fields.push_back(demo.Field(cColumnField)->CubeField());
  const std::int32_t n = rows.RecordsCount();
  double total = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t sum = 0;
    for (std::int32_t r = 0; r < n; ++r)
      for (const TplxRowStoreField* field : fields) sum += rows.GetUniqueValueIndex(r, *field);
    benchmark::DoNotOptimize(sum);
    total += Seconds(start);
  }
  gPassSeconds = total / static_cast<double>(AState.iterations());
  AState.counters["rows"] = n;
}

void BM_BuildAxes(benchmark::State& AState) {
  TDemo& demo = Demo();
  std::vector<TplxAxisContainer*> axes;
  if (AState.range(0) != 1) axes.push_back(demo.slice->YAxisContainer());
  if (AState.range(0) != 0) axes.push_back(demo.slice->XAxisContainer());
  double total = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    for (TplxAxisContainer* axis : axes) plx_bench::BuildAxisTrees(*axis);
    total += Seconds(start);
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
