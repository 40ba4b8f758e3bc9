#include "views/widgets/pivot_grid_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

#include "engine/cube/base/component.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/gfx/bitmap.h"
#include "platform/widgets/picture.h"
#include "views/widgets/pivot_field_popup.h"
#include "views/widgets/pivot_fields_editor.h"

using namespace plat::widgets;

namespace views::widgets {

namespace {

using views::grid::HeaderBlock;
using views::grid::HeaderCell;

// Grid lines: $808080.
const QColor kLineColor(128, 128, 128);
// The drop-down of a field that filters some of its values.
const QColor kFilteredColor(0, 0, 200);
constexpr int kFoldBox = 9;
constexpr int kMinCornerWidth = 100;
// The widest a column grows to fit its texts is a third of the window, and
// never less than this.
constexpr int kMinFitBound = 150;
// How near a column border the mouse grips it, and the narrowest a user
// makes a column.
constexpr int kBorderGrip = 3;
constexpr int kMinResizeWidth = 8;
constexpr int kButtonPadding = 22;
// The drop-down part at the right of a field button.
constexpr int kDropDown = 14;

QColor ToQColor(plat::gfx::Color AColor, const QColor& AFallback) {
  if (AColor == plat::gfx::clNone || AColor == plat::gfx::clDefault) return AFallback;
  const plat::gfx::Color c = plat::gfx::ColorToRGB(AColor);
  return QColor(plat::gfx::GetRValue(c), plat::gfx::GetGValue(c), plat::gfx::GetBValue(c));
}

QFont ToQFont(const plat::gfx::Font& AFont, const QFont& ABase) {
  QFont f = ABase;
  if (!AFont.Name().empty()) f.setFamily(QString::fromStdString(AFont.Name()));
  if (AFont.Size() > 0) f.setPointSize(AFont.Size());
  f.setBold((AFont.Style() & plat::gfx::fsBold) != 0);
  f.setItalic((AFont.Style() & plat::gfx::fsItalic) != 0);
  f.setUnderline((AFont.Style() & plat::gfx::fsUnderline) != 0);
  f.setStrikeOut((AFont.Style() & plat::gfx::fsStrikeOut) != 0);
  return f;
}

Qt::Alignment ToQAlign(TAlignment AAlign) {
  switch (AAlign) {
    case taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// A header node that folds or unfolds (its button before the text).
bool Foldable(const HeaderCell& ACell) {
  if (ACell.IsTotal() || ACell.IsMeasureCaption() || ACell.NodeLevel < 0) return false;
  return ACell.Properties.Contains(pca_Expanded) || ACell.Properties.Contains(pca_Collapsed);
}

// Widths of texts in one font. The advances of ASCII characters are kept,
// so a column of numbers is measured without laying each text out; a text
// with other characters is laid out whole.
class TTextMeter {
 public:
  explicit TTextMeter(const QFont& AFont) : FMetrics(AFont) { FAscii.fill(-1); }
  int Width(const std::string& AText) {
    qreal width = 0;
    for (const char ch : AText) {
      const auto code = static_cast<unsigned char>(ch);
      if (code >= FAscii.size())
        return static_cast<int>(
            std::ceil(FMetrics.horizontalAdvance(QString::fromStdString(AText))));
      qreal& advance = FAscii[code];
      if (advance < 0) advance = FMetrics.horizontalAdvance(QChar(code));
      width += advance;
    }
    return static_cast<int>(std::ceil(width));
  }

 private:
  QFontMetricsF FMetrics;
  std::array<qreal, 128> FAscii;
};

// A text cut with an ellipsis where it is wider than the room.
QString Fitted(const QString& AText, const QFont& AFont, int AWidth) {
  const QFontMetrics metrics(AFont);
  if (metrics.horizontalAdvance(AText) <= AWidth) return AText;
  return metrics.elidedText(AText, Qt::ElideRight, std::max(0, AWidth));
}

std::vector<std::int64_t> Offsets(std::int32_t ACount,
                                  const std::function<std::int32_t(std::int32_t)>& ASize) {
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(ACount) + 1);
  std::int64_t at = 0;
  out.push_back(0);
  for (std::int32_t i = 0; i < ACount; ++i) {
    at += std::max(1, ASize(i));
    out.push_back(at);
  }
  return out;
}

}  // namespace

// Hears the slice's alerts and learns of its end.
class TPivotGridView::TSliceLink : public TComponent {
 public:
  explicit TSliceLink(TPivotGridView& AView) : TComponent(nullptr), FView(AView) {}
  bool ExecuteAction(TplxAction* AAction) override {
    if (AAction != nullptr && AAction->ChangeAlert() != nullptr &&
        AAction->ChangeAlert()->AlertType() == at_Slice)
      FView.SliceChanged();
    return false;
  }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && AComponent == FView.FSlice) {
      FView.FSlice = nullptr;
      FView.FGrid.reset();
      FView.LayOut();
    }
  }

 private:
  TPivotGridView& FView;
};

