// The state and size slots of an axis's value-tree levels: how many each
// level has for its place relative to the measures, their per-node arrays,
// and their moves when nodes are replaced or measures reordered.

#include <algorithm>

#include "engine/cube/base/index.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"

namespace {

using TIndex = std::size_t;

// Adapts a slot list to ACount slots of ANodes entries: surplus slots go, new
// ones copy slot 0 (zero without one).
template <class T>
void ResizeSlots(std::vector<std::vector<T>>& ASlots, std::int32_t ACount, std::int32_t ANodes) {
  // The old count is kept because resize changes it: it tells apart copies of slot 0 from zeroed
  // slots. Existing slots keep their length, so ANodes matters only when there were none.
  const TIndex old = ASlots.size();
  ASlots.resize(ToIndex(ACount));
  for (TIndex j = old; j < ASlots.size(); ++j) {
    if (old > 0)
      ASlots[j] = ASlots[0];
    else
      ASlots[j].assign(ToIndex(ANodes), T{});
  }
}

// Replaces entries [AStart, AStart + AOld) of every slot by ANew entries:
// zero when the run grows, the first entries of the old run otherwise.
template <class T>
void ReplaceRun(std::vector<std::vector<T>>& ASlots, std::int32_t ANew, std::int32_t AOld,
                std::int32_t AStart) {
  for (std::vector<T>& slot : ASlots) {
    const auto start = slot.begin() + AStart;
    if (ANew > AOld) {
      // With AStart 2, one old entry and four new ones, three are inserted at 3 and entries 2 to 5
      // are zeroed. The fill starts from begin() again since the insertion may invalidate start.
      slot.insert(start + AOld, ToIndex(ANew - AOld), T{});
      std::fill(slot.begin() + AStart, slot.begin() + AStart + ANew, T{});
    } else {
      // Going from four entries to one at AStart 2 erases 3 to 5 and keeps entry 2. With equal
      // counts the range is empty and the old values stay.
      slot.erase(start + ANew, start + AOld);
    }
  }
}

// Moves the block of A slots of measure AFrom to the place of measure ATo,
// the blocks between moving by one toward AFrom.
template <class T>
void MoveSlotBlock(std::vector<std::vector<T>>& ASlots, std::int32_t AFrom, std::int32_t ATo,
                   std::int32_t A) {
  const auto size = static_cast<std::int32_t>(ASlots.size());
  // A list too short to hold both blocks is left alone, which also covers levels whose slots have
  // been freed.
  if (A <= 0 || AFrom == ATo || (std::max(AFrom, ATo) + 1) * A > size) return;
  const auto at = [&](std::int32_t ASlot) { return ASlots.begin() + ASlot; };
  // Slots a b c d with A = 1 become b c a d when 0 moves to 2, and c a b d when 2 moves to 0. With
  // A = 2, moving 0 to 1 gives c d a b.
  if (AFrom < ATo)
    std::rotate(at(AFrom * A), at(AFrom * A + A), at(ATo * A + A));
  else
    std::rotate(at(ATo * A), at(AFrom * A), at(AFrom * A + A));
}

}  // namespace

// Classifies a level by whether it is the last one and where it stands to the measures. The base
// level is the one directly above them, m - 1. With three levels and m = 2, level 0 is high, level
// 1 is the base and level 2 is last.
TplxAxisTreeLevelPosType TplxAxisSourceTree::CalcLevelPosType(std::int16_t ALevelIndex) const {
  const std::int32_t n = FLevelCount;
  const std::int32_t m = FMeasuresLevel;
  // Without fields the grand total is the only level, so it is the last one and, with measures,
  // the base as well.
  if (n == 0) return m == -1 ? plATLPT_WOMeasures_LastLevel : plATLPT_WMeasures_BaseLevel_LastLevel;
  const bool last = ALevelIndex == n - 1;
  if (m == -1) return last ? plATLPT_WOMeasures_LastLevel : plATLPT_WOMeasures_NotLastLevel;
  // Also true for the grand total: with measures on top, m is 0 and the base level is -1.
  if (ALevelIndex == m - 1)
    return last ? plATLPT_WMeasures_BaseLevel_LastLevel : plATLPT_WMeasures_BaseLevel_NotLastLevel;
  if (last) return plATLPT_WMeasures_NotBaseLevel_LastLevel;
  return ALevelIndex < m - 1 ? plATLPT_WMeasures_NotBaseLevel_High_NotLastLevel
                             : plATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel;
}

