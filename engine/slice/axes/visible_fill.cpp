// Filling the visible node list of an axis: which header positions exist and
// in which order, from the sort tree and the node states; and hide-zeros,
// which marks the positions whose values are all empty or zero.

#include <vector>

#include "engine/cube/base/index.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/matrix_cells.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"

namespace {

// Either bit keeps a position out. The hide-zeros pass sets stZero before the list is filled, so
// the walks need no other test for zeros.
constexpr std::uint8_t cHiddenMask = stZero | stHidden;

void SetShown(std::uint8_t* AState, bool AOn) {
  if (AState == nullptr) return;
  if (AOn)
    *AState |= stVisible;
  else
    *AState &= static_cast<std::uint8_t>(~stVisible);
}

// A missing state byte reads as 0, which means neither hidden nor collapsed, and SetShown ignores
// it in the same way. The walks can therefore use the state lookups without testing for null.
std::uint8_t Get(const std::uint8_t* AState) {
  return AState == nullptr ? std::uint8_t{0} : *AState;
}

}  // namespace

// One fill of the visible list; lives for one FillVisibleArray.
class TplxVisibleFill {
 public:
  // FVisibleMeasures starts empty and is only appended to, so one object may run FillWM or
  // MakeHideZeros once, not both; a second run would list each visible measure twice.
  explicit TplxVisibleFill(TplxAxisContainer& AAxis)
      : FAxis(AAxis),
        FSource(*AAxis.AxisSourceTree()),
        FList(*AAxis.VisibleAxisNodes()),
        FMeasures(*AAxis.Slice()->MeasuresContainer()),
        FLevelCount(AAxis.GetLevelCount()),
        FStandard(AAxis.AxisType() == at_Standard),
        FHideSingle(AAxis.Slice()->HideTotalForSingleValue()) {}

  void FillWOM();
  void FillWM();
  void MakeHideZeros();

