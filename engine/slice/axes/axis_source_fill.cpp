// Filling an axis's value tree: the nodes from every record of the cube,
// then which of them hold good records.

#include <algorithm>

#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/base/pass_plan.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

using TIndex = std::size_t;

}  // namespace

// Rebuilds the tree over every record of the cube, whatever the filters say. Levels and their slot
// lists are set up first, then the nodes are placed, and the per-node arrays come last because
// their length is the node count. Good counts are left at 0 here; FillSourceOrderIndexes works
// them out afterwards.
void TplxAxisSourceTree::FillSourceTree() {
  ClearTree();
  FAxisContainer->NoteRecordsChanged();
  TplxSlice* slice = FAxisContainer->Slice();
  FLevelCount = FAxisContainer->Fields()->Count();
  FFieldIndexOfLevel.resize(ToIndex(FLevelCount));
  for (std::int32_t i = 0; i < FLevelCount; ++i)
    FFieldIndexOfLevel[ToIndex(i)] = static_cast<std::int16_t>(i);
  // One entry more than there are fields: storage index 0 is the grand total, which is level -1,
  // so level k sits at index k + 1.
  FSourceTreeLevels.resize(ToIndex(FLevelCount) + 1);
  for (std::int16_t k = 0; k < FLevelCount; ++k) {
    const TplxSliceField* field = FAxisContainer->Fields()->Items(k)->SliceField();
    SourceTreeLevel(k).FLevelType =
        field != nullptr && field->HasGroups() ? plATLT_HasGroup : plATLT_Simple;
  }
  // Has to precede the loop over the levels, because SetLevelPropCounts derives each level's slot
  // counts from FMeasuresLevel and FMeasuresCount.
  CalcMeasuresLevel(false);
  const TplxTopNs* topNs = slice->TopNs();
  const bool topN = topNs->ActiveCount() > 0 && topNs->Step() == 1 && !topNs->AsFilter();
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    level.FGSubLevelVisible = false;
    level.FGroupExpandedCount = 0;
    level.FHiddenCount = 0;
    level.FCollapsedNodeCount = 0;
    level.FUseCollapsedFromSliceField = true;
    // The k >= 0 test comes first since the grand total has no field to ask. A top N used as a
    // filter does not set this flag; it narrows the good records in FillSourceOrderIndexes
    // instead.
    level.FTopNCheck =
        k >= 0 && topN && FAxisContainer->Fields()->Items(k)->TopNProcessor()->Active();
    SetLevelPropCounts(k);
    GetMemForLevelProp(level);
  }
  const TplxCube* cube = slice->Cube();
  FFullRecordCount =
      cube != nullptr && cube->SourceHolder() != nullptr ? cube->SourceHolder()->RecordsCount() : 0;
  // Done after the loop, since SetLevelPropCounts sets the node counts of every level, this one
  // included, to 0. A multiplier of 0 means that the total never counts as collapsible.
  _plxSourceTreeLevel& top = FSourceTreeLevels[0];
  top.Nodes.assign(1, _plxSourceTreeNode{});
  top.FFullNodeCount = 1;
  top.FGoodNodeCount = 1;
  top.FCollapsedNodeCount = 0;
  top.FCanCollapseNodeMultiplier = 0;
  top.FUseCollapsedFromSliceField = false;
  // This reference is still written to after PlaceAllRecords returns, so that pass must not resize
  // the top level's Nodes or the list of levels.
  _plxSourceTreeNode& total = top.Nodes[0];
  if (FFullRecordCount > 0 && FLevelCount == 0) {
    // Every record is in the grand total, in row order: no list of them.
    total.Count = FFullRecordCount;
  } else if (FFullRecordCount > 0) {
    slice->NoteRecordPass();
    // With fields the total's Count is a number of child nodes on level 0, not of records as in
    // the branch above.
    total.Count = PlaceAllRecords();
  }
  // Recapacity: the per-node arrays, all states zero.
  for (_plxSourceTreeLevel& level : FSourceTreeLevels) {
    // Needs FFullNodeCount to equal Nodes.size() on each level by now: states are sized by the
    // first, good counts by the second, and both are indexed by node position.
    GetMemForLevelPropDetail(level, nullptr);
    level.GoodCounts.assign(level.Nodes.size(), 0);
  }
  AFilled = true;
}

