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

#include "engine/cube/base/types.h"
#include "engine/slice/slice/slice_containers.h"
#include "engine/slice/slice/slice_types.h"

class TplxAxisSortTree;
class TplxAxisSourceTree;
class TplxVisibleAxisNodes;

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
  // Rebuilds the visible node list.
  void FillVisibleArray();
  // Releases the good records' node coordinates.
  void ClearCoordinate() { FCoordinate.clear(); }
  // Clears every node's hidden-as-zero mark.
  void ClearHideZeros();

  // ---- node states
  // Expands (Value true) or collapses every node of tree level ALevelIndex,
  // or with AMeasureLevel the measure positions under them.
  void SetExpandedLevelInternal(std::int16_t ALevelIndex, bool AMeasureLevel, bool Value);

  // ---- sizes of the visible positions (column widths / row heights)
  // The slice's default for a position outside the visible list.
  std::int16_t GetCellSize(std::int32_t AVisCellIndex) const;
  // Nothing for a position outside the visible list.
  void SetCellSize(std::int32_t AVisCellIndex, std::int16_t Value);
  // Every cell takes Value (0: back to the default); always a change.
  void SetCellsSize(std::int16_t Value);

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

  // ---- measure notifications from the measures container
  void MeasuresInserted();
  void MeasuresDeleted();
  void MeasuresMoved(std::int16_t AFromIndex);
  void MeasureInserted(std::int16_t AMeasureIndex);
  void MeasureDeleted(std::int16_t AMeasureIndex);
  void MeasureMoved(std::int16_t AFromIndex, std::int16_t AToIndex);
  // The measures level and each level's position type from the source tree.
  void ResetLevelsType();

  // ---- reading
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

  void SaveToXML(TplxXMLItem& AItem) const override;
  void LoadFromXML(const TplxXMLItem& AItem) override;

  // Written by the calculation.
  bool FAdditionalGrandTotalScriptError = false;
  const TplxScriptFunction* CachedAdditionalGrandTotalScriptFunction = nullptr;

 private:
  friend class TplxSlice;  // falls back from sorting by the selection during a rebuild

  // The other axis container of the slice.
  TplxAxisContainer* OtherAxis() const;
  // X or Y flavour of a change kind.
  TplxChangeInSlice Kind(TplxChangeInSlice AX, TplxChangeInSlice AY) const;

  std::unique_ptr<TplxAxisSourceTree> FAxisSourceTree;
  std::unique_ptr<TplxAxisSortTree> FAxisSortTree;
  std::unique_ptr<TplxVisibleAxisNodes> FVisibleAxisNodes;
  std::int16_t FLevelCount = 0;
  std::int16_t FRealLevelCount = 0;
  std::int16_t FVisibleLevelCount = 0;
  std::int32_t FCellsCount = 0;
  std::vector<std::int32_t> FCoordinate;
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
};