 private:
  // ---- nodes and their state bytes
  const _plxSourceTreeNode& Src(const _plxSTNode* ANode) const {
    return *FAxis.SourceNodeOf(ANode->FLevel, ANode->FIndex);
  }
  // The sort tree's root stands for the grand total, which is axis cell 0; other nodes are
  // translated from their index within the level to their cell number.
  std::int32_t CellOf(const _plxSTNode* ANode) const {
    return ANode->FLevel < 0
               ? 0
               : FAxis.AxisTree(ANode->FLevel).IndexInLastLevel[ToIndex(ANode->FIndex)];
  }
  _plxSourceTreeLevel& Level(std::int16_t ALevel) { return FSource.SourceTreeLevel(ALevel); }
  std::uint8_t* Self(std::int16_t ALevel, std::int32_t AIndex, std::int32_t AMeasure) {
    return plxNodeState(Level(ALevel).FPropSelf, AMeasure, SrcIndex(ALevel, AIndex));
  }
  std::uint8_t* Total(std::int16_t ALevel, std::int32_t AIndex, std::int32_t AMeasure) {
    return plxNodeState(Level(ALevel).FPropTotalSelf, AMeasure, SrcIndex(ALevel, AIndex));
  }
  std::uint8_t* MeasureState(std::int16_t ALevel, std::int32_t AIndex, std::int32_t AMeasure) {
    return plxNodeState(Level(ALevel).FPropMeasures, AMeasure, SrcIndex(ALevel, AIndex));
  }
  std::uint8_t* Additional(std::int16_t ALevel, std::int32_t AIndex, std::int32_t AMeasure,
                           std::int32_t AAdditional, std::int32_t ACount) {
    return plxAdditionalTotalState(Level(ALevel).FPropAdditionalTotalSelf, AMeasure, AAdditional,
                                   ACount, SrcIndex(ALevel, AIndex));
  }
  std::uint8_t* Self(const _plxSTNode* N, std::int32_t AMeasure) {
    return Self(N->FLevel, N->FIndex, AMeasure);
  }
  std::uint8_t* Total(const _plxSTNode* N, std::int32_t AMeasure) {
    return Total(N->FLevel, N->FIndex, AMeasure);
  }
  // State bytes are addressed by the source node's IndexInProp, not by the node's index in the
  // axis tree. The two numberings must not be mixed when a state is read or written.
  std::int32_t SrcIndex(std::int16_t ALevel, std::int32_t AIndex) const {
    return FAxis.SourceNodeOf(ALevel, AIndex)->IndexInProp;
  }
  void SetLevelVisible(std::int16_t ALevel) {
    if (ALevel >= -1 && ALevel < FLevelCount) FAxis.AxisTree(ALevel).Visible = true;
  }
  // The total of a node is kept out while its level shows the sub-group
  // level and the node's members stand there as a single cell.
  bool SubGroupHidesTotal(const _plxSTNode* N) {
    if (N->FLevel < 0 || !Level(N->FLevel).FGSubLevelVisible) return false;
    const _plxSourceTreeNode& node = Src(N);
    // An expanded group value lists its members separately, so its total has something to sum up
    // and is allowed.
    return node.NodeType != plATNT_GroupValue || (Get(Self(N, 0)) & stGExpanded) == 0;
  }
  const TplxAxisField* FieldOfLevel(std::int16_t ALevel) const {
    const std::int16_t index = FSource.FieldIndexOfLevel(ALevel);
    // A level without a field gives null; the callers then sort it ascending and place its totals
    // before the children.
    return index >= 0 && index < FAxis.Fields()->Count() ? FAxis.Fields()->Items(index) : nullptr;
  }
  bool Descending(std::int16_t ALevel) const {
    const TplxAxisField* field = FieldOfLevel(ALevel);
    return field != nullptr && field->SortDirection() == plsd_Desc;
  }
  // The child at position i in display order.
  static const _plxSTNode* Child(const _plxSTNode* N, std::int32_t i, bool ADescending) {
    // Descending order is the same child array read from its end: with three children, position 0
    // is Nodes[2].
    return N->Nodes[ADescending ? N->Count - 1 - i : i];
  }
  bool GrandTotalCollapsed(std::int32_t AMeasure) {
    // This bit sits on the root's total, one per measure. Folding it leaves that measure only its
    // grand total, so nodes below the root must test it as well.
    return (Get(Total(-1, 0, AMeasure)) & stDimCollapsed) != 0;
  }
  TplxTotalPosition TotalPositionOf(std::int32_t AMeasure, std::int16_t ALevel) const {
    // The shift by one puts the root, level -1, in column 0. The last tree level has no column
    // unless it is the root, so callers must not ask for it.
    return FTotalPositions[ToIndex(AMeasure)][ToIndex(ALevel + 1)];
  }

  // ---- entries
  void Add(std::int32_t ACell, std::int32_t AMeasure, std::int32_t AAdditional) {
    // The measure number also selects the form of the entry. One fill uses a single form
    // throughout, as the list's arrays require.
    if (AMeasure >= 0)
      FList.AddWM(ACell, static_cast<std::int16_t>(AMeasure), AAdditional);
    else
      FList.AddWOM(ACell, AAdditional);
  }
  // A total followed by its additional totals.
  void AddTotalRun(std::int32_t ACell, std::int32_t AMeasure, std::int32_t ACount) {
    // A run is ACount + 1 entries long: with two functions the additional totals are -1, 0 and 1.
    // Only a run of one entry can be taken back by a single delete.
    Add(ACell, AMeasure, -1);
    for (std::int32_t a = 0; a < ACount; ++a) Add(ACell, AMeasure, a);
  }
  void SetTotalShown(const _plxSTNode* N, std::int32_t AMeasure, std::int32_t ACount, bool AOn) {
    SetShown(Total(N, AMeasure), AOn);
    for (std::int32_t a = 0; a < ACount; ++a)
      SetShown(Additional(N->FLevel, N->FIndex, AMeasure, a, ACount), AOn);
  }

