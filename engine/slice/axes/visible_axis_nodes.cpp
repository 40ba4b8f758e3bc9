#include "engine/slice/axes/visible_axis_nodes.h"

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

void TplxVisibleAxisNodes::Clear() {
  FIndexes.clear();
  FMeasureIndexes.clear();
  FAdditionalTotalsIndexes.clear();
  FCount = 0;
}

std::int32_t TplxVisibleAxisNodes::GetIndex(std::int32_t AVisIndex) const {
  if (AVisIndex < 0 || AVisIndex >= FCount) return -1;
  return FIndexes[static_cast<std::size_t>(AVisIndex)];
}

std::int32_t TplxVisibleAxisNodes::GetMeasureIndex(std::int32_t AVisIndex) const {
  if (AVisIndex < 0 || AVisIndex >= FCount) return -1;
  const TplxMeasuresContainer* measures = FAxisContainer->Slice()->MeasuresContainer();
  if (measures->Container() != FAxisContainer || measures->GetCount() <= 1 ||
      static_cast<std::size_t>(AVisIndex) >= FMeasureIndexes.size())
    return 0;
  return FMeasureIndexes[static_cast<std::size_t>(AVisIndex)];
}

std::int32_t TplxVisibleAxisNodes::GetAdditionalTotalIndex(std::int32_t AVisIndex) const {
  if (AVisIndex < 0 || AVisIndex >= FCount) return -1;
  return FAdditionalTotalsIndexes[static_cast<std::size_t>(AVisIndex)];
}

// No reverse table is built yet: nothing stands at a known position.
std::int32_t TplxVisibleAxisNodes::GetVisibleIndex(std::int32_t /*AAbsIndex*/,
                                                   std::int16_t /*AMeasureIndex*/,
                                                   std::int16_t /*AAdditionalTotalIndex*/) const {
  return FCount == 0 ? 0 : -1;
}
