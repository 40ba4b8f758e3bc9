#pragma once
// A slice: one pivot layout over one cube. It owns the slice fields (one per
// cube field, part and attribute), the page, column (X), row (Y) and
// measures regions, the top-N rules and the formula interpreter; it refers to
// the cube and to a filter manager (its own unless one is assigned), listens
// to the filter manager, and the filter manager listens to the cube.
//
// The change protocol: every edit runs inside a change bracket (StartChange
// ... StopChange with the kinds of change it made). Only the outermost close
// rebuilds the computed structures, in the order the gathered kinds require
// (axis source trees, axis trees, the measures matrix, the visible lists),
// and sends one TplxSliceChangeAlert to the listeners. While the rebuild runs
// (FChangeSemaphore > 0) brackets have no effect.
//
// Invariants: FChangeCount is never negative, and a bracket left by an error
// gives its count back (TplxSliceBracket); a rebuild that fails leaves the
// slice idle (no gathered kinds, semaphore down) and owes what it was to
// build to the next outermost close. Alerts of the cube and the filter
// manager that come while a rebuild's listeners run are rebuilt after them.
// A layout exists only while the cube is active: binding, closing and
// reopening the cube, and a change of its fields or data, empty the
// placement of the fields. Such a change lets go of the cube's fields at
// once, also inside an open bracket (the slice fields are made anew from the
// cube as it is); only the rebuild waits for the outermost close, and keeps
// what was laid out after the change.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/component.h"
#include "engine/cube/base/default_settings.h"
#include "engine/cube/base/types.h"
#include "engine/slice/base/slice_types.h"
#include "engine/slice/cells/chart_data.h"
#include "engine/slice/cells/measure_cell.h"
#include "platform/rtl/memory_budget.h"

class IplInterpreter;
class TDimensions;
class TMeasures;
class TplxCustomObject;
class TplxAxisContainer;
class TplxDetailOrderedRecordSetProvider;
class TplxCommonField;
class TplxCommonFieldsOfRegion;
class TplxCube;
class TplxFieldsContainer;
class TplxFilterManager;
class TplxMeasuresContainer;
class TplxPageContainer;
class TplxSliceField;
class TplxSliceFields;
class TplxTopNs;
class TplxXMLDocument;
class TplxXMLItem;

namespace plat {
class StringList;
}

// Build times of the last rebuild, in milliseconds.
struct TplxSliceTimeStat {
  std::uint32_t XBuildTime = 0;
  std::uint32_t YBuildTime = 0;
  std::uint32_t DataBuildTime = 0;
  void Clear() { *this = TplxSliceTimeStat{}; }
};

// The steps of a rebuild, as OnRebuildStep reports them.
PLX_ENUM(TplxSliceRebuildStep, std::uint8_t, rbs_CreateSlice, rbs_DestroySlice, rbs_FillSourceTree,
         rbs_FillSourceOrderIndexes, rbs_CreateAxisTree, rbs_CreateMatrix, rbs_TopNPrepare,
         rbs_TopNCalculate, rbs_RestoreSelection, rbs_SortTree, rbs_FillVisibleArray,
         rbs_ReCreateTotalPositions);
// ARegion: the axis the step works on (rf_None for the others). AFlag: the
// ALevelsSaved argument of FillSourceOrderIndexes and CreateAxisTree, the
// ASaveFields argument of DestroySlice; false otherwise.
using TplxRebuildStepEvent =
    std::function<void(TplxSliceRebuildStep AStep, TplxRegionOfField ARegion, bool AFlag)>;

class TplxSlice : public TplxAbstractSlice {
 public:
  explicit TplxSlice(TComponent* AOwner);
  ~TplxSlice() override;

  // ---- TComponent / TplxComponent
  void Loaded() override;
  void SetDefaults() override;
  bool ExecuteAction(TplxAction* AAction) override;
  plat::StringList* GetCommonScript() override;
  std::string GetCommonScriptLanguage() override;
  void SetCommonScriptLanguage(const std::string& AValue) override;
  std::uint64_t GetCommonScriptChangedTick() override;
  plat::StringList* GetScript() override;
  void SetScript(const plat::StringList& AValue) override;
  std::string GetScriptLanguage() override;
  void SetScriptLanguage(const std::string& AValue) override;
  // Declares Dimensions, Measures, SliceFields and CustomObject on the interpreter.
  void InitInterpreter() override;