TPivotGridView::TPivotGridView(QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FLink(std::make_unique<TSliceLink>(*this)),
      FStyles(std::make_unique<TplxCustomThemeStyles>()) {
  using namespace plat::gfx;
  struct TLook {
    Color Fill, Text;
    bool Bold;
  };
  const TLook looks[pzCount] = {
      {RGB(236, 236, 236), RGB(96, 96, 96), false},  // field area
      {RGB(214, 224, 240), RGB(0, 0, 0), false},     // field button
      {RGB(240, 240, 240), RGB(0, 0, 0), false},     // header
      {RGB(232, 232, 216), RGB(0, 0, 0), true},      // total header
      {RGB(255, 255, 255), RGB(0, 0, 0), false},     // data
      {RGB(250, 250, 236), RGB(0, 0, 0), false},     // total
      {RGB(240, 240, 222), RGB(0, 0, 0), true},      // grand total
  };
  for (const TLook& look : looks) {
    TplxCustomThemeStyle* style = FStyles->Add();
    style->Update(look.Fill, clNone, look.Text, tgdNone, false);
    if (look.Bold) style->Font().SetStyle(fsBold);
    style->Font().SetSize(0);
  }
  FStyles->OnChange = [this](TplxCustomThemeStyles*, TplxCustomThemeStyle*) {
    viewport()->update();
  };
  setFocusPolicy(Qt::StrongFocus);
  // The cursor shows where a column border can be dragged.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  LayOut();
}

TPivotGridView::~TPivotGridView() {
  SetSlice(nullptr);
}

void TPivotGridView::SetSlice(TplxSlice* Slice) {
  if (Slice == FSlice) return;
  if (FSlice != nullptr) {
    FSlice->ListnersManager()->RemoveListner(FLink.get());
    FSlice->RemoveFreeNotification(FLink.get());
  }
  FSlice = Slice;
  FGrid.reset();
  if (FSlice != nullptr) {
    FSlice->FreeNotification(FLink.get());
    FSlice->ListnersManager()->AddListner(FLink.get());
  }
  Rebuild();
}

void TPivotGridView::SliceChanged() {
  // Called inside the slice's change: a failure to read it must not undo
  // the change; the next change or paint tries again.
  try {
    Rebuild();
  } catch (const std::exception&) {
    FGrid.reset();
    FRebuildPending = true;
    viewport()->update();
  }
}

void TPivotGridView::Rebuild() {
  FRebuildPending = false;
  if (FSlice == nullptr) {
    FGrid.reset();
  } else if (FGrid == nullptr) {
    FGrid = std::make_unique<views::grid::PivotGrid>(*FSlice);
  } else {
    FGrid->Build();
  }
  LayOut();
}

TplxCustomThemeStyle& TPivotGridView::ZoneStyle(TPivotZone Zone) const {
  return *FStyles->Items(Zone);
}

// ---------------------------------------------------------------- layout

int TPivotGridView::BandHeight() const {
  return fontMetrics().height() + 8;
}

int TPivotGridView::CornerWidth() const {
  return FHeaderColOffsets.empty() ? kMinCornerWidth : FHeaderColOffsets.back();
}

int TPivotGridView::CornerHeight() const {
  return FHeaderRowOffsets.empty() ? 0 : FHeaderRowOffsets.back();
}

int TPivotGridView::DataLeft() const {
  return CornerWidth();
}

int TPivotGridView::DataTop() const {
  return 2 * BandHeight() + CornerHeight();
}

void TPivotGridView::LayOut() {
  FColOffsets.assign(1, 0);
  FRowOffsets.assign(1, 0);
  FHeaderColOffsets.assign(1, 0);
  FHeaderRowOffsets.assign(1, 0);
  FLaidOutBound = FitBound();
  if (FGrid != nullptr) {
    const views::grid::PivotGrid& g = *FGrid;
    const TplxAxisContainer& columns = *FSlice->XAxisContainer();
    FColWidths = HeaderFitWidths();
    FColFitted.assign(FColWidths.size(), false);
    for (std::int32_t c = 0; c < g.ColCount(); ++c) {
      const auto col = static_cast<std::size_t>(c);
      std::int32_t& width = FColWidths[col];
      if (columns.HasOwnCellSize(c)) {
        // A width the user gave the column stays as it is.
        width = std::max(g.ColWidth(c), 1);
        FColFitted[col] = true;
      } else {
        width = std::max({std::min(width, FLaidOutBound), g.ColWidth(c), 1});
      }
    }
    FColOffsets = Offsets(
        g.ColCount(), [this](std::int32_t i) { return FColWidths[static_cast<std::size_t>(i)]; });
    FRowOffsets = Offsets(g.RowCount(), [&g](std::int32_t i) { return g.RowHeight(i); });
    for (std::int32_t c = 0; c < g.HeaderCols(); ++c)
      FHeaderColOffsets.push_back(FHeaderColOffsets.back() + std::max(1, g.HeaderColWidth(c)));
    const std::int32_t rows = std::max<std::int32_t>(g.HeaderRows(), 1);
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::int32_t h =
          r < g.HeaderRows() ? g.HeaderRowHeight(r) : g.Slice().DefaultRowHeight();
      FHeaderRowOffsets.push_back(FHeaderRowOffsets.back() + std::max(1, h));
    }
  } else {
    FColWidths.clear();
    FColFitted.clear();
    FHeaderRowOffsets.push_back(fontMetrics().height() + 6);
  }
  LayOutButtons();
  FitColumnsInView();
  UpdateScrollBars();
  viewport()->update();
}

namespace {

// The room a text takes in a cell: the margins of its rectangle and the
// grid line at the cell's right.
constexpr int kTextRoom = 3 + 3 + 1;

}  // namespace

std::vector<std::int32_t> TPivotGridView::HeaderFitWidths() const {
  const views::grid::PivotGrid& g = *FGrid;
  std::vector<std::int32_t> fit(static_cast<std::size_t>(std::max(g.ColCount(), 0)), 0);
  // The header cells over a single column, a fold button before the text.
  TTextMeter header(ToQFont(ZoneStyle(pzHeader).Font(), font()));
  TTextMeter totalHeader(ToQFont(ZoneStyle(pzTotalHeader).Font(), font()));
  for (const HeaderCell& cell : g.ColumnHeader().Cells()) {
    if (cell.PositionSpan != 1 || cell.Position < 0 || cell.Position >= g.ColCount()) continue;
    TTextMeter& meter = cell.IsTotal() ? totalHeader : header;
    const int fold = Foldable(cell) ? kFoldBox + 4 : 0;
    std::int32_t& width = fit[static_cast<std::size_t>(cell.Position)];
    width = std::max(width, meter.Width(cell.Text) + fold + kTextRoom);
  }
  return fit;
}

int TPivotGridView::FitBound() const {
  return std::max(kMinFitBound, viewport()->width() / 3);
}

void TPivotGridView::FitColumnsInView() {
  if (FGrid == nullptr || !FGrid->HasData() || FColFitted.empty()) return;
  const views::grid::PivotGrid& g = *FGrid;
  const int bound = FLaidOutBound;
  const std::int64_t from = horizontalScrollBar()->value();
  int first = 0, last = 0;
  VisibleRange(FColOffsets, from, from + std::max(1, viewport()->width() - DataLeft()), first,
               last);
  TTextMeter data(ToQFont(ZoneStyle(pzData).Font(), font()));
  TTextMeter total(ToQFont(ZoneStyle(pzTotal).Font(), font()));
  TTextMeter grandTotal(ToQFont(ZoneStyle(pzGrandTotal).Font(), font()));
  int changed = -1;
  for (int c = first; c < last; ++c) {
    const auto col = static_cast<std::size_t>(c);
    if (FColFitted[col]) continue;
    FColFitted[col] = true;
    // Every value of the column, each in the font of its zone.
    std::int32_t width = FColWidths[col];
    for (std::int32_t r = 0; r < g.RowCount(); ++r) {
      const TplxMeasureCell cell = g.DataCell(c, r);
      if (cell.StrValue.empty()) continue;
      TTextMeter& meter = cell.IsGrandTotal ? grandTotal : cell.IsTotal ? total : data;
      width = std::max(width, std::min(meter.Width(cell.StrValue) + kTextRoom, bound));
    }
    if (width != FColWidths[col]) {
      FColWidths[col] = width;
      if (changed < 0) changed = c;
    }
  }
  if (changed < 0) return;
  // The columns from the first widened one move to the right.
  for (std::size_t c = static_cast<std::size_t>(changed); c < FColWidths.size(); ++c)
    FColOffsets[c + 1] = FColOffsets[c] + FColWidths[c];
  UpdateScrollBars();
}

