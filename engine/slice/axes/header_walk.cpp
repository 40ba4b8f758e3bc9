// The header walk of an axis: every header cell from a visible position on,
// in display order, with its merged rectangle, caption and properties. The
// grid form gives one header row per level, parents spanning their
// children; the tree form one line per node, indented by depth.

#include "engine/slice/axes/header_walk.h"

#include <algorithm>
#include <vector>

#include "engine/cube/base/index.h"
#include "engine/cube/base/resources.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"

namespace {

using TProps = TplxPropertiesOfCellAxis;

// A cell of the child tables: its properties, whether its subtree is entered
// and how it is drawn.
enum class TEmit : std::uint8_t { Closing, Span1, Span2, None };
// No ends the header at this cell. Subtree and SubtreeStar walk the node's children one row down,
// and Measures draws the measure cells in place of the children. SubtreeStar differs from Subtree
// only in keeping the level argument when the next row is the measures row, where that argument is
// not read. The tree form uses just No and Subtree.
enum class TEnter : std::uint8_t { No, Subtree, SubtreeStar, Measures };
// The defaults describe a leaf, so for a cell that ends the header only Props has to be filled in.
// The tree form tests Emit only for None, because its lines are placed by running position and not
// by span.
struct TChild {
  TProps Props;
  TEnter Enter = TEnter::No;
  TEmit Emit = TEmit::Closing;
};

}  // namespace

// One walk; lives for one TraverseAxis call.
class TplxHeaderWalk {
 public:
  // ADrawProc and AAxis are kept by reference, so both must outlive the walk. The start position
  // is consumed while walking, which is why one object can serve a single call of Grid or Tree
  // only.
  TplxHeaderWalk(TplxAxisContainer& AAxis, std::int32_t AStartCell,
                 const TplxSliceAxisDrawCellProc& ADrawProc);

  void Grid();
  void Tree();

 private:
  // ---- nodes
  std::int32_t CellOf(const _plxSTNode* N) const {
    // The root has level -1 and no entry in the axis trees, so it maps to cell 0.
    return N->FLevel < 0 ? 0 : FAxis.AxisTree(N->FLevel).IndexInLastLevel[ToIndex(N->FIndex)];
  }
  const _plxSourceTreeNode& Src(const _plxSTNode* N) const {
    return *FAxis.SourceNodeOf(N->FLevel, N->FIndex);
  }
  _plxSourceTreeLevel& Level(std::int16_t ALevel) { return FSource.SourceTreeLevel(ALevel); }
  std::uint8_t State(TplxNodeStates _plxSourceTreeLevel::*AArray, const _plxSTNode* N,
                     std::int32_t AMeasure) {
    // A null state reads as 0, which makes the node not visible, not collapsed and not expanded.
    // The callers can therefore test single bits without a null check.
    const std::uint8_t* state =
        plxNodeState(Level(N->FLevel).*AArray, AMeasure, Src(N).IndexInProp);
    return state != nullptr ? *state : std::uint8_t{0};
  }
  std::uint8_t Self(const _plxSTNode* N, std::int32_t AMeasure) {
    return State(&_plxSourceTreeLevel::FPropSelf, N, AMeasure);
  }
  std::uint8_t Total(const _plxSTNode* N, std::int32_t AMeasure) {
    return State(&_plxSourceTreeLevel::FPropTotalSelf, N, AMeasure);
  }
  std::uint8_t MeasureState(const _plxSTNode* N, std::int32_t AMeasure) {
    return State(&_plxSourceTreeLevel::FPropMeasures, N, AMeasure);
  }
  // Null is a normal answer for a level outside the axis or without a field. Callers then fall
  // back to ascending order, the axis alignment and totals placed before the children.
  const TplxAxisField* FieldOfLevel(std::int16_t ALevel) const {
    if (ALevel < 0 || ALevel >= FLevelCount) return nullptr;
    const std::int16_t index = FSource.FieldIndexOfLevel(ALevel);
    return index >= 0 && index < FAxis.Fields()->Count() ? FAxis.Fields()->Items(index) : nullptr;
  }
  // Levels out of range count as simple, so callers may ask for the level below the last one when
  // they look for a sub-group row.
  TplxAxisTreeLevelType LevelType(std::int16_t ALevel) const {
    return ALevel >= 0 && ALevel < FLevelCount ? FAxis.AxisTree(ALevel).LevelType : plATLT_Simple;
  }
  // The flag sits in the total state of the root, per measure. When it is set, the axis shows its
  // grand total for that measure without the nodes under it.
  bool GrandTotalCollapsed(std::int32_t AMeasure) {
    return (Total(FAxis.AxisSortTree()->RootNode(), AMeasure) & stDimCollapsed) != 0;
  }
  bool MeasureVisible(std::int32_t AMeasure) const {
    return FMeasures.GetMeasure(static_cast<std::int16_t>(AMeasure))->Visible();
  }
  // The inner index is shifted by one so that the root, level -1, uses entry 0. The table is
  // filled by Grid and only when the axis holds measures, so it must not be read from the tree
  // form or from the walk without measures.
  TplxTotalPosition TotalPositionOf(std::int32_t AMeasure, std::int16_t ALevel) const {
    return FTotalPositions[ToIndex(AMeasure)][ToIndex(ALevel + 1)];
  }
  // Start path entry of a tree level.
  std::int32_t& Path(std::int16_t ALevel) { return FPath[ToIndex(ALevel + 1)]; }
  // Lifts the start restriction from this level down. A level below -1 is raised to -1, and a
  // level at or past FLevelCount clears nothing, so callers can pass the level under the last one.
  void ClearPathFrom(std::int16_t ALevel) {
    for (std::int16_t k = ALevel < -1 ? std::int16_t{-1} : ALevel; k < FLevelCount; ++k)
      Path(k) = -1;
  }
  // Calls AVisit for every child of N in display order that is shown and at
  // or after the start path; stops when the walk ends.
  template <typename Visit>
  void Children(const _plxSTNode* N, std::int32_t AMeasure, Visit&& AVisit);

  // ---- emitting
  TplxSliceDrawHeader Record(const _plxSTNode* N, TProps AProps, std::int16_t ALevel,
                             std::int32_t AMeasure, std::int32_t ATotal) const;
  // Caption, alignment, value key and sort indicator; then the callback.
  void Finish(TplxSliceDrawHeader& ARec, bool AMeasureCaption);
  // A cell that closes the header (it covers every row below it), and a
  // cell over what its children produced on the rows below. A cell with a
  // measure shows the measure's caption when it covers the measures row.
  void Closing(std::int16_t ARow, TplxSliceDrawHeader ARec);
  void Spanning(std::int16_t ARow, std::int16_t ARows, TplxSliceDrawHeader ARec);
  // A child's own cell as its table row says; an empty sub-group node draws
  // nothing and its row goes on where the row below stands.
  void Emit(TEmit AEmit, std::int16_t ARow, const TplxSliceDrawHeader& ARec);
  // The plain total of N and its additional totals, from the start cell's
  // additional total on.
  void TotalRun(std::int16_t ARow, const _plxSTNode* N, TProps AProps, std::int16_t ALevel,
                std::int32_t AMeasure);
  // A level past the last one counts as simple here, so only a node with a sub-group level
  // directly under it can lose its totals, and it gets them back once the group is expanded.
  bool TotalsShownFor(const _plxSTNode* N) {
    // A group shown as one cell over its sub-group row has no total.
    return N->FLevel < 0 ||
           LevelType(static_cast<std::int16_t>(N->FLevel + 1)) != plATLT_SubGroup ||
           (Self(N, 0) & stGExpanded) != 0;
  }
  TProps GrandTotalProps(std::int32_t AMeasure) {
    TProps props{pca_GrandTotal, pca_LastLevel};
    props.Include(GrandTotalCollapsed(AMeasure) ? pca_Collapsed : pca_Expanded);
    return props;
  }