// Works out how many slots a level needs, without allocating them. It also sets the node counts to
// 0, so a caller that wants to keep those must set them afterwards.
void TplxAxisSourceTree::SetLevelPropCounts(std::int16_t ALevelIndex) {
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevelIndex);
  level.FLevelPosType = CalcLevelPosType(ALevelIndex);
  const std::int32_t m = FMeasuresCount;
  const std::int32_t a = FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(ALevelIndex);
  // The tables hold codes: 2, 3 and 4 stand for the measures, the additional totals and their
  // product, and any other value is the count itself. With 3 measures and 2 additional totals they
  // give 3, 2 and 6.
  auto count = [&](std::uint8_t ACode) -> std::int32_t {
    switch (ACode) {
      case 2:
        return m;
      case 3:
        return a;
      case 4:
        return m * a;
      default:
        return ACode;
    }
  };
  const auto t = static_cast<TIndex>(level.FLevelPosType);
  level.FPropSelfCount = static_cast<std::int16_t>(count(cplSelfPropertiesArrayCount[t]));
  level.FPropTotalSelfCount = static_cast<std::int16_t>(count(cplTotalSelfPropertiesArrayCount[t]));
  level.FPropAdditionalTotalSelfCount =
      static_cast<std::int16_t>(count(cplAdditionalTotalSelfPropertiesArrayCount[t]));
  level.FPropMeasuresCount = static_cast<std::int16_t>(count(cplMeasuresPropertiesArrayCount[t]));
  level.FCanCollapseNodeMultiplier = count(cplCanCollapseMultiplier[t]);
  // Sizes are kept per measure only from two measures on; otherwise one slot serves the level.
  level.FSizeCount = static_cast<std::int16_t>(m >= 2 ? m : 1);
  level.FGoodNodeCount = 0;
  level.FFullNodeCount = 0;
}

// Creates the slots as empty arrays, dropping their old contents. It needs the counts from
// SetLevelPropCounts, and GetMemForLevelPropDetail gives the arrays their length once the nodes
// are known.
void TplxAxisSourceTree::GetMemForLevelProp(_plxSourceTreeLevel& ALevel) {
  ALevel.FPropSelf.assign(ToIndex(ALevel.FPropSelfCount), {});
  ALevel.FPropTotalSelf.assign(ToIndex(ALevel.FPropTotalSelfCount), {});
  ALevel.FPropAdditionalTotalSelf.assign(ToIndex(ALevel.FPropAdditionalTotalSelfCount), {});
  ALevel.FPropMeasures.assign(ToIndex(ALevel.FPropMeasuresCount), {});
  ALevel.FWidths.assign(ToIndex(ALevel.FSizeCount), {});
  ALevel.FHeights.assign(ToIndex(ALevel.FSizeCount), {});
  ALevel.FAdditionalTotalWidths.assign(ToIndex(ALevel.FPropAdditionalTotalSelfCount), {});
  ALevel.FAdditionalTotalHeights.assign(ToIndex(ALevel.FPropAdditionalTotalSelfCount), {});
}

// Gives each slot one entry per node, copied from the same slot of the source level or zero
// without a source.
void TplxAxisSourceTree::GetMemForLevelPropDetail(_plxSourceTreeLevel& ATarget,
                                                  const _plxSourceTreeLevel* ASource) {
  const TIndex n = ToIndex(ATarget.FFullNodeCount);
  auto fill = [n](auto& ASlots, const auto* ASourceSlots) {
    for (TIndex j = 0; j < ASlots.size(); ++j) {
      // A source slot is used only if it covers the same number of nodes, as its entries are
      // matched by node position.
      if (ASourceSlots != nullptr && j < ASourceSlots->size() && (*ASourceSlots)[j].size() == n)
        ASlots[j] = (*ASourceSlots)[j];
      else
        ASlots[j].assign(n, 0);
    }
  };
  fill(ATarget.FPropSelf, ASource ? &ASource->FPropSelf : nullptr);
  fill(ATarget.FPropTotalSelf, ASource ? &ASource->FPropTotalSelf : nullptr);
  fill(ATarget.FPropAdditionalTotalSelf, ASource ? &ASource->FPropAdditionalTotalSelf : nullptr);
  fill(ATarget.FPropMeasures, ASource ? &ASource->FPropMeasures : nullptr);
  fill(ATarget.FWidths, ASource ? &ASource->FWidths : nullptr);
  fill(ATarget.FHeights, ASource ? &ASource->FHeights : nullptr);
  fill(ATarget.FAdditionalTotalWidths, ASource ? &ASource->FAdditionalTotalWidths : nullptr);
  fill(ATarget.FAdditionalTotalHeights, ASource ? &ASource->FAdditionalTotalHeights : nullptr);
}

