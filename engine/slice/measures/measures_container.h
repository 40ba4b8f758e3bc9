#pragma once
// The measures region of a slice: the measure list, the place of the measures
// pseudo-field (the measures level) among the fields of the page or of an
// axis, and the cell matrix computed over the two axis trees.
//
// Invariants: Container is always one of the slice's page, X and Y
// containers (the page after construction and after the slice drops its
// layout); Position is the level's index among that container's fields
// (-1: none); the matrix (TplxCellMatrix) and the measures' cells exist only
// between CreateMatrix and Clear (IsCleared false), and Clear runs before
// either axis tree they were built on is cleared or rebuilt.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/slice/base/slice_containers.h"
#include "engine/slice/measures/cell_matrix.h"
#include "engine/slice/measures/measure_field.h"

class TplxAxisContainer;
class TplxSliceField;

// While the formulas of a pass run: [measure][b + 1][s + 1] the formula
// cells not computed yet, the measure whose formula runs, and the measure an
// unfinished cell of which it read (-1: none). Outside the formula passes
// nothing is pending and nothing reads as unfinished. Formulas run in their
// ScriptOrder; one that reads a formula cell not computed yet is reported
// once and leaves its cell empty.
class TplxFormulaProgress {
 public:
  using TPending = std::vector<std::vector<std::vector<char>>>;
  void Start(TPending APending) { FPending = std::move(APending); }
  // The formula of AMeasure computes a cell: no unfinished read yet.
  void Compute(std::int16_t AMeasure) {
    FRunning = AMeasure;
    FUnfinishedRead = -1;
  }
  // The measure an unfinished cell of which the cell's formula read (-1: none).
  std::int16_t UnfinishedRead() const { return FUnfinishedRead; }
  // The formula cells of AMeasure on (b, s) are computed.
  void Done(std::int16_t AMeasure, std::int16_t b, std::int16_t s) {
    FPending[static_cast<std::size_t>(AMeasure)][static_cast<std::size_t>(b + 1)]
            [static_cast<std::size_t>(s + 1)] = 0;
  }
  void End() {
    FRunning = -1;
    FUnfinishedRead = -1;
    FPending.clear();
  }
  // See TplxMeasuresContainer::ReadsUnfinishedFormula.
  bool ReadsUnfinished(std::int16_t AMeasure, std::int16_t b, std::int16_t s) const;

 private:
  TPending FPending;
  std::int16_t FRunning = -1;
  mutable std::int16_t FUnfinishedRead = -1;
};

class TplxMeasuresContainer : public TplxSliceContainer {
 public:
  TplxMeasuresContainer(TplxSlice* ASlice, TplxRegionOfField ARegion);
  ~TplxMeasuresContainer() override;

  // ---- measures
  TplxMeasureFields* MeasureFields() const { return FMeasureFields.get(); }
  std::int16_t GetCount() const { return FMeasureFields->Count(); }
  std::int16_t Count() const { return GetCount(); }
  std::int16_t GetVisibleCount() const;
  // No range check beyond the list's own.
  TplxMeasureField* GetMeasure(std::int16_t AIndex) const { return FMeasureFields->Items(AIndex); }
  TplxMeasureField* Measures(std::int16_t AIndex) const { return GetMeasure(AIndex); }
  // The AVisIndex-th visible measure in measure order; none when there is none.
  TplxMeasureField* GetVisibleMeasures(std::int32_t AVisIndex) const;
  // Appends a measure over ASliceField (none for a counter or a formula) in
  // one slice bracket recording chs_CapMeasures; returns its index.
  std::int16_t AddMeasure(TplxSliceField* ASliceField, const std::string& AName,
                          const std::string& ACaption, TplxAgrFunc AAgrFunc);
  // The same with a field whose distinct values are counted and an extra
  // (weight) field; either one, when none, is ASliceField.
  std::int16_t AddMeasure(TplxSliceField* ASliceField, TplxSliceField* ASliceFieldDistinct,
                          TplxSliceField* ASliceFieldExtra, const std::string& AName,
                          const std::string& ACaption, TplxAgrFunc AAgrFunc);
  // Appends a ready measure the same way.
  std::int16_t AddMeasure(std::unique_ptr<TplxMeasureField> AField);
  // With ANotify an edit of the list is one slice bracket recording
  // chs_CapMeasures, and the axis that shows the measures level learns of it;
  // without, only the list changes.
  std::int16_t AddMeasureInternal(std::unique_ptr<TplxMeasureField> AField, bool ANotify);
  // At AIndex (at the end when beyond).
  void InsertMeasureInternal(std::unique_ptr<TplxMeasureField> AField, std::int16_t AIndex,
                             bool ANotify);
  void InsertMeasure(std::unique_ptr<TplxMeasureField> AField, std::int16_t AIndex);
  // A new measure over ASliceField, not distinct.
  void InsertMeasure(TplxSliceField* ASliceField, const std::string& AName,
                     const std::string& ACaption, TplxAgrFunc AAgrFunc, std::int16_t AIndex);
  // Nothing for an index outside the list. The top-N rules drop the measure
  // and its cells are released before it is freed.
  void DeleteMeasureInternal(std::int16_t AIndex, bool ANotify);
  void DeleteMeasure(std::int16_t AIndex);
  // Every measure, in one bracket; an axis sorted by measure values goes
  // back to sorting by its own values.
  void DeleteMeasures();
  // False, and nothing happens, when either index is outside the list or
  // both are equal.
  bool MoveMeasure(std::int16_t AFromIndex, std::int16_t AToIndex);