// Second half of the fill, run again when only the set of good records changes: the nodes stay,
// while the good counts, FRecordLeaves and the collapsed counts are made anew.
void TplxAxisSourceTree::FillSourceOrderIndexes(bool ALevelsSaved) {
  FAxisContainer->NoteRecordsChanged();
  TplxSlice* slice = FAxisContainer->Slice();
  const TplxFilterManager* manager = slice->FilterManager();
  // A manager that is not open counts as none, and without one there are no good records unless a
  // filtering top N supplies the count.
  if (manager != nullptr && !manager->Opened()) manager = nullptr;
  const TplxTopNs* topNs = slice->TopNs();
  if (topNs->Step() == 1 && topNs->ActiveCount() > 0 && topNs->AsFilter())
    FGoodRecordCount = topNs->GetGoodTopNRecCount();
  else
    FGoodRecordCount = manager != nullptr ? manager->GoodRecCount() : 0;
  FGoodRecordCount = std::max(FGoodRecordCount, 0);
  if (FLevelCount == 0) {
    // Without fields every good record is the grand total's: the axis keeps
    // no leaf per record.
    FRecordLeaves.clear();
    if (FFullRecordCount > 0 && AFilled)
      FSourceTreeLevels[0].GoodCounts.assign(1, FGoodRecordCount);
    return;
  }
  // Indexed by a record's position among the good records, not by its row. Entries stay 0 when the
  // tree has not been filled.
  FRecordLeaves.assign(ToIndex(FGoodRecordCount), 0);
  if (FFullRecordCount == 0 || !AFilled) return;
  slice->NoteRecordPass();
  // FillGoodLeaves and FillGoodInnerNodes only add to these counters, so a repeated pass would
  // count twice without the reset.
  for (_plxSourceTreeLevel& level : FSourceTreeLevels) {
    level.FGoodNodeCount = 0;
    level.FCollapsedNodeCount = 0;
  }
  // The order matters: inner nodes are judged by the leaves' good counts, and the fields' state is
  // then read from the collapsed counts of the inner levels.
  FillGoodLeaves(manager, topNs);
  FillGoodInnerNodes();
  SetFieldsCollapsed(ALevelsSaved);
  _plxSourceTreeLevel& top = FSourceTreeLevels[0];
  // The grand total stays on the axis even when no record is good; its own good count remains 0.
  if (top.FGoodNodeCount == 0) {
    top.FFullNodeCount = 1;
    top.FGoodNodeCount = 1;
  }
}

// On several threads each takes a run of leaves: it counts their good
// records and good leaves first, and numbers its good leaves from where the
// runs before it end.
void TplxAxisSourceTree::FillGoodLeaves(const TplxFilterManager* AManager,
                                        const TplxTopNs* ATopNs) {
  // Equal counts mean nothing was filtered out, so a record's row is its good position and each
  // leaf's Count is its good count without a look at its records.
  const bool allGood = FFullRecordCount == FGoodRecordCount;
  _plxSourceTreeLevel& last = SourceTreeLevel(static_cast<std::int16_t>(FLevelCount - 1));
  // Turns a row into its position after the filters and then after top N, or -1 when either drops
  // it. The final range check keeps the result a valid index into FRecordLeaves.
  auto goodAt = [&](std::int32_t ARecord) {
    std::int32_t at = ARecord;
    if (!allGood) {
      const std::int32_t g = AManager != nullptr ? AManager->GetGoodIndex(ARecord) : -1;
      at = g >= 0 ? ATopNs->GetGoodTopNRec(g) : -1;
    }
    return at >= 0 && at < FGoodRecordCount ? at : -1;
  };
  const auto leaves = static_cast<std::int64_t>(last.Nodes.size());
  const std::int32_t parts = TplxPassPlan(*FAxisContainer->Slice(), FFullRecordCount).Parts(leaves);
  // The first leaf of each run, about as many records apart.
  std::vector<TIndex> runs{0};
  // A leaf opens the next run once the records before it reach that run's share. With 100 records,
  // 4 parts and leaves starting at 0, 10, 30, 50, 60 and 80, the runs start at leaves 0, 2, 3 and
  // 5. The products are 64-bit because records times parts may not fit 32 bits.
  for (TIndex p = 1; p < last.Nodes.size() && runs.size() < ToIndex(parts); ++p)
    if (std::int64_t{last.Nodes[p].First} * parts >=
        static_cast<std::int64_t>(runs.size()) * FFullRecordCount)
      runs.push_back(p);
  runs.push_back(last.Nodes.size());
  const TIndex runCount = runs.size() - 1;
  std::vector<std::int32_t> runLeaves(runCount + 1, 0);
  // Each run writes only the good counts of its own leaves and its own entry of runLeaves, so the
  // threads need no lock.
  plxRunParts(runCount, [&](TIndex ARun) {
    std::int32_t total = 0;
    for (TIndex p = runs[ARun]; p < runs[ARun + 1]; ++p) {
      const _plxSourceTreeNode& node = last.Nodes[p];
      std::int32_t good = node.Count;
      if (!allGood) {
        good = 0;
        for (std::int32_t i = node.First; i < node.First + node.Count; ++i)
          good += goodAt(FRecords[ToIndex(i)]) >= 0 ? 1 : 0;
      }
      last.GoodCounts[p] = good;
      total += good > 0 ? 1 : 0;
    }
    runLeaves[ARun + 1] = total;
  });
  // Running sums turn counts into first numbers: runs with 3, 2 and 4 good leaves start at 0, 3
  // and 5.
  for (TIndex run = 0; run < runCount; ++run) runLeaves[run + 1] += runLeaves[run];
  plxRunParts(runCount, [&](TIndex ARun) {
    std::int32_t leaf = runLeaves[ARun];
    for (TIndex p = runs[ARun]; p < runs[ARun + 1]; ++p) {
      // Leaves without good records get no number, so FRecordLeaves holds positions among the good
      // leaves, not indexes into Nodes.
      if (last.GoodCounts[p] == 0) continue;
      const _plxSourceTreeNode& node = last.Nodes[p];
      for (std::int32_t i = node.First; i < node.First + node.Count; ++i) {
        const std::int32_t at = goodAt(FRecords[ToIndex(i)]);
        if (at >= 0) FRecordLeaves[ToIndex(at)] = leaf;
      }
      ++leaf;
    }
  });
  // Counted after the threads are done, as this counter is shared by all runs.
  for (TIndex p = 0; p < last.Nodes.size(); ++p)
    if (last.GoodCounts[p] > 0) ++last.FGoodNodeCount;
}

