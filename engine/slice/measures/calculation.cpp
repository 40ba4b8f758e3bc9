// The calculation of a slice's cells (CreateMatrix): the base and second
// axis, the passes each measure needs, the matrix shape and its detail
// records, the record feed of pass 0 with its variance pre-step, the passes
// that compute totals from deeper totals, and the final reduction to plain
// values.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <set>
#include <system_error>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/source/source_holder.h"
#include "engine/cube/values/unique_values.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/script/script_calls.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"
#include "platform/rtl/memory_budget.h"

namespace {

using TIndex = std::size_t;

constexpr TIndex At(std::int32_t AIndex) {
  return static_cast<TIndex>(AIndex);
}

bool IsMedian(TplxMeasureProcessorClass AProcessor) {
  return AProcessor == cplMeasureProcessorMap[false][af_Median] ||
         AProcessor == cplMeasureProcessorMap[true][af_Median];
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
  static TNumberColumn Of(const TplxSliceField* AField) {
    TNumberColumn column;
    const auto* sliceField = dynamic_cast<const TplxCommonSliceCubeField*>(AField);
    if (sliceField == nullptr) return column;
    const auto* field = dynamic_cast<const TplxCommonUVField*>(sliceField->CubeField());
    if (field == nullptr || field->Level() != 0 || field->UniqueValues() == nullptr) return column;
    const TplxBaseUniqueValues& values = *field->UniqueValues();
    const TplxDataTypeProcessor* processor = values.DataTypeProcessor();
    if (processor == nullptr || &processor->ClassType() != &cplProcessorMap(pldt_Double) ||
        processor->Owner() != &values)
      return column;
    column.Rows = field->Cube()->SourceHolder();
    column.Cell = field->Index();
    column.Null = values.NullValue();
    return column;
  }
};

}  // namespace

// The state that the steps of one CreateMatrix share.
class TplxMatrixCalculation {
 public:
  explicit TplxMatrixCalculation(TplxMeasuresContainer& AContainer) : C(AContainer) {}
  void Run();

 private:
  // Measure indexes per level pair, [b + 1][s + 1], in measure order.
  using TFuncsOfLevels = std::vector<std::vector<std::vector<std::int16_t>>>;

  _plxMeasurePropInLevels& Prop(std::int16_t AMeasure, std::int16_t b, std::int16_t s) const {
    return C.GetMeasure(AMeasure)->FMeasurePropInLevelsListArray[At(b + 1)][At(s + 1)];
  }
  std::int32_t BaseParent(std::int16_t ALevel, std::int32_t AIndex) const {
    return C.FBaseContainer->AxisTree(ALevel).Nodes[At(AIndex)].IndParent;
  }
  std::int32_t SecondParent(std::int16_t ALevel, std::int32_t AIndex) const {
    return C.FSecondContainer->AxisTree(ALevel).Nodes[At(AIndex)].IndParent;
  }

