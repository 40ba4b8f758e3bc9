#pragma once
// The chart of a slice in a window, and its tool bar.
//
// TplxChartView reads the slice's chart data when it is made active or
// refreshed (never while it paints: a slice that fails raises to whoever
// activated it, once, and the view keeps drawing what it had). It draws
// the chart at its window's size times its zoom, inside scroll bars when
// zoomed in, and calls OnAfterDraw after every drawing of the chart.
//
// TplxChartToolBar is the tool bar of a view, twelve buttons by position:
//   0 Copy (the picture to the clipboard)  1 Save (the picture as PNG)
//   2 Print  3 Chart type (a menu of the six series types)
//   4 Bar  5 Line  6 Area  7 Pie  8 Zoom in  9 Zoom out  10 100%
//   11 Legend (on or off)

#include <QImage>
#include <QScrollArea>
#include <QToolBar>
#include <functional>
#include <memory>
#include <vector>

#include "platform/chart/chart.h"

class QPrinter;
class TplxSlice;

namespace views::widgets {

class TplxChartView : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr double kMaxZoom = 4;

  explicit TplxChartView(QWidget* Parent = nullptr);
  ~TplxChartView() override;

  TplxSlice* Slice() const { return FSlice; }
  // The view lets go of the data of an earlier slice and becomes inactive.
  void SetSlice(TplxSlice* ASlice);
  bool Active() const { return FActive; }
  // Reads the chart data of the slice (none: an empty chart).
  void SetActive(bool AActive);
  // Reads the data again, when active.
  void Refresh();
  const plat::chart::ChartData& Data() const { return FData; }

  plat::chart::SeriesType SeriesType() const { return FType; }
  void SetSeriesType(plat::chart::SeriesType AType);
  const plat::chart::ChartStyle& Style() const { return FStyle; }
  void SetPalette(int APalette);
  void SetShowLegend(bool AShow);
  // 1 (the window's size) to kMaxZoom; the picture never exceeds a
  // bitmap's largest side.
  double Zoom() const { return FZoom; }
  void SetZoom(double AZoom);

  // The chart as last drawn, drawing it first when it is out of date.
  const QImage& Picture();
  // The chart on the printer's page inside margins in percent of the page
  // (left, top, right, bottom).
  void Print(QPrinter& APrinter, const QMargins& AMarginsPercent = {15, 21, 15, 21});
  // The print dialog (objectName "PrintDialog") on the view's printer, then
  // the chart printed on it; false when the dialog was cancelled.
  bool PrintWithDialog();
  QPrinter& Printer() { return *FPrinter; }

  std::function<void()> OnAfterDraw;

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;

 private:
  class TCanvas;
  friend class TCanvas;
  void Invalidate();
  QSize PictureSize() const;
  void Draw();

  TplxSlice* FSlice = nullptr;
  bool FActive = false;
  plat::chart::ChartData FData;
  plat::chart::SeriesType FType = plat::chart::SeriesType::Bar;
  plat::chart::ChartStyle FStyle;
  double FZoom = 1;
  QImage FPicture;
  bool FDirty = true;
  TCanvas* FCanvas = nullptr;
  std::unique_ptr<QPrinter> FPrinter;
};

class TplxChartToolBar : public QToolBar {
  Q_OBJECT

 public:
  static constexpr int kButtonCount = 12;

  explicit TplxChartToolBar(QWidget* Parent = nullptr);

  TplxChartView* Chart() const { return FChart; }
  void SetChart(TplxChartView* AChart);
  // The button at a position (0 .. kButtonCount - 1).
  QAction* Button(int AIndex) const;
  // The buttons not hidden.
  int VisibleButtonCount() const;

 private:
  void Copy();
  void Save();
  void Print();

  TplxChartView* FChart = nullptr;
  std::vector<QAction*> FButtons;
};

}  // namespace views::widgets
