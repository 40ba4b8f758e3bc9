// The end of a calculation: every cell reduced to its plain value.

#include <new>

#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/slice/measures/calculation.h"
#include "engine/slice/script/script_calls.h"
#include "engine/slice/slice/slice.h"

using namespace plx_calc;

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
    const std::int32_t threads =
        AProcessor->Traits().FoldsInPlace ? TplxPassPlan(*C.Slice(), cells).Threads() : 1;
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
          rewrite(measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)], p.MeasureProcessorClass);
        if (!measure.FRestrucAdditionalNeed) continue;
        ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
          if (RestrucFuncs.Contains(f)) rewrite(ATable, cplMeasureProcessorMap[false][f]);
        });
      }
    }
  }
}