  // ---- TplxAbstractSlice
  // Stores the five values as they are.
  void InternalSetSelected(std::int32_t AMeasure, std::int32_t ACol, std::int32_t ARow,
                           std::int32_t AColAdditionalTotal,
                           std::int32_t ARowAdditionalTotal) override;
  // A new indented layout document, written to the stream.
  void SaveToStream(plat::Stream& AStream, TplxItemsForStoreWithSlice AItems) override;
  // A stream that starts with "<?" holds a layout document, one that starts
  // with a legacy version (1 to 12) a legacy binary layout. False for a
  // stream of fewer than two bytes or a document whose root is no slice; a
  // stream of any other head ("Invalid file format"), a document that is
  // damaged or a binary layout that cannot be read raises, and the slice
  // keeps the layout it had.
  bool LoadFromStream(plat::Stream& AStream) override;
  bool CubeIsEqual(const TComponent* ACube) const override;
  // A caption still equal to the cube field's label follows the new label.
  void UpdateDisplayLabel(TplxCubeField* AField, const std::string& ANewLabel) override;
  // Every caption back to its cube field's label.
  void ResetDisplayLabelOfFields() override;
  void ClearFilterManager() override { SetFilterManager(nullptr); }

  // ---- binding
  TplxCube* Cube() const { return FCube; }
  void SetCube(TplxCube* Value);
  TplxFilterManager* FilterManager() const { return FFilterManager; }
  // A manager bound to another cube is refused (nothing changes); none gives
  // the slice a new own manager on its cube.
  void SetFilterManager(TplxFilterManager* Value);
  // A cube is assigned and active.
  bool Active() const;
  // The memory at most that a calculation of the layout takes besides its
  // cell matrix (which the matrix takes itself as it sizes its tables): the
  // axes' trees, the lists with an entry per record and the unique-value and
  // median tables, by the cube's records, the value counts of the axis
  // fields and the measures. 0 while the slice is not active.
  std::uint64_t CalculationBytes() const;

  // ---- change protocol
  void BeginUpdate() { StartChange(); }
  void EndUpdate() { StopChange({}); }
  // Closes a bracket; the outermost close rebuilds and alerts. A close
  // without a matching open does nothing.
  void StopChange(TplxChangesInSlice AChanges);
  // StopChange for a change that leaves every cell as it is although its
  // kinds ask for the cells (a rank display mode, its ranks made from the
  // cells there are): unless the bracket gathers a change of another close
  // that may alter them, or a rebuild owes one, the outermost close rebuilds
  // what the kinds ask for but the cells, and alerts as StopChange does.
  void StopChangeCellsStanding(TplxChangesInSlice AChanges);
  // Empties the layout and rebuilds from the cube.
  void CreateSlice();
  // Drops computed structures; without ASaveFields the layout too.
  void DestroySlice(bool ASaveFields, bool ASaveLevels);
  // Empties the layout, rebuilds the slice fields, resets the script.
  void Clear();
  // Exchanges the column and row axes.
  void Transpose();
  // The kinds gathered in the open bracket.
  TplxChangesInSlice GatheredChanges() const { return FChanges; }

  // ---- the layout document: root "slice", version 2
  // Fills the document's root; AStoreItems adds the cube's groups, the
  // filter manager's filters and the charts.
  void SaveToXML(TplxXMLDocument& AXMLDoc, TplxItemsForStoreWithSlice AStoreItems);
  // Replaces the file as a whole (a temporary file renamed into place).
  void SaveToFile(const std::string& AFileName, TplxItemsForStoreWithSlice AStoreItems);
  // False, with nothing changed, unless the root is "slice". Otherwise the
  // layout is emptied and rebuilt from the document in one bracket; a root
  // without a version above 1 is read as the legacy document form. When an
  // element cannot be read, the slice takes back the layout it had, closes
  // the bracket and the error passes on.
  bool LoadFromXML(TplxXMLDocument& AXMLDoc);
  bool LoadFromFile(const std::string& AFileName);
  // The legacy binary layout after its two version bytes; false when it
  // cannot be read.
  bool LoadFromOldStream(std::uint16_t AVersion, plat::Stream& AStream);

