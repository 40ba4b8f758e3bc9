/*
 * Keeps the bookkeeping of an axis's value tree consistent: it resets the tree, looks up nodes
 * with range checks, places the measures level and re-derives the slot counts and counters that
 * depend on it. The methods share FSourceTreeLevels, where entry 0 is the grand total. After a
 * measures change, ResetLevelsType places the measures level first, then takes each level through
 * slot counts, reallocation and recounting. RecalcLevelPosTypes does similar work from the
 * measures level already set, and reallocates just the levels whose counts differ.
 */
#include "engine/slice/axes/axis_source_tree.h"

#include <array>

#include "engine/cube/base/index.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

using TIndex = std::size_t;

void AndAll(TplxNodeStates& AStates, std::uint8_t AMask) {
  for (std::vector<std::uint8_t>& slot : AStates)
    for (std::uint8_t& b : slot) b &= AMask;
}

// Counts bytes, not nodes: a node with the bit set in two slots adds 2.
std::int32_t CountBits(const TplxNodeStates& AStates, std::uint8_t ABit) {
  std::int32_t n = 0;
  for (const std::vector<std::uint8_t>& slot : AStates)
    for (std::uint8_t b : slot)
      if (b & ABit) ++n;
  return n;
}

}  // namespace

TplxAxisSourceTree::TplxAxisSourceTree(TplxAxisContainer* AAxisContainer)
    : FAxisContainer(AAxisContainer) {
  // Creates the grand-total entry at once, since GrandTotalNode reads it without a check even
  // before the first fill.
  ClearTree();
}

TplxAxisSourceTree::~TplxAxisSourceTree() = default;

void TplxAxisSourceTree::ClearTree() {
  FSourceTreeLevels.assign(1, _plxSourceTreeLevel{});
  // The grand-total node stays as a zeroed holder without children.
  FSourceTreeLevels[0].Nodes.assign(1, _plxSourceTreeNode{});
  FSourceTreeLevels[0].GoodCounts.assign(1, 0);
  FSourceTreeLevels[0].FFullNodeCount = 1;
  FSourceTreeLevels[0].FGoodNodeCount = 1;
  FRecordLeaves.clear();
  // clear() alone would keep the capacity; the record arrays can be large, so their memory is
  // given back too.
  FRecordLeaves.shrink_to_fit();
  FRecords.clear();
  FRecords.shrink_to_fit();
  FFieldIndexOfLevel.clear();
  FLevelCount = 0;
  FGoodRecordCount = 0;
  FFullRecordCount = 0;
  FMeasuresCount = 0;
  FMeasuresLevel = -1;
  AFilled = false;
}

const _plxSourceTreeNode* TplxAxisSourceTree::Node(std::int16_t ALevel,
                                                   std::int32_t AIndexInProp) const {
  // Level -1 is valid and is the only one left after ClearTree, when FLevelCount is 0.
  if (ALevel < -1 || ALevel >= FLevelCount) return nullptr;
  const _plxSourceTreeLevel& level = SourceTreeLevel(ALevel);
  if (AIndexInProp < 0 || AIndexInProp >= static_cast<std::int32_t>(level.Nodes.size()))
    return nullptr;
  return &level.Nodes[ToIndex(AIndexInProp)];
}

bool TplxAxisSourceTree::TopNCheck() const {
  for (std::int16_t k = 0; k < FLevelCount; ++k)
    if (SourceTreeLevel(k).FTopNCheck) return true;
  return false;
}

void TplxAxisSourceTree::CalcMeasuresLevel(bool ASubGroupRule) {
  const TplxMeasuresContainer* measures = FAxisContainer->Slice()->MeasuresContainer();
  if (measures == nullptr || measures->Container() != FAxisContainer) {
    FMeasuresLevel = -1;
    FMeasuresCount = 0;
    return;
  }
  const std::int16_t position = measures->Position();
  // With 3 levels, position 3 is real and puts the measures below the last level, while -1 or 5
  // falls back to 3.
  const bool real = position != -1 && position <= FLevelCount;
  FMeasuresLevel = real ? position : static_cast<std::int16_t>(FLevelCount);
  // Measures never separate a group level from its sub-group level.
  if (ASubGroupRule && real && position < FLevelCount &&
      SourceTreeLevel(position).FLevelType == plATLT_SubGroup)
    FMeasuresLevel = static_cast<std::int16_t>(position + 1);
  FMeasuresCount = measures->GetCount();
}

