// Pass 0 of a calculation: every good record into its leaf cell and the
// totals above it that take records, the leaf cells on several threads
// where their aggregates allow, and the variance pre-step.

#include <algorithm>
#include <cmath>

#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/slice/measures/calculation.h"
#include "engine/slice/script/script_calls.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/error.h"

using namespace plx_calc;

TNumberColumn plx_calc::TNumberColumn::Of(const TplxSliceField* AField) {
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

void TplxMatrixCalculation::ReadRecord(std::int16_t AMeasure, std::int32_t AAbsIndex) {
  const TplxMeasureField& m = *C.GetMeasure(AMeasure);
  plat::Variant& value = AVariantArray[ToIndex(AMeasure)];
  std::int32_t& index = ATempValueArray[ToIndex(AMeasure)];
  const TplxSliceField* field = m.SliceField();
  const TplxSliceField* distinct = m.SliceFieldDistinct();
  const TplxSliceField* extra = m.SliceFieldExtra();
  if (field != nullptr) {
    if (const TNumberColumn& column = FColumns[ToIndex(AMeasure)]) {
      const TplxCommonUV* node = column.Node(AAbsIndex);
      FFilled[ToIndex(AMeasure)] = column.Read(node, FNumbers[ToIndex(AMeasure)]) ? 1 : 0;
      FVariantMade[ToIndex(AMeasure)] = 0;
      if (field == distinct) {
        index = node->Index;
        AFieldIndexArray[ToIndex(AMeasure)] = index;
      } else {
        index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
      }
      return;
    }
    if (field == distinct) {
      index = field->GetUVIndexAndVariantFromRec(AAbsIndex, value);
      AFieldIndexArray[ToIndex(AMeasure)] = index;
    } else {
      index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
      // A median orders the values of the measure's own field.
      if (FMedian[ToIndex(AMeasure)])
        AFieldIndexArray[ToIndex(AMeasure)] = field->GetUVIndexAndVariantFromRec(AAbsIndex, value);
      else
        value = field->GetUVValueFromRec(AAbsIndex);
    }
    // The values of a currency field are summed in its exact units.
    if (FCurrency[ToIndex(AMeasure)] && value.Type() == plat::VarType::Double &&
        std::isfinite(value.AsDouble())) {
      try {
        value = plat::Variant(value.AsCurrency());
      } catch (const plat::Error&) {
        // beyond the currency range: the double goes on
      }
    }
    // The weight only where a weighted mean takes it.
    if (!FNeedsWeight[ToIndex(AMeasure)]) return;
    if (extra == field)
      AVariantArray2[ToIndex(AMeasure)] = value;
    else
      AVariantArray2[ToIndex(AMeasure)] =
          extra != nullptr ? extra->GetUVValueFromRec(AAbsIndex) : plat::Variant();
  } else {
    // The value stays the integer 1 and the weight 0.
    index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
  }
}

bool TplxMatrixCalculation::Calculate_Filter(TplxMeasureField& AMeasure) {
  return FScripts->Calculate_Filter(AMeasure, FAbsIndexes[ToIndex(AGoodRecIndex)]);
}

void TplxMatrixCalculation::PlanFeeds() {
  FFeeds.assign(ToIndex(NB) + 1, std::vector<std::vector<TFeed>>(ToIndex(NS) + 1));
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
        feed.Cells = &measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)];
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
          FFeeds[ToIndex(b + 1)][ToIndex(s + 1)].push_back(std::move(feed));
      }
    }
  }
}

void TplxMatrixCalculation::MainProc() {
  if (M == 0) return;
  PlanFeeds();
  if (!PlanReading()) return;
  // Filters run scripts: their records go through one thread.
  const bool leavesFed = FFiltered.empty() && FeedLeavesInParallel();
  if (leavesFed) {
    FFedPairs.erase(
        std::remove(FFedPairs.begin(), FFedPairs.end(),
                    std::pair<std::int16_t, std::int16_t>(static_cast<std::int16_t>(NB - 1),
                                                          static_cast<std::int16_t>(NS - 1))),
        FFedPairs.end());
    if (FFedPairs.empty()) {
      FFeeds.clear();
      return;
    }
  }
  if (!leavesFed) X.PositionRecords();
  FeedRecords(leavesFed);
  FFeeds.clear();
}

