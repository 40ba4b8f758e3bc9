#pragma once
// The pivot grid control: a scrolling window that draws a slice as the
// pivot grid layer lays it out (views::grid::PivotGrid), with field areas
// above it from which the user drags fields and the measures between the
// filter (page), the columns and the rows, buttons that fold and unfold
// header nodes, a click on a field that turns its sort direction, the
// drop-down of every field button with the field's member list (its value
// filter), a double click on a measure's cell that edits the measure, and
// the field editor.
//
//   +-----------------------------------------------------------+
//   | filter area: the page fields                              |
//   +-------------------+---------------------------------------+
//   |                   | column area: the column fields        |
//   +-------------------+---------------------------------------+
//   | corner            | column headers              (frozen)  |
//   | (its last row:    |                                       |
//   |  the row fields)  |                                       |
//   +-------------------+---------------------------------------+
//   | row headers       | data cells                            |
//   |  (frozen)         |                                       |
//   +-------------------+---------------------------------------+
//
// A data column is as wide as the slice makes it (its measure's width from
// the layout, else the slice's default) or as its widest text needs,
// whichever is more, up to a third of the window (FitBound): the header
// cells over the column are measured when the grid is laid out, its values
// when the column first comes into view after that (every row of it, each in
// its zone's font), so laying out a slice of any size measures only the
// columns the window shows; the columns after a widened one move right. A
// text wider than its cell is drawn cut with an ellipsis, so one huge value
// never pushes the other cells of its column out of the window.
//
// A column of the row headers follows the same rule, and as wide as its
// field's button: its texts are the header cells that stand in that column
// alone, measured for a sample of at most 1,000 rows spread over the axis
// when the grid is laid out and for the rows in view as they come into view
// (so a column may still grow as the user scrolls down, and the data moves
// right). The bound is shared: the row headers together grow to at most a
// third of the window, the narrowest needs served first, so data stays in
// view however many row fields there are.
//
// The user resizes a data column by dragging the right border of its header
// cell, and a column of the row headers by dragging its right border: the
// width becomes the cell's own (the axis's cell size) or the level's (its
// field's width), which the grid then keeps as it is, narrower than its
// texts too.
//
// Only what the window shows is drawn: the data columns and rows in view are
// found by a binary search over their offsets, and a header cell is drawn
// once over the part of its span that is in view; so a slice of any size
// repaints in the time its visible cells take.
//
// Data cells are drawn in the grid's zone styles (a theme: data, total,
// grand total), over which the highlight rules of the cell's measure lay
// their styles; the rules that draw (data bars, icons) draw into the cell.
//
// The control listens to its slice: every slice change takes the picture
// again. The slice must outlive the control or be taken away first
// (SetSlice(nullptr)).
//
// The sources go by section: the control and its slice here
// (pivot_grid_view.cpp), then its layout, field buttons, header cells, mouse
// and drawing, each in pivot_grid_view_<section>.cpp, over what
// pivot_grid_view_support.h gives them all.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "views/grid/pivot_grid.h"

class TplxCustomThemeStyle;
class TplxCustomThemeStyles;
class TplxSlice;
class TplxSliceField;

namespace views::widgets {

// The zones of the grid, each drawn in a style of the grid's theme.
enum TPivotZone {
  pzFieldArea,
  pzFieldButton,
  pzHeader,
  pzTotalHeader,
  pzData,
  pzTotal,
  pzGrandTotal,
  pzCount
};

class TPivotGridView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TPivotGridView(QWidget* Parent = nullptr);
  ~TPivotGridView() override;

  // The slice shown; nullptr shows nothing.
  void SetSlice(TplxSlice* Slice);
  TplxSlice* Slice() const { return FSlice; }
  // Takes the picture of the slice again (every slice change does).
  void Rebuild();
  // The picture drawn; nullptr without a slice.
  const views::grid::PivotGrid* Grid() const { return FGrid.get(); }

  // The area of a field button; the measures button stands where the
  // measures pseudo-field is (in the filter area while on no axis, shown
  // once there is a measure).
  enum class TArea { None, Filter, Columns, Rows };
  struct TFieldButton {
    TArea Area = TArea::None;
    // The place in the area as the slice counts visible positions (the
    // measures count as one).
    int Position = 0;
    // nullptr for the measures.
    TplxSliceField* Field = nullptr;
    QString Caption;
    QRect Rect;  // in viewport coordinates
  };
  // The buttons as they are drawn now.
  const std::vector<TFieldButton>& FieldButtons() const { return FButtons; }
  // The button of a field by caption; nullptr when none.
  const TFieldButton* FindFieldButton(const QString& Caption) const;
  // The rectangle of an area (viewport coordinates); a drop anywhere in it
  // places the field there.
  QRect AreaRect(TArea Area) const;

  // Moves the field of a button to an area at a visible position (-1: the
  // end): what a drop does. False when nothing moved.
  bool MoveField(const TFieldButton& Button, TArea Target, int Position);
  // The drop-down part of a field button (empty for the measures).
  QRect DropDownRect(const TFieldButton& Button) const;
  // Opens the member list of a button's field under its drop-down (modal);
  // OK there filters the slice. True when the filter changed.
  bool ShowFieldPopup(const TFieldButton& Button);
  // Turns the sort direction of an axis field (a click on its button).
  bool ToggleSort(const TFieldButton& Button);

