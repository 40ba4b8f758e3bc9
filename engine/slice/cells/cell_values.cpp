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

// An axis without cells has no valid level, not even -1.
bool LevelInTree(const TplxAxisContainer& AAxis, std::int16_t ALevel) {
  return AAxis.CellsCount() > 0 && ALevel >= -1 && ALevel < AAxis.GetLevelCount();
}

// The level test must stay first, because AxisTree is asked for ALevel right after it.
bool NodeInLevel(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex) {
  return LevelInTree(AAxis, ALevel) && AIndex >= 0 && AIndex < AAxis.AxisTree(ALevel).Count;
}

// Does no range check itself: the caller must have a node that exists in ALevel. The result is an
// index in the level above, ALevel - 1.
std::int32_t ParentOf(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex) {
  return AAxis.AxisTree(ALevel).Nodes[static_cast<TIndex>(AIndex)].IndParent;
}

}  // namespace

// ---------------------------------------------------------------- shifted cells

plat::Variant TplxSlice::GetMeasureValueBSWOffsetThrough(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
    std::int32_t AOffsetBase, std::int32_t AOffsetSecond) const {
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  // The axis containers are asked for shifted indexes below, so a cleared matrix has to leave
  // before that.
  if (c.IsCleared()) return {};
  std::int32_t ib = AIndexInBaseLevel;
  std::int32_t is = AIndexInSecondLevel;
  // A zero offset keeps the index as given without asking the axis; GetMeasureValueBS still checks
  // it. The two axes move independently, so one call can shift both.
  if (AOffsetBase != 0)
    ib = c.BaseContainer()->CellIndexWithOffsetThrough(ABaseLevel, ib, AOffsetBase);
  if (AOffsetSecond != 0)
    is = c.SecondContainer()->CellIndexWithOffsetThrough(ASecondLevel, is, AOffsetSecond);
  // A negative index stands for no such cell, whether the shift produced it or the caller passed
  // it in.
  if (ib < 0 || is < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ib, is, AMeasureIndex,
                           ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
}

// Works like the shift above, but each axis also gets an offset level, which the axis uses in
// finding the target node. The result stays on the cell's own levels, with only the two node
// indexes changed.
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
    ib = c.BaseContainer()->CellIndexWithOffset(ABaseLevel, AOffsetBaseLevel, ib, AOffsetBase);
  if (AOffsetSecond != 0)
    is = c.SecondContainer()->CellIndexWithOffset(ASecondLevel, AOffsetSecondLevel, is,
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
  // The move is given by a value instead of a count, so an unassigned value takes the part that
  // offset 0 has in the other shifts and leaves the axis where it is.
  if (!AOffsetValueBase.IsEmpty())
    ib = c.BaseContainer()->CellIndexWithOffsetOnValue(ABaseLevel, AOffsetBaseLevel, ib,
                                                       AOffsetValueBase);
  if (!AOffsetValueSecond.IsEmpty())
    is = c.SecondContainer()->CellIndexWithOffsetOnValue(ASecondLevel, AOffsetSecondLevel, is,
                                                         AOffsetValueSecond);
  if (ib < 0 || is < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ib, is, AMeasureIndex,
                           ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
}

// Replaces the position on one or both axes by a path of values from the top level down. An axis
// whose flag is off keeps the level and index passed in, and its way values are ignored.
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
    ib = c.BaseContainer()->CellIndexWithValues(AWayValuesBase);
    // The path length fixes the level: three values address level 2, one value level 0, and an
    // empty path level -1, the grand total. The cast to a signed type comes before the subtraction
    // so that an empty path gives -1.
    b = static_cast<std::int16_t>(static_cast<std::int32_t>(AWayValuesBase.size()) - 1);
  }
  if (AUseWayOnSecondLevel) {
    is = c.SecondContainer()->CellIndexWithValues(AWayValuesSecond);
    s = static_cast<std::int16_t>(static_cast<std::int32_t>(AWayValuesSecond.size()) - 1);
  }
  // A path with more values than the axis has levels is refused here along with a path that found
  // no node.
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
  // Compares names exactly and returns the first match, which also serves as the level number of
  // that field.
  auto indexOf = [](const TplxAxisContainer& AAxis, const std::string& AName) {
    for (std::int32_t i = 0; i < AAxis.Fields()->Count(); ++i)
      if (AAxis.Fields()->Items(i)->Name() == AName) return i;
    return -1;
  };
  std::size_t start = 0;
  // The test includes the end of the string, so a last empty piece is visited and then skipped.
  // "Year, Month" has 11 characters: the first piece ends at 4, the second runs from 5 to 11 and
  // is trimmed, and start becomes 12, which ends the loop.
  while (start <= ANames.size()) {
    std::size_t end = ANames.find(',', start);
    if (end == std::string::npos) end = ANames.size();
    const std::string name(plxTrim(std::string_view(ANames).substr(start, end - start)));
    start = end + 1;
    if (name.empty()) continue;
    // The base axis is searched first, and the second axis only for a name not found there; a name
    // on neither is ignored. Taking the maximum makes the order of names irrelevant: fields 0 and
    // 2 give target 2, and level 1 between them is kept though it was not named.
    if (const std::int32_t i = indexOf(ABase, name); i >= 0)
      ABaseTarget = std::max<std::int16_t>(ABaseTarget, static_cast<std::int16_t>(i));
    else if (const std::int32_t j = indexOf(ASecond, name); j >= 0)
      ASecondTarget = std::max<std::int16_t>(ASecondTarget, static_cast<std::int16_t>(j));
  }
  // A target below the cell cannot be reached by climbing, so a cell at level 1 with field 3 named
  // stays at level 1.
  ABaseTarget = std::min(ABaseTarget, ABaseLevel);
  ASecondTarget = std::min(ASecondTarget, ASecondLevel);
}

