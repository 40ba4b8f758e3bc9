#pragma once
// The state that the steps of one calculation of a slice's cells share
// (TplxMatrixCalculation: calculation.cpp runs them, the record feed, the
// totals folded from deeper cells, the formula passes and the final
// reduction each live in a file of their own), and what they read records
// with. Only those files include it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/cube/base/index.h"
#include "engine/cube/source/source_holder.h"
#include "engine/cube/values/unique_values.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/base/pass_plan.h"
#include "engine/slice/measures/measures_container.h"

// Complete in every file that includes this one (script/script_calls.h).
class TplxCalcScripts;

namespace plx_calc {

// The fold of one record's value into a cell: a number of a typed column
// (ATyped; AFilled false for Null) where the processor folds it as it stands,
// else the variant AVariant() gives.
template <class TVariant>
void FoldValue(TplxMeasureProcessorClass AProcessor, PplxMeasureValue ACell, bool ATyped,
               bool AFilled, double ANumber, TVariant&& AVariant, std::int32_t AStep,
               std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) {
  if (ATyped && AProcessor->FoldNumber(ACell, AFilled, ANumber, AStep)) return;
  AProcessor->FuncValues(ACell, AVariant(), false, AStep, AIndexValue, AMeasureField);
}

// The values of a measure's field as a typed column: a master field of
// doubles, read straight from the dictionary node that the row store points
// at (one read per record, no variant). Other fields are read as variants.
struct TNumberColumn {
  const TplxSourceHolder* Rows = nullptr;  // none: not a column of numbers
  std::int32_t Cell = 0;
  const TplxCommonUV* Null = nullptr;

  explicit operator bool() const { return Rows != nullptr; }
  // The node of the record; its Index is the dictionary position.
  const TplxCommonUV* Node(std::int32_t ARow) const { return *Entry(ARow); }
  // Where the row store holds it.
  const TplxCommonUV* const* Entry(std::int32_t ARow) const {
    return Rows->GetSourceRec(ARow) + Cell;
  }
  // False for Null; otherwise AValue gets the number.
  bool Read(const TplxCommonUV* ANode, double& AValue) const {
    if (ANode == Null) return false;
    AValue = static_cast<const TplxDoubleUV*>(ANode)->Value;
    return true;
  }

  // The column of a field, or none: the field's value as a variant is then
  // anything but the Double or Null this column gives.
  static TNumberColumn Of(const TplxSliceField* AField);
};

}  // namespace plx_calc

// The state that the steps of one CreateMatrix share. The calculation fills
// the cells of the measures of AMeasures over AMatrix, laid out on its axes
// and cleared but for the kept leaves, and tells the formulas' readers
// through AFormulas which formula cells are still to come.
class TplxMatrixCalculation {
 public:
  TplxMatrixCalculation(TplxMeasuresContainer& AMeasures, TplxCellMatrix& AMatrix,
                        TplxFormulaProgress& AFormulas)
      : C(AMeasures), X(AMatrix), F(AFormulas) {}
  // False when an axis has no cells: nothing is calculated.
  bool Run();

 private:
  // Measure indexes per level pair, [b + 1][s + 1], in measure order.
  using TFuncsOfLevels = std::vector<std::vector<std::vector<std::int16_t>>>;

  _plxMeasurePropInLevels& Prop(std::int16_t AMeasure, std::int16_t b, std::int16_t s) const {
    return C.GetMeasure(AMeasure)->FMeasurePropInLevelsListArray[ToIndex(b + 1)][ToIndex(s + 1)];
  }
  std::int32_t BaseParent(std::int16_t ALevel, std::int32_t AIndex) const {
    return X.Base()->AxisTree(ALevel).Nodes[ToIndex(AIndex)].IndParent;
  }
  std::int32_t SecondParent(std::int16_t ALevel, std::int32_t AIndex) const {
    return X.Second()->AxisTree(ALevel).Nodes[ToIndex(AIndex)].IndParent;
  }

  // The cells of a measure's additional totals on a level pair, [base node]
  // [position]: AFunc(aggregate, table) for those of base level b (unless
  // it is the deepest), then for those of second level s.
  template <class TFunc>
  void ForEachAdditionalTotal(TplxMeasureField& AMeasure, std::int16_t b, std::int16_t s,
                              TFunc&& AFunc) const {
    if (b < NB - 1) {
      const std::vector<TplxAgrFunc>& funcs = X.BaseAdditionalTotals()[ToIndex(b + 1)];
      auto& tables = AMeasure.FAdditionalTotalsMeasureCellsBase[ToIndex(b + 1)][ToIndex(s + 1)];
      for (std::size_t k = 0; k < funcs.size(); ++k) AFunc(funcs[k], tables[k]);
    }
    if (s < NS - 1) {
      const std::vector<TplxAgrFunc>& funcs = X.SecondAdditionalTotals()[ToIndex(s + 1)];
      auto& tables = AMeasure.FAdditionalTotalsMeasureCellsSecond[ToIndex(b + 1)][ToIndex(s + 1)];
      for (std::size_t k = 0; k < funcs.size(); ++k) AFunc(funcs[k], tables[k]);
    }
  }

