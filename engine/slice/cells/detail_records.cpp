/*
 * Lists the cube records behind one data cell by turning a visible position into matrix indexes
 * and asking the measures container for the rows. SetSlice and SetPosition change the shared
 * state, then call Update; the const overrides read that state and give empty results while no
 * cell is selected. Columns must match the slice's field list, so a stored generation number tells
 * SetPosition when to rebuild them before it resolves the cell.
 */
#include "engine/slice/cells/detail_records.h"

#include <memory>

#include "engine/cube/cube.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_fields.h"

namespace {

constexpr TplxDataPoint cplNoPosition{-1, -1};

}  // namespace

TplxDetailOrderedRecordSetProvider::TplxDetailOrderedRecordSetProvider(TplxSlice* ASlice) {
  SetSlice(ASlice);
}

void TplxDetailOrderedRecordSetProvider::SetSlice(TplxSlice* ASlice) {
  // Setting the same slice again keeps the position but still rebuilds the columns. FSlice is
  // assigned before TakeColumns, which reads the cube through it.
  if (ASlice != FSlice) {
    FCubeFieldsInIndex.Clear();
    FPosition = cplNoPosition;
  }
  FSlice = ASlice;
  if (FSlice == nullptr) {
    FCubeDataColumns.Clear();
    FColumnNames.clear();
    FPosition = cplNoPosition;
  } else {
    TakeColumns();
  }
  Update();
}

void TplxDetailOrderedRecordSetProvider::TakeColumns() {
  // The columns and keys as they were, by name: the cube fields they point
  // to may have been freed since, so they are neither read nor compared.
  std::vector<TplxCubeDataColumn> kept;
  for (std::int32_t i = 0; i < FCubeDataColumns.Count(); ++i)
    kept.push_back(FCubeDataColumns.AbsItems(i));
  const std::vector<std::string> names = std::move(FColumnNames);
  FCubeDataColumns.Clear();
  FCubeFieldsInIndex.Clear();
  FCubeDataColumns.Update(FSlice->Cube());
  FColumnNames.clear();
  for (std::int32_t i = 0; i < FCubeDataColumns.Count(); ++i) {
    TplxCubeDataColumn& column = FCubeDataColumns.AbsItems(i);
    const std::string name = column.Field != nullptr ? column.Field->CubeFieldName() : "";
    FColumnNames.push_back(name);
    // The first old column of the same name hands over its state. With old names City, Year and
    // new columns Year, Sales, Year takes kept[1], while Sales finds no match and stays as Update
    // made it.
    for (std::size_t k = 0; k < kept.size() && k < names.size(); ++k) {
      if (names[k] != name) continue;
      column.Visible = kept[k].Visible;
      column.SortIndex = kept[k].SortIndex;
      column.SortDirection = kept[k].SortDirection;
      break;
    }
  }
  // Stored last, so that SetPosition rebuilds only after a further change of the fields.
  FFieldsGeneration = FSlice->SliceFields()->Generation();
}

void TplxDetailOrderedRecordSetProvider::SetPosition(TplxDataPoint APosition) {
  if (FSlice != nullptr && FSlice->SliceFields()->Generation() != FFieldsGeneration) TakeColumns();
  FPosition = APosition;
  // The lookup fills the four matrix indexes that the record calls pass on, so it must precede
  // Update. If it fails, the position is reset and those indexes go unread, as ValidProperties is
  // then false.
  if (ValidProperties() &&
      !FSlice->ColRowToDataCellPos(FPosition.x, FPosition.y, FBaseLevel, FSecondLevel,
                                   FIndexInBaseLevel, FIndexInSecondLevel))
    FPosition = cplNoPosition;
  Update();
}

bool TplxDetailOrderedRecordSetProvider::ValidProperties() const {
  return FSlice != nullptr && FSlice->Cube() != nullptr && ValidPosition();
}

// Null without a selected cell; CompareUVIndexes then reports a tie and GetText an empty string.
const TplxSourceHolder* TplxDetailOrderedRecordSetProvider::RecordRows() const {
  return ValidProperties() ? FSlice->Cube()->SourceHolder() : nullptr;
}

std::int32_t TplxDetailOrderedRecordSetProvider::GetRecordCount() const {
  if (!ValidProperties()) return 0;
  return FSlice->MeasuresContainer()->GetDetailRecordsCount(FBaseLevel, FSecondLevel,
                                                            FIndexInBaseLevel, FIndexInSecondLevel);
}

std::int32_t TplxDetailOrderedRecordSetProvider::GetRowIndexDefault(std::int32_t ARow) const {
  if (!ValidProperties()) return -1;
  return FSlice->MeasuresContainer()->GetDetailRecords(FBaseLevel, FSecondLevel, FIndexInBaseLevel,
                                                       FIndexInSecondLevel, ARow);
}

// Stores source row numbers in the cell's own order; FRecordIndex must already hold FRecordCount
// entries.
void TplxDetailOrderedRecordSetProvider::FillRecordIndex() {
  for (std::int32_t i = 0; i < FRecordCount; ++i)
    FRecordIndex[static_cast<std::size_t>(i)] = GetRowIndexDefault(i);
}

std::int32_t TplxDetailOrderedRecordSetProvider::CompareUVIndexes(std::int32_t AIndex1,
                                                                  std::int32_t AIndex2) const {
  const TplxSourceHolder* rows = RecordRows();
  return rows != nullptr ? CompareRowPositions(*rows, AIndex1, AIndex2) : 0;
}

std::string TplxDetailOrderedRecordSetProvider::GetText(std::int32_t ACol,
                                                        std::int32_t ARowIndex) const {
  const TplxSourceHolder* rows = RecordRows();
  return rows != nullptr ? RowText(*rows, ACol, ARowIndex) : std::string();
}

// The caller owns the provider, which keeps a plain pointer to this slice and so must not be used
// after the slice is gone.
std::unique_ptr<TplxDetailOrderedRecordSetProvider> TplxSlice::DetailOrderedRecordSetProvider(
    TplxDataPoint APosition) {
  auto provider = std::make_unique<TplxDetailOrderedRecordSetProvider>(this);
  provider->SetPosition(APosition);
  return provider;
}
