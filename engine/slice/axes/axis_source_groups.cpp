// Value groups on an axis's value tree: the sub-group level below a group
// level, and the expansion of a group node into its members.

#include <algorithm>

#include "engine/cube/base/index.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/slice/slice.h"

namespace {

using TIndex = std::size_t;

}  // namespace

// ---------------------------------------------------------------- groups

bool TplxAxisSourceTree::GSubLevelVisible(std::int16_t ALevel) const {
  return ALevel >= 0 && ALevel < FLevelCount && SourceTreeLevel(ALevel).FGSubLevelVisible;
}

// Returns true only if a level was really added or removed. Deeper levels then have new indexes,
// and references to levels taken before the call may no longer be valid.
bool TplxAxisSourceTree::SetSubGroupVisible(std::int16_t ALevelIndex, bool AValue) {
  if (ALevelIndex < 0 || ALevelIndex >= FLevelCount) return false;
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevelIndex);
  if (level.FLevelType != plATLT_HasGroup || level.FGSubLevelVisible == AValue) return false;
  if (AValue) {
    InsertSubLevel(ALevelIndex);
  } else {
    DeleteSubLevel(ALevelIndex);
  }
  return true;
}

// Puts a level right below a group level without changing what any node holds: the new level takes
// over the children, and each main node gets a single child at its own position.
void TplxAxisSourceTree::InsertSubLevel(std::int16_t AMainLevelIndex) {
  // Level L is stored at index L + 1, so the level after it goes to L + 2: below level 1 the new
  // one lands at index 3.
  const auto at = ToIndex(AMainLevelIndex) + 2;
  FSourceTreeLevels.insert(FSourceTreeLevels.begin() + static_cast<std::ptrdiff_t>(at),
                           _plxSourceTreeLevel{});
  // The sub-level belongs to the same field as its main level, hence the repeated field index.
  FFieldIndexOfLevel.insert(
      FFieldIndexOfLevel.begin() + static_cast<std::ptrdiff_t>(AMainLevelIndex) + 1,
      FFieldIndexOfLevel[ToIndex(AMainLevelIndex)]);
  ++FLevelCount;
  // Measures that stood below the group level are now one level further down.
  if (FMeasuresLevel > AMainLevelIndex) ++FMeasuresLevel;
  // Both references are taken after the insertion, which may move the whole list of levels.
  _plxSourceTreeLevel& main = SourceTreeLevel(AMainLevelIndex);
  _plxSourceTreeLevel& sub = SourceTreeLevel(static_cast<std::int16_t>(AMainLevelIndex + 1));
  sub.FLevelType = plATLT_SubGroup;
  // Runs after FLevelCount and FMeasuresLevel are updated, since the slot counts depend on both,
  // and before the node counts are copied, since it sets them to 0.
  SetLevelPropCounts(static_cast<std::int16_t>(AMainLevelIndex + 1));
  sub.FGoodNodeCount = main.FGoodNodeCount;
  sub.FFullNodeCount = main.FFullNodeCount;
  sub.FUseCollapsedFromSliceField = false;
  GetMemForLevelProp(sub);
  // Copies the main level's states and sizes slot by slot, with zeros where the sub-level has more
  // slots than the main one.
  GetMemForLevelPropDetail(sub, &main);
  // Every node gets one child: itself as an empty-value node.
  sub.Nodes = main.Nodes;
  sub.GoodCounts = main.GoodCounts;
  for (TIndex i = 0; i < main.Nodes.size(); ++i) {
    _plxSourceTreeNode& node = main.Nodes[i];
    sub.Nodes[i].NodeType = plATNT_EmptyValue;
    sub.Nodes[i].Parent = static_cast<std::int32_t>(i);
    // A node with First 7, Count 3 and 2 good children passes these to its copy, and itself
    // becomes First i, Count 1 with 1 good child. Nodes further down keep their Parent, as the
    // copy has the same index.
    node.Count = 1;
    node.First = static_cast<std::int32_t>(i);
    main.GoodCounts[i] = main.GoodCounts[i] > 0 ? 1 : 0;
  }
  main.FGSubLevelVisible = true;
  // Other levels change their kind too: a main level that was the last one no longer is.
  RecalcLevelPosTypes();
}

