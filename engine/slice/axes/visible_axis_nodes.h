#pragma once
// The visible positions of an axis in display order: for the column axis one
// entry per data column, for the row axis one per data row. An entry names
// the axis cell it shows, the measure (when the measures are on this axis)
// and the additional total (-1 for none); a reverse table answers at which
// position a (cell, measure, additional total) stands.

#include <cstdint>
#include <vector>

class TplxAxisContainer;

class TplxVisibleAxisNodes {
 public:
  explicit TplxVisibleAxisNodes(TplxAxisContainer* AAxisContainer)
      : FAxisContainer(AAxisContainer) {}
  TplxVisibleAxisNodes(const TplxVisibleAxisNodes&) = delete;
  TplxVisibleAxisNodes& operator=(const TplxVisibleAxisNodes&) = delete;

  void Clear();

  std::int32_t Count() const { return FCount; }
  // The entry's axis cell; -1 outside the list.
  std::int32_t GetIndex(std::int32_t AVisIndex) const;
  // The entry's measure when the measures (more than one) are on this axis,
  // else 0; -1 outside the list.
  std::int32_t GetMeasureIndex(std::int32_t AVisIndex) const;
  // The entry's additional total; -1 outside the list.
  std::int32_t GetAdditionalTotalIndex(std::int32_t AVisIndex) const;
  // The visible position of a cell for a measure (-1: the measures are not
  // here) and an additional total; 0 for arguments out of range, -1 when
  // that combination is not shown.
  std::int32_t GetVisibleIndex(std::int32_t AAbsIndex, std::int16_t AMeasureIndex,
                               std::int16_t AAdditionalTotalIndex) const;

  TplxAxisContainer* AxisContainer() const { return FAxisContainer; }

 private:
  TplxAxisContainer* FAxisContainer;
  std::vector<std::int32_t> FIndexes;
  std::vector<std::int16_t> FMeasureIndexes;
  std::vector<std::int16_t> FAdditionalTotalsIndexes;
  std::int32_t FCount = 0;
};