  // The walk without measures (AMeasure -1), or for one measure below the
  // measures level; true when the node contributes anything.
  bool Walk(const _plxSTNode* N, TplxTotalPosition ATotalPosition, std::int32_t AMeasure,
            bool ACheckOnly);
  // The walks above and on the base level with the measures on this axis.
  bool WalkAbove(const _plxSTNode* N, bool ACheckOnly);
  bool WalkBase(const _plxSTNode* N, bool ACheckOnly);

  // Every value of one node of this axis against the other axis is empty
  // or zero; AMeasure -1 tests every visible measure.
  bool AllZero(std::int16_t ALevel, std::int32_t AIndex, std::int32_t AMeasure, bool ABase,
               const TplxAxisContainer& AOther);

  TplxAxisContainer& FAxis;
  TplxAxisSourceTree& FSource;
  TplxVisibleAxisNodes& FList;
  const TplxMeasuresContainer& FMeasures;
  const std::int16_t FLevelCount;
  const bool FStandard;
  const bool FHideSingle;
  std::int16_t FMeasuresLevel = -1;
  bool FGrandTotalOpen = true;
  std::vector<std::int16_t> FVisibleMeasures;
  // [measure][tree level + 1]
  std::vector<std::vector<TplxTotalPosition>> FTotalPositions;
};

