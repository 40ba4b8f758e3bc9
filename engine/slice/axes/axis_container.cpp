#include "engine/slice/axes/axis_container.h"

#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

TplxAxisContainer::TplxAxisContainer(TplxSlice* ASlice, TplxRegionOfField ARegion)
    : TplxFieldsContainer(ASlice, ARegion),
      FAxisSourceTree(std::make_unique<TplxAxisSourceTree>(this)),
      FAxisSortTree(std::make_unique<TplxAxisSortTree>(this)),
      FVisibleAxisNodes(std::make_unique<TplxVisibleAxisNodes>(this)) {
  const TplxAxisDefaultSettings& settings = ARegion == rf_CapXAx
                                                ? ASlice->Settings().XAxisSettings()
                                                : ASlice->Settings().YAxisSettings();
  FGrandTotalPosition = settings.GrandTotalPosition();
  FShowTotalAs = settings.ShowTotalAs();
}

TplxAxisContainer::~TplxAxisContainer() {
  ClearAxisTree(false);
  FCoordinate.clear();
}

TplxChangeInSlice TplxAxisContainer::Kind(TplxChangeInSlice AX, TplxChangeInSlice AY) const {
  return FRegion == rf_CapXAx ? AX : AY;
}

TplxAxisContainer* TplxAxisContainer::OtherAxis() const {
  return FRegion == rf_CapXAx ? FSlice->YAxisContainer() : FSlice->XAxisContainer();
}

// ---------------------------------------------------------------- building

void TplxAxisContainer::CreateAxisTree(bool ALevelsSaved) {
  ClearAxisTree(ALevelsSaved);
  FLevelCount = FAxisSourceTree->LevelCount();
  FMeasuresLevel = FAxisSourceTree->MeasuresLevel();
  FMeasuresLevelVisibleIndex = FMeasuresLevel;
  FRealLevelCount = static_cast<std::int16_t>(FLevelCount + (HoldsMeasures() ? 1 : 0));
  FVisibleLevelCount = FRealLevelCount;
  FNoFields = FLevelCount == 0;
  FCoordinate.assign(static_cast<std::size_t>(FAxisSourceTree->GoodRecordCount()), 0);
  // The grand total is cell 0; the nodes below it come with the tree's nodes.
  FCellsCount = 1;
  FLevelOf.assign(1, -1);
  FIndexInLevel.assign(1, 0);
  FIndexOfParent.assign(1, -1);
  FAxisSortTree->FillSortTree();
  FAxisSortTree->SortTree();
}

void TplxAxisContainer::ClearAxisTree(bool /*ASaveLevels*/) {
  // The matrix is addressed by this tree's cells: it goes first.
  if (TplxMeasuresContainer* measures = Measures()) measures->Clear();
  FVisibleAxisNodes->Clear();
  FAxisSortTree->Clear();
  FLevelOf.clear();
  FIndexInLevel.clear();
  FIndexOfParent.clear();
  FLevelCount = 0;
  FVisibleLevelCount = 0;
  FRealLevelCount = 0;
  FCellsCount = 0;
  FMeasuresLevel = -1;
  FMeasuresLevelVisibleIndex = -1;
}

void TplxAxisContainer::FillVisibleArray() {
  FVisibleAxisNodes->Clear();
  FVisibleLevelCount = FRealLevelCount;
  FMeasuresLevelVisibleIndex = FMeasuresLevel;
}

void TplxAxisContainer::ClearHideZeros() {
  FAxisSourceTree->ClearPropertiesByMask(247);
}

std::int32_t TplxAxisContainer::GetVisibleNodeCount() const {
  return FVisibleAxisNodes->Count();
}

// ---------------------------------------------------------------- node states and sizes

void TplxAxisContainer::SetExpandedLevelInternal(std::int16_t ALevelIndex, bool AMeasureLevel,
                                                 bool /*Value*/) {
  if (!AMeasureLevel && ALevelIndex == -1 && FLevelCount == 0) return;
  TplxSliceBracket bracket(FSlice);
  bracket.Close({Kind(chs_ExpandXNode, chs_ExpandYNode)});
}

std::int16_t TplxAxisContainer::GetCellSize(std::int32_t /*AVisCellIndex*/) const {
  return static_cast<std::int16_t>(FRegion == rf_CapXAx ? FSlice->DefaultColWidth()
                                                        : FSlice->DefaultRowHeight());
}