bool TplxMatrixCalculation::PlanReading() {
  // Only the measures that take part in this step read the records.
  std::vector<char> seen(ToIndex(M), 0);
  for (const auto& row : FFeeds)
    for (const auto& feeds : row)
      for (const TFeed& feed : feeds) seen[ToIndex(feed.Measure)] = 1;
  FNeedsWeight.assign(ToIndex(M), 0);
  FFedPairs.clear();
  for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b) {
    for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s) {
      const std::vector<TFeed>& feeds = FFeeds[ToIndex(b + 1)][ToIndex(s + 1)];
      if (!feeds.empty()) FFedPairs.emplace_back(b, s);
      for (const TFeed& feed : feeds) {
        bool pair = feed.Pair;
        for (const TFeed::TTotal& total : feed.Totals) pair = pair || total.Pair;
        if (pair) FNeedsWeight[ToIndex(feed.Measure)] = 1;
      }
    }
  }
  FReading.clear();
  for (std::int16_t m = 0; m < M; ++m) {
    if (!seen[ToIndex(m)]) continue;
    const TplxMeasureField& measure = *C.GetMeasure(m);
    if (measure.SliceField() != nullptr || measure.SliceFieldDistinct() != nullptr)
      FReading.push_back(m);
  }
  if (std::none_of(seen.begin(), seen.end(), [](char c) { return c != 0; })) return false;
  FCurrency.assign(ToIndex(M), 0);
  FMedian.assign(ToIndex(M), 0);
  for (std::int16_t m : FReading) {
    const TplxSliceField* field = C.GetMeasure(m)->SliceField();
    FCurrency[ToIndex(m)] = field != nullptr && field->DataType() == pldt_Currency;
  }
  for (const auto& row : FFeeds)
    for (const auto& feeds : row)
      for (const TFeed& feed : feeds) {
        bool median = feed.Main && feed.Processor->Traits().OrdersOwnField;
        for (const TFeed::TTotal& total : feed.Totals)
          median = median || total.Processor->Traits().OrdersOwnField;
        if (median) FMedian[ToIndex(feed.Measure)] = 1;
      }
  // Plain numbers are read as typed columns; the weights of a weighted mean,
  // medians and currency units as variants.
  FColumns.assign(ToIndex(M), {});
  FNumbers.assign(ToIndex(M), 0);
  FFilled.assign(ToIndex(M), 0);
  FVariantMade.assign(ToIndex(M), 0);
  for (std::int16_t m : FReading)
    if (!FCurrency[ToIndex(m)] && !FMedian[ToIndex(m)] && !FNeedsWeight[ToIndex(m)])
      FColumns[ToIndex(m)] = TNumberColumn::Of(C.GetMeasure(m)->SliceField());
  AFieldIndexArray.assign(ToIndex(M), -1);
  AVariantArray.assign(ToIndex(M), plat::Variant(std::int32_t{1}));
  AVariantArray2.assign(ToIndex(M), plat::Variant(std::int32_t{0}));
  ATempValueArray.assign(ToIndex(M), -1);
  ACalcRowArray.assign(ToIndex(M), 1);
  // Every measure that takes records in this step runs its filter, whatever
  // pairs it feeds: the mean-gathering step of a total feeds no leaf.
  FFiltered.clear();
  for (std::int16_t m = 0; m < M; ++m)
    if (seen[ToIndex(m)] && !C.GetMeasure(m)->FilterScriptFunction().empty())
      FFiltered.push_back(m);
  return true;
}