void TPivotGridView::LayOutButtons() {
  FButtons.clear();
  if (FSlice == nullptr) return;
  const QFontMetrics fm = fontMetrics();
  const int band = BandHeight();
  // A field's button has room for its drop-down.
  const auto width = [&fm](const QString& ACaption, bool AField) {
    return fm.horizontalAdvance(ACaption) + kButtonPadding + (AField ? kDropDown : 0);
  };
  // The page, with the measures at their level when they stand there.
  int x = 4;
  const TplxPageContainer* page = FSlice->PageContainer();
  const std::int16_t measuresAt =
      FSlice->MeasuresContainer()->GetCount() > 0 ? page->GetMeasuresLevel() : -1;
  const std::int32_t pageCount = page->Fields()->Count();
  for (std::int32_t i = 0; i <= pageCount; ++i) {
    for (const bool measures : {true, false}) {
      if (measures ? i != measuresAt : i == pageCount) continue;
      TFieldButton b;
      b.Area = TArea::Filter;
      b.Position = static_cast<int>(FButtons.size());
      if (measures) {
        b.Caption = QString::fromStdString(FSlice->MeasuresContainer()->GetCaption());
      } else {
        b.Field = page->Fields()->Items(i)->SliceField();
        b.Caption = QString::fromStdString(page->Fields()->Items(i)->Caption());
      }
      b.Rect = QRect(x, 3, width(b.Caption, b.Field != nullptr), band - 6);
      x = b.Rect.right() + 5;
      FButtons.push_back(std::move(b));
    }
  }
  // The axes: one button per absolute level (the measures are one).
  const auto axisButtons = [&](TplxAxisContainer* AAxis, TArea AArea) {
    std::vector<TFieldButton> out;
    for (std::int16_t l = 0; l < AAxis->RealLevelCount(); ++l) {
      const TplxAxisLevelInfo info = AAxis->GetLevelInfo(l);
      if (info.SubLevel) continue;
      TFieldButton b;
      b.Area = AArea;
      b.Position = static_cast<int>(out.size());
      if (info.IsMeasure) {
        b.Caption = QString::fromStdString(FSlice->MeasuresContainer()->GetCaption());
      } else if (info.RegionField != nullptr) {
        b.Field = info.RegionField->SliceField();
        b.Caption = QString::fromStdString(info.RegionField->Caption());
      } else {
        continue;
      }
      out.push_back(std::move(b));
    }
    return out;
  };
  // Rows: in the corner's last header row, each over its header column
  // where it has one; the corner widens to hold them.
  std::vector<TFieldButton> rows = axisButtons(FSlice->YAxisContainer(), TArea::Rows);
  const int lastRowTop = 2 * band + FHeaderRowOffsets[FHeaderRowOffsets.size() - 2];
  const int lastRowHeight =
      FHeaderRowOffsets.back() - FHeaderRowOffsets[FHeaderRowOffsets.size() - 2];
  x = 0;
  const TplxAxisContainer& rowAxis = *FSlice->YAxisContainer();
  // A row-header column the user sized keeps its width; its button fits in.
  const auto sized = [&rowAxis](std::size_t ALevel) {
    return rowAxis.HasOwnLevelSize(
        rowAxis.GetIndexOfVisibleLevel(static_cast<std::int16_t>(ALevel)));
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int w = width(rows[i].Caption, rows[i].Field != nullptr);
    if (i + 1 < FHeaderColOffsets.size()) {
      const int column = FHeaderColOffsets[i + 1] - FHeaderColOffsets[i];
      w = sized(i) ? column : std::max(w, column);
    }
    rows[i].Rect = QRect(x + 1, lastRowTop + 1, w - 2, lastRowHeight - 2);
    x += w;
  }
  // The header columns take the buttons' widths (the last one the rest of
  // the corner), so the row headers stand under their fields.
  for (std::size_t i = 0; i < rows.size() && i + 1 < FHeaderColOffsets.size(); ++i) {
    if (sized(i)) continue;
    const int right = rows[i].Rect.right() + 2;
    const int shift = right - FHeaderColOffsets[i + 1];
    if (shift > 0)
      for (std::size_t j = i + 1; j < FHeaderColOffsets.size(); ++j) FHeaderColOffsets[j] += shift;
  }
  if (FHeaderColOffsets.back() < std::max(x, kMinCornerWidth)) {
    if (FHeaderColOffsets.size() == 1) FHeaderColOffsets.push_back(0);
    FHeaderColOffsets.back() = std::max(x, kMinCornerWidth);
  }
  for (TFieldButton& b : rows) FButtons.push_back(std::move(b));
  // Columns: in their band over the column headers.
  x = DataLeft() + 4;
  for (TFieldButton& b : axisButtons(FSlice->XAxisContainer(), TArea::Columns)) {
    b.Rect = QRect(x, band + 3, width(b.Caption, b.Field != nullptr), band - 6);
    x = b.Rect.right() + 5;
    FButtons.push_back(std::move(b));
  }
}

void TPivotGridView::UpdateScrollBars() {
  const QSize view = viewport()->size();
  const std::int64_t w = FColOffsets.back();
  const std::int64_t h = FRowOffsets.back();
  const int viewW = std::max(0, view.width() - DataLeft());
  const int viewH = std::max(0, view.height() - DataTop());
  const auto clampInt = [](std::int64_t v) {
    return static_cast<int>(std::min<std::int64_t>(v, std::numeric_limits<int>::max()));
  };
  horizontalScrollBar()->setRange(0, clampInt(std::max<std::int64_t>(0, w - viewW)));
  horizontalScrollBar()->setPageStep(std::max(1, viewW));
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, clampInt(std::max<std::int64_t>(0, h - viewH)));
  verticalScrollBar()->setPageStep(std::max(1, viewH));
  verticalScrollBar()->setSingleStep(
      FRowOffsets.size() > 1 ? static_cast<int>(FRowOffsets[1] - FRowOffsets[0]) : 20);
}

void TPivotGridView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // A window of another width lets the columns grow to another bound.
  if (FitBound() != FLaidOutBound && !FResize.Active) {
    LayOut();
    return;
  }
  FitColumnsInView();
  UpdateScrollBars();
}

void TPivotGridView::scrollContentsBy(int, int) {
  FitColumnsInView();
  viewport()->update();
}

void TPivotGridView::VisibleRange(const std::vector<std::int64_t>& AOffsets, std::int64_t AFrom,
                                  std::int64_t ATo, int& AFirst, int& ALast) const {
  const int n = static_cast<int>(AOffsets.size()) - 1;
  // The first item whose end lies past AFrom, and the first that starts at
  // or after ATo.
  AFirst = static_cast<int>(std::upper_bound(AOffsets.begin() + 1, AOffsets.end(), AFrom) -
                            (AOffsets.begin() + 1));
  ALast =
      static_cast<int>(std::lower_bound(AOffsets.begin(), AOffsets.end(), ATo) - AOffsets.begin());
  AFirst = std::clamp(AFirst, 0, n);
  ALast = std::clamp(ALast, AFirst, n);
}