  // The cells of a measure's additional totals on a level pair, [base node]
  // [position]: AFunc(aggregate, table) for those of base level b (unless
  // it is the deepest), then for those of second level s.
  template <class TFunc>
  void ForEachAdditionalTotal(TplxMeasureField& AMeasure, std::int16_t b, std::int16_t s,
                              TFunc&& AFunc) const {
    if (b < NB - 1) {
      const std::vector<TplxAgrFunc>& funcs = C.FSaveAdditionalTotalsBaseLevels[At(b + 1)];
      auto& tables = AMeasure.FAdditionalTotalsMeasureCellsBase[At(b + 1)][At(s + 1)];
      for (std::size_t k = 0; k < funcs.size(); ++k) AFunc(funcs[k], tables[k]);
    }
    if (s < NS - 1) {
      const std::vector<TplxAgrFunc>& funcs = C.FSaveAdditionalTotalsSecondLevels[At(s + 1)];
      auto& tables = AMeasure.FAdditionalTotalsMeasureCellsSecond[At(b + 1)][At(s + 1)];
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
  // The position of leaf cell (ib, is) in its list (-1: none).
  std::int32_t LeafPosition(std::int32_t ib, std::int32_t is) const;
  // FLeafPositions, unless they are there.
  void PositionRecords();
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
  // Per fed record: the leaves and the absolute record index (kept by the
  // container for its detail-record index).
  TplxRecordIndexes& FBaseLeaves = C.FLeafBase;
  TplxRecordIndexes& FSecondLeaves = C.FLeafSecond;
  TplxRecordIndexes& FAbsIndexes = C.FLeafAbs;
  TplxRecordIndexes& FLeafPositions = C.FLeafPositions;  // in the leaf's deepest list
  // Per measure, for the current record.
  std::vector<plat::Variant> AVariantArray;
  std::vector<plat::Variant> AVariantArray2;
  std::vector<std::int32_t> ATempValueArray;
  std::vector<char> ACalcRowArray;
  std::vector<std::vector<std::vector<TFeed>>> FFeeds;  // [b + 1][s + 1]
  std::vector<char> FNeedsWeight;                       // [measure]
  std::vector<char> FCurrency;                          // [measure]: over a currency field
  std::vector<char> FMedian;                            // [measure]: a median takes records
  // [measure]: the typed column the measure's field is read from, and for
  // the current record its value (FFilled false: Null); the variant in
  // AVariantArray is made from these only where a fold needs it
  // (FVariantMade).
  std::vector<TNumberColumn> FColumns;
  std::vector<double> FNumbers;
  std::vector<char> FFilled;
  std::vector<char> FVariantMade;
  // The variant of the current record's value of measure m.
  const plat::Variant& RecordValue(std::int16_t m) {
    if (FColumns[At(m)] && !FVariantMade[At(m)]) {
      AVariantArray[At(m)] =
          FFilled[At(m)] ? plat::Variant(FNumbers[At(m)]) : plat::Variant::Null();
      FVariantMade[At(m)] = 1;
    }
    return AVariantArray[At(m)];
  }
  // Per measure, for the current record: the unique-value index of the
  // measure's own field (what a median orders).
  std::vector<std::int32_t> AFieldIndexArray;
  std::int32_t AGoodRecIndex = 0;
  std::unique_ptr<TplxCalcScripts> FScripts;
  // The formula measures reported for reading an unfinished formula cell.
  std::set<std::int16_t> FUnfinishedReported;
};

void TplxMeasuresContainer::CreateMatrix() {
  RefuseWhileCalculating();
  struct TCalculating {
    bool& Flag;
    explicit TCalculating(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TCalculating() { Flag = false; }
  } calculating(FCalculating);
  TplxMatrixCalculation calculation(*this);
  try {
    calculation.Run();
  } catch (const plat::EServerBusy&) {
    // The server's other requests hold the memory: it says so itself.
    Clear();
    throw;
  } catch (const std::bad_alloc&) {
    Clear();
    RaiseplError(explError, {"Not enough memory for the cells of the slice"});
  } catch (...) {
    // No half-built matrix stays behind.
    Clear();
    throw;
  }
}

void TplxMatrixCalculation::Run() {
  C.FKeepLeaves = true;
  C.Clear();
  C.FKeepLeaves = false;
  C.FIsCleared = false;
  C.FFinalized = false;
  // Script objects and their caches start afresh; the script compiles on
  // first use, and only when it changed.
  FScripts = std::make_unique<TplxCalcScripts>(C);
  C.FSaveCountMeasures = C.GetCount();
  M = C.FSaveCountMeasures;
  TplxSlice* slice = C.FSlice;
  TplxAxisContainer* x = slice->XAxisContainer();
  TplxAxisContainer* y = slice->YAxisContainer();
  C.FBaseAxisIsX = x->CellsCount() < y->CellsCount();
  C.FBaseContainer = C.FBaseAxisIsX ? x : y;
  C.FSecondContainer = C.FBaseAxisIsX ? y : x;
  SaveAdditionalTotals();
  NB = C.FSaveCountBaseLevels;
  NS = C.FSaveCountSecondLevels;
  C.FCount = C.FBaseContainer->CellsCount();
  C.FSecondCount = C.FSecondContainer->CellsCount();
  if (C.FCount == 0 || C.FSecondCount == 0) return;

  AVarianceExistsArray.assign(1, false);
  for (std::int16_t m = 0; m < M; ++m) C.GetMeasure(m)->CreateMeasurePropArrayS1();
  AssignPasses();
  Summarise();
  // A call that is told to stop ends between the passes over the records.
  plat::CheckCancelled();
  const bool kept = ReadLeaves();
  plat::CheckCancelled();
  C.CreateCells(kept);
  // Each record's position in its leaf's list (-1: none): on several
  // threads in the parts' order, in record order when a feed asks for it.
  if (!kept) {
    FLeafPositions.clear();
    TplxMeasuresContainer::TLeafParts& parts = C.FLeafParts;
    if (parts.Count() == 0) {
      PositionRecords();
    } else {
      plxRunPartsOn(parts.Count(),
                    plxRecordThreads(*slice, static_cast<std::int64_t>(FBaseLeaves.size())),
                    [&](std::size_t APart) {
                      for (auto i = static_cast<std::size_t>(parts.Starts[APart]);
                           i < static_cast<std::size_t>(parts.Starts[APart + 1]); ++i)
                        parts.Positions[i] = LeafPosition(parts.Base[i], parts.Second[i]);
                    });
    }
  }
  BuildPassTables();
  // The unique-value sets grow with the records: they share the matrix's limit.
  C.FMemoryBudget.Limit = plxMatrixMemoryLimit();
  C.FMemoryBudget.Used = C.FMatrixBytes;
  for (std::int16_t m = 0; m < M; ++m)
    if (C.GetMeasure(m)->FFinalNeed) C.GetMeasure(m)->SetMemoryBudget(&C.FMemoryBudget);

  for (APass = 0; APass < APassCount; ++APass) {
    AFuncsOfLevels = &AFuncsOfPass[At(APass)];
    const bool variance = AVarianceExistsArray[At(APass)] || AAdditionalVarianceNeed;
    for (AStep = variance ? 1 : 2; AStep <= 2; ++AStep) {
      plat::CheckCancelled();
      if (APass == 0) {
        MainProc();
        FoldDecomposed();
      } else
        MainProcTotals();
      if (AStep == 1) PrepareVariance();
    }
    AStep = 2;
    if (APass == 0 && (AFormulaDetailNeed || AAdditionalFormulaDetailNeed))
      MainProcFormulasDetailFinal();
    if (AFormulaNeed || (APass > 0 && AAdditionalFormulaNeed)) MainProcFormulas();
    if (AAdditionalFormulaNeed && APass == APassCount - 1) MainProcAdditionalFormulas();
  }
  if (AFinalNeed || ARestrucNeed) Final();
  C.FFinalized = true;
  // The leaves serve the next calculation while the axes and records stay,
  // unless top-N rules choose the records, or the cell flags would take
  // more memory than a table of the leaves.
  C.FLeavesKept =
      !C.FLeavesOwed && slice->TopNs()->ActiveCount() == 0 &&
      C.FPresence.size() * sizeof(std::uint64_t) <= FBaseLeaves.size() * sizeof(std::int32_t);
  if (!C.FLeavesKept) {
    std::vector<std::uint64_t>().swap(C.FPresence);
    C.FLeafParts = {};
  }
  AFuncsOfPass.clear();
  for (std::int16_t m = 0; m < M; ++m)
    if (da_Ranks.Contains(C.GetMeasure(m)->DisplayAs())) C.CalcRank(m);
}

std::int32_t TplxMatrixCalculation::LeafPosition(std::int32_t ib, std::int32_t is) const {
  return C.CellPosition(static_cast<std::int16_t>(NB - 1), static_cast<std::int16_t>(NS - 1), ib,
                        is, -1);
}

void TplxMatrixCalculation::PositionRecords() {
  if (FLeafPositions.size() == FBaseLeaves.size()) return;
  FLeafPositions.resize(FBaseLeaves.size());
  plxRunRanges(static_cast<std::int64_t>(FBaseLeaves.size()),
               plxRecordThreads(*C.FSlice, static_cast<std::int64_t>(FBaseLeaves.size())),
               [&](std::int64_t AFrom, std::int64_t ATo) {
                 for (auto r = static_cast<std::size_t>(AFrom); r < static_cast<std::size_t>(ATo);
                      ++r)
                   FLeafPositions[r] = LeafPosition(FBaseLeaves[r], FSecondLeaves[r]);
               });
}

void TplxMatrixCalculation::SaveAdditionalTotals() {
  for (TplxAxisContainer* axis : {C.FBaseContainer, C.FSecondContainer}) {
    axis->FAdditionalGrandTotalScriptError = false;
    axis->CachedAdditionalGrandTotalScriptFunction = nullptr;
    for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i) {
      TplxAxisField* field = axis->Fields()->Items(i);
      field->FAdditionalTotalScriptError = false;
      field->CachedAdditionalTotalScriptFunction = nullptr;
    }
  }
  C.SaveLevels();
  for (const auto* levels :
       {&C.FSaveAdditionalTotalsBaseLevels, &C.FSaveAdditionalTotalsSecondLevels}) {
    for (const std::vector<TplxAgrFunc>& level : *levels) {
      for (TplxAgrFunc f : level) {
        AAdditionalFormulaNeed = AAdditionalFormulaNeed || f == af_Formula;
        AAdditionalFormulaDetailNeed = AAdditionalFormulaDetailNeed || f == af_FormulaDetail;
      }
    }
  }
  // Only levels above the deepest of their axis have additional-total cells.
  auto variance = [](const std::vector<std::vector<TplxAgrFunc>>& ALevels) {
    for (std::size_t l = 0; l + 1 < ALevels.size(); ++l)
      for (TplxAgrFunc f : ALevels[l])
        if (VarianceFuncs.Contains(f)) return true;
    return false;
  };
  AAdditionalVarianceNeed =
      variance(C.FSaveAdditionalTotalsBaseLevels) || variance(C.FSaveAdditionalTotalsSecondLevels);
}

// Deeper level pairs first: a total computed from totals is one pass after
// its source pair.
void TplxMatrixCalculation::AssignPasses() {
  for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b) {
    for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s) {
      std::int32_t q = 0;
      bool formula = false;
      for (std::int16_t m = 0; m < M; ++m) {
        _plxMeasurePropInLevels& p = Prop(m, b, s);
        TplxMeasureField* measure = C.GetMeasure(m);
        formula = formula || p.AgrFunc == af_Formula;
        AExistsCreateAllCells = AExistsCreateAllCells || p.CreateAllCells;
        AFormulaDetailNeed = AFormulaDetailNeed || p.AgrFunc == af_FormulaDetail;
        if (!p.UseTotalToCalc) continue;
        const _plxMeasurePropInLevels& source = p.UseTotalOfBaseAxis
                                                    ? Prop(m, static_cast<std::int16_t>(b + 1), s)
                                                    : Prop(m, b, static_cast<std::int16_t>(s + 1));
        p.Pass = source.Pass + 1;
        q = std::max(q, p.Pass);
        measure->FPassCount = std::max(measure->FPassCount, p.Pass);
      }
      // A formula sees every other measure of its cell final.
      if (formula && q > 0) {
        for (std::int16_t m = 0; m < M; ++m) {
          _plxMeasurePropInLevels& p = Prop(m, b, s);
          if (p.AgrFunc != af_Formula) continue;
          p.Pass = std::max(p.Pass, q);
          C.GetMeasure(m)->FPassCount = std::max(C.GetMeasure(m)->FPassCount, p.Pass);
        }
      }
      AFormulaNeed = AFormulaNeed || formula;
    }
  }
}