// The ancestor at ATarget of node AIndex of ALevel; -1 off the tree.
std::int32_t Ancestor(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
                      std::int16_t ATarget) {
  // The starting node is checked once; after that the loop follows parent links without further
  // tests.
  if (!NodeInLevel(AAxis, ALevel, AIndex)) return -1;
  // From level 3 to target 1 the loop takes two steps, at levels 3 and 2. With the target equal to
  // ALevel it does not run and the node itself is returned.
  for (std::int16_t l = ALevel; l > ATarget; --l) AIndex = ParentOf(AAxis, l, AIndex);
  return AIndex;
}

}  // namespace

// The total over the axes rolled up to the named fields. For a cell at level 2 of a base axis
// Year, Quarter, Month, the name "Year" gives base level 0 and second level -1: the year's total
// across the whole second axis. Both offsets are 0, so nothing is shifted.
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
  // Rolled-up totals exist for plain cells alone, so a request with an additional total reads as
  // unassigned.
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
    // An axis without an offset succeeds unchanged, even when it will be rolled up afterwards.
    if (AOffset == 0) return true;
    if (ATarget != ALevel) return false;
    // Shifting through applies when the offset level is the cell's own level; with another offset
    // level the plain shift is used in spite of AThrough.
    AIndex = AThrough && AOffsetLevel == ALevel
                 ? AAxis.CellIndexWithOffsetThrough(ALevel, AIndex, AOffset)
                 : AAxis.CellIndexWithOffset(ALevel, AOffsetLevel, AIndex, AOffset);
    return AIndex >= 0;
  };
  if (!move(base, ABaseLevel, b, AOffsetBaseLevel, ib, AOffsetBase) ||
      !move(second, ASecondLevel, s, AOffsetSecondLevel, is, AOffsetSecond))
    return {};
  // Climbing follows the shift, so each index is brought to the level read below. An axis that
  // moved has its target at its own level, and for it this step just checks the node.
  ib = Ancestor(base, ABaseLevel, ib, b);
  is = Ancestor(second, ASecondLevel, is, s);
  if (ib < 0 || is < 0) return {};
  // The levels are now the targets b and s, and the indexes belong to them; mixing in the original
  // levels would address other nodes.
  return GetMeasureValueBS(b, s, ib, is, AMeasureIndex, -1, -1);
}