  // ---- cell access by visible column (X list) and row (Y list)
  // The matrix address of the data cell there; false when the matrix is
  // cleared, the measures stand on the page or either position is outside
  // its visible list.
  bool ColRowToDataCellPos(std::int32_t ACol, std::int32_t ARow, std::int16_t& ABaseLevel,
                           std::int16_t& ASecondLevel, std::int32_t& AIndexInBaseLevel,
                           std::int32_t& AIndexInSecondLevel, std::int16_t& AMeasureIndex,
                           std::int16_t& ABaseAdditionalTotalIndex,
                           std::int16_t& ASecondAdditionalTotalIndex) const;
  // Levels and indexes only; the measures may stand on the page.
  bool ColRowToDataCellPos(std::int32_t ACol, std::int32_t ARow, std::int16_t& ABaseLevel,
                           std::int16_t& ASecondLevel, std::int32_t& AIndexInBaseLevel,
                           std::int32_t& AIndexInSecondLevel) const;
  // The cell as renderers draw it, display-as modes applied. MeasureIndex
  // -1: the slice has no data cells; "error" text: no cell at the position.
  TplxMeasureCell GetMeasureCell(std::int32_t ACol, std::int32_t ARow) const;
  // Unassigned (empty text) when there is no data cell.
  plat::Variant GetMeasureValue(std::int32_t ACol, std::int32_t ARow) const;
  std::string GetMeasureValueCaption(std::int32_t ACol, std::int32_t ARow) const;
  // ASelAgrFunc over the values of the selected rectangle of data cells.
  // Unassigned for an aggregate that needs more than one plain pass (the
  // variance kinds, unique values, medians, weights, scripts).
  plat::Variant CalcFuncForSelectedArea(TplxAgrFunc ASelAgrFunc,
                                        const TplxGridSelection& ASelectedArea) const;
  // The cube records behind the cell; 0 / -1 when there is none.
  std::int32_t GetDetailRecordsCount(std::int32_t ACol, std::int32_t ARow) const;
  std::int32_t GetDetailRecords(std::int32_t ACol, std::int32_t ARow, std::int32_t ARecIndex) const;

  // ---- charts, plain text and detail records
  // Streams the computed slice's series, categories and values to ADataProc
  // in the order AChartParam asks for; nothing without an active cube,
  // without records passing the filters or for parameters that do not fit.
  void GetChartData(const TplxChartParam& AChartParam, const TplxChartDataProc& ADataProc);
  // The attached charts and the "charts" element of the layout.
  TplxChartsManager* ChartsManager() const { return FChartsManager.get(); }
  // A range of visible rows and columns as tab-separated lines with the
  // column headers above and the row headers in front, each line followed
  // by CR LF; captions stay UTF-8 as they are.
  std::string GetAsPlainText(std::int32_t AStartRow, std::int32_t AStopRow, std::int32_t AStartCol,
                             std::int32_t AStopCol, bool ACloneHeaders);
  // The source records of the data cell at a visible position (x column,
  // y row), for the caller to free.
  std::unique_ptr<TplxDetailOrderedRecordSetProvider> DetailOrderedRecordSetProvider(
      TplxDataPoint APosition);