void TplxMatrixCalculation::Summarise() {
  for (std::int16_t m = 0; m < M; ++m) {
    TplxMeasureField* measure = C.GetMeasure(m);
    measure->FFilterScriptError = false;
    measure->CachedFilterFunction = nullptr;
    measure->CreateMeasurePropArrayS2();
    measure->CreateTotalPositionArray();
    if (measure->FPassCount > APassCount) APassCount = measure->FPassCount;
    AVarianceExistsArray.resize(At(APassCount), false);
    for (std::size_t j = 0; j < measure->FVarianceExistsArray.size(); ++j)
      if (measure->FVarianceExistsArray[j]) AVarianceExistsArray[j] = true;
    AFinalNeed = AFinalNeed || measure->FFinalNeed;
    ARestrucNeed = ARestrucNeed || measure->FRestrucNeed || measure->FRestrucAdditionalNeed;
  }
}

bool TplxMatrixCalculation::ReadLeaves() {
  TplxSlice* slice = C.FSlice;
  const TplxFilterManager* manager = slice->FilterManager();
  const TplxTopNs* topNs = slice->TopNs();
  const TplxAxisContainer& base = *C.FBaseContainer;
  const TplxAxisContainer& second = *C.FSecondContainer;
  const TplxRecordIndexes& baseLeaves = base.AxisSourceTree()->RecordLeaves();
  const TplxRecordIndexes& secondLeaves = second.AxisSourceTree()->RecordLeaves();
  std::int32_t count = manager != nullptr ? topNs->GetGoodTopNRecCount() : 0;
  // Both axes were ordered over the same good records; never read past
  // either. An axis without fields has every record in its grand total.
  for (const TplxAxisContainer* axis : {&base, &second})
    count = std::min(count,
                     axis->GetLevelCount() > 0
                         ? static_cast<std::int32_t>(axis->AxisSourceTree()->RecordLeaves().size())
                         : axis->AxisSourceTree()->GoodRecordCount());
  C.FSaveGoodRecCount = std::max(count, 0);
  const TplxMeasuresContainer::TLeavesKey key{
      base.RecordsTick(), second.RecordsTick(), C.FBaseAxisIsX, C.FSaveGoodRecCount, NB, NS};
  if (C.FLeavesKept && key == C.FLeavesKey) return true;
  C.FLeavesKept = false;
  C.FLeavesKey = key;
  const std::int32_t threads = plxRecordThreads(*slice, C.FSaveGoodRecCount);
  // The empty layout (no fields, no measures): the leaves are all the grand
  // total, read when the detail records are first asked for.
  C.FLeavesOwed = M == 0 && NB == 0 && NS == 0;
  if (C.FLeavesOwed) return false;
  C.ReadLeaves(NB > 0 ? &baseLeaves : nullptr, NS > 0 ? &secondLeaves : nullptr);
  if (NB == 0 && NS == 0) return false;
  C.SortLeavesIntoParts(threads);
  return false;
}

// Each measure, level pair by level pair from the deepest, joins the list
// of the pass its pair is computed in.
void TplxMatrixCalculation::BuildPassTables() {
  AFuncsOfPass.assign(
      At(APassCount),
      TFuncsOfLevels(At(NB) + 1, std::vector<std::vector<std::int16_t>>(At(NS) + 1)));
  for (std::int16_t m = 0; m < M; ++m)
    for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b)
      for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s)
        AFuncsOfPass[At(Prop(m, b, s).Pass)][At(b + 1)][At(s + 1)].push_back(m);
}

// ---------------------------------------------------------------- pass 0

void TplxMatrixCalculation::ReadRecord(std::int16_t AMeasure, std::int32_t AAbsIndex) {
  const TplxMeasureField& m = *C.GetMeasure(AMeasure);
  plat::Variant& value = AVariantArray[At(AMeasure)];
  std::int32_t& index = ATempValueArray[At(AMeasure)];
  const TplxSliceField* field = m.SliceField();
  const TplxSliceField* distinct = m.SliceFieldDistinct();
  const TplxSliceField* extra = m.SliceFieldExtra();
  if (field != nullptr) {
    if (const TNumberColumn& column = FColumns[At(AMeasure)]) {
      const TplxCommonUV* node = column.Node(AAbsIndex);
      FFilled[At(AMeasure)] = column.Read(node, FNumbers[At(AMeasure)]) ? 1 : 0;
      FVariantMade[At(AMeasure)] = 0;
      if (field == distinct) {
        index = node->Index;
        AFieldIndexArray[At(AMeasure)] = index;
      } else {
        index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
      }
      return;
    }
    if (field == distinct) {
      index = field->GetUVIndexAndVariantFromRec(AAbsIndex, value);
      AFieldIndexArray[At(AMeasure)] = index;
    } else {
      index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
      // A median orders the values of the measure's own field.
      if (FMedian[At(AMeasure)])
        AFieldIndexArray[At(AMeasure)] = field->GetUVIndexAndVariantFromRec(AAbsIndex, value);
      else
        value = field->GetUVValueFromRec(AAbsIndex);
    }
    // The values of a currency field are summed in its exact units.
    if (FCurrency[At(AMeasure)] && value.Type() == plat::VarType::Double &&
        std::isfinite(value.AsDouble())) {
      try {
        value = plat::Variant(value.AsCurrency());
      } catch (const plat::Error&) {
        // beyond the currency range: the double goes on
      }
    }
    // The weight only where a weighted mean takes it.
    if (!FNeedsWeight[At(AMeasure)]) return;
    if (extra == field)
      AVariantArray2[At(AMeasure)] = value;
    else
      AVariantArray2[At(AMeasure)] =
          extra != nullptr ? extra->GetUVValueFromRec(AAbsIndex) : plat::Variant();
  } else {
    // The value stays the integer 1 and the weight 0.
    index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
  }
}

bool TplxMatrixCalculation::Calculate_Filter(TplxMeasureField& AMeasure) {
  return FScripts->Calculate_Filter(AMeasure, FAbsIndexes[At(AGoodRecIndex)]);
}

void TplxMatrixCalculation::PlanFeeds() {
  FFeeds.assign(At(NB) + 1, std::vector<std::vector<TFeed>>(At(NS) + 1));
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      for (std::int16_t m = 0; m < M; ++m) {
        TplxMeasureField& measure = *C.GetMeasure(m);
        const _plxMeasurePropInLevels& p = Prop(m, b, s);
        // A pair of a later pass takes no records, but for its additional
        // medians and unique values.
        const bool inPass = p.Pass == APass;
        const bool field = measure.SliceField() != nullptr;
        // A formula without a source field gets its values from its script only.
        if (!field && measure.AgrFunc() == af_Formula) continue;
        TFeed feed;
        feed.Measure = m;
        feed.Field = &measure;
        feed.Processor = p.MeasureProcessorClass;
        feed.Cells = &measure.FMeasureCells[At(b + 1)][At(s + 1)];
        feed.AllCells = p.CreateAllCells;
        feed.Main = inPass && StepFeeds(p.AgrFunc) && DecomposedSource(m, b, s) < 0;
        feed.Detail = p.AgrFunc == af_FormulaDetail;
        feed.Pair = field && ExtraFuncs.Contains(p.AgrFunc);
        feed.FromField = field;
        ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
          if (ScriptFuncs.Contains(f) || !StepFeeds(f)) return;
          if (!inPass && !FinalFuncs.Contains(f)) return;
          feed.Totals.push_back(
              {cplMeasureProcessorMap[false][f], &ATable, field && ExtraFuncs.Contains(f)});
        });
        if (feed.Main || !feed.Totals.empty())
          FFeeds[At(b + 1)][At(s + 1)].push_back(std::move(feed));
      }
    }
  }
}

