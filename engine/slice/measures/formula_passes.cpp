// The formula passes of a calculation: the final formula-detail call of every
// cell, the formula cells of each pass and the additional-total formulas.

#include <algorithm>

#include "engine/cube/base/index.h"
#include "engine/slice/measures/calculation.h"
#include "engine/slice/script/script_calls.h"

using namespace plx_calc;

// Visits the second-axis nodes that have a cell place in row ib, passing the node and its position
// in the row. In a full row the two are equal. In a sparse row the position is the rank in the
// index list: an IndexList of 2, 5 gives the visits (2, 0) and (5, 1).
template <class TVisit>
void TplxMatrixCalculation::ForEachPosition(std::int16_t b, std::int16_t s, std::int32_t ib,
                                            bool ACreateAllCells, TVisit&& AVisit) const {
  const _plxLevelInCellList& list = X.List(b, s, ib);
  if (list.Simple || ACreateAllCells) {
    const std::int32_t nodes = X.SecondNodeCount(s);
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
  // Rows may be shorter than the node count and positions may be negative, so callers test for
  // nullptr instead of checking ranges themselves.
  if (ib < 0 || ToIndex(ib) >= ATable.size() || APosition < 0 ||
      ToIndex(APosition) >= ATable[ToIndex(ib)].size())
    return nullptr;
  return ATable[ToIndex(ib)][ToIndex(APosition)];
}

}  // namespace

// Visits the existing cells of the level pairs where a measure listed in ATable uses AAgrFunc.
// Levels run from -1, the grand total, so each table index is the level plus one. A measure can
// have one aggregate on its data cells and another on its totals, which is why the function is
// tested per pair and not per measure.
template <class TVisit>
void TplxMatrixCalculation::ForEachScriptCell(const TFuncsOfLevels& ATable, TplxAgrFunc AAgrFunc,
                                              TVisit&& AVisit) {
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      for (std::int16_t m : ATable[ToIndex(b + 1)][ToIndex(s + 1)]) {
        const _plxMeasurePropInLevels& p = Prop(m, b, s);
        if (p.AgrFunc != AAgrFunc) continue;
        TplxMeasureField& measure = *C.GetMeasure(m);
        const auto& cells = measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)];
        for (std::int32_t ib = 0; ToIndex(ib) < cells.size(); ++ib) {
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
        // The script's result goes into the cell through the pair's own processor, so it is stored
        // in the form that the processor later reads. Only the list of pass 0 is walked here.
        p.MeasureProcessorClass->FuncValues(
            ACell, FScripts->Calculate_FormulaDetail(b, s, ib, is, -1, AMeasure, ACell, true),
            false, AStep, -1, &AMeasure);
      });
}

