// The calculation of a slice's cells (CreateMatrix): the base and second
// axis, the passes each measure needs, the matrix shape and its detail
// records, the record feed of pass 0 with its variance pre-step, the passes
// that compute totals from deeper totals, and the final reduction to plain
// values.

#include <new>

#include "engine/cube/base/errors.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

using TIndex = std::size_t;

constexpr TIndex At(std::int32_t AIndex) {
  return static_cast<TIndex>(AIndex);
}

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
  void ReadLeaves();
  void BuildPassTables();
  // Pass 0: every good record into its leaf cell and every total above it.
  void MainProc();
  void ReadRecord(std::int16_t AMeasure, std::int32_t AAbsIndex);
  void FeedCell(std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is);
  // Step 1 feeds only the variance kinds (their sums, for the means).
  bool StepFeeds(TplxAgrFunc AAgrFunc) const {
    return AStep == 2 || VarianceFuncs.Contains(AAgrFunc);
  }
  // The script function of a measure's record filter: true when the record
  // counts. The interpreter binds no functions, so a named filter yields
  // Unassigned, which reads as false.
  bool Calculate_Filter(TplxMeasureField& AMeasure);
  // The value of a formula-detail function for one record and cell; without
  // bound functions, Unassigned.
  plat::Variant Calculate_FormulaDetail() const { return {}; }
  void PrepareVariance();
  // Passes 1 and above: totals from the final values one level deeper.
  void MainProcTotals();
  void Final();

  TplxMeasuresContainer& C;
  std::int16_t NB = 0;
  std::int16_t NS = 0;
  std::int16_t M = 0;
  std::int32_t APassCount = 1;
  std::vector<bool> AVarianceExistsArray;
  bool AFinalNeed = false;
  bool ARestrucNeed = false;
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
  // Per fed record: the leaves and the absolute record index.
  std::vector<std::int32_t> FBaseLeaves;
  std::vector<std::int32_t> FSecondLeaves;
  std::vector<std::int32_t> FAbsIndexes;
  // Per measure, for the current record.
  std::vector<plat::Variant> AVariantArray;
  std::vector<plat::Variant> AVariantArray2;
  std::vector<std::int32_t> ATempValueArray;
  std::vector<char> ACalcRowArray;
  std::int32_t AGoodRecIndex = 0;
};