  // ---- the grid
  TChild GridChild(const _plxSTNode* C, std::int16_t ARow, std::int32_t AMeasure);
  TChild GridChildAbove(const _plxSTNode* C, std::int16_t ARow);
  void DrawAxisCell(const _plxSTNode* N, std::int16_t ADLevel, TplxTotalPosition APosition);
  void GridTotals(const _plxSTNode* N, std::int16_t ADLevel, std::int16_t ARow,
                  std::int32_t AMeasure, bool AGrandTotalProps);
  void DrawAxisCellWM(const _plxSTNode* N, std::int16_t ADLevel, std::int16_t ADRealLevel,
                      std::int32_t ADMeasureIndex, bool AMakeMeasuresTotal);
  void GridTotalsWM(const _plxSTNode* N, std::int16_t ADLevel, TplxTotalPosition APosition);

  // ---- the tree
  TChild TreeChild(const _plxSTNode* C, std::int16_t ADepth, bool AAboveMeasures);
  void TreeLine(const _plxSTNode* N, TProps AProps, std::int16_t ARow, std::int16_t ADepth,
                std::int32_t AMeasure, std::int32_t ATotal);
  // A node's line and its additional-total lines.
  void NodeLines(const _plxSTNode* N, TProps AProps, std::int16_t ARow, std::int16_t ADepth,
                 std::int32_t AMeasure);
  void DrawAxisCellTree(const _plxSTNode* N, std::int16_t ADepth);
  void DrawAxisCellTreeWM(const _plxSTNode* N, std::int16_t ADepth, std::int16_t ARow,
                          std::int32_t AMeasure);
  // The measure lines of a node for one measure and the node cell over them.
  std::int32_t MeasureLines(const _plxSTNode* N, TProps AProps, std::int16_t ARow,
                            std::int16_t ADepth, std::int32_t AMeasure, std::int16_t ALevel,
                            bool AOnlyFirst);

  TplxAxisContainer& FAxis;
  TplxAxisSourceTree& FSource;
  const TplxMeasuresContainer& FMeasures;
  const TplxSliceAxisDrawCellProc& FDrawProc;
  // Tree levels run below FLevelCount and header rows below FRealLevelCount. The measures row is a
  // row without a tree level, so under it the row number runs one ahead of the level. This is why
  // the methods with measures carry row and level separately.
  const std::int16_t FLevelCount;
  std::int16_t FRealLevelCount = 0;
  std::int16_t FVisibleLevelCount = 0;
  // This is -1 when this axis does not hold the measures, and that value selects the walks without
  // measures in Grid and Tree.
  std::int16_t FMeasuresLevel = -1;
  TplxTypeSortAxis FTypeSort = md_tsa_ByAxisValue;
  // One entry per tree level, with the root first. -1 means no restriction, an index of 0 or more
  // means that siblings before that node are skipped, and -2 marks the levels below the start
  // cell. As -2 equals no node index, it holds back all children until someone clears it.
  std::vector<std::int32_t> FPath;
  // The next free position of each header row in the grid form. A parent is drawn after its
  // children and takes its width from how far the row below has moved on, so this must be kept up
  // to date for rows that draw nothing as well.
  std::vector<std::int32_t> FRowPos;
  // The next free line in the tree form, where lines follow one another and one counter is enough.
  std::int32_t FTreePos = 0;
  // The measure the walk has to start on, or -1 once it is taken or when the axis holds no
  // measures. Whoever draws the first cell of that measure resets it, otherwise later nodes would
  // skip their leading measures too.
  std::int32_t FStartMeasureIndex = -1;
  // Totals with a smaller index are skipped at the start, where -1 is the plain total. It is set
  // to -2 after use, which is below all indexes and so skips nothing.
  std::int32_t FStartAdditionalTotalIndex = -1;
  // Set when the callback returns true. Loops and recursion check it before going on, but grid
  // parents whose children were already drawn are still emitted, so that the last cells do not
  // stay without their headers.
  bool FTerminate = false;
  std::vector<std::vector<TplxTotalPosition>> FTotalPositions;
};

TplxHeaderWalk::TplxHeaderWalk(TplxAxisContainer& AAxis, std::int32_t AStartCell,
                               const TplxSliceAxisDrawCellProc& ADrawProc)
    : FAxis(AAxis),
      FSource(*AAxis.AxisSourceTree()),
      FMeasures(*AAxis.Slice()->MeasuresContainer()),
      FDrawProc(ADrawProc),
      FLevelCount(AAxis.GetLevelCount()) {
  // The axis' own copy is refreshed here as a side effect, while the walk's copy stays -1 unless
  // this axis is the one that holds the measures.
  FAxis.FMeasuresLevel = FSource.MeasuresLevel();
  FMeasuresLevel = FAxis.HoldsMeasures() ? FAxis.FMeasuresLevel : std::int16_t{-1};
  FRealLevelCount = FAxis.RealLevelCount();
  FVisibleLevelCount = FAxis.VisibleLevelCount();
  // The sort type comes from the other axis, because its order is decided by values under a header
  // cell of this one. Finish uses it to find the cell that gets the sort mark.
  FTypeSort = FAxis.OtherAxis()->DefaultTypeSort();
  // The two spare entries keep ARow + 2 inside the vector even for the last row, which Spanning
  // and Emit rely on when they read the rows below.
  FRowPos.assign(ToIndex(FRealLevelCount) + 2, 0);
  // The start path: the start cell's ancestors, -2 below its level.
  FPath.assign(ToIndex(FLevelCount) + 1, -1);
  const TplxVisibleAxisNodes& list = *FAxis.VisibleAxisNodes();
  const std::int32_t cell = list.GetIndex(AStartCell);
  std::int16_t level = FAxis.LevelOf(cell);
  // With three levels, a start cell at level 1 with index 4 under parent 2 gives the path -1, 2,
  // 4, -2. The last entry says that the walk begins at the node itself and not at one of its
  // children.
  for (std::int16_t k = static_cast<std::int16_t>(level + 1); k < FLevelCount; ++k) Path(k) = -2;
  std::int32_t index = FAxis.IndexInLevel(cell);
  // Climbs through IndParent from the start cell to the top level. When the start cell is the
  // grand total the level is already -1, the loop does nothing and all tree levels keep -2.
  for (; level >= 0; --level) {
    Path(level) = index;
    index = FAxis.AxisTree(level).Nodes[ToIndex(index)].IndParent;
  }
  Path(-1) = -1;
  FStartAdditionalTotalIndex = list.GetAdditionalTotalIndex(AStartCell);
  if (FMeasuresLevel >= 0) FStartMeasureIndex = list.GetMeasureIndex(AStartCell);
}

