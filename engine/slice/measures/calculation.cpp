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
    AVarianceExistsArray.resize(ToIndex(APassCount), false);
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
      ToIndex(APassCount),
      TFuncsOfLevels(ToIndex(NB) + 1, std::vector<std::vector<std::int16_t>>(ToIndex(NS) + 1)));
  for (std::int16_t m = 0; m < M; ++m)
    for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b)
      for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s)
        AFuncsOfPass[ToIndex(Prop(m, b, s).Pass)][ToIndex(b + 1)][ToIndex(s + 1)].push_back(m);
}