// An inner node is good when a child is.
void TplxAxisSourceTree::FillGoodInnerNodes() {
  // Goes from the level above the leaves up to the grand total, because each level reads the good
  // counts of the one below.
  for (std::int16_t k = static_cast<std::int16_t>(FLevelCount - 2); k >= -1; --k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    const _plxSourceTreeLevel& below = SourceTreeLevel(static_cast<std::int16_t>(k + 1));
    bool collapsed = false;
    if (k >= 0 && level.FUseCollapsedFromSliceField) {
      const TplxSliceField* field =
          FAxisContainer->Fields()->Items(FFieldIndexOfLevel[ToIndex(k)])->SliceField();
      collapsed =
          field != nullptr &&
          (level.FLevelType == plATLT_SubGroup ? field->CollapsedSubGroup() : field->Collapsed());
    }
    const std::int32_t slots =
        std::min<std::int32_t>(level.FCanCollapseNodeMultiplier, level.FPropSelfCount);
    for (TIndex p = 0; p < level.Nodes.size(); ++p) {
      const _plxSourceTreeNode& node = level.Nodes[p];
      std::int32_t good = 0;
      for (std::int32_t c = node.First; c < node.First + node.Count; ++c)
        if (below.GoodCounts[ToIndex(c)] > 0) ++good;
      // Here the count is of good children, while on the last level it is of good records.
      level.GoodCounts[p] = good;
      // Nodes the filters keep out take the field's state as well, so that
      // a value let back in joins its level as it is.
      if (level.FUseCollapsedFromSliceField)
        for (std::int32_t j = 0; j < slots; ++j)
          SetCollapsedBit(level.FPropSelf[ToIndex(j)][p], collapsed);
      if (good == 0) continue;
      ++level.FGoodNodeCount;
      // Counted once per slot, so a good node with two collapsed slots adds 2; SetFieldsCollapsed
      // compares against the same scale.
      for (std::int32_t j = 0; j < slots; ++j)
        if (level.FPropSelf[ToIndex(j)][p] & stDimCollapsed) ++level.FCollapsedNodeCount;
    }
  }
}

// Hands the nodes' state back to the fields: a field is collapsed only if every good node of its
// level is, in every slot. The last level is left out, having no nodes below it to hide.
void TplxAxisSourceTree::SetFieldsCollapsed(bool ALevelsSaved) {
  for (std::int16_t j = 0; j + 1 < FLevelCount; ++j) {
    _plxSourceTreeLevel& level = SourceTreeLevel(j);
    // Cleared before any early exit, so later passes keep each node's own state instead of
    // overwriting it with the field's.
    level.FUseCollapsedFromSliceField = false;
    // A level without good nodes says nothing about its field.
    if (level.FCanCollapseNodeMultiplier <= 0 || level.FGoodNodeCount == 0) continue;
    std::int32_t fieldIndex = FFieldIndexOfLevel[ToIndex(j)];
    // With saved levels the field comes from the container's own level list, which also keeps
    // level j at index j + 1. An index outside the current fields is skipped below.
    if (ALevelsSaved && j < FAxisContainer->FLevelCount)
      fieldIndex = FAxisContainer->FAxisTree[ToIndex(j) + 1].RegionFieldIndex;
    if (fieldIndex < 0 || fieldIndex >= FAxisContainer->Fields()->Count()) continue;
    TplxSliceField* field = FAxisContainer->Fields()->Items(fieldIndex)->SliceField();
    if (field == nullptr) continue;
    // With a multiplier of 2 and 5 good nodes the count must be 10; at 9 the field becomes
    // expanded.
    const bool all =
        level.FCollapsedNodeCount == level.FCanCollapseNodeMultiplier * level.FGoodNodeCount;
    if (level.FLevelType == plATLT_SubGroup)
      field->FCollapsedSubGroup = all;
    else
      field->FCollapsed = all;
  }
}