int TPivotGridView::FirstVisibleCol() const {
  int first = 0, last = 0;
  VisibleRange(FColOffsets, horizontalScrollBar()->value(), horizontalScrollBar()->value() + 1,
               first, last);
  return first;
}

int TPivotGridView::FirstVisibleRow() const {
  int first = 0, last = 0;
  VisibleRange(FRowOffsets, verticalScrollBar()->value(), verticalScrollBar()->value() + 1, first,
               last);
  return first;
}

void TPivotGridView::ScrollTo(int Col, int Row) {
  if (Col >= 0 && Col < static_cast<int>(FColOffsets.size()))
    horizontalScrollBar()->setValue(static_cast<int>(FColOffsets[static_cast<std::size_t>(Col)]));
  if (Row >= 0 && Row < static_cast<int>(FRowOffsets.size()))
    verticalScrollBar()->setValue(static_cast<int>(FRowOffsets[static_cast<std::size_t>(Row)]));
}

QRect TPivotGridView::DataCellRect(int Col, int Row) const {
  if (Col < 0 || Row < 0 || Col + 1 >= static_cast<int>(FColOffsets.size()) ||
      Row + 1 >= static_cast<int>(FRowOffsets.size()))
    return {};
  const auto c = static_cast<std::size_t>(Col);
  const auto r = static_cast<std::size_t>(Row);
  const std::int64_t x = DataLeft() + FColOffsets[c] - horizontalScrollBar()->value();
  const std::int64_t y = DataTop() + FRowOffsets[r] - verticalScrollBar()->value();
  return QRect(static_cast<int>(x), static_cast<int>(y),
               static_cast<int>(FColOffsets[c + 1] - FColOffsets[c]),
               static_cast<int>(FRowOffsets[r + 1] - FRowOffsets[r]));
}

bool TPivotGridView::DataCellAt(const QPoint& Pos, int& Col, int& Row) const {
  if (FGrid == nullptr || Pos.x() < DataLeft() || Pos.y() < DataTop()) return false;
  const std::int64_t x = Pos.x() - DataLeft() + horizontalScrollBar()->value();
  const std::int64_t y = Pos.y() - DataTop() + verticalScrollBar()->value();
  int last = 0;
  VisibleRange(FColOffsets, x, x + 1, Col, last);
  if (Col >= last) return false;
  VisibleRange(FRowOffsets, y, y + 1, Row, last);
  return Row < last;
}

// ---------------------------------------------------------------- fields

const TPivotGridView::TFieldButton* TPivotGridView::FindFieldButton(const QString& Caption) const {
  for (const TFieldButton& b : FButtons)
    if (b.Caption == Caption) return &b;
  return nullptr;
}

QRect TPivotGridView::AreaRect(TArea Area) const {
  const int band = BandHeight();
  const int w = viewport()->width();
  switch (Area) {
    case TArea::Filter:
      return QRect(0, 0, w, band);
    case TArea::Columns:
      return QRect(DataLeft(), band, std::max(0, w - DataLeft()), band + CornerHeight());
    case TArea::Rows:
      return QRect(0, 2 * band, DataLeft(), std::max(0, viewport()->height() - 2 * band));
    case TArea::None:
      break;
  }
  return {};
}

TPivotGridView::TArea TPivotGridView::AreaAt(const QPoint& Pos, int& Position) const {
  TArea area = TArea::None;
  for (TArea a : {TArea::Filter, TArea::Columns, TArea::Rows})
    if (AreaRect(a).contains(Pos)) {
      area = a;
      break;
    }
  // The band left of the column area belongs to the columns too.
  if (area == TArea::None && Pos.y() >= BandHeight() && Pos.y() < 2 * BandHeight())
    area = TArea::Columns;
  Position = 0;
  for (const TFieldButton& b : FButtons) {
    if (b.Area != area) continue;
    const bool before = area == TArea::Rows || area == TArea::Columns || area == TArea::Filter
                            ? Pos.x() < b.Rect.center().x()
                            : false;
    if (before) break;
    Position = b.Position + 1;
  }
  return area;
}

bool TPivotGridView::MoveField(const TFieldButton& Button, TArea Target, int Position) {
  if (FSlice == nullptr || Target == TArea::None) return false;
  const auto count = [&](TArea AArea) {
    int n = 0;
    for (const TFieldButton& b : FButtons) n += b.Area == AArea ? 1 : 0;
    return n;
  };
  if (Position < 0) Position = count(Target);
  // Within one area the place counts the field where it stands; dropping it
  // on either side of itself is no move.
  if (Target == Button.Area && (Position == Button.Position || Position == Button.Position + 1))
    return false;
  const auto pos = static_cast<std::int16_t>(Position);
  TplxFieldsContainer* target = FSlice->PageContainer();
  if (Target != TArea::Filter)
    target = Target == TArea::Columns ? FSlice->XAxisContainer() : FSlice->YAxisContainer();
  // The container places the field (or the measures) among what it holds,
  // the measures counting as one place.
  if (Button.Field == nullptr)
    target->InsertMeasuresFieldInPosition(pos);
  else
    target->InsertFieldInPosition(Button.Field, pos, "", "");
  Changed();
  return true;
}

bool TPivotGridView::ToggleSort(const TFieldButton& Button) {
  if (FSlice == nullptr || Button.Field == nullptr) return false;
  TplxAxisContainer* axis = Button.Area == TArea::Columns ? FSlice->XAxisContainer()
                            : Button.Area == TArea::Rows  ? FSlice->YAxisContainer()
                                                          : nullptr;
  if (axis == nullptr) return false;
  const std::int32_t index = axis->Fields()->FindSliceField(Button.Field);
  if (index < 0) return false;
  TplxAxisField* field = axis->Fields()->Items(index);
  field->SetSortDirection(field->SortDirection() == plsd_Asc ? plsd_Desc : plsd_Asc);
  Changed();
  return true;
}

QRect TPivotGridView::DropDownRect(const TFieldButton& Button) const {
  if (Button.Field == nullptr) return {};
  return QRect(Button.Rect.right() - kDropDown + 1, Button.Rect.top(), kDropDown,
               Button.Rect.height());
}

bool TPivotGridView::ShowFieldPopup(const TFieldButton& Button) {
  if (FSlice == nullptr || Button.Field == nullptr) return false;
  // The buttons are laid out anew when the filter changes the slice.
  const TFieldButton button = Button;
  TPivotFieldPopup popup(*button.Field, this);
  const bool changed = popup.Run(viewport()->mapToGlobal(button.Rect.bottomLeft()));
  if (changed) Changed();
  return changed;
}

void TPivotGridView::ShowFieldsEditor() {
  if (FSlice == nullptr) return;
  TPivotFieldsEditor editor(*FSlice, this);
  editor.setWindowFlag(Qt::Dialog);
  editor.ShowModal();
  Changed();
}

