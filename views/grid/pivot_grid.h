#pragma once
// The pivot grid without a window: what every renderer of a slice (the HTML,
// XML and spreadsheet exporters, the report's cross view) draws, laid out
// once from the slice's header walks and read cell by cell through the
// slice's cell access.
//
// The grid has four blocks:
//
//   +---------------------+--------------------------+
//   | corner              | column headers           |  HeaderRows() rows
//   +---------------------+--------------------------+
//   | row headers         | data area                |  RowCount() rows
//   +---------------------+--------------------------+
//     HeaderCols() cols     ColCount() columns
//
// The corner labels the headers: above the last header row, the caption of
// each column header level stands in the corner's last column, next to that
// level's headers; the last header row holds the captions of the row header
// levels, one above each header column. Without column header levels but
// with row header levels, the grid still has one header row for those
// captions (over empty column headers); without row header levels but with
// column header levels, it still has one header column, which holds the
// caption of every column header level, the last one too (beside empty row
// headers).
//
// A header block is a table of levels by positions: for the column headers
// a level is a header row and a position a data column; for the row headers
// a level is a header column and a position a data row. Each header cell
// covers a rectangle of it; cells never overlap, and slots no cell covers
// (the indentation of a tree layout) stay empty.
//
// Invariant: the grid is a picture of the slice taken by Build (the
// constructor builds once). Header cells and sizes are copied; data cells
// are read from the slice when asked for, so the slice must stay alive and
// unchanged between Build and the last read. One thread at a time, like
// the slice itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/slice/cells/measure_cell.h"

class TplxAxisContainer;
class TplxCustomThemeStyle;
class TplxGraphicHighlight;
class TplxSlice;

namespace views::grid {

// What a grid through whose filters no record passes shows in place of its
// data.
inline constexpr std::string_view kNoRecordText = "No record passes the filter";

// One header cell with its rectangle in its block.
struct HeaderCell {
  std::int32_t Level = 0;
  std::int32_t LevelSpan = 1;
  std::int32_t Position = 0;
  std::int32_t PositionSpan = 1;
  std::string Text;
  TAlignment Alignment = taLeftJustify;
  // As the header walk gave them (total, grand total, measure caption, ...).
  TplxPropertiesOfCellAxis Properties;
  // The measure the cell belongs to, -1 for none.
  std::int16_t MeasureIndex = -1;
  // -1, or the additional total function the cell stands for.
  std::int16_t TotalIndex = -1;
  // The axis level of the node the cell shows (-1: the grand total) and
  // the node's index in that level of the axis tree.
  std::int16_t NodeLevel = -1;
  std::int32_t NodeIndex = 0;

  // A subtotal or the grand total, plain or additional.
  bool IsTotal() const {
    return Properties.Contains(pca_StartTotal) || Properties.Contains(pca_GrandTotal);
  }
  // Under measures at the top of an axis the grand totals are marked as
  // totals of the root node.
  bool IsGrandTotal() const {
    return Properties.Contains(pca_GrandTotal) || (IsTotal() && NodeLevel < 0);
  }
  // The cell shows a measure's caption.
  bool IsMeasureCaption() const {
    return Properties.Contains(pca_MeasureCell) || Properties.Contains(pca_TreeMeasureCell);
  }
};

// The headers of one axis.
class HeaderBlock {
 public:
  std::int32_t Levels() const { return FLevels; }
  std::int32_t Positions() const { return FPositions; }
  const std::vector<HeaderCell>& Cells() const { return FCells; }
  // The cell covering a slot, none when the slot is empty or outside.
  const HeaderCell* CellAt(std::int32_t ALevel, std::int32_t APosition) const;
  // The cell starting at a slot, none when no cell starts there.
  const HeaderCell* CellStartingAt(std::int32_t ALevel, std::int32_t APosition) const;
  // Per level: the caption of the axis field (or of the measures) shown there.
  const std::vector<std::string>& LevelCaptions() const { return FLevelCaptions; }
  // Per level: true where the measures stand.
  bool IsMeasuresLevel(std::int32_t ALevel) const;
  // Pixel sizes from the slice: a level's height (column headers) or width
  // (row headers), and a position's width (data column) or height (data row).
  std::int32_t LevelSize(std::int32_t ALevel) const;
  std::int32_t PositionSize(std::int32_t APosition) const;

 private:
  friend class PivotGrid;
  void Build(TplxAxisContainer& AAxis);
  // Where the measures stand below the first level, the walk gives a
  // total's measure captions the height from the total's level down; the
  // grid labels the total over them as the other levels show it ("Grand
  // total", "Total"), one label over the measures of one total.
  static void LabelTotalsOverMeasures(const TplxAxisContainer& AAxis,
                                      std::vector<HeaderCell>& ACells);
  void Place(const HeaderCell& ACell);