void TplxMatrixCalculation::MainProc() {
  if (M == 0) return;
  PlanFeeds();
  // Only the measures that take part in this step read the records.
  std::vector<char> seen(At(M), 0);
  for (const auto& row : FFeeds)
    for (const auto& feeds : row)
      for (const TFeed& feed : feeds) seen[At(feed.Measure)] = 1;
  FNeedsWeight.assign(At(M), 0);
  std::vector<std::pair<std::int16_t, std::int16_t>> pairs;  // the pairs with feeds
  for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b) {
    for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s) {
      const std::vector<TFeed>& feeds = FFeeds[At(b + 1)][At(s + 1)];
      if (!feeds.empty()) pairs.emplace_back(b, s);
      for (const TFeed& feed : feeds) {
        bool pair = feed.Pair;
        for (const TFeed::TTotal& total : feed.Totals) pair = pair || total.Pair;
        if (pair) FNeedsWeight[At(feed.Measure)] = 1;
      }
    }
  }
  std::vector<std::int16_t> reading;
  for (std::int16_t m = 0; m < M; ++m) {
    if (!seen[At(m)]) continue;
    const TplxMeasureField& measure = *C.GetMeasure(m);
    if (measure.SliceField() != nullptr || measure.SliceFieldDistinct() != nullptr)
      reading.push_back(m);
  }
  if (std::none_of(seen.begin(), seen.end(), [](char c) { return c != 0; })) return;
  FCurrency.assign(At(M), 0);
  FMedian.assign(At(M), 0);
  for (std::int16_t m : reading) {
    const TplxSliceField* field = C.GetMeasure(m)->SliceField();
    FCurrency[At(m)] = field != nullptr && field->DataType() == pldt_Currency;
  }
  for (const auto& row : FFeeds)
    for (const auto& feeds : row)
      for (const TFeed& feed : feeds) {
        bool median = feed.Main && IsMedian(feed.Processor);
        for (const TFeed::TTotal& total : feed.Totals) median = median || IsMedian(total.Processor);
        if (median) FMedian[At(feed.Measure)] = 1;
      }
  // Plain numbers are read as typed columns; the weights of a weighted mean,
  // medians and currency units as variants.
  FColumns.assign(At(M), {});
  FNumbers.assign(At(M), 0);
  FFilled.assign(At(M), 0);
  FVariantMade.assign(At(M), 0);
  for (std::int16_t m : reading)
    if (!FCurrency[At(m)] && !FMedian[At(m)] && !FNeedsWeight[At(m)])
      FColumns[At(m)] = TNumberColumn::Of(C.GetMeasure(m)->SliceField());
  AFieldIndexArray.assign(At(M), -1);
  AVariantArray.assign(At(M), plat::Variant(std::int32_t{1}));
  AVariantArray2.assign(At(M), plat::Variant(std::int32_t{0}));
  ATempValueArray.assign(At(M), -1);
  ACalcRowArray.assign(At(M), 1);
  // Every measure that takes records in this step runs its filter, whatever
  // pairs it feeds: the mean-gathering step of a total feeds no leaf.
  std::vector<std::int16_t> filtered;
  for (std::int16_t m = 0; m < M; ++m)
    if (seen[At(m)] && !C.GetMeasure(m)->FilterScriptFunction().empty()) filtered.push_back(m);
  // Filters run scripts: their records go through one thread.
  const bool leavesFed = filtered.empty() && FeedLeavesInParallel();
  if (leavesFed) {
    pairs.erase(
        std::remove(pairs.begin(), pairs.end(),
                    std::pair<std::int16_t, std::int16_t>(static_cast<std::int16_t>(NB - 1),
                                                          static_cast<std::int16_t>(NS - 1))),
        pairs.end());
    if (pairs.empty()) {
      FFeeds.clear();
      return;
    }
  }
  if (!leavesFed) PositionRecords();
  std::vector<std::int32_t> baseChain(At(NB) + 1), secondChain(At(NS) + 1);
  const auto records = static_cast<std::int32_t>(FBaseLeaves.size());
  // Records come in row order and their leaf cells lie anywhere: the cells
  // of the records a little ahead are fetched into the cache early, first
  // the slot, then the value record it points to.
  const std::vector<TFeed>& leafFeeds = FFeeds[At(NB)][At(NS)];
  auto slot = [&](const TFeed& AFeed, std::int32_t ARecord) -> PplxMeasureValue* {
    const std::int32_t p =
        AFeed.AllCells ? FSecondLeaves[At(ARecord)] : FLeafPositions[At(ARecord)];
    return p < 0 ? nullptr : &(*AFeed.Cells)[At(FBaseLeaves[At(ARecord)])][At(p)];
  };
  constexpr std::int32_t cAhead = 8;
  for (AGoodRecIndex = 0; AGoodRecIndex < records; ++AGoodRecIndex) {
    const std::int32_t r = AGoodRecIndex;
    const std::int32_t a = FAbsIndexes[At(r)];
    for (const TFeed& feed : leafFeeds) {
      if (!feed.Main || leavesFed) continue;
      if (r + 2 * cAhead < records)
        if (PplxMeasureValue* next = slot(feed, r + 2 * cAhead)) __builtin_prefetch(next);
      if (r + cAhead < records)
        if (PplxMeasureValue* next = slot(feed, r + cAhead); next != nullptr && *next != nullptr)
          __builtin_prefetch(*next);
    }
    // The value nodes of typed columns lie anywhere too.
    if (r + 2 * cAhead < records)
      for (std::int16_t m : reading)
        if (const TNumberColumn& column = FColumns[At(m)])
          __builtin_prefetch(column.Node(FAbsIndexes[At(r + 2 * cAhead)]));
    for (std::int16_t m : reading) ReadRecord(m, a);
    // A record that fails a measure's filter reaches none of its cells.
    for (std::int16_t m : filtered)
      ACalcRowArray[At(m)] = Calculate_Filter(*C.GetMeasure(m)) ? 1 : 0;
    baseChain[At(NB)] = FBaseLeaves[At(r)];
    secondChain[At(NS)] = FSecondLeaves[At(r)];
    for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= 0; --b)
      baseChain[At(b)] = BaseParent(b, baseChain[At(b + 1)]);
    for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= 0; --s)
      secondChain[At(s)] = SecondParent(s, secondChain[At(s + 1)]);
    // Every pair of the record's ancestors, once: its leaf, the totals of
    // both axes and the totals of totals (those that take records).
    for (const auto& [b, s] : pairs)
      FeedCell(b, s, baseChain[At(b + 1)], secondChain[At(s + 1)],
               b == NB - 1 && s == NS - 1 ? FLeafPositions[At(r)] : -2);
  }
  FFeeds.clear();
}

namespace {

// The aggregates whose fold of a plain value touches nothing but the cell.
bool FoldsInPlace(TplxMeasureProcessorClass AProcessor) {
  static constexpr TplxAgrFunc cInPlace[] = {af_Sum,       af_Count,   af_Min,        af_Max,
                                             af_Avg,       af_Mul,     af_Variance,   af_StdDev,
                                             af_VarianceS, af_StdDevS, af_FirstValue, af_LastValue};
  return std::any_of(std::begin(cInPlace), std::end(cInPlace), [&](TplxAgrFunc AFunc) {
    return AProcessor == cplMeasureProcessorMap[false][AFunc];
  });
}

constexpr std::int32_t cParallelRecords = 16384;
std::atomic<std::int32_t> gParallelRecords{0};

}  // namespace

std::int32_t plxParallelCalcRecords() {
  const std::int32_t records = gParallelRecords.load();
  return records > 0 ? records : cParallelRecords;
}

void plxSetParallelCalcRecords(std::int32_t ARecords) {
  gParallelRecords.store(ARecords);
}