void TPivotGridView::Changed() {
  if (FRebuildPending) Rebuild();
  if (OnLayoutChanged) OnLayoutChanged();
}

// ---------------------------------------------------------------- headers

const HeaderCell* TPivotGridView::HeaderCellAt(const QPoint& Pos, bool& Columns) const {
  if (FGrid == nullptr) return nullptr;
  const int gridTop = 2 * BandHeight();
  if (Pos.x() >= DataLeft() && Pos.y() >= gridTop && Pos.y() < DataTop()) {
    Columns = true;
    const int y = Pos.y() - gridTop;
    const auto level = static_cast<std::int32_t>(
        std::upper_bound(FHeaderRowOffsets.begin() + 1, FHeaderRowOffsets.end(), y) -
        (FHeaderRowOffsets.begin() + 1));
    const std::int64_t x = Pos.x() - DataLeft() + horizontalScrollBar()->value();
    int first = 0, last = 0;
    VisibleRange(FColOffsets, x, x + 1, first, last);
    return first < last ? FGrid->ColumnHeader().CellAt(level, first) : nullptr;
  }
  if (Pos.x() < DataLeft() && Pos.y() >= DataTop()) {
    Columns = false;
    const auto level = static_cast<std::int32_t>(
        std::upper_bound(FHeaderColOffsets.begin() + 1, FHeaderColOffsets.end(), Pos.x()) -
        (FHeaderColOffsets.begin() + 1));
    const std::int64_t y = Pos.y() - DataTop() + verticalScrollBar()->value();
    int first = 0, last = 0;
    VisibleRange(FRowOffsets, y, y + 1, first, last);
    return first < last ? FGrid->RowHeader().CellAt(level, first) : nullptr;
  }
  return nullptr;
}

QRect TPivotGridView::FoldButtonRect(const HeaderCell& Cell, bool Columns) const {
  if (FGrid == nullptr || !Foldable(Cell)) return {};
  int left = 0, top = 0, height = 0;
  if (Columns) {
    const auto p = static_cast<std::size_t>(Cell.Position);
    if (p >= FColOffsets.size()) return {};
    left = static_cast<int>(DataLeft() + FColOffsets[p] - horizontalScrollBar()->value());
    left = std::max(left, DataLeft());
    top = 2 * BandHeight() + FHeaderRowOffsets[static_cast<std::size_t>(Cell.Level)];
    height = FHeaderRowOffsets[static_cast<std::size_t>(Cell.Level) + 1] -
             FHeaderRowOffsets[static_cast<std::size_t>(Cell.Level)];
  } else {
    const auto p = static_cast<std::size_t>(Cell.Position);
    if (p + 1 >= FRowOffsets.size()) return {};
    left = FHeaderColOffsets[static_cast<std::size_t>(Cell.Level)];
    top = static_cast<int>(DataTop() + FRowOffsets[p] - verticalScrollBar()->value());
    top = std::max(top, DataTop());
    height = static_cast<int>(FRowOffsets[p + 1] - FRowOffsets[p]);
  }
  return QRect(left + 3, top + (height - kFoldBox) / 2, kFoldBox, kFoldBox);
}

bool TPivotGridView::ToggleExpanded(const HeaderCell& Cell, bool Columns) {
  if (FSlice == nullptr || !Foldable(Cell)) return false;
  TplxAxisContainer* axis = Columns ? FSlice->XAxisContainer() : FSlice->YAxisContainer();
  // The absolute level counts the measures level standing above the node.
  const std::int16_t measures = axis->GetMeasuresLevel();
  std::int16_t level = Cell.NodeLevel;
  if (measures >= 0 && level >= measures) ++level;
  const bool expand = Cell.Properties.Contains(pca_Collapsed);
  axis->SetExpanded(level, Cell.NodeIndex, std::max<std::int16_t>(Cell.MeasureIndex, 0), expand);
  Changed();
  return true;
}

// ---------------------------------------------------------------- mouse

bool TPivotGridView::ResizeBorderAt(const QPoint& Pos, bool& Columns, int& Index) const {
  if (FGrid == nullptr) return false;
  const int gridTop = 2 * BandHeight();
  if (Pos.y() < gridTop) return false;
  // The right borders of the data columns, in the column headers.
  if (Pos.y() < DataTop() && Pos.x() > DataLeft() + kBorderGrip) {
    const std::int64_t x = Pos.x() - DataLeft() + horizontalScrollBar()->value();
    const auto it = std::lower_bound(FColOffsets.begin() + 1, FColOffsets.end(), x - kBorderGrip);
    if (it != FColOffsets.end() && *it <= x + kBorderGrip) {
      Columns = true;
      Index = static_cast<int>(it - FColOffsets.begin()) - 1;
      return true;
    }
  }
  // The right borders of the row-header columns, down the corner and the
  // row headers.
  for (std::size_t l = 1; l < FHeaderColOffsets.size(); ++l) {
    if (static_cast<std::int32_t>(l) > FGrid->HeaderCols()) break;
    if (std::abs(Pos.x() - FHeaderColOffsets[l]) <= kBorderGrip) {
      Columns = false;
      Index = static_cast<int>(l) - 1;
      return true;
    }
  }
  return false;
}

void TPivotGridView::ResizeTo(int Width) {
  Width = std::max(kMinResizeWidth, Width);
  const auto i = static_cast<std::size_t>(FResize.Index);
  if (FResize.Columns) {
    if (i >= FColWidths.size()) return;
    FColWidths[i] = Width;
    FColFitted[i] = true;
    for (std::size_t c = i; c < FColWidths.size(); ++c)
      FColOffsets[c + 1] = FColOffsets[c] + FColWidths[c];
    UpdateScrollBars();
  } else {
    if (i + 1 >= FHeaderColOffsets.size()) return;
    const int shift = FHeaderColOffsets[i] + Width - FHeaderColOffsets[i + 1];
    for (std::size_t l = i + 1; l < FHeaderColOffsets.size(); ++l) FHeaderColOffsets[l] += shift;
    // The buttons over the row headers and the columns move with them.
    for (TFieldButton& b : FButtons) {
      if (b.Area == TArea::Rows && b.Position == FResize.Index)
        b.Rect.setWidth(std::max(1, b.Rect.width() + shift));
      else if ((b.Area == TArea::Rows && b.Position > FResize.Index) || b.Area == TArea::Columns)
        b.Rect.translate(shift, 0);
    }
    UpdateScrollBars();
  }
  viewport()->update();
}