// Runs the formula cells of the current pass. It first collects and sorts the formula pairs, then
// announces to F which pairs are still unfinished, and only then calls the scripts. Each result is
// checked for reads of unfinished cells before it is stored. In pass 0 it is also fed to the
// totals above.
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
      for (std::int16_t m : (*AFuncsOfLevels)[ToIndex(b + 1)][ToIndex(s + 1)])
        if (Prop(m, b, s).AgrFunc == af_Formula)
          items.push_back({Prop(m, b, s).ScriptOrder, m, b, s});
  // The sort has to be stable to keep the collecting order for equal keys: orders 2, 1, 1 run as
  // second, third, first.
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& A, const TItem& B) { return A.Order < B.Order; });
  // Formula cells of this pass and of later ones are unfinished until they run.
  TplxFormulaProgress::TPending pending(ToIndex(M));
  for (std::int16_t m = 0; m < M; ++m) {
    pending[ToIndex(m)].assign(ToIndex(NB) + 1, std::vector<char>(ToIndex(NS) + 1, 0));
    for (std::int16_t b = -1; b < NB; ++b)
      for (std::int16_t s = -1; s < NS; ++s)
        pending[ToIndex(m)][ToIndex(b + 1)][ToIndex(s + 1)] =
            Prop(m, b, s).AgrFunc == af_Formula && Prop(m, b, s).Pass >= APass;
  }
  F.Start(std::move(pending));
  // Ends the progress in a destructor, so that a script that raises does not leave F running after
  // this method.
  struct TRunning {
    TplxFormulaProgress& F;
    ~TRunning() { F.End(); }
  } running{F};
  for (const TItem& item : items) {
    const std::int16_t m = item.Measure, b = item.B, s = item.S;
    const _plxMeasurePropInLevels& p = Prop(m, b, s);
    TplxMeasureField& measure = *C.GetMeasure(m);
    const auto& cells = measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)];
    for (std::int32_t ib = 0; ToIndex(ib) < cells.size(); ++ib) {
      ForEachPosition(b, s, ib, p.CreateAllCells, [&](std::int32_t is, std::int32_t APosition) {
        PplxMeasureValue cell = CellAt(cells, ib, APosition);
        if (cell == nullptr) return;
        // Names the measure being computed before its script runs; ReadsUnfinished compares each
        // read against the running measure.
        F.Compute(m);
        plat::Variant value = FScripts->Calculate_Measure(measure, b, s, ib, is);
        if (F.UnfinishedRead() >= 0) {
          // The value would rest on a cell still to come (a cycle, or an
          // order the ScriptOrder does not give): the cell stays empty.
          if (FUnfinishedReported.insert(m).second)
            FScripts->Report(cst_MeasureFormula, "The formula of the measure \"" + measure.Name() +
                                                     "\" reads the measure \"" +
                                                     C.GetMeasure(F.UnfinishedRead())->Name() +
                                                     "\" before its formula has run");
          value = plat::Variant();
        }
        p.MeasureProcessorClass->FuncValues(cell, value, false, AStep, -1, &measure);
        // Leaves only this cell's visit, not the loop. Formulas of later passes store their value
        // but feed no totals.
        if (APass != 0) return;
        // Totals above that another aggregate computes count the formula value.
        const plat::Variant result = p.MeasureProcessorClass->GetItem(cell);
        // The two calls cover all ancestors without overlap. From the cell (1, 1) the first visits
        // (0, 1) and (-1, 1); the second visits (1, 0), (0, 0), (-1, 0), (1, -1), (0, -1) and (-1,
        // -1). That makes 8, the 3 * 3 pairs less the cell itself.
        if (NB > 0 && b >= 0)
          TESTProcessCalcFunc(true, static_cast<std::int16_t>(b - 1), s, BaseParent(b, ib), is, m,
                              result);
        if (NS > 0 && s >= 0)
          TESTProcessCalcFunc(false, b, static_cast<std::int16_t>(s - 1), ib, SecondParent(s, is),
                              m, result);
      });
    }
    // A pair is reported done only after its last cell, so that no other formula takes a
    // half-filled pair for a finished one.
    F.Done(m, b, s);
  }
}

// Tells whether a read would hit a formula pair that has not run yet, and remembers the measure so
// that MainProcFormulas can drop the result. Reads of the running measure itself are not held
// back, nor are reads outside the table or while no formula runs. With several such reads the last
// one is remembered.
bool TplxFormulaProgress::ReadsUnfinished(std::int16_t AMeasure, std::int16_t b,
                                          std::int16_t s) const {
  if (FRunning < 0 || AMeasure == FRunning || AMeasure < 0 || ToIndex(AMeasure) >= FPending.size())
    return false;
  const auto& pairs = FPending[ToIndex(AMeasure)];
  if (b < -1 || ToIndex(b + 1) >= pairs.size() || s < -1 ||
      ToIndex(s + 1) >= pairs[ToIndex(b + 1)].size())
    return false;
  if (!pairs[ToIndex(b + 1)][ToIndex(s + 1)]) return false;
  FUnfinishedRead = AMeasure;
  return true;
}