// Places a node's total before or after its children and recurses into the children that are open.
// With ACheckOnly it takes the same decisions but writes no entry, state byte or level flag, so a
// parent can ask whether a collapsed child would show anything before giving it a single position.
bool TplxVisibleFill::Walk(const _plxSTNode* N, TplxTotalPosition ATotalPosition,
                           std::int32_t AMeasure, bool ACheckOnly) {
  // Without measures the states are kept in slot 0, while AMeasure stays -1 for the entries.
  const std::int32_t j = AMeasure < 0 ? 0 : AMeasure;
  const std::int16_t level = N->FLevel;
  const std::int32_t cell = CellOf(N);
  const std::int16_t k = FAxis.GetCountAdditionalTotalFunctionsInLevel(level);
  const bool totalHidden = (Get(Total(N, j)) & cHiddenMask) != 0;
  // Below the measures the base node's total stands on its own: the measure
  // position above it already passed the node's own tests.
  const bool baseNode = AMeasure >= 0 && level == FMeasuresLevel - 1;
  auto totalAllowed = [&] {
    return baseNode || (!SubGroupHidesTotal(N) && (Get(Self(N, j)) & cHiddenMask) == 0);
  };
  bool result = false;
  bool totalIn = false;
  std::int32_t before = -1;
  // Outside the standard axis type the total goes first whatever position is set, so pltp_After
  // and pltp_Hide matter only for the standard type.
  if (!((ATotalPosition != pltp_Before && FStandard) || totalHidden)) {
    result = true;
    if (!ACheckOnly) {
      SetLevelVisible(static_cast<std::int16_t>(level + 1));
      if (totalAllowed()) {
        // Remembers where the total went, because whether it is superfluous is known only after
        // the children have been counted.
        before = FList.Count();
        AddTotalRun(cell, AMeasure, k);
        totalIn = true;
      }
    }
  }
  std::int32_t counted = 0;
  // A folded grand total keeps its own entry but shows none of the nodes below it.
  const bool grandTotalCollapsed = level == -1 && (Get(Total(N, j)) & stDimCollapsed) != 0;
  if (N->Count > 0 && !grandTotalCollapsed) {
    const auto childLevel = static_cast<std::int16_t>(level + 1);
    const bool desc = Descending(childLevel);
    const bool last = childLevel == FLevelCount - 1;
    TplxTotalPosition childPosition = pltp_Before;
    if (AMeasure >= 0) {
      // Leaves have no totals, and the position table has no column for the last level, so it must
      // not be read there.
      if (!last) childPosition = TotalPositionOf(j, childLevel);
    } else if (const TplxAxisField* field = FieldOfLevel(childLevel)) {
      childPosition = field->TotalPosition();
    }
    for (std::int32_t i = 0; i < N->Count; ++i) {
      const _plxSTNode* C = Child(N, i, desc);
      std::uint8_t* self = Self(C, j);
      const std::uint8_t state = Get(self);
      const bool hidden = (state & cHiddenMask) != 0;
      // A child takes one position if it is a leaf, or if it is collapsed and not an expanded
      // group. An empty-value node is walked as open even when its collapsed bit is set.
      const bool single = last || (Src(C).NodeType != plATNT_EmptyValue &&
                                   (state & stDimCollapsed) != 0 && (state & stGExpanded) == 0);
      bool counts = false;
      if (single) {
        // The check-only walk decides whether a collapsed child has anything to show; its
        // descendants are not entered and their state bytes are left alone.
        counts = !hidden && (last || Walk(C, childPosition, AMeasure, true));
        if (counts && !ACheckOnly) Add(CellOf(C), AMeasure, -1);
      } else {
        counts = !hidden && Walk(C, childPosition, AMeasure, ACheckOnly);
      }
      if (!ACheckOnly) {
        if (counts) SetLevelVisible(childLevel);
        SetShown(self, counts);
      }
      if (counts) {
        result = true;
        ++counted;
      }
    }
  }
  // A total over one shown child would repeat that child, so it is dropped if the slice asks for
  // it. With additional totals (k above 0) it stays, since those can differ from the child's
  // value.
  const bool drop = (FHideSingle && FStandard && counted == 1 && k == 0) || totalHidden;
  if (drop) {
    // Suppose the total is at position 0 and its only leaf at 1: deleting 0 moves the leaf to 0.
    // Only entries of this node's subtree shift, so positions remembered by its ancestors still
    // hold. One delete is enough because a total reaching this point has k equal to 0.
    if (before >= 0) {
      AMeasure >= 0 ? FList.DeleteWM(before) : FList.DeleteWOM(before);
      totalIn = false;
    }
  } else if (ATotalPosition == pltp_After && FStandard) {
    result = true;
    if (!ACheckOnly) {
      SetLevelVisible(static_cast<std::int16_t>(level + 1));
      if (totalAllowed()) {
        AddTotalRun(cell, AMeasure, k);
        totalIn = true;
      }
    }
  }
  // The total's shown bit is written once, at the end, so that it reflects a total that was added
  // and then deleted.
  if (!ACheckOnly) SetTotalShown(N, j, k, totalIn);
  return result;
}

void TplxVisibleFill::FillWOM() {
  FList.Clear();
  FAxis.FMeasuresLevel = -1;
  FAxis.FMeasuresLevelVisibleIndex = -1;
  // Only the top level starts as visible; the walk turns on deeper levels when something in them
  // is shown.
  for (std::int16_t k = 0; k < FLevelCount; ++k) FAxis.AxisTree(k).Visible = k == 0;
  // Without a good record the grand total stays (reading empty), so that the
  // grid still shows the layout.
  if (FAxis.CellsCount() == 0) return;
  // Without any field the axis is just the grand total: a single entry for cell 0.
  if (FLevelCount == 0) {
    FList.AddWOM(0, -1);
    FAxis.AxisTree(-1).Visible = true;
    SetShown(Self(-1, 0, 0), true);
  } else {
    Walk(FAxis.AxisSortTree()->RootNode(), FAxis.GrandTotalPosition(), -1, false);
  }
  // Must come after the walk, because deleting a total moves the later entries and a table built
  // earlier would point to their old positions.
  FList.FillVisIndexes();
}