void TPivotGridView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(Event);
  FPressedButton = -1;
  FDragging = false;
  const QPoint pos = Event->position().toPoint();
  bool columns = false;
  int index = 0;
  if (FSlice != nullptr && ResizeBorderAt(pos, columns, index)) {
    FResize = {true, columns, index, pos.x(),
               columns ? FColWidths[static_cast<std::size_t>(index)]
                       : FHeaderColOffsets[static_cast<std::size_t>(index) + 1] -
                             FHeaderColOffsets[static_cast<std::size_t>(index)]};
    return;
  }
  for (std::size_t i = 0; i < FButtons.size(); ++i) {
    if (!FButtons[i].Rect.contains(pos)) continue;
    if (DropDownRect(FButtons[i]).contains(pos)) {
      const TFieldButton button = FButtons[i];
      ShowFieldPopup(button);
      return;
    }
    FPressedButton = static_cast<int>(i);
    FPressPos = pos;
    return;
  }
  if (const HeaderCell* cell = HeaderCellAt(pos, columns)) {
    if (FoldButtonRect(*cell, columns).adjusted(-2, -2, 2, 2).contains(pos)) {
      const HeaderCell copy = *cell;
      ToggleExpanded(copy, columns);
    }
  }
}

void TPivotGridView::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint pos = Event->position().toPoint();
  if (FResize.Active) {
    ResizeTo(FResize.StartWidth + pos.x() - FResize.PressX);
    return;
  }
  if (FPressedButton < 0) {
    // Over a border that resizes a column the cursor says so.
    bool columns = false;
    int index = 0;
    if (Event->buttons() == Qt::NoButton && ResizeBorderAt(pos, columns, index))
      viewport()->setCursor(Qt::SplitHCursor);
    else
      viewport()->unsetCursor();
    return QAbstractScrollArea::mouseMoveEvent(Event);
  }
  if (!FDragging && (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance())
    FDragging = true;
  if (FDragging) {
    FDragPos = pos;
    viewport()->update();
  }
}

void TPivotGridView::mouseReleaseEvent(QMouseEvent* Event) {
  if (FResize.Active && Event->button() == Qt::LeftButton) {
    ResizeTo(FResize.StartWidth + Event->position().toPoint().x() - FResize.PressX);
    const TResize done = FResize;
    FResize.Active = false;
    viewport()->unsetCursor();
    // The width becomes the slice's: the column's cell, or the level's field.
    const auto width = static_cast<std::int16_t>(
        std::min<int>(std::numeric_limits<std::int16_t>::max(),
                      done.Columns ? FColWidths[static_cast<std::size_t>(done.Index)]
                                   : FHeaderColOffsets[static_cast<std::size_t>(done.Index) + 1] -
                                         FHeaderColOffsets[static_cast<std::size_t>(done.Index)]));
    if (done.Columns)
      FSlice->XAxisContainer()->SetCellSize(done.Index, width);
    else
      FSlice->YAxisContainer()->SetVisibleLevelSize(static_cast<std::int16_t>(done.Index), width);
    Changed();
    return;
  }
  if (FPressedButton < 0 || Event->button() != Qt::LeftButton)
    return QAbstractScrollArea::mouseReleaseEvent(Event);
  const TFieldButton button = FButtons[static_cast<std::size_t>(FPressedButton)];
  const bool dragging = FDragging;
  FPressedButton = -1;
  FDragging = false;
  viewport()->update();
  if (dragging) {
    int position = 0;
    const TArea area = AreaAt(Event->position().toPoint(), position);
    if (area != TArea::None) MoveField(button, area, position);
  } else if (button.Rect.contains(Event->position().toPoint())) {
    ToggleSort(button);
  }
}

void TPivotGridView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || FGrid == nullptr || !OnEditMeasure)
    return QAbstractScrollArea::mouseDoubleClickEvent(Event);
  const QPoint pos = Event->position().toPoint();
  std::int16_t measure = -1;
  int col = 0, row = 0;
  bool columns = false;
  if (DataCellAt(pos, col, row)) {
    measure = FGrid->DataCell(col, row).MeasureIndex;
  } else if (const HeaderCell* cell = HeaderCellAt(pos, columns)) {
    if (cell->IsMeasureCaption()) measure = cell->MeasureIndex;
  }
  if (measure >= 0 && measure < FSlice->MeasuresContainer()->Count()) OnEditMeasure(measure);
}

// ---------------------------------------------------------------- drawing

void TPivotGridView::paintEvent(QPaintEvent* Event) {
  if (FRebuildPending && FSlice != nullptr) {
    try {
      Rebuild();
    } catch (const std::exception&) {
      FGrid.reset();
    }
  }
  QPainter p(viewport());
  Render(p, Event->rect());
}

int TPivotGridView::Render(QPainter& P, const QRect& Clip) {
  const QRect all = viewport()->rect();
  const QRect clip = Clip.isNull() ? all : Clip.intersected(all);
  P.save();
  P.setClipRect(clip);
  P.fillRect(clip, palette().color(QPalette::Base));
  const int band = BandHeight();
  const QColor areaFill = ToQColor(ZoneStyle(pzFieldArea).FillColor(), QColor(236, 236, 236));
  const QColor areaText = ToQColor(ZoneStyle(pzFieldArea).TextColor(), Qt::darkGray);
  // The field areas.
  P.fillRect(QRect(0, 0, all.width(), 2 * band), areaFill);
  P.setPen(kLineColor);
  P.drawLine(0, band - 1, all.width(), band - 1);
  P.drawLine(0, 2 * band - 1, all.width(), 2 * band - 1);
  P.setPen(areaText);
  const auto hasButtons = [this](TArea AArea) {
    return std::any_of(FButtons.begin(), FButtons.end(),
                       [AArea](const TFieldButton& b) { return b.Area == AArea; });
  };
  if (!hasButtons(TArea::Filter))
    P.drawText(QRect(6, 0, all.width() - 12, band), Qt::AlignLeft | Qt::AlignVCenter,
               tr("Drop Filter Fields Here"));
  if (!hasButtons(TArea::Columns))
    P.drawText(QRect(DataLeft() + 6, band, all.width() - DataLeft() - 12, band),
               Qt::AlignLeft | Qt::AlignVCenter, tr("Drop Column Fields Here"));
  // The corner.
  const int gridTop = 2 * band;
  const QRect corner(0, gridTop, DataLeft(), CornerHeight());
  P.fillRect(corner, ToQColor(ZoneStyle(pzHeader).FillColor(), QColor(240, 240, 240)));
  P.setPen(kLineColor);
  P.drawRect(corner.adjusted(0, 0, -1, -1));
  if (FGrid != nullptr) {
    P.setPen(ToQColor(ZoneStyle(pzHeader).TextColor(), Qt::black));
    const std::int32_t hc = FGrid->HeaderCols();
    for (std::int32_t r = 0; r + 1 < FGrid->HeaderRows() && hc > 0; ++r) {
      const QString text = QString::fromStdString(FGrid->CornerCaption(r, hc - 1));
      const QRect cell(0, gridTop + FHeaderRowOffsets[static_cast<std::size_t>(r)], DataLeft() - 4,
                       FHeaderRowOffsets[static_cast<std::size_t>(r) + 1] -
                           FHeaderRowOffsets[static_cast<std::size_t>(r)]);
      P.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, text);
    }
  }
  if (!hasButtons(TArea::Rows)) {
    P.setPen(areaText);
    const QRect lastRow(corner.left() + 4, DataTop() - BandHeight(), corner.width() - 8,
                        BandHeight());
    P.drawText(
        lastRow, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(tr("Drop Row Fields Here"), Qt::ElideRight, lastRow.width()));
  }
  int cells = 0;
  if (FGrid != nullptr) {
    DrawHeaders(P, true, clip);
    DrawHeaders(P, false, clip);
    cells = DrawData(P, clip);
  }
  DrawButtons(P);
  if (FDragging) DrawDrag(P);
  P.restore();
  FPaintedCells = cells;
  return cells;
}

