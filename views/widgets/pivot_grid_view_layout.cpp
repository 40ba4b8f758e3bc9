// The pivot grid control's layout: the sizes and offsets of the field bands,
// the corner, the header columns and rows and the data columns and rows (a
// data column fitted to its texts as it comes into view, the row-header
// columns to the headers of the rows in view), the field buttons' places,
// the scroll bars, and the data cells at a point or of a place.

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "views/widgets/pivot_grid_view.h"
#include "views/widgets/pivot_grid_view_support.h"

namespace views::widgets {

using namespace detail;

namespace {

constexpr int kMinCornerWidth = 100;

// The widest a column grows to fit its texts is a third of the window, and
// never less than this.
constexpr int kMinFitBound = 150;

// The rows whose headers are measured when the grid is laid out, spread
// over the axis, besides those in view.
constexpr std::int32_t kRowHeaderSample = 1000;

constexpr int kButtonPadding = 22;

// The room a text takes in a cell: the margins of its rectangle and the
// grid line at the cell's right.
constexpr int kTextRoom = 3 + 3 + 1;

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

// The one rule of a column that grows to its texts, a data column or a
// row-header column: the width the slice gives it, or what its texts need
// up to the bound, whichever is more; a width the user gave it stays as it
// is.
std::int32_t FittedWidth(std::int32_t ASliceWidth, std::int32_t ATextNeed, int ABound,
                         bool AUserSized) {
  if (AUserSized) return std::max(ASliceWidth, 1);
  return std::max({std::min(ATextNeed, ABound), ASliceWidth, 1});
}

// The room a header cell's text takes: the text, the fold button before it
// and the cell's margins.
int HeaderNeed(const HeaderCell& ACell, TTextMeter& AHeader, TTextMeter& ATotal) {
  TTextMeter& meter = ACell.IsTotal() ? ATotal : AHeader;
  return meter.Width(ACell.Text) + (Foldable(ACell) ? kFoldBox + 4 : 0) + kTextRoom;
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
      // A column the user sized is fitted already: it keeps that width.
      FColFitted[col] = columns.HasOwnCellSize(c);
      FColWidths[col] = FittedWidth(g.ColWidth(c), FColWidths[col], FLaidOutBound, FColFitted[col]);
    }
    FColOffsets = Offsets(
        g.ColCount(), [this](std::int32_t i) { return FColWidths[static_cast<std::size_t>(i)]; });
    FRowOffsets = Offsets(g.RowCount(), [&g](std::int32_t i) { return g.RowHeight(i); });
    const std::int32_t rows = std::max<std::int32_t>(g.HeaderRows(), 1);
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::int32_t h =
          r < g.HeaderRows() ? g.HeaderRowHeight(r) : g.Slice().DefaultRowHeight();
      FHeaderRowOffsets.push_back(FHeaderRowOffsets.back() + std::max(1, h));
    }
    // The row headers' texts: a sample of the rows spread over the axis now,
    // the rows in view as they come into view.
    FHeaderNeeds.assign(static_cast<std::size_t>(g.HeaderCols()), 0);
    FRowFitted.assign(static_cast<std::size_t>(g.RowCount()), false);
    std::vector<std::int32_t> sample;
    const std::int32_t step = std::max<std::int32_t>(1, g.RowCount() / kRowHeaderSample);
    for (std::int32_t r = 0; r < g.RowCount(); r += step) sample.push_back(r);
    MeasureRowHeaders(sample);
    MeasureRowHeadersInView();
    FHeaderColOffsets = HeaderColOffsets();
  } else {
    FColWidths.clear();
    FColFitted.clear();
    FHeaderNeeds.clear();
    FRowFitted.clear();
    FHeaderRowOffsets.push_back(fontMetrics().height() + 6);
  }
  LayOutButtons();
  FitColumnsInView();
  UpdateScrollBars();
  viewport()->update();
}

bool TPivotGridView::MeasureRowHeaders(const std::vector<std::int32_t>& ARows) {
  const HeaderBlock& block = FGrid->RowHeader();
  TTextMeter header(ToQFont(ZoneStyle(pzHeader).Font(), font()));
  TTextMeter totalHeader(ToQFont(ZoneStyle(pzTotalHeader).Font(), font()));
  bool grew = false;
  for (const std::int32_t r : ARows) {
    for (std::int32_t l = 0; l < block.Levels(); ++l) {
      // The cells that stand in this header column alone.
      const HeaderCell* cell = block.CellAt(l, r);
      if (cell == nullptr || cell->Level != l || cell->LevelSpan != 1) continue;
      std::int32_t& need = FHeaderNeeds[static_cast<std::size_t>(l)];
      const int width = HeaderNeed(*cell, header, totalHeader);
      if (width > need) {
        need = width;
        grew = true;
      }
    }
  }
  return grew;
}