void TplxAxisContainer::GetTotalPositionsWithMeasures(
    std::vector<std::vector<TplxTotalPosition>>& ATable) const {
  const bool x = FRegion == rf_CapXAx;
  const TplxMeasuresContainer& measures = *FSlice->MeasuresContainer();
  // With three tree levels the width is 3, for levels -1, 0 and 1; level 2 holds the leaves, which
  // have no total position. Without levels one column remains for the grand total.
  const std::size_t width = ToIndex(FLevelCount > 0 ? FLevelCount : 1);
  ATable.assign(ToIndex(measures.GetCount()), std::vector<TplxTotalPosition>(width, pltp_Before));
  // A tree shows every node before its children.
  if (FAxisType != at_Standard) return;
  for (std::int16_t j = 0; j < measures.GetCount(); ++j) {
    const TplxMeasureField* measure = measures.GetMeasure(j);
    std::vector<TplxTotalPosition>& row = ATable[ToIndex(j)];
    row[0] = FUseGrandTotalPositionFromMeasure ? measure->GetTotalPositionByLevel(x, -1)
                                               : FGrandTotalPosition;
    for (std::int16_t level = 0; ToIndex(level) + 1 < width; ++level) {
      const std::int16_t index = FAxisSourceTree->FieldIndexOfLevel(level);
      // A level without a field keeps the pltp_Before written above.
      if (index < 0 || index >= FFields->Count()) continue;
      const TplxAxisField* field = FFields->Items(index);
      row[ToIndex(level) + 1] = field->UseTotalPositionFromMeasure()
                                    ? measure->GetTotalPositionByLevel(x, level)
                                    : field->TotalPosition();
    }
  }
}

// Handles a node directly above the measures, where each visible measure opens its own branch. For
// measures 0 and 1, children a and b and totals placed before, the entries run N0, a0, b0, N1, a1,
// b1.
bool TplxVisibleFill::WalkBase(const _plxSTNode* N, bool ACheckOnly) {
  const bool root = N->FLevel == -1;
  const bool measuresLast = FMeasuresLevel == FLevelCount;
  const std::uint8_t self = Get(Self(N, 0));
  const bool empty = Src(N).NodeType == plATNT_EmptyValue;
  bool result = false;
  for (const std::int16_t j : FVisibleMeasures) {
    std::uint8_t* position = MeasureState(N->FLevel, N->FIndex, j);
    const std::uint8_t state = Get(position);
    // The root is exempt from the folded grand total test, since its own position is the one that
    // remains; Walk then leaves out its children.
    if ((!root && GrandTotalCollapsed(j)) || (state & cHiddenMask) != 0) {
      if (!ACheckOnly) SetShown(position, false);
      continue;
    }
    // With the measures last the node has no totals below its measures.
    bool counts = false;
    if (measuresLast) {
      counts = true;
      if (!ACheckOnly) FList.AddWM(CellOf(N), j, -1);
    } else if (!empty && ((self & stDimCollapsed) != 0 || (state & stDimCollapsed) != 0)) {
      // The fold may be on the node, for all measures, or on this one measure position. In both
      // cases the position becomes one entry, provided the check-only walk finds something to
      // show.
      counts = Walk(N, TotalPositionOf(j, N->FLevel), j, true);
      if (counts && !ACheckOnly) FList.AddWM(CellOf(N), j, -1);
    } else {
      counts = Walk(N, TotalPositionOf(j, N->FLevel), j, ACheckOnly);
    }
    if (!ACheckOnly) {
      SetShown(position, counts);
      if (counts) SetLevelVisible(N->FLevel);
    }
    // The result is combined after the walk, not by skipping it: a later measure must still write
    // its entries when an earlier one has already counted.
    result = result || counts;
  }
  return result;
}

