#pragma once
// The column axis (rf_CapXAx) or the row axis (rf_CapYAx) of a slice. It owns
// the axis fields (through TplxFieldsContainer), the axis source tree built
// from the cube's records, the axis tree of the nodes that hold good records
// with their cell numbers in pre-order (cell 0 is the grand total), the sort
// tree and the visible node list.
//
// The slice builds the parts in this order: source tree, order indexes, axis
// tree, then the measures matrix, then the visible list; every computed part
// is stale from a change of the axis until the slice's next rebuild. Levels:
// tree levels -1 (grand total) .. LevelCount - 1; with the measures on this
// axis the measures level counts as one more absolute level (RealLevelCount).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/types.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/header_walk.h"
#include "engine/slice/base/slice_containers.h"
#include "engine/slice/base/slice_types.h"
#include "platform/rtl/variant.h"

class TplxAxisField;
class TplxAxisSortTree;
class TplxVisibleAxisNodes;

// A node of the axis tree: the source-tree node it shows (its IndexInProp
// in the source level of the same tree level), its parent in the level
// above and the run of its children in the level below.
struct _plxAxisTreeNode {
  std::int32_t SSelfNode = 0;
  std::int32_t IndParent = -1;
  std::int32_t IndFirst = -1;
  std::int32_t IndLast = -1;
};

struct _plxAxisTreeLevel {
  // Capacity entries; the first Count are the level's nodes in tree order.
  std::vector<_plxAxisTreeNode> Nodes;
  TplxAxisTreeLevelPosType LevelPosType = plATLPT_WOMeasures_LastLevel;
  TplxAxisTreeLevelType LevelType = plATLT_Simple;
  std::int32_t Count = 0;
  std::int32_t Capacity = 0;
  // The cell number of each node.
  std::vector<std::int32_t> IndexInLastLevel;
  // Count of this level plus CountWithTotals of the level above; 1 at -1.
  std::int32_t CountWithTotals = 0;
  // The level's axis field; -1 at level -1.
  std::int16_t RegionFieldIndex = -1;
  bool HasGroups = false;
  bool IsGroupMembers = false;
  // Some position of the level is shown (set by the visible list).
  bool Visible = false;
  bool GSubLevelVisible = false;
};

// One absolute level as the header walk sees it.
struct TplxAxisLevelInfo {
  bool IsVisible = false;
  bool IsMeasure = false;
  TplxAxisField* RegionField = nullptr;
  TplxAxisTreeLevelType LevelType = plATLT_Simple;
  // The tree level; -2 for the measures level.
  std::int16_t Level = -1;
  bool SubLevel = false;
};

class TplxAxisContainer : public TplxFieldsContainer {
 public:
  // Grand-total position and total captions from the slice's settings of
  // this axis.
  TplxAxisContainer(TplxSlice* ASlice, TplxRegionOfField ARegion);
  ~TplxAxisContainer() override;

  // ---- building, in the slice's rebuild order
  // Rebuilds the axis tree, the cells and the sort tree from the filled
  // source tree; ALevelsSaved keeps the level records.
  void CreateAxisTree(bool ALevelsSaved);
  // Clears the measures matrix first (it reads this tree's counts), then the
  // visible list, the sort tree, the cells and the node arrays.
  void ClearAxisTree(bool ASaveLevels);
  // A level's node count; the node array grows to it, never shrinks.
  void SetCountInLevel(std::int16_t ALevel, std::int32_t Value);
  // Rebuilds the visible node list (after hide-zeros when this axis hides
  // zeros), the levels' Visible flags and the nodes' shown bits.
  void FillVisibleArray();
  // Marks the positions whose values are all empty or zero as hidden.
  void MakeHideZeros();
  // Which good records lie where on this axis changed (its trees, its
  // coordinates or its record order were made again): RecordsTick takes a
  // value no axis had before.
  void NoteRecordsChanged();
  // Clears every node's hidden-as-zero mark.
  void ClearHideZeros();

