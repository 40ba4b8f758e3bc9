// Reads of a slice's measure cells by matrix address, as formulas see them
// while the matrix is computed (accumulators are read through their
// processors) and after it is finalized.

#include <algorithm>

#include "engine/cube/base/text_services.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"

namespace {

using TIndex = std::size_t;

// A node's place on the path from the top: its node type and key.
struct TPathStep {
  TplxAxisTreeNodeType NodeType = plATNT_SimpleValue;
  std::int32_t Key = 0;
};

bool LevelInTree(const TplxAxisContainer& AAxis, std::int16_t ALevel) {
  return AAxis.CellsCount() > 0 && ALevel >= -1 && ALevel < AAxis.GetLevelCount();
}

bool NodeInLevel(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex) {
  return LevelInTree(AAxis, ALevel) && AIndex >= 0 && AIndex < AAxis.AxisTree(ALevel).Count;
}

std::int32_t ParentOf(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex) {
  return AAxis.AxisTree(ALevel).Nodes[static_cast<TIndex>(AIndex)].IndParent;
}

// The first child of AParent (a node of ALevel - 1) whose match holds; -1
// when none. The children of one parent are one run of the level.
template <class TMatch>
std::int32_t ChildWhere(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AParent,
                        TMatch AMatch) {
  if (!NodeInLevel(AAxis, static_cast<std::int16_t>(ALevel - 1), AParent)) return -1;
  const _plxAxisTreeNode& parent =
      AAxis.AxisTree(static_cast<std::int16_t>(ALevel - 1)).Nodes[static_cast<TIndex>(AParent)];
  const std::int32_t last = std::min(parent.IndLast, AAxis.AxisTree(ALevel).Count - 1);
  for (std::int32_t i = std::max(parent.IndFirst, 0); parent.IndFirst >= 0 && i <= last; ++i)
    if (AMatch(i)) return i;
  return -1;
}

// Moved along the whole level in tree order.
std::int32_t CellIndexWithOffsetThrough(const TplxAxisContainer& AAxis, std::int16_t ALevel,
                                        std::int32_t AIndex, std::int32_t AOffset) {
  if (ALevel < 0 || !NodeInLevel(AAxis, ALevel, AIndex)) return -1;
  const std::int64_t moved = std::int64_t{AIndex} + AOffset;
  return moved >= 0 && moved < AAxis.AxisTree(ALevel).Count ? static_cast<std::int32_t>(moved) : -1;
}

// Same path of values, moved by the offset among the siblings at the offset level.
std::int32_t CellIndexWithOffset(const TplxAxisContainer& AAxis, std::int16_t AStartLevel,
                                 std::int16_t AOffsetLevel, std::int32_t AIndex,
                                 std::int32_t AOffset) {
  if (AStartLevel < AOffsetLevel || AOffsetLevel < 0 || !NodeInLevel(AAxis, AStartLevel, AIndex))
    return -1;
  if (AOffset == 0) return AIndex;
  std::vector<std::int32_t> path(static_cast<TIndex>(AStartLevel) + 1);
  std::vector<TPathStep> steps(path.size());
  for (std::int16_t l = AStartLevel; l >= 0; --l) {
    path[static_cast<TIndex>(l)] = AIndex;
    const _plxSourceTreeNode* node = AAxis.SourceNodeOf(l, AIndex);
    if (node == nullptr) return -1;
    steps[static_cast<TIndex>(l)] = {node->NodeType,
                                     node->NodeType == plATNT_OtherValue ? -1 : node->Index};
    AIndex = ParentOf(AAxis, l, AIndex);
  }
  const std::int32_t moved = CellIndexWithOffsetThrough(
      AAxis, AOffsetLevel, path[static_cast<TIndex>(AOffsetLevel)], AOffset);
  if (moved < 0) return -1;
  const std::int32_t parent = AOffsetLevel > 0 ? path[static_cast<TIndex>(AOffsetLevel - 1)] : 0;
  if (ParentOf(AAxis, AOffsetLevel, moved) != parent) return -1;
  std::int32_t node = moved;
  for (std::int16_t l = static_cast<std::int16_t>(AOffsetLevel + 1); l <= AStartLevel; ++l) {
    const TPathStep want = steps[static_cast<TIndex>(l)];
    node = ChildWhere(AAxis, l, node, [&](std::int32_t i) {
      const _plxSourceTreeNode* n = AAxis.SourceNodeOf(l, i);
      return n != nullptr && n->NodeType == want.NodeType &&
             (n->NodeType == plATNT_OtherValue ? -1 : n->Index) == want.Key;
    });
    if (node < 0) return -1;
  }
  return node;
}

// The sibling at the offset level whose value is AValue, same path below it.
std::int32_t CellIndexWithOffsetOnValue(const TplxAxisContainer& AAxis, std::int16_t AStartLevel,
                                        std::int16_t AOffsetLevel, std::int32_t AIndex,
                                        const plat::Variant& AValue) {
  if (AStartLevel < AOffsetLevel || AOffsetLevel < 0 || !NodeInLevel(AAxis, AStartLevel, AIndex))
    return -1;
  if (AValue.IsEmpty()) return AIndex;
  std::vector<TPathStep> steps(static_cast<TIndex>(AStartLevel) + 1);
  for (std::int16_t l = AStartLevel; l > AOffsetLevel; --l) {
    const _plxSourceTreeNode* node = AAxis.SourceNodeOf(l, AIndex);
    if (node == nullptr) return -1;
    steps[static_cast<TIndex>(l)] = {node->NodeType,
                                     node->NodeType == plATNT_OtherValue ? -1 : node->Index};
    AIndex = ParentOf(AAxis, l, AIndex);
  }
  const std::int32_t parent = ParentOf(AAxis, AOffsetLevel, AIndex);
  std::int32_t node = ChildWhere(AAxis, AOffsetLevel, parent, [&](std::int32_t i) {
    return AAxis.GetValueLI(AOffsetLevel, i) == AValue;
  });
  for (std::int16_t l = static_cast<std::int16_t>(AOffsetLevel + 1); node >= 0 && l <= AStartLevel;
       ++l) {
    const TPathStep want = steps[static_cast<TIndex>(l)];
    node = ChildWhere(AAxis, l, node, [&](std::int32_t i) {
      const _plxSourceTreeNode* n = AAxis.SourceNodeOf(l, i);
      return n != nullptr && n->NodeType == want.NodeType &&
             (n->NodeType == plATNT_OtherValue ? -1 : n->Index) == want.Key;
    });
  }
  return node;
}

// The node reached from the grand total by one value per level.
std::int32_t CellIndexWithValues(const TplxAxisContainer& AAxis,
                                 const std::vector<plat::Variant>& AValues) {
  if (static_cast<std::int64_t>(AValues.size()) > AAxis.GetLevelCount()) return -1;
  if (AAxis.CellsCount() == 0) return -1;
  std::int32_t node = 0;
  for (std::size_t k = 0; k < AValues.size(); ++k) {
    const auto level = static_cast<std::int16_t>(k);
    const plat::Variant want = AValues[k].Type() == plat::VarType::OleStr
                                   ? plat::Variant(AValues[k].AsString())
                                   : AValues[k];
    node = ChildWhere(AAxis, level, node,
                      [&](std::int32_t i) { return AAxis.GetValueLI(level, i) == want; });
    if (node < 0) return -1;
  }
  return node;
}

}  // namespace