  // ---- fields and regions
  TplxSliceFields* SliceFields() const { return FSliceFields.get(); }
  TplxSliceField* SliceField(std::int32_t AIndex) const;
  std::int32_t SliceFieldCount() const;
  // By field name, ignoring case.
  TplxSliceField* SliceFieldByName(const std::string& AName) const;
  TplxFieldsOrder FieldsOrder() const { return FFieldsOrder; }
  void SetFieldsOrder(TplxFieldsOrder Value);
  // The page, X or Y field list, the measure list for rf_CapFacts; none for rf_None.
  TplxCommonFieldsOfRegion* FieldsOfRegion(TplxRegionOfField ARegion) const;
  // The page, X or Y container; none for rf_CapFacts and rf_None.
  TplxFieldsContainer* ContainerOfRegion(TplxRegionOfField ARegion) const;
  // Its index in the page, X or Y (searched in that order) with the region;
  // -1 and rf_None when on none of them.
  std::int32_t FindSliceFieldInRegions(const TplxSliceField* ASliceField,
                                       TplxRegionOfField& ARegion) const;
  // From X, Y and the page, in one bracket.
  void RemoveSliceFieldFromContainers(const TplxSliceField* ASliceField);
  // Lets every value pass again for the fields on no region; true when any
  // field had values filtered out.
  bool ResetUnattachedFieldsFilter();
  TplxAxisContainer* XAxisContainer() const { return FXAxisContainer.get(); }
  TplxAxisContainer* YAxisContainer() const { return FYAxisContainer.get(); }
  TplxPageContainer* PageContainer() const { return FPageContainer.get(); }
  TplxMeasuresContainer* MeasuresContainer() const { return FMeasuresContainer.get(); }
  TplxTopNs* TopNs() const { return FTopNs.get(); }
  IplInterpreter* Interpreter() const { return FInterpreter.get(); }
  // The objects scripts see as Measures, Dimensions and CustomObject.
  TMeasures* ScriptMeasures() const { return FMeasures.get(); }
  TDimensions* ScriptDimensions() const { return FDimensions.get(); }
  TplxCustomObject* CustomObject() const { return FCustomObject.get(); }

  // ---- cells by matrix address (base level, second level, node index in
  // each, measure, base and second additional total or -1). Unassigned (or
  // empty) where there is no cell, the integer 0 for a missing record of a
  // measure with ChangeNullToZero; while the matrix is computed the values
  // come from the cells' accumulators.
  plat::Variant GetMeasureValueBS(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                  std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                                  std::int16_t AMeasureIndex,
                                  std::int16_t ABaseAdditionalTotalIndex,
                                  std::int16_t ASecondAdditionalTotalIndex) const;
  // The value's display text: the display-as mode, else the measure's
  // display format.
  std::string GetMeasureValueCaptionBS(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                       std::int32_t AIndexInBaseLevel,
                                       std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
                                       std::int16_t ABaseAdditionalTotalIndex,
                                       std::int16_t ASecondAdditionalTotalIndex) const;
  // As the BS forms, with the position in the row's cell list (the direct
  // index) instead of the index in the second level.
  plat::Variant GetMeasureValueBSDirect(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                        std::int32_t AIndexInBaseLevel, std::int32_t ADirectIndex,
                                        std::int16_t AMeasureIndex,
                                        std::int16_t ABaseAdditionalTotalIndex,
                                        std::int16_t ASecondAdditionalTotalIndex) const;
  std::string GetMeasureValueCaptionBSDirect(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                             std::int32_t AIndexInBaseLevel,
                                             std::int32_t ADirectIndex, std::int16_t AMeasureIndex,
                                             std::int16_t ABaseAdditionalTotalIndex,
                                             std::int16_t ASecondAdditionalTotalIndex) const;
  // The BS forms with the address given in column / row order.
  plat::Variant GetMeasureValueXY(std::int16_t AXLevel, std::int16_t AYLevel,
                                  std::int32_t AIndexInXLevel, std::int32_t AIndexInYLevel,
                                  std::int16_t AMeasureIndex, std::int16_t AXAdditionalTotalIndex,
                                  std::int16_t AYAdditionalTotalIndex) const;
  std::string GetMeasureValueCaptionXY(std::int16_t AXLevel, std::int16_t AYLevel,
                                       std::int32_t AIndexInXLevel, std::int32_t AIndexInYLevel,
                                       std::int16_t AMeasureIndex,
                                       std::int16_t AXAdditionalTotalIndex,
                                       std::int16_t AYAdditionalTotalIndex) const;
  // The cell moved along the whole level on each axis (0: stays).
  plat::Variant GetMeasureValueBSWOffsetThrough(
      std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
      std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
      std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
      std::int32_t AOffsetBase, std::int32_t AOffsetSecond) const;
  // The cell moved among the siblings at the offset level of each axis.
  plat::Variant GetMeasureValueBSWOffset(
      std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
      std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
      std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
      std::int16_t AOffsetBaseLevel, std::int16_t AOffsetSecondLevel, std::int32_t AOffsetBase,
      std::int32_t AOffsetSecond) const;
  // The sibling at the offset level whose value is given (Unassigned: stays).
  plat::Variant GetMeasureValueBSWOffsetOnValue(
      std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
      std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
      std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
      std::int16_t AOffsetBaseLevel, std::int16_t AOffsetSecondLevel,
      const plat::Variant& AOffsetValueBase, const plat::Variant& AOffsetValueSecond) const;
  // The cell reached from the top of an axis by one value per level.
  plat::Variant GetMeasureValueBSOnWayValues(
      std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
      std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
      std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
      bool AUseWayOnBaseLevel, bool AUseWayOnSecondLevel,
      const std::vector<plat::Variant>& AWayValuesBase,
      const std::vector<plat::Variant>& AWayValuesSecond) const;
  // The total over the comma-separated axis fields named (none: the grand total).
  plat::Variant GetMeasureTotalValueForDimsBS(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                              std::int32_t AIndexInBaseLevel,
                                              std::int32_t AIndexInSecondLevel,
                                              std::int16_t AMeasureIndex,
                                              std::int16_t ABaseAdditionalTotalIndex,
                                              std::int16_t ASecondAdditionalTotalIndex,
                                              const std::string& ADimNames) const;
  plat::Variant GetMeasureTotalValueForDimsBSOffset(
      std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
      std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
      std::int16_t ABaseAdditionalTotalIndex, std::int16_t ASecondAdditionalTotalIndex,
      const std::string& ADimNames, std::int16_t AOffsetBaseLevel, std::int16_t AOffsetSecondLevel,
      std::int32_t AOffsetBase, std::int32_t AOffsetSecond, bool AThrough) const;