// Handles nodes with at least one more field level between them and the measures. Their totals
// take one run per visible measure, and the recursion hands over to WalkBase once the next level
// is the measures level.
bool TplxVisibleFill::WalkAbove(const _plxSTNode* N, bool ACheckOnly) {
  if (N->FLevel + 1 == FMeasuresLevel) return WalkBase(N, ACheckOnly);
  const std::int16_t level = N->FLevel;
  const bool root = level == -1;
  const std::int32_t cell = CellOf(N);
  const std::int16_t k = FAxis.GetCountAdditionalTotalFunctionsInLevel(level);
  const std::uint8_t self = Get(Self(N, 0));
  const bool collapsed = (self & stDimCollapsed) != 0;
  const bool groupExpanded = (self & stGExpanded) != 0;
  const bool empty = Src(N).NodeType == plATNT_EmptyValue;
  const auto below = static_cast<std::int16_t>(level + 1);
  const std::size_t count = FVisibleMeasures.size();
  // Both arrays are indexed by the place in FVisibleMeasures, not by measure number: if only
  // measures 0 and 2 are visible, measure 2 uses entry 1.
  std::vector<std::int32_t> before(count, -1);
  std::vector<bool> totalIn(count, false);
  bool result = false;
  auto addTotal = [&](std::size_t v) {
    const std::int16_t j = FVisibleMeasures[v];
    SetLevelVisible(below);
    if (SubGroupHidesTotal(N)) return false;
    AddTotalRun(cell, j, k);
    totalIn[v] = true;
    return true;
  };
  // The leading totals of all measures are placed before any child, because here the measures
  // stand below the children and do not split them into branches.
  for (std::size_t v = 0; v < count; ++v) {
    const std::int16_t j = FVisibleMeasures[v];
    const bool totalHidden = (Get(Total(N, j)) & cHiddenMask) != 0;
    const bool open = root || !GrandTotalCollapsed(j);
    const TplxTotalPosition position = TotalPositionOf(j, level);
    if (position == pltp_Before && open && !totalHidden) {
      result = true;
      if (!ACheckOnly) {
        const std::int32_t at = FList.Count();
        if (addTotal(v)) before[v] = at;
      }
    } else if (position == pltp_Hide && open && collapsed && !groupExpanded && !totalHidden) {
      // A collapsed node shows its hidden total: it has nothing else.
      result = true;
      // The parent's check-only call on a collapsed child also comes through here; it needs only
      // the result, and the parent writes the entries itself.
      if (!ACheckOnly) {
        AddTotalRun(cell, j, k);
        totalIn[v] = true;
      }
    }
  }
  std::int32_t counted = 0;
  // If the grand total is folded for every visible measure, no child could show anything, so the
  // children are skipped altogether.
  if (FGrandTotalOpen && (empty || !collapsed || groupExpanded) && N->Count > 0) {
    const bool desc = Descending(below);
    for (std::int32_t i = 0; i < N->Count; ++i) {
      const _plxSTNode* C = Child(N, i, desc);
      std::uint8_t* childSelf = Self(C, 0);
      const std::uint8_t state = Get(childSelf);
      if ((state & cHiddenMask) != 0) {
        if (!ACheckOnly) SetShown(childSelf, false);
        continue;
      }
      bool counts = false;
      if (below == FMeasuresLevel - 1 || Src(C).NodeType == plATNT_EmptyValue ||
          (state & stDimCollapsed) == 0 || (state & stGExpanded) != 0) {
        // A child directly above the measures comes here even when collapsed, because WalkBase
        // deals with the fold separately for each measure.
        counts = WalkAbove(C, ACheckOnly);
      } else if (WalkAbove(C, true)) {
        // A collapsed child: one position per measure, its totals.
        const std::int16_t ck = FAxis.GetCountAdditionalTotalFunctionsInLevel(below);
        for (const std::int16_t j : FVisibleMeasures) {
          // The child passed as a whole, but each measure can still be out, through its folded
          // grand total or its hidden total; the child counts if at least one is shown.
          const bool shown = !GrandTotalCollapsed(j) && (Get(Total(C, j)) & cHiddenMask) == 0;
          if (shown) counts = true;
          if (ACheckOnly) continue;
          if (shown) FList.AddWM(CellOf(C), j, -1);
          SetTotalShown(C, j, ck, shown);
        }
      }
      if (!ACheckOnly) {
        SetShown(childSelf, counts);
        if (counts) SetLevelVisible(below);
      }
      if (counts) {
        result = true;
        ++counted;
      }
    }
  }
  bool allHidden = count > 0;
  for (const std::int16_t j : FVisibleMeasures)
    if ((Get(Total(N, j)) & cHiddenMask) == 0) allHidden = false;
  if ((FHideSingle && FStandard && counted == 1 && k == 0) || allHidden) {
    // Last measure first: the earlier entries keep their places.
    for (std::size_t v = count; v-- > 0;)
      if (before[v] >= 0 && !ACheckOnly) {
        // With totals at 0 and 1 and the child's entries at 2 and 3, deleting 1 and then 0 leaves
        // the child at 0 and 1. Deleting 0 first would move a child entry to 1, and the next
        // delete would remove it.
        FList.DeleteWM(before[v]);
        totalIn[v] = false;
      }
  } else {
    for (std::size_t v = 0; v < count; ++v) {
      const std::int16_t j = FVisibleMeasures[v];
      // Trailing totals are added in measure order once all children are in the list. A non-root
      // node is skipped for measures whose grand total is folded.
      if (TotalPositionOf(j, level) != pltp_After || !(root || !GrandTotalCollapsed(j))) continue;
      result = true;
      if (!ACheckOnly && (Get(Total(N, j)) & cHiddenMask) == 0) addTotal(v);
    }
  }
  if (!ACheckOnly)
    for (std::size_t v = 0; v < count; ++v) SetTotalShown(N, FVisibleMeasures[v], k, totalIn[v]);
  return result;
}