// The visible test uses the state for AMeasure, so the same node can be shown under one measure
// and hidden under another. The walk order is reversed for any sort direction other than
// ascending, and the start path works in both orders since it compares indexes and not positions.
template <typename Visit>
void TplxHeaderWalk::Children(const _plxSTNode* N, std::int32_t AMeasure, Visit&& AVisit) {
  if (N->Count == 0) return;
  const auto childLevel = static_cast<std::int16_t>(N->FLevel + 1);
  const TplxAxisField* field = FieldOfLevel(childLevel);
  const bool desc = field != nullptr && field->SortDirection() != plsd_Asc;
  for (std::int32_t i = 0; i < N->Count && !FTerminate; ++i) {
    const _plxSTNode* C = N->Nodes[desc ? N->Count - 1 - i : i];
    if ((Self(C, AMeasure) & stVisible) == 0) continue;
    // Earlier siblings are skipped until the one on the path is met, and then the entry is freed
    // so that all later siblings pass. It has to be freed before AVisit, because the visit may
    // look at the path to tell whether the start has been reached.
    std::int32_t& entry = Path(childLevel);
    if (entry != -1) {
      if (entry != C->FIndex) continue;
      entry = -1;
    }
    AVisit(C);
  }
}

// ---------------------------------------------------------------- emitting

TplxSliceDrawHeader TplxHeaderWalk::Record(const _plxSTNode* N, TProps AProps, std::int16_t ALevel,
                                           std::int32_t AMeasure, std::int32_t ATotal) const {
  TplxSliceDrawHeader rec;
  rec.CellProperties = AProps;
  rec.Cell = CellOf(N);
  rec.Level = ALevel;
  rec.MeasureIndex = static_cast<std::int16_t>(AMeasure);
  rec.TotalIndex = static_cast<std::int16_t>(ATotal);
  rec.NodeLevel = N->FLevel;
  rec.NodeIndex = N->FIndex;
  return rec;
}

void TplxHeaderWalk::Finish(TplxSliceDrawHeader& ARec, bool AMeasureCaption) {
  // The properties are copied before the sort mark is added, so all tests below see what the
  // caller passed in.
  const TProps props = ARec.CellProperties;
  // Measure captions have no value in the source tree, hence the value index -2. The index check
  // sends cells without a measure to the node caption even when they cover the measures row.
  if (AMeasureCaption && ARec.MeasureIndex >= 0) {
    ARec.Text = FMeasures.GetMeasure(ARec.MeasureIndex)->GetCaption();
    ARec.Alignment = FMeasures.Alignment();
    ARec.ValueIndex = -2;
  } else {
    ARec.Text = FAxis.GetDisplayValue(ARec.Level, ARec.Cell);
    const TplxAxisField* field = FieldOfLevel(ARec.NodeLevel);
    ARec.Alignment =
        ARec.NodeLevel == -1 || field == nullptr ? FAxis.Alignment() : field->Alignment();
    // Totals stand for no single value and get -2. The test must come before the lookup, since a
    // grand total belongs to the root, which has no field value of its own.
    ARec.ValueIndex = props.Contains(pca_GrandTotal) || props.Contains(pca_StartTotal)
                          ? -2
                          : FAxis.SourceNodeOf(ARec.NodeLevel, ARec.NodeIndex)->Index;
  }
  // An additional total appends its function's caption to the text. The functions of the grand
  // total are kept by the axis, those of other levels by the field, and af_None is used when the
  // level has no field.
  if (ARec.TotalIndex >= 0) {
    TplxAgrFunc func = af_None;
    if (ARec.NodeLevel == -1)
      func = FAxis.GetAdditionalGrandTotalFunction(ARec.TotalIndex);
    else if (const TplxAxisField* field = FieldOfLevel(ARec.NodeLevel))
      func = field->AdditionalTotalFunction(ARec.TotalIndex);
    ARec.Text += " " + plxResources().Get(sFuncCaptions[static_cast<std::size_t>(func)]);
  }
  // Only a cell that ends the header stands directly over a line of values, so only such a cell
  // can carry the sort mark.
  if (props.Contains(pca_LastLevel)) {
    const bool withMeasures = FMeasuresLevel >= 0;
    bool sort = false;
    // With the measures on the first row, the overall total of a measure is recognised by the
    // root's level and not by pca_GrandTotal, because the grid draws its measure cells and the
    // totals under them without that property.
    if (FTypeSort == md_tsa_ByTotalValue) {
      if (!withMeasures)
        sort = props.Contains(pca_GrandTotal);
      else if (FMeasuresLevel == 0)
        sort = ARec.MeasureIndex == FAxis.SelectedMeasureIndex() && ARec.NodeLevel == -1;
      else
        sort = props.Contains(pca_GrandTotal) && ARec.MeasureIndex == FAxis.SelectedMeasureIndex();
    } else if (FTypeSort == md_tsa_BySelected) {
      // The selected cell has to match in level, index and additional total, and also in measure
      // if the axis holds them. Leaving one out would mark several cells, for example the plain
      // total together with its additional ones.
      sort = ARec.NodeLevel == FAxis.SelectedLevelIndex() &&
             ARec.NodeIndex == FAxis.SelectedIndexInLevel() &&
             ARec.TotalIndex == FAxis.SelectedAdditionalTotalIndex() &&
             (!withMeasures || ARec.MeasureIndex == FAxis.SelectedMeasureIndex());
    }
    if (sort) ARec.CellProperties.Include(pca_Sort);
  }
  // The callback runs last, when the record is complete. A true result ends the walk.
  if (FDrawProc(&FAxis, ARec)) FTerminate = true;
}

// The rectangle is one position wide and reaches down to the last visible row. With 4 visible
// rows, a cell closing at row 1 is 3 rows high. The measure's caption is used if the measures row
// lies at or below ARow, as the cell then covers it.
void TplxHeaderWalk::Closing(std::int16_t ARow, TplxSliceDrawHeader ARec) {
  ARec.TreeRect = {ARow, static_cast<std::int16_t>(FVisibleLevelCount - ARow),
                   FRowPos[ToIndex(ARow)], 1};
  Finish(ARec, FMeasuresLevel >= ARow);
  // The cell covers every row below it.
  const std::int32_t next = ARec.TreeRect.Cell + 1;
  // The rows underneath draw nothing here but must move on as well. Otherwise the next sibling's
  // children would start under this cell, and the widths computed by Spanning would be wrong.
  for (std::int16_t r = ARow; r < FRealLevelCount; ++r) FRowPos[ToIndex(r)] = next;
}

// The children must have been drawn first, because the width is the distance the row below them
// has moved. If this row stands at 3 and row ARow + ARows at 7, the cell starts at 3, is 4 wide,
// and this row goes on at 7.
void TplxHeaderWalk::Spanning(std::int16_t ARow, std::int16_t ARows, TplxSliceDrawHeader ARec) {
  const std::int32_t from = FRowPos[ToIndex(ARow)];
  ARec.TreeRect = {ARow, ARows, from, FRowPos[ToIndex(ARow + ARows)] - from};
  Finish(ARec, FMeasuresLevel == ARow);
  FRowPos[ToIndex(ARow)] = ARec.TreeRect.Cell + ARec.TreeRect.SizeCell;
}

void TplxHeaderWalk::Emit(TEmit AEmit, std::int16_t ARow, const TplxSliceDrawHeader& ARec) {
  switch (AEmit) {
    case TEmit::Closing:
      Closing(ARow, ARec);
      break;
    case TEmit::Span1:
      Spanning(ARow, 1, ARec);
      break;
    case TEmit::Span2:
      Spanning(ARow, 2, ARec);
      break;
    case TEmit::None:
      // An empty sub-group node is covered by the two-row cell of its parent. Its row still has to
      // catch up with the row below, or the next sub-group cell drawn there would start too far
      // left.
      FRowPos[ToIndex(ARow)] = FRowPos[ToIndex(ARow + 1)];
      break;
  }
}