std::int32_t plxRecordThreads(const TplxSlice& ASlice, std::int64_t ARecords) {
  return ARecords < plxParallelCalcRecords() ? 1 : plxThreadsOf(ASlice.CalcThreads());
}

bool TplxMatrixCalculation::FeedLeavesInParallel() {
  const auto records = static_cast<std::int32_t>(FBaseLeaves.size());
  const std::int32_t threads = plxThreadsOf(C.FSlice->CalcThreads());
  if (threads <= 1 || records < plxParallelCalcRecords()) return false;
  struct TLeafFeed {
    const TFeed* Feed;
    TNumberColumn Column;  // none: the value is the integer 1
  };
  std::vector<TLeafFeed> feeds;
  for (const TFeed& feed : FFeeds[At(NB)][At(NS)]) {
    const std::int16_t m = feed.Measure;
    // The unique-value index of the distinct field is not read: none of
    // these aggregates takes it.
    if (!feed.Totals.empty() || feed.Detail || feed.Pair || FCurrency[At(m)] || FMedian[At(m)] ||
        FNeedsWeight[At(m)])
      return false;
    if (!feed.Main) continue;
    // Fields other than typed columns may read through caches made on
    // first use: they stay on one thread.
    if (!FoldsInPlace(feed.Processor) || (feed.FromField && !FColumns[At(m)])) return false;
    feeds.push_back({&feed, FColumns[At(m)]});
  }
  if (feeds.empty()) return false;

  // Each thread takes parts of the leaves, whose cells are its own, and
  // feeds their records in record order.
  const TplxMeasuresContainer::TLeafParts& parts = C.FLeafParts;
  if (parts.Count() == 0) return false;
  const std::int32_t step = AStep;
  const plat::Variant one(std::int32_t{1});
  plxRunPartsOn(parts.Count(), threads, [&](std::size_t APart) {
    constexpr std::size_t cAhead = 16;
    const auto end = static_cast<std::size_t>(parts.Starts[APart + 1]);
    for (auto i = static_cast<std::size_t>(parts.Starts[APart]); i < end; ++i) {
      // The records of a part lie apart in the row store: their entries
      // there, then their value nodes and cells, are fetched a little ahead.
      if (i + 2 * cAhead < end)
        for (const TLeafFeed& leaf : feeds)
          if (leaf.Column) __builtin_prefetch(leaf.Column.Entry(parts.Abs[i + 2 * cAhead]));
      if (i + cAhead < end) {
        const std::size_t ahead = i + cAhead;
        for (const TLeafFeed& leaf : feeds) {
          if (leaf.Column) __builtin_prefetch(leaf.Column.Node(parts.Abs[ahead]));
          const std::int32_t p = leaf.Feed->AllCells ? parts.Second[ahead] : parts.Positions[ahead];
          if (p >= 0) __builtin_prefetch((*leaf.Feed->Cells)[At(parts.Base[ahead])][At(p)]);
        }
      }
      const std::int32_t ib = parts.Base[i];
      for (const TLeafFeed& leaf : feeds) {
        const TFeed& feed = *leaf.Feed;
        const std::int32_t p = feed.AllCells ? parts.Second[i] : parts.Positions[i];
        if (p < 0) continue;
        const PplxMeasureValue cell = (*feed.Cells)[At(ib)][At(p)];
        if (cell == nullptr) continue;
        if (!leaf.Column) {
          feed.Processor->FuncValues(cell, one, false, step, -1, feed.Field);
          continue;
        }
        double number = 0;
        const bool filled = leaf.Column.Read(leaf.Column.Node(parts.Abs[i]), number);
        if (!feed.Processor->FoldNumber(cell, filled, number, step))
          feed.Processor->FuncValues(cell, filled ? plat::Variant(number) : plat::Variant::Null(),
                                     false, step, -1, feed.Field);
      }
    }
  });
  return true;
}

void TplxMatrixCalculation::FeedCell(std::int16_t b, std::int16_t s, std::int32_t ib,
                                     std::int32_t is, std::int32_t ASparse) {
  const std::vector<TFeed>& feeds = FFeeds[At(b + 1)][At(s + 1)];
  if (feeds.empty()) return;
  const _plxLevelInCellList& list = C.FLevelsProp[At(b + 1)][At(s + 1)][At(ib)];
  std::int32_t sparse = ASparse;  // -2: not looked up yet
  for (const TFeed& feed : feeds) {
    const std::int16_t m = feed.Measure;
    if (!ACalcRowArray[At(m)]) continue;
    std::int32_t position = is;
    if (!list.Simple && !feed.AllCells) {
      if (sparse == -2) C.FindByIndex(b, s, ib, is, sparse);
      position = sparse;
    }
    if (position < 0) continue;
    const bool typed = static_cast<bool>(FColumns[At(m)]);
    const std::int32_t index = ATempValueArray[At(m)];
    const std::int32_t fieldIndex = AFieldIndexArray[At(m)];
    if (feed.Main) {
      PplxMeasureValue cell = (*feed.Cells)[At(ib)][At(position)];
      if (cell == nullptr) continue;
      if (feed.Detail)
        feed.Processor->FuncValues(
            cell,
            FScripts->Calculate_FormulaDetail(b, s, ib, is, FAbsIndexes[At(AGoodRecIndex)],
                                              *feed.Field, cell, false),
            false, AStep, -1, feed.Field);
      else if (feed.Pair)
        feed.Processor->FuncValues2(cell, RecordValue(m), AVariantArray2[At(m)], false, AStep,
                                    index, feed.Field);
      else if (!typed ||
               !feed.Processor->FoldNumber(cell, FFilled[At(m)] != 0, FNumbers[At(m)], AStep))
        feed.Processor->FuncValues(cell, RecordValue(m), false, AStep,
                                   IsMedian(feed.Processor) ? fieldIndex : index, feed.Field);
    }
    for (const TFeed::TTotal& total : feed.Totals) {
      PplxMeasureValue cell = (*total.Cells)[At(ib)][At(position)];
      if (cell == nullptr) continue;
      if (total.Pair)
        total.Processor->FuncValues2(cell, RecordValue(m), AVariantArray2[At(m)], false, AStep,
                                     index, feed.Field);
      else if (!typed ||
               !total.Processor->FoldNumber(cell, FFilled[At(m)] != 0, FNumbers[At(m)], AStep))
        total.Processor->FuncValues(cell, RecordValue(m), false, AStep,
                                    IsMedian(total.Processor) ? fieldIndex : index, feed.Field);
    }
  }
}

// The sums of the mean-gathering step become the means that step 2 needs,
// in the main cells of variance kinds and in additional totals of them.
void TplxMatrixCalculation::PrepareVariance() {
  auto prepare = [](const std::vector<std::vector<PplxMeasureValue>>& ATable) {
    for (const auto& row : ATable)
      for (PplxMeasureValue cell : row)
        if (cell != nullptr) TplxVarianceMeasureProcessor::PrepareVariance(cell);
  };
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      for (std::int16_t m : (*AFuncsOfLevels)[At(b + 1)][At(s + 1)]) {
        TplxMeasureField& measure = *C.GetMeasure(m);
        if (Prop(m, b, s).Variance) prepare(measure.FMeasureCells[At(b + 1)][At(s + 1)]);
        ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
          if (VarianceFuncs.Contains(f)) prepare(ATable);
        });
      }
    }
  }
}

// ---------------------------------------------------------------- passes 1 and above

