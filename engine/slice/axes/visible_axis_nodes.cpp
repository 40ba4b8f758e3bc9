/*
 * Keeps the shown positions of an axis as parallel arrays under one count, with a reverse table
 * that leads from a cell, measure and additional total back to a position. Entries are appended
 * and, where needed, deleted first; FillVisIndexes then gives each axis cell a row of slots and
 * writes the entries' positions into them. SlotOf computes the slot both for filling and for
 * GetVisibleIndex, so the two agree on the layout. Changing the entries after the fill leaves the
 * table stale until it is built again.
 */
#include "engine/slice/axes/visible_axis_nodes.h"

#include "engine/cube/base/index.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace {

constexpr std::int32_t cGrowth = 1000;

}  // namespace

void TplxVisibleAxisNodes::Clear() {
  FVisOffsets.clear();
  FVisIndexes.clear();
  FIndexes.clear();
  FMeasureIndexes.clear();
  FAdditionalTotalsIndexes.clear();
  FCount = 0;
  // The capacity must fall to 0 with the arrays: Grow returns early while the count is below it,
  // and the next append would then write into empty arrays.
  FCapacity = 0;
}

void TplxVisibleAxisNodes::Grow(bool AWithMeasures) {
  // FMeasureIndexes is resized only by a growth step taken with measures, so the entries added
  // between two calls of Clear must all use the same form, AddWM or AddWOM.
  if (FCount < FCapacity) return;
  FCapacity += cGrowth;
  FIndexes.resize(ToIndex(FCapacity));
  FAdditionalTotalsIndexes.resize(ToIndex(FCapacity));
  if (AWithMeasures) FMeasureIndexes.resize(ToIndex(FCapacity));
}

void TplxVisibleAxisNodes::AddWM(std::int32_t AIndex, std::int16_t AMeasureIndex,
                                 std::int32_t AAdditionalTotalIndex) {
  Grow(true);
  FIndexes[ToIndex(FCount)] = AIndex;
  FMeasureIndexes[ToIndex(FCount)] = AMeasureIndex;
  FAdditionalTotalsIndexes[ToIndex(FCount)] = static_cast<std::int16_t>(AAdditionalTotalIndex);
  ++FCount;
}

void TplxVisibleAxisNodes::AddWOM(std::int32_t AIndex, std::int32_t AAdditionalTotalIndex) {
  Grow(false);
  FIndexes[ToIndex(FCount)] = AIndex;
  FAdditionalTotalsIndexes[ToIndex(FCount)] = static_cast<std::int16_t>(AAdditionalTotalIndex);
  ++FCount;
}

void TplxVisibleAxisNodes::Delete(std::int32_t AVisIndex, bool AWithMeasures) {
  if (AVisIndex < 0 || AVisIndex >= FCount - 1) return;
  auto shift = [&](auto& AArray) {
    // With FCount 4, deleting position 1 copies entries 2 and 3 to places 1 and 2, and the count
    // becomes 3.
    for (std::int32_t i = AVisIndex; i < FCount - 1; ++i)
      AArray[ToIndex(i)] = AArray[ToIndex(i + 1)];
  };
  shift(FIndexes);
  shift(FAdditionalTotalsIndexes);
  if (AWithMeasures && ToIndex(FCount) <= FMeasureIndexes.size()) shift(FMeasureIndexes);
  --FCount;
}

void TplxVisibleAxisNodes::DeleteWM(std::int32_t AVisIndex) {
  Delete(AVisIndex, true);
}

void TplxVisibleAxisNodes::DeleteWOM(std::int32_t AVisIndex) {
  Delete(AVisIndex, false);
}

bool TplxVisibleAxisNodes::UsesMeasureSlots() const {
  const TplxMeasuresContainer* measures = FAxisContainer->Slice()->MeasuresContainer();
  // A single measure needs no slots of its own; it is then addressed as measure 0.
  return measures->Container() == FAxisContainer && measures->GetCount() > 1;
}

std::int32_t TplxVisibleAxisNodes::GetIndex(std::int32_t AVisIndex) const {
  if (AVisIndex < 0 || AVisIndex >= FCount) return -1;
  return FIndexes[ToIndex(AVisIndex)];
}