// Undoes InsertSubLevel. It relies on each main node having one child again, which is why
// SetGroupExpandedInternal collapses the last group before asking for this.
void TplxAxisSourceTree::DeleteSubLevel(std::int16_t AMainLevelIndex) {
  _plxSourceTreeLevel& main = SourceTreeLevel(AMainLevelIndex);
  const _plxSourceTreeLevel& sub = SourceTreeLevel(static_cast<std::int16_t>(AMainLevelIndex + 1));
  // Every node takes back the children of its single child.
  for (TIndex i = 0; i < main.Nodes.size(); ++i) {
    _plxSourceTreeNode& node = main.Nodes[i];
    if (node.Count != 1) continue;
    const _plxSourceTreeNode& child = sub.Nodes[ToIndex(node.First)];
    node.Count = child.Count;
    node.First = child.First;
    main.GoodCounts[i] = sub.GoodCounts[ToIndex(child.IndexInProp)];
  }
  // Nodes below still point at the sub-level, so their Parent is rewritten while that level is in
  // place. If the sub-level is the last one, its children are records and have no Parent.
  if (AMainLevelIndex + 2 < FLevelCount) {
    _plxSourceTreeLevel& below = SourceTreeLevel(static_cast<std::int16_t>(AMainLevelIndex + 2));
    for (TIndex i = 0; i < main.Nodes.size(); ++i) {
      const _plxSourceTreeNode& node = main.Nodes[i];
      for (std::int32_t c = node.First; c < node.First + node.Count; ++c)
        below.Nodes[ToIndex(c)].Parent = static_cast<std::int32_t>(i);
    }
  }
  main.FGSubLevelVisible = false;
  // Only levels from the erased one on move, so nothing read through sub or a deeper reference may
  // follow this line.
  FSourceTreeLevels.erase(FSourceTreeLevels.begin() + static_cast<std::ptrdiff_t>(AMainLevelIndex) +
                          2);
  FFieldIndexOfLevel.erase(FFieldIndexOfLevel.begin() +
                           static_cast<std::ptrdiff_t>(AMainLevelIndex) + 1);
  --FLevelCount;
  if (FMeasuresLevel > AMainLevelIndex) --FMeasuresLevel;
  RecalcLevelPosTypes();
}

// Rebuilds everything below one group node from the group's own records, with its members as
// separate nodes or without them. The other nodes stay as they are and are only shifted.
void TplxAxisSourceTree::CreateNewSubTree(std::int16_t ALevel, std::int32_t ANodeIndex,
                                          bool AExpanding) {
  _plxSourceTreeNode& group = SourceTreeLevel(ALevel).Nodes[ToIndex(ANodeIndex)];
  // The runs of the group's descendants on every level below, and its records.
  const std::int16_t n = LevelCount();
  std::vector<std::int32_t> start(ToIndex(n), 0), old(ToIndex(n), 0);
  // Descendants of one node are contiguous on each level, so a start and a length describe them.
  // Children 4 and 5 with First 10 and Counts 3 and 2 give start 10 and length 5 on the next
  // level.
  std::int32_t s = group.First, count = group.Count;
  for (std::int16_t k = static_cast<std::int16_t>(ALevel + 1); k < n; ++k) {
    start[ToIndex(k)] = s;
    old[ToIndex(k)] = count;
    const std::vector<_plxSourceTreeNode>& nodes = SourceTreeLevel(k).Nodes;
    std::int32_t next = 0;
    for (std::int32_t i = s; i < s + count; ++i) next += nodes[ToIndex(i)].Count;
    // The start is read even if the run is empty, as the node standing there begins where the run
    // would. Past the last node it is the end of the next level, or of the records below the last
    // level.
    s = s < static_cast<std::int32_t>(nodes.size()) ? nodes[ToIndex(s)].First
        : k + 1 < n ? static_cast<std::int32_t>(SourceTreeLevel(k + 1).Nodes.size())
                    : static_cast<std::int32_t>(FRecords.size());
    count = next;
  }
  // After the last level the run describes the group's part of FRecords.
  const std::int32_t recordStart = s;
  std::vector<std::int32_t> records(FRecords.begin() + recordStart,
                                    FRecords.begin() + recordStart + count);
  // The records were ordered by their old leaves; sorting brings them back to row order before
  // they are placed again.
  std::sort(records.begin(), records.end());

  std::vector<std::vector<_plxSourceTreeNode>> fresh =
      PlaceSubTree(ALevel, ANodeIndex, AExpanding, records, start, recordStart);
  group.Count = static_cast<std::int32_t>(fresh[ToIndex(ALevel + 1)].size());
  // The group's later siblings on its level find their children further on.
  {
    std::vector<_plxSourceTreeNode>& nodes = SourceTreeLevel(ALevel).Nodes;
    // A group that goes from 1 child to 4 pushes the First of each later sibling up by 3; its own
    // First stays.
    const std::int32_t shift = group.Count - old[ToIndex(ALevel + 1)];
    for (TIndex i = ToIndex(ANodeIndex) + 1; i < nodes.size(); ++i) nodes[i].First += shift;
  }

  // Splice the new runs in; the nodes behind a run move with it.
  for (std::int16_t k = static_cast<std::int16_t>(ALevel + 1); k < n; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    const std::int32_t oldCount = old[ToIndex(k)];
    const auto newCount = static_cast<std::int32_t>(fresh[ToIndex(k)].size());
    // The level right below the group has parents on the group's level, where no node moved.
    // Deeper levels shift by the growth of the level above.
    const std::int32_t parentShift =
        k == ALevel + 1
            ? 0
            : static_cast<std::int32_t>(fresh[ToIndex(k - 1)].size()) - old[ToIndex(k - 1)];
    // On the last level First points into FRecords, where the group's part keeps its length, so
    // nothing shifts.
    const std::int32_t childShift =
        k + 1 < n ? static_cast<std::int32_t>(fresh[ToIndex(k + 1)].size()) - old[ToIndex(k + 1)]
                  : 0;
    const std::int32_t from = start[ToIndex(k)];
    level.Nodes.erase(level.Nodes.begin() + from, level.Nodes.begin() + from + oldCount);
    level.Nodes.insert(level.Nodes.begin() + from, fresh[ToIndex(k)].begin(),
                       fresh[ToIndex(k)].end());
    level.GoodCounts.erase(level.GoodCounts.begin() + from,
                           level.GoodCounts.begin() + from + oldCount);
    // New nodes count as having no good records until the good leaves and inner nodes are filled
    // again.
    level.GoodCounts.insert(level.GoodCounts.begin() + from, ToIndex(newCount), 0);
    // The nodes behind the run keep IndexInProp equal to their position, on which the state arrays
    // rely.
    for (TIndex i = ToIndex(from + newCount); i < level.Nodes.size(); ++i) {
      _plxSourceTreeNode& node = level.Nodes[i];
      node.IndexInProp = static_cast<std::int32_t>(i);
      node.Parent += parentShift;
      node.First += childShift;
    }
    ReallocMemForLevelPropDetailNewCount(level, newCount, oldCount, from);
  }
}