void TplxVisibleFill::FillWM() {
  FList.Clear();
  FMeasuresLevel = FSource.MeasuresLevel();
  FAxis.FMeasuresLevel = FMeasuresLevel;
  // All levels start as not visible, the top one included; the walks turn on those that receive
  // something.
  for (std::int16_t k = 0; k < FLevelCount; ++k) FAxis.AxisTree(k).Visible = false;
  for (std::int16_t j = 0; j < FMeasures.GetCount(); ++j)
    if (FMeasures.GetMeasure(j)->Visible()) FVisibleMeasures.push_back(j);
  if (FVisibleMeasures.empty() || FAxis.CellsCount() == 0) return;
  // The position table and FGrandTotalOpen must both be ready before the walk starts, as the walks
  // read them at every node.
  FAxis.GetTotalPositionsWithMeasures(FTotalPositions);
  FGrandTotalOpen = FLevelCount == 0;
  for (const std::int16_t j : FVisibleMeasures)
    if (!GrandTotalCollapsed(j)) FGrandTotalOpen = true;
  WalkAbove(FAxis.AxisSortTree()->RootNode(), false);
  FList.FillVisIndexes();
}

// ---------------------------------------------------------------- hide-zeros

namespace {

// Strings count as values; unassigned, empty, Null and 0 do not.
bool IsNonZero(const plat::Variant& AValue) {
  // Text is accepted before the comparison, so only other values are compared with 0; a text "0"
  // therefore counts as a value.
  if (AValue.IsText()) return true;
  return !AValue.IsEmptyOrNull() && plat::Variant::Compare(AValue, plat::Variant(0)) != 0;
}

}  // namespace

