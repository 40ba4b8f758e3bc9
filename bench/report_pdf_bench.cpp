// The cube report of a wide grid as the service's rtPDF answer makes it: the
// demo facts laid out as 5,000 rows by 50 columns (250,000 data cells, some
// 750 pages), the template over the grid prepared and exported to memory.
// Side by side in one run, on the same grid:
//   BM_WideGridHtml     the grid's own HTML export (the service's rtHTML);
//   BM_WidePlainCairo   a plain cairo PDF of the same text: every line of
//                       the prepared pages written with cairo's own text
//                       call at its place, in its face and size, and
//                       nothing else (no fills, frames or clipping);
//   BM_WidePdf          the report, prepared and exported as PDF, and its
//                       two parts on their own (BM_WidePrepare,
//                       BM_WidePdfExport).
// Counters: pages, ms_page (processor time per page), and the report's time
// as a multiple of the grid's HTML (x_grid_html) and of the plain cairo PDF
// (x_plain_cairo). Times are this thread's processor time: the machine may
// be shared.
//
//   build/bench/bench_report_pdf_bench [--benchmark_filter=...]
// The demo file is made once by scripts/make_demo_data.py (PLX_DEMO_DB names
// an existing one of 1,000,000 rows).

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>

#include "bench/query_grid.h"
#include "platform/report/pdf_export.h"
#include "platform/rtl/stream.h"
#include "views/grid/cube_report.h"
#include "views/grid/html_export.h"

namespace {

constexpr int kRows = 5000;
constexpr int kColumns = 50;

// Every row member meets every column member: row n % 5,000, column
// (n / 5,000) % 50 of fact row n.
std::string WideSql() {
  return "SELECT *, printf('Row %04d', rowid % " + std::to_string(kRows) +
         ") AS RowGroup, printf('Column %02d', (rowid / " + std::to_string(kRows) + ") % " +
         std::to_string(kColumns) + ") AS ColumnGroup FROM sales";
}

// The grid over a connection of its own: the cube keeps the rows it read.
plx_bench::TQueryGrid& Wide() {
  static const std::unique_ptr<plx_bench::TQueryGrid> wide = [] {
    plat::db::SqliteConnection connection(plx_bench::DemoFile(), false);
    connection.Open();
    return std::make_unique<plx_bench::TQueryGrid>(connection, WideSql(), "RowGroup",
                                                   "ColumnGroup");
  }();
  return *wide;
}

const plat::report::PdfProperties kProperties{"KaldrosBuilder", "Wide1M",
                                              "One million sales, 5,000 by 50"};

std::unique_ptr<plat::report::Report> Prepared() {
  auto report =
      views::grid::MakeCubeReport(*Wide().provider, kProperties.Title, kProperties.Subject);
  if (!report->Prepare()) throw std::runtime_error(report->ErrorMessage());
  return report;
}

// One preparation for the benchmarks that only write pages.
const plat::report::Report& OnePreparation() {
  static const std::unique_ptr<plat::report::Report> report = Prepared();
  return *report;
}

double gGridHtml = 0, gPlainCairo = 0;

// Runs AWork once per iteration; its mean processor seconds.
template <class AWork>
double Measure(benchmark::State& AState, AWork&& AWorkFn) {
  double total = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    AWorkFn();
    total += plx_bench::CpuNow() - start;
  }
  return total / static_cast<double>(AState.iterations());
}

void Counters(benchmark::State& AState, double ASeconds, std::size_t APages) {
  AState.counters["pages"] = static_cast<double>(APages);
  AState.counters["ms_page"] = 1000 * ASeconds / static_cast<double>(APages);
  if (gGridHtml > 0) AState.counters["x_grid_html"] = ASeconds / gGridHtml;
  if (gPlainCairo > 0) AState.counters["x_plain_cairo"] = ASeconds / gPlainCairo;
}

void BM_WideGridHtml(benchmark::State& AState) {
  plx_bench::TQueryGrid& w = Wide();
  std::int64_t bytes = 0;
  gGridHtml = Measure(AState, [&] {
    plat::MemoryStream out;
    views::grid::HtmlExporter exporter;
    exporter.SetRepeatValues(false);
    exporter.Export(*w.grid, out);
    bytes = out.Size();
  });
  AState.counters["bytes"] = static_cast<double>(bytes);
}

cairo_status_t Discard(void*, const unsigned char*, unsigned int) {
  return CAIRO_STATUS_SUCCESS;
}

void BM_WidePlainCairo(benchmark::State& AState) {
  const plat::report::PreparedReport& pages = OnePreparation().Prepared();
  gPlainCairo = Measure(AState, [&] {
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Discard, nullptr, 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 0.75, 0.75);
    for (const plat::report::PreparedPage& page : pages.Pages) {
      for (const plat::report::PageObject& o : page.Objects)
        for (std::size_t i = 0; i < o.Lines.size(); ++i) {
          cairo_select_font_face(cr, o.Font.Family.c_str(),
                                 o.Font.Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                 o.Font.Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
          cairo_set_font_size(cr, o.Font.Size);
          cairo_move_to(cr, o.LineX(i),
                        o.Bounds.Y + o.TextTop + static_cast<double>(i) * o.LineHeight + o.Ascent);
          cairo_show_text(cr, o.Lines[i].c_str());
        }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  });
  Counters(AState, gPlainCairo, pages.Pages.size());
}

void BM_WidePdf(benchmark::State& AState) {
  std::size_t pages = 0;
  std::int64_t bytes = 0;
  const double seconds = Measure(AState, [&] {
    const std::unique_ptr<plat::report::Report> report = Prepared();
    plat::MemoryStream out;
    plat::report::ExportPdf(report->Prepared(), kProperties, out);
    pages = report->Prepared().Pages.size();
    bytes = out.Size();
  });
  Counters(AState, seconds, pages);
  AState.counters["bytes"] = static_cast<double>(bytes);
}

void BM_WidePrepare(benchmark::State& AState) {
  std::size_t pages = 0;
  const double seconds = Measure(AState, [&] { pages = Prepared()->Prepared().Pages.size(); });
  Counters(AState, seconds, pages);
}

void BM_WidePdfExport(benchmark::State& AState) {
  const plat::report::PreparedReport& pages = OnePreparation().Prepared();
  const double seconds = Measure(AState, [&] {
    plat::MemoryStream out;
    plat::report::ExportPdf(pages, kProperties, out);
  });
  Counters(AState, seconds, pages.Pages.size());
}

}  // namespace

// The references first, so that the report's counters can name its ratios.
BENCHMARK(BM_WideGridHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidePlainCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidePdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidePrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidePdfExport)->Unit(benchmark::kMillisecond);