void TplxMatrixCalculation::FoldFromSource(std::int16_t AMeasure, std::int16_t b, std::int16_t s,
                                           std::int16_t bS, std::int16_t sS,
                                           TplxMeasureProcessorClass ATarget,
                                           bool AAdditionalTotals, TMerge AMerge) {
  const auto& sourceCells = C.GetMeasure(AMeasure)->FMeasureCells[At(bS + 1)][At(sS + 1)];
  auto targetOf = [&](std::size_t j) {
    return bS == b ? static_cast<std::int32_t>(j) : BaseParent(bS, static_cast<std::int32_t>(j));
  };
  auto fold = [&](std::size_t AFrom, std::size_t ATo) {
    for (std::size_t j = AFrom; j < ATo; ++j)
      FoldSourceRow(AMeasure, b, s, bS, sS, ATarget, AAdditionalTotals, AMerge, j, targetOf(j));
  };
  // Every target row takes the rows below it in order on one thread: the
  // threads share no cell, and each cell folds its parts as on one thread.
  // Aggregates that keep tables beside their cells stay on one thread.
  std::int64_t cells = 0;
  for (const auto& row : sourceCells) cells += static_cast<std::int64_t>(row.size());
  const std::int32_t threads = plxRecordThreads(*C.FSlice, cells);
  if (threads <= 1 || AAdditionalTotals || (AMerge == TMerge::Values && !FoldsInPlace(ATarget))) {
    fold(0, sourceCells.size());
    return;
  }
  std::vector<std::size_t> bounds{0};
  for (std::int32_t part = 1; part < threads; ++part) {
    std::size_t j = sourceCells.size() * At(part) / At(threads);
    while (j < sourceCells.size() && j > 0 && targetOf(j) == targetOf(j - 1)) ++j;
    if (j > bounds.back() && j < sourceCells.size()) bounds.push_back(j);
  }
  bounds.push_back(sourceCells.size());
  plxRunParts(bounds.size() - 1,
              [&](std::size_t APart) { fold(bounds[APart], bounds[APart + 1]); });
}

void TplxMatrixCalculation::FoldSourceRow(std::int16_t AMeasure, std::int16_t b, std::int16_t s,
                                          std::int16_t bS, std::int16_t sS,
                                          TplxMeasureProcessorClass ATarget, bool AAdditionalTotals,
                                          TMerge AMerge, std::size_t j, std::int32_t ib) {
  TplxMeasureField& measure = *C.GetMeasure(AMeasure);
  const _plxMeasurePropInLevels& source = Prop(AMeasure, bS, sS);
  const auto& sourceCells = measure.FMeasureCells[At(bS + 1)][At(sS + 1)];
  const auto& sourceLists = C.FLevelsProp[At(bS + 1)][At(sS + 1)];
  auto& targetCells = measure.FMeasureCells[At(b + 1)][At(s + 1)];
  const bool main = StepFeeds(Prop(AMeasure, b, s).AgrFunc);
  {
    const _plxLevelInCellList& list = sourceLists[j];
    for (std::size_t q = 0; q < sourceCells[j].size(); ++q) {
      PplxMeasureValue from = sourceCells[j][q];
      if (from == nullptr) continue;
      const std::int32_t x =
          list.Simple || source.CreateAllCells ? static_cast<std::int32_t>(q) : list.IndexList[q];
      const std::int32_t is = sS == s ? x : SecondParent(sS, x);
      const std::int32_t position = C.CellPosition(b, s, ib, is, AMeasure);
      if (position < 0) continue;
      PplxMeasureValue to = targetCells[At(ib)][At(position)];
      if (to == nullptr) continue;
      if (AMerge == TMerge::Mean) {
        TplxAvgMeasureProcessor::Merge(to, from);
        continue;
      }
      if (AMerge == TMerge::VarianceSums) {
        TplxVarianceMeasureProcessor::MergeSums(to, from);
        continue;
      }
      if (AMerge == TMerge::VarianceSquares) {
        TplxVarianceMeasureProcessor::MergeSquares(to, from);
        continue;
      }
      const plat::Variant v = source.MeasureProcessorClass->GetItem(from);
      // A total of pass 0 is folded from its parts as it would take their
      // records: a part that received none (the measure's filter turned all
      // of them away) gives nothing, not its empty value.
      if (APass == 0 && v.IsEmpty()) continue;
      if (main) ATarget->FuncValues(to, v, false, AStep, -1, &measure);
      if (!AAdditionalTotals) continue;
      // Additional totals of the target take the same values; a weighted
      // mean has no weights here.
      ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
        // Medians and unique values take the records in pass 0.
        if (ScriptFuncs.Contains(f) || ExtraFuncs.Contains(f) || FinalFuncs.Contains(f) ||
            !StepFeeds(f))
          return;
        PplxMeasureValue total = ATable[At(ib)][At(position)];
        if (total != nullptr)
          cplMeasureProcessorMap[false][f]->FuncValues(total, v, false, AStep, -1, &measure);
      });
    }
  }
}

void TplxMatrixCalculation::MainProcTotals() {
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      for (std::int16_t m : (*AFuncsOfLevels)[At(b + 1)][At(s + 1)]) {
        const _plxMeasurePropInLevels& p = Prop(m, b, s);
        // Formulas of the pass are evaluated by their script.
        if (p.AgrFunc == af_Formula || !p.UseTotalToCalc) continue;
        FoldFromSource(m, b, s, static_cast<std::int16_t>(p.UseTotalOfBaseAxis ? b + 1 : b),
                       static_cast<std::int16_t>(p.UseTotalOfBaseAxis ? s : s + 1),
                       p.MeasureProcessorClass, true);
      }
    }
  }
}

// ---------------------------------------------------------------- totals of leaves

// A total whose aggregate is a sum, a count, a minimum, a maximum, a mean or
// a variance kind of numbers is the same aggregate of the cells one level
// deeper (a count the sum of their counts, a mean from their sums and counts,
// a variance from their counts, sums and squared deviations): it is folded
// from them once the records are in, instead of taking every record again.
// Medians and unique values need the records themselves.
std::int16_t TplxMatrixCalculation::DecomposedSource(std::int16_t AMeasure, std::int16_t b,
                                                     std::int16_t s) const {
  const TplxMeasureField& measure = *C.GetMeasure(AMeasure);
  const _plxMeasurePropInLevels& p = Prop(AMeasure, b, s);
  // The variance kinds fold in both steps, the others once the records are in.
  if (APass != 0 || (AStep != 2 && !VarianceFuncs.Contains(p.AgrFunc)) ||
      (b == NB - 1 && s == NS - 1))
    return -1;
  static constexpr TplxSetAgrFunc cFolding{af_Sum,      af_Count,  af_Min,       af_Max,    af_Avg,
                                           af_Variance, af_StdDev, af_VarianceS, af_StdDevS};
  static constexpr TplxDataTypeSet cNumbers{
      pldt_Integer, pldt_Byte,     pldt_Word,   pldt_SmallInteger, pldt_LargeInteger,
      pldt_Double,  pldt_Currency, pldt_Single, pldt_ShortInteger};
  if (!cFolding.Contains(p.AgrFunc) || p.Distinct || p.CreateAllCells || p.Pass != 0) return -1;
  if (measure.SliceField() != nullptr && !cNumbers.Contains(measure.SliceField()->DataType()))
    return -1;
  const std::int16_t bS = b < NB - 1 ? static_cast<std::int16_t>(b + 1) : b;
  const std::int16_t sS = b < NB - 1 ? s : static_cast<std::int16_t>(s + 1);
  const _plxMeasurePropInLevels& source = Prop(AMeasure, bS, sS);
  if (source.AgrFunc != p.AgrFunc || source.Distinct || source.CreateAllCells || source.Pass != 0)
    return -1;
  // 0: from the next base level, 1: from the next second level.
  return b < NB - 1 ? 0 : 1;
}