  // ---- node states; positions are (level, node index in the level)
  // Expands (Value true) or collapses one header position at an absolute
  // level; the measures level addresses the measure position under the
  // base-level node.
  void SetExpanded(std::int16_t ARealLevel, std::int32_t ANodeIndex, std::int16_t AMeasureIndex,
                   bool Value);
  // ALevel the tree level; ANonChange: silent, under the change semaphore.
  void SetExpandedInternal(std::int16_t ALevel, std::int16_t ARealLevel, std::int32_t ANodeIndex,
                           std::int16_t AMeasureIndex, bool Value, bool ANonChange);
  // Shows or folds the members of a group node.
  void SetExpandedGroup(std::int16_t ARealLevel, std::int32_t ANodeIndex,
                        std::int16_t AMeasureIndex, bool Value);
  // Hides a node's position, or its total with ATotalCell.
  void SetHidden(std::int16_t ANodeLevel, std::int32_t ANodeIndex, std::int16_t AMeasureIndex,
                 bool ATotalCell);
  void SetHiddenInternal(std::int16_t ALevel, std::int16_t ARealLevel, std::int32_t ANodeIndex,
                         std::int16_t AMeasureIndex, bool ATotalCell, bool ANonChange);
  void ShowAllHidden() { ShowAllHiddenInternal(false); }
  void ShowAllHiddenInternal(bool ANonChange);
  // State bytes with the user-hidden bit, over all levels.
  std::int32_t GetHiddenCount() const;
  std::int32_t HiddenCount() const { return GetHiddenCount(); }
  // The state byte of a node in a slot of FPropSelf / FPropMeasures; 0 for
  // a slot or node the level does not have.
  std::uint8_t CellPropertiesByNodeSelf(std::int32_t ANodeIndex, std::int16_t ANodeLevelIndex,
                                        std::int16_t AMeasureIndex) const;
  std::uint8_t CellPropertiesByNodeMeasures(std::int32_t ANodeIndex, std::int16_t ANodeLevelIndex,
                                            std::int16_t AMeasureIndex) const;
  // Expands (Value true) or collapses every node of tree level ALevelIndex,
  // or with AMeasureLevel the measure positions under them.
  void SetExpandedLevelInternal(std::int16_t ALevelIndex, bool AMeasureLevel, bool Value);
  // Re-derives the collapsed flag of a level's field (absolute level) from
  // its node states.
  void CheckVisibleLevelCollapsedReal(std::int16_t AVisLevelIndex);

  // Expands or collapses every position of an absolute level; the measures
  // level means the measure positions under the base level.
  void SetExpandedLevel(std::int16_t ARealLevel, bool Value);
  // The collapsed flag of an absolute level: the measures container's, or
  // the level field's (its sub-group flag on a sub-group level).
  bool GetVisibleLevelCollapsed(std::int16_t AVisLevelIndex) const;
  void SetVisibleLevelCollapsed(std::int16_t AVisLevelIndex, bool Value) {
    SetExpandedLevel(AVisLevelIndex, !Value);
  }

  // ---- sizes: of header cells (column widths on the column axis, row
  // heights on the row axis) and of header levels (the other dimension)
  // A cell's own size, else its measure's size (measures on this axis),
  // else the slice default; the slice default outside the visible list.
  std::int16_t GetCellSize(std::int32_t AVisCellIndex) const;
  // Nothing outside the visible list; the size the cell has anyway is
  // stored as no own size.
  void SetCellSize(std::int32_t AVisCellIndex, std::int16_t Value);
  // Whether a cell of the visible list has a size of its own (one a user
  // gave it), not its measure's or the default.
  bool HasOwnCellSize(std::int32_t AVisCellIndex) const;
  // A node by tree level and IndexInProp; a negative measure means slot 0, a
  // negative additional total the node's own cell.
  std::int16_t GetCellSizeByNode(std::int16_t ALevel, std::int32_t AIndexInProp,
                                 std::int16_t AMeasureIndex,
                                 std::int16_t AAdditionalTotalIndex) const;
  void SetCellSizeByNode(std::int16_t ALevel, std::int32_t AIndexInProp, std::int16_t AMeasureIndex,
                         std::int16_t AAdditionalTotalIndex, std::int16_t Value);
  // Every cell takes Value (0: back to the default); always a change.
  void SetCellsSize(std::int16_t Value);
  // The field's (or the measures container's) size, else the slice default;
  // 0 for a level that is not there.
  std::int16_t GetLevelSize(std::int16_t AAbsLevelIndex) const;
  void SetLevelSize(std::int16_t AAbsLevelIndex, std::int16_t Value);
  // Whether the level's field (or the measures) has a size of its own,
  // not the slice default.
  bool HasOwnLevelSize(std::int16_t AAbsLevelIndex) const;
  std::int16_t GetVisibleLevelSize(std::int16_t AVisLevelIndex) const {
    return GetLevelSize(GetIndexOfVisibleLevel(AVisLevelIndex));
  }
  void SetVisibleLevelSize(std::int16_t AVisLevelIndex, std::int16_t Value) {
    SetLevelSize(GetIndexOfVisibleLevel(AVisLevelIndex), Value);
  }