void TplxMatrixCalculation::FeedRecords(bool ALeavesFed) {
  std::vector<std::int32_t> baseChain(ToIndex(NB) + 1), secondChain(ToIndex(NS) + 1);
  const auto records = static_cast<std::int32_t>(FBaseLeaves.size());
  // Records come in row order and their leaf cells lie anywhere: the cells
  // of the records a little ahead are fetched into the cache early, first
  // the slot, then the value record it points to.
  const std::vector<TFeed>& leafFeeds = FFeeds[ToIndex(NB)][ToIndex(NS)];
  auto slot = [&](const TFeed& AFeed, std::int32_t ARecord) -> PplxMeasureValue* {
    const std::int32_t p =
        AFeed.AllCells ? FSecondLeaves[ToIndex(ARecord)] : FLeafPositions[ToIndex(ARecord)];
    return p < 0 ? nullptr : &(*AFeed.Cells)[ToIndex(FBaseLeaves[ToIndex(ARecord)])][ToIndex(p)];
  };
  constexpr std::int32_t cAhead = 8;
  for (AGoodRecIndex = 0; AGoodRecIndex < records; ++AGoodRecIndex) {
    const std::int32_t r = AGoodRecIndex;
    const std::int32_t a = FAbsIndexes[ToIndex(r)];
    for (const TFeed& feed : leafFeeds) {
      if (!feed.Main || ALeavesFed) continue;
      if (r + 2 * cAhead < records)
        if (PplxMeasureValue* next = slot(feed, r + 2 * cAhead)) __builtin_prefetch(next);
      if (r + cAhead < records)
        if (PplxMeasureValue* next = slot(feed, r + cAhead); next != nullptr && *next != nullptr)
          __builtin_prefetch(*next);
    }
    // The value nodes of typed columns lie anywhere too.
    if (r + 2 * cAhead < records)
      for (std::int16_t m : FReading)
        if (const TNumberColumn& column = FColumns[ToIndex(m)])
          __builtin_prefetch(column.Node(FAbsIndexes[ToIndex(r + 2 * cAhead)]));
    for (std::int16_t m : FReading) ReadRecord(m, a);
    // A record that fails a measure's filter reaches none of its cells.
    for (std::int16_t m : FFiltered)
      ACalcRowArray[ToIndex(m)] = Calculate_Filter(*C.GetMeasure(m)) ? 1 : 0;
    baseChain[ToIndex(NB)] = FBaseLeaves[ToIndex(r)];
    secondChain[ToIndex(NS)] = FSecondLeaves[ToIndex(r)];
    for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= 0; --b)
      baseChain[ToIndex(b)] = BaseParent(b, baseChain[ToIndex(b + 1)]);
    for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= 0; --s)
      secondChain[ToIndex(s)] = SecondParent(s, secondChain[ToIndex(s + 1)]);
    // Every pair of the record's ancestors, once: its leaf, the totals of
    // both axes and the totals of totals (those that take records).
    for (const auto& [b, s] : FFedPairs)
      FeedCell(b, s, baseChain[ToIndex(b + 1)], secondChain[ToIndex(s + 1)],
               b == NB - 1 && s == NS - 1 ? FLeafPositions[ToIndex(r)] : -2);
  }
}

bool TplxMatrixCalculation::FeedLeavesInParallel() {
  const auto records = static_cast<std::int32_t>(FBaseLeaves.size());
  const TplxPassPlan plan(*C.Slice(), records);
  if (!plan.Parallel()) return false;
  struct TLeafFeed {
    const TFeed* Feed;
    TNumberColumn Column;  // none: the value is the integer 1
  };
  std::vector<TLeafFeed> feeds;
  for (const TFeed& feed : FFeeds[ToIndex(NB)][ToIndex(NS)]) {
    const std::int16_t m = feed.Measure;
    // The unique-value index of the distinct field is not read: none of
    // these aggregates takes it.
    if (!feed.Totals.empty() || feed.Detail || feed.Pair || FCurrency[ToIndex(m)] ||
        FMedian[ToIndex(m)] || FNeedsWeight[ToIndex(m)])
      return false;
    if (!feed.Main) continue;
    // Fields other than typed columns may read through caches made on
    // first use: they stay on one thread.
    if (!feed.Processor->Traits().FoldsInPlace || (feed.FromField && !FColumns[ToIndex(m)]))
      return false;
    feeds.push_back({&feed, FColumns[ToIndex(m)]});
  }
  if (feeds.empty()) return false;

  const TplxLeafParts& parts = X.Parts();
  if (parts.Count() == 0) return false;
  // One feed after the other (each has cells of its own, so every cell
  // still takes its records in record order), so that no more than one
  // feed's values are read ahead. A typed column's values first, read in
  // row order (a chunk of the records on each thread) into the places of
  // their records in the parts: the records of one part lie all over the
  // row store. Then each thread takes parts of the leaves, whose cells are
  // its own, and feeds their records in record order.
  const std::int32_t step = AStep;
  const plat::Variant one(std::int32_t{1});
  for (const TLeafFeed& leaf : feeds) {
    const TFeed& feed = *leaf.Feed;
    const TNumberColumn& column = leaf.Column;
    TplxLargeArray<double> numbers;
    TplxLargeArray<std::uint8_t> filled;  // 0: Null
    if (column) {
      numbers = TplxLargeArray<double>(ToIndex(records));
      filled = TplxLargeArray<std::uint8_t>(ToIndex(records));
      parts.ForEachPlace(parts.BySecond ? FSecondLeaves : FBaseLeaves,
                         [&](std::size_t i, std::size_t r) {
                           // The value node of a record a little ahead.
                           constexpr std::size_t cAhead = 16;
                           if (r + cAhead < FAbsIndexes.size())
                             __builtin_prefetch(column.Node(FAbsIndexes[r + cAhead]));
                           double number = 0;
                           filled[i] = column.Read(column.Node(FAbsIndexes[r]), number) ? 1 : 0;
                           numbers[i] = number;
                         });
    }
    plxRunPartsOn(parts.Count(), plan.Threads(), [&](std::size_t APart) {
      constexpr std::size_t cAhead = 16;
      const auto end = static_cast<std::size_t>(parts.Starts[APart + 1]);
      for (auto i = static_cast<std::size_t>(parts.Starts[APart]); i < end; ++i) {
        // The cells lie anywhere: those of the records a little ahead are
        // fetched early.
        if (i + cAhead < end) {
          const std::size_t ahead = i + cAhead;
          const std::int32_t p = feed.AllCells ? parts.Second[ahead] : parts.Positions[ahead];
          if (p >= 0) __builtin_prefetch((*feed.Cells)[ToIndex(parts.Base[ahead])][ToIndex(p)]);
        }
        const std::int32_t p = feed.AllCells ? parts.Second[i] : parts.Positions[i];
        if (p < 0) continue;
        const PplxMeasureValue cell = (*feed.Cells)[ToIndex(parts.Base[i])][ToIndex(p)];
        if (cell == nullptr) continue;
        if (!column) {
          FoldValue(
              feed.Processor, cell, false, false, 0, [&]() -> const plat::Variant& { return one; },
              step, -1, feed.Field);
          continue;
        }
        const bool isFilled = filled[i] != 0;
        const double number = numbers[i];
        FoldValue(
            feed.Processor, cell, true, isFilled, number,
            [&] { return isFilled ? plat::Variant(number) : plat::Variant::Null(); }, step, -1,
            feed.Field);
      }
    });
  }
  return true;
}

