#pragma once
// One measure of a slice: the slice field it aggregates (none for a counter
// or a calculated measure), a separate field whose unique values tell equal
// values apart for distinct and unique aggregates, a field that gives the
// weights of a weighted mean, the aggregate of its data cells and of its
// totals, how totals are derived and shown, and how its cells are shown.
//
// A measure belongs to the measures container's TplxMeasureFields, which owns
// it; the slice fields are not owned, and a measure loses them before the
// slice deletes them. It owns its display format and its highlight rules.
// Between a calculation's CreateTotalPositionArray / CreateMeasurePropArrayS1
// / S2 and the container's clearing of the measure it also holds that
// calculation's tables: the per-level properties, the total positions of
// both axes and the final tables of its aggregates (TplxMeasureFinalTables).
// Every setter opens a change bracket of the slice and records what its
// change requires the slice to rebuild.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/slice/base/field_of_region.h"
#include "engine/slice/measures/aggregates.h"
#include "engine/slice/measures/final_tables.h"

class TplxCustomHighlights;
class TplxMeasureFields;
class TplxMeasuresContainer;
class TplxSliceField;

// What one measure does on one pair of levels (base level, second level).
// The pair (deepest base level, deepest second level) describes the data
// cells, every other pair total cells. Rebuilt for every calculation.
struct _plxMeasurePropInLevels {
  TplxAgrFunc AgrFunc = af_None;
  bool Distinct = false;
  TplxMeasureProcessorClass MeasureProcessorClass = nullptr;
  std::string ScriptFunction;
  std::int32_t ScriptOrder = 0;
  bool ScriptError = false;                            // set by the calculation
  const TplxScriptFunction* CachedFunction = nullptr;  // resolved by the calculation
  std::int32_t Pass = 0;                               // set by the calculation
  bool UseTotalToCalc = false;                         // aggregates the cells one level deeper
  bool UseTotalOfBaseAxis = false;  // ... one base level deeper, else one second level deeper
  bool Variance = false;
  bool FinalNeed = false;
  bool RestrucNeed = false;
  // A value record at every position of the pair (the position rule reads
  // it), and whether the positions under which no record lies hold one too:
  // only where a formula computes every cell. The positions that totals on
  // totals keep hold no cell where no record lies: such a position is no
  // child of the total above it.
  bool CreateAllCells = false;
  bool CellsWithoutRecords = false;
};

// The extremes and percentiles of one cell's children along both axes.
struct TplxMeasureCellHighlights {
  double MinBase = 0;
  double MaxBase = 0;
  double MinSecond = 0;
  double MaxSecond = 0;
  std::vector<double> PercentilesBase;
  std::vector<double> PercentilesSecond;
};

// Per-cell tables, [base level + 1][second level + 1][base node][position].
template <class T>
using TplxMeasureCellTable = std::vector<std::vector<std::vector<std::vector<T>>>>;