// Walks the totals above a formula cell as the record feed does: every
// ancestor pair once.
void TplxMatrixCalculation::TESTProcessCalcFunc(bool ATowardsBase, std::int16_t b, std::int16_t s,
                                                std::int32_t ib, std::int32_t is,
                                                std::int16_t AMeasure,
                                                const plat::Variant& AValue) {
  const std::vector<std::int16_t>& list = (*AFuncsOfLevels)[ToIndex(b + 1)][ToIndex(s + 1)];
  const _plxMeasurePropInLevels& p = Prop(AMeasure, b, s);
  // A pair with its own formula takes no fed value, and neither does a measure absent from this
  // pass's list. The walk still goes on above such a pair.
  if (p.AgrFunc != af_Formula && std::find(list.begin(), list.end(), AMeasure) != list.end()) {
    // The tables are indexed by position, which in a sparse row differs from the node number is.
    const std::int32_t position = C.CellPosition(b, s, ib, is, AMeasure);
    TplxMeasureField& measure = *C.GetMeasure(AMeasure);
    if (PplxMeasureValue cell =
            CellAt(measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)], ib, position))
      p.MeasureProcessorClass->FuncValues(cell, AValue, false, AStep, -1, &measure);
  }
  if (!ATowardsBase) {
    // Each step along the second axis starts its own walk to the base total, while a walk towards
    // the base never turns back to the second axis. This keeps a total from counting the value
    // twice.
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

// Computes the formula cells among the additional totals. For each level it finds which entry of
// the list is a formula, then fills the matching table of every measure, for the base and the
// second direction separately.
void TplxMatrixCalculation::MainProcAdditionalFormulas() {
  // Only the first additional formula of a level is computed.
  auto firstFormula = [](const std::vector<std::vector<TplxAgrFunc>>& ALevels,
                         std::int16_t ALevelCount) {
    std::vector<std::int32_t> first(ALevels.size(), -1);
    // Entry l stands for level l - 1, and the deepest level is left out: with two levels only
    // entries 0 and 1 are searched, that is levels -1 and 0. Skipped levels and those without a
    // formula keep -1.
    for (std::size_t l = 0; l + 1 < ALevels.size() && static_cast<std::int32_t>(l) < ALevelCount;
         ++l) {
      const auto at = std::find(ALevels[l].begin(), ALevels[l].end(), af_Formula);
      if (at != ALevels[l].end()) first[l] = static_cast<std::int32_t>(at - ALevels[l].begin());
    }
    return first;
  };
  const std::vector<std::int32_t> kB = firstFormula(X.BaseAdditionalTotals(), NB);
  const std::vector<std::int32_t> kS = firstFormula(X.SecondAdditionalTotals(), NS);
  // The processor comes from the map and not from the pair's properties, because the pair's main
  // cells may use a different aggregate.
  const TplxMeasureProcessorClass processor = cplMeasureProcessorMap[false][af_Formula];
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      const std::int32_t kb = ToIndex(b + 1) < kB.size() ? kB[ToIndex(b + 1)] : -1;
      const std::int32_t ks = ToIndex(s + 1) < kS.size() ? kS[ToIndex(s + 1)] : -1;
      if (kb < 0 && ks < 0) continue;
      for (std::int16_t m = 0; m < M; ++m) {
        TplxMeasureField& measure = *C.GetMeasure(m);
        const auto* baseCells =
            kb >= 0 ? &measure.FAdditionalTotalsMeasureCellsBase[ToIndex(b + 1)][ToIndex(s + 1)]
                                                                [ToIndex(kb)]
                    : nullptr;
        const auto* secondCells =
            ks >= 0 ? &measure.FAdditionalTotalsMeasureCellsSecond[ToIndex(b + 1)][ToIndex(s + 1)]
                                                                  [ToIndex(ks)]
                    : nullptr;
        // The main table gives the rows, and its positions serve the additional tables too; where
        // these have no cell, CellAt gives none and the script is not called.
        const auto nodes =
            static_cast<std::int32_t>(measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)].size());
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
