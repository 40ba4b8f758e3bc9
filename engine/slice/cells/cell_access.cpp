// Cell access of a slice: the data cells by visible column and row.

#include "engine/slice/slice/slice.h"

// The matrix computes no values yet, so no position has a cell text.
std::string TplxSlice::GetMeasureValueCaption(std::int32_t /*ACol*/, std::int32_t /*ARow*/) const {
  return {};
}