  // ---- settings; a change is a slice change
  TplxTotalPosition GrandTotalPosition() const { return FGrandTotalPosition; }
  void SetGrandTotalPosition(TplxTotalPosition Value);
  bool UseGrandTotalPositionFromMeasure() const { return FUseGrandTotalPositionFromMeasure; }
  void SetUseGrandTotalPositionFromMeasure(bool Value);
  TplxAxisType AxisType() const { return FAxisType; }
  void SetAxisType(TplxAxisType Value);
  TplxShowTotalAs ShowTotalAs() const { return FShowTotalAs; }
  void SetShowTotalAs(TplxShowTotalAs Value);
  TplxTypeSortAxis DefaultTypeSort() const { return FDefaultTypeSort; }
  // A sort by values takes the selection on the other axis, even unchanged.
  void SetDefaultTypeSort(TplxTypeSortAxis Value);
  TplxSetAgrFunc AdditionalGrandTotalFunctions() const { return FAdditionalGrandTotalFunctions; }
  void SetAdditionalGrandTotalFunctions(TplxSetAgrFunc Value);
  std::int16_t CountAdditionalGrandTotalFunctions() const {
    return FCountAdditionalGrandTotalFunctions;
  }
  const std::string& AdditionalGrandTotalScriptFunction() const {
    return FAdditionalGrandTotalScriptFunction;
  }
  void SetAdditionalGrandTotalScriptFunction(const std::string& Value);
  // The member at that position in aggregate order; af_None past the last.
  TplxAgrFunc GetAdditionalGrandTotalFunction(std::int16_t AAdditionalTotalIndex) const;
  // Of the grand total for level -1, else of the level's axis field.
  std::int16_t GetCountAdditionalTotalFunctionsInLevel(std::int16_t ALevel) const;
  // With the measures on this axis, the total position of each measure at
  // each tree level that has totals: ATable[measure][level + 1].
  void GetTotalPositionsWithMeasures(std::vector<std::vector<TplxTotalPosition>>& ATable) const;
  // The n-th of them in aggregate order; af_None past the last.
  TplxAgrFunc GetAdditionalTotalFunctionInLevel(std::int16_t ALevel,
                                                std::int16_t AAdditionalTotalIndex) const;

  // ---- the selected position the other axis sorts by
  // Takes the slice's selection (nothing while a loaded one is kept).
  void SetSelected(TplxTypeSortAxis ATypeSort);
  std::int16_t SelectedLevelIndex() const { return FSelectedLevelIndex; }
  std::int32_t SelectedIndexInLevel() const { return FSelectedIndexInLevel; }
  std::int16_t SelectedMeasureIndex() const { return FSelectedMeasureIndex; }
  std::int16_t SelectedAdditionalTotalIndex() const { return FSelectedAdditionalTotalIndex; }
  // The selection still fits the last matrix and, for a sort by the
  // selection, this tree.
  bool CheckSelected(TplxTypeSortAxis ATypeSort) const;

  // ---- measure notifications from the measures container
  void MeasuresInserted();
  void MeasuresDeleted();
  void MeasuresMoved(std::int16_t AFromIndex);
  void MeasureInserted(std::int16_t AMeasureIndex);
  void MeasureDeleted(std::int16_t AMeasureIndex);
  void MeasureMoved(std::int16_t AFromIndex, std::int16_t AToIndex);
  // The selected measure follows a deleted or moved measure while the other
  // axis sorts by measure values; deleting the selected one makes the other
  // axis sort by its own values.
  void SelectedMeasureDeleted(std::int16_t AMeasureIndex);
  void SelectedMeasureMoved(std::int16_t AFromIndex, std::int16_t AToIndex);
  // The measures level and each level's position type from the source tree.
  void ResetLevelsType();

