// The chart bitmap a chart operation answers with: the chart of 12
// categories and 3 series drawn at 1031 x 656 and encoded as a 24-bit
// bitmap file, per series type, on one thread and on 8 at once (each thread
// draws its own pictures, as each service call does). The reference is the
// floor of every answer, the same picture size filled with the back colour
// and encoded; also the cube icon as a JPEG.

#include <benchmark/benchmark.h>

#include "platform/chart/chart.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/cube_icons.h"

namespace {

using plat::chart::SeriesType;

const plat::chart::ChartData& Data() {
  static const plat::chart::ChartData data = [] {
    plat::chart::ChartData d;
    for (int c = 0; c < 12; ++c) d.Categories.push_back("Month " + std::to_string(c + 1));
    for (int s = 0; s < 3; ++s) {
      plat::chart::ChartSeries series{"Sum of Amount " + std::to_string(2022 + s), {}};
      for (int c = 0; c < 12; ++c) series.Values.push_back(1000.0 + ((c * 37 + s * 101) % 90) * 50);
      d.Series.push_back(series);
    }
    return d;
  }();
  return data;
}

void BM_BlankBitmapFile(benchmark::State& state) {
  for (auto _ : state) {
    const plat::gfx::Bitmap picture(plat::chart::kDefaultChartWidth,
                                    plat::chart::kDefaultChartHeight,
                                    plat::chart::kDefaultBackColor);
    benchmark::DoNotOptimize(plat::gfx::EncodeBMP(picture));
  }
}
BENCHMARK(BM_BlankBitmapFile)->Unit(benchmark::kMillisecond)->UseRealTime()->ThreadRange(1, 8);

void BM_ChartBitmapFile(benchmark::State& state) {
  const auto type = static_cast<SeriesType>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(plat::gfx::EncodeBMP(plat::chart::RenderChart(Data(), type)));
}
BENCHMARK(BM_ChartBitmapFile)
    ->ArgName("type")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ThreadRange(1, 8);

void BM_CubeIconJPEG(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plat::gfx::CubeIconJPEG(7));
}
BENCHMARK(BM_CubeIconJPEG)->Unit(benchmark::kMicrosecond);

}  // namespace
