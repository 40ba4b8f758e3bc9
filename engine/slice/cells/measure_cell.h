#pragma once
// One data cell as the slice hands it to whoever draws or exports it: the
// cell's final value and text, where it sits in the cell matrix (its cell
// numbers on the base and the second axis and its measure) and in the grid,
// and whether it is a total. Highlight rules read it to decide and to find
// the cell's group.

#include <cstdint>
#include <string>

#include "engine/slice/base/slice_types.h"
#include "platform/rtl/variant.h"

struct TplxMeasureCell {
  plat::Variant Value;
  std::string StrValue;
  // Cell numbers in the base and the second axis tree (0: the grand total).
  std::int32_t BaseIndex = 0;
  std::int32_t SecondIndex = 0;
  // -1: not a data cell of a measure.
  std::int16_t MeasureIndex = -1;
  TAlignment Alignment = taRightJustify;
  bool IsTotal = false;
  bool IsGrandTotal = false;
  std::int32_t Row = 0;
  std::int32_t Col = 0;
};
