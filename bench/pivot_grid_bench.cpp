// The pivot grid control's repaint on the 1,000,000-row demo pivot: rows
// year > quarter, columns region > product, the sum of the amount. The real
// widget on Qt's offscreen platform paints a full window (1600 x 1000) into
// an image, and a scroll step (one row down, one column right) repaints it
// at the new place. Goal: a repaint under 16 ms, so the grid keeps 60 frames
// a second. Reported: wall milliseconds per repaint and the cells drawn,
// and the milliseconds of one rebuild of the picture with its layout (the
// columns in view fitted to their values), on this pivot, on a tall one and
// on the customers under their regions.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <chrono>
#include <memory>

#include "bench/demo_slice.h"
#include "engine/slice/measures/measures_container.h"
#include "views/widgets/pivot_grid_view.h"

namespace {

struct TGridDemo {
  explicit TGridDemo(std::vector<std::string> ARows = {"#Year_OrderDate", "#Quarter_OrderDate"},
                     std::vector<std::string> AColumns = {"Region", "Product"})
      : demo(std::move(ARows), std::move(AColumns), [](plx_bench::TDemoSlice& ADemo) {
          ADemo.slice->MeasuresContainer()->AddMeasure(ADemo.Field("Amount"), "Amount", "", af_Sum);
          ADemo.slice->MeasuresContainer()->SetContainer(ADemo.slice->XAxisContainer());
        }) {
    static const std::unique_ptr<QApplication> app = [] {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "bench_pivot_grid";
      static char* argv[] = {name, nullptr};
      return std::make_unique<QApplication>(argc, argv);
    }();
    view = std::make_unique<views::widgets::TPivotGridView>();
    view->resize(1600, 1000);
    view->SetSlice(demo.slice.get());
    view->show();
    image = QImage(view->viewport()->size(), QImage::Format_RGB32);
  }
  plx_bench::TDemoSlice demo;
  std::unique_ptr<views::widgets::TPivotGridView> view;
  QImage image;
};

TGridDemo& Demo() {
  static TGridDemo demo;
  return demo;
}

double Paint(TGridDemo& ADemo) {
  QPainter p(&ADemo.image);
  const auto start = std::chrono::steady_clock::now();
  ADemo.view->Render(p, QRect());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_FullRepaint(benchmark::State& AState) {
  TGridDemo& demo = Demo();
  demo.view->ScrollTo(0, 0);
  double total = 0;
  for (auto _ : AState) total += Paint(demo);
  AState.counters["ms_per_repaint"] = total / static_cast<double>(AState.iterations());
  AState.counters["cells"] = demo.view->LastPaintedCells();
  AState.counters["grid_cols"] = demo.view->Grid()->ColCount();
  AState.counters["grid_rows"] = demo.view->Grid()->RowCount();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScrollStep(benchmark::State& AState) {
  TGridDemo& demo = Demo();
  const int cols = demo.view->Grid()->ColCount();
  const int rows = demo.view->Grid()->RowCount();
  int col = 0, row = 0;
  double total = 0;
  for (auto _ : AState) {
    col = (col + 1) % std::max(1, cols - 10);
    row = (row + 1) % std::max(1, rows - 10);
    demo.view->ScrollTo(col, row);
    total += Paint(demo);
  }
  AState.counters["ms_per_repaint"] = total / static_cast<double>(AState.iterations());
  AState.counters["cells"] = demo.view->LastPaintedCells();
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The picture of the slice taken again and laid out, as after every change
// of the slice: the header blocks, and the data columns widened to their
// widest value text (every cell's text measured).
void BM_Rebuild(benchmark::State& AState) {
  TGridDemo& demo = Demo();
  for (auto _ : AState) demo.view->Rebuild();
  AState.counters["cells"] = static_cast<double>(demo.view->Grid()->ColCount()) *
                             static_cast<double>(demo.view->Grid()->RowCount());
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same on a tall pivot, rows customer, columns year: every column in
// view has all its 100,000 rows' values measured.
void BM_RebuildTall(benchmark::State& AState) {
  static TGridDemo tall({"Customer"}, {"#Year_OrderDate"});
  for (auto _ : AState) tall.view->Rebuild();
  AState.counters["cells"] = static_cast<double>(tall.view->Grid()->ColCount()) *
                             static_cast<double>(tall.view->Grid()->RowCount());
}
BENCHMARK(BM_RebuildTall)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with the customers under their regions on the rows and the sum
// of the amount on the columns (some 635,000 rows): the row headers fitted
// to their texts as well as the data column.
void BM_RebuildCustomers(benchmark::State& AState) {
  static TGridDemo customers({"Region", "Customer"}, {});
  for (auto _ : AState) customers.view->Rebuild();
  AState.counters["rows"] = static_cast<double>(customers.view->Grid()->RowCount());
}
BENCHMARK(BM_RebuildCustomers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
