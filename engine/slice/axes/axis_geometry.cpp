// The geometry services of an axis: sizes of header cells and levels,
// whole levels collapsed and expanded, level numberings, finding nodes
// relative to others, and adding and removing dimensions.

#include <algorithm>
#include <vector>

#include "engine/cube/base/index.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

// A node on the path from level 0: its index, and the node type and key by
// which the same place is found under another parent.
struct TPathStep {
  // Position of the node within its own level's node array. It means something only in the tree
  // the path was taken from; the other two members carry the comparison across parents.
  std::int32_t Index = 0;
  TplxAxisTreeNodeType NodeType = plATNT_SimpleValue;
  std::int32_t Key = 0;
};

// The "other" node of every parent gets the shared key -1, so an "other" node matches its
// counterpart under a different parent whatever their Index values are. The remaining node types
// are keyed by their source Index.
std::int32_t KeyOf(const _plxSourceTreeNode& ANode) {
  return ANode.NodeType == plATNT_OtherValue ? -1 : ANode.Index;
}

// Level -1 is accepted and holds the root, so callers can validate a parent of level 0 the same
// way as any other. The level range is tested before AxisTree is asked for its Count, so the order
// of the conditions matters.
bool NodeInLevel(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex) {
  return AAxis.CellsCount() > 0 && ALevel >= -1 && ALevel < AAxis.GetLevelCount() && AIndex >= 0 &&
         AIndex < AAxis.AxisTree(ALevel).Count;
}

// Compares what a node stands for, not where it sits: the index differs from parent to parent,
// while type and key stay the same. An index without a source node never matches.
bool SamePlace(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
               const TPathStep& AStep) {
  const _plxSourceTreeNode* node = AAxis.SourceNodeOf(ALevel, AIndex);
  return node != nullptr && node->NodeType == AStep.NodeType && KeyOf(*node) == AStep.Key;
}

// The path of a node from level AFromLevel down to its own level ALevel,
// indexed by level; false off the tree.
bool PathOf(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
            std::int16_t AFromLevel, std::vector<TPathStep>& APath) {
  // The vector is sized for levels 0 to ALevel even when the walk stops earlier. With ALevel 2 and
  // AFromLevel 1 it has three entries, and entry 0 keeps its default values, so callers may read
  // only from AFromLevel down.
  APath.assign(ToIndex(ALevel) + 1, {});
  // Climbs from the node towards the root, reusing AIndex as the index of the current ancestor.
  // The counter is signed because it ends at -1 when AFromLevel is 0.
  for (std::int16_t l = ALevel; l >= AFromLevel; --l) {
    const _plxSourceTreeNode* node = AAxis.SourceNodeOf(l, AIndex);
    // The path is only partly filled at this point, so a false result means its content must not
    // be used.
    if (node == nullptr) return false;
    APath[ToIndex(l)] = {AIndex, node->NodeType, KeyOf(*node)};
    AIndex = AAxis.AxisTree(l).Nodes[ToIndex(AIndex)].IndParent;
  }
  return true;
}

// The first child of AParent (a node of ALevel - 1) in axis-tree order for
// which AMatch holds; -1 when none. Children of one parent are one run.
template <class TMatch>
std::int32_t ChildWhere(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AParent,
                        TMatch AMatch) {
  // Children of level 0 hang under the root, which is index 0 of level -1.
  const auto above = static_cast<std::int16_t>(ALevel - 1);
  if (!NodeInLevel(AAxis, above, AParent)) return -1;
  const _plxAxisTreeNode& parent = AAxis.AxisTree(above).Nodes[ToIndex(AParent)];
  // A negative IndFirst marks a node without children.
  if (parent.IndFirst < 0) return -1;
  // The end of the run is inclusive, and it is capped at the last node of the level so that AMatch
  // is never given an index past the tree.
  const std::int32_t last = std::min(parent.IndLast, AAxis.AxisTree(ALevel).Count - 1);
  for (std::int32_t i = parent.IndFirst; i <= last; ++i)
    if (AMatch(i)) return i;
  return -1;
}

// A place in the sort tree at one level: per level 0 .. L the sort node
// above and the position among its children.
struct TSortPlace {
  // For each level l above 0, Parents[l] is the child of Parents[l - 1] at Positions[l - 1]. Step
  // keeps this true on success; whoever fills the place has to establish it first.
  std::vector<const _plxSTNode*> Parents;
  std::vector<std::int32_t> Positions;