void TplxAxisSourceTree::RecountLevel(_plxSourceTreeLevel& ALevel) {
  // FPropMeasures takes no part in the hidden count.
  ALevel.FHiddenCount = CountBits(ALevel.FPropSelf, stHidden) +
                        CountBits(ALevel.FPropTotalSelf, stHidden) +
                        CountBits(ALevel.FPropAdditionalTotalSelf, stHidden);
  if (ALevel.FLevelType == plATLT_HasGroup)
    ALevel.FGroupExpandedCount = CountBits(ALevel.FPropSelf, stGExpanded);
}

void TplxAxisSourceTree::ResetLevelsType() {
  if (!AFilled) return;
  CalcMeasuresLevel(true);
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    // SetLevelPropCounts zeroes both node counts, and the reallocation sizes its arrays by
    // FFullNodeCount, so they are saved here and restored in between.
    const std::int32_t good = level.FGoodNodeCount;
    const std::int32_t full = level.FFullNodeCount;
    // Must be read before the reallocation, which may create the first slots.
    const bool hadSlots = !level.FPropSelf.empty();
    SetLevelPropCounts(k);
    level.FGoodNodeCount = good;
    level.FFullNodeCount = full;
    ReallocMemForLevelPropDetail(level, level);
    RecountLevel(level);
    SettleCollapsed(k, !hadSlots);
  }
}

const TplxSliceField* TplxAxisSourceTree::SliceFieldOfLevel(std::int16_t ALevel) const {
  if (ALevel < 0 || ALevel >= FLevelCount) return nullptr;
  // The stored index may lie outside the current field list, in which case the caller gets null.
  const std::int32_t index = FFieldIndexOfLevel[ToIndex(ALevel)];
  const TplxAxisFields* fields = FAxisContainer->Fields();
  return index >= 0 && index < fields->Count() ? fields->Items(index)->SliceField() : nullptr;
}

void TplxAxisSourceTree::SettleCollapsed(std::int16_t ALevel, bool AFromField) {
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevel);
  if (AFromField && ALevel >= 0) {
    // Slots that are new to a level without any take the state its field
    // was given meanwhile.
    const TplxSliceField* field = SliceFieldOfLevel(ALevel);
    // A group level and its sub-group level read separate flags; without a field the slots become
    // expanded.
    const bool collapsed =
        field != nullptr &&
        (level.FLevelType == plATLT_SubGroup ? field->CollapsedSubGroup() : field->Collapsed());
    for (std::vector<std::uint8_t>& slot : level.FPropSelf)
      for (std::uint8_t& state : slot) SetCollapsedBit(state, collapsed);
  }
  // The count covers the slots the level has now.
  const std::int32_t slots =
      std::min<std::int32_t>(level.FCanCollapseNodeMultiplier, level.FPropSelfCount);
  level.FCollapsedNodeCount = 0;
  for (TIndex p = 0; p < level.GoodCounts.size(); ++p) {
    // Nodes without good records keep their collapsed bit but are not counted. Three good nodes
    // collapsed in both of two slots give 6.
    if (level.GoodCounts[p] <= 0) continue;
    for (std::int32_t j = 0; j < slots; ++j)
      if (level.FPropSelf[ToIndex(j)][p] & stDimCollapsed) ++level.FCollapsedNodeCount;
  }
}

void TplxAxisSourceTree::RecalcLevelPosTypes() {
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    const std::int32_t good = level.FGoodNodeCount, full = level.FFullNodeCount;
    const auto counts = [](const _plxSourceTreeLevel& L) {
      return std::array<std::int32_t, 5>{L.FPropSelfCount, L.FPropTotalSelfCount,
                                         L.FPropAdditionalTotalSelfCount, L.FPropMeasuresCount,
                                         L.FSizeCount};
    };
    const auto before = counts(level);
    const bool hadSlots = !level.FPropSelf.empty();
    SetLevelPropCounts(k);
    level.FGoodNodeCount = good;
    level.FFullNodeCount = full;
    // Equal counts mean the arrays still fit; skipping the reallocation also preserves the level's
    // user-set sizes, which it would reset.
    if (counts(level) == before) continue;
    ReallocMemForLevelPropDetail(level, level);
    SettleCollapsed(k, !hadSlots);
  }
}

// Bits set in AMask survive: with 239, a byte of 18 (visible and hidden) becomes 2. Sizes are
// untouched.
void TplxAxisSourceTree::ClearPropertiesByMask(std::uint8_t AMask) {
  for (_plxSourceTreeLevel& level : FSourceTreeLevels) {
    AndAll(level.FPropSelf, AMask);
    AndAll(level.FPropTotalSelf, AMask);
    AndAll(level.FPropAdditionalTotalSelf, AMask);
    AndAll(level.FPropMeasures, AMask);
  }
}