void TplxMatrixCalculation::FoldDecomposed() {
  for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b) {
    for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s) {
      for (std::int16_t m : (*AFuncsOfLevels)[At(b + 1)][At(s + 1)]) {
        const std::int16_t direction = DecomposedSource(m, b, s);
        if (direction < 0) continue;
        const _plxMeasurePropInLevels& p = Prop(m, b, s);
        FoldFromSource(
            m, b, s, static_cast<std::int16_t>(direction == 0 ? b + 1 : b),
            static_cast<std::int16_t>(direction == 0 ? s : s + 1),
            p.AgrFunc == af_Count ? cplMeasureProcessorMap[false][af_Sum] : p.MeasureProcessorClass,
            false,
            p.AgrFunc == af_Avg                  ? TMerge::Mean
            : !VarianceFuncs.Contains(p.AgrFunc) ? TMerge::Values
            : AStep == 1                         ? TMerge::VarianceSums
                                                 : TMerge::VarianceSquares);
      }
    }
  }
}

// ---------------------------------------------------------------- formula passes

template <class TVisit>
void TplxMatrixCalculation::ForEachPosition(std::int16_t b, std::int16_t s, std::int32_t ib,
                                            bool ACreateAllCells, TVisit&& AVisit) const {
  const _plxLevelInCellList& list = C.FLevelsProp[At(b + 1)][At(s + 1)][At(ib)];
  if (list.Simple || ACreateAllCells) {
    const std::int32_t nodes = C.FSecondContainer->AxisTree(s).Count;
    for (std::int32_t is = 0; is < nodes; ++is) AVisit(is, is);
    return;
  }
  for (std::size_t q = 0; q < list.IndexList.size(); ++q)
    AVisit(list.IndexList[q], static_cast<std::int32_t>(q));
}

namespace {

// The cell at a position of a [base node][position] table; none outside it.
PplxMeasureValue CellAt(const std::vector<std::vector<PplxMeasureValue>>& ATable, std::int32_t ib,
                        std::int32_t APosition) {
  if (ib < 0 || At(ib) >= ATable.size() || APosition < 0 || At(APosition) >= ATable[At(ib)].size())
    return nullptr;
  return ATable[At(ib)][At(APosition)];
}

}  // namespace

template <class TVisit>
void TplxMatrixCalculation::ForEachScriptCell(const TFuncsOfLevels& ATable, TplxAgrFunc AAgrFunc,
                                              TVisit&& AVisit) {
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      for (std::int16_t m : ATable[At(b + 1)][At(s + 1)]) {
        const _plxMeasurePropInLevels& p = Prop(m, b, s);
        if (p.AgrFunc != AAgrFunc) continue;
        TplxMeasureField& measure = *C.GetMeasure(m);
        const auto& cells = measure.FMeasureCells[At(b + 1)][At(s + 1)];
        for (std::int32_t ib = 0; At(ib) < cells.size(); ++ib) {
          ForEachPosition(b, s, ib, p.CreateAllCells, [&](std::int32_t is, std::int32_t APosition) {
            if (PplxMeasureValue cell = CellAt(cells, ib, APosition))
              AVisit(m, measure, p, b, s, ib, is, cell);
          });
        }
      }
    }
  }
}

void TplxMatrixCalculation::MainProcFormulasDetailFinal() {
  ForEachScriptCell(
      AFuncsOfPass[0], af_FormulaDetail,
      [&](std::int16_t, TplxMeasureField& AMeasure, const _plxMeasurePropInLevels& p,
          std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is,
          PplxMeasureValue ACell) {
        p.MeasureProcessorClass->FuncValues(
            ACell, FScripts->Calculate_FormulaDetail(b, s, ib, is, -1, AMeasure, ACell, true),
            false, AStep, -1, &AMeasure);
      });
}

void TplxMatrixCalculation::MainProcFormulas() {
  // The formula pairs of the pass run in the order of their ScriptOrder (in
  // pair and measure order where it is equal), each pair's cells together.
  struct TItem {
    std::int32_t Order;
    std::int16_t Measure, B, S;
  };
  std::vector<TItem> items;
  for (std::int16_t b = -1; b < NB; ++b)
    for (std::int16_t s = -1; s < NS; ++s)
      for (std::int16_t m : (*AFuncsOfLevels)[At(b + 1)][At(s + 1)])
        if (Prop(m, b, s).AgrFunc == af_Formula)
          items.push_back({Prop(m, b, s).ScriptOrder, m, b, s});
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& A, const TItem& B) { return A.Order < B.Order; });
  // Formula cells of this pass and of later ones are unfinished until they run.
  C.FFormulaPending.assign(At(M), {});
  for (std::int16_t m = 0; m < M; ++m) {
    C.FFormulaPending[At(m)].assign(At(NB) + 1, std::vector<char>(At(NS) + 1, 0));
    for (std::int16_t b = -1; b < NB; ++b)
      for (std::int16_t s = -1; s < NS; ++s)
        C.FFormulaPending[At(m)][At(b + 1)][At(s + 1)] =
            Prop(m, b, s).AgrFunc == af_Formula && Prop(m, b, s).Pass >= APass;
  }
  struct TRunning {
    TplxMeasuresContainer& C;
    ~TRunning() {
      C.FFormulaRunning = -1;
      C.FUnfinishedRead = -1;
      C.FFormulaPending.clear();
    }
  } running{C};
  for (const TItem& item : items) {
    const std::int16_t m = item.Measure, b = item.B, s = item.S;
    const _plxMeasurePropInLevels& p = Prop(m, b, s);
    TplxMeasureField& measure = *C.GetMeasure(m);
    const auto& cells = measure.FMeasureCells[At(b + 1)][At(s + 1)];
    C.FFormulaRunning = m;
    for (std::int32_t ib = 0; At(ib) < cells.size(); ++ib) {
      ForEachPosition(b, s, ib, p.CreateAllCells, [&](std::int32_t is, std::int32_t APosition) {
        PplxMeasureValue cell = CellAt(cells, ib, APosition);
        if (cell == nullptr) return;
        C.FUnfinishedRead = -1;
        plat::Variant value = FScripts->Calculate_Measure(measure, b, s, ib, is);
        if (C.FUnfinishedRead >= 0) {
          // The value would rest on a cell still to come (a cycle, or an
          // order the ScriptOrder does not give): the cell stays empty.
          if (FUnfinishedReported.insert(m).second)
            FScripts->Report(cst_MeasureFormula, "The formula of the measure \"" + measure.Name() +
                                                     "\" reads the measure \"" +
                                                     C.GetMeasure(C.FUnfinishedRead)->Name() +
                                                     "\" before its formula has run");
          value = plat::Variant();
        }
        p.MeasureProcessorClass->FuncValues(cell, value, false, AStep, -1, &measure);
        if (APass != 0) return;
        // Totals above that another aggregate computes count the formula value.
        const plat::Variant result = p.MeasureProcessorClass->GetItem(cell);
        if (NB > 0 && b >= 0)
          TESTProcessCalcFunc(true, static_cast<std::int16_t>(b - 1), s, BaseParent(b, ib), is, m,
                              result);
        if (NS > 0 && s >= 0)
          TESTProcessCalcFunc(false, b, static_cast<std::int16_t>(s - 1), ib, SecondParent(s, is),
                              m, result);
      });
    }
    C.FFormulaPending[At(m)][At(b + 1)][At(s + 1)] = 0;
  }
}

bool TplxMeasuresContainer::ReadsUnfinishedFormula(std::int16_t AMeasure, std::int16_t b,
                                                   std::int16_t s) const {
  if (FFormulaRunning < 0 || AMeasure == FFormulaRunning || AMeasure < 0 ||
      At(AMeasure) >= FFormulaPending.size())
    return false;
  const auto& pairs = FFormulaPending[At(AMeasure)];
  if (b < -1 || At(b + 1) >= pairs.size() || s < -1 || At(s + 1) >= pairs[At(b + 1)].size())
    return false;
  if (!pairs[At(b + 1)][At(s + 1)]) return false;
  FUnfinishedRead = AMeasure;
  return true;
}