// The loop starts at -1 for the plain total and goes on with the additional ones. With two
// additional totals and a start index of 1, -1 and 0 are skipped and only 1 is drawn. Later runs
// begin at the plain total again.
void TplxHeaderWalk::TotalRun(std::int16_t ARow, const _plxSTNode* N, TProps AProps,
                              std::int16_t ALevel, std::int32_t AMeasure) {
  if (!TotalsShownFor(N)) return;
  const std::int16_t k = FAxis.GetCountAdditionalTotalFunctionsInLevel(N->FLevel);
  for (std::int32_t t = -1; t < k && !FTerminate; ++t) {
    if (t < FStartAdditionalTotalIndex) continue;
    Closing(ARow, Record(N, AProps, ALevel, AMeasure, t));
  }
  FStartAdditionalTotalIndex = -2;
}

// ---------------------------------------------------------------- the grid

TChild TplxHeaderWalk::GridChild(const _plxSTNode* C, std::int16_t ARow, std::int32_t AMeasure) {
  const std::int16_t level = C->FLevel;
  const TplxAxisTreeLevelType type = LevelType(level);
  const TplxAxisTreeNodeType node = Src(C).NodeType;
  const bool group = node == plATNT_GroupValue;
  const std::uint8_t state = Self(C, AMeasure);
  const bool collapsed = (state & stDimCollapsed) != 0;
  TChild child;
  auto other = [&](TProps AProps) {
    if (node == plATNT_OtherValue) AProps.Include(pca_Other);
    return AProps;
  };
  const std::int16_t T = FRealLevelCount;
  // On the last row there is nothing to enter, so the collapsed state is ignored and no expand or
  // collapse mark is given.
  if (ARow == T - 1) {
    if (type == plATLT_HasGroup)
      child.Props =
          group ? TProps{pca_LastLevel, pca_GCollapsed} : other({pca_LastLevel, pca_GSingle});
    else
      child.Props = other({pca_Simple, pca_LastLevel});
    return child;
  }
  // A group level with a sub-group level under it takes two rows together. The cell covers both
  // unless the group is expanded, in which case its members need the second row.
  const bool subBelow = LevelType(static_cast<std::int16_t>(level + 1)) == plATLT_SubGroup;
  auto enter = [&](TProps AProps, TEmit AEmit) {
    child.Props = AProps;
    child.Enter = TEnter::Subtree;
    child.Emit = AEmit;
    return child;
  };
  if (type == plATLT_HasGroup && subBelow) {
    if (group) {
      if ((state & stGExpanded) != 0) return enter({pca_GExpanded}, TEmit::Span1);
      // Only the sub-group row is left below, so a group that does not show its members has
      // nothing to open and closes the header. With 2 rows in total this happens at row 0.
      if (T == ARow + 2)
        child.Props = {pca_LastLevel, pca_GCollapsed};
      else if (collapsed)
        child.Props = {pca_LastLevel, pca_Collapsed, pca_GCollapsed};
      else
        return enter({pca_Expanded, pca_GCollapsed}, TEmit::Span2);
      return child;
    }
    if (T == ARow + 2)
      child.Props = other({pca_LastLevel, pca_GSingle});
    else if (collapsed)
      child.Props = other({pca_LastLevel, pca_Collapsed, pca_GSingle});
    else
      return enter(other({pca_Expanded, pca_GSingle}), TEmit::Span2);
    return child;
  }
  if (type == plATLT_HasGroup) {
    const TplxPropertyOfCellAxis kind = group ? pca_GCollapsed : pca_GSingle;
    if (collapsed)
      child.Props = other({pca_LastLevel, pca_Collapsed, kind});
    else
      return enter(other({pca_Expanded, kind}), TEmit::Span1);
    return child;
  }
  if (type == plATLT_SubGroup) {
    // The placeholder is entered whatever its collapsed state says, because the two-row cell above
    // it has already decided that the subtree is open.
    if (node == plATNT_EmptyValue) return enter({}, TEmit::None);
    if (collapsed)
      child.Props = other({pca_Simple, pca_LastLevel, pca_Collapsed});
    else
      return enter(other({pca_Simple, pca_Expanded}), TEmit::Span1);
    return child;
  }
  if (collapsed)
    child.Props = other({pca_LastLevel, pca_Collapsed});
  else
    return enter(other({pca_Expanded}), TEmit::Span1);
  return child;
}

// Row and level are given apart, and a measure of -1 reads the states of measure 0 while the
// record keeps -1.
void TplxHeaderWalk::GridTotals(const _plxSTNode* N, std::int16_t ADLevel, std::int16_t ARow,
                                std::int32_t AMeasure, bool AGrandTotalProps) {
  const std::int32_t j = AMeasure < 0 ? 0 : AMeasure;
  if ((Total(N, j) & stVisible) == 0) return;
  // -2 at this level means that the walk starts on this very total, so the restriction is lifted
  // here. An index means that the start lies deeper and the total was passed before it, so nothing
  // is drawn.
  if (ADLevel < FLevelCount && Path(ADLevel) == -2) ClearPathFrom(ADLevel);
  if (ADLevel < FLevelCount && Path(ADLevel) != -1) return;
  const TProps props =
      AGrandTotalProps ? GrandTotalProps(j) : TProps{pca_LastLevel, pca_StartTotal};
  TotalRun(ARow, N, props, ADLevel, AMeasure);
}

// Draws totals and children of N in the order given by APosition. If the walk starts on a total
// placed after the children, the path still holds -2 while the children are visited, so they are
// all skipped and the total comes first, as it should.
void TplxHeaderWalk::DrawAxisCell(const _plxSTNode* N, std::int16_t ADLevel,
                                  TplxTotalPosition APosition) {
  const bool root = ADLevel == 0;
  if (APosition == pltp_Before) GridTotals(N, ADLevel, ADLevel, -1, root);
  if (FTerminate) return;
  if (!(root && GrandTotalCollapsed(0))) {
    Children(N, 0, [&](const _plxSTNode* C) {
      const TChild child = GridChild(C, ADLevel, 0);
      if (child.Enter == TEnter::Subtree) {
        const TplxAxisField* field = FieldOfLevel(C->FLevel);
        DrawAxisCell(C, static_cast<std::int16_t>(ADLevel + 1),
                     field != nullptr ? field->TotalPosition() : pltp_Before);
      } else {
        // A node that is not entered never uses up the path entries below it. Left at -2, they
        // would make the next sibling skip its own children.
        ClearPathFrom(static_cast<std::int16_t>(ADLevel + 1));
      }
      // The parent is emitted after its subtree since its width depends on it. This also happens
      // after the callback has ended the walk, so the parents of the last cell are still drawn.
      Emit(child.Emit, ADLevel, Record(C, child.Props, C->FLevel, -1, -1));
    });
  }
  if (FTerminate) return;
  if (APosition == pltp_After) GridTotals(N, ADLevel, ADLevel, -1, root);
}