  // ---- header values of a matrix address: the value (text) of the
  // dimension at ADimLevelIndex above node AIndexInLevel of ALevel;
  // Unassigned (empty) when ALevel < ADimLevelIndex or off the tree.
  plat::Variant GetXAxisDimValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                   std::int16_t ADimLevelIndex) const;
  plat::Variant GetYAxisDimValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                   std::int16_t ADimLevelIndex) const;
  std::string GetXAxisDimCaptionLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                   std::int16_t ADimLevelIndex) const;
  std::string GetYAxisDimCaptionLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                   std::int16_t ADimLevelIndex) const;

  // ---- options; a setter given the present value does nothing
  bool HideColZeros() const { return FHideColZeros; }
  void SetHideColZeros(bool Value);
  bool HideRowZeros() const { return FHideRowZeros; }
  void SetHideRowZeros(bool Value);
  bool HideTotalForSingleValue() const { return FHideTotalForSingle; }
  void SetHideTotalForSingleValue(bool Value);
  bool ClearUnattachedFieldsFilter() const { return FClearUnattachedFieldsFilter; }
  void SetClearUnattachedFieldsFilter(bool Value);
  bool AutoUVFilter() const { return FAutoUVFilter; }
  void SetAutoUVFilter(bool Value) { FAutoUVFilter = Value; }
  std::int32_t PopupWidthDefault() const { return FPopupWidthDefault; }
  void SetPopupWidthDefault(std::int32_t Value) { FPopupWidthDefault = Value; }
  bool PopupShowAvailableDefault() const { return FPopupShowAvailableDefault; }
  void SetPopupShowAvailableDefault(bool Value) { FPopupShowAvailableDefault = Value; }

  // ---- sizes
  std::int32_t DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(std::int32_t Value);
  std::int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(std::int32_t Value);
  std::int16_t ColWidth(std::int32_t AIndex) const;
  void SetColWidth(std::int32_t AIndex, std::int16_t Value);
  std::int16_t RowHeight(std::int32_t AIndex) const;
  void SetRowHeight(std::int32_t AIndex, std::int16_t Value);
  // 0 or the default sets every cell of the axis back to the default.
  void SetColsWidth(std::int16_t Value);
  void SetRowsHeight(std::int16_t Value);

  // ---- defaults
  const TplxSliceDefaultSettings& Settings() const { return FSettings; }
  // Copies the settings and applies them to the axes and their fields.
  void SetSettings(const TplxSliceDefaultSettings& Value);

  // ---- selection and counts
  // Visible positions of the selected cell; -1 when not shown.
  std::int32_t SelectedCol() const;
  std::int32_t SelectedRow() const;
  std::int32_t SelectedMeasure() const { return FSelectedMeasure; }
  std::int32_t SelectedColCell() const { return FSelectedCol; }
  std::int32_t SelectedRowCell() const { return FSelectedRow; }
  std::int32_t SelectedColAdditionalTotal() const { return FSelectedColAdditionalTotal; }
  std::int32_t SelectedRowAdditionalTotal() const { return FSelectedRowAdditionalTotal; }
  bool SortSelectionLoaded() const { return FSortSelectionLoaded; }
  // From visible positions through the visible lists.
  void InternalSetSelectedVis(std::int32_t AMeasure, std::int32_t AColVis, std::int32_t ARowVis);
  std::int32_t ColCount() const;
  std::int32_t RowCount() const;
  // X or Y has at least one level.
  bool HaveLayout() const;
  const TplxSliceTimeStat& TimeStat() const { return FSliceTimeStat; }
  bool Loading() const { return FLoading; }
  // Threads the calculation of the cells may use, the caller's included: 0
  // as many as the machine has cores, 1 the caller's thread alone. The cells
  // are the same to the last bit whatever the count.
  std::int32_t CalcThreads() const { return FCalcThreads; }
  void SetCalcThreads(std::int32_t Value) { FCalcThreads = Value < 0 ? 0 : Value; }
  // The passes over the records that the rebuilds of this slice made so far:
  // a source tree filled or its good records ordered, an axis tree's records
  // numbered, the records of the cells read. What a change costs in passes
  // is the difference.
  std::uint64_t RecordPasses() const { return FRecordPasses; }
  void NoteRecordPass() { ++FRecordPasses; }

  // ---- events
  TplxFieldsListSortCompare OnFieldsListSortCompare;
  TplxOnScriptError OnScriptError;
  TplxInterpreterCreated OnInterpreterCreated;
  // Each step of a rebuild as it runs (diagnostics).
  TplxRebuildStepEvent OnRebuildStep;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TplxSliceBracket;
  friend class TplxOldLayoutReader;  // the legacy layout forms
  class TWholeSliceSetter;

  // Incoming alerts.
  void CubeChanged(TplxAction* AAction);
  void FilterManagerChanged(TplxAction* AAction);
  // One bracket recording AChanges; while a rebuild or its listeners run,
  // the kinds are owed to a rebuild that follows.
  void Touch(TplxChangesInSlice AChanges);
  // The cube or the filter manager changed as a whole (AKinds), which may
  // have freed the cube fields and field filters the slice fields point to.
  // When the change is not rebuilt at once (a bracket around the caller's
  // AOwnBrackets is open, or a rebuild or its listeners run) the slice
  // fields are taken anew from the cube now; the rebuild follows later.
  void WholeSliceChanging(TplxChangesInSlice AKinds, std::int32_t AOwnBrackets);
  // Empties the layout and the computed structures and makes the slice
  // fields anew from the cube as it is.
  void TakeFieldsOfCube();

  // The outermost close: rebuilds and alerts (steps 3 to 10), then once more
  // for the kinds that alerts raised meanwhile left owed.
  void Rebuild(TplxChangesInSlice& AChanges);
  // One rebuild and its alert.
  void RebuildOnce(TplxChangesInSlice& AChanges);
  // The steps of one rebuild; returns the regions to redraw.
  TplxRegionsOfField RebuildSteps(TplxChangesInSlice& AChanges);
  // Takes CalculationBytes from the share of the server's memory of the
  // request the thread works for (platform/rtl/memory_budget.h) before a
  // rebuild computes the trees and cells, so that a call that cannot have
  // it is refused (EServerBusy) before anything is made; nothing outside a
  // request. The slice holds it until its next calculation takes its own
  // (which replaces what this one made) or the request ends.
  void TakeCalculationMemory();
  // Rebuild branches for an active cube; return the regions to redraw.
  void RebuildFilters(TplxChangesInSlice& AChanges);
  void RebuildFields(TplxChangesInSlice& AChanges);
  void RebuildDisplay(const TplxChangesInSlice& AChanges);
  // The gathered kinds ask for the cells only through closes that leave
  // them standing, and branch C would do nothing but compute them again.
  bool CellsStand(const TplxChangesInSlice& AChanges) const;
  // Order indexes, the fall-back of a sort by the selection, axis trees and
  // the matrix (branch B).
  void ReIndex(const TplxChangesInSlice& AChanges, bool AOnly, TplxChangesInSlice AMask);
  // After a load's trees are built: the selections it read and its folded
  // nodes.
  void RestoreLoadedStates();
  void RestoreSelection();
  // Sorts the sort trees of the axes that sort by values or whose sort kind
  // changed, then fills the visible lists.
  void SortAndFillVisible(const TplxChangesInSlice& AChanges);
  void ApplyDefaultSettings();

  // The layout document's root element, written and read.
  void SaveLayout(TplxXMLItem& ARoot, TplxItemsForStoreWithSlice AStoreItems);
  // Empties the layout and reads the root's elements into it (in an open bracket).
  void ApplyLayout(const TplxXMLItem& ARoot);
  // The legacy document form (a "slice" root without a version above 1).
  void LoadFromOldXML(const TplxXMLItem& ARoot);
  // Runs AApply in one bracket closed with the load changes. When it raises,
  // the layout as it was (with the optional parts AKeep names) is put back,
  // the bracket closes and the error passes on.
  void LoadGuarded(TplxItemsForStoreWithSlice AKeep, const std::function<void()>& AApply);

  // The rebuild steps on one axis, each reported to OnRebuildStep.
  void Step(TplxSliceRebuildStep AStep, TplxRegionOfField ARegion = rf_None, bool AFlag = false);
  void FillSourceTree(TplxAxisContainer* AAxis);
  void FillSourceOrderIndexes(TplxAxisContainer* AAxis, bool ALevelsSaved);
  void CreateAxisTree(TplxAxisContainer* AAxis, bool ALevelsSaved);
  void SortTree(TplxAxisContainer* AAxis);
  void FillVisibleArray(TplxAxisContainer* AAxis);
  void CreateMatrix();
  void TimedCreateMatrix();
  // A default sort by the selection falls back to sorting by axis value.
  static void DropSortBySelection(TplxAxisContainer* AAxis);

  // Opens a bracket for TplxSliceBracket; true when it counted.
  bool OpenBracket();
  // Gives back the count of a bracket that an error left.
  void AbandonBracket();

  TplxCube* FCube = nullptr;
  TplxFilterManager* FFilterManager = nullptr;
  TplxOwned<TplxFilterManager> FOwnFilterManager;
  std::unique_ptr<TplxSliceFields> FSliceFields;
  bool FLoading = false;
  TplxSliceTimeStat FSliceTimeStat;
  TplxSliceTimeStat FSliceTimeStatStart;
  std::unique_ptr<TplxAxisContainer> FXAxisContainer;
  std::unique_ptr<TplxAxisContainer> FYAxisContainer;
  std::unique_ptr<TplxMeasuresContainer> FMeasuresContainer;
  std::unique_ptr<TplxPageContainer> FPageContainer;
  TplxChangesInSlice FChanges;
  TplxFieldsOrder FFieldsOrder = plfloByFieldDisplayLabel;
  std::int32_t FDefaultColWidth = 0;
  std::int32_t FDefaultRowHeight = 0;
  std::int32_t FPopupWidthDefault = 120;
  bool FPopupShowAvailableDefault = false;
  bool FAutoUVFilter = true;
  std::int32_t FSelectedMeasure = 0;
  std::int32_t FSelectedColAdditionalTotal = -1;
  std::int32_t FSelectedRowAdditionalTotal = -1;
  std::int32_t FSelectedCol = 0;
  std::int32_t FSelectedRow = 0;
  bool FSortSelectionLoaded = false;
  bool FHideColZeros = false;
  bool FHideRowZeros = false;
  std::unique_ptr<IplInterpreter> FInterpreter;
  std::unique_ptr<TMeasures> FMeasures;
  std::unique_ptr<TDimensions> FDimensions;
  std::unique_ptr<TplxCustomObject> FCustomObject;
  bool FHideTotalForSingle = true;
  std::unique_ptr<TplxTopNs> FTopNs;
  std::unique_ptr<TplxChartsManager> FChartsManager;
  TplxSliceDefaultSettings FSettings;
  bool FClearUnattachedFieldsFilter = false;
  // Kinds a rebuild still owes: those of a rebuild that failed (the next
  // outermost close takes them in), and those of alerts that came while a
  // rebuild or its listeners ran (rebuilt right after).
  TplxChangesInSlice FOwedChanges;
  // The rebuild steps run (not yet the listeners).
  bool FRebuilding = false;
  // The slice fields were taken anew inside an open bracket: the whole-slice
  // rebuild keeps the layout made since.
  bool FFieldsTaken = false;
  // A whole-slice change came while the rebuild steps ran: the fields are
  // taken anew once they end.
  bool FTakeFieldsOwed = false;
  // The cube or filter manager setter whose own close is the outermost one
  // runs: it rebuilds the whole slice at once.
  bool FWholeSliceAtClose = false;
  std::int32_t FCalcThreads = 0;
  plat::RequestMemoryHold FCalculationMemory;
  std::uint64_t FRecordPasses = 0;
  // The kinds the open bracket gathered through closes other than
  // StopChangeCellsStanding.
  TplxChangesInSlice FCellsChanges;
};

