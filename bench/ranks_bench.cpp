// Ranks, extremes and percentiles of a measure over a large matrix: rows
// customer (100,000 values), columns region, the sum of the amount, on the
// demo cube (bench/demo_data.h). Each column's cells form one group of about
// 100,000 siblings, each customer's row one group of a few. Measured against
// the matrix computation of the same slice in the same run
// ("x_matrix" is the processor time over the matrix's processor time).

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "bench/demo_data.h"
#include "bench/demo_slice.h"
#include "engine/cube/cube.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace {

// Customers on the rows, regions on the columns, the sum of the amount; made once.
plx_bench::TDemoSlice& Demo() {
  static plx_bench::TDemoSlice demo({"Customer"}, {"Region"}, [](plx_bench::TDemoSlice& ADemo) {
    ADemo.slice->MeasuresContainer()->AddMeasure(ADemo.Field("Amount"), "Amount", "", af_Sum);
  });
  if (demo.slice->MeasuresContainer()->IsCleared()) throw std::runtime_error("no matrix");
  return demo;
}

double gMatrixSeconds = 0;

void BM_Matrix(benchmark::State& AState) {
  TplxMeasuresContainer& measures = *Demo().slice->MeasuresContainer();
  double total = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    measures.CreateMatrix();
    total += plx_bench::CpuNow() - start;
  }
  gMatrixSeconds = total / static_cast<double>(AState.iterations());
}

// 0: ranks; 1: extremes; 2: extremes and the median.
void BM_Statistics(benchmark::State& AState) {
  TplxMeasuresContainer& measures = *Demo().slice->MeasuresContainer();
  TplxMeasureField& measure = *measures.GetMeasure(0);
  const std::int64_t kind = AState.range(0);
  double total = 0;
  for (auto _ : AState) {
    measure.ClearRanks();
    measure.ClearCellHighlights();
    const double start = plx_bench::CpuNow();
    if (kind == 0) {
      measures.CalcRank(0);
    } else {
      measures.CalcMaxMins(0);
      if (kind == 2) measures.CalcPercentile(0, 50);
    }
    total += plx_bench::CpuNow() - start;
  }
  if (gMatrixSeconds <= 0) throw std::runtime_error("the matrix did not run first");
  static const char* const kLabels[] = {"ranks", "extremes", "extremes and median"};
  AState.SetLabel(kLabels[kind]);
  AState.counters["x_matrix"] = total / static_cast<double>(AState.iterations()) / gMatrixSeconds;
}

}  // namespace

BENCHMARK(BM_Matrix)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Statistics)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);