// Above the measures row no cell ends the header, as measure cells follow under each of them. So
// pca_LastLevel is not set here and TEnter::No is not returned, and a collapsed node is answered
// with Measures.
TChild TplxHeaderWalk::GridChildAbove(const _plxSTNode* C, std::int16_t ARow) {
  const std::int16_t level = C->FLevel;
  const TplxAxisTreeLevelType type = LevelType(level);
  const TplxAxisTreeNodeType node = Src(C).NodeType;
  const bool group = node == plATNT_GroupValue;
  const std::uint8_t state = Self(C, 0);
  const bool collapsed = (state & stDimCollapsed) != 0;
  const std::int16_t T = FRealLevelCount;
  const std::int16_t M = FMeasuresLevel;
  // True when the measures row is k rows below and also the last one. Then there are no further
  // levels to open and the expand and collapse marks are left out. With T = 3, M = 2 and ARow = 1,
  // k = 1 holds.
  auto ml = [&](std::int16_t k) { return M == ARow + k && T == M + 1; };
  auto other = [&](TProps AProps) {
    if (node == plATNT_OtherValue) AProps.Include(pca_Other);
    return AProps;
  };
  const bool subBelow = LevelType(static_cast<std::int16_t>(level + 1)) == plATLT_SubGroup;
  if (type == plATLT_HasGroup && subBelow) {
    const TplxPropertyOfCellAxis kind = group ? pca_GCollapsed : pca_GSingle;
    if (group && (state & stGExpanded) != 0)
      return {{pca_GExpanded}, TEnter::Subtree, TEmit::Span1};
    if (T == ARow + 3) return {other({kind}), TEnter::Measures, TEmit::Span1};
    if (collapsed)
      return {other(ml(2) ? TProps{kind} : TProps{pca_Collapsed, kind}), TEnter::Measures,
              TEmit::Span1};
    return {other(ml(2) ? TProps{kind} : TProps{pca_Expanded, kind}), TEnter::Subtree,
            TEmit::Span2};
  }
  if (type == plATLT_HasGroup) {
    const TplxPropertyOfCellAxis kind = group ? pca_GCollapsed : pca_GSingle;
    if (collapsed)
      return {other(ml(1) ? TProps{kind} : TProps{pca_Collapsed, kind}), TEnter::Measures,
              TEmit::Span1};
    return {other(ml(1) ? TProps{kind} : TProps{pca_Expanded, kind}), TEnter::SubtreeStar,
            TEmit::Span1};
  }
  if (type == plATLT_SubGroup && node == plATNT_EmptyValue)
    return {{}, TEnter::SubtreeStar, TEmit::None};
  if (collapsed)
    return {other(ml(1) ? TProps{pca_Simple} : TProps{pca_Simple, pca_Collapsed}), TEnter::Measures,
            TEmit::Span1};
  return {other(ml(1) ? TProps{pca_Simple} : TProps{pca_Simple, pca_Expanded}), TEnter::SubtreeStar,
          TEmit::Span1};
}

void TplxHeaderWalk::GridTotalsWM(const _plxSTNode* N, std::int16_t ADLevel,
                                  TplxTotalPosition APosition) {
  const bool root = N->FLevel == -1;
  for (std::int16_t m = 0; m < FMeasures.GetCount() && !FTerminate; ++m) {
    if (!MeasureVisible(m) || TotalPositionOf(m, N->FLevel) != APosition ||
        (Total(N, m) & stVisible) == 0)
      continue;
    // The start total is found by level and measure together. If the walk starts on the third of
    // three measures, the first two meet -2 with another measure and are passed over, then the
    // third clears the path and is drawn.
    if (Path(ADLevel) == -2 && (FStartMeasureIndex == -1 || FStartMeasureIndex == m)) {
      FStartMeasureIndex = -1;
      ClearPathFrom(ADLevel);
    }
    if (Path(ADLevel) != -1) continue;
    const TProps props = root ? GrandTotalProps(m) : TProps{pca_LastLevel, pca_StartTotal};
    TotalRun(ADLevel, N, props, ADLevel, m);
  }
}

// Runs in one of four ways: measure cells closing a collapsed node, the measures row itself, the
// rows above it, and the rows below it for the single measure ADMeasureIndex. Above the row the
// node states of measure 0 decide, below it those of the current measure.
void TplxHeaderWalk::DrawAxisCellWM(const _plxSTNode* N, std::int16_t ADLevel,
                                    std::int16_t ADRealLevel, std::int32_t ADMeasureIndex,
                                    bool AMakeMeasuresTotal) {
  const std::int16_t r = ADRealLevel;
  const std::int16_t M = FMeasuresLevel;
  const std::int16_t T = FRealLevelCount;
  if (AMakeMeasuresTotal) {
    // The measures of a collapsed node, each closing the header.
    for (std::int16_t m = 0; m < FMeasures.GetCount() && !FTerminate; ++m) {
      if (!MeasureVisible(m) || GrandTotalCollapsed(m)) continue;
      // Measures before the start one are skipped, and the index is then reset so that the next
      // collapsed node shows all its measures.
      if (FStartMeasureIndex >= 0) {
        if (m != FStartMeasureIndex) continue;
        FStartMeasureIndex = -1;
      }
      // The node's children are not visited, so the entries left at -2 for them are cleared here
      // before the walk reaches the next sibling.
      ClearPathFrom(ADLevel);
      Closing(r, Record(N, {pca_Simple, pca_LastLevel, pca_MeasureCell}, ADLevel, m, -1));
    }
    return;
  }
  if (r == M) {
    // The measures row: one cell per measure, over the subtree for it.
    std::int16_t from = 0;
    if (FStartMeasureIndex >= 0) {
      from = static_cast<std::int16_t>(FStartMeasureIndex);
      FStartMeasureIndex = -1;
    }
    for (std::int16_t m = from; m < FMeasures.GetCount() && !FTerminate; ++m) {
      if (!MeasureVisible(m) || (MeasureState(N, m) & stVisible) == 0) continue;
      if (Path(N->FLevel) != -1) break;
      const bool collapsed = (MeasureState(N, m) & stDimCollapsed) != 0;
      // The level below is taken from the node and not from ADLevel, which may lag behind on this
      // row.
      const auto below = static_cast<std::int16_t>(N->FLevel + 1);
      // When rows remain, the whole subtree is walked again for each measure and the measure cell
      // is drawn over it afterwards. A collapsed measure, or one on the last row, closes the
      // header instead.
      if (r < T - 1 && !collapsed) {
        DrawAxisCellWM(N, below, static_cast<std::int16_t>(r + 1), m, false);
        Spanning(r, 1, Record(N, {pca_MeasureCell, pca_Expanded}, N->FLevel, m, -1));
        continue;
      }
      ClearPathFrom(below);
      const TProps props = r < T - 1 ? TProps{pca_MeasureCell, pca_LastLevel, pca_Collapsed}
                                     : TProps{pca_Simple, pca_LastLevel, pca_MeasureCell};
      Closing(r, Record(N, props, N->FLevel, m, -1));
    }
    return;
  }
  if (r < M) {
    GridTotalsWM(N, ADLevel, pltp_Before);
    if (FTerminate) return;
    // Below the root the children are walked in any case. At the root they are left out only if
    // the grand total is collapsed for all visible measures.
    bool open = ADLevel > 0;
    for (std::int16_t m = 0; m < FMeasures.GetCount() && !open; ++m)
      if (MeasureVisible(m) && !GrandTotalCollapsed(m)) open = true;
    if (open) {
      Children(N, 0, [&](const _plxSTNode* C) {
        const TChild child = GridChildAbove(C, r);
        const auto next = static_cast<std::int16_t>(r + 1);
        switch (child.Enter) {
          case TEnter::Subtree:
            DrawAxisCellWM(C, static_cast<std::int16_t>(ADLevel + 1), next, ADMeasureIndex, false);
            break;
          case TEnter::SubtreeStar:
            DrawAxisCellWM(C, M == next ? ADLevel : static_cast<std::int16_t>(ADLevel + 1), next,
                           ADMeasureIndex, false);
            break;
          case TEnter::Measures:
            DrawAxisCellWM(C, static_cast<std::int16_t>(ADLevel + 1), next, ADMeasureIndex, true);
            break;
          case TEnter::No:
            break;
        }
        Emit(child.Emit, r, Record(C, child.Props, C->FLevel, -1, -1));
      });
    }
    if (FTerminate) return;
    GridTotalsWM(N, ADLevel, pltp_After);
    return;
  }
  // Below the measures row, for one measure.
  const std::int32_t j = ADMeasureIndex;
  // Works like GridTotalsWM for one measure. The start measure is normally taken on the measures
  // row already, so -1 is accepted as a match too. The level check comes first because the path
  // has no entry for FLevelCount.
  auto totals = [&](TplxTotalPosition APosition) {
    if (ADLevel >= FLevelCount || TotalPositionOf(j, N->FLevel) != APosition ||
        (Total(N, j) & stVisible) == 0)
      return;
    if (Path(ADLevel) == -2 && (FStartMeasureIndex == -1 || FStartMeasureIndex == j)) {
      FStartMeasureIndex = -1;
      ClearPathFrom(ADLevel);
    }
    if (Path(ADLevel) != -1) return;
    TotalRun(r, N, {pca_LastLevel, pca_StartTotal}, ADLevel, j);
  };
  totals(pltp_Before);
  if (FTerminate) return;
  Children(N, j, [&](const _plxSTNode* C) {
    const TChild child = GridChild(C, r, j);
    if (child.Enter == TEnter::Subtree)
      DrawAxisCellWM(C, static_cast<std::int16_t>(ADLevel + 1), static_cast<std::int16_t>(r + 1), j,
                     false);
    else
      ClearPathFrom(static_cast<std::int16_t>(ADLevel + 1));
    Emit(child.Emit, r, Record(C, child.Props, C->FLevel, j, -1));
  });
  if (FTerminate) return;
  totals(pltp_After);
}