  // ---- calculated measures: a measure without slice field whose cells a
  // handler of the slice script computes
  // Returns the new measure's index, -1 when the list did not grow.
  std::int16_t AddCalcMeasure(const std::string& AName, const std::string& ACaption,
                              TplxAgrFunc AAgrFunc, const std::string& AFunctionName,
                              const std::string& ACode);
  std::int16_t AddCalcMeasure(const std::string& AName, const std::string& ACaption,
                              TplxAgrFunc AAgrFunc, const std::string& AFunctionName,
                              const std::string& AVarSection, const std::string& ACode);
  // An aggregate that no script computes becomes af_Formula.
  void InsertCalcMeasure(const std::string& AName, const std::string& ACaption,
                         TplxAgrFunc AAgrFunc, const std::string& AFunctionName,
                         const std::string& ACode, std::int16_t AIndex);
  void InsertCalcMeasure(const std::string& AName, const std::string& ACaption,
                         TplxAgrFunc AAgrFunc, const std::string& AFunctionName,
                         const std::string& AVarSection, const std::string& ACode,
                         std::int16_t AIndex);
  // The measure of exactly that name takes the function (and its handler the
  // code); returns its index, -1 (nothing changed) when there is none.
  std::int16_t ChangeCalcMeasureScript(const std::string& AName, const std::string& AFunctionName,
                                       const std::string& ACode);
  std::int16_t ChangeCalcMeasureScript(const std::string& AName, const std::string& AFunctionName,
                                       const std::string& AVarSection, const std::string& ACode);
  // Adds the handler AFunctionName of the signature AKind needs to the slice
  // script, or gives an existing one the variable section and code; an
  // existing handler stays as it is when ACode is empty. A script without a
  // main block raises the error text of dsCantFindProc and keeps the script.
  void AddCalculationScript(TplxCalcScriptType AKind, const std::string& AFunctionName,
                            const std::string& AVarSection, const std::string& ACode);

  // ---- visibility; each is one bracket around the measures' own changes
  void InverseVisible();
  void SetAllVisible();
  void SetNoneVisible();
  // The position among the visible measures; -1 for a hidden measure or a
  // negative index.
  std::int16_t GetVisibleIndex(std::int16_t AIndex) const;

  // ---- the measures pseudo-field: caption and caption width
  const std::string& GetCaption() const { return FCaption; }
  // Stored; no change is reported.
  void SetCaption(const std::string& Value) { FCaption = Value; }
  // The stored width, or the slice's default column width when 0.
  std::int16_t GetCaptionWidth() const;
  // A width equal to the slice's default column width is stored as 0.
  void SetCaptionWidth(std::int16_t Value);
  bool Collapsed() const { return FCollapsed; }
  // Stored only.
  void SetCollapsed(bool Value) { FCollapsed = Value; }

  // ---- plain text
  // The captions of the data cells of a block of visible rows and columns:
  // per row the captions separated by tabs, each row followed by CR LF.
  std::string GetAsPlainText(std::int32_t AStartRow, std::int32_t AStopRow, std::int32_t AStartCol,
                             std::int32_t AStopCol) const;
  // Measures over a slice field that is about to be deleted lose it (they
  // count records from then on); in one bracket recording chs_CapMeasures
  // when any did.
  void SliceFieldDeleting(const TplxSliceField* ASliceField);

