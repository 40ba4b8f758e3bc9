// The totals a calculation folds from the cells one level deeper: in the
// passes above the first from their final values, and in pass 0 the totals
// of leaves whose aggregate decomposes into those of their parts.

#include <algorithm>

#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/slice/measures/calculation.h"
#include "engine/slice/script/script_calls.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

using namespace plx_calc;

void TplxMatrixCalculation::FoldFromSource(std::int16_t AMeasure, std::int16_t b, std::int16_t s,
                                           std::int16_t bS, std::int16_t sS,
                                           TplxMeasureProcessorClass ATarget,
                                           bool AAdditionalTotals, TMerge AMerge) {
  const auto& sourceCells = C.GetMeasure(AMeasure)->FMeasureCells[ToIndex(bS + 1)][ToIndex(sS + 1)];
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
  const TplxPassPlan plan(*C.Slice(), cells);
  if (!plan.Parallel() || AAdditionalTotals ||
      (AMerge == TMerge::Values && !ATarget->Traits().FoldsInPlace)) {
    fold(0, sourceCells.size());
    return;
  }
  // Rows in ranges, each range's end moved past the rows of its last target.
  const TplxIndexRanges rows(static_cast<std::int64_t>(sourceCells.size()), plan.Threads());
  std::vector<std::size_t> bounds{0};
  for (std::size_t part = 1; part < rows.Count(); ++part) {
    auto j = static_cast<std::size_t>(rows.From(part));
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
  const auto& sourceCells = measure.FMeasureCells[ToIndex(bS + 1)][ToIndex(sS + 1)];
  auto& targetCells = measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)];
  const bool main = StepFeeds(Prop(AMeasure, b, s).AgrFunc);
  {
    const _plxLevelInCellList& list = X.List(bS, sS, static_cast<std::int32_t>(j));
    for (std::size_t q = 0; q < sourceCells[j].size(); ++q) {
      PplxMeasureValue from = sourceCells[j][q];
      if (from == nullptr) continue;
      const std::int32_t x =
          list.Simple || source.CreateAllCells ? static_cast<std::int32_t>(q) : list.IndexList[q];
      const std::int32_t is = sS == s ? x : SecondParent(sS, x);
      const std::int32_t position = C.CellPosition(b, s, ib, is, AMeasure);
      if (position < 0) continue;
      PplxMeasureValue to = targetCells[ToIndex(ib)][ToIndex(position)];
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
        PplxMeasureValue total = ATable[ToIndex(ib)][ToIndex(position)];
        if (total != nullptr)
          cplMeasureProcessorMap[false][f]->FuncValues(total, v, false, AStep, -1, &measure);
      });
    }
  }
}

void TplxMatrixCalculation::MainProcTotals() {
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      for (std::int16_t m : (*AFuncsOfLevels)[ToIndex(b + 1)][ToIndex(s + 1)]) {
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
      for (std::int16_t m : (*AFuncsOfLevels)[ToIndex(b + 1)][ToIndex(s + 1)]) {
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
