// Cell access of a slice: the data cells by visible column and row, and
// header values by matrix address.

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/slice.h"

namespace {

// The node at ADimLevel above node AIndex of ALevel; -1 when the address is
// outside the tree.
std::int32_t AncestorInLevel(const TplxAxisContainer& AAxis, std::int16_t ALevel,
                             std::int32_t AIndex, std::int16_t ADimLevel) {
  // No tree is built while the axis has no cells.
  if (AAxis.CellsCount() == 0 || ALevel >= AAxis.GetLevelCount() || ADimLevel < -1) return -1;
  for (std::int16_t l = ALevel; l > ADimLevel; --l) {
    const _plxAxisTreeLevel& level = AAxis.AxisTree(l);
    if (AIndex < 0 || AIndex >= level.Count) return -1;
    AIndex = level.Nodes[static_cast<std::size_t>(AIndex)].IndParent;
  }
  if (AIndex < 0 || AIndex >= AAxis.AxisTree(ADimLevel).Count) return -1;
  return AIndex;
}

plat::Variant DimValue(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
                       std::int16_t ADimLevel) {
  if (ALevel < ADimLevel) return {};
  const std::int32_t node = AncestorInLevel(AAxis, ALevel, AIndex, ADimLevel);
  return node >= 0 ? AAxis.GetValueLI(ADimLevel, node) : plat::Variant();
}

std::string DimCaption(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
                       std::int16_t ADimLevel) {
  if (ALevel < ADimLevel) return {};
  const std::int32_t node = AncestorInLevel(AAxis, ALevel, AIndex, ADimLevel);
  return node >= 0 ? AAxis.GetDisplayValueLI(ADimLevel, node) : std::string();
}

}  // namespace

plat::Variant TplxSlice::GetXAxisDimValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimValue(*FXAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

plat::Variant TplxSlice::GetYAxisDimValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimValue(*FYAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

std::string TplxSlice::GetXAxisDimCaptionLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimCaption(*FXAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

std::string TplxSlice::GetYAxisDimCaptionLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimCaption(*FYAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

// The matrix computes no values yet, so no position has a cell text.
std::string TplxSlice::GetMeasureValueCaption(std::int32_t /*ACol*/, std::int32_t /*ARow*/) const {
  return {};
}