void TplxMatrixCalculation::FeedCell(std::int16_t b, std::int16_t s, std::int32_t ib,
                                     std::int32_t is, std::int32_t ASparse) {
  const std::vector<TFeed>& feeds = FFeeds[ToIndex(b + 1)][ToIndex(s + 1)];
  if (feeds.empty()) return;
  const _plxLevelInCellList& list = X.List(b, s, ib);
  std::int32_t sparse = ASparse;  // -2: not looked up yet
  for (const TFeed& feed : feeds) {
    const std::int16_t m = feed.Measure;
    if (!ACalcRowArray[ToIndex(m)]) continue;
    std::int32_t position = is;
    if (!list.Simple && !feed.AllCells) {
      if (sparse == -2) X.FindByIndex(b, s, ib, is, sparse);
      position = sparse;
    }
    if (position < 0) continue;
    if (feed.Main) {
      PplxMeasureValue cell = (*feed.Cells)[ToIndex(ib)][ToIndex(position)];
      if (cell == nullptr) continue;
      if (feed.Detail)
        feed.Processor->FuncValues(
            cell,
            FScripts->Calculate_FormulaDetail(b, s, ib, is, FAbsIndexes[ToIndex(AGoodRecIndex)],
                                              *feed.Field, cell, false),
            false, AStep, -1, feed.Field);
      else
        FoldRecord(feed.Processor, feed.Pair, cell, m, feed.Field);
    }
    for (const TFeed::TTotal& total : feed.Totals)
      if (PplxMeasureValue cell = (*total.Cells)[ToIndex(ib)][ToIndex(position)])
        FoldRecord(total.Processor, total.Pair, cell, m, feed.Field);
  }
}

void TplxMatrixCalculation::FoldRecord(TplxMeasureProcessorClass AProcessor, bool APair,
                                       PplxMeasureValue ACell, std::int16_t m,
                                       TplxMeasureField* AField) {
  const std::int32_t index = ATempValueArray[ToIndex(m)];
  if (APair) {
    AProcessor->FuncValues2(ACell, RecordValue(m), AVariantArray2[ToIndex(m)], false, AStep, index,
                            AField);
    return;
  }
  FoldValue(
      AProcessor, ACell, static_cast<bool>(FColumns[ToIndex(m)]), FFilled[ToIndex(m)] != 0,
      FNumbers[ToIndex(m)], [&]() -> const plat::Variant& { return RecordValue(m); }, AStep,
      AProcessor->Traits().OrdersOwnField ? AFieldIndexArray[ToIndex(m)] : index, AField);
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
      for (std::int16_t m : (*AFuncsOfLevels)[ToIndex(b + 1)][ToIndex(s + 1)]) {
        TplxMeasureField& measure = *C.GetMeasure(m);
        if (Prop(m, b, s).Variance) prepare(measure.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)]);
        ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
          if (VarianceFuncs.Contains(f)) prepare(ATable);
        });
      }
    }
  }
}
