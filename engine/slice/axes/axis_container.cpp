/*
 * Keeps one axis of a slice as a tree of the good nodes of its source tree, and numbers those
 * nodes as cells. CreateAxisTree copies the nodes level by level, numbers the cells and then fills
 * the sort tree; the caption and value queries go from a visible position to a cell, and from
 * there to a level and an index in it. Collapsed and hidden bits live in the source tree, so
 * changes reach them through SourceNodeOf. Measures can take up a level of their own, so absolute
 * levels are converted to tree levels, where -1 is the grand total.
 */
#include "engine/slice/axes/axis_container.h"

#include <atomic>

#include "engine/cube/base/index.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

TplxAxisContainer::TplxAxisContainer(TplxSlice* ASlice, TplxRegionOfField ARegion)
    : TplxFieldsContainer(ASlice, ARegion),
      FAxisSourceTree(std::make_unique<TplxAxisSourceTree>(this)),
      FAxisSortTree(std::make_unique<TplxAxisSortTree>(this)),
      FVisibleAxisNodes(std::make_unique<TplxVisibleAxisNodes>(this)) {
  // A region other than rf_CapXAx takes the Y settings, just as Kind and OtherAxis treat it as the
  // Y axis.
  const TplxAxisDefaultSettings& settings = ARegion == rf_CapXAx
                                                ? ASlice->Settings().XAxisSettings()
                                                : ASlice->Settings().YAxisSettings();
  FGrandTotalPosition = settings.GrandTotalPosition();
  FShowTotalAs = settings.ShowTotalAs();
}

TplxAxisContainer::~TplxAxisContainer() {
  // Clearing calls into the visible nodes and the sort tree, so it has to run here, while those
  // members still exist.
  ClearAxisTree(false);
}

// Picks the notification for this axis, so that one setter serves both the X and the Y container.
TplxChangeInSlice TplxAxisContainer::Kind(TplxChangeInSlice AX, TplxChangeInSlice AY) const {
  return FRegion == rf_CapXAx ? AX : AY;
}

TplxAxisContainer* TplxAxisContainer::OtherAxis() const {
  return FRegion == rf_CapXAx ? FSlice->YAxisContainer() : FSlice->XAxisContainer();
}

// ---------------------------------------------------------------- building

void TplxAxisContainer::CreateAxisTree(bool ALevelsSaved) {
  // Clearing resets the level counts and FMeasuresLevel, so it has to come before they are read
  // anew from the source tree.
  ClearAxisTree(ALevelsSaved);
  NoteRecordsChanged();
  const TplxAxisSourceTree& source = *FAxisSourceTree;
  const std::int16_t n = source.LevelCount();
  FLevelCount = n;
  FMeasuresLevel = source.MeasuresLevel();
  FMeasuresLevelVisibleIndex = FMeasuresLevel;
  // FLevelCount leaves the measures out and FRealLevelCount includes them: three field levels with
  // the measures on this axis give 3 and 4.
  FRealLevelCount = static_cast<std::int16_t>(n + (HoldsMeasures() ? 1 : 0));
  FVisibleLevelCount = FRealLevelCount;
  FNoFields = n == 0;
  // Slot 0 is the grand total and level k sits in slot k + 1, hence n + 1 entries. Saved levels
  // are reused, with their visibility and types, only when their number still fits; otherwise all
  // of them are set up from the source tree.
  if (!ALevelsSaved || FAxisTree.size() != ToIndex(n) + 1) {
    FAxisTree.assign(ToIndex(n) + 1, _plxAxisTreeLevel{});
    for (std::int16_t k = -1; k < n; ++k) {
      _plxAxisTreeLevel& level = AxisTree(k);
      const _plxSourceTreeLevel& from = source.SourceTreeLevel(k);
      level.RegionFieldIndex = k == -1 ? std::int16_t{-1} : source.FieldIndexOfLevel(k);
      level.LevelPosType = from.FLevelPosType;
      level.LevelType = from.FLevelType;
      level.GSubLevelVisible = from.FGSubLevelVisible;
      level.Visible = true;
      // A sub-group level keeps the default group flags, as the flags of its field are set on the
      // field's other level.
      if (level.RegionFieldIndex >= 0 && level.RegionFieldIndex < FFields->Count() &&
          level.LevelType != plATLT_SubGroup) {
        const TplxAxisField* field = FFields->Items(level.RegionFieldIndex);
        level.HasGroups = field->HasGroups();
        level.IsGroupMembers = field->GroupMemberField();
      }
    }
  }
  // These counts size the node arrays before they are filled; FillAxisTree lowers them to the
  // nodes it really takes.
  for (std::int16_t k = -1; k < n; ++k) {
    // The grand total is always there, even without a good record.
    SetCountInLevel(k, k == -1 ? 1 : source.SourceTreeLevel(k).FGoodNodeCount);
    AxisTree(k).CountWithTotals = AxisTree(k).Count;
  }
  FillAxisTree();
  // Counted only after FillAxisTree has settled the level counts: one cell for the grand total and
  // one for each node. Levels of 2 and 5 nodes give 1 + 2 + 5 = 8 cells.
  FCellsCount = 1;
  for (std::int16_t k = 0; k < n; ++k) FCellsCount += AxisTree(k).Count;
  FLevelOf.assign(ToIndex(FCellsCount), 0);
  FIndexInLevel.assign(ToIndex(FCellsCount), 0);
  FIndexOfParent.assign(ToIndex(FCellsCount), 0);
  AxisTree(-1).IndexInLastLevel.assign(1, 0);
  for (std::int16_t k = 0; k < n; ++k) {
    _plxAxisTreeLevel& level = AxisTree(k);
    // Runs from the top down, because each level adds to the sum of the one above: for levels of 2
    // and 5 nodes the sums are 1 + 2 = 3 and 3 + 5 = 8.
    level.CountWithTotals =
        level.Count + AxisTree(static_cast<std::int16_t>(k - 1)).CountWithTotals;
    level.IndexInLastLevel.assign(ToIndex(level.Count), 0);
  }
  // NumberCells writes by index into the cell arrays and IndexInLastLevel, so all of them must
  // have their final size by now.
  NumberCells();
  FAxisSortTree->FillSortTree();
  FAxisSortTree->SortTree();
}