  void SaveAdditionalTotals();
  void AssignPasses();
  void Summarise();
  // False when the leaves were read; true when those of the last
  // calculation stand (its axes and records are these).
  bool ReadLeaves();
  void BuildPassTables();
  // The cells of every measure, reckoned against the memory limit first.
  void CreateCells();
  // Pass 0: every good record into its leaf cell and every total above it.
  void MainProc();
  // What the record feed does at the cells of one level pair for one measure,
  // worked out once per step.
  struct TFeed {
    struct TTotal {
      TplxMeasureProcessorClass Processor = nullptr;
      std::vector<std::vector<PplxMeasureValue>>* Cells = nullptr;  // [base node][position]
      bool Pair = false;                                            // value and weight
    };
    std::int16_t Measure = 0;
    TplxMeasureField* Field = nullptr;
    TplxMeasureProcessorClass Processor = nullptr;
    std::vector<std::vector<PplxMeasureValue>>* Cells = nullptr;
    bool AllCells = false;
    bool Main = false;       // the main cell takes part in this step
    bool Pair = false;       // value and weight
    bool Detail = false;     // a formula-detail value
    bool FromField = false;  // the record's value, else the integer 1
    std::vector<TTotal> Totals;
  };
  // The feeds of the current step, per level pair.
  void PlanFeeds();
  // What the records are read for in this step: the pairs with feeds, the
  // measures that read a field, how each reads it, and those with a record
  // filter. False when no measure takes the records.
  bool PlanReading();
  // Every good record in record order into the cells of FFedPairs (but for
  // the leaf cells when ALeavesFed: the parallel feed took them).
  void FeedRecords(bool ALeavesFed);
  void ReadRecord(std::int16_t AMeasure, std::int32_t AAbsIndex);
  // The leaf pair's feeds of this step on every core the slice allows, when
  // each of them folds plain values into its own cell; false (nothing fed)
  // otherwise. Every thread owns a range of leaves and takes the records of
  // its leaves (sorted out beforehand) in record order, so every cell takes its records
  // in the order one thread would: the cells are the same to the last bit
  // whatever the number of threads.
  bool FeedLeavesInParallel();
  // ASparse: the cell's position in a sparse list when known, else -2.
  void FeedCell(std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is,
                std::int32_t ASparse);
  // The current record's value of measure m into ACell through AProcessor,
  // with its weight where APair.
  void FoldRecord(TplxMeasureProcessorClass AProcessor, bool APair, PplxMeasureValue ACell,
                  std::int16_t m, TplxMeasureField* AField);
  // Step 1 feeds only the variance kinds (their sums, for the means).
  bool StepFeeds(TplxAgrFunc AAgrFunc) const {
    return AStep == 2 || VarianceFuncs.Contains(AAgrFunc);
  }
  // The script function of a measure's record filter: true when the
  // current record counts.
  bool Calculate_Filter(TplxMeasureField& AMeasure);
  void PrepareVariance();
  // Passes 1 and above: totals from the final values one level deeper.
  void MainProcTotals();
  // Feeds the values of the cells of (bS, sS) into their parents at (b, s)
  // through ATarget, and with AAdditionalTotals into the parents'
  // additional totals.
  // How a total takes the cells of its parts: their final values, or the
  // state of a mean or of a variance kind (its step 1 sums, its step 2 squares).
  enum class TMerge { Values, Mean, VarianceSums, VarianceSquares };
  void FoldFromSource(std::int16_t AMeasure, std::int16_t b, std::int16_t s, std::int16_t bS,
                      std::int16_t sS, TplxMeasureProcessorClass ATarget, bool AAdditionalTotals,
                      TMerge AMerge = TMerge::Values);
  // The source cells of base node j, into their parents of target base node ib.
  void FoldSourceRow(std::int16_t AMeasure, std::int16_t b, std::int16_t s, std::int16_t bS,
                     std::int16_t sS, TplxMeasureProcessorClass ATarget, bool AAdditionalTotals,
                     TMerge AMerge, std::size_t j, std::int32_t ib);
  // The direction a total of pass 0 is folded from its deeper cells (0: the
  // base axis, 1: the second axis), -1 when it takes the records.
  std::int16_t DecomposedSource(std::int16_t AMeasure, std::int16_t b, std::int16_t s) const;
  void FoldDecomposed();
  // The formula passes: the final formula-detail call of every cell (pass
  // 0), the formula cells of the current pass (in pass 0 also passed on to
  // the totals above them that another aggregate computes), and the
  // additional-total formulas (after the last pass).
  void MainProcFormulasDetailFinal();
  void MainProcFormulas();
  void TESTProcessCalcFunc(bool ATowardsBase, std::int16_t b, std::int16_t s, std::int32_t ib,
                           std::int32_t is, std::int16_t AMeasure, const plat::Variant& AValue);
  void MainProcAdditionalFormulas();
  // AVisit(index in the second level, position) for every position of the
  // list of base node ib on (b, s): every second node when the list is dense
  // or ACreateAllCells, else every entry.
  template <class TVisit>
  void ForEachPosition(std::int16_t b, std::int16_t s, std::int32_t ib, bool ACreateAllCells,
                       TVisit&& AVisit) const;
  // AVisit(measure index, measure, level property, b, s, ib, is, cell) for
  // every cell of the measures of ATable whose aggregate is AAgrFunc there.
  template <class TVisit>
  void ForEachScriptCell(const TFuncsOfLevels& ATable, TplxAgrFunc AAgrFunc, TVisit&& AVisit);
  void Final();