void TplxAxisContainer::SetCellSize(std::int32_t AVisCellIndex, std::int16_t /*Value*/) {
  if (AVisCellIndex < 0 || AVisCellIndex >= GetVisibleNodeCount()) return;
}

void TplxAxisContainer::SetCellsSize(std::int16_t /*Value*/) {
  TplxSliceBracket bracket(FSlice);
  bracket.Close({Kind(chs_ColWidth, chs_RowHeight)});
}

// ---------------------------------------------------------------- settings

void TplxAxisContainer::SetGrandTotalPosition(TplxTotalPosition Value) {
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
  const bool byValue = cpl_SortByValue.Contains(Value);
  if (!byValue && Value == FDefaultTypeSort) return;
  TplxSliceBracket bracket(FSlice);
  FDefaultTypeSort = Value;
  if (byValue) OtherAxis()->SetSelected(Value);
  bracket.Close({Kind(chs_XTypeSort, chs_YTypeSort), Kind(chs_YAxis, chs_XAxis)});
}

void TplxAxisContainer::SetAdditionalGrandTotalFunctions(TplxSetAgrFunc Value) {
  if (Value == FAdditionalGrandTotalFunctions) return;
  TplxSliceBracket bracket(FSlice);
  FAdditionalGrandTotalFunctions = Value;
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
  if (ALevel == -1) return FCountAdditionalGrandTotalFunctions;
  if (ALevel < 0 || ALevel >= FAxisSourceTree->LevelCount()) return 0;
  const std::int16_t field = FAxisSourceTree->FieldIndexOfLevel(ALevel);
  return field < FFields->Count() ? FFields->Items(field)->CountAdditionalTotalFunctions() : 0;
}

TplxAgrFunc TplxAxisContainer::GetAdditionalTotalFunctionInLevel(
    std::int16_t ALevel, std::int16_t AAdditionalTotalIndex) const {
  if (ALevel == -1) return GetAdditionalGrandTotalFunction(AAdditionalTotalIndex);
  if (ALevel < 0 || ALevel >= FAxisSourceTree->LevelCount()) return af_None;
  const std::int16_t field = FAxisSourceTree->FieldIndexOfLevel(ALevel);
  return field < FFields->Count()
             ? FFields->Items(field)->AdditionalTotalFunction(AAdditionalTotalIndex)
             : af_None;
}

// ---------------------------------------------------------------- selection

void TplxAxisContainer::SetSelected(TplxTypeSortAxis ATypeSort) {
  if (FSlice->SortSelectionLoaded()) return;
  FSelectedMeasureIndex = static_cast<std::int16_t>(FSlice->SelectedMeasure());
  if (ATypeSort != md_tsa_BySelected) return;
  const bool x = FRegion == rf_CapXAx;
  const std::int32_t cell = x ? FSlice->SelectedColCell() : FSlice->SelectedRowCell();
  // A selection outside this tree leaves the position; CheckSelected tells.
  if (cell >= 0 && cell < FCellsCount) {
    FSelectedLevelIndex = LevelOf(cell);
    FSelectedIndexInLevel = IndexInLevel(cell);
  }
  FSelectedAdditionalTotalIndex = static_cast<std::int16_t>(
      x ? FSlice->SelectedColAdditionalTotal() : FSlice->SelectedRowAdditionalTotal());
}

// ---------------------------------------------------------------- measure notifications

void TplxAxisContainer::MeasuresInserted() {
  FRealLevelCount = static_cast<std::int16_t>(FLevelCount + 1);
  FAxisSourceTree->ResetLevelsType();
  ResetLevelsType();
}

void TplxAxisContainer::MeasuresDeleted() {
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

// The node states per measure come with the node arrays; nothing to move yet.
void TplxAxisContainer::MeasureMoved(std::int16_t /*AFromIndex*/, std::int16_t /*AToIndex*/) {}

void TplxAxisContainer::ResetLevelsType() {
  FMeasuresLevel = FAxisSourceTree->MeasuresLevel();
  FMeasuresLevelVisibleIndex = FMeasuresLevel;
}

// The layout document adds the axis attributes and the additional grand totals.
void TplxAxisContainer::SaveToXML(TplxXMLItem& AItem) const {
  TplxFieldsContainer::SaveToXML(AItem);
}

void TplxAxisContainer::LoadFromXML(const TplxXMLItem& AItem) {
  TplxFieldsContainer::LoadFromXML(AItem);
}