  // ---- the measures level
  TplxFieldsContainer* Container() const { return FContainer; }
  // Nothing without an active cube or when already there; otherwise one
  // bracket telling the old axis that the measures left and the new one that
  // they arrived.
  void SetContainer(TplxFieldsContainer* AContainer);
  std::int16_t Position() const { return FPosition; }
  // On an axis a position beyond the field count becomes the field count;
  // nothing when the position stays.
  void SetPosition(std::int16_t APosition);
  // The measures level stands on the column or the row axis.
  bool InAxis() const;
  // The cell matrix takes the column axis as its base axis.
  bool BaseAxisIsX() const { return FBaseAxisIsX; }
  // Size of the measures header level; 0 = the slice's default. A value equal
  // to the default is stored as 0; a change records chs_XHeight / chs_YWidth.
  std::int16_t Height() const { return FHeight; }
  std::int16_t Width() const { return FWidth; }
  void SetHeight(std::int16_t Value);
  void SetWidth(std::int16_t Value);

  // ---- the cell matrix
  bool IsCleared() const { return FIsCleared; }
  const TplxCellMatrix& Matrix() const { return FMatrix; }
  // The bytes the cell matrix of the last calculation was reckoned at.
  std::uint64_t MatrixBytes() const { return FMatrix.Bytes(); }
  // While a formula runs: true when the main cell of measure AMeasure on
  // (b, s) is a formula cell of another measure that is not computed yet; the
  // read is noted, so that the formula that made it is failed.
  bool ReadsUnfinishedFormula(std::int16_t AMeasure, std::int16_t b, std::int16_t s) const {
    return FFormulas.ReadsUnfinished(AMeasure, b, s);
  }
  bool Finalized() const { return FFinalized; }
  // The base and second axis of the last matrix.
  TplxAxisContainer* BaseContainer() const { return FMatrix.Base(); }
  TplxAxisContainer* SecondContainer() const { return FMatrix.Second(); }
  // Computes every measure cell over the axis trees' cell numbering, from
  // the good records in the axes' order. A matrix that would not fit in
  // memory is refused with EplError and the container stays cleared.
  void CreateMatrix();
  // Frees the cells of the last calculation (nothing when cleared); the
  // measure list stays.
  void Clear() { ClearCells(false); }
  // Rebuilds every measure's per-level total positions.
  void ReCreateTotalPositions();
  // Releases the cells and calculation tables of one measure.
  void ClearMeasure(std::int16_t AMeasureIndex);
  // The dense rank of every cell of a measure among its siblings along each
  // axis (the largest value ranks 1, equal values share a rank), kept by the
  // measure (FBaseRanks, FSecondRanks) until its cells are cleared; nothing
  // when they are kept already or there is no matrix.
  void CalcRank(std::int16_t AMeasureIndex);
  // The rank of a cell: among its base-axis siblings when AXAxis equals
  // BaseAxisIsX, else among its second-axis siblings. So AXAxis true gives
  // the rank within the cell's row (the cells of its Y node whose X nodes
  // share a parent), false the rank within its column. 0 where there is no
  // cell or the ranks are not computed.
  std::int32_t GetCellRanks(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                            std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                            std::int16_t AMeasureIndex, bool AXAxis) const;
  // The extremes of every parent cell's children along both axes, kept by
  // the measure (FCellHighlights) until its cells are cleared; nothing when
  // they are kept already. Children whose value is no number (Null, a text
  // that reads as none) are left out; a group without numbers gives NaN.
  void CalcMaxMins(std::int16_t AMeasureIndex);
  // Appends APercentile (taken into 0..100) to the measure's percentiles and
  // computes it over the numbers among every parent cell's children. The
  // extremes must exist (nothing happens otherwise) and APercentile must not
  // be among the percentiles yet.
  void CalcPercentile(std::int16_t AMeasureIndex, double APercentile);
  // The extremes and percentiles record of a cell's children, found by the
  // matrix's position rule like the cell itself; none when the cell does not
  // exist, has no children (the deepest level pair) or the extremes are not
  // computed.
  const TplxMeasureCellHighlights* GetCellHighlights(std::int16_t ABaseLevel,
                                                     std::int16_t ASecondLevel,
                                                     std::int32_t AIndexInBaseLevel,
                                                     std::int32_t AIndexInSecondLevel,
                                                     std::int16_t AMeasureIndex) const;
  // Saved when the matrix was laid out: the measure count, the level counts
  // of the base and the second axis, and the additional total aggregates of
  // each of their levels ([level + 1], in aggregate order).
  std::int16_t SaveCountMeasures() const { return FSaveCountMeasures; }
  std::int16_t SaveCountBaseLevels() const { return FMatrix.BaseLevels(); }
  std::int16_t SaveCountSecondLevels() const { return FMatrix.SecondLevels(); }
  const std::vector<std::vector<TplxAgrFunc>>& SaveAdditionalTotalsBaseLevels() const {
    return FMatrix.BaseAdditionalTotals();
  }
  const std::vector<std::vector<TplxAgrFunc>>& SaveAdditionalTotalsSecondLevels() const {
    return FMatrix.SecondAdditionalTotals();
  }
  // The records fed into the matrix.
  std::int32_t SaveGoodRecCount() const { return FMatrix.RecordCount(); }
  // Node counts of the base and the second axis.
  std::int32_t CellsCountBase() const { return FMatrix.BaseCount(); }
  std::int32_t CellsCountSecond() const { return FMatrix.SecondCount(); }