void TplxMeasuresContainer::CreateMatrix() {
  TplxMatrixCalculation calculation(*this);
  try {
    calculation.Run();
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
  C.Clear();
  // The slice script is compiled here once the interpreter compiles; until
  // then it binds no functions.
  C.FIsCleared = false;
  C.FFinalized = false;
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
  ReadLeaves();
  C.CreateCells(FBaseLeaves, FSecondLeaves);
  C.CreateDetailIndex(FBaseLeaves, FSecondLeaves, FAbsIndexes);
  BuildPassTables();

  for (APass = 0; APass < APassCount; ++APass) {
    AFuncsOfLevels = &AFuncsOfPass[At(APass)];
    const bool variance = AVarianceExistsArray[At(APass)] || AAdditionalVarianceNeed;
    for (AStep = variance ? 1 : 2; AStep <= 2; ++AStep) {
      if (APass == 0)
        MainProc();
      else
        MainProcTotals();
      if (AStep == 1) PrepareVariance();
    }
    // The formula passes of this pass run here once scripts are bound; the
    // formula cells keep their empty values until then.
  }
  if (AFinalNeed || ARestrucNeed) Final();
  C.FFinalized = true;
  AFuncsOfPass.clear();
  for (std::int16_t m = 0; m < M; ++m)
    if (da_Ranks.Contains(C.GetMeasure(m)->DisplayAs())) C.CalcRank(m);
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

void TplxMatrixCalculation::ReadLeaves() {
  TplxSlice* slice = C.FSlice;
  const TplxFilterManager* manager = slice->FilterManager();
  const TplxTopNs* topNs = slice->TopNs();
  const TplxAxisContainer& base = *C.FBaseContainer;
  const TplxAxisContainer& second = *C.FSecondContainer;
  const std::vector<std::int32_t>& baseOrder = base.AxisSourceTree()->SourceOrderIndexes();
  const std::vector<std::int32_t>& secondOrder = second.AxisSourceTree()->SourceOrderIndexes();
  std::int32_t count = manager != nullptr ? topNs->GetGoodTopNRecCount() : 0;
  // Both axes were ordered over the same good records; never read past either.
  count = std::min({count, static_cast<std::int32_t>(baseOrder.size()),
                    static_cast<std::int32_t>(secondOrder.size())});
  C.FSaveGoodRecCount = std::max(count, 0);
  FBaseLeaves.resize(At(C.FSaveGoodRecCount));
  FSecondLeaves.resize(At(C.FSaveGoodRecCount));
  FAbsIndexes.resize(At(C.FSaveGoodRecCount));
  const _plxAxisTreeLevel& baseLast = base.AxisTree(static_cast<std::int16_t>(NB - 1));
  const _plxAxisTreeLevel& secondLast = second.AxisTree(static_cast<std::int16_t>(NS - 1));
  for (std::int32_t r = 0; r < C.FSaveGoodRecCount; ++r) {
    const std::int32_t ib = base.Coordinate()[At(baseOrder[At(r)])];
    const std::int32_t is = second.Coordinate()[At(secondOrder[At(r)])];
    if (ib < 0 || ib >= baseLast.Count || is < 0 || is >= secondLast.Count)
      RaiseplError(explError, {"The axis trees do not match the records of the slice"});
    FBaseLeaves[At(r)] = ib;
    FSecondLeaves[At(r)] = is;
    FAbsIndexes[At(r)] = manager->GetAbsIndex(topNs->GetGoodIndex(r));
  }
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
    if (field == distinct) {
      index = field->GetUVIndexAndVariantFromRec(AAbsIndex, value);
    } else {
      index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
      value = field->GetUVValueFromRec(AAbsIndex);
    }
    if (extra == field)
      AVariantArray2[At(AMeasure)] = value;
    else
      AVariantArray2[At(AMeasure)] =
          extra != nullptr ? extra->GetUVValueFromRec(AAbsIndex) : plat::Variant();
  } else {
    index = distinct != nullptr ? distinct->GetUVIndexFromRec(AAbsIndex) : -1;
    value = plat::Variant(std::int32_t{1});
    AVariantArray2[At(AMeasure)] = plat::Variant(std::int32_t{0});
  }
}

bool TplxMatrixCalculation::Calculate_Filter(TplxMeasureField& AMeasure) {
  if (AMeasure.FFilterScriptError) return false;
  // No function by that name: the call yields Unassigned without error.
  return false;
}

void TplxMatrixCalculation::MainProc() {
  if (M == 0) return;
  const TFuncsOfLevels& table = *AFuncsOfLevels;
  // Only the measures that take part in this pass read the records.
  std::vector<std::int16_t> used;
  {
    std::vector<char> seen(At(M), 0);
    for (const auto& row : table)
      for (const auto& list : row)
        for (std::int16_t m : list) seen[At(m)] = 1;
    for (std::int16_t m = 0; m < M; ++m)
      if (seen[At(m)]) used.push_back(m);
  }
  if (used.empty()) return;
  AVariantArray.assign(At(M), {});
  AVariantArray2.assign(At(M), {});
  ATempValueArray.assign(At(M), -1);
  ACalcRowArray.assign(At(M), 1);
  std::vector<std::int32_t> baseChain(At(NB) + 1), secondChain(At(NS) + 1);
  const std::vector<std::int16_t>& leafList = table[At(NB)][At(NS)];
  const auto records = static_cast<std::int32_t>(FBaseLeaves.size());
  for (AGoodRecIndex = 0; AGoodRecIndex < records; ++AGoodRecIndex) {
    const std::int32_t r = AGoodRecIndex;
    const std::int32_t a = FAbsIndexes[At(r)];
    for (std::int16_t m : used) {
      ACalcRowArray[At(m)] = 1;
      ReadRecord(m, a);
    }
    // A record that fails a measure's filter reaches none of its cells.
    for (std::int16_t m : leafList) {
      TplxMeasureField& measure = *C.GetMeasure(m);
      if (!measure.FilterScriptFunction().empty())
        ACalcRowArray[At(m)] = Calculate_Filter(measure) ? 1 : 0;
    }
    baseChain[At(NB)] = FBaseLeaves[At(r)];
    secondChain[At(NS)] = FSecondLeaves[At(r)];
    for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= 0; --b)
      baseChain[At(b)] = BaseParent(b, baseChain[At(b + 1)]);
    for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= 0; --s)
      secondChain[At(s)] = SecondParent(s, secondChain[At(s + 1)]);
    // Every pair of the record's ancestors, once: its leaf, the totals of
    // both axes and the totals of totals.
    for (std::int16_t b = static_cast<std::int16_t>(NB - 1); b >= -1; --b)
      for (std::int16_t s = static_cast<std::int16_t>(NS - 1); s >= -1; --s)
        FeedCell(b, s, baseChain[At(b + 1)], secondChain[At(s + 1)]);
  }
}