bool TplxVisibleFill::AllZero(std::int16_t ALevel, std::int32_t AIndex, std::int32_t AMeasure,
                              bool ABase, const TplxAxisContainer& AOther) {
  // The other axis is read from its grand total down to its leaves, since a zero total proves
  // nothing: 5 and -5 add up to 0, yet both rows hold values. The search ends at the first value
  // found.
  for (std::int16_t ol = -1; ol < AOther.GetLevelCount(); ++ol) {
    const std::int32_t nodes = AOther.AxisTree(ol).Count;
    for (std::int32_t oi = 0; oi < nodes; ++oi) {
      for (const std::int16_t j : FVisibleMeasures) {
        if (AMeasure >= 0 && j != AMeasure) continue;
        plat::Variant value;
        // The matrix takes the base axis first, so the two addresses swap places when this axis is
        // the second one. A cell the matrix does not hold counts as zero.
        const bool found =
            ABase ? plxMatrixCellValue(FMeasures, ALevel, ol, AIndex, oi, j, -1, -1, value)
                  : plxMatrixCellValue(FMeasures, ol, ALevel, oi, AIndex, j, -1, -1, value);
        if (found && IsNonZero(value)) return false;
      }
    }
  }
  return true;
}

void TplxVisibleFill::MakeHideZeros() {
  FAxis.ClearHideZeros();
  if (!FMeasures.InAxis() || FMeasures.IsCleared()) return;
  const TplxAxisContainer* other = FAxis.OtherAxis();
  // Which axis is the base and which axis holds the measures are separate questions: the first
  // sets the order of the matrix address, the second decides which state byte is marked.
  const bool base = FMeasures.BaseContainer() == &FAxis;
  const bool holds = FAxis.HoldsMeasures();
  const std::int16_t m = FSource.MeasuresLevel();
  for (std::int16_t j = 0; j < FMeasures.GetCount(); ++j)
    if (FMeasures.GetMeasure(j)->Visible()) FVisibleMeasures.push_back(j);
  for (std::int16_t level = -1; level < FLevelCount; ++level) {
    for (std::int32_t i = 0; i < FAxis.AxisTree(level).Count; ++i) {
      if (!holds) {
        // Without measures on this axis a node has one byte for all of them, so a non-zero value
        // in any visible measure keeps it.
        if (AllZero(level, i, -1, base, *other))
          if (std::uint8_t* state = Self(level, i, 0)) *state |= stZero;
        continue;
      }
      for (std::int16_t j = 0; j < FMeasures.GetCount(); ++j) {
        // A measure that is not shown has nothing to show here.
        if (FMeasures.GetMeasure(j)->Visible() && !AllZero(level, i, j, base, *other)) continue;
        // The mark goes to the byte the walks test at that depth. With the measures at level 2,
        // levels -1 and 0 mark the total read by WalkAbove, level 1 the measure position read by
        // WalkBase, and deeper levels the node's own byte read by Walk.
        std::uint8_t* state = level == m - 1
                                  ? MeasureState(level, i, j)
                                  : (level < m - 1 ? Total(level, i, j) : Self(level, i, j));
        if (state != nullptr) *state |= stZero;
      }
    }
  }
}

// ---------------------------------------------------------------- the container's entry

void TplxAxisContainer::FillVisibleArray() {
  const bool hideZeros = FRegion == rf_CapXAx ? FSlice->HideColZeros() : FSlice->HideRowZeros();
  // Zeros are marked before the fill, because the walks read stZero when they decide what to add.
  if (hideZeros) MakeHideZeros();
  TplxVisibleFill fill(*this);
  if (HoldsMeasures())
    fill.FillWM();
  else
    fill.FillWOM();
  // Both values are taken only after the fill, which sets the levels' Visible flags and
  // FMeasuresLevel.
  FVisibleLevelCount = GetVisibleLevelCount();
  FMeasuresLevelVisibleIndex = GetMeasuresLevelVisibleIndexInternal();
}

void TplxAxisContainer::MakeHideZeros() {
  // A temporary object of its own keeps the measures collected here apart from those FillWM
  // collects afterwards.
  TplxVisibleFill(*this).MakeHideZeros();
}