  // ---- cells; addresses are (base level, second level, node index in the
  // base level, node index in the second level), levels from -1
  // The list of a base node on a level pair; no range check.
  const _plxLevelInCellList& LevelsProp(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                        std::int32_t AIndexInBaseLevel) const {
    return FMatrix.List(ABaseLevel, ASecondLevel, AIndexInBaseLevel);
  }
  // The cell's position for a measure: the second node itself in a dense
  // list or where the measure creates all cells, else its place in the
  // sparse list; -1 when the address has no position (or is outside the
  // matrix).
  std::int32_t CellPosition(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                            std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                            std::int16_t AMeasureIndex) const;
  // The value record of a measure's cell; none where there is no cell.
  PplxMeasureValue GetCells(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                            std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                            std::int16_t AMeasureIndex) const;
  // The record of an additional total of the base / second axis; none on
  // the deepest level of that axis or past the level's additional totals.
  PplxMeasureValue GetBaseAdditionalTotalCells(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                               std::int32_t AIndexInBaseLevel,
                                               std::int32_t AIndexInSecondLevel,
                                               std::int16_t AMeasureIndex,
                                               std::int16_t AAdditionalTotalIndex) const;
  PplxMeasureValue GetSecondAdditionalTotalCells(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                                 std::int32_t AIndexInBaseLevel,
                                                 std::int32_t AIndexInSecondLevel,
                                                 std::int16_t AMeasureIndex,
                                                 std::int16_t AAdditionalTotalIndex) const;
  // The number of cube records behind a cell; 0 where there is no cell.
  std::int32_t GetDetailRecordsCount(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                     std::int32_t AIndexInBaseLevel,
                                     std::int32_t AIndexInSecondLevel) const {
    return FMatrix.DetailRecordsCount(ABaseLevel, ASecondLevel, AIndexInBaseLevel,
                                      AIndexInSecondLevel);
  }
  // The cube record index of the cell's record ARecIndex (from 0); -1 where
  // there is no cell or ARecIndex is not below the count.
  std::int32_t GetDetailRecords(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                                std::int32_t ARecIndex) const {
    return FMatrix.DetailRecord(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel,
                                ARecIndex);
  }

  // ---- the "measure_fields" element of the layout document
  void SaveToXML(TplxXMLItem& AItem) const override;
  void LoadFromXML(const TplxXMLItem& AItem) override;

 protected:
  // Alignment changes record the width kind of the region showing the level.
  TplxRegionOfField AlignmentRegion() const override;

 private:
  friend class TplxFieldsContainer;  // shifts Position as fields move around the level
  friend class TplxSlice;            // Transpose, and the drop of the layout

  TplxAxisContainer* AxisOf(TplxFieldsContainer* AContainer) const;
  // Frees the cells of the last calculation; with AKeepLeaves (the start of
  // a calculation) the matrix keeps its kept leaves for it.
  void ClearCells(bool AKeepLeaves);
  PplxMeasureValue AdditionalTotalCell(bool ABase, std::int16_t ABaseLevel,
                                       std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
                                       std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
                                       std::int16_t AAdditionalTotalIndex) const;
  // Raises the error of a measure-list edit while a calculation runs (from a
  // script-error handler it calls, say), before anything is changed.
  void RefuseWhileCalculating() const;

  TplxFieldsContainer* FContainer = nullptr;
  std::int16_t FPosition = 0;
  bool FBaseAxisIsX = true;
  std::unique_ptr<TplxMeasureFields> FMeasureFields;
  bool FIsCleared = true;
  bool FFinalized = false;
  // A calculation runs: the list of measures and their cells stay as they are.
  bool FCalculating = false;
  TplxFormulaProgress FFormulas;
  std::int16_t FHeight = 0;
  std::int16_t FWidth = 0;
  std::string FCaption;
  std::int16_t FCaptionWidth = 0;
  bool FCollapsed = false;
  std::int16_t FSaveCountMeasures = 0;
  TplxCellMatrix FMatrix;
};