// Adapts a level whose slot counts changed while its nodes did not. States survive, and added
// slots start as copies of slot 0, so a new measure takes over the state of the first.
void TplxAxisSourceTree::ReallocMemForLevelPropDetail(_plxSourceTreeLevel& ATarget,
                                                      const _plxSourceTreeLevel& /*ASource*/) {
  const std::int32_t n = ATarget.FFullNodeCount;
  ResizeSlots(ATarget.FPropSelf, ATarget.FPropSelfCount, n);
  ResizeSlots(ATarget.FPropTotalSelf, ATarget.FPropTotalSelfCount, n);
  ResizeSlots(ATarget.FPropAdditionalTotalSelf, ATarget.FPropAdditionalTotalSelfCount, n);
  ResizeSlots(ATarget.FPropMeasures, ATarget.FPropMeasuresCount, n);
  // Sizes do not survive a change of slot counts.
  for (TplxNodeSizes* sizes : {&ATarget.FWidths, &ATarget.FHeights}) {
    sizes->assign(ToIndex(ATarget.FSizeCount), std::vector<std::int16_t>(ToIndex(n), 0));
  }
  for (TplxNodeSizes* sizes : {&ATarget.FAdditionalTotalWidths, &ATarget.FAdditionalTotalHeights}) {
    sizes->assign(ToIndex(ATarget.FPropAdditionalTotalSelfCount),
                  std::vector<std::int16_t>(ToIndex(n), 0));
  }
}

// Keeps the state and size arrays in step when a run of nodes is replaced; the caller splices
// Nodes and GoodCounts itself with the same start and counts.
void TplxAxisSourceTree::ReallocMemForLevelPropDetailNewCount(_plxSourceTreeLevel& ALevel,
                                                              std::int32_t ANewCount,
                                                              std::int32_t AOldCount,
                                                              std::int32_t AStartIndex) {
  ReplaceRun(ALevel.FPropSelf, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FPropTotalSelf, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FPropAdditionalTotalSelf, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FPropMeasures, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FWidths, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FHeights, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FAdditionalTotalWidths, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FAdditionalTotalHeights, ANewCount, AOldCount, AStartIndex);
  // Adjusted by the difference, so it must run exactly once per replaced run: 10 nodes with 2
  // replaced by 5 become 13.
  ALevel.FFullNodeCount += ANewCount - AOldCount;
}

// Drops the slots but leaves the counts of the level as they were, so the counts alone do not show
// that the arrays exist.
void TplxAxisSourceTree::FreeMemForLevelProp(_plxSourceTreeLevel& ALevel) {
  for (TplxNodeStates* states : {&ALevel.FPropSelf, &ALevel.FPropTotalSelf,
                                 &ALevel.FPropAdditionalTotalSelf, &ALevel.FPropMeasures})
    states->clear();
  for (TplxNodeSizes* sizes : {&ALevel.FWidths, &ALevel.FHeights, &ALevel.FAdditionalTotalWidths,
                               &ALevel.FAdditionalTotalHeights})
    sizes->clear();
}

// Reorders the slots after a measure moved, so that each measure keeps its states and sizes.
// Indexes out of range, or fewer than two measures, change nothing.
void TplxAxisSourceTree::MoveMeasureSlots(std::int16_t AFromIndex, std::int16_t AToIndex) {
  const std::int32_t m = FMeasuresCount;
  if (m < 2 || AFromIndex == AToIndex || AFromIndex < 0 || AToIndex < 0 || AFromIndex >= m ||
      AToIndex >= m)
    return;
  // Starts at -1 because the grand total has slots per measure too.
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    for (TplxNodeStates* states : {&level.FPropSelf, &level.FPropTotalSelf, &level.FPropMeasures})
      if (static_cast<std::int32_t>(states->size()) == m)
        MoveSlotBlock(*states, AFromIndex, AToIndex, 1);
    if (level.FSizeCount > 1) {
      MoveSlotBlock(level.FWidths, AFromIndex, AToIndex, 1);
      MoveSlotBlock(level.FHeights, AFromIndex, AToIndex, 1);
    }
    const std::int32_t a = FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(k);
    // Additional totals lie in blocks of a slots per measure: with 3 measures and a = 2, measure 1
    // owns slots 2 and 3. If the level's count is not m * a, they are not kept per measure and
    // stay put.
    if (a > 0 && level.FPropAdditionalTotalSelfCount == m * a) {
      MoveSlotBlock(level.FPropAdditionalTotalSelf, AFromIndex, AToIndex, a);
      MoveSlotBlock(level.FAdditionalTotalWidths, AFromIndex, AToIndex, a);
      MoveSlotBlock(level.FAdditionalTotalHeights, AFromIndex, AToIndex, a);
    }
  }
}
