/*
 * Keeps a rendered picture of a slice's chart and shows it in a scroll area, with a tool bar that
 * drives the view. Data is read from the slice in Refresh, while the setters for type, palette,
 * legend and zoom mark the picture out of date through Invalidate. Rendering waits until Picture
 * is next asked for, by a paint, a copy or a save. Printing leaves that kept picture alone and
 * renders the same data again at the page's size. The tool bar holds a plain pointer to the view,
 * and its handlers do nothing while that is null.
 */
#include "views/widgets/chart_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/gfx/bitmap.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/error.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/picture.h"
#include "views/slice_chart_data.h"

using namespace plat::widgets;

namespace views::widgets {

namespace {

// Zooming multiplies or divides by this. From 1, six steps in give about 3.81, and the seventh
// would pass kMaxZoom and is clamped to 4.
constexpr double kZoomStep = 1.25;
// The largest picture drawn, in pixels (about 256 MB of memory).
constexpr double kMaxPixels = 64.0 * 1024 * 1024;

struct TTypeEntry {
  plat::chart::SeriesType Type;
  const char* Caption;
};
// The chart type menu is built from this table, in this order.
constexpr TTypeEntry kTypes[] = {{plat::chart::SeriesType::Bar, "Bar"},
                                 {plat::chart::SeriesType::HorizBar, "Horizontal bar"},
                                 {plat::chart::SeriesType::Line, "Line"},
                                 {plat::chart::SeriesType::Area, "Area"},
                                 {plat::chart::SeriesType::Point, "Point"},
                                 {plat::chart::SeriesType::Pie, "Pie"}};

}  // namespace

// The picture inside the scroll area; it draws what the view drew last.
class TplxChartView::TCanvas : public QWidget {
 public:
  explicit TCanvas(TplxChartView* AView) : QWidget(nullptr), FView(AView) {
    setObjectName(QStringLiteral("plChartCanvas"));
  }

 protected:
  // Asking for the picture may render it here, so OnAfterDraw can run inside a paint event.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, FView->Picture());
  }

 private:
  TplxChartView* FView;
};

TplxChartView::TplxChartView(QWidget* Parent)
    : QScrollArea(Parent), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setFrameShape(QFrame::NoFrame);
  // Invalidate sets the canvas's size itself. The scroll area must not stretch it, or a zoomed
  // picture would get no scroll bars.
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  FCanvas = new TCanvas(this);
  // From here the scroll area owns the canvas, so nothing else deletes it and its pointer back to
  // the view stays good.
  setWidget(FCanvas);
}

// Defined here because unique_ptr needs the full QPrinter type to delete it, and the header only
// declares that class.
TplxChartView::~TplxChartView() = default;

// Setting the slice already held changes nothing, so an active view stays active. The slice is not
// owned. A new one is not read until SetActive(true).
void TplxChartView::SetSlice(TplxSlice* ASlice) {
  if (ASlice == FSlice) return;
  FSlice = ASlice;
  FActive = false;
  FData = {};
  Invalidate();
}

// Calling this with true on an active view reads the data again. The flag is set before reading,
// so a slice that throws leaves the view active with its earlier data.
void TplxChartView::SetActive(bool AActive) {
  FActive = AActive;
  if (!AActive) {
    FData = {};
    Invalidate();
    return;
  }
  Refresh();
}

void TplxChartView::Refresh() {
  if (!FActive) return;
  // Read into a local first: if the slice throws, FData and the picture stay as they were.
  plat::chart::ChartData data;
  if (FSlice != nullptr) data = views::SliceChartData(*FSlice, views::DefaultChartParam(*FSlice));
  FData = std::move(data);
  Invalidate();
}

void TplxChartView::SetSeriesType(plat::chart::SeriesType AType) {
  if (AType == FType) return;
  FType = AType;
  Invalidate();
}

void TplxChartView::SetPalette(int APalette) {
  FStyle.Palette = APalette;
  Invalidate();
}

void TplxChartView::SetShowLegend(bool AShow) {
  if (AShow == FStyle.ShowLegend) return;
  FStyle.ShowLegend = AShow;
  Invalidate();
}