// The total positions must be loaded before DrawAxisCellWM, which reads them for each total. With
// the measures on row 0 the root goes directly to the measures row, and level -1 tells that no
// tree level has been entered yet.
void TplxHeaderWalk::Grid() {
  const _plxSTNode* root = FAxis.AxisSortTree()->RootNode();
  if (FMeasuresLevel < 0) {
    DrawAxisCell(root, 0, FAxis.GrandTotalPosition());
    return;
  }
  FAxis.GetTotalPositionsWithMeasures(FTotalPositions);
  DrawAxisCellWM(root, FMeasuresLevel == 0 ? std::int16_t{-1} : std::int16_t{0}, 0, -1, false);
}

// ---------------------------------------------------------------- the tree

TChild TplxHeaderWalk::TreeChild(const _plxSTNode* C, std::int16_t ADepth, bool AAboveMeasures) {
  const std::int16_t d = ADepth;
  const std::int16_t T = FRealLevelCount;
  const TplxAxisTreeLevelType type = LevelType(C->FLevel);
  const TplxAxisTreeNodeType node = Src(C).NodeType;
  const bool group = node == plATNT_GroupValue;
  const std::uint8_t state = Self(C, 0);
  const bool collapsed = (state & stDimCollapsed) != 0;
  auto other = [&](TProps AProps) {
    if (node == plATNT_OtherValue) AProps.Include(pca_Other);
    return AProps;
  };
  auto line = [&](TProps AProps, bool AEnter) {
    return TChild{other(AProps), AEnter ? TEnter::Subtree : TEnter::No, TEmit::Closing};
  };
  const bool lastAxisLevel = C->FLevel == FLevelCount - 1;
  // At the last depth there is nothing to open, so no expand or collapse mark is set. Above the
  // measures this test does not apply, as the measures take up one of the rows.
  if (!AAboveMeasures && d == T - 1) {
    if (type == plATLT_HasGroup)
      return line(
          group ? TProps{pca_LastLevel, pca_GCollapsed} : TProps{pca_LastLevel, pca_GSingle},
          false);
    return line({pca_Simple, pca_LastLevel}, false);
  }
  if (type == plATLT_Simple) {
    if (AAboveMeasures && lastAxisLevel) return line({pca_Simple, pca_LastLevel}, false);
    const TProps base = AAboveMeasures ? TProps{pca_Simple, pca_LastLevel} : TProps{pca_LastLevel};
    TProps props = base;
    props.Include(collapsed ? pca_Collapsed : pca_Expanded);
    return line(props, !collapsed);
  }
  if (type == plATLT_SubGroup) {
    // The placeholder gets no line of its own, and its children are listed as if they stood
    // directly under the group.
    if (node == plATNT_EmptyValue) return {{}, TEnter::Subtree, TEmit::None};
    if (AAboveMeasures && T == d + 2) return line({pca_Simple, pca_LastLevel}, false);
    return line(collapsed ? TProps{pca_Simple, pca_LastLevel, pca_Collapsed}
                          : TProps{pca_Simple, pca_LastLevel, pca_Expanded},
                !collapsed);
  }
  const TplxPropertyOfCellAxis kind = group ? pca_GCollapsed : pca_GSingle;
  const bool subBelow = LevelType(static_cast<std::int16_t>(C->FLevel + 1)) == plATLT_SubGroup;
  if (subBelow) {
    if (group && (state & stGExpanded) != 0) return line({pca_LastLevel, pca_GExpanded}, true);
    if (T == d + 2) return line({pca_LastLevel, kind}, false);
    if (collapsed) return line({pca_LastLevel, pca_Collapsed, kind}, false);
    // The walk may start on the member below the placeholder.
    if (d + 2 < FLevelCount && Path(static_cast<std::int16_t>(d + 2)) == -2)
      ClearPathFrom(static_cast<std::int16_t>(d + 1));
    return line({pca_LastLevel, pca_Expanded, kind}, true);
  }
  if (AAboveMeasures && T == d + 2) return line({pca_LastLevel, kind}, false);
  return line(collapsed ? TProps{pca_LastLevel, pca_Collapsed, kind}
                        : TProps{pca_LastLevel, pca_Expanded, kind},
              !collapsed);
}

// With 4 visible levels, a line starting at row 1 is 3 levels wide. The depth goes into the
// record's level and is separate from the row, which differs below the measures.
void TplxHeaderWalk::TreeLine(const _plxSTNode* N, TProps AProps, std::int16_t ARow,
                              std::int16_t ADepth, std::int32_t AMeasure, std::int32_t ATotal) {
  TplxSliceDrawHeader rec = Record(N, AProps, ADepth, AMeasure, ATotal);
  if (AMeasure >= 0 && !AProps.Contains(pca_LastLevel))
    rec.CellProperties.Include(pca_TreeCellWithMeasure);
  // The line reaches the last header level, wherever it starts.
  rec.TreeRect = {ARow, static_cast<std::int16_t>(FVisibleLevelCount - ARow), FTreePos, 1};
  ++FTreePos;
  Finish(rec, false);
}

