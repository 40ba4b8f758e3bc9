#pragma once
// Flat record views: records in an order given by sort keys, read column by
// column as text. A provider keeps nothing of the records but, while sorted,
// one record number per display position; keys compare dictionary positions,
// never values, so sorting costs the same for every value type.
//
// The base class knows no records. A derived provider says how many there
// are (GetRecordCount), which they are (FillRecordIndex, GetRowIndexDefault),
// how two compare (CompareUVIndexes) and what a cell shows (GetText). When its
// records are rows of a cube's row store it also names that store
// (RecordRows): the sort then reads every record's key positions once instead
// of on every comparison, with the same result.
//
// Order of equal records: records whose keys are all equal stay in ascending
// record number, so a sort is deterministic.
//
// The record index is a snapshot: after the records change (a load, an
// append, a change of fields) the owner calls Update again.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cube/source/cube_data_columns.h"

class TplxCubeHook;
class TplxSourceHolder;

class TplxOrderedRecordSetProvider {
 public:
  // No record index, no keys, no columns.
  TplxOrderedRecordSetProvider() = default;
  TplxOrderedRecordSetProvider(const TplxOrderedRecordSetProvider&) = delete;
  TplxOrderedRecordSetProvider& operator=(const TplxOrderedRecordSetProvider&) = delete;
  virtual ~TplxOrderedRecordSetProvider() = default;

  // The keys in force (derived from the columns by Update).
  const TplxCubeFieldsInIndex& CubeFieldsInIndex() const { return FCubeFieldsInIndex; }
  TplxCubeDataColumns& Columns() { return FCubeDataColumns; }
  const TplxCubeDataColumns& Columns() const { return FCubeDataColumns; }
  // Copies the columns; the order changes only with the next Update.
  void SetCubeDataColumns(const TplxCubeDataColumns& Value) { FCubeDataColumns.Assign(Value); }
  void SetColumns(const TplxCubeDataColumns& Value) { SetCubeDataColumns(Value); }
  // The number of records as last counted (by Update, CreateIndex or ClearIndex).
  std::int32_t RecordCount() const { return FRecordCount; }
  // The record shown at display position ARow (not range-checked).
  std::int32_t GetRowIndex(std::int32_t ARow) const {
    return FSorted ? GetRowIndexOrder(ARow) : GetRowIndexDefault(ARow);
  }
  // The text of record ARecord (a record number, not a display position) in
  // visible column ACol.
  std::string Text(std::int32_t ACol, std::int32_t ARecord) const { return GetText(ACol, ARecord); }
  // Sorted: a record index exists.
  bool HasRecordIndex() const { return FSorted; }

  // Keys from the visible columns in display order, by their sort index;
  // then sorted when there are keys, unsorted otherwise.
  void Update();
  // Counts, fills and sorts the record index. When that fails the provider
  // is as it was.
  void CreateIndex();
  // Unsorted: no keys, no record index, the records counted again.
  void ClearIndex();

 protected:
  virtual std::int32_t GetRowIndexDefault(std::int32_t ARow) const { return ARow; }
  virtual std::int32_t GetRowIndexOrder(std::int32_t ARow) const {
    return FRecordIndex[static_cast<std::size_t>(ARow)];
  }
  virtual std::int32_t GetRecordCount() const { return 0; }
  // Entry i := record i, for every i below the record count.
  virtual void FillRecordIndex();
  // Orders the record index by CompareUVIndexes (equal records by record
  // number); only when ValidProperties.
  virtual void Sort();
  // -1, 0 or 1; 0 in the base.
  virtual std::int32_t CompareUVIndexes(std::int32_t /*ARecord1*/,
                                        std::int32_t /*ARecord2*/) const {
    return 0;
  }
  virtual std::string GetText(std::int32_t /*ACol*/, std::int32_t /*ARecord*/) const { return {}; }
  virtual bool ValidProperties() const { return true; }
  // The row store whose rows the records are, for a provider whose
  // CompareUVIndexes is CompareRowPositions over that store; none otherwise.
  virtual const TplxSourceHolder* RecordRows() const { return nullptr; }

  // The keys compared in order on the records' positions in ARows: the first
  // key with different positions decides, the greater position being the
  // greater record for plsd_Asc and the smaller one for plsd_Desc.
  std::int32_t CompareRowPositions(const TplxSourceHolder& ARows, std::int32_t ARecord1,
                                   std::int32_t ARecord2) const;
  // The caption of record ARecord's value in the field of visible column ACol
  // of ARows, as a control shows it; empty without such a column.
  std::string RowText(const TplxSourceHolder& ARows, std::int32_t ACol, std::int32_t ARecord) const;

  std::int32_t FRecordCount = 0;
  TplxCubeFieldsInIndex FCubeFieldsInIndex;
  TplxCubeDataColumns FCubeDataColumns;
  // Display position to record number; meaningful only while sorted.
  std::vector<std::int32_t> FRecordIndex;

 private:
  // Sorts by positions read once per record; false when the keys' positions
  // do not fit one 64-bit number (the caller then compares record by record).
  bool SortByKeyPositions(const TplxSourceHolder& ARows);

  // GetRowIndex reads the record index.
  bool FSorted = false;
};

// All rows of a cube, in the order of the sort columns.
class TplxCubeOrderedRecordSetProvider : public TplxOrderedRecordSetProvider {
 public:
  // Columns are built by SetCube (or Columns().Update and Update).
  explicit TplxCubeOrderedRecordSetProvider(TplxCubeHook* ACube = nullptr) : FCube(ACube) {}

  TplxCubeHook* Cube() const { return FCube; }
  // Another cube drops the keys; then the columns are rebuilt from the cube
  // and the records counted and sorted again (also for the same cube).
  void SetCube(TplxCubeHook* ACube);

 protected:
  std::int32_t GetRecordCount() const override;
  std::int32_t CompareUVIndexes(std::int32_t ARecord1, std::int32_t ARecord2) const override;
  std::string GetText(std::int32_t ACol, std::int32_t ARecord) const override;
  bool ValidProperties() const override { return FCube != nullptr; }
  const TplxSourceHolder* RecordRows() const override { return Rows(); }

 private:
  const TplxSourceHolder* Rows() const;

  TplxCubeHook* FCube = nullptr;
};