void TPivotGridView::DrawHeaders(QPainter& P, bool Columns, const QRect& Clip) {
  const HeaderBlock& block = Columns ? FGrid->ColumnHeader() : FGrid->RowHeader();
  const std::vector<std::int64_t>& offsets = Columns ? FColOffsets : FRowOffsets;
  const int gridTop = 2 * BandHeight();
  const QRect area =
      Columns ? QRect(DataLeft(), gridTop, viewport()->width() - DataLeft(), CornerHeight())
              : QRect(0, DataTop(), DataLeft(), viewport()->height() - DataTop());
  const QRect visible = area.intersected(Clip);
  if (visible.isEmpty() || block.Positions() == 0) return;
  const std::int64_t scroll =
      Columns ? horizontalScrollBar()->value() : verticalScrollBar()->value();
  const std::int64_t from =
      Columns ? visible.left() - DataLeft() + scroll : visible.top() - DataTop() + scroll;
  const std::int64_t to = from + (Columns ? visible.width() : visible.height());
  int first = 0, last = 0;
  VisibleRange(offsets, from, to, first, last);
  P.save();
  P.setClipRect(visible);
  const QColor fill = ToQColor(ZoneStyle(pzHeader).FillColor(), QColor(240, 240, 240));
  const QColor totalFill = ToQColor(ZoneStyle(pzTotalHeader).FillColor(), QColor(232, 232, 216));
  const QFont font = ToQFont(ZoneStyle(pzHeader).Font(), this->font());
  const QFont totalFont = ToQFont(ZoneStyle(pzTotalHeader).Font(), this->font());
  const QColor text = ToQColor(ZoneStyle(pzHeader).TextColor(), Qt::black);
  const std::vector<int>& levelOffsets = Columns ? FHeaderRowOffsets : FHeaderColOffsets;
  for (std::int32_t l = 0; l < block.Levels(); ++l) {
    for (std::int32_t p = first; p < last;) {
      const HeaderCell* cell = block.CellAt(l, p);
      if (cell == nullptr) {
        ++p;
        continue;
      }
      p = cell->Position + cell->PositionSpan;
      if (cell->Level != l) continue;  // drawn at its first level
      const auto p0 = static_cast<std::size_t>(cell->Position);
      const auto p1 = static_cast<std::size_t>(cell->Position + cell->PositionSpan);
      const auto l0 = static_cast<std::size_t>(cell->Level);
      const auto l1 = std::min(static_cast<std::size_t>(cell->Level + cell->LevelSpan),
                               levelOffsets.size() - 1);
      QRect r;
      if (Columns) {
        const std::int64_t x0 = DataLeft() + offsets[p0] - scroll;
        const std::int64_t x1 = DataLeft() + offsets[p1] - scroll;
        r = QRect(
            QPoint(static_cast<int>(std::max<std::int64_t>(x0, -1)), gridTop + levelOffsets[l0]),
            QPoint(static_cast<int>(std::min<std::int64_t>(x1, viewport()->width() + 1)) - 1,
                   gridTop + levelOffsets[l1] - 1));
      } else {
        const std::int64_t y0 = DataTop() + offsets[p0] - scroll;
        const std::int64_t y1 = DataTop() + offsets[p1] - scroll;
        r = QRect(
            QPoint(levelOffsets[l0], static_cast<int>(std::max<std::int64_t>(y0, -1))),
            QPoint(levelOffsets[l1] - 1,
                   static_cast<int>(std::min<std::int64_t>(y1, viewport()->height() + 1)) - 1));
      }
      const bool total = cell->IsTotal();
      P.fillRect(r, total ? totalFill : fill);
      P.setPen(kLineColor);
      P.drawRect(r.adjusted(0, 0, -1, -1));
      // The text stays in the part of the span in view.
      QRect textRect = r.intersected(visible).adjusted(3, 0, -3, 0);
      const QRect fold = FoldButtonRect(*cell, Columns);
      if (!fold.isEmpty()) {
        P.fillRect(fold, Qt::white);
        P.drawRect(fold.adjusted(0, 0, -1, -1));
        const QPoint c = fold.center();
        P.setPen(Qt::black);
        P.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
        if (cell->Properties.Contains(pca_Collapsed))
          P.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
        textRect.setLeft(fold.right() + 4);
      }
      const QFont& cellFont = total ? totalFont : font;
      P.setFont(cellFont);
      P.setPen(text);
      P.drawText(textRect, ToQAlign(cell->Alignment) | Qt::TextSingleLine,
                 Fitted(QString::fromStdString(cell->Text), cellFont, textRect.width()));
    }
  }
  P.restore();
}

