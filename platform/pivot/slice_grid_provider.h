#pragma once
// The slice-grid provider: how a report's cross view reads a pivot grid.
// It offers the grid's four blocks, with sizes taken from the slice:
//
//   header counts  HeaderRows() rows above the data, HeaderCols() columns
//                  left of it; ColCount() data columns, RowCount() data rows
//   corner         CornerText(row, col) for row < HeaderRows(),
//                  col < HeaderCols()
//   column headers ColumnHeaderCells(): Level = header row, Position = data
//                  column, spans over rows (LevelSpan) and columns
//                  (PositionSpan)
//   row headers    RowHeaderCells(): Level = header column, Position = data
//                  row, spans over columns (LevelSpan) and rows
//                  (PositionSpan)
//   data           CellText(col, row) and DataCell(col, row) (value,
//                  alignment, total flags)
//   sizes          pixels: HeaderRowHeight, HeaderColWidth, ColWidth,
//                  RowHeight
//
// A header cell is given once, however many rows or columns it spans; a
// renderer that pages the grid draws a cell on every page it reaches into
// (HeaderBlock::CellAt finds the cell that covers a slot). Cells never
// overlap; uncovered slots are empty.
//
// The provider reads the grid it is given and owns nothing; the grid (and
// its slice) must outlive it and stay unchanged while it is read.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pivot/pivot_grid.h"

namespace plat::pivot {

class SliceGridProvider {
 public:
  explicit SliceGridProvider(const PivotGrid& AGrid) : FGrid(AGrid) {}

  // The grid read, and through it the slice (the highlight rules of its
  // measures).
  const PivotGrid& Grid() const { return FGrid; }

  std::int32_t HeaderRows() const { return FGrid.HeaderRows(); }
  std::int32_t HeaderCols() const { return FGrid.HeaderCols(); }
  std::int32_t ColCount() const { return FGrid.ColCount(); }
  std::int32_t RowCount() const { return FGrid.RowCount(); }

  std::string CornerText(std::int32_t ARow, std::int32_t ACol) const {
    return FGrid.CornerCaption(ARow, ACol);
  }
  const HeaderBlock& ColumnHeader() const { return FGrid.ColumnHeader(); }
  const HeaderBlock& RowHeader() const { return FGrid.RowHeader(); }
  const std::vector<HeaderCell>& ColumnHeaderCells() const { return FGrid.ColumnHeader().Cells(); }
  const std::vector<HeaderCell>& RowHeaderCells() const { return FGrid.RowHeader().Cells(); }

  // The display text of a data cell ("" where the slice has none).
  std::string CellText(std::int32_t ACol, std::int32_t ARow) const {
    return FGrid.DataCell(ACol, ARow).StrValue;
  }
  TplxMeasureCell DataCell(std::int32_t ACol, std::int32_t ARow) const {
    return FGrid.DataCell(ACol, ARow);
  }

  // False when no record passes the slice's filters (kNoRecordText).
  bool RecordsPass() const { return FGrid.RecordsPass(); }

  std::int32_t HeaderRowHeight(std::int32_t ARow) const { return FGrid.HeaderRowHeight(ARow); }
  std::int32_t HeaderColWidth(std::int32_t ACol) const { return FGrid.HeaderColWidth(ACol); }
  std::int32_t ColWidth(std::int32_t ACol) const { return FGrid.ColWidth(ACol); }
  std::int32_t RowHeight(std::int32_t ARow) const { return FGrid.RowHeight(ARow); }

 private:
  const PivotGrid& FGrid;
};

}  // namespace plat::pivot