void TplxMatrixCalculation::FeedCell(std::int16_t b, std::int16_t s, std::int32_t ib,
                                     std::int32_t is) {
  const std::vector<std::int16_t>& list = (*AFuncsOfLevels)[At(b + 1)][At(s + 1)];
  if (list.empty()) return;
  const _plxLevelInCellList& cells = C.FLevelsProp[At(b + 1)][At(s + 1)][At(ib)];
  std::int32_t sparse = -2;  // not looked up yet
  const plat::Variant one(std::int32_t{1});
  for (std::int16_t m : list) {
    if (!ACalcRowArray[At(m)]) continue;
    TplxMeasureField& measure = *C.GetMeasure(m);
    const _plxMeasurePropInLevels& p = measure.FMeasurePropInLevelsListArray[At(b + 1)][At(s + 1)];
    std::int32_t position = is;
    if (!cells.Simple && !p.CreateAllCells) {
      if (sparse == -2) C.FindByIndex(b, s, ib, is, sparse);
      position = sparse;
    }
    if (position < 0) continue;
    PplxMeasureValue cell = measure.FMeasureCells[At(b + 1)][At(s + 1)][At(ib)][At(position)];
    if (cell == nullptr) continue;
    const bool field = measure.SliceField() != nullptr;
    // A formula without a source field gets its values from its script only.
    if (!field && measure.AgrFunc() == af_Formula) continue;
    const plat::Variant& value = field ? AVariantArray[At(m)] : one;
    const std::int32_t index = ATempValueArray[At(m)];
    if (StepFeeds(p.AgrFunc)) {
      TplxMeasureProcessorClass processor = p.MeasureProcessorClass;
      if (p.AgrFunc == af_FormulaDetail)
        processor->FuncValues(cell, Calculate_FormulaDetail(), false, AStep, -1, &measure);
      else if (field && ExtraFuncs.Contains(p.AgrFunc))
        processor->FuncValues2(cell, value, AVariantArray2[At(m)], false, AStep, index, &measure);
      else
        processor->FuncValues(cell, value, false, AStep, index, &measure);
    }
    ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
      if (ScriptFuncs.Contains(f) || !StepFeeds(f)) return;
      PplxMeasureValue total = ATable[At(ib)][At(position)];
      if (total == nullptr) return;
      TplxMeasureProcessorClass processor = cplMeasureProcessorMap[false][f];
      if (field && ExtraFuncs.Contains(f))
        processor->FuncValues2(total, value, AVariantArray2[At(m)], false, AStep, index, &measure);
      else
        processor->FuncValues(total, value, false, AStep, index, &measure);
    });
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

void TplxMatrixCalculation::MainProcTotals() {
  for (std::int16_t b = -1; b < NB; ++b) {
    for (std::int16_t s = -1; s < NS; ++s) {
      for (std::int16_t m : (*AFuncsOfLevels)[At(b + 1)][At(s + 1)]) {
        TplxMeasureField& measure = *C.GetMeasure(m);
        const _plxMeasurePropInLevels& p = Prop(m, b, s);
        // Formulas of the pass are evaluated by their script.
        if (p.AgrFunc == af_Formula || !p.UseTotalToCalc) continue;
        const auto bS = static_cast<std::int16_t>(p.UseTotalOfBaseAxis ? b + 1 : b);
        const auto sS = static_cast<std::int16_t>(p.UseTotalOfBaseAxis ? s : s + 1);
        const _plxMeasurePropInLevels& source = Prop(m, bS, sS);
        const auto& sourceCells = measure.FMeasureCells[At(bS + 1)][At(sS + 1)];
        const auto& sourceLists = C.FLevelsProp[At(bS + 1)][At(sS + 1)];
        auto& targetCells = measure.FMeasureCells[At(b + 1)][At(s + 1)];
        for (std::size_t j = 0; j < sourceCells.size(); ++j) {
          const std::int32_t ib =
              bS == b ? static_cast<std::int32_t>(j) : BaseParent(bS, static_cast<std::int32_t>(j));
          const _plxLevelInCellList& list = sourceLists[j];
          for (std::size_t q = 0; q < sourceCells[j].size(); ++q) {
            PplxMeasureValue from = sourceCells[j][q];
            if (from == nullptr) continue;
            const std::int32_t x = list.Simple || source.CreateAllCells
                                       ? static_cast<std::int32_t>(q)
                                       : list.IndexList[q];
            const std::int32_t is = sS == s ? x : SecondParent(sS, x);
            const std::int32_t position = C.CellPosition(b, s, ib, is, m);
            if (position < 0) continue;
            PplxMeasureValue to = targetCells[At(ib)][At(position)];
            if (to == nullptr) continue;
            const plat::Variant v = source.MeasureProcessorClass->GetItem(from);
            if (StepFeeds(p.AgrFunc))
              p.MeasureProcessorClass->FuncValues(to, v, false, AStep, -1, &measure);
            // Additional totals of the target take the same values; a
            // weighted mean has no weights here.
            ForEachAdditionalTotal(measure, b, s, [&](TplxAgrFunc f, auto& ATable) {
              if (ScriptFuncs.Contains(f) || ExtraFuncs.Contains(f) || !StepFeeds(f)) return;
              PplxMeasureValue total = ATable[At(ib)][At(position)];
              if (total != nullptr)
                cplMeasureProcessorMap[false][f]->FuncValues(total, v, false, AStep, -1, &measure);
            });
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------- final reduction

void TplxMatrixCalculation::Final() {
  const TplxMeasureProcessorClass plain = cplMeasureProcessorMap[false][af_None];
  auto rewrite = [plain](std::vector<std::vector<PplxMeasureValue>>& ATable,
                         TplxMeasureProcessorClass AProcessor) {
    for (auto& row : ATable) {
      for (PplxMeasureValue& cell : row) {
        if (cell == nullptr) continue;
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