std::int32_t TplxVisibleAxisNodes::GetMeasureIndex(std::int32_t AVisIndex) const {
  if (AVisIndex < 0 || AVisIndex >= FCount) return -1;
  if (!UsesMeasureSlots() || ToIndex(AVisIndex) >= FMeasureIndexes.size()) return 0;
  return FMeasureIndexes[ToIndex(AVisIndex)];
}

std::int32_t TplxVisibleAxisNodes::GetAdditionalTotalIndex(std::int32_t AVisIndex) const {
  if (AVisIndex < 0 || AVisIndex >= FCount) return -1;
  return FAdditionalTotalsIndexes[ToIndex(AVisIndex)];
}

std::int16_t TplxVisibleAxisNodes::GetLevelOf(std::int32_t AVisIndex) const {
  return FAxisContainer->LevelOf(FIndexes[ToIndex(AVisIndex)]);
}

// A row holds one run per measure: the cell or its plain total, then its additional totals. With
// two functions, measure 1 starts at slot -1 + 3 * 1 + 1 = 3 and its function 0 stands at slot 4.
std::int32_t TplxVisibleAxisNodes::SlotOf(std::int32_t ACell, std::int32_t AMeasureIndex,
                                          std::int32_t AAdditionalTotalIndex,
                                          bool AWithMeasures) const {
  const std::int32_t m = AWithMeasures ? AMeasureIndex : 0;
  const std::int16_t level = FAxisContainer->LevelOf(ACell);
  // Rows of the last level have no room for additional totals.
  const std::int32_t slot =
      FAxisContainer->GetLevelCount() == level + 1
          ? m
          : AAdditionalTotalIndex +
                (FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(level) + 1) * m + 1;
  const std::int32_t size = FVisOffsets[ToIndex(ACell) + 1] - FVisOffsets[ToIndex(ACell)];
  return slot >= 0 && slot < size ? FVisOffsets[ToIndex(ACell)] + slot : -1;
}

void TplxVisibleAxisNodes::FillVisIndexes() {
  const std::int32_t cells = FAxisContainer->CellsCount();
  // Remembered so that GetVisibleIndex later reads the table in the shape it was built with.
  FVisWithMeasures = UsesMeasureSlots();
  const std::int32_t n =
      FVisWithMeasures ? FAxisContainer->Slice()->MeasuresContainer()->GetCount() : 1;
  FVisOffsets.assign(ToIndex(cells) + 1, 0);
  for (std::int32_t c = 0; c < cells; ++c) {
    const std::int16_t level = FAxisContainer->LevelOf(c);
    const std::int32_t k = FAxisContainer->GetLevelCount() == level + 1
                               ? 0
                               : FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(level);
    // Running sums: with two measures and one additional function a cell takes (1 + 1) * 2 = 4
    // slots, so the next row starts 4 further on.
    FVisOffsets[ToIndex(c) + 1] = FVisOffsets[ToIndex(c)] + (k + 1) * n;
  }
  // A slot no entry claims keeps -1, which is how a lookup learns that the combination is not
  // shown.
  FVisIndexes.assign(ToIndex(FVisOffsets[ToIndex(cells)]), -1);
  for (std::int32_t i = 0; i < FCount; ++i) {
    const std::int32_t cell = FIndexes[ToIndex(i)];
    if (cell < 0 || cell >= cells) continue;
    const std::int32_t measure = FVisWithMeasures ? FMeasureIndexes[ToIndex(i)] : 0;
    const std::int32_t slot = SlotOf(cell, measure, FAdditionalTotalsIndexes[ToIndex(i)], true);
    if (slot >= 0) FVisIndexes[ToIndex(slot)] = i;
  }
}

std::int32_t TplxVisibleAxisNodes::GetVisibleIndex(std::int32_t AAbsIndex,
                                                   std::int16_t AMeasureIndex,
                                                   std::int16_t AAdditionalTotalIndex) const {
  const std::int32_t cell = AAbsIndex < 0 ? 0 : AAbsIndex;
  const std::int32_t measure = AMeasureIndex == -1 ? 0 : AMeasureIndex;
  if (measure >= FAxisContainer->Slice()->MeasuresContainer()->GetCount() || FCount == 0 ||
      cell >= FAxisContainer->CellsCount() || ToIndex(cell) + 1 >= FVisOffsets.size())
    return 0;
  const std::int32_t slot = SlotOf(cell, measure, AAdditionalTotalIndex, FVisWithMeasures);
  return slot >= 0 ? FVisIndexes[ToIndex(slot)] : -1;
}