int TPivotGridView::DrawData(QPainter& P, const QRect& Clip) {
  const QRect area(DataLeft(), DataTop(), viewport()->width() - DataLeft(),
                   viewport()->height() - DataTop());
  const QRect visible = area.intersected(Clip);
  if (visible.isEmpty() || !FGrid->HasData()) return 0;
  const std::int64_t sx = horizontalScrollBar()->value();
  const std::int64_t sy = verticalScrollBar()->value();
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  VisibleRange(FColOffsets, visible.left() - DataLeft() + sx, visible.right() + 1 - DataLeft() + sx,
               c0, c1);
  VisibleRange(FRowOffsets, visible.top() - DataTop() + sy, visible.bottom() + 1 - DataTop() + sy,
               r0, r1);
  P.save();
  P.setClipRect(visible);
  struct TZoneLook {
    QColor Fill, Text;
    QFont Font;
  };
  TZoneLook looks[3];
  const TPivotZone zones[3] = {pzData, pzTotal, pzGrandTotal};
  for (int i = 0; i < 3; ++i) {
    const TplxCustomThemeStyle& s = ZoneStyle(zones[i]);
    looks[i] = {ToQColor(s.FillColor(), Qt::white), ToQColor(s.TextColor(), Qt::black),
                ToQFont(s.Font(), font())};
  }
  const TplxMeasuresContainer& measures = *FSlice->MeasuresContainer();
  int painted = 0;
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      const QRect rect = DataCellRect(c, r);
      const TplxMeasureCell cell = FGrid->DataCell(c, r);
      const int zone = cell.IsGrandTotal ? 2 : cell.IsTotal ? 1 : 0;
      QColor fillColor = looks[zone].Fill;
      QColor textColor = looks[zone].Text;
      const QFont* font = &looks[zone].Font;
      QFont ruledFont;
      QRect textRect = rect.adjusted(3, 0, -3, 0);
      bool drawText = true;
      TplxCustomHighlights* rules =
          cell.MeasureIndex >= 0 && cell.MeasureIndex < measures.GetCount()
              ? measures.GetMeasure(cell.MeasureIndex)->Highlights()
              : nullptr;
      if (rules != nullptr && rules->Count() > 0) {
        // The zone's style with the rules' styles laid over it.
        TplxCustomThemeStyle style;
        style.Assign(ZoneStyle(zones[zone]));
        std::vector<TplxGraphicHighlight*> drawing = plxApplyHighlights(*rules, cell, style);
        fillColor = ToQColor(style.FillColor(), fillColor);
        textColor = ToQColor(style.TextColor(), textColor);
        ruledFont = ToQFont(style.Font(), *font);
        font = &ruledFont;
        P.fillRect(rect, fillColor);
        const bool gradient = style.GradientDirection() != tgdNone;
        if ((gradient || !drawing.empty()) && rect.width() > 2 && rect.height() > 2) {
          plat::gfx::Bitmap picture(
              rect.width() - 1, rect.height() - 1,
              plat::gfx::RGB(fillColor.red(), fillColor.green(), fillColor.blue()));
          plat::gfx::Rect inner{0, 0, picture.Width(), picture.Height()};
          if (gradient) style.DrawBackground(picture.GetCanvas(), inner);
          bool drawImage = true;
          // The grid has no zoom: rules draw at 100 percent.
          plxDrawHighlights(drawing, picture.GetCanvas(), 100, inner, cell, drawImage, drawText);
          P.drawImage(rect.topLeft(), ToImage(picture));
          textRect.setLeft(rect.left() + inner.Left + 3);
        }
      } else {
        P.fillRect(rect, fillColor);
      }
      P.setPen(kLineColor);
      P.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
      P.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
      if (drawText && !cell.StrValue.empty()) {
        P.setFont(*font);
        P.setPen(textColor);
        P.drawText(textRect, ToQAlign(cell.Alignment) | Qt::TextSingleLine,
                   Fitted(QString::fromStdString(cell.StrValue), *font, textRect.width()));
      }
      ++painted;
    }
  }
  P.restore();
  return painted;
}

void TPivotGridView::DrawButtons(QPainter& P) {
  const TplxCustomThemeStyle& s = ZoneStyle(pzFieldButton);
  const QColor fill = ToQColor(s.FillColor(), QColor(214, 224, 240));
  const QColor text = ToQColor(s.TextColor(), Qt::black);
  P.setFont(ToQFont(s.Font(), font()));
  for (std::size_t i = 0; i < FButtons.size(); ++i) {
    const TFieldButton& b = FButtons[i];
    const bool dragged = FDragging && static_cast<int>(i) == FPressedButton;
    P.fillRect(b.Rect, dragged ? fill.lighter(115) : fill);
    P.setPen(kLineColor);
    P.drawRect(b.Rect.adjusted(0, 0, -1, -1));
    P.setPen(dragged ? Qt::gray : text);
    const QRect dropDown = DropDownRect(b);
    const int right = dropDown.isEmpty() ? b.Rect.right() : dropDown.left() - 1;
    const QRect captionRect(QPoint(b.Rect.left() + 6, b.Rect.top()),
                            QPoint(right - 14, b.Rect.bottom()));
    P.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
               Fitted(b.Caption, P.font(), captionRect.width()));
    if (!dropDown.isEmpty()) {
      // The drop-down of the member list; blue while the field filters.
      P.setPen(kLineColor);
      P.drawLine(dropDown.left(), dropDown.top() + 3, dropDown.left(), dropDown.bottom() - 3);
      const bool filtered = b.Field->GetUVFilteredValuesCount() > 0;
      const QPoint c = dropDown.center();
      QPainterPath chevron;
      chevron.moveTo(c.x() - 3, c.y() - 1);
      chevron.lineTo(c.x() + 4, c.y() - 1);
      chevron.lineTo(c.x() + 0.5, c.y() + 3);
      chevron.closeSubpath();
      P.fillPath(chevron, filtered ? kFilteredColor : text);
    }
    // The sort direction of an axis field.
    if (b.Field != nullptr && b.Area != TArea::Filter) {
      TplxAxisContainer* axis =
          b.Area == TArea::Columns ? FSlice->XAxisContainer() : FSlice->YAxisContainer();
      const std::int32_t index = axis->Fields()->FindSliceField(b.Field);
      if (index >= 0) {
        const bool desc = axis->Fields()->Items(index)->SortDirection() == plsd_Desc;
        const int cx = right - 8, cy = b.Rect.center().y();
        QPainterPath tri;
        if (desc) {
          tri.moveTo(cx - 3, cy - 2);
          tri.lineTo(cx + 3, cy - 2);
          tri.lineTo(cx, cy + 2);
        } else {
          tri.moveTo(cx - 3, cy + 2);
          tri.lineTo(cx + 3, cy + 2);
          tri.lineTo(cx, cy - 2);
        }
        P.fillPath(tri, text);
      }
    }
  }
}

void TPivotGridView::DrawDrag(QPainter& P) {
  if (FPressedButton < 0) return;
  const TFieldButton& b = FButtons[static_cast<std::size_t>(FPressedButton)];
  int position = 0;
  const TArea area = AreaAt(FDragPos, position);
  if (area != TArea::None) {
    // Where the field would land.
    int x = AreaRect(area).left() + 2;
    int y = AreaRect(area).top();
    int h = BandHeight();
    if (area == TArea::Rows) {
      // The row fields stand in the corner's last row.
      h = std::min(h, std::max(1, CornerHeight()));
      y = DataTop() - h;
    } else if (area == TArea::Columns) {
      y = BandHeight();
    }
    for (const TFieldButton& other : FButtons) {
      if (other.Area != area) continue;
      y = other.Rect.top();
      h = other.Rect.height();
      if (other.Position < position) x = other.Rect.right() + 2;
      if (other.Position == position) x = other.Rect.left() - 3;
    }
    P.fillRect(QRect(x, y, 2, h), QColor(0, 0, 160));
  }
  QRect ghost = b.Rect;
  ghost.moveCenter(FDragPos);
  P.setOpacity(0.7);
  P.fillRect(ghost, QColor(180, 200, 230));
  P.setPen(kLineColor);
  P.drawRect(ghost.adjusted(0, 0, -1, -1));
  P.setPen(Qt::black);
  P.drawText(ghost.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, b.Caption);
  P.setOpacity(1);
}

}  // namespace views::widgets
