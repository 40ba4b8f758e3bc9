// The pivot grid control's mouse: column borders dragged to resize a column,
// field buttons pressed, dragged and dropped, clicks that sort, fold and open
// a member list, and double clicks that edit a measure.

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "views/widgets/pivot_grid_view.h"
#include "views/widgets/pivot_grid_view_support.h"

namespace views::widgets {

using namespace detail;

namespace {

// The narrowest a user makes a column.
constexpr int kMinResizeWidth = 8;

}  // namespace

// Answers which column border lies within kBorderGrip pixels of Pos. Columns and Index are written
// only when the result is true: Index counts data columns when Columns is true and row-header
// columns when it is false, and FResize keeps the same meaning.
bool TPivotGridView::ResizeBorderAt(const QPoint& Pos, bool& Columns, int& Index) const {
  if (FGrid == nullptr) return false;
  const int gridTop = 2 * BandHeight();
  if (Pos.y() < gridTop) return false;
  // The right borders of the data columns, in the column headers.
  if (Pos.y() < DataTop() && Pos.x() > DataLeft() + kBorderGrip) {
    // FColOffsets does not know the scrolling, so the mouse position is turned into a position
    // within the whole row of columns.
    const std::int64_t x = Pos.x() - DataLeft() + horizontalScrollBar()->value();
    // The search skips the first offset, the left edge of column 0. With offsets 0, 100, 150 and x
    // = 152 it looks for the first offset of at least 149, finds 150, which is within 155, and
    // gives Index 1. Of two borders within the grip the left one wins.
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
    // Offsets past the grid's own header columns are no borders to drag.
    if (static_cast<std::int32_t>(l) > FGrid->HeaderCols()) break;
    if (std::abs(Pos.x() - FHeaderColOffsets[l]) <= kBorderGrip) {
      Columns = false;
      Index = static_cast<int>(l) - 1;
      return true;
    }
  }
  return false;
}

// Gives the column held in FResize a new width and shifts what lies to its right. It runs for
// every mouse move of a resize and once more on release, and touches only the view: the slice
// learns the width in mouseReleaseEvent.
void TPivotGridView::ResizeTo(int Width) {
  Width = std::max(kMinResizeWidth, Width);
  const auto i = static_cast<std::size_t>(FResize.Index);
  if (FResize.Columns) {
    if (i >= FColWidths.size()) return;
    FColWidths[i] = Width;
    FColFitted[i] = true;
    // Offsets up to i stay, and each later one is rebuilt from the one before it. With widths 100,
    // 50, 60 and column 1 set to 80, the offsets become 0, 100, 180, 240.
    for (std::size_t c = i; c < FColWidths.size(); ++c)
      FColOffsets[c + 1] = FColOffsets[c] + FColWidths[c];
    UpdateScrollBars();
  } else {
    if (i + 1 >= FHeaderColOffsets.size()) return;
    // The change in width, taken before the loop overwrites offset i + 1. With offsets 0, 80, 140
    // and column 0 set to 100, it is 20 and the offsets become 0, 100, 160.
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

// A left press is tried as a column border, then as a field button, then as a fold button, and the
// first that fits takes it. A border therefore wins where its grip overlaps a button.
void TPivotGridView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(Event);
  FPressedButton = -1;
  FDragging = false;
  const QPoint pos = Event->position().toPoint();
  bool columns = false;
  int index = 0;
  if (FSlice != nullptr && ResizeBorderAt(pos, columns, index)) {
    // The starting width and mouse position are kept so that each move computes the width afresh.
    // From width 100 pressed at x = 240, a move to 265 gives 125, and going below the minimum and
    // back leaves no drift.
    FResize = {true, columns, index, pos.x(),
               columns ? FColWidths[static_cast<std::size_t>(index)]
                       : FHeaderColOffsets[static_cast<std::size_t>(index) + 1] -
                             FHeaderColOffsets[static_cast<std::size_t>(index)]};
    return;
  }
  for (std::size_t i = 0; i < FButtons.size(); ++i) {
    if (!FButtons[i].Rect.contains(pos)) continue;
    // The drop-down part acts on the press and leaves FPressedButton at -1, so the release that
    // follows neither sorts nor moves the field.
    if (DropDownRect(FButtons[i]).contains(pos)) {
      // A copy stays valid even if FButtons is rebuilt during the call.
      const TFieldButton button = FButtons[i];
      ShowFieldPopup(button);
      return;
    }
    FPressedButton = static_cast<int>(i);
    FPressPos = pos;
    return;
  }
  if (const HeaderCell* cell = HeaderCellAt(pos, columns)) {
    // The fold button takes clicks up to 2 pixels outside its drawn box.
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
  // A press becomes a drag only past Qt's start distance: with a distance of 10, a move by (6, 4)
  // is enough. Once set, FDragging holds until the release, even if the mouse returns to where it
  // was pressed.
  if (!FDragging && (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance())
    FDragging = true;
  if (FDragging) {
    FDragPos = pos;
    viewport()->update();
  }
}

void TPivotGridView::mouseReleaseEvent(QMouseEvent* Event) {
  if (FResize.Active && Event->button() == Qt::LeftButton) {
    // The release may come at a point no move event reported, so the width is set once more.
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
  // The button is copied and the press state cleared before the field is moved or sorted, so
  // neither call runs with a drag still pending.
  const TFieldButton button = FButtons[static_cast<std::size_t>(FPressedButton)];
  const bool dragging = FDragging;
  FPressedButton = -1;
  FDragging = false;
  viewport()->update();
  if (dragging) {
    int position = 0;
    const TArea area = AreaAt(Event->position().toPoint(), position);
    // A drop outside every area changes nothing. A dragged button does not sort either, even when
    // dropped on itself.
    if (area != TArea::None) MoveField(button, area, position);
  } else if (button.Rect.contains(Event->position().toPoint())) {
    ToggleSort(button);
  }
}

// Qt sends this in place of the second press, so the release after it finds no pressed button and
// does not sort again.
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
  // The measure is still -1 when the click met neither a data cell nor a measure caption.
  if (measure >= 0 && measure < FSlice->MeasuresContainer()->Count()) OnEditMeasure(measure);
}

}  // namespace views::widgets
