#pragma once
// The slice-grid provider: a pivot grid as a report's cross view reads it
// (platform/report/grid_provider.h), with sizes taken from the slice and
// data cells under the highlight rules of their measure, which it asks the
// slice for.
//
// The provider reads the grid it is given and owns nothing; the grid (and
// its slice) must outlive it and stay unchanged while it is read.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/report/grid_provider.h"
#include "views/grid/pivot_grid.h"

namespace views::grid {

class SliceGridProvider : public plat::report::GridProvider {
 public:
  explicit SliceGridProvider(const PivotGrid& AGrid) : FGrid(AGrid) {}

  std::int32_t HeaderRows() const override { return FGrid.HeaderRows(); }
  std::int32_t HeaderCols() const override { return FGrid.HeaderCols(); }
  std::int32_t ColCount() const override { return FGrid.ColCount(); }
  std::int32_t RowCount() const override { return FGrid.RowCount(); }

  std::string CornerText(std::int32_t ARow, std::int32_t ACol) const override {
    return FGrid.CornerCaption(ARow, ACol);
  }
  const HeaderBlock& ColumnHeader() const { return FGrid.ColumnHeader(); }
  const HeaderBlock& RowHeader() const { return FGrid.RowHeader(); }
  const std::vector<grid::HeaderCell>& ColumnHeaderCells() const {
    return FGrid.ColumnHeader().Cells();
  }
  const std::vector<grid::HeaderCell>& RowHeaderCells() const { return FGrid.RowHeader().Cells(); }
  std::int32_t HeaderCellCount(plat::report::GridBlock ABlock) const override;
  plat::report::GridHeaderCell HeaderCell(plat::report::GridBlock ABlock,
                                          std::int32_t AIndex) const override;
  std::int32_t HeaderCellAt(plat::report::GridBlock ABlock, std::int32_t ALevel,
                            std::int32_t APosition) const override;

  // The display text of a data cell ("" where the slice has none).
  std::string CellText(std::int32_t ACol, std::int32_t ARow) const {
    return FGrid.DataCell(ACol, ARow).StrValue;
  }
  plat::report::GridDataCell DataCell(std::int32_t ACol, std::int32_t ARow, double AWidth,
                                      double AHeight, plat::gfx::Color ADataFill) const override;

  // kNoRecordText where no record passes the slice's filters.
  std::string NoDataNote() const override {
    return FGrid.RecordsPass() ? std::string() : std::string(kNoRecordText);
  }

  std::int32_t HeaderRowHeight(std::int32_t ARow) const override {
    return FGrid.HeaderRowHeight(ARow);
  }
  std::int32_t HeaderColWidth(std::int32_t ACol) const override {
    return FGrid.HeaderColWidth(ACol);
  }
  std::int32_t ColWidth(std::int32_t ACol) const override { return FGrid.ColWidth(ACol); }
  std::int32_t RowHeight(std::int32_t ARow) const override { return FGrid.RowHeight(ARow); }

 private:
  const HeaderBlock& Block(plat::report::GridBlock ABlock) const {
    return ABlock == plat::report::GridBlock::ColumnHeaders ? FGrid.ColumnHeader()
                                                            : FGrid.RowHeader();
  }

  const PivotGrid& FGrid;
};

}  // namespace views::grid