// Walks the totals above a formula cell as the record feed does: every
// ancestor pair once.
void TplxMatrixCalculation::TESTProcessCalcFunc(bool ATowardsBase, std::int16_t b, std::int16_t s,
                                                std::int32_t ib, std::int32_t is,
                                                std::int16_t AMeasure,
                                                const plat::Variant& AValue) {
  const std::vector<std::int16_t>& list = (*AFuncsOfLevels)[At(b + 1)][At(s + 1)];
  const _plxMeasurePropInLevels& p = Prop(AMeasure, b, s);
  if (p.AgrFunc != af_Formula && std::find(list.begin(), list.end(), AMeasure) != list.end()) {
    const std::int32_t position = C.CellPosition(b, s, ib, is, AMeasure);
    TplxMeasureField& measure = *C.GetMeasure(AMeasure);
    if (PplxMeasureValue cell = CellAt(measure.FMeasureCells[At(b + 1)][At(s + 1)], ib, position))
      p.MeasureProcessorClass->FuncValues(cell, AValue, false, AStep, -1, &measure);
  }
  if (!ATowardsBase) {
    if (NB > 0 && b > -1)
      TESTProcessCalcFunc(true, static_cast<std::int16_t>(b - 1), s, BaseParent(b, ib), is,
                          AMeasure, AValue);
    if (s == -1) return;
    if (NS > 0)
      TESTProcessCalcFunc(false, b, static_cast<std::int16_t>(s - 1), ib, SecondParent(s, is),
                          AMeasure, AValue);
    return;
  }
  if (b == -1) return;
  if (NB > 0)
    TESTProcessCalcFunc(true, static_cast<std::int16_t>(b - 1), s, BaseParent(b, ib), is, AMeasure,
                        AValue);
}

void TplxMatrixCalculation::MainProcAdditionalFormulas() {
  // Only the first additional formula of a level is computed.
  auto firstFormula = [](const std::vector<std::vector<TplxAgrFunc>>& ALevels,
                         std::int16_t ALevelCount) {
    std::vector<std::int32_t> first(ALevels.size(), -1);
    for (std::size_t l = 0; l + 1 < ALevels.size() && static_cast<std::int32_t>(l) < ALevelCount;
         ++l) {
      const auto at = std::find(ALevels[l].begin(), ALevels[l].end(), af_Formula);
      if (at != ALevels[l].end()) first[l] = static_cast<std::int32_t>(at - ALevels[l].begin());
    }
    return first;
  };
  const std::vector<std::int32_t> kB = firstFormula(C.FSaveAdditionalTotalsBaseLevels, NB);
  const std::vector<std::int32_t> kS = firstFormula(C.FSaveAdditionalTotalsSecondLevels, NS);
  const TplxMeasureProcessorClass processor = cplMeasureProcessorMap[false][af_Formula];
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      const std::int32_t kb = At(b + 1) < kB.size() ? kB[At(b + 1)] : -1;
      const std::int32_t ks = At(s + 1) < kS.size() ? kS[At(s + 1)] : -1;
      if (kb < 0 && ks < 0) continue;
      for (std::int16_t m = 0; m < M; ++m) {
        TplxMeasureField& measure = *C.GetMeasure(m);
        const auto* baseCells =
            kb >= 0 ? &measure.FAdditionalTotalsMeasureCellsBase[At(b + 1)][At(s + 1)][At(kb)]
                    : nullptr;
        const auto* secondCells =
            ks >= 0 ? &measure.FAdditionalTotalsMeasureCellsSecond[At(b + 1)][At(s + 1)][At(ks)]
                    : nullptr;
        const auto nodes =
            static_cast<std::int32_t>(measure.FMeasureCells[At(b + 1)][At(s + 1)].size());
        for (std::int32_t ib = 0; ib < nodes; ++ib) {
          ForEachPosition(
              b, s, ib, Prop(m, b, s).CreateAllCells, [&](std::int32_t is, std::int32_t APosition) {
                if (baseCells != nullptr)
                  if (PplxMeasureValue cell = CellAt(*baseCells, ib, APosition))
                    processor->FuncValues(
                        cell,
                        FScripts->Calculate_AdditionalMeasure(measure, true, b == -1, b, s, ib, is),
                        false, AStep, -1, &measure);
                if (secondCells != nullptr)
                  if (PplxMeasureValue cell = CellAt(*secondCells, ib, APosition))
                    processor->FuncValues(cell,
                                          FScripts->Calculate_AdditionalMeasure(
                                              measure, false, s == -1, b, s, ib, is),
                                          false, AStep, -1, &measure);
              });
        }
      }
    }
  }
}

// ---------------------------------------------------------------- final reduction

void TplxMatrixCalculation::Final() {
  const TplxMeasureProcessorClass plain = cplMeasureProcessorMap[false][af_None];
  auto rewriteRow = [plain](std::vector<PplxMeasureValue>& ARow,
                            TplxMeasureProcessorClass AProcessor) {
    {
      for (PplxMeasureValue& cell : ARow) {
        if (cell == nullptr) continue;
        if (cell->Pooled) {
          // The plain record takes the place of the larger one in the pool.
          static_assert(sizeof(_plxMeasureValue) <= sizeof(_plxMeasureValueWithCount) &&
                        sizeof(_plxMeasureValue) <= sizeof(_plxMeasureValueWithCountAndVar));
          const plat::Variant value = AProcessor->GetItem(cell);
          AProcessor->DestroyMeasure(cell);
          auto* record = new (cell) _plxMeasureValue();
          record->Pooled = true;
          record->Value.Assign(value);
          continue;
        }
        PplxMeasureValue value = plain->NewMeasureValue(nullptr);
        try {
          value->Value.Assign(AProcessor->GetItem(cell));
        } catch (...) {
          plain->DestroyMeasure(value);
          throw;
        }
        AProcessor->DestroyMeasure(cell);
        cell = value;
      }
    }
  };
  // The cells of a mean or a variance kind each turn into a plain value on
  // their own: rows of them on every thread. Others may read tables beside
  // their cells, on one thread.
  auto rewrite = [&](std::vector<std::vector<PplxMeasureValue>>& ATable,
                     TplxMeasureProcessorClass AProcessor) {
    std::int64_t cells = 0;
    for (const auto& row : ATable) cells += static_cast<std::int64_t>(row.size());
    const std::int32_t threads = FoldsInPlace(AProcessor) ? plxRecordThreads(*C.FSlice, cells) : 1;
    plxRunRanges(static_cast<std::int64_t>(ATable.size()), threads,
                 [&](std::int64_t AFrom, std::int64_t ATo) {
                   for (auto ib = static_cast<std::size_t>(AFrom);
                        ib < static_cast<std::size_t>(ATo); ++ib)
                     rewriteRow(ATable[ib], AProcessor);
                 });
  };
  for (std::int16_t m = 0; m < M; ++m) {
    TplxMeasureField& measure = *C.GetMeasure(m);
    // Median cells take their values as their lists go.
    if (measure.FFinalNeed) measure.ClearFinalTables();
    if (!measure.FRestrucNeed && !measure.FRestrucAdditionalNeed) continue;
    for (std::int16_t b = -1; b < NB; ++b) {
      for (std::int16_t s = -1; s < NS; ++s) {
        const _plxMeasurePropInLevels& p = Prop(m, b, s);
        if (measure.FRestrucNeed && RestrucFuncs.Contains(p.AgrFunc))
          rewrite(measure.FMeasureCells[At(b + 1)][At(s + 1)], p.MeasureProcessorClass);
        if (!measure.FRestrucAdditionalNeed) continue;
        ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
          if (RestrucFuncs.Contains(f)) rewrite(ATable, cplMeasureProcessorMap[false][f]);
        });
      }
    }
  }
}