// The first due line is drawn even if the walk has just been ended, and the stop conditions apply
// from the second on. For a collapsed node this leaves the plain line, or the additional total the
// walk starts on. The start index is not reset here, unlike in MeasureLines.
void TplxHeaderWalk::NodeLines(const _plxSTNode* N, TProps AProps, std::int16_t ARow,
                               std::int16_t ADepth, std::int32_t AMeasure) {
  // The last axis level has no additional totals; a collapsed node shows
  // one line.
  const std::int16_t k = N->FLevel == FLevelCount - 1
                             ? std::int16_t{0}
                             : FAxis.GetCountAdditionalTotalFunctionsInLevel(N->FLevel);
  bool first = true;
  for (std::int32_t t = -1; t < k; ++t) {
    if (t < FStartAdditionalTotalIndex) continue;
    if (!first && (FTerminate || AProps.Contains(pca_Collapsed) || AProps.Contains(pca_GCollapsed)))
      break;
    TreeLine(N, AProps, ARow, ADepth, AMeasure, t);
    first = false;
  }
}

// Lines are drawn on the way down, so a node comes before its children, the reverse of the grid
// form. No sizes have to be known in advance because each line takes one position.
void TplxHeaderWalk::DrawAxisCellTree(const _plxSTNode* N, std::int16_t ADepth) {
  const std::int16_t d = ADepth;
  const std::int16_t T = FRealLevelCount;
  Children(N, 0, [&](const _plxSTNode* C) {
    // -2 below this node means that it is the start node itself. Clearing it makes its own line
    // due and lets its children follow from the first one.
    if (d < T - 1 && d + 1 < FLevelCount && Path(static_cast<std::int16_t>(d + 1)) == -2)
      ClearPathFrom(static_cast<std::int16_t>(d + 1));
    const TChild child = TreeChild(C, d, false);
    // An index below this node means that the walk starts deeper, so the node's line lies before
    // the start and is left out while its subtree is still entered.
    const bool due =
        d == T - 1 || d + 1 >= FLevelCount || Path(static_cast<std::int16_t>(d + 1)) < 0;
    if (child.Emit != TEmit::None && due) NodeLines(C, child.Props, d, d, -1);
    FStartAdditionalTotalIndex = -2;
    if (child.Enter == TEnter::Subtree && !FTerminate)
      DrawAxisCellTree(C, static_cast<std::int16_t>(d + 1));
    else if (child.Enter != TEnter::Subtree)
      ClearPathFrom(static_cast<std::int16_t>(d + 1));
  });
}

// The measure captions stand in the last visible column, one level wide. The returned count tells
// the caller how many lines the node cell beside them has to cover. ALevel chooses whose
// additional totals are counted, with -1 for the grand total.
std::int32_t TplxHeaderWalk::MeasureLines(const _plxSTNode* N, TProps AProps, std::int16_t ARow,
                                          std::int16_t ADepth, std::int32_t AMeasure,
                                          std::int16_t ALevel, bool AOnlyFirst) {
  const std::int16_t k = ALevel == FLevelCount - 1
                             ? std::int16_t{0}
                             : FAxis.GetCountAdditionalTotalFunctionsInLevel(ALevel);
  std::int32_t lines = 0;
  for (std::int32_t t = -1; t < k && !FTerminate; ++t) {
    if (t < FStartAdditionalTotalIndex) continue;
    if (lines > 0 && AOnlyFirst) break;
    TplxSliceDrawHeader rec = Record(N, AProps, ADepth, AMeasure, t);
    rec.CellProperties.Include(pca_TreeMeasureCell);
    rec.TreeRect = {static_cast<std::int16_t>(FVisibleLevelCount - 1), 1, FTreePos, 1};
    ++FTreePos;
    Finish(rec, true);
    ++lines;
  }
  // The start total applies to the first measure only. The following measures begin with their
  // plain total again.
  FStartAdditionalTotalIndex = -2;
  (void)ARow;
  return lines;
}

void TplxHeaderWalk::DrawAxisCellTreeWM(const _plxSTNode* N, std::int16_t ADepth, std::int16_t ARow,
                                        std::int32_t AMeasure) {
  const std::int16_t d = ADepth;
  const std::int16_t r = ARow;
  const std::int16_t M = FMeasuresLevel;
  const std::int16_t T = FRealLevelCount;
  // The measures level has no nodes in the tree form, so only the row advances here and the depth
  // stays. If it is the last row, nothing lies below it.
  if (r == M) {
    if (r < T - 1) DrawAxisCellTreeWM(N, d, static_cast<std::int16_t>(r + 1), AMeasure);
    return;
  }
  // The node cell over the lines just emitted.
  auto cellOver = [&](const _plxSTNode* C, TProps AProps, std::int32_t AMeasureIndex,
                      std::int32_t ALines) {
    TplxSliceDrawHeader rec = Record(C, AProps, C->FLevel, AMeasureIndex, -1);
    if (!AProps.Contains(pca_LastLevel)) rec.CellProperties.Include(pca_TreeCellWithMeasure);
    rec.TreeRect = {r, static_cast<std::int16_t>(FVisibleLevelCount - r - 1), FTreePos - ALines,
                    ALines};
    Finish(rec, false);
  };
  if (r > M) {
    // Below the measures: lines of one measure.
    const std::int32_t j = AMeasure;
    Children(N, j, [&](const _plxSTNode* C) {
      if (d < T - 2 && d + 1 < FLevelCount && Path(static_cast<std::int16_t>(d + 1)) == -2)
        ClearPathFrom(static_cast<std::int16_t>(d + 1));
      // The row is passed as the depth, since it is compared with the number of header rows and
      // runs one ahead of the depth below the measures.
      TChild child = TreeChild(C, r, false);
      const bool due =
          r == T - 1 || d + 1 >= FLevelCount || Path(static_cast<std::int16_t>(d + 1)) < 0;
      if (child.Emit != TEmit::None && due) NodeLines(C, child.Props, r, d, j);
      FStartAdditionalTotalIndex = -2;
      if (child.Enter == TEnter::Subtree && !FTerminate)
        DrawAxisCellTreeWM(C, static_cast<std::int16_t>(d + 1), static_cast<std::int16_t>(r + 1),
                           j);
      else if (child.Enter != TEnter::Subtree)
        ClearPathFrom(static_cast<std::int16_t>(d + 1));
    });
    return;
  }
  // Above the measures: every line of a node is a measure line. Inside the
  // subtree of one measure (AMeasure >= 0) only that measure's lines come.
  auto measureShown = [&](std::int16_t m) {
    return (AMeasure < 0 || m == AMeasure) && MeasureVisible(m) && !GrandTotalCollapsed(m);
  };
  Children(N, 0, [&](const _plxSTNode* C) {
    const TChild child = TreeChild(C, d, true);
    const auto below = static_cast<std::int16_t>(d + 1);
    if (child.Emit == TEmit::None) {
      DrawAxisCellTreeWM(C, below, static_cast<std::int16_t>(r + 1), AMeasure);
      return;
    }
    bool due = T == d + 2 || below >= FLevelCount || Path(below) < 0;
    // The walk starts at this node's own lines and goes on into its children.
    if (below < FLevelCount && Path(below) == -2) ClearPathFrom(below);
    const bool collapsed = child.Props.Contains(pca_Collapsed);
    // A group showing its members leaves the measures to them.
    const bool measuresBelow = M == r + 1 || (LevelType(below) == plATLT_SubGroup && M == r + 2 &&
                                              !child.Props.Contains(pca_GExpanded));
    // The start cell's measure is taken by the node whose measure lines
    // hold it: here when the subtree repeats per measure or the lines are due.
    auto takeStartMeasure = [&] {
      const std::int16_t from =
          FStartMeasureIndex >= 0 ? static_cast<std::int16_t>(FStartMeasureIndex) : std::int16_t{0};
      FStartMeasureIndex = -1;
      return from;
    };
    // Levels lie both above and below the measures, so the node is repeated for each shown
    // measure: first its measure lines, then its cell over them, then the subtree for that
    // measure.
    if (child.Enter == TEnter::Subtree && measuresBelow && r + 1 < T - 1) {
      const std::int16_t from = takeStartMeasure();
      bool firstMeasure = true;
      for (std::int16_t m = from; m < FMeasures.GetCount() && !FTerminate; ++m) {
        if (!measureShown(m)) continue;
        // For the first measure the walk may start inside the subtree, and then the node's lines
        // are left out. Walking that subtree uses up the path, so from the second measure on the
        // node's lines are drawn again.
        if (!firstMeasure) due = d < FLevelCount - 1 && Path(below) < 0;
        firstMeasure = false;
        if (due) {
          const std::int32_t lines =
              MeasureLines(C, {pca_Simple, pca_LastLevel}, r, d, m, C->FLevel, collapsed);
          TProps props = child.Props;
          // Without pca_LastLevel the cell is marked as one with measure cells beside it, and
          // Finish does not consider it for the sort mark, which belongs to the measure line.
          props.Exclude(pca_LastLevel);
          if (lines > 0) cellOver(C, props, m, lines);
        }
        if (!FTerminate) DrawAxisCellTreeWM(C, below, static_cast<std::int16_t>(r + 1), m);
      }
      return;
    }
    // Here the lines of all shown measures come first and one node cell without a measure covers
    // them together. If the start lies deeper, the start measure is left untouched for the node
    // that draws it.
    if (due) {
      std::int32_t lines = 0;
      const std::int16_t from = takeStartMeasure();
      for (std::int16_t m = from; m < FMeasures.GetCount() && !FTerminate; ++m)
        if (measureShown(m))
          lines += MeasureLines(C, {pca_Simple, pca_LastLevel}, r, d, m, C->FLevel, collapsed);
      if (lines > 0) cellOver(C, child.Props, -1, lines);
    }
    if (child.Enter == TEnter::Subtree && !FTerminate)
      DrawAxisCellTreeWM(C, below, static_cast<std::int16_t>(r + 1), AMeasure);
    else if (child.Enter != TEnter::Subtree)
      ClearPathFrom(below);
  });
}

