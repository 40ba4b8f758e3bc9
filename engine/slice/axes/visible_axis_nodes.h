#pragma once
// The visible positions of an axis in display order: for the column axis one
// entry per data column, for the row axis one per data row. An entry names
// the axis cell it shows (a leaf, a collapsed node, or a node whose total is
// shown), the measure (when the measures are on this axis) and the
// additional total (-1 for none). A reverse table, built by FillVisIndexes
// once the list is complete, answers at which position a (cell, measure,
// additional total) stands; it is valid until the next Clear.

#include <cstdint>
#include <vector>

class TplxAxisContainer;

class TplxVisibleAxisNodes {
 public:
  explicit TplxVisibleAxisNodes(TplxAxisContainer* AAxisContainer)
      : FAxisContainer(AAxisContainer) {}
  TplxVisibleAxisNodes(const TplxVisibleAxisNodes&) = delete;
  TplxVisibleAxisNodes& operator=(const TplxVisibleAxisNodes&) = delete;

  // Drops the entries and the reverse table.
  void Clear();
  // Appends an entry with a measure (the form used while the measures are
  // on this axis) or without one.
  void AddWM(std::int32_t AIndex, std::int16_t AMeasureIndex, std::int32_t AAdditionalTotalIndex);
  void AddWOM(std::int32_t AIndex, std::int32_t AAdditionalTotalIndex);
  // Removes the entry at a position before the last one; the last position
  // or one beyond leaves the list as it is.
  void DeleteWM(std::int32_t AVisIndex);
  void DeleteWOM(std::int32_t AVisIndex);
  // Builds the reverse table from the entries.
  void FillVisIndexes();

  std::int32_t Count() const { return FCount; }
  // The entry's axis cell; -1 outside the list.
  std::int32_t GetIndex(std::int32_t AVisIndex) const;
  // The entry's measure when the measures (more than one) are on this axis,
  // else 0; -1 outside the list.
  std::int32_t GetMeasureIndex(std::int32_t AVisIndex) const;
  // The entry's additional total; -1 outside the list.
  std::int32_t GetAdditionalTotalIndex(std::int32_t AVisIndex) const;
  // The axis level of the entry's cell; no range check.
  std::int16_t GetLevelOf(std::int32_t AVisIndex) const;
  // The visible position of a cell for a measure (-1: the measures are not
  // here) and an additional total (-1: the cell itself or its plain total);
  // 0 for arguments out of range, -1 when that combination is not shown.
  std::int32_t GetVisibleIndex(std::int32_t AAbsIndex, std::int16_t AMeasureIndex,
                               std::int16_t AAdditionalTotalIndex) const;

  TplxAxisContainer* AxisContainer() const { return FAxisContainer; }

 private:
  // The entries carry measures that the reverse table tells apart.
  bool UsesMeasureSlots() const;
  // The reverse-table slot of (measure, additional total) in the row of a
  // cell; -1 outside the row.
  std::int32_t SlotOf(std::int32_t ACell, std::int32_t AMeasureIndex,
                      std::int32_t AAdditionalTotalIndex, bool AWithMeasures) const;
  void Grow(bool AWithMeasures);
  void Delete(std::int32_t AVisIndex, bool AWithMeasures);

  TplxAxisContainer* FAxisContainer;
  std::vector<std::int32_t> FIndexes;
  std::vector<std::int16_t> FMeasureIndexes;
  std::vector<std::int16_t> FAdditionalTotalsIndexes;
  // The reverse table, one row per axis cell: row c holds the slots
  // [FVisOffsets[c], FVisOffsets[c + 1]) of FVisIndexes.
  std::vector<std::int32_t> FVisOffsets;
  std::vector<std::int32_t> FVisIndexes;
  bool FVisWithMeasures = false;
  std::int32_t FCount = 0;
  std::int32_t FCapacity = 0;
};