  // Moves the place at level ALevel to the next (or previous) node of the
  // whole level, crossing to the neighbouring parent; false at the end.
  bool Step(std::int16_t ALevel, bool AForward) {
    // The recursive call below changes only entries of higher levels and never resizes the vector,
    // so this reference stays valid throughout.
    std::int32_t& pos = Positions[ToIndex(ALevel)];
    // The simple case: the neighbour has the same parent, so nothing above this level moves.
    if (AForward ? pos + 1 < Parents[ToIndex(ALevel)]->Count : pos > 0) {
      pos += AForward ? 1 : -1;
      return true;
    }
    // The run is used up, so the level above is stepped by one, which may in turn climb further.
    // The loop repeats while the parent reached has no children. When it runs out at level 0 the
    // upper levels may already have moved, so a place for which Step returned false is no longer
    // usable.
    do {
      if (ALevel == 0 || !Step(static_cast<std::int16_t>(ALevel - 1), AForward)) return false;
      const auto above = ToIndex(ALevel - 1);
      Parents[ToIndex(ALevel)] = Parents[above]->Nodes[Positions[above]];
    } while (Parents[ToIndex(ALevel)]->Count == 0);
    // Going forward enters the new run at its first child, going backward at its last, so the step
    // always lands on the direct neighbour.
    pos = AForward ? 0 : Parents[ToIndex(ALevel)]->Count - 1;
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------- level collapse

void TplxAxisContainer::SetExpandedLevel(std::int16_t ARealLevel, bool Value) {
  // ARealLevel counts the measures level, while the level passed on does not. With measures at
  // level 2, real level 3 is passed as 2, and levels 0 and 1 stay as they are. The value -1 is
  // passed through unshifted.
  std::int16_t level = ARealLevel;
  if (HoldsMeasures() && FMeasuresLevel >= 0 && ARealLevel != -1) {
    if (ARealLevel == FMeasuresLevel) {
      // The measures level has no number of its own in the other counting, so it is addressed by
      // the level just above it, with the second argument set to true. Measures at level 0
      // therefore give level -1.
      SetExpandedLevelInternal(static_cast<std::int16_t>(FMeasuresLevel - 1), true, Value);
      return;
    }
    if (ARealLevel > FMeasuresLevel) --level;
  }
  SetExpandedLevelInternal(level, false, Value);
}

// The collapsed state lives in three places: the measures container, the field, and the field's
// separate flag for its subgroup level. A level that resolves to none of them counts as not
// collapsed.
bool TplxAxisContainer::GetVisibleLevelCollapsed(std::int16_t AVisLevelIndex) const {
  if (AVisLevelIndex < 0) return false;
  const TplxAxisLevelInfo info = GetLevelInfo(AVisLevelIndex);
  if (info.IsMeasure) return Measures() != nullptr && Measures()->Collapsed();
  const TplxSliceField* field =
      info.RegionField != nullptr ? info.RegionField->SliceField() : nullptr;
  if (field == nullptr) return false;
  return info.SubLevel ? field->CollapsedSubGroup() : field->Collapsed();
}

// ---------------------------------------------------------------- cell sizes

std::int16_t* TplxAxisContainer::OwnCellSize(std::int16_t ALevel, std::int32_t AIndexInProp,
                                             std::int16_t AMeasureIndex,
                                             std::int16_t AAdditionalTotalIndex) const {
  // Finds the stored size entry of a header cell, or nullptr when there is none. Level -1 is valid
  // here. The pointer leads into the source tree's own vectors, so it must not be kept across
  // anything that resizes them, and writing through it changes the stored size even though the
  // method is const.
  if (ALevel < -1 || ALevel >= FAxisSourceTree->LevelCount()) return nullptr;
  _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(ALevel);
  // Along the X axis a cell's size is its width, on the other axis its height. The level sizes
  // further down use the opposite dimension.
  const bool x = FRegion == rf_CapXAx;
  const std::int32_t measure = std::max<std::int32_t>(AMeasureIndex, 0);
  TplxNodeSizes* sizes = nullptr;
  std::int32_t slot = 0;
  if (AAdditionalTotalIndex < 0) {
    sizes = x ? &level.FWidths : &level.FHeights;
    // A level stores either one slot shared by all measures or one slot per measure. With a single
    // slot the measure index is ignored.
    slot = sizes->size() > 1 ? measure : 0;
  } else {
    sizes = x ? &level.FAdditionalTotalWidths : &level.FAdditionalTotalHeights;
    const std::int32_t count = GetCountAdditionalTotalFunctionsInLevel(ALevel);
    // Example with count 2, measure 1 and additional total 1: if the level holds 4 slots the entry
    // is in slot 1 + 1 * 2 = 3; if it holds only 2, all measures share them and slot 1 is used.
    if (AAdditionalTotalIndex >= count) return nullptr;
    // One block of additional totals per measure where the level repeats them.
    slot = sizes->size() > ToIndex(count) ? AAdditionalTotalIndex + measure * count
                                          : std::int32_t{AAdditionalTotalIndex};
  }
  if (slot >= static_cast<std::int32_t>(sizes->size())) return nullptr;
  std::vector<std::int16_t>& entries = (*sizes)[ToIndex(slot)];
  // A caller without a source node passes -1 as AIndexInProp and ends here, which makes the cell
  // count as having no entry.
  if (AIndexInProp < 0 || AIndexInProp >= static_cast<std::int32_t>(entries.size())) return nullptr;
  return &entries[ToIndex(AIndexInProp)];
}

// The size of a cell whose own entry is 0: first the measure's size if the axis holds the measures
// and that size is not 0, then the slice default. A negative measure index is taken as measure 0.
std::int16_t TplxAxisContainer::DefaultCellSize(std::int16_t AMeasureIndex) const {
  const bool x = FRegion == rf_CapXAx;
  const TplxMeasuresContainer* measures = Measures();
  const std::int16_t measure = std::max<std::int16_t>(AMeasureIndex, 0);
  if (HoldsMeasures() && measures != nullptr && measure < measures->GetCount()) {
    const TplxMeasureField& field = *measures->GetMeasure(measure);
    if (const std::int16_t size = x ? field.Width() : field.Height(); size != 0) return size;
  }
  return static_cast<std::int16_t>(x ? FSlice->DefaultColWidth() : FSlice->DefaultRowHeight());
}

std::int16_t TplxAxisContainer::GetCellSizeByNode(std::int16_t ALevel, std::int32_t AIndexInProp,
                                                  std::int16_t AMeasureIndex,
                                                  std::int16_t AAdditionalTotalIndex) const {
  const std::int16_t* own = OwnCellSize(ALevel, AIndexInProp, AMeasureIndex, AAdditionalTotalIndex);
  // Without an entry the slice default is returned directly and the measure's own size is not
  // consulted. Only an existing entry holding 0 goes through DefaultCellSize.
  if (own == nullptr)
    return static_cast<std::int16_t>(FRegion == rf_CapXAx ? FSlice->DefaultColWidth()
                                                          : FSlice->DefaultRowHeight());
  return *own != 0 ? *own : DefaultCellSize(AMeasureIndex);
}

void TplxAxisContainer::SetCellSizeByNode(std::int16_t ALevel, std::int32_t AIndexInProp,
                                          std::int16_t AMeasureIndex,
                                          std::int16_t AAdditionalTotalIndex, std::int16_t Value) {
  std::int16_t* own = OwnCellSize(ALevel, AIndexInProp, AMeasureIndex, AAdditionalTotalIndex);
  if (own == nullptr) return;
  // The default is worked out for the same measure as the entry, so it is the size
  // GetCellSizeByNode reports while the entry is 0.
  plxSetSliceSize(FSlice, *own, Value, DefaultCellSize(AMeasureIndex),
                  {Kind(chs_ColWidth, chs_RowHeight)});
}

std::int16_t TplxAxisContainer::GetCellSize(std::int32_t AVisCellIndex) const {
  std::int16_t level = -1, measure = 0, additional = -1;
  std::int32_t index = 0;
  // An index outside the visible cells still gets a usable size, the slice default, rather than 0.
  if (!VisIndexToTreeCellPos(AVisCellIndex, level, index, measure, additional))
    return static_cast<std::int16_t>(FRegion == rf_CapXAx ? FSlice->DefaultColWidth()
                                                          : FSlice->DefaultRowHeight());
  // Sizes are stored under the source node's IndexInProp, not under its index in the level, so the
  // tree position has to be translated through the source node first.
  const _plxSourceTreeNode* node = SourceNodeOf(level, index);
  return GetCellSizeByNode(level, node != nullptr ? node->IndexInProp : -1, measure, additional);
}

void TplxAxisContainer::SetCellSize(std::int32_t AVisCellIndex, std::int16_t Value) {
  std::int16_t level = -1, measure = 0, additional = -1;
  std::int32_t index = 0;
  if (!VisIndexToTreeCellPos(AVisCellIndex, level, index, measure, additional)) return;
  if (const _plxSourceTreeNode* node = SourceNodeOf(level, index))
    SetCellSizeByNode(level, node->IndexInProp, measure, additional, Value);
}

// Tells an explicit size from an inherited one: a stored 0 means "use the default", so only a
// nonzero entry counts.
bool TplxAxisContainer::HasOwnCellSize(std::int32_t AVisCellIndex) const {
  std::int16_t level = -1, measure = 0, additional = -1;
  std::int32_t index = 0;
  if (!VisIndexToTreeCellPos(AVisCellIndex, level, index, measure, additional)) return false;
  const _plxSourceTreeNode* node = SourceNodeOf(level, index);
  if (node == nullptr) return false;
  const std::int16_t* own = OwnCellSize(level, node->IndexInProp, measure, additional);
  return own != nullptr && *own != 0;
}

void TplxAxisContainer::SetCellsSize(std::int16_t Value) {
  // The bracket is opened before the first write and closed once with the kind of change, so the
  // whole sweep is reported as one change and not cell by cell.
  TplxSliceBracket bracket(FSlice);
  const bool x = FRegion == rf_CapXAx;
  // Starts at -1 so that the root level is included. Only entries that already exist are filled,
  // for every measure slot and additional total. A Value of 0 puts them all back to their
  // defaults.
  for (std::int16_t k = -1; k < FAxisSourceTree->LevelCount(); ++k) {
    _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(k);
    for (TplxNodeSizes* sizes :
         {x ? &level.FWidths : &level.FHeights,
          x ? &level.FAdditionalTotalWidths : &level.FAdditionalTotalHeights})
      for (std::vector<std::int16_t>& slot : *sizes) std::fill(slot.begin(), slot.end(), Value);
  }
  bracket.Close({Kind(chs_ColWidth, chs_RowHeight)});
}

// ---------------------------------------------------------------- level sizes

std::int16_t TplxAxisContainer::GetLevelSize(std::int16_t AAbsLevelIndex) const {
  if (AAbsLevelIndex < 0) return 0;
  // A level's size runs across the axis: levels on the X axis are stacked rows and have a height,
  // those on the other axis are columns and have a width.
  const bool x = FRegion == rf_CapXAx;
  const TplxAxisLevelInfo info = GetLevelInfo(AAbsLevelIndex);
  std::int16_t size = 0;
  if (info.IsMeasure) {
    const TplxMeasuresContainer* measures = Measures();
    if (measures == nullptr) return 0;
    size = x ? measures->Height() : measures->Width();
  } else {
    const TplxSliceField* field =
        info.RegionField != nullptr ? info.RegionField->SliceField() : nullptr;
    if (field == nullptr) return 0;
    if (info.SubLevel)
      size = x ? field->HeightSubGroup() : field->WidthSubGroup();
    else
      size = x ? field->Height() : field->Width();
  }
  // Zero means no size was set. The default is crosswise too: row height for the X axis, column
  // width otherwise.
  if (size != 0) return size;
  return static_cast<std::int16_t>(x ? FSlice->DefaultRowHeight() : FSlice->DefaultColWidth());
}

// Looks up the same value as GetLevelSize but stops before the default. The two must keep choosing
// the same source, or a level could report a size as its own that it does not use.
bool TplxAxisContainer::HasOwnLevelSize(std::int16_t AAbsLevelIndex) const {
  if (AAbsLevelIndex < 0) return false;
  const bool x = FRegion == rf_CapXAx;
  const TplxAxisLevelInfo info = GetLevelInfo(AAbsLevelIndex);
  if (info.IsMeasure) {
    const TplxMeasuresContainer* measures = Measures();
    return measures != nullptr && (x ? measures->Height() : measures->Width()) != 0;
  }
  const TplxSliceField* field =
      info.RegionField != nullptr ? info.RegionField->SliceField() : nullptr;
  if (field == nullptr) return false;
  if (info.SubLevel) return (x ? field->HeightSubGroup() : field->WidthSubGroup()) != 0;
  return (x ? field->Height() : field->Width()) != 0;
}

// The value goes to the field or the measures container, not to the axis. A level that resolves to
// neither is ignored.
void TplxAxisContainer::SetLevelSize(std::int16_t AAbsLevelIndex, std::int16_t Value) {
  if (AAbsLevelIndex < 0) return;
  const bool x = FRegion == rf_CapXAx;
  const TplxAxisLevelInfo info = GetLevelInfo(AAbsLevelIndex);
  if (info.IsMeasure) {
    TplxMeasuresContainer* measures = Measures();
    if (measures == nullptr)
      return;
    else if (x)
      measures->SetHeight(Value);
    else
      measures->SetWidth(Value);
    return;
  }
  TplxSliceField* field = info.RegionField != nullptr ? info.RegionField->SliceField() : nullptr;
  if (field == nullptr) return;
  // The subgroup level has its own pair of sizes, so resizing it leaves the field's main level
  // alone.
  if (info.SubLevel && x)
    field->SetHeightSubGroup(Value);
  else if (info.SubLevel)
    field->SetWidthSubGroup(Value);
  else if (x)
    field->SetHeight(Value);
  else
    field->SetWidth(Value);
}

// ---------------------------------------------------------------- level numberings

std::int16_t TplxAxisContainer::GetLevelOfRegionField(std::int32_t ARegionFieldIndex) const {
  const std::int16_t level = GetLevelOfRegionFieldAbs(ARegionFieldIndex);
  // The level found still has to go through AbsLevelOf; a negative one must not, and is reported
  // as -1.
  return level < 0 ? std::int16_t{-1} : AbsLevelOf(level);
}

std::int16_t TplxAxisContainer::GetIndexOfVisibleLevel(std::int16_t AVisLevelIndex) const {
  if (AVisLevelIndex < 0) return -1;
  // Example with the measures shown at visible index 1: index 1 gives FMeasuresLevel, index 0
  // stays 0, and a higher index is returned unchanged as long as it is below FVisibleLevelCount.
  if (HoldsMeasures() && FMeasuresLevelVisibleIndex >= 0) {
    if (AVisLevelIndex == FMeasuresLevelVisibleIndex) return FMeasuresLevel;
    if (AVisLevelIndex < FMeasuresLevelVisibleIndex) return AVisLevelIndex;
  }
  return AVisLevelIndex < FVisibleLevelCount ? AVisLevelIndex : std::int16_t{-1};
}

// The reverse of GetIndexOfVisibleLevel. Only the measures level can have a different number on
// the two sides; another level keeps its number if it is visible and gives -1 if not.
std::int16_t TplxAxisContainer::GetVisibleIndexOfLevel(std::int16_t AAbsLevelIndex) const {
  if (AAbsLevelIndex < 0) return -1;
  if (HoldsMeasures() && FMeasuresLevel >= 0 && AAbsLevelIndex == FMeasuresLevel)
    return FMeasuresLevelVisibleIndex;
  const TplxAxisLevelInfo info = GetLevelInfo(AAbsLevelIndex);
  return info.Level >= 0 && info.IsVisible ? AAbsLevelIndex : std::int16_t{-1};
}

bool TplxAxisContainer::VisIndexToTreeCellPos(std::int32_t AVisIndex, std::int16_t& ALevel,
                                              std::int32_t& AIndexInLevel,
                                              std::int16_t& AMeasureIndex,
                                              std::int16_t& AAdditionalTotalIndex) const {
  const std::int32_t cell = FVisibleAxisNodes->GetIndex(AVisIndex);
  // On false none of the output arguments has been written, so callers must initialise them or not
  // read them.
  if (cell < 0 || cell >= FCellsCount) return false;
  ALevel = LevelOf(cell);
  AIndexInLevel = IndexInLevel(cell);
  // A cell without a measure is reported as measure 0, whereas a negative additional total index
  // is left negative, because OwnCellSize reads it as an ordinary cell.
  AMeasureIndex =
      static_cast<std::int16_t>(std::max(FVisibleAxisNodes->GetMeasureIndex(AVisIndex), 0));
  AAdditionalTotalIndex =
      static_cast<std::int16_t>(FVisibleAxisNodes->GetAdditionalTotalIndex(AVisIndex));
  return true;
}

// ---------------------------------------------------------------- finding nodes

std::int32_t TplxAxisContainer::CellIndexWithOffset(std::int16_t AStartLevel,
                                                    std::int16_t AOffsetLevel,
                                                    std::int32_t AIndexInLevel,
                                                    std::int32_t AOffset) const {
  // The offset level must be the node's own level or one above it. Example: for a month under a
  // year, an offset of 1 at the year's level finds the same month in the next year.
  if (AStartLevel < AOffsetLevel || AOffsetLevel < 0 ||
      !NodeInLevel(*this, AStartLevel, AIndexInLevel))
    return -1;
  // Returns before any lookup, so a zero offset succeeds for every valid node.
  if (AOffset == 0) return AIndexInLevel;
  std::vector<TPathStep> path;
  if (!PathOf(*this, AStartLevel, AIndexInLevel, AOffsetLevel, path)) return -1;
  // The moved sibling among the sorted children of the path's node above
  // the offset level, then the same values below it.
  const TplxAxisSortTree& sort = *FAxisSortTree;
  const std::int32_t at = path[ToIndex(AOffsetLevel)].Index;
  // For offset level 0 this asks for level -1, the root. The neighbours are taken in sorted order,
  // so the result follows what the sort tree says is next, not the axis-tree order.
  const _plxSTNode* parent = sort.NodeOf(static_cast<std::int16_t>(AOffsetLevel - 1),
                                         AxisTree(AOffsetLevel).Nodes[ToIndex(at)].IndParent);
  const std::int32_t k = sort.PositionOf(AOffsetLevel, at);
  if (parent == nullptr || k < 0) return -1;
  // Added in 64 bits so that a huge offset cannot overflow. From position 1 among 4 siblings,
  // offset 2 gives position 3, while offset 3 gives 4 and so -1: this method never crosses to
  // another parent.
  const std::int64_t moved = std::int64_t{k} + AOffset;
  if (moved < 0 || moved >= parent->Count) return -1;
  const _plxSTNode* node = parent->Nodes[moved];
  for (auto l = static_cast<std::int16_t>(AOffsetLevel + 1); l <= AStartLevel; ++l) {
    const _plxSTNode* next = nullptr;
    for (std::int32_t i = 0; i < node->Count && next == nullptr; ++i)
      if (SamePlace(*this, l, node->Nodes[i]->FIndex, path[ToIndex(l)])) next = node->Nodes[i];
    // A branch that lacks one of the values has no counterpart; no nearest node is substituted.
    if (next == nullptr) return -1;
    node = next;
  }
  return node->FIndex;
}

std::int32_t TplxAxisContainer::CellIndexWithOffsetOnValue(
    std::int16_t AStartLevel, std::int16_t AOffsetLevel, std::int32_t AIndexInLevel,
    const plat::Variant& AOffsetValue) const {
  if (AStartLevel < AOffsetLevel || AOffsetLevel < 0 ||
      !NodeInLevel(*this, AStartLevel, AIndexInLevel))
    return -1;
  // An empty value means no move, like offset 0 in CellIndexWithOffset.
  if (AOffsetValue.IsEmpty()) return AIndexInLevel;
  std::vector<TPathStep> path;
  if (!PathOf(*this, AStartLevel, AIndexInLevel, AOffsetLevel, path)) return -1;
  const std::int32_t parent =
      AxisTree(AOffsetLevel).Nodes[ToIndex(path[ToIndex(AOffsetLevel)].Index)].IndParent;
  // The sibling is chosen by its value instead of by distance, so sort order plays no part. If
  // several siblings have the value, the first in axis-tree order wins.
  std::int32_t node = ChildWhere(*this, AOffsetLevel, parent, [&](std::int32_t i) {
    return GetValueLI(AOffsetLevel, i) == AOffsetValue;
  });
  // A failed search leaves node at -1, which ends the loop and is returned as the result.
  for (auto l = static_cast<std::int16_t>(AOffsetLevel + 1); node >= 0 && l <= AStartLevel; ++l)
    node = ChildWhere(*this, l, node,
                      [&](std::int32_t i) { return SamePlace(*this, l, i, path[ToIndex(l)]); });
  return node;
}

std::int32_t TplxAxisContainer::CellIndexWithOffsetThrough(std::int16_t ALevel,
                                                           std::int32_t AIndexInLevel,
                                                           std::int32_t AOffset) const {
  if (ALevel < 0 || !NodeInLevel(*this, ALevel, AIndexInLevel)) return -1;
  if (AOffset == 0) return AIndexInLevel;
  std::vector<TPathStep> path;
  // The path goes up to level 0, because crossing parents can climb that far.
  if (!PathOf(*this, ALevel, AIndexInLevel, 0, path)) return -1;
  TSortPlace place;
  place.Parents.assign(ToIndex(ALevel) + 1, nullptr);
  place.Positions.assign(ToIndex(ALevel) + 1, 0);
  for (std::int16_t l = 0; l <= ALevel; ++l) {
    // Builds the chain Step relies on: the parent at level l is the sort node of the path's node
    // one level up, or the root for level 0. Any gap in the chain makes the place unusable, hence
    // the -1.
    place.Parents[ToIndex(l)] = FAxisSortTree->NodeOf(static_cast<std::int16_t>(l - 1),
                                                      l == 0 ? 0 : path[ToIndex(l - 1)].Index);
    place.Positions[ToIndex(l)] = FAxisSortTree->PositionOf(l, path[ToIndex(l)].Index);
    if (place.Parents[ToIndex(l)] == nullptr || place.Positions[ToIndex(l)] < 0) return -1;
  }
  // Whole runs of siblings at a time; each crossing to the neighbouring
  // parent counts one place.
  const bool forward = AOffset > 0;
  // Widened before the sign is changed, so the smallest 32-bit offset can be negated too.
  std::int64_t rest = forward ? std::int64_t{AOffset} : -std::int64_t{AOffset};
  std::int32_t& pos = place.Positions[ToIndex(ALevel)];
  while (rest > 0) {
    // Example: two parents with 3 and 2 children, starting at position 1 of the first with offset
    // 3. Room is 1, so the 2 places up to and including the crossing are used and 1 is left. In
    // the second parent room is 1, and position 1 is the result.
    const std::int64_t room = forward ? place.Parents[ToIndex(ALevel)]->Count - 1 - pos : pos;
    if (rest <= room) {
      pos += static_cast<std::int32_t>(forward ? rest : -rest);
      break;
    }
    // Step leaves a run only from its edge, so the position has to be put there first; otherwise
    // it would just move one place inside the same run.
    pos = forward ? place.Parents[ToIndex(ALevel)]->Count - 1 : 0;
    rest -= room + 1;
    if (!place.Step(ALevel, forward)) return -1;
  }
  return place.Parents[ToIndex(ALevel)]->Nodes[pos]->FIndex;
}

std::int32_t TplxAxisContainer::CellIndexWithValues(
    const std::vector<plat::Variant>& AWayValues) const {
  // An empty list of values passes this test and returns 0, the root's index, provided the axis
  // has cells.
  if (static_cast<std::int64_t>(AWayValues.size()) > FLevelCount || FCellsCount == 0) return -1;
  std::int32_t node = 0;
  for (std::size_t k = 0; k < AWayValues.size(); ++k) {
    const auto level = static_cast<std::int16_t>(k);
    // An OleStr value is rebuilt from its AsString text before comparing; other types are compared
    // as given.
    const plat::Variant want = AWayValues[k].Type() == plat::VarType::OleStr
                                   ? plat::Variant(AWayValues[k].AsString())
                                   : AWayValues[k];
    // Each value is looked for only among the children of the node matched before it. The first
    // match is final: if a later value is missing below it, the search does not go back to try
    // another.
    node = ChildWhere(*this, level, node,
                      [&](std::int32_t i) { return GetValueLI(level, i) == want; });
    if (node < 0) return -1;
  }
  return node;
}

// ---------------------------------------------------------------- dimensions

std::int16_t TplxAxisContainer::AddDimension(TplxSliceField* ASliceField, const std::string& AName,
                                             const std::string& ACaption) {
  if (ASliceField == nullptr) return -1;
  InsertField(ASliceField, static_cast<std::int16_t>(FFields->Count()), AName, ACaption, true);
  // The index is looked up after the insertion instead of being taken from the earlier count, so
  // it is the field's actual position.
  return static_cast<std::int16_t>(FFields->FindSliceField(ASliceField));
}

void TplxAxisContainer::InsertDimension(TplxSliceField* ASliceField, std::int16_t AIndex,
                                        const std::string& AName, const std::string& ACaption) {
  // The same insertion as in AddDimension, but at the caller's position and without reporting an
  // index.
  InsertField(ASliceField, AIndex, AName, ACaption, true);
}
