// The full rebuild of a slice on the demo cube (bench/demo_data.h): rows
// year > quarter, columns region > product, the sum of the amount and the
// record count, with every subtotal and grand total. Measured: the axis
// trees and the matrix together ("rebuild"), and the matrix alone; against
// one pass over the row store that reads the four fields' dictionary
// positions and the amount's value, in the same run ("x_row_store_pass" is
// the processor time over the pass's processor time).

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/demo_data.h"
#include "bench/demo_slice.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

const std::vector<std::string> cRowFields = {"#Year_OrderDate", "#Quarter_OrderDate"};
const std::vector<std::string> cColumnFields = {"Region", "Product"};

// With the sum of the amount and the record count; made once.
plx_bench::TDemoSlice& Demo() {
  static plx_bench::TDemoSlice demo(cRowFields, cColumnFields, [](plx_bench::TDemoSlice& ADemo) {
    ADemo.slice->MeasuresContainer()->AddMeasure(ADemo.Field("Amount"), "Amount", "", af_Sum);
    ADemo.slice->MeasuresContainer()->AddMeasure(nullptr, "Count", "", af_Count);
  });
  return demo;
}

double gPassSeconds = 0;

void BM_RowStorePass(benchmark::State& AState) {
  std::vector<std::string> fields = cRowFields;
  fields.insert(fields.end(), cColumnFields.begin(), cColumnFields.end());
  gPassSeconds = plx_bench::RowStorePass(AState, Demo(), fields, "Amount", plx_bench::CpuNow);
}

// 0: the axis trees and the matrix; 1: the matrix alone.
void BM_Rebuild(benchmark::State& AState) {
  plx_bench::TDemoSlice& demo = Demo();
  TplxMeasuresContainer& measures = *demo.slice->MeasuresContainer();
  const bool trees = AState.range(0) == 0;
  double total = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    if (trees) {
      plx_bench::BuildAxisTrees(*demo.slice->YAxisContainer());
      plx_bench::BuildAxisTrees(*demo.slice->XAxisContainer());
    }
    measures.CreateMatrix();
    total += plx_bench::CpuNow() - start;
  }
  if (gPassSeconds <= 0) throw std::runtime_error("the row-store pass did not run first");
  if (!measures.Finalized()) throw std::runtime_error("the matrix was not built");
  const double seconds = total / static_cast<double>(AState.iterations());
  std::int64_t cells = 0;
  for (std::int16_t b = -1; b < measures.SaveCountBaseLevels(); ++b)
    for (std::int16_t s = -1; s < measures.SaveCountSecondLevels(); ++s)
      for (const auto& row : measures.GetMeasure(0)->FMeasureCells[static_cast<std::size_t>(b + 1)]
                                                                  [static_cast<std::size_t>(s + 1)])
        for (PplxMeasureValue cell : row) cells += cell != nullptr;
  AState.SetLabel(trees ? "trees and matrix" : "matrix");
  AState.counters["cells"] = static_cast<double>(cells);
  AState.counters["x_row_store_pass"] = seconds / gPassSeconds;
}

}  // namespace

BENCHMARK(BM_RowStorePass)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Rebuild)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);
