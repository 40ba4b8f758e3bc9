// The designer's long exports on the demo cube with the customers on the
// rows (rows Region > Customer, some 635,000 rows; the sum of Amount on the
// columns), each made as the designer makes it: the grid's picture taken
// from the slice, then the spreadsheet (ODS) written, or the cube report
// prepared over the grid and its PDF written. The files go to memory. One
// iteration each: they take seconds. Times are this thread's processor time
// (the machine may be shared); "rows" counts the grid's data rows. Each runs
// in a call scope as under the designer's progress window, whose step
// handler processes the window's messages: "max_gap_ms" is the longest
// stretch between two steps (from the start to the first, and from the last
// to the end, included), how long the window may go unpainted and a Cancel
// untaken.
//
//   build/bench/bench_desktop_export_bench [--benchmark_filter=...]
// The demo file is made once by scripts/make_demo_data.py (PLX_DEMO_DB names
// an existing one of 1,000,000 rows).

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/demo_slice.h"
#include "engine/slice/measures/measures_container.h"
#include "platform/report/pdf_export.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/stream.h"
#include "views/grid/cube_report.h"
#include "views/grid/ods_export.h"
#include "views/grid/pivot_grid.h"
#include "views/grid/slice_grid_provider.h"

namespace {

plx_bench::TDemoSlice& Customers() {
  static plx_bench::TDemoSlice demo({"Region", "Customer"}, {}, [](plx_bench::TDemoSlice& ADemo) {
    ADemo.slice->MeasuresContainer()->AddMeasure(ADemo.Field("Amount"), "Sum of Amount", "",
                                                 af_Sum);
    ADemo.slice->MeasuresContainer()->SetContainer(ADemo.slice->XAxisContainer());
  });
  return demo;
}

const plat::report::PdfProperties kProperties{"KaldrosBuilder", "Demo", "The demo cube"};

template <class AStep>
void Timed(benchmark::State& AState, AStep AWork) {
  double total = 0;
  double maxGap = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    double last = start;
    plat::CallLimits limits;
    limits.OnStep = [&] {
      const double now = plx_bench::CpuNow();
      maxGap = std::max(maxGap, now - last);
      last = now;
    };
    {
      const plat::CallScope call(std::move(limits));
      AWork();
    }
    const double end = plx_bench::CpuNow();
    maxGap = std::max(maxGap, end - last);
    total += end - start;
  }
  AState.SetIterationTime(total / static_cast<double>(AState.iterations()));
  AState.counters["cpu_s"] = total / static_cast<double>(AState.iterations());
  AState.counters["max_gap_ms"] = maxGap * 1000;
}

// The grid's picture alone: what every export starts with.
void BM_Grid(benchmark::State& AState) {
  plx_bench::TDemoSlice& demo = Customers();
  std::int32_t rows = 0;
  Timed(AState, [&] {
    const views::grid::PivotGrid grid(*demo.slice);
    rows = grid.RowCount();
  });
  AState.counters["rows"] = rows;
}

void BM_Ods(benchmark::State& AState) {
  plx_bench::TDemoSlice& demo = Customers();
  std::int64_t bytes = 0;
  Timed(AState, [&] {
    const views::grid::PivotGrid grid(*demo.slice);
    plat::MemoryStream out;
    views::grid::OdsExporter().Export(grid, out);
    bytes = out.Size();
  });
  AState.counters["bytes"] = static_cast<double>(bytes);
}

// The report over the grid, prepared (the designer's PDF export and print
// both start so); the prepared pages kept for BM_Pdf.
plat::report::PreparedReport gPages;

void BM_ReportPrepare(benchmark::State& AState) {
  plx_bench::TDemoSlice& demo = Customers();
  Timed(AState, [&] {
    const views::grid::PivotGrid grid(*demo.slice);
    const views::grid::SliceGridProvider provider(grid);
    auto report = views::grid::MakeCubeReport(provider, "Demo", "The demo cube",
                                              views::grid::CubeReportForm::Desktop);
    if (!report->Prepare()) AState.SkipWithError(report->ErrorMessage().c_str());
    gPages = report->TakePrepared();
  });
  AState.counters["pages"] = static_cast<double>(gPages.Pages.size());
}

void BM_Pdf(benchmark::State& AState) {
  if (gPages.Pages.empty()) {
    AState.SkipWithError("BM_ReportPrepare did not run");
    return;
  }
  std::int64_t bytes = 0;
  Timed(AState, [&] {
    plat::MemoryStream out;
    plat::report::ExportPdf(gPages, kProperties, out);
    bytes = out.Size();
  });
  AState.counters["bytes"] = static_cast<double>(bytes);
  AState.counters["pages"] = static_cast<double>(gPages.Pages.size());
}

}  // namespace

BENCHMARK(BM_Grid)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ods)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPrepare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
