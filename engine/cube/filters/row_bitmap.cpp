/*
 * Builds the row verdict while Calc walks the rows upwards: bitmap and good-index map appear at
 * the first filtered row, and Finish derives the reverse map or frees everything when no row was
 * filtered.
 */
#include "engine/cube/filters/row_bitmap.h"

void TplxRowFilter::MarkFiltered(std::int32_t r) {
  if (FFilterArray.Empty()) FFilterArray.Make(FRecCount, 0);
  FFilterArray.Set(r);
  if (FGoodIndexes.empty()) FGoodIndexes.resize(static_cast<std::size_t>(FRecCount));
  // The prefix is written only once the first filtered row is met.
  if (FFilterRecCount == 0)
    for (std::int32_t i = 0; i < r; ++i) FGoodIndexes[static_cast<std::size_t>(i)] = i;
  FGoodIndexes[static_cast<std::size_t>(r)] = -1;
  ++FFilterRecCount;
}

void TplxRowFilter::Finish() {
  FGoodRecCount = FRecCount - FFilterRecCount;
  if (FFilterRecCount == 0) {
    FFilterArray.Free();
    FreeMaps();
    return;
  }
  if (FGoodRecCount > 0) {
    FAbsIndexes.assign(static_cast<std::size_t>(FGoodRecCount), 0);
    for (std::int32_t r = 0; r < FRecCount; ++r) {
      const std::int32_t g = FGoodIndexes[static_cast<std::size_t>(r)];
      // With five rows and row 2 filtered, 0, 1, -1, 2, 3 inverts to 0, 1, 3, 4.
      if (g >= 0) FAbsIndexes[static_cast<std::size_t>(g)] = r;
    }
  } else {
    FAbsIndexes.clear();
    FAbsIndexes.shrink_to_fit();
  }
}