// The picture is the viewport times the zoom, held down by the bitmap's side limit and by
// kMaxPixels. FZoom itself keeps the value asked for, so the cap eases again when the window
// shrinks. The viewport counts as at least 1 by 1, which keeps the divisions below from dividing
// by zero.
QSize TplxChartView::PictureSize() const {
  const QSize view = viewport()->size().expandedTo(QSize(1, 1));
  double zoom = FZoom;
  // The largest zoom at which the picture still fits a bitmap.
  const double sides = std::min(double(plat::gfx::Bitmap::kMaxSide) / view.width(),
                                double(plat::gfx::Bitmap::kMaxSide) / view.height());
  // Pixels grow with the square of the zoom, hence the root. A 3840 by 2160 viewport has 8294400
  // pixels, so this limit is about 2.84 and a zoom of 4 is cut to that.
  const double area = std::sqrt(kMaxPixels / (double(view.width()) * view.height()));
  zoom = std::max(1.0, std::min({zoom, sides, area}));
  return {std::max(1, int(view.width() * zoom)), std::max(1, int(view.height() * zoom))};
}

void TplxChartView::SetZoom(double AZoom) {
  // A NaN would pass through std::clamp unchanged and spoil every size computed from it.
  if (!std::isfinite(AZoom)) return;
  const double zoom = std::clamp(AZoom, 1.0, kMaxZoom);
  if (zoom == FZoom) return;
  FZoom = zoom;
  Invalidate();
}

// Marks the picture stale and fits the canvas to the new size. update() only schedules a paint, so
// several changes in a row usually cost one rendering.
void TplxChartView::Invalidate() {
  FDirty = true;
  const QSize size = PictureSize();
  if (FCanvas->size() != size) FCanvas->resize(size);
  FCanvas->update();
}

void TplxChartView::resizeEvent(QResizeEvent* AEvent) {
  QScrollArea::resizeEvent(AEvent);
  Invalidate();
}

// FDirty is cleared only once rendering has succeeded, and before OnAfterDraw is called. A handler
// may therefore ask for Picture without starting another drawing, and a setting it changes marks
// the picture stale anew.
void TplxChartView::Draw() {
  const QSize size = PictureSize();
  const plat::gfx::Bitmap picture =
      plat::chart::RenderChart(FData, FType, size.width(), size.height(), FStyle);
  FPicture = ToImage(picture);
  FDirty = false;
  if (OnAfterDraw) OnAfterDraw();
}

// The size is compared as well as the flag, so a picture made for another viewport size is not
// handed out. The reference is to the view's own image, which the next drawing replaces.
const QImage& TplxChartView::Picture() {
  if (FDirty || FPicture.size() != PictureSize()) Draw();
  return FPicture;
}

void TplxChartView::Print(QPrinter& APrinter, const QMargins& AMarginsPercent) {
  QPainter painter;
  if (!painter.begin(&APrinter)) throw plat::Error("The printer could not be started");
  const QRect page = painter.viewport();
  // With the default margins a page of 1000 by 1000 leaves an area at 150, 210 that is 700 wide
  // and 580 high.
  const QRect area(page.left() + page.width() * AMarginsPercent.left() / 100,
                   page.top() + page.height() * AMarginsPercent.top() / 100,
                   page.width() * (100 - AMarginsPercent.left() - AMarginsPercent.right()) / 100,
                   page.height() * (100 - AMarginsPercent.top() - AMarginsPercent.bottom()) / 100);
  // Drawn at the screen's scale, so texts keep their size against the chart.
  const double scale = std::max(1.0, APrinter.resolution() / 96.0);
  // At 600 dots per inch the scale is 6.25, so an area 3500 wide is rendered 560 wide and
  // drawImage stretches it over the area. The lower bound of 1 keeps a tiny area from asking for
  // an empty bitmap.
  const int width = std::clamp(int(area.width() / scale), 1, plat::gfx::Bitmap::kMaxSide);
  const int height = std::clamp(int(area.height() / scale), 1, plat::gfx::Bitmap::kMaxSide);
  const plat::gfx::Bitmap picture = plat::chart::RenderChart(FData, FType, width, height, FStyle);
  painter.drawImage(area, ToImage(picture));
  painter.end();
}

bool TplxChartView::PrintWithDialog() {
  // The dialog works on the view's own printer, so what is chosen stays set for the next printing.
  QPrintDialog dialog(FPrinter.get(), window());
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  if (ExecDialog(dialog) != QDialog::Accepted) return false;
  Print(*FPrinter);
  return true;
}

// ---- the tool bar