void TplxAxisContainer::FillAxisTree() {
  const TplxAxisSourceTree& source = *FAxisSourceTree;
  // The grand total stands for source node 0. An IndFirst of -1 marks a node without children,
  // here and in the nodes added below.
  AxisTree(-1).Nodes[0] = {0, -1, -1, -1};
  if (FLevelCount == 0) return;
  // Level by level: the good children of every node of the level above, in
  // sibling order, so children of one parent are contiguous.
  for (std::int16_t k = 0; k < FLevelCount; ++k) {
    _plxAxisTreeLevel& level = AxisTree(k);
    _plxAxisTreeLevel& above = AxisTree(static_cast<std::int16_t>(k - 1));
    const _plxSourceTreeLevel& from = source.SourceTreeLevel(k);
    const _plxSourceTreeLevel& fromAbove = source.SourceTreeLevel(static_cast<std::int16_t>(k - 1));
    std::int32_t next = 0;
    for (std::int32_t a = 0; a < above.Count; ++a) {
      _plxAxisTreeNode& parent = above.Nodes[ToIndex(a)];
      const _plxSourceTreeNode& node = fromAbove.Nodes[ToIndex(parent.SSelfNode)];
      // The second bound keeps the writes inside the array that was sized from the source level's
      // good node count.
      for (std::int32_t c = node.First; c < node.First + node.Count && next < level.Count; ++c) {
        // A node without good records is left out together with its whole subtree, since the next
        // level visits only the children of nodes taken here.
        if (from.GoodCounts[ToIndex(c)] <= 0) continue;
        level.Nodes[ToIndex(next)] = {c, a, -1, -1};
        // The children form an inclusive range: if they land at 4, 5 and 6, IndFirst is 4 and
        // IndLast is 6.
        if (parent.IndFirst < 0) parent.IndFirst = next;
        parent.IndLast = next;
        ++next;
      }
    }
    // The next level walks above.Count nodes and the cell total sums these counts, so the count
    // must match what was filled.
    level.Count = next;
  }
}

void TplxAxisContainer::NumberCells() {
  // Cell 0 is the grand total, and its parent of -1 ends any walk upwards.
  FLevelOf[0] = -1;
  FIndexInLevel[0] = 0;
  FIndexOfParent[0] = -1;
  if (FLevelCount == 0) return;
  // Pre-order with an explicit stack: a node, then its children.
  struct TFrame {
    std::int16_t Level;
    std::int32_t Next, Last, ParentCell;
  };
  std::vector<TFrame> stack;
  // The stack holds at most one frame per level, so this reservation is enough and pushing does
  // not move the frames.
  stack.reserve(ToIndex(FLevelCount));
  const _plxAxisTreeNode& total = AxisTree(-1).Nodes[0];
  if (total.IndFirst >= 0) stack.push_back({0, total.IndFirst, total.IndLast, 0});
  // Every subtree gets a contiguous run of numbers. With two top nodes that have 2 and 1 children,
  // the first gets cell 1 and its children 2 and 3, the second gets 4 and its child 5.
  std::int32_t cell = 1;
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Next > frame.Last) {
      stack.pop_back();
      continue;
    }
    const std::int16_t level = frame.Level;
    // Next moves on before the children are pushed, so the frame continues with the following
    // sibling once they are done.
    const std::int32_t index = frame.Next++;
    const std::int32_t parentCell = frame.ParentCell;
    _plxAxisTreeLevel& nodes = AxisTree(level);
    FLevelOf[ToIndex(cell)] = level;
    FIndexInLevel[ToIndex(cell)] = index;
    FIndexOfParent[ToIndex(cell)] = parentCell;
    nodes.IndexInLastLevel[ToIndex(index)] = cell;
    const _plxAxisTreeNode& node = nodes.Nodes[ToIndex(index)];
    if (level + 1 < FLevelCount && node.IndFirst >= 0)
      stack.push_back({static_cast<std::int16_t>(level + 1), node.IndFirst, node.IndLast, cell});
    ++cell;
  }
}

void TplxAxisContainer::NoteRecordsChanged() {
  // The counter is shared by all containers and atomic, so two axes do not receive the same tick,
  // even from different threads.
  static std::atomic<std::uint64_t> ticks{0};
  FRecordsTick = ++ticks;
}

void TplxAxisContainer::ClearAxisTree(bool ASaveLevels) {
  // The matrix is addressed by this tree's cells: it goes first.
  if (TplxMeasuresContainer* measures = Measures()) measures->Clear();
  NoteRecordsChanged();
  FVisibleAxisNodes->Clear();
  FAxisSortTree->Clear();
  FLevelOf.clear();
  FIndexInLevel.clear();
  FIndexOfParent.clear();
  // Saved levels keep their node arrays and capacities as well as their types and visibility. The
  // old node contents stay behind, but with Count 0 they are out of reach until they are
  // overwritten.
  if (ASaveLevels) {
    for (_plxAxisTreeLevel& level : FAxisTree) {
      level.Count = 0;
      level.CountWithTotals = 0;
      level.IndexInLastLevel.clear();
    }
  } else {
    FAxisTree.clear();
  }
  // From here SourceNodeOf answers null for every level, because either the level list is empty or
  // each Count in it is 0.
  FLevelCount = 0;
  FVisibleLevelCount = 0;
  FRealLevelCount = 0;
  FCellsCount = 0;
  FMeasuresLevel = -1;
  FMeasuresLevelVisibleIndex = -1;
}

void TplxAxisContainer::SetCountInLevel(std::int16_t ALevel, std::int32_t Value) {
  _plxAxisTreeLevel& level = AxisTree(ALevel);
  level.Count = Value;
  // The array only grows. After a smaller count the entries from Count on are leftovers, so loops
  // must stop at Count and not at the size of Nodes.
  if (Value > level.Capacity) {
    level.Nodes.resize(ToIndex(Value));
    level.Capacity = Value;
  }
}

void TplxAxisContainer::ClearHideZeros() {
  FAxisSourceTree->ClearPropertiesByMask(static_cast<std::uint8_t>(~stZero));
}

std::int32_t TplxAxisContainer::GetVisibleNodeCount() const {
  return FVisibleAxisNodes->Count();
}

// Translates a position in this tree into the source node behind it. Level -1 is valid and gives
// the grand total; a level or index out of range gives null, which callers take as nothing to do
// or show.
const _plxSourceTreeNode* TplxAxisContainer::SourceNodeOf(std::int16_t ALevel,
                                                          std::int32_t ANodeIndex) const {
  if (ALevel < -1 || ALevel >= FLevelCount || ToIndex(ALevel + 1) >= FAxisTree.size())
    return nullptr;
  const _plxAxisTreeLevel& level = AxisTree(ALevel);
  if (ANodeIndex < 0 || ANodeIndex >= level.Count) return nullptr;
  return FAxisSourceTree->Node(ALevel, level.Nodes[ToIndex(ANodeIndex)].SSelfNode);
}

// ---------------------------------------------------------------- levels