// Translates a level that counts the measures as one into a value-tree level. With measures on
// level 1, level 0 stays 0, level 1 is ignored and level 2 becomes 1 with its measure index kept.
// Above the measures the index is 0.
void TplxAxisSourceTree::SetGroupExpanded(std::int16_t ARealLevel, std::int32_t ANodeIndex,
                                          std::int16_t AMeasureIndex, bool Value) {
  std::int16_t level = ARealLevel;
  std::int16_t measure = 0;
  if (FMeasuresLevel >= 0) {
    if (ARealLevel == FMeasuresLevel) return;
    if (ARealLevel > FMeasuresLevel) {
      level = static_cast<std::int16_t>(ARealLevel - 1);
      measure = AMeasureIndex;
    } else if (ARealLevel == -1) {
      measure = AMeasureIndex;
    }
  }
  SetGroupExpandedInternal(level, ARealLevel, ANodeIndex, measure, Value, false);
}

void TplxAxisSourceTree::SetGroupExpandedInternal(std::int16_t ALevel, std::int16_t /*ARealLevel*/,
                                                  std::int32_t ANodeIndex,
                                                  std::int16_t AMeasureIndex, bool Value,
                                                  bool ANonChange) {
  if (ALevel < 0 || ALevel >= FLevelCount) return;
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevel);
  if (level.FLevelType != plATLT_HasGroup) return;
  const _plxSourceTreeNode* node = FAxisContainer->SourceNodeOf(ALevel, ANodeIndex);
  if (node == nullptr || node->NodeType != plATNT_GroupValue) return;
  // The node index passed in is resolved by the container; states and nodes here are addressed by
  // the position in the full level.
  const std::int32_t p = node->IndexInProp;
  const TIndex slot = level.FPropSelfCount > 1 ? ToIndex(AMeasureIndex) : 0;
  if (slot >= level.FPropSelf.size()) return;
  if (((level.FPropSelf[slot][ToIndex(p)] & stGExpanded) != 0) == Value) return;
  TplxSlice* slice = FAxisContainer->Slice();
  TplxSliceSilence silent(slice, ANonChange);
  TplxSliceBracket bracket(ANonChange ? nullptr : slice);
  if (Value) {
    // The members need a level to stand on, so the first expanded group brings the sub-level in
    // before its subtree is built.
    if (level.FGroupExpandedCount == 0) SetSubGroupVisible(ALevel, true);
    CreateNewSubTree(ALevel, p, true);
    // Fetched again because inserting a level may have moved the list, leaving the earlier
    // reference invalid.
    _plxSourceTreeLevel& after = SourceTreeLevel(ALevel);
    after.FPropSelf[slot][ToIndex(p)] |= stGExpanded;
    ++after.FGroupExpandedCount;
  } else {
    CreateNewSubTree(ALevel, p, false);
    _plxSourceTreeLevel& after = SourceTreeLevel(ALevel);
    after.FPropSelf[slot][ToIndex(p)] &= static_cast<std::uint8_t>(~stGExpanded);
    // The subtree is collapsed first, so that the group has a single child again when the last
    // expanded one takes the sub-level away.
    if (--after.FGroupExpandedCount == 0) SetSubGroupVisible(ALevel, false);
  }
  bracket.Close({FAxisContainer->Region() == rf_CapXAx ? chs_ExpandXGroup : chs_ExpandYGroup});
}