class TplxMeasureField : public TplxCommonFieldOfRegion, public TplxMeasureFinalTables {
 public:
  // An empty measure for the layout reader: no slice fields, af_None,
  // hidden, totals before the data, left-aligned.
  explicit TplxMeasureField(TplxMeasureFields* AOwner);
  // A new measure over ASliceField, which also tells equal values apart and
  // gives the weights: visible, right-aligned, totals after the data, the
  // display format of a cube-based field (a counting aggregate the format
  // of whole numbers, plxCountFormat, whatever it counts). A counter (no
  // slice field, af_Count) without a caption is named from the string store.
  TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc, TplxSliceField* ASliceField,
                   const std::string& AName, const std::string& ACaption, bool ADistinct);
  // A calculated or counter measure: no slice field, not distinct.
  TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc, const std::string& AName,
                   const std::string& ACaption);
  // As the main constructor, with a separate distinct field and extra
  // (weight) field where they are given.
  TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc, TplxSliceField* ASliceField,
                   TplxSliceField* ASliceFieldDistinct, const std::string& AName,
                   const std::string& ACaption, bool ADistinct);
  TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc, TplxSliceField* ASliceField,
                   TplxSliceField* ASliceFieldDistinct, TplxSliceField* ASliceFieldExtra,
                   const std::string& AName, const std::string& ACaption, bool ADistinct);
  ~TplxMeasureField() override;

  // ---- overrides of the region field
  // A width equal to the slice's default column width is stored as 0; a
  // change records the caption-width kind of the region showing the measures.
  void SetCaptionWidth(std::int16_t Value) override;
  // The measure's own format, which cell captions are formatted with.
  const TplxFormat* GetDisplayFormat() const override;
  // The format a cell of the aggregate is written with: the measure's own,
  // except that a count (plxCountingFuncs) is never written as a date or a
  // yes/no value, which a count of a date or boolean field once took from
  // its field: the count format (plxCountFormat) then.
  const TplxFormat* DisplayFormatFor(TplxAgrFunc AFunc) const;
  TplxFormat* DisplayFormat() const { return FFormat.get(); }
  // Copied into the own format when it differs; the format reports the change.
  void SetDisplayFormat(const TplxFormat& Value) override;
  // The "field" element of the measures region in the layout document.
  void SaveToXML(TplxXMLItem& AItem) const override;
  // Slice fields are looked up by name; the rest goes through the setters.
  void LoadFromXML(const TplxXMLItem& AItem) override;

  // ---- source fields
  TplxMeasuresContainer* MeasuresContainer() const { return FMeasuresContainer; }
  TplxSliceField* SliceField() const { return FSliceField; }
  // The distinct field follows when it was the old slice field.
  void SetSliceField(TplxSliceField* Value);
  TplxSliceField* SliceFieldDistinct() const { return FSliceFieldDistinct; }
  void SetSliceFieldDistinct(TplxSliceField* Value);
  TplxSliceField* SliceFieldExtra() const { return FSliceFieldExtra; }
  void SetSliceFieldExtra(TplxSliceField* Value);

  // ---- aggregates; a change is a general change (the cells are recalculated)
  TplxAgrFunc AgrFunc() const { return FAgrFunc; }
  void SetAgrFunc(TplxAgrFunc Value);
  bool Distinct() const { return FDistinct; }
  void SetDistinct(bool Value);
  bool CalcAllCells() const { return FCalcAllCells; }
  void SetCalcAllCells(bool Value);
  bool UseDifferentAggForTotals() const { return FUseDifferentAggForTotals; }
  void SetUseDifferentAggForTotals(bool Value);
  TplxAgrFunc AgrFuncForTotals() const { return FAgrFuncForTotals; }
  void SetAgrFuncForTotals(TplxAgrFunc Value);
  bool DistinctForTotals() const { return FDistinctForTotals; }
  void SetDistinctForTotals(bool Value);
  bool CalcAllCellsForTotals() const { return FCalcAllCellsForTotals; }
  void SetCalcAllCellsForTotals(bool Value);
  bool CalcTotalsOnTotals() const { return FCalcTotalsOnTotals; }
  void SetCalcTotalsOnTotals(bool Value);
  bool UseXAxisTotalsAsBase() const { return FUseXAxisTotalsAsBase; }
  void SetUseXAxisTotalsAsBase(bool Value);
  TplxTotalsConflictResolve ConflictResolve() const { return FConflictResolve; }
  void SetConflictResolve(TplxTotalsConflictResolve Value);
  bool ChangeNullToZero() const { return FChangeNullToZero; }
  void SetChangeNullToZero(bool Value);

  // ---- scripts; every assignment is a general change, equal or not
  const std::string& ScriptFunction() const { return FScriptFunction; }
  void SetScriptFunction(const std::string& AName);
  std::int32_t ScriptOrder() const { return FScriptOrder; }
  void SetScriptOrder(std::int32_t AOrder);
  const std::string& FilterScriptFunction() const { return FFilterScriptFunction; }
  void SetFilterScriptFunction(const std::string& AName);
  const std::string& ScriptFunctionForTotals() const { return FScriptFunctionForTotals; }
  void SetScriptFunctionForTotals(const std::string& AName);
  std::int32_t ScriptOrderForTotals() const { return FScriptOrderForTotals; }
  void SetScriptOrderForTotals(std::int32_t AOrder);

  // ---- display
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TplxDisplayAs DisplayAs() const { return FDisplayAs; }
  // A rank mode chosen outside any other bracket computes the missing ranks.
  void SetDisplayAs(TplxDisplayAs Value);
  TplxTotalPosition DefaultTotalPosition() const { return FDefaultTotalPosition; }
  void SetDefaultTotalPosition(TplxTotalPosition Value);
  // Sizes of this measure's columns (measures on X) and rows (measures on
  // Y); 0 = the slice's default, and a value equal to it is stored as 0.
  std::int16_t Width() const { return FWidth; }
  void SetWidth(std::int16_t Value);
  std::int16_t Height() const { return FHeight; }
  void SetHeight(std::int16_t Value);
  TplxCustomHighlights* Highlights() const { return FHighlights.get(); }
  // Copies the rules into the measure's own collection; a change.
  void SetHighlights(const TplxCustomHighlights& AHighlights);

  // ---- queries
  bool GetCalculated() const { return ScriptFuncs.Contains(FAgrFunc); }
  bool GetCalculatedTotals() const { return ScriptFuncs.Contains(FAgrFuncForTotals); }
  // The measure keeps a record for every node pair.
  bool CreateAllCells() const;
  bool CreateAllCellsForTotals() const;
  // The total position of a level (-1: the grand total) of the column axis
  // (AXAxis) or the row axis; the default position while no calculation
  // holds tables.
  TplxTotalPosition GetTotalPositionByLevel(bool AXAxis, std::int16_t ALevelIndex) const;

  // ---- calculation support, in the order the calculation calls it
  // Total positions of every level of both axes.
  void CreateTotalPositionArray();
  // The properties of every level pair (passes are the calculation's).
  void CreateMeasurePropArrayS1();
  // The summaries over the level pairs, and the final tables when needed.
  void CreateMeasurePropArrayS2();
  void ClearRanks();
  void ClearCellHighlights();
  void ClearMeasurePropArray();
  void ClearTotalPositionArray();
  // The level pair's properties; levels from -1.
  const _plxMeasurePropInLevels& PropInLevels(std::int16_t ABaseLevel,
                                              std::int16_t ASecondLevel) const {
    return FMeasurePropInLevelsListArray[static_cast<std::size_t>(ABaseLevel + 1)]
                                        [static_cast<std::size_t>(ASecondLevel + 1)];
  }

  // The distinct field's value behind a unique-value index (median cells).
  plat::Variant GetUniqueValue(std::int32_t AIndex) const override;

  // ---- tables of the calculation, read and written by the calculation
  // [base level + 1][second level + 1]
  std::vector<std::vector<_plxMeasurePropInLevels>> FMeasurePropInLevelsListArray;
  // [level + 1] of the base and of the second axis
  std::vector<TplxTotalPosition> FTotalPositionsInLevelsListBase;
  std::vector<TplxTotalPosition> FTotalPositionsInLevelsListSecond;
  std::int32_t FPassCount = 0;
  std::vector<bool> FVarianceExistsArray;  // [pass]
  bool FVarianceExists = false;
  bool FFinalNeed = false;
  bool FRestrucNeed = false;
  bool FRestrucAdditionalNeed = false;
  const TplxScriptFunction* CachedFilterFunction = nullptr;
  bool FFilterScriptError = false;
  // The cells: [b + 1][s + 1][base node][position], and for additional total
  // k [b + 1][s + 1][k][base node][position].
  TplxMeasureCellTable<PplxMeasureValue> FMeasureCells;
  std::vector<TplxMeasureCellTable<PplxMeasureValue>> FAdditionalTotalsMeasureCellsBase;
  std::vector<TplxMeasureCellTable<PplxMeasureValue>> FAdditionalTotalsMeasureCellsSecond;
  // Ranks, extremes and percentiles of the finished cells, computed on demand.
  TplxMeasureCellTable<std::int32_t> FBaseRanks;
  TplxMeasureCellTable<std::int32_t> FSecondRanks;
  TplxMeasureCellTable<TplxMeasureCellHighlights> FCellHighlights;
  std::vector<double> FPercentiles;
  std::int32_t FPercentilesCount = 0;

 private:
  friend class TplxMeasuresContainer;  // detaches measures from a slice field that goes

  // The region of the fields container that shows the measures level.
  TplxRegionOfField PlacementRegion() const;
  // Store and report a general change when the value differs.
  template <class T>
  void SetGeneral(T& AStored, const T& AValue);
  void SetScriptText(std::string& AStored, const std::string& AValue);
  // Takes the filled format; its changes are changes of the measure from here on.
  void ListenToFormat(std::unique_ptr<TplxFormat> AFormat);

  TplxMeasuresContainer* FMeasuresContainer;
  TplxSliceField* FSliceField = nullptr;
  TplxSliceField* FSliceFieldDistinct = nullptr;
  TplxSliceField* FSliceFieldExtra = nullptr;
  TplxAgrFunc FAgrFunc = af_None;
  bool FDistinct = false;
  bool FCalcAllCells = false;
  std::string FScriptFunction;
  std::int32_t FScriptOrder = 0;
  std::string FFilterScriptFunction;
  TplxTotalPosition FDefaultTotalPosition = pltp_Before;
  bool FUseDifferentAggForTotals = false;
  TplxAgrFunc FAgrFuncForTotals = af_None;
  bool FDistinctForTotals = false;
  bool FCalcAllCellsForTotals = false;
  std::string FScriptFunctionForTotals;
  std::int32_t FScriptOrderForTotals = 0;
  bool FCalcTotalsOnTotals = false;
  bool FUseXAxisTotalsAsBase = false;
  TplxTotalsConflictResolve FConflictResolve = tcrEmptyValue;
  std::unique_ptr<TplxCustomHighlights> FHighlights;
  bool FVisible = false;
  TplxDisplayAs FDisplayAs = da_Value;
  std::int16_t FWidth = 0;
  std::int16_t FHeight = 0;
  bool FChangeNullToZero = false;
};

// The measures of a slice, in measure order.
class TplxMeasureFields : public TplxCommonFieldsOfRegion {
 public:
  using TplxCommonFieldsOfRegion::TplxCommonFieldsOfRegion;

  // No range check beyond the list's own.
  TplxMeasureField* Items(std::int32_t AIndex) const {
    return static_cast<TplxMeasureField*>(TplxCommonFieldsOfRegion::Items(AIndex));
  }
  TplxMeasureField* GetItem(std::int16_t AIndex) const { return Items(AIndex); }
  // The measures whose Visible is set.
  std::int16_t VisibleCount() const;
};

// The format of counts in a slice: its cube's format of whole numbers; none
// without a cube.
const TplxFormat* plxCountFormat(const TplxSlice* ASlice);