std::int16_t TplxAxisContainer::TreeLevelOf(std::int16_t AAbsLevel) const {
  // Turns a level that counts the measures into one that does not, with -2 for the measures level
  // itself. With the measures at level 1, levels 0, 1 and 2 become 0, -2 and 1.
  if (!HoldsMeasures() || FMeasuresLevel < 0 || AAbsLevel < FMeasuresLevel) return AAbsLevel;
  return AAbsLevel == FMeasuresLevel ? std::int16_t{-2} : static_cast<std::int16_t>(AAbsLevel - 1);
}

// The way back from TreeLevelOf: with the measures at level 1, tree level 0 stays 0 and tree level
// 1 becomes 2. It never yields the measures level.
std::int16_t TplxAxisContainer::AbsLevelOf(std::int16_t ATreeLevel) const {
  if (!HoldsMeasures() || FMeasuresLevel < 0 || ATreeLevel < FMeasuresLevel) return ATreeLevel;
  return static_cast<std::int16_t>(ATreeLevel + 1);
}

// Searches from the top, so a field that has two levels is reported by the upper one. The level
// returned does not count the measures.
std::int16_t TplxAxisContainer::GetLevelOfRegionFieldAbs(std::int32_t ARegionFieldIndex) const {
  for (std::int16_t k = 0; k < FLevelCount && ToIndex(k) + 1 < FAxisTree.size(); ++k)
    if (AxisTree(k).RegionFieldIndex == ARegionFieldIndex) return k;
  return -1;
}

TplxAxisLevelInfo TplxAxisContainer::GetLevelInfoWOMeasures(std::int16_t ALevelIndex) const {
  TplxAxisLevelInfo info;
  // A level out of range returns a default info, with no field set by this method.
  if (ALevelIndex < -1 || ALevelIndex >= FLevelCount ||
      ToIndex(ALevelIndex + 1) >= FAxisTree.size())
    return info;
  const _plxAxisTreeLevel& level = AxisTree(ALevelIndex);
  info.IsVisible = level.Visible;
  // The grand total has field index -1, so it passes without a region field.
  if (level.RegionFieldIndex >= 0 && level.RegionFieldIndex < FFields->Count())
    info.RegionField = FFields->Items(level.RegionFieldIndex);
  info.LevelType = level.LevelType;
  info.Level = ALevelIndex;
  info.SubLevel = level.LevelType == plATLT_SubGroup;
  return info;
}

TplxAxisLevelInfo TplxAxisContainer::GetLevelInfo(std::int16_t AAbsLevelIndex) const {
  const std::int16_t level = TreeLevelOf(AAbsLevelIndex);
  // -2 is TreeLevelOf's mark for the measures level, which has no entry in the tree and is
  // described by hand below.
  if (level != -2) return GetLevelInfoWOMeasures(level);
  TplxAxisLevelInfo info;
  info.IsVisible = true;
  info.IsMeasure = true;
  info.Level = -2;
  return info;
}

std::int16_t TplxAxisContainer::GetVisibleLevelCount() const {
  std::int16_t count = HoldsMeasures() ? 1 : 0;
  // Stops at the first invisible level, so a visible level below an invisible one is not counted:
  // visible, invisible, visible gives 1, plus 1 for the measures if they are here.
  for (std::int16_t k = 0;
       k < FLevelCount && ToIndex(k) + 1 < FAxisTree.size() && AxisTree(k).Visible; ++k)
    ++count;
  return count;
}

std::int16_t TplxAxisContainer::GetMeasuresLevelVisibleIndexInternal() const {
  if (!HoldsMeasures() || FMeasuresLevel < 0) return -1;
  // Counts the visible levels above the measures. Unlike GetVisibleLevelCount it passes over an
  // invisible level and goes on.
  std::int16_t count = 0;
  for (std::int16_t k = 0;
       k < FMeasuresLevel && k < FLevelCount && ToIndex(k) + 1 < FAxisTree.size(); ++k)
    if (AxisTree(k).Visible) ++count;
  return count;
}

std::int32_t TplxAxisContainer::GetIndexOfTotalInLevel(std::int32_t AIndex,
                                                       std::int16_t ATargetLevel) const {
  // Climbs the parents until the cell is at the target level or higher. A cell that is already
  // higher comes back unchanged, and the climb ends at cell 0 at the latest.
  std::int32_t cell = AIndex;
  while (cell > 0 && FLevelOf[ToIndex(cell)] > ATargetLevel) cell = FIndexOfParent[ToIndex(cell)];
  return cell;
}

// ---------------------------------------------------------------- captions

std::string TplxAxisContainer::GetDisplayValueLI(std::int16_t ALevel,
                                                 std::int32_t AIndexInLevel) const {
  // A caption exists only for field levels; the grand total gives an empty text here and gets its
  // caption in GetDisplayValue.
  const _plxSourceTreeNode* node = SourceNodeOf(ALevel, AIndexInLevel);
  if (node == nullptr || ALevel < 0) return {};
  const std::int16_t fieldIndex = FAxisSourceTree->FieldIndexOfLevel(ALevel);
  const TplxSliceField* field =
      fieldIndex < FFields->Count() ? FFields->Items(fieldIndex)->SliceField() : nullptr;
  // The node type decides what Index refers to: a group of the field or one of its values. The
  // empty and other nodes do not use it.
  switch (node->NodeType) {
    case plATNT_EmptyValue:
      return {};
    case plATNT_OtherValue:
      return plxResources().Get("sOther");
    case plATNT_GroupValue:
      return field != nullptr ? field->GetGroupCaption(node->Index) : std::string();
    case plATNT_SimpleValue:
      break;
  }
  return field != nullptr ? field->GetUVCaption(node->Index) : std::string();
}

plat::Variant TplxAxisContainer::GetValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel) const {
  const _plxSourceTreeNode* node = SourceNodeOf(ALevel, AIndexInLevel);
  // A missing or empty node gives an empty variant, which a caller can tell from a node whose
  // caption is an empty text.
  if (node == nullptr || node->NodeType == plATNT_EmptyValue) return {};
  return plat::Variant(GetDisplayValueLI(ALevel, AIndexInLevel));
}

std::string TplxAxisContainer::TotalCaption(std::int32_t ACell, std::int16_t /*ALevel*/) const {
  const std::string total = plxResources().Get("sTotal");
  // The value is looked up from the total cell's own level, so the text names the node being
  // totalled. For a node captioned 2020 the remaining styles give the value alone or the total
  // text, a space and 2020.
  if (FShowTotalAs == sta_AsTotal) return total;
  const std::string value = GetDisplayValueLI(LevelOf(ACell), IndexInLevel(ACell));
  return FShowTotalAs == sta_AsParentValue ? value : total + " " + value;
}