  // The header cell under a viewport point: the column headers (Columns
  // true) or the row headers; nullptr when the point is on neither.
  const views::grid::HeaderCell* HeaderCellAt(const QPoint& Pos, bool& Columns) const;
  // The rectangle of a header cell's fold button (empty when it has none).
  QRect FoldButtonRect(const views::grid::HeaderCell& Cell, bool Columns) const;
  // Folds an unfolded node or unfolds a folded one. False when the cell has
  // no such state.
  bool ToggleExpanded(const views::grid::HeaderCell& Cell, bool Columns);

  // The first data column and row in view, and scrolling to put one first.
  int FirstVisibleCol() const;
  int FirstVisibleRow() const;
  void ScrollTo(int Col, int Row);
  // The data cell under a viewport point; false outside the data area.
  bool DataCellAt(const QPoint& Pos, int& Col, int& Row) const;
  // The rectangle of a data cell in viewport coordinates (maybe outside it).
  QRect DataCellRect(int Col, int Row) const;

  // Draws what the window shows into a painter of the viewport's size (the
  // paint event calls it); the number of data cells drawn.
  int Render(QPainter& Painter, const QRect& Clip);
  int LastPaintedCells() const { return FPaintedCells; }

  // The grid's zone styles; a change repaints.
  TplxCustomThemeStyle& ZoneStyle(TPivotZone Zone) const;

  // Opens the field editor on the slice (modal); the grid follows every
  // change made there.
  void ShowFieldsEditor();

  // The widest a data column grows to fit its texts, and the row headers
  // together: a share of the window.
  int FitBound() const;
  // The width of the row-header column of a level as laid out now (0 for
  // none).
  int RowHeaderWidth(int Level) const;
  // The border under a viewport point that resizes a column when dragged:
  // the right border of data column Index (Columns true) or of row-header
  // column Index; false when the point is on none.
  bool ResizeBorderAt(const QPoint& Pos, bool& Columns, int& Index) const;

  // Called after the user moved a field, sorted, folded or filtered (after
  // the slice changed).
  std::function<void()> OnLayoutChanged;
  // A double click on a data cell or a measure's caption asks to edit that
  // measure (its index in the measures container).
  std::function<void(std::int16_t AMeasureIndex)> OnEditMeasure;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  class TSliceLink;
  void SliceChanged();
  void LayOut();
  // The width each data column's header cells over that column alone need
  // to show their texts whole.
  std::vector<std::int32_t> HeaderFitWidths() const;
  // Widens each data column in view that has not been fitted since the
  // grid was laid out to its widest value text (every row's value in its
  // zone's font); the columns after a widened one move right.
  void FitColumnsInView();
  // Raises the needs of the row-header columns to the texts of those rows'
  // headers; true when one grew.
  bool MeasureRowHeaders(const std::vector<std::int32_t>& ARows);
  // The same for the rows in view not measured since the grid was laid out.
  bool MeasureRowHeadersInView();
  // The offsets of the row-header columns from their widths by the fitting
  // rule (before the field buttons widen them).
  std::vector<int> HeaderColOffsets() const;
  // Measures the rows that came into view and widens the row-header
  // columns they need wider.
  void FitRowHeadersInView();
  void UpdateScrollBars();
  void LayOutButtons();
  int BandHeight() const;
  // Offsets of the data area's top-left corner in the viewport.
  int DataLeft() const;
  int DataTop() const;
  int CornerWidth() const;
  int CornerHeight() const;
  // The data columns / rows [first, last) that overlap [from, to) pixels of
  // the scrolled data area.
  void VisibleRange(const std::vector<std::int64_t>& Offsets, std::int64_t From, std::int64_t To,
                    int& First, int& Last) const;
  TArea AreaAt(const QPoint& Pos, int& Position) const;
  void DrawHeaders(QPainter& P, bool Columns, const QRect& Clip);
  int DrawData(QPainter& P, const QRect& Clip);
  void DrawButtons(QPainter& P);
  void DrawDrag(QPainter& P);
  void Changed();

  TplxSlice* FSlice = nullptr;
  std::unique_ptr<TSliceLink> FLink;
  std::unique_ptr<views::grid::PivotGrid> FGrid;
  std::unique_ptr<TplxCustomThemeStyles> FStyles;
  // Offsets of the data columns and rows from the data area's start; one
  // more entry than there are (the total size last).
  std::vector<std::int64_t> FColOffsets;
  // The widths of the data columns, and whether a column's values have been
  // measured since the grid was laid out.
  std::vector<std::int32_t> FColWidths;
  std::vector<bool> FColFitted;
  std::vector<std::int64_t> FRowOffsets;
  // Per row-header level the widest text measured, and whether a row's
  // headers have been measured since the grid was laid out.
  std::vector<std::int32_t> FHeaderNeeds;
  std::vector<bool> FRowFitted;
  std::vector<int> FHeaderColOffsets;
  std::vector<int> FHeaderRowOffsets;
  std::vector<TFieldButton> FButtons;
  int FPaintedCells = 0;
  bool FRebuildPending = false;

  // A column being resized: which (a data column or a row-header column),
  // where the mouse was pressed and the width then.
  struct TResize {
    bool Active = false;
    bool Columns = false;
    int Index = 0;
    int PressX = 0;
    int StartWidth = 0;
  };
  TResize FResize;
  void ResizeTo(int Width);
  int FLaidOutBound = 0;

  // A field drag in progress: the button pressed, where, and whether the
  // mouse moved far enough to make it a drag.
  int FPressedButton = -1;
  QPoint FPressPos;
  QPoint FDragPos;
  bool FDragging = false;
};

}  // namespace views::widgets
