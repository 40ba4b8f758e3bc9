// The calculation of a slice's cells (CreateMatrix): the base and second
// axis, the passes each measure needs, the records' leaves and their places
// in the matrix, then the steps in their order: the record feed of pass 0
// with its variance pre-step (record_feed.cpp), the passes that compute
// totals from deeper totals (total_folds.cpp), the formula passes
// (formula_passes.cpp) and the final reduction to plain values
// (final_reduction.cpp).

#include "engine/slice/measures/calculation.h"

#include <algorithm>
#include <new>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/script/script_calls.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"
#include "platform/rtl/memory_budget.h"

using namespace plx_calc;

void TplxMeasuresContainer::CreateMatrix() {
  RefuseWhileCalculating();
  struct TCalculating {
    bool& Flag;
    explicit TCalculating(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TCalculating() { Flag = false; }
  } calculating(FCalculating);
  try {
    ClearCells(true);
    FIsCleared = false;
    FFinalized = false;
    FSaveCountMeasures = GetCount();
    TplxAxisContainer* x = FSlice->XAxisContainer();
    TplxAxisContainer* y = FSlice->YAxisContainer();
    FBaseAxisIsX = x->CellsCount() < y->CellsCount();
    FMatrix.LayOut(FBaseAxisIsX ? x : y, FBaseAxisIsX ? y : x);
    TplxMatrixCalculation calculation(*this, FMatrix, FFormulas);
    if (!calculation.Run()) return;
    FFinalized = true;
    for (std::int16_t m = 0; m < FSaveCountMeasures; ++m)
      if (da_Ranks.Contains(GetMeasure(m)->DisplayAs())) CalcRank(m);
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

bool TplxMatrixCalculation::Run() {
  // Script objects and their caches start afresh; the script compiles on
  // first use, and only when it changed.
  FScripts = std::make_unique<TplxCalcScripts>(C);
  M = C.SaveCountMeasures();
  SaveAdditionalTotals();
  NB = X.BaseLevels();
  NS = X.SecondLevels();
  if (X.BaseCount() == 0 || X.SecondCount() == 0) return false;

  AVarianceExistsArray.assign(1, false);
  for (std::int16_t m = 0; m < M; ++m) C.GetMeasure(m)->CreateMeasurePropArrayS1();
  AssignPasses();
  Summarise();
  // A call that is told to stop ends between the passes over the records.
  plat::CheckCancelled();
  const bool kept = ReadLeaves();
  plat::CheckCancelled();
  X.MakeShape(kept);
  CreateCells();
  // Each record's position in its leaf's list (-1: none): on several
  // threads in the parts' order, in record order when a feed asks for it.
  if (!kept) X.PositionLeaves();
  BuildPassTables();
  for (std::int16_t m = 0; m < M; ++m)
    if (C.GetMeasure(m)->FFinalNeed) C.GetMeasure(m)->SetMemoryBudget(&X.Budget());

  for (APass = 0; APass < APassCount; ++APass) {
    AFuncsOfLevels = &AFuncsOfPass[ToIndex(APass)];
    const bool variance = AVarianceExistsArray[ToIndex(APass)] || AAdditionalVarianceNeed;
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
  // The leaves serve the next calculation while the axes and records stay,
  // unless top-N rules choose the records.
  X.KeepLeaves(FLeavesKey, C.Slice()->TopNs()->ActiveCount() == 0);
  AFuncsOfPass.clear();
  return true;
}

void TplxMatrixCalculation::SaveAdditionalTotals() {
  for (TplxAxisContainer* axis : {X.Base(), X.Second()}) {
    axis->FAdditionalGrandTotalScriptError = false;
    axis->CachedAdditionalGrandTotalScriptFunction = nullptr;
    for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i) {
      TplxAxisField* field = axis->Fields()->Items(i);
      field->FAdditionalTotalScriptError = false;
      field->CachedAdditionalTotalScriptFunction = nullptr;
    }
  }
  for (const auto* levels : {&X.BaseAdditionalTotals(), &X.SecondAdditionalTotals()}) {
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
      variance(X.BaseAdditionalTotals()) || variance(X.SecondAdditionalTotals());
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
    AVarianceExistsArray.resize(ToIndex(APassCount), false);
    for (std::size_t j = 0; j < measure->FVarianceExistsArray.size(); ++j)
      if (measure->FVarianceExistsArray[j]) AVarianceExistsArray[j] = true;
    AFinalNeed = AFinalNeed || measure->FFinalNeed;
    ARestrucNeed = ARestrucNeed || measure->FRestrucNeed || measure->FRestrucAdditionalNeed;
  }
}

bool TplxMatrixCalculation::ReadLeaves() {
  TplxSlice* slice = C.Slice();
  const TplxFilterManager* manager = slice->FilterManager();
  const TplxTopNs* topNs = slice->TopNs();
  const TplxAxisContainer& base = *X.Base();
  const TplxAxisContainer& second = *X.Second();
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
  X.SetRecordCount(std::max(count, 0));
  FLeavesKey = {base.RecordsTick(), second.RecordsTick(), C.BaseAxisIsX(), X.RecordCount(), NB, NS};
  TplxKeptLeaves& kept = X.KeptLeaves();
  if (kept.Matches(FLeavesKey)) return true;
  kept.Drop();
  // The empty layout (no fields, no measures): the leaves are all the grand
  // total, read when the detail records are first asked for.
  if (M == 0 && NB == 0 && NS == 0) {
    X.OweLeaves();
    return false;
  }
  X.ReadLeaves(NB > 0 ? &baseLeaves : nullptr, NS > 0 ? &secondLeaves : nullptr);
  if (NB == 0 && NS == 0) return false;
  X.SortLeavesIntoParts();
  return false;
}

void TplxMatrixCalculation::CreateCells() {
  // The bytes of the cells: a slot per position of a measure's table (per
  // second node where it creates all cells), and a value record of about 48
  // bytes where a record lies, for every measure and additional total.
  std::uint64_t slots = 0;
  std::uint64_t records = 0;
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      const std::uint64_t totals =
          1 + (b < NB - 1 ? X.BaseAdditionalTotals()[ToIndex(b + 1)].size() : 0) +
          (s < NS - 1 ? X.SecondAdditionalTotals()[ToIndex(s + 1)].size() : 0);
      const std::uint64_t every = static_cast<std::uint64_t>(X.BaseNodeCount(b)) *
                                  static_cast<std::uint64_t>(X.SecondNodeCount(s));
      for (std::int16_t m = 0; m < M; ++m) {
        const bool all = Prop(m, b, s).CreateAllCells;
        slots += (all ? every : X.Positions(b, s)) * totals;
        records += (all ? every : X.PositionsWithRecords(b, s)) * totals;
      }
    }
  }
  X.Reckon(slots * sizeof(PplxMeasureValue) + records * 48);

  // A value record for every measure at every cell, exactly sized arrays,
  // and the additional totals at the same positions.
  const std::size_t pairsB = ToIndex(NB) + 1;
  const std::size_t pairsS = ToIndex(NS) + 1;
  for (std::int16_t m = 0; m < M; ++m) {
    TplxMeasureField* measure = C.GetMeasure(m);
    measure->FMeasureCells.assign(pairsB,
                                  std::vector<std::vector<std::vector<PplxMeasureValue>>>(pairsS));
    measure->FAdditionalTotalsMeasureCellsBase.assign(pairsB, {});
    measure->FAdditionalTotalsMeasureCellsSecond.assign(pairsB, {});
    for (std::int16_t b = -1; b < NB; ++b) {
      if (b < NB - 1) measure->FAdditionalTotalsMeasureCellsBase[ToIndex(b + 1)].resize(pairsS);
      measure->FAdditionalTotalsMeasureCellsSecond[ToIndex(b + 1)].resize(pairsS);
      for (std::int16_t s = -1; s < NS; ++s) {
        const _plxMeasurePropInLevels& prop = measure->PropInLevels(b, s);
        auto fill = [&](std::vector<std::vector<PplxMeasureValue>>& ATable,
                        TplxMeasureProcessorClass AProcessor) {
          X.MakeCells(b, s, prop.CreateAllCells, prop.CellsWithoutRecords, AProcessor, measure,
                      ATable);
        };
        fill(measure->FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)], prop.MeasureProcessorClass);
        // Additional totals exist above the deepest level of their own axis.
        for (const bool base : {true, false}) {
          if (base ? b >= NB - 1 : s >= NS - 1) continue;
          const std::vector<TplxAgrFunc>& totals = base
                                                       ? X.BaseAdditionalTotals()[ToIndex(b + 1)]
                                                       : X.SecondAdditionalTotals()[ToIndex(s + 1)];
          auto& tables =
              (base ? measure->FAdditionalTotalsMeasureCellsBase
                    : measure->FAdditionalTotalsMeasureCellsSecond)[ToIndex(b + 1)][ToIndex(s + 1)];
          tables.resize(totals.size());
          for (std::size_t k = 0; k < totals.size(); ++k)
            fill(tables[k], cplMeasureProcessorMap[false][totals[k]]);
        }
      }
    }
  }
}

// Each measure, level pair by level pair from the deepest, joins the list
// of the pass its pair is computed in.
void TplxMatrixCalculation::BuildPassTables() {
  AFuncsOfPass.assign(
      ToIndex(APassCount),
      TFuncsOfLevels(ToIndex(NB) + 1, std::vector<std::vector<std::int16_t>>(ToIndex(NS) + 1)));
  for (std::int16_t m = 0; m < M; ++m)
    for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b)
      for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s)
        AFuncsOfPass[ToIndex(Prop(m, b, s).Pass)][ToIndex(b + 1)][ToIndex(s + 1)].push_back(m);
}