std::string TplxAxisContainer::GetDisplayValue(std::int16_t ALevel, std::int32_t AIndex) const {
  // AIndex is a cell number, not a visible position; GetDimCaption converts from the latter.
  if (AIndex < 0 || AIndex >= FCellsCount) return {};
  const std::int16_t level = LevelOf(AIndex);
  if (level == -1) return plxResources().Get("sGrandTotal");
  // A cell above the requested level is a total. A cell at level 1 asked for level 2 gets a total
  // caption, while one at level 3 is traced back to its ancestor at level 2.
  if (level < ALevel) return TotalCaption(AIndex, ALevel);
  const std::int32_t cell = GetIndexOfTotalInLevel(AIndex, ALevel);
  return GetDisplayValueLI(ALevel, IndexInLevel(cell));
}

std::string TplxAxisContainer::GetDimCaption(std::int16_t ALevel, std::int32_t AVisIndex) const {
  // A visible position stands for a cell and, with measures on this axis, a measure as well; the
  // two are looked up separately.
  const std::int32_t cell = FVisibleAxisNodes->GetIndex(AVisIndex);
  if (cell < 0 || cell >= FCellsCount) return {};
  std::int16_t level = ALevel;
  if (HoldsMeasures() && FMeasuresLevel >= 0) {
    if (ALevel == FMeasuresLevel) {
      const std::int32_t measure = FVisibleAxisNodes->GetMeasureIndex(AVisIndex);
      const TplxMeasuresContainer* measures = Measures();
      return measures != nullptr && measure >= 0 && measure < measures->GetCount()
                 ? measures->GetMeasure(static_cast<std::int16_t>(measure))->GetCaption()
                 : std::string();
    }
    // Levels below the measures are one less in the tree: with the measures at level 1, level 2 is
    // tree level 1.
    if (ALevel > FMeasuresLevel) --level;
  }
  return GetDisplayValue(level, cell);
}

plat::Variant TplxAxisContainer::GetDimValue(std::int16_t ALevel, std::int32_t AVisIndex) const {
  const std::int32_t cell = FVisibleAxisNodes->GetIndex(AVisIndex);
  if (cell < 0 || cell >= FCellsCount) return {};
  std::int16_t level = ALevel;
  if (HoldsMeasures() && FMeasuresLevel >= 0) {
    if (ALevel == FMeasuresLevel) return plat::Variant(GetDimCaption(ALevel, AVisIndex));
    if (ALevel > FMeasuresLevel) --level;
  }
  // A total has no value at the deeper level, so it returns an empty variant where GetDimCaption
  // would return the total caption.
  if (LevelOf(cell) < level) return {};
  return GetValueLI(level, IndexInLevel(GetIndexOfTotalInLevel(cell, level)));
}

const _plxSourceTreeNode* TplxAxisContainer::GetDimNode(std::int16_t ALevel,
                                                        std::int32_t AVisIndex) const {
  const std::int32_t cell = FVisibleAxisNodes->GetIndex(AVisIndex);
  if (cell < 0 || cell >= FCellsCount) return nullptr;
  std::int16_t level = ALevel;
  if (HoldsMeasures() && FMeasuresLevel >= 0) {
    if (ALevel == FMeasuresLevel) return nullptr;
    if (ALevel > FMeasuresLevel) --level;
  }
  // Besides totals this turns away the grand total level, so a node that is returned belongs to a
  // field level.
  if (level < 0 || LevelOf(cell) < level) return nullptr;
  const _plxSourceTreeNode* node =
      SourceNodeOf(level, IndexInLevel(GetIndexOfTotalInLevel(cell, level)));
  return node != nullptr && node->NodeType != plATNT_EmptyValue ? node : nullptr;
}

// ---------------------------------------------------------------- node states

bool TplxAxisContainer::SetBit(std::uint8_t& AState, std::uint8_t ABit, bool AOn) {
  // Reports whether the byte changed, so callers adjust their counters only for real changes and a
  // repeated call cannot count a node twice.
  const auto before = AState;
  if (AOn)
    AState |= ABit;
  else
    AState &= static_cast<std::uint8_t>(~ABit);
  return AState != before;
}

// Returns the state byte that has to change together with ANode's, or null if there is none. This
// happens only on an axis level without measures that is not the last one.
std::uint8_t* TplxAxisContainer::SubGroupCompanion(std::int16_t ALevel,
                                                   const _plxSourceTreeNode& ANode) {
  _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(ALevel);
  if (level.FLevelPosType != plATLPT_WOMeasures_NotLastLevel) return nullptr;
  const std::uint8_t self =
      level.FPropSelf.empty() ? 0 : level.FPropSelf[0][ToIndex(ANode.IndexInProp)];
  std::int16_t other = -1;
  std::int32_t otherNode = -1;
  // On a group level the partner is the first child, unless the node is an expanded group, whose
  // children fold on their own. On a sub-group level only an empty node has a partner, its parent.
  if (level.FLevelType == plATLT_HasGroup && level.FGSubLevelVisible &&
      (ANode.NodeType != plATNT_GroupValue || (self & stGExpanded) == 0)) {
    other = static_cast<std::int16_t>(ALevel + 1);
    otherNode = ANode.First;
  } else if (level.FLevelType == plATLT_SubGroup && ANode.NodeType == plATNT_EmptyValue) {
    other = static_cast<std::int16_t>(ALevel - 1);
    otherNode = ANode.Parent;
  }
  if (other < 0 || other >= FAxisSourceTree->LevelCount()) return nullptr;
  _plxSourceTreeLevel& companion = FAxisSourceTree->SourceTreeLevel(other);
  return plxNodeState(companion.FPropSelf, 0, otherNode);
}

void TplxAxisContainer::SetExpanded(std::int16_t ARealLevel, std::int32_t ANodeIndex,
                                    std::int16_t AMeasureIndex, bool Value) {
  // Above the measures a node has a single state in slot 0, except the grand total, which keeps
  // one per measure. From the measures level down the tree level is one less. With the measures at
  // level 1, real level 1 becomes tree level 0, and the difference tells SetExpandedInternal that
  // the measure position is meant.
  std::int16_t level = ARealLevel;
  std::int16_t measure = 0;
  if (HoldsMeasures() && FMeasuresLevel >= 0) {
    if (ARealLevel < FMeasuresLevel) {
      measure = ARealLevel == -1 ? AMeasureIndex : std::int16_t{0};
    } else {
      level = static_cast<std::int16_t>(ARealLevel - 1);
      measure = AMeasureIndex;
    }
  }
  SetExpandedInternal(level, ARealLevel, ANodeIndex, measure, Value, false);
}