// The grand total comes first in the tree, whatever total position is set. What follows depends on
// where the measures stand: none, below some levels, or at the top with the whole axis repeated
// under each.
void TplxHeaderWalk::Tree() {
  const _plxSTNode* root = FAxis.AxisSortTree()->RootNode();
  if (FMeasuresLevel < 0) {
    if (FLevelCount > 0 && Path(0) == -2) ClearPathFrom(0);
    // An index in the path means that the walk starts under the grand total, whose lines are then
    // skipped.
    if ((Total(root, 0) & stVisible) != 0 && (FLevelCount == 0 || Path(0) < 0)) {
      NodeLines(root, GrandTotalProps(0), 0, 0, -1);
      FStartAdditionalTotalIndex = -2;
    }
    if (!FTerminate && !GrandTotalCollapsed(0)) DrawAxisCellTree(root, 0);
    return;
  }
  const std::int16_t start =
      FStartMeasureIndex < 0 ? std::int16_t{0} : static_cast<std::int16_t>(FStartMeasureIndex);
  if (FMeasuresLevel > 0) {
    // The grand total is drawn only when the walk starts on it. Otherwise the start measure is
    // kept for the node lines further down.
    if (FLevelCount > 0 && Path(0) == -2) {
      ClearPathFrom(0);
      FStartMeasureIndex = -1;
      std::int32_t lines = 0;
      for (std::int16_t m = start; m < FMeasures.GetCount() && !FTerminate; ++m) {
        if (!MeasureVisible(m) || (Total(root, m) & stVisible) == 0) continue;
        lines += MeasureLines(root, GrandTotalProps(m), 0, 0, m, -1, GrandTotalCollapsed(m));
      }
      // The cell is sized from the lines just counted, so nothing is drawn if no measure shows a
      // total.
      if (lines > 0) {
        TplxSliceDrawHeader rec = Record(root, {pca_GrandTotal}, 0, -1, -1);
        rec.CellProperties.Include(pca_TreeCellWithMeasure);
        rec.TreeRect = {0, static_cast<std::int16_t>(FVisibleLevelCount - 1), FTreePos - lines,
                        lines};
        Finish(rec, false);
      }
    }
    bool open = false;
    for (std::int16_t m = 0; m < FMeasures.GetCount(); ++m)
      if (!GrandTotalCollapsed(m)) open = true;
    if (!FTerminate && open) DrawAxisCellTreeWM(root, 0, 0, -1);
    return;
  }
  // The measures at the top: the whole axis under each measure.
  if (FLevelCount > 0 && Path(0) == -2) {
    ClearPathFrom(0);
    FStartMeasureIndex = -1;
  }
  for (std::int16_t m = start; m < FMeasures.GetCount() && !FTerminate; ++m) {
    if (!MeasureVisible(m)) continue;
    const std::uint8_t state = MeasureState(root, m);
    if (FLevelCount == 0) {
      if ((state & stVisible) != 0) {
        const std::int32_t before = FStartAdditionalTotalIndex;
        FStartAdditionalTotalIndex = std::max<std::int32_t>(before, -1);
        MeasureLines(root, {pca_GrandTotal, pca_LastLevel}, 0, 0, m, -1, true);
      }
      continue;
    }
    if ((Total(root, m) & stVisible) == 0) continue;
    // If the walk starts inside the first measure's subtree, the lines of that measure are
    // skipped. The subtree then frees the path, and the following measures get theirs.
    if (Path(0) < 0) {
      TProps props{pca_LastLevel};
      props.Include((state & stDimCollapsed) != 0 ? pca_Collapsed : pca_Expanded);
      const std::int32_t lines =
          MeasureLines(root, props, 0, 0, m, -1, (state & stDimCollapsed) != 0);
      if (lines > 0) {
        TplxSliceDrawHeader rec = Record(root, {pca_GrandTotal}, 0, m, -1);
        rec.CellProperties.Include(pca_TreeCellWithMeasure);
        rec.TreeRect = {0, static_cast<std::int16_t>(FVisibleLevelCount - 1), FTreePos - lines,
                        lines};
        Finish(rec, false);
      }
    }
    // The measures take row 0, so the nodes begin at row 1 while their depth is still 0.
    if (!FTerminate && (state & stDimCollapsed) == 0) DrawAxisCellTreeWM(root, 0, 1, m);
  }
}

// ---------------------------------------------------------------- the entry

TplxSliceDrawHeaderResult TplxAxisContainer::TraverseAxis(
    std::int16_t AStartLevel, std::int16_t AStopLevel, std::int32_t AStartCell,
    const TplxSliceAxisDrawCellProc& ADrawProc) {
  TplxSliceDrawHeaderResult result;
  if (AStopLevel < AStartLevel) return result;
  // The constructor looks the start cell up without a check of its own, so an index outside the
  // visible list, and with it any index of an empty list, must be turned away here.
  if (AStartCell < 0 || AStartCell >= FVisibleAxisNodes->Count()) return result;
  if (FAxisType == at_Standard) {
    // Only the grid form checks the levels against the header rows. The tree form accepts any
    // range that is not empty.
    if (AStartLevel < 0 || AStopLevel >= FRealLevelCount) return result;
    TplxHeaderWalk(*this, AStartCell, ADrawProc).Grid();
  } else {
    TplxHeaderWalk(*this, AStartCell, ADrawProc).Tree();
  }
  return result;
}