  // ---- the header walk
  // Hands every header cell, from visible position AStartCell on in display
  // order, to ADrawProc until it returns true; nothing for a start outside
  // the visible list or a level range outside the header rows.
  TplxSliceDrawHeaderResult TraverseAxis(std::int16_t AStartLevel, std::int16_t AStopLevel,
                                         std::int32_t AStartCell,
                                         const TplxSliceAxisDrawCellProc& ADrawProc);
  // The header cells of visible positions AStartCell .. AStopCell as
  // tab-separated lines (header rows for X, data rows for Y), each followed
  // by CR LF.
  std::string GetAsPlainText(std::int32_t AStartCell, std::int32_t AStopCell, bool ACloneHeaders);

  // ---- reading
  // Caption and value shown at an absolute level for a visible entry.
  std::string GetDimCaption(std::int16_t ALevel, std::int32_t AVisIndex) const;
  plat::Variant GetDimValue(std::int16_t ALevel, std::int32_t AVisIndex) const;
  std::string DimCaption(std::int16_t ALevel, std::int32_t AVisIndex) const {
    return GetDimCaption(ALevel, AVisIndex);
  }
  plat::Variant DimValue(std::int16_t ALevel, std::int32_t AVisIndex) const {
    return GetDimValue(ALevel, AVisIndex);
  }
  // The source node shown at an absolute level for a visible entry (what
  // tells members apart: their kind and value or group index); none for a
  // total, an empty-value node and the measures level.
  const _plxSourceTreeNode* GetDimNode(std::int16_t ALevel, std::int32_t AVisIndex) const;
  // The caption of cell AIndex seen at tree level ALevel.
  std::string GetDisplayValue(std::int16_t ALevel, std::int32_t AIndex) const;
  // Caption / value of a node: empty for an empty-value node, the group
  // caption, "sOther", or the value's caption.
  std::string GetDisplayValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel) const;
  plat::Variant GetValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel) const;
  // The cell of the ancestor of cell AIndex at tree level ATargetLevel.
  std::int32_t GetIndexOfTotalInLevel(std::int32_t AIndex, std::int16_t ATargetLevel) const;
  TplxAxisLevelInfo GetLevelInfo(std::int16_t AAbsLevelIndex) const;
  TplxAxisLevelInfo GetLevelInfoWOMeasures(std::int16_t ALevelIndex) const;
  // With the measures on this axis 1, plus the shown levels from level 0 on.
  std::int16_t GetVisibleLevelCount() const;
  // -1 without the measures; else the shown levels above the measures.
  std::int16_t GetMeasuresLevelVisibleIndexInternal() const;
  // The first tree level of an axis field; -1 when none.
  std::int16_t GetLevelOfRegionFieldAbs(std::int32_t ARegionFieldIndex) const;
  // The same as an absolute level.
  std::int16_t GetLevelOfRegionField(std::int32_t ARegionFieldIndex) const;
  // Visible level index to absolute level and back; -1 for a level not shown.
  std::int16_t GetIndexOfVisibleLevel(std::int16_t AVisLevelIndex) const;
  std::int16_t GetVisibleIndexOfLevel(std::int16_t AAbsLevelIndex) const;
  TplxAxisLevelInfo GetVisibleLevelInfo(std::int16_t AVisLevelIndex) const {
    return GetLevelInfo(GetIndexOfVisibleLevel(AVisLevelIndex));
  }
  // The cell position of a visible entry: tree level, node index, measure
  // (0 when the list keeps none) and additional total; false outside the list.
  bool VisIndexToTreeCellPos(std::int32_t AVisIndex, std::int16_t& ALevel,
                             std::int32_t& AIndexInLevel, std::int16_t& AMeasureIndex,
                             std::int16_t& AAdditionalTotalIndex) const;

  // ---- finding nodes; each gives a node index of the asked level, or -1
  // The node of AStartLevel with the same path of values, but AOffset places
  // from it among its sorted siblings at AOffsetLevel.
  std::int32_t CellIndexWithOffset(std::int16_t AStartLevel, std::int16_t AOffsetLevel,
                                   std::int32_t AIndexInLevel, std::int32_t AOffset) const;
  // The same with the sibling at AOffsetLevel whose value is AOffsetValue.
  std::int32_t CellIndexWithOffsetOnValue(std::int16_t AStartLevel, std::int16_t AOffsetLevel,
                                          std::int32_t AIndexInLevel,
                                          const plat::Variant& AOffsetValue) const;
  // AOffset places along the whole level in sorted order, across parents.
  std::int32_t CellIndexWithOffsetThrough(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                          std::int32_t AOffset) const;
  // The node reached from the grand total by one value per level (values
  // for levels 0 .. k give a node of level k; none gives the grand total).
  std::int32_t CellIndexWithValues(const std::vector<plat::Variant>& AWayValues) const;

  // ---- dimensions
  // Appends the field before the measures; its index, -1 without a field.
  std::int16_t AddDimension(TplxSliceField* ASliceField, const std::string& AName,
                            const std::string& ACaption);
  void InsertDimension(TplxSliceField* ASliceField, std::int16_t AIndex, const std::string& AName,
                       const std::string& ACaption);
  void DeleteDimension(std::int16_t AIndex) { RemoveFieldByIndex(AIndex); }

  // The other axis container of the slice.
  TplxAxisContainer* OtherAxis() const;
  TplxAxisSourceTree* AxisSourceTree() const { return FAxisSourceTree.get(); }
  TplxAxisSortTree* AxisSortTree() const { return FAxisSortTree.get(); }
  TplxVisibleAxisNodes* VisibleAxisNodes() const { return FVisibleAxisNodes.get(); }
  std::int16_t GetMeasuresLevel() const override { return FMeasuresLevel; }
  std::int16_t GetMeasuresLevelVisibleIndex() const override { return FMeasuresLevelVisibleIndex; }
  std::int16_t GetLevelCount() const override { return FLevelCount; }
  std::int16_t RealLevelCount() const { return FRealLevelCount; }
  std::int16_t VisibleLevelCount() const { return FVisibleLevelCount; }
  std::int32_t CellsCount() const { return FCellsCount; }
  bool NoFields() const { return FNoFields; }
  std::int32_t GetVisibleNodeCount() const;
  // Tree level of a cell (-1 for the grand total) and its index in the level.
  std::int16_t LevelOf(std::int32_t ACell) const {
    return FLevelOf[static_cast<std::size_t>(ACell)];
  }
  std::int32_t IndexInLevel(std::int32_t ACell) const {
    return FIndexInLevel[static_cast<std::size_t>(ACell)];
  }
  // The parent's cell; -1 for the grand total.
  std::int32_t IndexOfParent(std::int32_t ACell) const {
    return FIndexOfParent[static_cast<std::size_t>(ACell)];
  }
  // Tree level L (-1 .. LevelCount - 1); no range check.
  const _plxAxisTreeLevel& AxisTree(std::int16_t ALevel) const {
    return FAxisTree[static_cast<std::size_t>(ALevel + 1)];
  }
  _plxAxisTreeLevel& AxisTree(std::int16_t ALevel) {
    return FAxisTree[static_cast<std::size_t>(ALevel + 1)];
  }
  std::uint64_t RecordsTick() const { return FRecordsTick; }
  // The source node of an axis node; none outside the trees.
  const _plxSourceTreeNode* SourceNodeOf(std::int16_t ALevel, std::int32_t ANodeIndex) const;

  void SaveToXML(TplxXMLItem& AItem) const override;
  void LoadFromXML(const TplxXMLItem& AItem) override;

  // ---- single folded nodes in the layout document. The fields keep the
  // state of a whole level; a "node" child of AItem per node whose own
  // state differs from its field's, found again by its path of captions.
  void SaveNodeStatesToXML(TplxXMLItem& AItem) const;
  // Keeps the nodes of this axis until the tree of the load is built.
  void LoadNodeStatesFromXML(const TplxXMLItem& AItem);
  void ClearLoadedNodeStates() { FLoadedNodeStates.clear(); }
  // Gives the nodes of the new tree that are there their loaded state,
  // silently (the rebuild of a load calls it before the visible list is
  // filled); the rest is dropped.
  void ApplyLoadedNodeStates();

  // Written by the calculation.
  bool FAdditionalGrandTotalScriptError = false;
  const TplxScriptFunction* CachedAdditionalGrandTotalScriptFunction = nullptr;

 private:
  friend class TplxSlice;           // falls back from sorting by the selection during a rebuild
  friend class TplxAxisSourceTree;  // reads the level records
  friend class TplxVisibleFill;     // sets the measures level while it fills the list
  friend class TplxHeaderWalk;      // refreshes the measures level before it walks

  // The stored own size of a node's cell in this axis's size arrays; none
  // for a level, node, measure or additional total the arrays do not have.
  std::int16_t* OwnCellSize(std::int16_t ALevel, std::int32_t AIndexInProp,
                            std::int16_t AMeasureIndex, std::int16_t AAdditionalTotalIndex) const;
  // The size of a cell without an own size.
  std::int16_t DefaultCellSize(std::int16_t AMeasureIndex) const;

  // The slice field of a tree level's axis field; none outside the levels.
  TplxSliceField* FieldOfLevel(std::int16_t ALevel) const;
  // X or Y flavour of a change kind.
  TplxChangeInSlice Kind(TplxChangeInSlice AX, TplxChangeInSlice AY) const;
  // Fills the levels with the good nodes of the source tree and the
  // coordinates of the good records.
  void FillAxisTree();
  // Numbers the nodes in pre-order; cell 0 is the grand total.
  void NumberCells();
  // The tree level of an absolute level (-1 for the measures level).
  std::int16_t TreeLevelOf(std::int16_t AAbsLevel) const;
  std::int16_t AbsLevelOf(std::int16_t ATreeLevel) const;
  // The byte that folds and hides with a node's own byte: on a group level
  // showing its sub-group level the first child there (of a value, an
  // others node or a group not expanded), on a sub-group level the parent
  // of an empty-value node; none otherwise and on levels with measures.
  std::uint8_t* SubGroupCompanion(std::int16_t ALevel, const _plxSourceTreeNode& ANode);
  // Sets or clears bits of one state byte; true when it changed.
  static bool SetBit(std::uint8_t& AState, std::uint8_t ABit, bool AOn);
  // The caption of a total seen at tree level ALevel, for a node ANodeLevel
  // above it (ShowTotalAs).
  std::string TotalCaption(std::int32_t ACell, std::int16_t ALevel) const;

  std::unique_ptr<TplxAxisSourceTree> FAxisSourceTree;
  std::unique_ptr<TplxAxisSortTree> FAxisSortTree;
  std::unique_ptr<TplxVisibleAxisNodes> FVisibleAxisNodes;
  std::vector<_plxAxisTreeLevel> FAxisTree;
  std::int16_t FLevelCount = 0;
  std::int16_t FRealLevelCount = 0;
  std::int16_t FVisibleLevelCount = 0;
  std::int32_t FCellsCount = 0;
  std::uint64_t FRecordsTick = 0;
  std::vector<std::int16_t> FLevelOf;
  std::vector<std::int32_t> FIndexInLevel;
  std::vector<std::int32_t> FIndexOfParent;
  bool FNoFields = true;
  std::int16_t FMeasuresLevel = -1;
  std::int16_t FMeasuresLevelVisibleIndex = -1;
  bool FUseGrandTotalPositionFromMeasure = false;
  TplxTotalPosition FGrandTotalPosition = pltp_Before;
  TplxTypeSortAxis FDefaultTypeSort = md_tsa_ByAxisValue;
  TplxAxisType FAxisType = at_Standard;
  TplxShowTotalAs FShowTotalAs = sta_AsTotal;
  std::int16_t FCountAdditionalGrandTotalFunctions = 0;
  TplxSetAgrFunc FAdditionalGrandTotalFunctions;
  std::int16_t FSelectedLevelIndex = 0;
  std::int16_t FSelectedMeasureIndex = 0;
  std::int16_t FSelectedAdditionalTotalIndex = -1;
  std::int32_t FSelectedIndexInLevel = 0;
  std::string FAdditionalGrandTotalScriptFunction;
  // A node's fold state read from a layout: the captions from level 0 down
  // to its level, and the FPropSelf slot (the measure above it).
  struct TLoadedNodeState {
    std::vector<plat::Variant> Path;
    std::int16_t Slot = 0;
    bool Collapsed = false;
  };
  std::vector<TLoadedNodeState> FLoadedNodeStates;
};
