#pragma once
// A data cell's matrix address as the cell readers pass it around: levels
// from -1 (grand total), node indexes in those levels (the index in the
// second level, not the direct index), the measure, and the additional
// totals of the base and second axis (-1: none).

#include <cstdint>

struct TplxCellAddress {
  std::int16_t BaseLevel = -1;
  std::int16_t SecondLevel = -1;
  std::int32_t IndexInBaseLevel = 0;
  std::int32_t IndexInSecondLevel = 0;
  std::int16_t MeasureIndex = 0;
  std::int16_t BaseAdditionalTotal = -1;
  std::int16_t SecondAdditionalTotal = -1;

  bool IsAdditionalTotal() const { return BaseAdditionalTotal >= 0 || SecondAdditionalTotal >= 0; }
  bool BothAdditionalTotals() const {
    return BaseAdditionalTotal >= 0 && SecondAdditionalTotal >= 0;
  }
};
