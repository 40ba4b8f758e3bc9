// The pivot grid control's header cells: the cell at a point, its fold button
// and folding or unfolding its node.

#include <QScrollBar>
#include <algorithm>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/slice.h"
#include "views/widgets/pivot_grid_view.h"
#include "views/widgets/pivot_grid_view_support.h"

namespace views::widgets {

using namespace detail;

// Maps a viewport point to a header cell, places that cell's fold button and folds or unfolds its
// node. Both geometry methods read the offsets the layout built, so they hold only for the current
// layout and scroll position. Columns tells which axis a cell belongs to; the lookup sets it only
// inside a header block, and the other two methods take it back along with the cell.
const HeaderCell* TPivotGridView::HeaderCellAt(const QPoint& Pos, bool& Columns) const {
  if (FGrid == nullptr) return nullptr;
  const int gridTop = 2 * BandHeight();
  if (Pos.x() >= DataLeft() && Pos.y() >= gridTop && Pos.y() < DataTop()) {
    Columns = true;
    const int y = Pos.y() - gridTop;
    // The search skips the leading 0, so a point on a boundary belongs to the next level: with
    // offsets 0, 20, 45, a y of 20 gives level 1.
    const auto level = static_cast<std::int32_t>(
        std::upper_bound(FHeaderRowOffsets.begin() + 1, FHeaderRowOffsets.end(), y) -
        (FHeaderRowOffsets.begin() + 1));
    const std::int64_t x = Pos.x() - DataLeft() + horizontalScrollBar()->value();
    int first = 0, last = 0;
    VisibleRange(FColOffsets, x, x + 1, first, last);
    // Past the last column the one-pixel range is empty, so there is no cell.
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
    // A cell scrolled partly off keeps its button at the edge of the data area: with DataLeft 100,
    // offset 0 and scroll 40, left goes from 60 to 100.
    left = std::max(left, DataLeft());
    top = 2 * BandHeight() + FHeaderRowOffsets[static_cast<std::size_t>(Cell.Level)];
    height = FHeaderRowOffsets[static_cast<std::size_t>(Cell.Level) + 1] -
             FHeaderRowOffsets[static_cast<std::size_t>(Cell.Level)];
  } else {
    const auto p = static_cast<std::size_t>(Cell.Position);
    // The height below also reads the next offset, so the end offset is no valid position here.
    if (p + 1 >= FRowOffsets.size()) return {};
    left = FHeaderColOffsets[static_cast<std::size_t>(Cell.Level)];
    top = static_cast<int>(DataTop() + FRowOffsets[p] - verticalScrollBar()->value());
    top = std::max(top, DataTop());
    // Only the cell's first row counts, so a cell spanning several rows has its button centred in
    // the first.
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
  // With the measures at level 1, node level 0 stays 0 and node level 1 becomes 2; a negative
  // measures level shifts nothing.
  if (measures >= 0 && level >= measures) ++level;
  const bool expand = Cell.Properties.Contains(pca_Collapsed);
  // A negative measure index is passed as 0.
  axis->SetExpanded(level, Cell.NodeIndex, std::max<std::int16_t>(Cell.MeasureIndex, 0), expand);
  Changed();
  return true;
}

}  // namespace views::widgets
