#pragma once
// Drill-through: the cube records aggregated into one data cell of a
// computed slice, as a flat record view. The provider holds a slice and the
// visible position of the cell (x column, y row; (-1, -1) for none) with the
// cell's matrix address; every change of either reads the records again.
// After the slice is recomputed its owner sets the position again; when the
// slice's fields changed since the columns were made (the cube reopened or
// refreshed, a field deleted), that takes the columns anew as well.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/source/ordered_record_set.h"

class TplxSlice;

class TplxDetailOrderedRecordSetProvider : public TplxOrderedRecordSetProvider {
 public:
  explicit TplxDetailOrderedRecordSetProvider(TplxSlice* ASlice);

  TplxSlice* Slice() const { return FSlice; }
  // Another slice drops the sort keys and the position; the columns are
  // rebuilt from the slice's cube (none without a slice), then Update.
  void SetSlice(TplxSlice* ASlice);
  TplxDataPoint Position() const { return FPosition; }
  // Resolves the cell's matrix address; a position that holds no data cell
  // becomes (-1, -1). The columns are made again when the slice's fields
  // changed since they were made. Then Update.
  void SetPosition(TplxDataPoint APosition);
  bool ValidPosition() const { return FPosition.x != -1 && FPosition.y != -1; }

 protected:
  // The cell's own record order.
  std::int32_t GetRowIndexDefault(std::int32_t ARow) const override;
  std::int32_t GetRecordCount() const override;
  void FillRecordIndex() override;
  std::int32_t CompareUVIndexes(std::int32_t AIndex1, std::int32_t AIndex2) const override;
  std::string GetText(std::int32_t ACol, std::int32_t ARowIndex) const override;
  // A slice with a cube and a valid position.
  bool ValidProperties() const override;
  const TplxSourceHolder* RecordRows() const override;

 private:
  // The columns from the slice's cube, as its fields are now. Hidden columns
  // and sort keys keep their state by field name, as the fields they named
  // may be gone.
  void TakeColumns();

  TplxSlice* FSlice = nullptr;
  // The generation of the slice's field list the columns were made from,
  // and the field name of each column then.
  std::uint64_t FFieldsGeneration = 0;
  std::vector<std::string> FColumnNames;
  TplxDataPoint FPosition{-1, -1};
  std::int16_t FBaseLevel = -1;
  std::int16_t FSecondLevel = -1;
  std::int32_t FIndexInBaseLevel = 0;
  std::int32_t FIndexInSecondLevel = 0;
};
