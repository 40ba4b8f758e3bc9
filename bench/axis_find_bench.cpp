// Finding nodes relative to others on a large sorted level, as formulas do
// for every cell: the demo cube (bench/demo_data.h) with its 100,000
// customers on the row axis, sorted by the sum of the amount. Each
// iteration asks every customer for its neighbour, among its sorted
// siblings and through the whole level; "calls" is the questions answered
// per second.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/demo_data.h"
#include "bench/demo_slice.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace {

struct TDemo {
  TDemo() {
    slice->SetCube(cube.get());
    slice->BeginUpdate();
    slice->YAxisContainer()->InsertField(plx_bench::DemoField(*slice, "Customer"), 0, "", "", true);
    slice->MeasuresContainer()->AddMeasure(plx_bench::DemoField(*slice, "Amount"), "Amount", "",
                                           af_Sum);
    slice->YAxisContainer()->SetDefaultTypeSort(md_tsa_ByTotalValue);
    slice->EndUpdate();
  }
  TplxOwned<TplxCube> cube = plx_bench::OpenDemoCube({odt_Year});
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
};

TDemo& Demo() {
  static TDemo demo;
  return demo;
}

template <class TFind>
void Neighbours(benchmark::State& AState, TFind AFind) {
  const TplxAxisContainer& y = *Demo().slice->YAxisContainer();
  const std::int32_t n = y.AxisTree(0).Count;
  std::int64_t calls = 0;
  for (auto _ : AState) {
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < n; ++i) sum += AFind(y, i);
    benchmark::DoNotOptimize(sum);
    calls += n;
  }
  AState.counters["nodes"] = n;
  AState.counters["calls"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}

void BM_OffsetAmongSiblings(benchmark::State& AState) {
  Neighbours(AState, [](const TplxAxisContainer& AAxis, std::int32_t AIndex) {
    return AAxis.CellIndexWithOffset(0, 0, AIndex, -1);
  });
}

void BM_OffsetThroughTheLevel(benchmark::State& AState) {
  Neighbours(AState, [](const TplxAxisContainer& AAxis, std::int32_t AIndex) {
    return AAxis.CellIndexWithOffsetThrough(0, AIndex, 1);
  });
}

}  // namespace

BENCHMARK(BM_OffsetAmongSiblings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetThroughTheLevel)->Unit(benchmark::kMillisecond);