void TplxAxisContainer::SetExpandedInternal(std::int16_t ALevel, std::int16_t ARealLevel,
                                            std::int32_t ANodeIndex, std::int16_t AMeasureIndex,
                                            bool Value, bool ANonChange) {
  const _plxSourceTreeNode* node = SourceNodeOf(ALevel, ANodeIndex);
  if (node == nullptr) return;
  _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(ALevel);
  const std::int32_t p = node->IndexInProp;
  std::uint8_t* state = nullptr;
  // FCollapsedNodeCount covers only the nodes' own states, so grand total and measure positions
  // switch this off.
  bool counted = true;
  switch (level.FLevelPosType) {
    case plATLPT_WOMeasures_NotLastLevel:
    case plATLPT_WMeasures_NotBaseLevel_High_NotLastLevel:
    case plATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel:
      // The grand total keeps its collapsed bit with its total.
      if (ALevel == -1) {
        state = plxNodeState(level.FPropTotalSelf, AMeasureIndex, p);
        counted = false;
      } else {
        state = plxNodeState(level.FPropSelf, AMeasureIndex, p);
      }
      break;
    case plATLPT_WMeasures_BaseLevel_NotLastLevel:
      // On the base level the same node can be folded itself or below one measure; unequal levels
      // mean the latter.
      if (ARealLevel != ALevel) {
        // The measure position under the base-level node.
        state = plxNodeState(level.FPropMeasures, AMeasureIndex, p);
        counted = false;
      } else {
        state = plxNodeState(level.FPropSelf, AMeasureIndex, p);
      }
      break;
    // The remaining position types have nothing that this method folds.
    default:
      return;
  }
  // Without a state, or when it already has the wanted value, the method leaves before the bracket
  // opens, so nothing is reported.
  if (state == nullptr || ((*state & stDimCollapsed) == 0) == Value) return;
  TplxSliceSilence silent(FSlice, ANonChange);
  // With ANonChange the bracket gets no slice; otherwise it holds the changes below together until
  // Close names their kind.
  TplxSliceBracket bracket(ANonChange ? nullptr : FSlice);
  SetBit(*state, stDimCollapsed, !Value);
  if (counted) {
    // The count has to be adjusted before the check, which compares it with the number of nodes
    // that can collapse to set the field's flag.
    level.FCollapsedNodeCount += Value ? -1 : 1;
    CheckVisibleLevelCollapsedReal(AbsLevelOf(ALevel));
  }
  // Without measures a group level and its sub-group level fold together.
  if (counted) {
    if (std::uint8_t* mirror = SubGroupCompanion(ALevel, *node)) {
      const auto other =
          static_cast<std::int16_t>(level.FLevelType == plATLT_SubGroup ? ALevel - 1 : ALevel + 1);
      // The partner may already be in this state, and then its level's count must stay as it is.
      if (SetBit(*mirror, stDimCollapsed, !Value)) {
        FAxisSourceTree->SourceTreeLevel(other).FCollapsedNodeCount += Value ? -1 : 1;
        CheckVisibleLevelCollapsedReal(AbsLevelOf(other));
      }
    }
  }
  bracket.Close({Kind(chs_ExpandXNode, chs_ExpandYNode)});
}

void TplxAxisContainer::SetExpandedGroup(std::int16_t ARealLevel, std::int32_t ANodeIndex,
                                         std::int16_t AMeasureIndex, bool Value) {
  FAxisSourceTree->SetGroupExpanded(ARealLevel, ANodeIndex, AMeasureIndex, Value);
}

void TplxAxisContainer::SetHidden(std::int16_t ANodeLevel, std::int32_t ANodeIndex,
                                  std::int16_t AMeasureIndex, bool ATotalCell) {
  std::int16_t real = ANodeLevel;
  std::int16_t measure = 0;
  // A measure index of -1 means that no single measure is addressed; node and real level then stay
  // equal.
  if (HoldsMeasures() && FMeasuresLevel >= 0 && AMeasureIndex != -1) {
    measure = AMeasureIndex;
    // The levels stay equal for a total cell above the measures; otherwise the real level is one
    // more, which on the base level selects the measure position.
    if (!ATotalCell || ANodeLevel >= FMeasuresLevel)
      real = static_cast<std::int16_t>(ANodeLevel + 1);
  }
  SetHiddenInternal(ANodeLevel, real, ANodeIndex, measure, ATotalCell, false);
}

void TplxAxisContainer::SetHiddenInternal(std::int16_t ALevel, std::int16_t ARealLevel,
                                          std::int32_t ANodeIndex, std::int16_t AMeasureIndex,
                                          bool ATotalCell, bool ANonChange) {
  const _plxSourceTreeNode* node = SourceNodeOf(ALevel, ANodeIndex);
  if (node == nullptr) return;
  _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(ALevel);
  const std::int32_t p = node->IndexInProp;
  const bool base = level.FLevelPosType == plATLPT_WMeasures_BaseLevel_NotLastLevel ||
                    level.FLevelPosType == plATLPT_WMeasures_BaseLevel_LastLevel;
  std::uint8_t* state = nullptr;
  // Three places can hold the bit: the measure position below a base-level node, the node's total,
  // or the node itself.
  if (base && ARealLevel != ALevel && !ATotalCell)
    state = plxNodeState(level.FPropMeasures, AMeasureIndex, p);
  else if (ATotalCell)
    state = plxNodeState(level.FPropTotalSelf, AMeasureIndex, p);
  else
    state = plxNodeState(level.FPropSelf, AMeasureIndex, p);
  // Hiding only goes one way here, so a node that is already hidden returns before it could be
  // counted again; ShowAllHiddenInternal takes the bits back.
  if (state == nullptr || (*state & stHidden) != 0) return;
  TplxSliceSilence silent(FSlice, ANonChange);
  TplxSliceBracket bracket(ANonChange ? nullptr : FSlice);
  *state |= stHidden;
  // The level count takes in hidden totals and measure positions too, not just nodes.
  ++level.FHiddenCount;
  // A group level and its sub-group level hide together, as they fold.
  if (!ATotalCell) {
    if (std::uint8_t* mirror = SubGroupCompanion(ALevel, *node)) {
      const auto other =
          static_cast<std::int16_t>(level.FLevelType == plATLT_SubGroup ? ALevel - 1 : ALevel + 1);
      if (SetBit(*mirror, stHidden, true)) ++FAxisSourceTree->SourceTreeLevel(other).FHiddenCount;
    }
  }
  bracket.Close({Kind(chs_NeedFillVisibleX, chs_NeedFillVisibleY)});
}

void TplxAxisContainer::ShowAllHiddenInternal(bool ANonChange) {
  TplxSliceSilence silent(FSlice, ANonChange);
  TplxSliceBracket bracket(ANonChange ? nullptr : FSlice);
  FAxisSourceTree->ClearPropertiesByMask(static_cast<std::uint8_t>(~stHidden));
  // The counts must be reset along with the bits, or GetHiddenCount would go on reporting nodes
  // that are shown again.
  for (std::int16_t k = -1; k < FAxisSourceTree->LevelCount(); ++k)
    FAxisSourceTree->SourceTreeLevel(k).FHiddenCount = 0;
  bracket.Close({Kind(chs_NeedFillVisibleX, chs_NeedFillVisibleY)});
}