  std::int32_t FLevels = 0;
  std::int32_t FPositions = 0;
  std::vector<HeaderCell> FCells;
  // Per slot (level * positions + position): index into FCells, -1 empty.
  std::vector<std::int32_t> FCover;
  std::vector<std::string> FLevelCaptions;
  std::vector<bool> FMeasuresLevels;
  std::vector<std::int32_t> FLevelSizes;
  std::vector<std::int32_t> FPositionSizes;
};

// The most data cells (rows by columns of the slice's visible positions) a
// picture of a slice may have; 0: no bound. Setting names the limit in the
// message of a slice past it.
struct CellLimit {
  std::uint64_t MaxCells = 0;
  std::string Setting;
};
// Raises, before anything of the slice is laid out, when its data cells are
// more than the limit allows.
void CheckCellLimit(TplxSlice& ASlice, const CellLimit& ALimit);

class PivotGrid {
 public:
  // Build checks the limit first (CheckCellLimit); the header cells it
  // makes are taken from the call's memory budget (platform/rtl/call_limits.h).
  explicit PivotGrid(TplxSlice& ASlice, CellLimit ALimit = {});
  PivotGrid(const PivotGrid&) = delete;
  PivotGrid& operator=(const PivotGrid&) = delete;

  // Takes the picture of the slice again (after it changed).
  void Build();

  TplxSlice& Slice() const { return FSlice; }
  // Data columns and rows.
  std::int32_t ColCount() const { return FColumnHeader.Positions(); }
  std::int32_t RowCount() const { return FRowHeader.Positions(); }
  // Rows above the data and columns left of it.
  std::int32_t HeaderRows() const;
  // Columns left of the data: the row header levels, or the one column of
  // the column level captions. A slot of one without a row header level
  // holds no header cell.
  std::int32_t HeaderCols() const;
  // The text of a corner slot ("" for none or outside).
  std::string CornerCaption(std::int32_t ARow, std::int32_t ACol) const;
  // Pixel sizes from the slice: header rows (the slice's default row height
  // for the caption row of a grid without column header levels), header
  // columns (the default column width for the caption column of a grid
  // without row header levels), data columns and data rows.
  std::int32_t HeaderRowHeight(std::int32_t ARow) const;
  std::int32_t HeaderColWidth(std::int32_t ACol) const;
  std::int32_t ColWidth(std::int32_t ACol) const { return FColumnHeader.PositionSize(ACol); }
  std::int32_t RowHeight(std::int32_t ARow) const { return FRowHeader.PositionSize(ARow); }
  const HeaderBlock& ColumnHeader() const { return FColumnHeader; }
  const HeaderBlock& RowHeader() const { return FRowHeader; }
  // The data cell at a data column and row: its final value and display
  // text, display-as modes and the measure's format applied.
  TplxMeasureCell DataCell(std::int32_t ACol, std::int32_t ARow) const;
  // What a data cell's text stands for: the measure's display-as mode (a
  // percentage whose Value is the ratio, or a rank), or da_Value where the
  // text is the value in the measure's format (also on additional totals,
  // which show their value whatever the mode).
  TplxDisplayAs DisplayAsOf(const TplxMeasureCell& ACell) const;
  // What the highlight rules of a data cell's measure do to it, as every
  // renderer of the grid applies them (the report's cross view and the
  // exporters): the styles of the rules that lend one merged into AStyle in
  // rule order, the rules that draw into the cell returned in order, and
  // AHideText set where one of those hides the cell's own text.
  std::vector<TplxGraphicHighlight*> Highlights(const TplxMeasureCell& ACell,
                                                TplxCustomThemeStyle& AStyle,
                                                bool& AHideText) const;
  // Captions of the visible measures, in measure order.
  const std::vector<std::string>& MeasureCaptions() const { return FMeasureCaptions; }
  // The slice can show data cells: a computed matrix and the measures on an
  // axis with at least one visible measure.
  bool HasData() const { return FHasData; }
  // False when the slice's filters let no record of its cube pass: the
  // grid then has its level captions and no positions, and a renderer says
  // so with kNoRecordText where the data would stand.
  bool RecordsPass() const { return FRecordsPass; }

 private:
  TplxSlice& FSlice;
  const CellLimit FLimit;
  HeaderBlock FColumnHeader;
  HeaderBlock FRowHeader;
  std::vector<std::string> FMeasureCaptions;
  bool FHasData = false;
  bool FRecordsPass = true;
};

}  // namespace views::grid
