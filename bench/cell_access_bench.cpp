// Every data cell of a large grid read as a renderer reads it: rows customer
// (100,000 values), columns region with the measures level, the sum of the
// amount, on the demo cube (bench/demo_data.h). GetMeasureCell is measured
// with the plain display format, a percent of the row total and the row
// rank, against copying each cell's stored value out of the matrix at the
// same addresses in the same run ("x_raw_read" is the processor time over
// the raw read's processor time).

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "bench/demo_data.h"
#include "bench/demo_slice.h"
#include "engine/cube/cube.h"
#include "engine/slice/cells/cell_address.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace {

// Customers on the rows, regions on the columns, the sum of the amount with
// the measures on the columns, and the address of every data cell; made once.
struct TDemo {
  TDemo() {
    if (slice->MeasuresContainer()->IsCleared()) throw std::runtime_error("no matrix");
    for (std::int32_t col = 0; col < slice->ColCount(); ++col) {
      for (std::int32_t row = 0; row < slice->RowCount(); ++row) {
        TplxCellAddress a;
        if (slice->ColRowToDataCellPos(col, row, a.BaseLevel, a.SecondLevel, a.IndexInBaseLevel,
                                       a.IndexInSecondLevel, a.MeasureIndex, a.BaseAdditionalTotal,
                                       a.SecondAdditionalTotal))
          addresses.push_back(a);
      }
    }
  }
  plx_bench::TDemoSlice demo{
      {"Customer"}, {"Region"}, [](plx_bench::TDemoSlice& ADemo) {
        ADemo.slice->MeasuresContainer()->AddMeasure(ADemo.Field("Amount"), "Amount", "", af_Sum);
        ADemo.slice->MeasuresContainer()->SetContainer(ADemo.slice->XAxisContainer());
      }};
  TplxSlice* slice = demo.slice.get();
  std::vector<TplxCellAddress> addresses;
};

TDemo& Demo() {
  static TDemo demo;
  return demo;
}

double gRawSeconds = 0;

void BM_RawRead(benchmark::State& AState) {
  TDemo& demo = Demo();
  const TplxMeasuresContainer& measures = *demo.slice->MeasuresContainer();
  double total = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    std::int64_t filled = 0;
    for (const TplxCellAddress& a : demo.addresses) {
      const PplxMeasureValue cell = measures.GetCells(
          a.BaseLevel, a.SecondLevel, a.IndexInBaseLevel, a.IndexInSecondLevel, a.MeasureIndex);
      if (cell != nullptr) filled += !cell->Value.AsVariant().IsEmptyOrNull();
    }
    benchmark::DoNotOptimize(filled);
    total += plx_bench::CpuNow() - start;
  }
  gRawSeconds = total / static_cast<double>(AState.iterations());
  AState.counters["cells"] = static_cast<double>(demo.addresses.size());
}

// 0: the display format; 1: percent of the row total; 2: the row rank.
void BM_GetMeasureCell(benchmark::State& AState) {
  TDemo& demo = Demo();
  TplxSlice& slice = *demo.slice;
  const TplxDisplayAs modes[] = {da_Value, da_RowPercentTotal, da_RowRank};
  slice.MeasuresContainer()->GetMeasure(0)->SetDisplayAs(modes[AState.range(0)]);
  const std::int32_t cols = slice.ColCount();
  const std::int32_t rows = slice.RowCount();
  double total = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    std::size_t chars = 0;
    for (std::int32_t col = 0; col < cols; ++col)
      for (std::int32_t row = 0; row < rows; ++row)
        chars += slice.GetMeasureCell(col, row).StrValue.size();
    benchmark::DoNotOptimize(chars);
    total += plx_bench::CpuNow() - start;
  }
  if (gRawSeconds <= 0) throw std::runtime_error("the raw read did not run first");
  const char* const labels[] = {"display format", "percent of row total", "row rank"};
  AState.SetLabel(labels[AState.range(0)]);
  AState.counters["cells"] = static_cast<double>(cols) * rows;
  AState.counters["x_raw_read"] = total / static_cast<double>(AState.iterations()) / gRawSeconds;
}

}  // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMeasureCell)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