std::int32_t TplxAxisContainer::GetHiddenCount() const {
  std::int32_t count = 0;
  // Starts at -1 because the grand total level has a hidden count of its own.
  for (std::int16_t k = -1; k < FAxisSourceTree->LevelCount(); ++k)
    count += FAxisSourceTree->SourceTreeLevel(k).FHiddenCount;
  return count;
}

std::uint8_t TplxAxisContainer::CellPropertiesByNodeSelf(std::int32_t ANodeIndex,
                                                         std::int16_t ANodeLevelIndex,
                                                         std::int16_t AMeasureIndex) const {
  const _plxSourceTreeNode* node = SourceNodeOf(ANodeLevelIndex, ANodeIndex);
  // The result 0 stands both for a node without a state and for one with no bits set.
  if (node == nullptr || AMeasureIndex < 0) return 0;
  const std::uint8_t* state =
      plxNodeState(FAxisSourceTree->SourceTreeLevel(ANodeLevelIndex).FPropSelf, AMeasureIndex,
                   node->IndexInProp);
  return state != nullptr ? *state : std::uint8_t{0};
}

std::uint8_t TplxAxisContainer::CellPropertiesByNodeMeasures(std::int32_t ANodeIndex,
                                                             std::int16_t ANodeLevelIndex,
                                                             std::int16_t AMeasureIndex) const {
  const _plxSourceTreeNode* node = SourceNodeOf(ANodeLevelIndex, ANodeIndex);
  // Reads the measure positions below a node, which are kept apart from the node's own state read
  // by CellPropertiesByNodeSelf.
  if (node == nullptr || AMeasureIndex < 0) return 0;
  const std::uint8_t* state =
      plxNodeState(FAxisSourceTree->SourceTreeLevel(ANodeLevelIndex).FPropMeasures, AMeasureIndex,
                   node->IndexInProp);
  return state != nullptr ? *state : std::uint8_t{0};
}

void TplxAxisContainer::SetExpandedLevelInternal(std::int16_t ALevelIndex, bool AMeasureLevel,
                                                 bool Value) {
  // ALevelIndex is a tree level, so the measures level is not addressed by number but by
  // AMeasureLevel with the level above it.
  if (ALevelIndex < -1 || ALevelIndex >= FLevelCount) return;
  TplxAxisSourceTree& source = *FAxisSourceTree;
  auto setAll = [Value](TplxNodeStates& AStates) {
    // Runs through each measure slot and all nodes in it, also those without good records.
    for (std::vector<std::uint8_t>& slot : AStates)
      for (std::uint8_t& state : slot) SetBit(state, stDimCollapsed, !Value);
  };
  // Every node of a level, and the collapsed flag of its field.
  auto foldLevel = [&](std::int16_t ALevel) {
    _plxSourceTreeLevel& level = source.SourceTreeLevel(ALevel);
    setAll(level.FPropSelf);
    // The count is calculated, as setAll also changes nodes that are not good. Collapsing 6 good
    // nodes with a multiplier of 2 gives 12, the very number CheckVisibleLevelCollapsedReal
    // expects of a fully collapsed level.
    level.FCollapsedNodeCount = Value ? 0 : level.FGoodNodeCount * level.FCanCollapseNodeMultiplier;
    if (level.FGoodNodeCount > 0) {
      CheckVisibleLevelCollapsedReal(AbsLevelOf(ALevel));
    } else if (TplxSliceField* field = FieldOfLevel(ALevel)) {
      // A level without rows has nothing to count: the field keeps what was
      // asked, for the rows that come back.
      (level.FLevelType == plATLT_SubGroup ? field->FCollapsedSubGroup : field->FCollapsed) =
          !Value;
    }
  };
  if (AMeasureLevel) {
    TplxSliceBracket bracket(FSlice);
    // Measure positions are not part of the collapsed count, so neither a count nor a field flag
    // changes here.
    setAll(source.SourceTreeLevel(ALevelIndex).FPropMeasures);
    bracket.Close({Kind(chs_ExpandXNode, chs_ExpandYNode)});
    return;
  }
  if (ALevelIndex == -1) {
    if (FLevelCount == 0) return;
    TplxSliceBracket bracket(FSlice);
    // The grand total folds through its total state, as in SetExpandedInternal, and is not counted
    // either.
    setAll(source.SourceTreeLevel(-1).FPropTotalSelf);
    bracket.Close({Kind(chs_ExpandXNode, chs_ExpandYNode)});
    return;
  }
  TplxSliceBracket bracket(FSlice);
  foldLevel(ALevelIndex);
  const _plxSourceTreeLevel& level = source.SourceTreeLevel(ALevelIndex);
  // The partner level is folded inside the same bracket, so the pair is reported as one change.
  if (level.FLevelType == plATLT_SubGroup && ALevelIndex > 0)
    foldLevel(static_cast<std::int16_t>(ALevelIndex - 1));
  else if (level.FLevelType == plATLT_HasGroup && level.FGSubLevelVisible &&
           ALevelIndex + 1 < FLevelCount)
    foldLevel(static_cast<std::int16_t>(ALevelIndex + 1));
  bracket.Close({Kind(chs_ExpandXNode, chs_ExpandYNode)});
}

// Returns null for the grand total and for a level whose field index lies outside the field list,
// so callers must check the result.
TplxSliceField* TplxAxisContainer::FieldOfLevel(std::int16_t ALevel) const {
  if (ALevel < 0 || ALevel >= FAxisSourceTree->LevelCount()) return nullptr;
  const std::int16_t fieldIndex = FAxisSourceTree->FieldIndexOfLevel(ALevel);
  if (fieldIndex < 0 || fieldIndex >= FFields->Count()) return nullptr;
  return FFields->Items(fieldIndex)->SliceField();
}

void TplxAxisContainer::CheckVisibleLevelCollapsedReal(std::int16_t AVisLevelIndex) {
  // Takes an absolute level. The measures level becomes -2 and leaves at the next line, since it
  // has no field to update.
  const std::int16_t treeLevel = TreeLevelOf(AVisLevelIndex);
  if (treeLevel < 0 || treeLevel >= FAxisSourceTree->LevelCount()) return;
  const _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(treeLevel);
  // A level without good nodes says nothing about its field.
  if (level.FCanCollapseNodeMultiplier <= 0 || level.FGoodNodeCount == 0) return;
  TplxSliceField* field = FieldOfLevel(treeLevel);
  if (field == nullptr) return;
  // The field counts as collapsed only when all its good nodes are: with 5 good nodes and a
  // multiplier of 1, a count of 4 still gives false.
  const bool collapsed =
      level.FCollapsedNodeCount == level.FCanCollapseNodeMultiplier * level.FGoodNodeCount;
  // A sub-group level has its own flag on the field, so it must not overwrite the flag of the
  // group level above it.
  if (level.FLevelType == plATLT_SubGroup)
    field->SetCollapsedSubGroup(collapsed);
  else if (!HoldsMeasures() || FMeasuresLevel < 0 || treeLevel < FMeasuresLevel)
    field->FCollapsed = collapsed;
  else
    field->SetCollapsed(collapsed);
}