// Stores a header size kept relative to the slice: a value equal to ADefault
// is stored as 0, so it follows later changes of the default; a change of the
// stored value is one bracket recording AKinds. Without a slice it is stored.
void plxSetSliceSize(TplxSlice* ASlice, std::int16_t& AStored, std::int16_t AValue,
                     std::int32_t ADefault, TplxChangesInSlice AKinds);

// Raises the slice's change semaphore for a scope, so that the brackets
// opened in it do nothing (the silent variants of the axis edits). Off, or
// without a slice, it does nothing.
class TplxSliceSilence {
 public:
  TplxSliceSilence(TplxSlice* ASlice, bool AOn) : FSlice(AOn ? ASlice : nullptr) {
    if (FSlice != nullptr) ++FSlice->FChangeSemaphore;
  }
  ~TplxSliceSilence() {
    if (FSlice != nullptr) --FSlice->FChangeSemaphore;
  }
  TplxSliceSilence(const TplxSliceSilence&) = delete;
  TplxSliceSilence& operator=(const TplxSliceSilence&) = delete;

 private:
  TplxSlice* FSlice;
};

// A change bracket of a slice that is given back when an error leaves it:
// open on construction, Close with the kinds of the edit. Without a slice
// (none) it does nothing.
class TplxSliceBracket {
 public:
  explicit TplxSliceBracket(TplxSlice* ASlice);
  explicit TplxSliceBracket(TplxSlice& ASlice) : TplxSliceBracket(&ASlice) {}
  ~TplxSliceBracket();
  TplxSliceBracket(const TplxSliceBracket&) = delete;
  TplxSliceBracket& operator=(const TplxSliceBracket&) = delete;

  // The slice's StopChange; the bracket counts as closed even when the
  // rebuild raises.
  void Close(TplxChangesInSlice AChanges = {});
  // The same through the slice's StopChangeCellsStanding.
  void CloseCellsStanding(TplxChangesInSlice AChanges);

 private:
  TplxSlice* FSlice;
  bool FCounted = false;
  bool FOpen = false;
};