// ---------------------------------------------------------------- shifted cells

plat::Variant TplxSlice::GetMeasureValueBSWOffsetThrough(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
    std::int32_t AOffsetBase, std::int32_t AOffsetSecond) const {
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  if (c.IsCleared()) return {};
  std::int32_t ib = AIndexInBaseLevel;
  std::int32_t is = AIndexInSecondLevel;
  if (AOffsetBase != 0)
    ib = CellIndexWithOffsetThrough(*c.BaseContainer(), ABaseLevel, ib, AOffsetBase);
  if (AOffsetSecond != 0)
    is = CellIndexWithOffsetThrough(*c.SecondContainer(), ASecondLevel, is, AOffsetSecond);
  if (ib < 0 || is < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ib, is, AMeasureIndex,
                           ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
}

plat::Variant TplxSlice::GetMeasureValueBSWOffset(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
    std::int16_t AOffsetBaseLevel, std::int16_t AOffsetSecondLevel, std::int32_t AOffsetBase,
    std::int32_t AOffsetSecond) const {
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  if (c.IsCleared()) return {};
  std::int32_t ib = AIndexInBaseLevel;
  std::int32_t is = AIndexInSecondLevel;
  if (AOffsetBase != 0)
    ib = CellIndexWithOffset(*c.BaseContainer(), ABaseLevel, AOffsetBaseLevel, ib, AOffsetBase);
  if (AOffsetSecond != 0)
    is = CellIndexWithOffset(*c.SecondContainer(), ASecondLevel, AOffsetSecondLevel, is,
                             AOffsetSecond);
  if (ib < 0 || is < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ib, is, AMeasureIndex,
                           ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
}

plat::Variant TplxSlice::GetMeasureValueBSWOffsetOnValue(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
    std::int16_t AOffsetBaseLevel, std::int16_t AOffsetSecondLevel,
    const plat::Variant& AOffsetValueBase, const plat::Variant& AOffsetValueSecond) const {
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  if (c.IsCleared()) return {};
  std::int32_t ib = AIndexInBaseLevel;
  std::int32_t is = AIndexInSecondLevel;
  if (!AOffsetValueBase.IsEmpty())
    ib = CellIndexWithOffsetOnValue(*c.BaseContainer(), ABaseLevel, AOffsetBaseLevel, ib,
                                    AOffsetValueBase);
  if (!AOffsetValueSecond.IsEmpty())
    is = CellIndexWithOffsetOnValue(*c.SecondContainer(), ASecondLevel, AOffsetSecondLevel, is,
                                    AOffsetValueSecond);
  if (ib < 0 || is < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ib, is, AMeasureIndex,
                           ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
}

plat::Variant TplxSlice::GetMeasureValueBSOnWayValues(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
    bool AUseWayOnBaseLevel, bool AUseWayOnSecondLevel,
    const std::vector<plat::Variant>& AWayValuesBase,
    const std::vector<plat::Variant>& AWayValuesSecond) const {
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  if (c.IsCleared()) return {};
  std::int16_t b = ABaseLevel;
  std::int16_t s = ASecondLevel;
  std::int32_t ib = AIndexInBaseLevel;
  std::int32_t is = AIndexInSecondLevel;
  if (AUseWayOnBaseLevel) {
    ib = CellIndexWithValues(*c.BaseContainer(), AWayValuesBase);
    b = static_cast<std::int16_t>(static_cast<std::int32_t>(AWayValuesBase.size()) - 1);
  }
  if (AUseWayOnSecondLevel) {
    is = CellIndexWithValues(*c.SecondContainer(), AWayValuesSecond);
    s = static_cast<std::int16_t>(static_cast<std::int32_t>(AWayValuesSecond.size()) - 1);
  }
  if (ib < 0 || is < 0 || b >= c.BaseContainer()->GetLevelCount() ||
      s >= c.SecondContainer()->GetLevelCount())
    return {};
  return GetMeasureValueBS(b, s, ib, is, AMeasureIndex, ABaseAdditionalTotalIndex,
                           ASecondAdditionalTotalIndex);
}

namespace {

// The deepest level of each axis whose field is named (-1 when none),
// capped at the cell's levels.
void TargetLevels(const TplxAxisContainer& ABase, const TplxAxisContainer& ASecond,
                  const std::string& ANames, std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                  std::int16_t& ABaseTarget, std::int16_t& ASecondTarget) {
  ABaseTarget = -1;
  ASecondTarget = -1;
  auto indexOf = [](const TplxAxisContainer& AAxis, const std::string& AName) {
    for (std::int32_t i = 0; i < AAxis.Fields()->Count(); ++i)
      if (AAxis.Fields()->Items(i)->Name() == AName) return i;
    return -1;
  };
  std::size_t start = 0;
  while (start <= ANames.size()) {
    std::size_t end = ANames.find(',', start);
    if (end == std::string::npos) end = ANames.size();
    const std::string name(plxTrim(std::string_view(ANames).substr(start, end - start)));
    start = end + 1;
    if (name.empty()) continue;
    if (const std::int32_t i = indexOf(ABase, name); i >= 0)
      ABaseTarget = std::max<std::int16_t>(ABaseTarget, static_cast<std::int16_t>(i));
    else if (const std::int32_t j = indexOf(ASecond, name); j >= 0)
      ASecondTarget = std::max<std::int16_t>(ASecondTarget, static_cast<std::int16_t>(j));
  }
  ABaseTarget = std::min(ABaseTarget, ABaseLevel);
  ASecondTarget = std::min(ASecondTarget, ASecondLevel);
}

// The ancestor at ATarget of node AIndex of ALevel; -1 off the tree.
std::int32_t Ancestor(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
                      std::int16_t ATarget) {
  if (!NodeInLevel(AAxis, ALevel, AIndex)) return -1;
  for (std::int16_t l = ALevel; l > ATarget; --l) AIndex = ParentOf(AAxis, l, AIndex);
  return AIndex;
}

}  // namespace

plat::Variant TplxSlice::GetMeasureTotalValueForDimsBS(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
    const std::string& ADimNames) const {
  return GetMeasureTotalValueForDimsBSOffset(ABaseLevel, ASecondLevel, AIndexInBaseLevel,
                                             AIndexInSecondLevel, AMeasureIndex,
                                             ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex,
                                             ADimNames, ABaseLevel, ASecondLevel, 0, 0, false);
}

plat::Variant TplxSlice::GetMeasureTotalValueForDimsBSOffset(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
    const std::string& ADimNames, std::int16_t AOffsetBaseLevel, std::int16_t AOffsetSecondLevel,
    std::int32_t AOffsetBase, std::int32_t AOffsetSecond, bool AThrough) const {
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  if (c.IsCleared() || ABaseAdditionalTotalIndex >= 0 || ASecondAdditionalTotalIndex >= 0)
    return {};
  const TplxAxisContainer& base = *c.BaseContainer();
  const TplxAxisContainer& second = *c.SecondContainer();
  std::int16_t b = -1;
  std::int16_t s = -1;
  TargetLevels(base, second, ADimNames, ABaseLevel, ASecondLevel, b, s);
  std::int32_t ib = AIndexInBaseLevel;
  std::int32_t is = AIndexInSecondLevel;
  // An axis that moves keeps its own level.
  auto move = [&](const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int16_t ATarget,
                  std::int16_t AOffsetLevel, std::int32_t& AIndex, std::int32_t AOffset) {
    if (AOffset == 0) return true;
    if (ATarget != ALevel) return false;
    AIndex = AThrough && AOffsetLevel == ALevel
                 ? CellIndexWithOffsetThrough(AAxis, ALevel, AIndex, AOffset)
                 : CellIndexWithOffset(AAxis, ALevel, AOffsetLevel, AIndex, AOffset);
    return AIndex >= 0;
  };
  if (!move(base, ABaseLevel, b, AOffsetBaseLevel, ib, AOffsetBase) ||
      !move(second, ASecondLevel, s, AOffsetSecondLevel, is, AOffsetSecond))
    return {};
  ib = Ancestor(base, ABaseLevel, ib, b);
  is = Ancestor(second, ASecondLevel, is, s);
  if (ib < 0 || is < 0) return {};
  return GetMeasureValueBS(b, s, ib, is, AMeasureIndex, -1, -1);
}