// ---------------------------------------------------------------- settings

void TplxAxisContainer::SetGrandTotalPosition(TplxTotalPosition Value) {
  // A value that is already set opens no bracket and causes no notification. The setters below do
  // the same, apart from the sorts by value.
  if (Value == FGrandTotalPosition) return;
  TplxSliceBracket bracket(FSlice);
  FGrandTotalPosition = Value;
  bracket.Close({Kind(chs_XTotalPosition, chs_YTotalPosition)});
}

void TplxAxisContainer::SetUseGrandTotalPositionFromMeasure(bool Value) {
  if (Value == FUseGrandTotalPositionFromMeasure) return;
  TplxSliceBracket bracket(FSlice);
  FUseGrandTotalPositionFromMeasure = Value;
  bracket.Close({Kind(chs_XTotalPosition, chs_YTotalPosition)});
}

void TplxAxisContainer::SetAxisType(TplxAxisType Value) {
  if (Value == FAxisType) return;
  TplxSliceBracket bracket(FSlice);
  FAxisType = Value;
  bracket.Close({Kind(chs_XAxisType, chs_YAxisType)});
}

void TplxAxisContainer::SetShowTotalAs(TplxShowTotalAs Value) {
  if (Value == FShowTotalAs) return;
  TplxSliceBracket bracket(FSlice);
  FShowTotalAs = Value;
  bracket.Close({Kind(chs_XAxis, chs_YAxis)});
}

void TplxAxisContainer::SetDefaultTypeSort(TplxTypeSortAxis Value) {
  // A sort by value is carried out even when the type stays the same, because the selection it
  // depends on may have changed.
  const bool byValue = cpl_SortByValue.Contains(Value);
  if (!byValue && Value == FDefaultTypeSort) return;
  TplxSliceBracket bracket(FSlice);
  FDefaultTypeSort = Value;
  // The selected position lies on the opposite axis: rows are sorted by a selected column and
  // columns by a selected row. It is therefore stored in the other container.
  if (byValue) OtherAxis()->SetSelected(Value);
  // The second kind is swapped on purpose of meaning: the X container reports chs_YAxis and the Y
  // container chs_XAxis, as the other axis has taken a new selection.
  bracket.Close({Kind(chs_XTypeSort, chs_YTypeSort), Kind(chs_YAxis, chs_XAxis)});
}

void TplxAxisContainer::SetAdditionalGrandTotalFunctions(TplxSetAgrFunc Value) {
  if (Value == FAdditionalGrandTotalFunctions) return;
  TplxSliceBracket bracket(FSlice);
  FAdditionalGrandTotalFunctions = Value;
  // The number is kept beside the set for GetCountAdditionalTotalFunctionsInLevel, so the two must
  // change together.
  FCountAdditionalGrandTotalFunctions = static_cast<std::int16_t>(Value.Count());
  bracket.Close({chs_CapMeasures, Kind(chs_CapXAxis, chs_CapYAxis)});
}

void TplxAxisContainer::SetAdditionalGrandTotalScriptFunction(const std::string& Value) {
  if (Value == FAdditionalGrandTotalScriptFunction) return;
  TplxSliceBracket bracket(FSlice);
  FAdditionalGrandTotalScriptFunction = Value;
  bracket.Close({chs_CapMeasures, Kind(chs_CapXAxis, chs_CapYAxis)});
}

TplxAgrFunc TplxAxisContainer::GetAdditionalGrandTotalFunction(
    std::int16_t AAdditionalTotalIndex) const {
  return plxAgrFuncAt(FAdditionalGrandTotalFunctions, AAdditionalTotalIndex);
}

std::int16_t TplxAxisContainer::GetCountAdditionalTotalFunctionsInLevel(std::int16_t ALevel) const {
  // The grand total uses the functions set on the axis; the other levels use those of their field.
  if (ALevel == -1) return FCountAdditionalGrandTotalFunctions;
  if (ALevel < 0 || ALevel >= FAxisSourceTree->LevelCount()) return 0;
  const std::int16_t field = FAxisSourceTree->FieldIndexOfLevel(ALevel);
  return field < FFields->Count() ? FFields->Items(field)->CountAdditionalTotalFunctions() : 0;
}

TplxAgrFunc TplxAxisContainer::GetAdditionalTotalFunctionInLevel(
    std::int16_t ALevel, std::int16_t AAdditionalTotalIndex) const {
  if (ALevel == -1) return GetAdditionalGrandTotalFunction(AAdditionalTotalIndex);
  // A level or field out of range gives af_None, matching the count of 0 that the method above
  // returns for it.
  if (ALevel < 0 || ALevel >= FAxisSourceTree->LevelCount()) return af_None;
  const std::int16_t field = FAxisSourceTree->FieldIndexOfLevel(ALevel);
  return field < FFields->Count()
             ? FFields->Items(field)->AdditionalTotalFunction(AAdditionalTotalIndex)
             : af_None;
}

// ---------------------------------------------------------------- selection

void TplxAxisContainer::SetSelected(TplxTypeSortAxis ATypeSort) {
  // A selection that came with a loaded layout must not be replaced by the slice's current one.
  if (FSlice->SortSelectionLoaded()) return;
  FSelectedMeasureIndex = static_cast<std::int16_t>(FSlice->SelectedMeasure());
  // The other sorts by value need only the measure, so the position is left as it was.
  if (ATypeSort != md_tsa_BySelected) return;
  const bool x = FRegion == rf_CapXAx;
  // Each axis reads its own side of the selection: the column cell for X, the row cell for Y.
  const std::int32_t cell = x ? FSlice->SelectedColCell() : FSlice->SelectedRowCell();
  // A selection outside this tree leaves the position; CheckSelected tells.
  if (cell >= 0 && cell < FCellsCount) {
    FSelectedLevelIndex = LevelOf(cell);
    FSelectedIndexInLevel = IndexInLevel(cell);
  }
  FSelectedAdditionalTotalIndex = static_cast<std::int16_t>(
      x ? FSlice->SelectedColAdditionalTotal() : FSlice->SelectedRowAdditionalTotal());
}

