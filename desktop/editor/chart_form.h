#pragma once
// The chart window of the cube editor: the chart of the editor's slice with
// its tool bar, of which only the commands at positions 3, 8, 9, 10 and 11
// (chart type, zoom in, zoom out, 100%, legend) stay on show after every
// drawing, and "Print" and "Close" at the bottom.

#include "platform/widgets/form.h"

class QPushButton;
class QWidget;
class TDesktop;

namespace views::widgets {
class TplxChartToolBar;
class TplxChartView;
}  // namespace views::widgets

class TChartForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  TChartForm(TDesktop& Desktop, QWidget* Parent = nullptr);

  views::widgets::TplxChartView* plChart = nullptr;
  views::widgets::TplxChartToolBar* plxChartToolBar1 = nullptr;
  QWidget* pnlBottom = nullptr;
  QPushButton* btnPrint = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void FormShow() override;

 private:
  void plChartAfterDraw();
  void btnPrintClick();
  void btnCloseClick();

  TDesktop& FDesktop;
};
