#pragma once
// How a report's cross view reads a grid. The grid has four blocks:
//
//   header counts  HeaderRows() rows above the data, HeaderCols() columns
//                  left of it; ColCount() data columns, RowCount() data rows
//   corner         CornerText(row, col) for row < HeaderRows(),
//                  col < HeaderCols()
//   column headers Level = header row, Position = data column, spans over
//                  rows (LevelSpan) and columns (PositionSpan)
//   row headers    Level = header column, Position = data row, spans over
//                  columns (LevelSpan) and rows (PositionSpan)
//   data           DataCell(col, row, ...): a cell as the grid draws it;
//                  NoDataNote() in its place where the grid has none
//   sizes          pixels: HeaderRowHeight, HeaderColWidth, ColWidth,
//                  RowHeight
//
// A header cell is given once, however many rows or columns it spans; a
// renderer that pages the grid draws a cell on every page it reaches into
// (HeaderCellAt finds the cell that covers a slot). Cells never overlap;
// uncovered slots are empty.
//
// The grid behind a provider must stay alive and unchanged while a report
// reads it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/color.h"
#include "platform/report/prepared_report.h"

namespace plat::report {

enum class GridBlock : std::uint8_t { ColumnHeaders, RowHeaders };

// One header cell with its rectangle in its block.
struct GridHeaderCell {
  std::int32_t Level = 0;
  std::int32_t LevelSpan = 1;
  std::int32_t Position = 0;
  std::int32_t PositionSpan = 1;
  std::string Text;
  HAlign Align = HAlign::Left;
  // A subtotal or the grand total.
  bool Total = false;
};

// A data cell as the grid draws it, the highlight rules of its measure
// applied: its text (none where a rule hides it), alignment and total flag,
// what the rules' style adds to the cross view's font, its fill and text
// colour (RGB; a text colour of clNone keeps the cross view's), and what the
// rules draw into the cell (a bar, an icon) one pixel inside it, with
// left-aligned text Indent pixels further right.
struct GridDataCell {
  std::string Text;
  HAlign Align = HAlign::Left;
  bool Total = false;
  bool Bold = false;
  bool Italic = false;
  gfx::Color Fill = gfx::clNone;
  gfx::Color TextColor = gfx::clNone;
  std::shared_ptr<const gfx::Bitmap> Picture;
  double Indent = 0;
};

class GridProvider {
 public:
  virtual ~GridProvider() = default;

  virtual std::int32_t HeaderRows() const = 0;
  virtual std::int32_t HeaderCols() const = 0;
  virtual std::int32_t ColCount() const = 0;
  virtual std::int32_t RowCount() const = 0;

  virtual std::string CornerText(std::int32_t ARow, std::int32_t ACol) const = 0;

  // The cells of a header block, by index from 0 to HeaderCellCount - 1.
  virtual std::int32_t HeaderCellCount(GridBlock ABlock) const = 0;
  virtual GridHeaderCell HeaderCell(GridBlock ABlock, std::int32_t AIndex) const = 0;
  // The index of the cell covering a slot; -1 when the slot is empty or
  // outside the block.
  virtual std::int32_t HeaderCellAt(GridBlock ABlock, std::int32_t ALevel,
                                    std::int32_t APosition) const = 0;

  // The data cell at a data column and row, drawn in a box of AWidth by
  // AHeight pixels whose fill, where no rule sets one, is ADataFill (RGB).
  virtual GridDataCell DataCell(std::int32_t ACol, std::int32_t ARow, double AWidth, double AHeight,
                                gfx::Color ADataFill) const = 0;

  // A line the cross view shows under the headers in place of the data
  // (where no record passes a grid's filters); empty for none.
  virtual std::string NoDataNote() const { return {}; }

  virtual std::int32_t HeaderRowHeight(std::int32_t ARow) const = 0;
  virtual std::int32_t HeaderColWidth(std::int32_t ACol) const = 0;
  virtual std::int32_t ColWidth(std::int32_t ACol) const = 0;
  virtual std::int32_t RowHeight(std::int32_t ARow) const = 0;
};

}  // namespace plat::report