bool TplxAxisContainer::CheckSelected(TplxTypeSortAxis ATypeSort) const {
  const TplxMeasuresContainer* measures = Measures();
  // The position may come from a layout: every part is checked.
  if (measures == nullptr || FSelectedMeasureIndex < 0 ||
      FSelectedMeasureIndex >= measures->SaveCountMeasures())
    return false;
  // For the other sorts a valid measure is enough, because they use no position.
  if (ATypeSort != md_tsa_BySelected) return true;
  // Level -1 is the grand total and passes. An additional total of -1 also passes, even on a level
  // with none, since -1 is below a count of 0.
  if (FSelectedLevelIndex < -1 || FSelectedLevelIndex >= FLevelCount ||
      FSelectedAdditionalTotalIndex < -1)
    return false;
  return FSelectedIndexInLevel >= 0 &&
         FSelectedIndexInLevel < AxisTree(FSelectedLevelIndex).Count &&
         FSelectedAdditionalTotalIndex <
             GetCountAdditionalTotalFunctionsInLevel(FSelectedLevelIndex);
}

// ---------------------------------------------------------------- measure notifications

void TplxAxisContainer::MeasuresInserted() {
  FRealLevelCount = static_cast<std::int16_t>(FLevelCount + 1);
  // The source tree goes first, because ResetLevelsType copies the measures level and the position
  // types from it.
  FAxisSourceTree->ResetLevelsType();
  ResetLevelsType();
}

void TplxAxisContainer::MeasuresDeleted() {
  // Without a measures level the real count falls back to the field levels alone.
  FRealLevelCount = FLevelCount;
  FAxisSourceTree->ResetLevelsType();
  ResetLevelsType();
}

void TplxAxisContainer::MeasuresMoved(std::int16_t /*AFromIndex*/) {
  FAxisSourceTree->ResetLevelsType();
  ResetLevelsType();
}

void TplxAxisContainer::MeasureInserted(std::int16_t /*AMeasureIndex*/) {
  FAxisSourceTree->ResetLevelsType();
  ResetLevelsType();
}

void TplxAxisContainer::MeasureDeleted(std::int16_t /*AMeasureIndex*/) {
  FAxisSourceTree->ResetLevelsType();
  ResetLevelsType();
}

// Node states and sizes follow their measure.
void TplxAxisContainer::MeasureMoved(std::int16_t AFromIndex, std::int16_t AToIndex) {
  FAxisSourceTree->MoveMeasureSlots(AFromIndex, AToIndex);
}

void TplxAxisContainer::SelectedMeasureDeleted(std::int16_t AMeasureIndex) {
  TplxAxisContainer* other = OtherAxis();
  // The selection stored here serves the sort of the other axis, so it matters only while that
  // axis sorts by value.
  if (!cpl_SortByValue.Contains(other->DefaultTypeSort())) return;
  // Without its measure the other axis goes back to sorting by axis value. A measure removed
  // further up only shifts the index: 3 becomes 2 when measure 1 is deleted.
  if (AMeasureIndex == FSelectedMeasureIndex)
    other->SetDefaultTypeSort(md_tsa_ByAxisValue);
  else if (AMeasureIndex < FSelectedMeasureIndex)
    --FSelectedMeasureIndex;
}

void TplxAxisContainer::SelectedMeasureMoved(std::int16_t AFromIndex, std::int16_t AToIndex) {
  if (!cpl_SortByValue.Contains(OtherAxis()->DefaultTypeSort())) return;
  std::int16_t& selected = FSelectedMeasureIndex;
  // The index follows its measure. Moving 1 to 4 turns a selected 1 into 4, 3 into 2 and 4 into 3,
  // while 0 and 5 stay; moving 4 to 1 turns 2 into 3.
  if (selected == AFromIndex)
    selected = AToIndex;
  else if (AFromIndex < AToIndex && selected > AFromIndex && selected <= AToIndex)
    --selected;
  else if (AFromIndex > AToIndex && selected >= AToIndex && selected < AFromIndex)
    ++selected;
}

void TplxAxisContainer::ResetLevelsType() {
  // Has to be set first, as the visible index in the next line is counted from it.
  FMeasuresLevel = FAxisSourceTree->MeasuresLevel();
  FMeasuresLevelVisibleIndex = GetMeasuresLevelVisibleIndexInternal();
  // The loop respects the sizes of both trees, since they can have different numbers of levels
  // when the measures change.
  for (std::int16_t k = -1;
       k < FLevelCount && k < FAxisSourceTree->LevelCount() && ToIndex(k) + 1 < FAxisTree.size();
       ++k)
    AxisTree(k).LevelPosType = FAxisSourceTree->SourceTreeLevel(k).FLevelPosType;
}

// ---------------------------------------------------------------- the layout element

void TplxAxisContainer::SaveToXML(TplxXMLItem& AItem) const {
  TplxFieldsContainer::SaveToXML(AItem);
  AItem.SetProp("GrandTotalPosition", EnumToName(FGrandTotalPosition));
  AItem.SetBoolProp("UseGrandTotalPositionFromMeasure", FUseGrandTotalPositionFromMeasure);
  AItem.SetProp("DefaultTypeSort", EnumToName(FDefaultTypeSort));
  AItem.SetProp("AxisType", EnumToName(FAxisType));
  plxSaveAgrFuncs(*AItem.Add(), "AdditionalGrandTotals", "AdditionalGrandTotalScriptFunction",
                  FAdditionalGrandTotalScriptFunction, FAdditionalGrandTotalFunctions);
}

void TplxAxisContainer::LoadFromXML(const TplxXMLItem& AItem) {
  // The values below go through the setters, so each one that differs is reported to the slice
  // like a change made by hand.
  TplxFieldsContainer::LoadFromXML(AItem);
  // A name that is no value of its kind keeps the present value.
  SetGrandTotalPosition(NameToEnum(AItem.Prop("GrandTotalPosition"), FGrandTotalPosition));
  SetUseGrandTotalPositionFromMeasure(AItem.BoolProp("UseGrandTotalPositionFromMeasure"));
  // A stored sort by value also makes the other axis take its selection, unless the layout has
  // already supplied one.
  SetDefaultTypeSort(NameToEnum(AItem.Prop("DefaultTypeSort"), FDefaultTypeSort));
  SetAxisType(NameToEnum(AItem.Prop("AxisType"), FAxisType));
  std::string function;
  TplxSetAgrFunc functions;
  plxLoadAgrFuncs(AItem, "AdditionalGrandTotals", "AdditionalGrandTotalScriptFunction", function,
                  functions);
  // What was read replaces the present functions and is not merged with them.
  SetAdditionalGrandTotalFunctions(functions);
  SetAdditionalGrandTotalScriptFunction(function);
}
