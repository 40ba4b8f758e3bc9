// Long texts through every output that lays text out: a row member of N
// characters without a blank, and a row field caption of N characters, in
// the cube report as the service prints it (rtPDF: prepared and written as
// PDF; rtExcel and rtWord: prepared and written as the report's HTML), and
// a category label of N characters in a bar chart. N is 2,000, 20,000 and
// 40,000: a layout that is linear in the length takes some ten times as long
// at 20,000 as at 2,000 and twice that at 40,000.
//
// The slice is small (a few members beside the long one, two years, the sum
// of Amount over a SQLite table in memory), so the figures are the texts'.
// Times are this thread's processor time (the machine may be shared), the
// least of three runs: the first of a process pays for what is made once.
//
//   build/bench/bench_long_text_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "bench/query_grid.h"
#include "platform/chart/chart.h"
#include "platform/report/html_export.h"
#include "platform/report/pdf_export.h"
#include "platform/rtl/stream.h"
#include "views/grid/cube_report.h"

namespace {

// N characters without a blank: ASCII words run together, or a
// non-ASCII text that only Pango lays out.
std::string LongText(std::size_t ALength, bool AAscii) {
  const std::string piece = AAscii ? "Longmember" : "Z\xC3\xBCrichsee";
  std::string out;
  std::size_t characters = 0;
  while (characters < ALength) {
    for (std::size_t i = 0; i < piece.size() && characters < ALength; ++i) {
      out += piece[i];
      if ((static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80 &&
          (i + 1 >= piece.size() || (static_cast<unsigned char>(piece[i + 1]) & 0xC0) != 0x80))
        ++characters;
    }
  }
  return out;
}

// The sales of a few regions, one of them named by the long text, over two
// years; the slice has Region on the rows, captioned ARowCaption.
struct TLongSlice {
  TLongSlice(const std::string& AMember, const std::string& ARowCaption)
      : connection(":memory:", true) {
    connection.Open();
    connection.ExecSQL("CREATE TABLE sales (Region TEXT, Year INTEGER, Amount DOUBLE)");
    const std::string regions[] = {"North", "South", AMember, "West"};
    int n = 0;
    for (const std::string& region : regions)
      for (int year = 2023; year <= 2024; ++year) {
        plat::db::Params params;
        params.Set("r", region);
        params.Set("y", year);
        params.Set("a", 1000.25 * ++n);
        connection.ExecSQL("INSERT INTO sales VALUES (:r, :y, :a)", params);
      }
    grid = std::make_unique<plx_bench::TQueryGrid>(connection, "SELECT * FROM sales", "Region",
                                                   "Year", ARowCaption);
  }
  plat::db::SqliteConnection connection;
  std::unique_ptr<plx_bench::TQueryGrid> grid;
};

// 0: the long text is a member, 1: it is the row field's caption.
TLongSlice& SliceOf(int AWhere, std::size_t ALength) {
  static std::map<std::pair<int, std::size_t>, std::unique_ptr<TLongSlice>> slices;
  auto& slot = slices[{AWhere, ALength}];
  if (!slot)
    slot = AWhere == 0 ? std::make_unique<TLongSlice>(LongText(ALength, true), "Region")
                       : std::make_unique<TLongSlice>("East", LongText(ALength, false));
  return *slot;
}

const plat::report::PdfProperties kProperties{"KaldrosBuilder", "Long", "Long texts"};

// What is made once per process (the fonts' tables and glyphs, the PDF
// surface's faces), by a first report of the same texts, short.
void WarmUp() {
  static const bool done = [] {
    TLongSlice s(LongText(200, true), LongText(200, false));
    auto report = views::grid::MakeCubeReport(*s.grid->provider, "Warm", "");
    if (!report->Prepare()) return false;
    plat::MemoryStream out;
    plat::report::ExportPdf(report->Prepared(), kProperties, out);
    return out.Size() > 0;
  }();
  benchmark::DoNotOptimize(done);
}

template <class AWork>
void Measure(benchmark::State& AState, AWork&& AWorkFn) {
  WarmUp();
  double total = 0;
  std::size_t pages = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    pages = AWorkFn();
    total += plx_bench::CpuNow() - start;
  }
  AState.counters["cpu_ms"] = 1000 * total / static_cast<double>(AState.iterations());
  if (pages > 0) AState.counters["pages"] = static_cast<double>(pages);
}

// 0: rtPDF, 1: the report's HTML (rtExcel, rtWord).
void Report(benchmark::State& AState, int AWhere) {
  const auto length = static_cast<std::size_t>(AState.range(0));
  const bool pdf = AState.range(1) == 0;
  TLongSlice& s = SliceOf(AWhere, length);
  Measure(AState, [&] {
    auto report = views::grid::MakeCubeReport(*s.grid->provider, "Long", "Long texts");
    if (!report->Prepare()) throw std::runtime_error(report->ErrorMessage());
    plat::MemoryStream out;
    if (pdf)
      plat::report::ExportPdf(report->Prepared(), kProperties, out);
    else
      plat::report::ExportHtml(report->Prepared(), "Long", out);
    benchmark::DoNotOptimize(out.Size());
    return report->Prepared().Pages.size();
  });
}

void BM_LongMemberReport(benchmark::State& AState) {
  Report(AState, 0);
}

void BM_LongCaptionReport(benchmark::State& AState) {
  Report(AState, 1);
}

void BM_LongLabelChart(benchmark::State& AState) {
  plat::chart::ChartData data;
  data.Categories = {"North", LongText(static_cast<std::size_t>(AState.range(0)), true), "South"};
  data.Series.push_back({"Sum of Amount", {10.0, 20.0, 30.0}});
  const auto type = static_cast<plat::chart::SeriesType>(AState.range(1));
  Measure(AState, [&] {
    benchmark::DoNotOptimize(plat::chart::RenderChart(data, type).Width());
    return std::size_t{0};
  });
}

double Least(const std::vector<double>& ARuns) {
  return *std::min_element(ARuns.begin(), ARuns.end());
}

// Each length with each kind, once a run, the least of three runs shown.
void Lengths(benchmark::internal::Benchmark* ABench, const char* AKind,
             std::initializer_list<std::int64_t> AKinds) {
  ABench->ArgNames({"chars", AKind});
  for (const std::int64_t kind : AKinds)
    for (const std::int64_t n : {2000, 20000, 40000}) ABench->Args({n, kind});
  ABench->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3)
      ->ComputeStatistics("min", Least)
      ->ReportAggregatesOnly(true);
}

void ReportLengths(benchmark::internal::Benchmark* ABench) {
  Lengths(ABench, "html", {0, 1});
}

// 1: bars, 2: horizontal bars, 4: pie (the chart's series types).
void ChartLengths(benchmark::internal::Benchmark* ABench) {
  Lengths(ABench, "type", {1, 2, 4});
}

}  // namespace

BENCHMARK(BM_LongMemberReport)->Apply(ReportLengths);
BENCHMARK(BM_LongCaptionReport)->Apply(ReportLengths);
BENCHMARK(BM_LongLabelChart)->Apply(ChartLengths);
