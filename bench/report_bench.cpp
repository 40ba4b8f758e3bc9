// The cube report of the demo cube (rows Region, columns the order date's
// year, the sum of Amount) made as the service's PDF and report-HTML answers
// make it: the template over the grid, prepared, exported to memory. The
// reference, measured in the same run, is the grid's own HTML export of the
// same slice (the service's plain HTML answer); the counter "x_grid_html" is
// the ratio. A long report (rows Product, 1,000 rows over some 25 pages)
// shows the cost per page: its preparation, and its PDF export on 1 and on 8
// threads at once (each export reads the one prepared report).

#include <benchmark/benchmark.h>

#include "bench/demo_slice.h"
#include "engine/slice/measures/measures_container.h"
#include "platform/report/html_export.h"
#include "platform/report/pdf_export.h"
#include "views/grid/cube_report.h"
#include "views/grid/html_export.h"
#include "views/grid/pivot_grid.h"
#include "views/grid/slice_grid_provider.h"

namespace {

struct TDemoReport {
  explicit TDemoReport(const std::string& ARows)
      : demo({ARows}, {"#Year_OrderDate"},
             [](plx_bench::TDemoSlice& ADemo) {
               ADemo.slice->MeasuresContainer()->AddMeasure(ADemo.Field("Amount"), "Sum of Amount",
                                                            "", af_Sum);
               ADemo.slice->MeasuresContainer()->SetContainer(ADemo.slice->XAxisContainer());
             }),
        grid(*demo.slice),
        provider(grid) {}
  plx_bench::TDemoSlice demo;
  views::grid::PivotGrid grid;
  views::grid::SliceGridProvider provider;
};

TDemoReport& ByRegion() {
  static TDemoReport report("Region");
  return report;
}

const plat::report::PdfProperties kProperties{"KaldrosBuilder", "Demo", "The demo cube"};

double gGridHtmlSeconds = 0;

void BM_GridHtml(benchmark::State& AState) {
  TDemoReport& r = ByRegion();
  double total = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    plat::MemoryStream out;
    views::grid::HtmlExporter().Export(r.grid, out);
    benchmark::DoNotOptimize(out.Size());
    total += plx_bench::CpuNow() - start;
  }
  gGridHtmlSeconds = total / static_cast<double>(AState.iterations());
}

// 0: PDF, 1: the report's HTML.
void BM_CubeReport(benchmark::State& AState) {
  TDemoReport& r = ByRegion();
  double total = 0;
  std::int64_t bytes = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    auto report = views::grid::MakeCubeReport(r.provider, "Demo", "The demo cube");
    if (!report->Prepare()) AState.SkipWithError(report->ErrorMessage().c_str());
    plat::MemoryStream out;
    if (AState.range(0) == 0)
      plat::report::ExportPdf(report->Prepared(), kProperties, out);
    else
      plat::report::ExportHtml(report->Prepared(), "Demo", out);
    bytes = out.Size();
    total += plx_bench::CpuNow() - start;
  }
  const double seconds = total / static_cast<double>(AState.iterations());
  AState.counters["bytes"] = static_cast<double>(bytes);
  if (gGridHtmlSeconds > 0) AState.counters["x_grid_html"] = seconds / gGridHtmlSeconds;
}

struct TLong {
  TLong() : report(views::grid::MakeCubeReport(demo.provider, "Products", "One row each")) {
    if (!report->Prepare()) throw std::runtime_error(report->ErrorMessage());
  }
  TDemoReport demo{"Product"};
  std::unique_ptr<plat::report::Report> report;
};

TLong& Long() {
  static TLong report;
  return report;
}

void BM_LongReportPrepare(benchmark::State& AState) {
  TLong& l = Long();
  for (auto _ : AState) benchmark::DoNotOptimize(l.report->Prepare());
  AState.counters["pages"] = static_cast<double>(l.report->Prepared().Pages.size());
}

void BM_LongReportPdf(benchmark::State& AState) {
  const plat::report::PreparedReport& prepared = Long().report->Prepared();
  for (auto _ : AState) {
    plat::MemoryStream out;
    plat::report::ExportPdf(prepared, kProperties, out);
    benchmark::DoNotOptimize(out.Size());
  }
  AState.counters["pages"] = static_cast<double>(prepared.Pages.size());
}

}  // namespace

BENCHMARK(BM_GridHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubeReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongReportPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongReportPdf)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