bool TPivotGridView::MeasureRowHeadersInView() {
  if (FGrid == nullptr || FRowFitted.empty()) return false;
  const std::int64_t from = verticalScrollBar()->value();
  int first = 0, last = 0;
  VisibleRange(FRowOffsets, from, from + std::max(1, viewport()->height() - DataTop()), first,
               last);
  std::vector<std::int32_t> rows;
  for (int r = first; r < last; ++r) {
    if (FRowFitted[static_cast<std::size_t>(r)]) continue;
    FRowFitted[static_cast<std::size_t>(r)] = true;
    rows.push_back(r);
  }
  return !rows.empty() && MeasureRowHeaders(rows);
}

std::vector<int> TPivotGridView::HeaderColOffsets() const {
  const views::grid::PivotGrid& g = *FGrid;
  const TplxAxisContainer& axis = *FSlice->YAxisContainer();
  const auto levels = static_cast<std::size_t>(std::max(g.HeaderCols(), 0));
  std::vector<int> widths(levels, 0);
  // The row headers grow together up to the bound, so that data stays in
  // view whatever their number: the columns the user did not size share
  // it, the narrowest needs first, none taking more than its texts need;
  // one the user sized keeps its width (and leaves the others theirs).
  int room = FLaidOutBound;
  std::vector<std::size_t> growing;
  for (std::size_t l = 0; l < levels; ++l) {
    const auto level = static_cast<std::int32_t>(l);
    if (axis.HasOwnLevelSize(axis.GetIndexOfVisibleLevel(static_cast<std::int16_t>(level))))
      widths[l] = FittedWidth(g.HeaderColWidth(level), 0, 0, true);
    else
      growing.push_back(l);
  }
  const auto demand = [&](std::size_t l) {
    return std::max(FHeaderNeeds[l], g.HeaderColWidth(static_cast<std::int32_t>(l)));
  };
  std::stable_sort(growing.begin(), growing.end(),
                   [&](std::size_t a, std::size_t b) { return demand(a) < demand(b); });
  for (std::size_t i = 0; i < growing.size(); ++i) {
    const std::size_t l = growing[i];
    const int share = std::max(room, 0) / static_cast<int>(growing.size() - i);
    widths[l] =
        FittedWidth(g.HeaderColWidth(static_cast<std::int32_t>(l)), FHeaderNeeds[l], share, false);
    room -= widths[l];
  }
  std::vector<int> offsets{0};
  for (const int w : widths) offsets.push_back(offsets.back() + w);
  return offsets;
}

int TPivotGridView::RowHeaderWidth(int Level) const {
  if (Level < 0 || Level + 1 >= static_cast<int>(FHeaderColOffsets.size())) return 0;
  return FHeaderColOffsets[static_cast<std::size_t>(Level) + 1] -
         FHeaderColOffsets[static_cast<std::size_t>(Level)];
}

std::vector<std::int32_t> TPivotGridView::HeaderFitWidths() const {
  const views::grid::PivotGrid& g = *FGrid;
  std::vector<std::int32_t> fit(static_cast<std::size_t>(std::max(g.ColCount(), 0)), 0);
  // The header cells over a single column, a fold button before the text.
  TTextMeter header(ToQFont(ZoneStyle(pzHeader).Font(), font()));
  TTextMeter totalHeader(ToQFont(ZoneStyle(pzTotalHeader).Font(), font()));
  for (const HeaderCell& cell : g.ColumnHeader().Cells()) {
    if (cell.PositionSpan != 1 || cell.Position < 0 || cell.Position >= g.ColCount()) continue;
    std::int32_t& width = fit[static_cast<std::size_t>(cell.Position)];
    width = std::max(width, HeaderNeed(cell, header, totalHeader));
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
    // Every value of the column, each in the font of its zone, besides the
    // headers the column was laid out to.
    std::int32_t need = FColWidths[col];
    for (std::int32_t r = 0; r < g.RowCount(); ++r) {
      const TplxMeasureCell cell = g.DataCell(c, r);
      if (cell.StrValue.empty()) continue;
      TTextMeter& meter = cell.IsGrandTotal ? grandTotal : cell.IsTotal ? total : data;
      need = std::max(need, meter.Width(cell.StrValue) + kTextRoom);
    }
    const std::int32_t width = FittedWidth(g.ColWidth(c), need, bound, false);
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

void TPivotGridView::FitRowHeadersInView() {
  if (FResize.Active || !MeasureRowHeadersInView()) return;
  FHeaderColOffsets = HeaderColOffsets();
  LayOutButtons();
  UpdateScrollBars();
  viewport()->update();
}

void TPivotGridView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // A window of another width lets the columns grow to another bound.
  if (FitBound() != FLaidOutBound && !FResize.Active) {
    LayOut();
    return;
  }
  FitRowHeadersInView();
  FitColumnsInView();
  UpdateScrollBars();
}

void TPivotGridView::scrollContentsBy(int, int) {
  FitRowHeadersInView();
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

}  // namespace views::widgets