  TplxMeasuresContainer& C;
  TplxCellMatrix& X;
  TplxFormulaProgress& F;
  std::int16_t NB = 0;
  std::int16_t NS = 0;
  std::int16_t M = 0;
  std::int32_t APassCount = 1;
  std::vector<bool> AVarianceExistsArray;
  bool AFinalNeed = false;
  bool ARestrucNeed = false;
  // Which formula passes a calculation needs; they run once scripts are bound.
  bool AFormulaNeed = false;
  bool AFormulaDetailNeed = false;
  bool AAdditionalFormulaNeed = false;
  bool AAdditionalFormulaDetailNeed = false;
  bool AExistsCreateAllCells = false;
  // Some level has a variance kind among its additional totals: every pass
  // then runs the mean-gathering step for them.
  bool AAdditionalVarianceNeed = false;
  // [pass]
  std::vector<TFuncsOfLevels> AFuncsOfPass;
  std::int32_t APass = 0;
  std::int32_t AStep = 2;
  const TFuncsOfLevels* AFuncsOfLevels = nullptr;
  // What the leaves were read under.
  TplxKeptLeaves::TKey FLeavesKey;
  // Per fed record: the leaves, the absolute record index and the position
  // in the leaf's deepest list (the matrix's).
  const TplxRecordIndexes& FBaseLeaves = X.BaseLeaves();
  const TplxRecordIndexes& FSecondLeaves = X.SecondLeaves();
  const TplxRecordIndexes& FAbsIndexes = X.RecordIndexes();
  const TplxRecordIndexes& FLeafPositions = X.RecordPositions();
  // Per measure, for the current record.
  std::vector<plat::Variant> AVariantArray;
  std::vector<plat::Variant> AVariantArray2;
  std::vector<std::int32_t> ATempValueArray;
  std::vector<char> ACalcRowArray;
  std::vector<std::vector<std::vector<TFeed>>> FFeeds;  // [b + 1][s + 1]
  // Of the current step: the level pairs with feeds (deepest first), the
  // measures that read a field of the record, and those with a filter.
  std::vector<std::pair<std::int16_t, std::int16_t>> FFedPairs;
  std::vector<std::int16_t> FReading;
  std::vector<std::int16_t> FFiltered;
  std::vector<char> FNeedsWeight;  // [measure]
  std::vector<char> FCurrency;     // [measure]: over a currency field
  std::vector<char> FMedian;       // [measure]: a median takes records
  // [measure]: the typed column the measure's field is read from, and for
  // the current record its value (FFilled false: Null); the variant in
  // AVariantArray is made from these only where a fold needs it
  // (FVariantMade).
  std::vector<plx_calc::TNumberColumn> FColumns;
  std::vector<double> FNumbers;
  std::vector<char> FFilled;
  std::vector<char> FVariantMade;
  // The variant of the current record's value of measure m.
  const plat::Variant& RecordValue(std::int16_t m) {
    if (FColumns[ToIndex(m)] && !FVariantMade[ToIndex(m)]) {
      AVariantArray[ToIndex(m)] =
          FFilled[ToIndex(m)] ? plat::Variant(FNumbers[ToIndex(m)]) : plat::Variant::Null();
      FVariantMade[ToIndex(m)] = 1;
    }
    return AVariantArray[ToIndex(m)];
  }
  // Per measure, for the current record: the unique-value index of the
  // measure's own field (what a median orders).
  std::vector<std::int32_t> AFieldIndexArray;
  std::int32_t AGoodRecIndex = 0;
  std::unique_ptr<TplxCalcScripts> FScripts;
  // The formula measures reported for reading an unfinished formula cell.
  std::set<std::int16_t> FUnfinishedReported;
};