TplxChartToolBar::TplxChartToolBar(QWidget* Parent) : QToolBar(Parent) {
  // Appends each action to FButtons, so the order of the calls below fixes the positions that
  // Button and SetChart use. An empty handler leaves the action unconnected, for buttons wired
  // separately.
  const auto add = [this](const char* AName, const QString& ACaption,
                          std::function<void()> AHandler) {
    QAction* action = addAction(ACaption);
    action->setObjectName(QString::fromLatin1(AName));
    if (AHandler)
      QObject::connect(action, &QAction::triggered, this, Guard(action, std::move(AHandler)));
    FButtons.push_back(action);
    return action;
  };
  // The view is looked up when the button is clicked, not when the handler is made, so the buttons
  // follow a later SetChart.
  const auto withChart = [this](std::function<void(TplxChartView&)> AHandler) {
    return [this, AHandler] {
      if (FChart != nullptr) AHandler(*FChart);
    };
  };
  add("tbCopy", QStringLiteral("Copy"), [this] { Copy(); });
  add("tbSave", QStringLiteral("Save"), [this] { Save(); });
  add("tbPrint", QStringLiteral("Print"), [this] { Print(); });
  QAction* type = add("tbSeriesType", QStringLiteral("Chart type"), {});
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pmSeriesType"));
  for (const TTypeEntry& e : kTypes) {
    QAction* item = menu->addAction(QString::fromLatin1(e.Caption));
    const plat::chart::SeriesType t = e.Type;
    QObject::connect(item, &QAction::triggered, this,
                     Guard(item, withChart([t](TplxChartView& c) { c.SetSeriesType(t); })));
  }
  type->setMenu(menu);
  // The type button has no handler of its own, so a plain click must open the menu.
  if (auto* button = qobject_cast<QToolButton*>(widgetForAction(type)))
    button->setPopupMode(QToolButton::InstantPopup);
  add("tbBar", QStringLiteral("Bar"),
      withChart([](TplxChartView& c) { c.SetSeriesType(plat::chart::SeriesType::Bar); }));
  add("tbLine", QStringLiteral("Line"),
      withChart([](TplxChartView& c) { c.SetSeriesType(plat::chart::SeriesType::Line); }));
  add("tbArea", QStringLiteral("Area"),
      withChart([](TplxChartView& c) { c.SetSeriesType(plat::chart::SeriesType::Area); }));
  add("tbPie", QStringLiteral("Pie"),
      withChart([](TplxChartView& c) { c.SetSeriesType(plat::chart::SeriesType::Pie); }));
  add("tbZoomIn", QStringLiteral("Zoom in"),
      withChart([](TplxChartView& c) { c.SetZoom(c.Zoom() * kZoomStep); }));
  add("tbZoomOut", QStringLiteral("Zoom out"),
      withChart([](TplxChartView& c) { c.SetZoom(c.Zoom() / kZoomStep); }));
  add("tbZoomReset", QStringLiteral("100%"), withChart([](TplxChartView& c) { c.SetZoom(1); }));
  QAction* legend = add("tbLegend", QStringLiteral("Legend"), {});
  legend->setCheckable(true);
  legend->setChecked(true);
  // Connected after setChecked, so the initial check does not reach a view. toggled also fires
  // when code changes the check, which is why SetChart blocks signals.
  QObject::connect(legend, &QAction::toggled, this, [this, legend](bool AOn) {
    Guard(legend, [this, AOn] {
      if (FChart != nullptr) FChart->SetShowLegend(AOn);
    })();
  });
}

void TplxChartToolBar::SetChart(TplxChartView* AChart) {
  FChart = AChart;
  if (FChart != nullptr) {
    // Position 11 is the legend button. Its check is taken from the view, and the blocker keeps
    // toggled from sending it back as a change.
    const QSignalBlocker block(FButtons[11]);
    FButtons[11]->setChecked(FChart->Style().ShowLegend);
  }
}

QAction* TplxChartToolBar::Button(int AIndex) const {
  if (AIndex < 0 || AIndex >= kButtonCount) return nullptr;
  return FButtons[static_cast<std::size_t>(AIndex)];
}

int TplxChartToolBar::VisibleButtonCount() const {
  return static_cast<int>(
      std::count_if(FButtons.begin(), FButtons.end(), [](QAction* a) { return a->isVisible(); }));
}

void TplxChartToolBar::Copy() {
  if (FChart != nullptr) QApplication::clipboard()->setImage(FChart->Picture());
}

void TplxChartToolBar::Save() {
  if (FChart == nullptr) return;
  const QString file = SaveFile(this, QStringLiteral(" PNG Files|*.png"), QStringLiteral("png"));
  if (file.isEmpty()) return;
  const QImage picture = FChart->Picture();
  // The PNG is encoded in memory first, so a failed encoding throws before anything is written to
  // the stream.
  plat::ReplaceFile(file.toStdString(), [&picture](plat::Stream& AStream) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) throw plat::Error("The picture could not be encoded");
    AStream.WriteBuffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  });
}

void TplxChartToolBar::Print() {
  if (FChart != nullptr) FChart->PrintWithDialog();
}

}  // namespace views::widgets
