/*
 * Shows a chart with a cut-down tool bar and buttons to print and to close. The constructor builds
 * the widgets and ties the tool bar to the chart, but loads no data; plChart is public for that.
 * After each drawing the chart calls back, and the window again hides the tool-bar commands
 * outside its fixed list.
 */
#include "desktop/editor/chart_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "desktop/app/desktop.h"
#include "views/widgets/chart_view.h"

using namespace plat::widgets;

namespace {

// The tool-bar commands the window keeps.
constexpr std::array<int, 5> kKeptButtons{3, 8, 9, 10, 11};

}  // namespace

TChartForm::TChartForm(TDesktop& Desktop, QWidget* Parent)
    : TForm(QStringLiteral("ChartForm"), Parent), FDesktop(Desktop) {
  setWindowTitle(QStringLiteral("Chart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  plxChartToolBar1 = new views::widgets::TplxChartToolBar(this);
  plxChartToolBar1->setObjectName(QStringLiteral("plxChartToolBar1"));
  layout->addWidget(plxChartToolBar1);
  plChart = new views::widgets::TplxChartView(this);
  plChart->setObjectName(QStringLiteral("plChart"));
  plChart->SetPalette(13);
  plxChartToolBar1->SetChart(plChart);
  layout->addWidget(plChart, 1);
  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  auto* buttons = new QHBoxLayout(pnlBottom);
  buttons->addStretch();
  btnPrint = new QPushButton(QStringLiteral("Print"), pnlBottom);
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  btnClose = new QPushButton(QStringLiteral("Close"), pnlBottom);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  buttons->addWidget(btnPrint);
  buttons->addWidget(btnClose);
  layout->addWidget(pnlBottom);
  plChart->OnAfterDraw = [this] { plChartAfterDraw(); };
  QObject::connect(btnPrint, &QPushButton::clicked, this,
                   Guard(btnPrint, [this] { btnPrintClick(); }));
  QObject::connect(btnClose, &QPushButton::clicked, this,
                   Guard(btnClose, [this] { btnCloseClick(); }));
  resize(900, 600);
}

void TChartForm::FormShow() {
  ApplyLanguage(*FDesktop.Settings.MultiLang, FDesktop.Settings.CurrentLanguage);
  // Centres the window on the parent's top-level window: with that centre at (960, 540) and this
  // window 900 by 600, rect().center() is (449, 299) and the corner goes to (511, 241). Without a
  // parent the window is not moved.
  if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
    move(main->geometry().center() - rect().center());
}

// Buttons are matched by their position in the tool bar, so kKeptButtons has to change with the
// bar's order. Only a button whose state differs is touched.
void TChartForm::plChartAfterDraw() {
  for (int i = 0; i < views::widgets::TplxChartToolBar::kButtonCount; ++i) {
    const bool kept = std::find(kKeptButtons.begin(), kKeptButtons.end(), i) != kKeptButtons.end();
    QAction* button = plxChartToolBar1->Button(i);
    if (button->isVisible() != kept) button->setVisible(kept);
  }
}

void TChartForm::btnPrintClick() {
  plChart->PrintWithDialog();
}

void TChartForm::btnCloseClick() {
  Close();
}
