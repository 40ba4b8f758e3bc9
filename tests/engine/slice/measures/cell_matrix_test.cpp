// The cell matrix of a slice through a real cube: its shape (dense and
// sparse lists), every cell value against a brute-force oracle over the
// records, totals on totals, the detail records behind every cell, and the
// refusal of a matrix that does not fit in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/index.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/base/pass_plan.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice_field.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// A cube of three text dimensions, a number V and an integer weight W; any
// value may be Null.
struct TFacts : TTableCube {
  TFacts()
      : TTableCube({{"F0", FieldType::ftString, 20},
                    {"F1", FieldType::ftString, 20},
                    {"F2", FieldType::ftString, 20},
                    {"V", FieldType::ftFloat},
                    {"W", FieldType::ftInteger}}) {}
};

// ---------------------------------------------------------------- the oracle

// One value folded into a cell: with its weight when the aggregate takes
// pairs, with its unique-value index (-1: none).
struct TItem {
  Variant Value;
  Variant Weight;
  std::int32_t Index = -1;
  bool Pair = false;
};

bool Filled(const Variant& AValue) {
  return !AValue.IsEmptyOrNull();
}

// What an aggregate makes of a sequence of values, written from what each
// aggregate means (numbers and Nulls only).
Variant Fold(TplxAgrFunc AFunc, bool ADistinct, const std::vector<TItem>& AItems) {
  std::vector<const TItem*> filled;
  for (const TItem& item : AItems)
    if (Filled(item.Value)) filled.push_back(&item);
  // Filled values, each unique value once where there is an index.
  auto unique = [&] {
    std::vector<const TItem*> once;
    std::set<std::int32_t> seen;
    for (const TItem* item : filled)
      if (item->Index < 0 || seen.insert(item->Index).second) once.push_back(item);
    return once;
  };
  auto sum = [](const std::vector<const TItem*>& AItems) {
    double total = 0;
    for (const TItem* item : AItems) total += item->Value.AsDouble();
    return total;
  };
  const double n = static_cast<double>(filled.size());
  switch (AFunc) {
    case af_Sum: {
      const std::vector<const TItem*> items = ADistinct ? unique() : filled;
      return items.empty() ? Variant() : Variant(sum(items));
    }
    case af_Count:
      if (ADistinct) return filled.empty() ? Variant() : Variant(double(unique().size()));
      return AItems.empty() ? Variant() : Variant(n);
    case af_CountOfUnique:
      return filled.empty() ? Variant() : Variant(double(unique().size()));
    case af_Min:
    case af_Max: {
      if (filled.empty()) return {};
      double best = filled[0]->Value.AsDouble();
      for (const TItem* item : filled)
        best = AFunc == af_Min ? std::min(best, item->Value.AsDouble())
                               : std::max(best, item->Value.AsDouble());
      return Variant(best);
    }
    case af_Avg:
      return filled.empty() ? Variant() : Variant(sum(filled) / n);
    case af_Mul: {
      if (filled.empty()) return {};
      double product = 1;
      for (const TItem* item : filled) product *= item->Value.AsDouble();
      return Variant(product);
    }
    case af_Variance:
    case af_StdDev:
    case af_VarianceS:
    case af_StdDevS: {
      if (filled.size() < 2) return Variant(0.0);
      const double mean = sum(filled) / n;
      double squares = 0;
      for (const TItem* item : filled)
        squares += (item->Value.AsDouble() - mean) * (item->Value.AsDouble() - mean);
      const double sample = squares / (n - 1);
      const double population = squares / n;
      if (AFunc == af_Variance) return Variant(sample);
      if (AFunc == af_VarianceS) return Variant(population);
      return Variant(std::sqrt(AFunc == af_StdDev ? sample : population));
    }
    case af_FirstValue:
      return filled.empty() ? Variant() : filled.front()->Value;
    case af_LastValue:
      return filled.empty() ? Variant() : filled.back()->Value;
    case af_ListOfUnique: {
      std::string text;
      for (const TItem* item : unique())
        text += (text.empty() ? "" : ", ") + plxVarToStr(item->Value);
      return text.empty() ? Variant() : Variant(text);
    }
    case af_Median: {
      // Over the values of the measure's own field, whatever its distinct field.
      std::vector<double> values;
      for (const TItem* item : filled) values.push_back(item->Value.AsDouble());
      if (values.empty()) return {};
      std::sort(values.begin(), values.end());
      const std::size_t h = values.size() / 2;
      return Variant(values.size() % 2 == 1 ? values[h] : (values[h - 1] + values[h]) / 2);
    }
    case af_WeightedMean: {
      double products = 0;
      double weights = 0;
      bool any = false;
      for (const TItem* item : filled) {
        if (!item->Pair || !Filled(item->Weight)) continue;
        any = true;
        products += item->Value.AsDouble() * item->Weight.AsDouble();
        weights += item->Weight.AsDouble();
      }
      if (!any) return {};
      // No total weight: no mean.
      return weights == 0 ? Variant() : Variant(products / weights);
    }
    default:
      return {};
  }
}

// Empty and Null both read as no value; numbers compare with a tolerance.
::testing::AssertionResult SameValue(const Variant& AExpected, const Variant& AActual) {
  if (!Filled(AExpected) && !Filled(AActual)) return ::testing::AssertionSuccess();
  if (Filled(AExpected) != Filled(AActual))
    return ::testing::AssertionFailure()
           << "expected " << AExpected.AsString() << ", got " << AActual.AsString();
  if (AExpected.Type() == plat::VarType::UString || AActual.Type() == plat::VarType::UString) {
    if (AExpected.AsString() == AActual.AsString()) return ::testing::AssertionSuccess();
  } else {
    const double e = AExpected.AsDouble();
    const double a = AActual.AsDouble();
    if (std::fabs(e - a) <= 1e-9 * std::max(1.0, std::fabs(e)))
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected " << AExpected.AsString() << ", got " << AActual.AsString();
}

// The matrix of a slice checked cell by cell against its records.
class TOracle {
 public:
  explicit TOracle(const TplxSlice& ASlice) : FSlice(ASlice), C(*ASlice.MeasuresContainer()) {
    NB = C.SaveCountBaseLevels();
    NS = C.SaveCountSecondLevels();
    const TplxAxisContainer& base = *C.BaseContainer();
    const TplxAxisContainer& second = *C.SecondContainer();
    const TplxFilterManager& manager = *ASlice.FilterManager();
    // An axis without fields keeps no leaf per record: all are its grand total.
    auto leaf = [](const TplxAxisContainer& AAxis, std::int32_t g) {
      if (AAxis.GetLevelCount() == 0) return 0;
      return AAxis.AxisSourceTree()->RecordLeaves()[ToIndex(g)];
    };
    for (std::int32_t g = 0; g < manager.GoodRecCount(); ++g) {
      TRecord r;
      r.Abs = manager.GetAbsIndex(g);
      r.Base = Chain(base, NB, leaf(base, g));
      r.Second = Chain(second, NS, leaf(second, g));
      FRecords.push_back(r);
    }
  }

  void Check() {
    ASSERT_EQ(C.SaveGoodRecCount(), static_cast<std::int32_t>(FRecords.size()));
    for (std::int16_t b = -1; b < NB; ++b)
      for (std::int16_t s = -1; s < NS; ++s)
        for (std::int32_t ib = 0; ib < Nodes(true, b); ++ib)
          for (std::int32_t is = 0; is < Nodes(false, s); ++is) CheckCell(b, s, ib, is);
  }

 private:
  struct TRecord {
    std::int32_t Abs = 0;
    std::vector<std::int32_t> Base, Second;  // node per level + 1
  };
  using TKey = std::tuple<std::int16_t, std::int16_t, std::int16_t, std::int32_t, std::int32_t>;

  static std::vector<std::int32_t> Chain(const TplxAxisContainer& AAxis, std::int16_t ALevels,
                                         std::int32_t ALeaf) {
    std::vector<std::int32_t> chain(ToIndex(ALevels) + 1);
    chain[ToIndex(ALevels)] = ALeaf;
    for (std::int16_t k = static_cast<std::int16_t>(ALevels - 1); k >= 0; --k)
      chain[ToIndex(k)] = AAxis.AxisTree(k).Nodes[ToIndex(chain[ToIndex(k + 1)])].IndParent;
    return chain;
  }
  std::int32_t Nodes(bool ABase, std::int16_t ALevel) const {
    return (ABase ? C.BaseContainer() : C.SecondContainer())->AxisTree(ALevel).Count;
  }
  std::int32_t Parent(bool ABase, std::int16_t ALevel, std::int32_t AIndex) const {
    return (ABase ? C.BaseContainer() : C.SecondContainer())
        ->AxisTree(ALevel)
        .Nodes[ToIndex(AIndex)]
        .IndParent;
  }
  std::vector<const TRecord*> RecordsOf(std::int16_t b, std::int16_t s, std::int32_t ib,
                                        std::int32_t is) const {
    std::vector<const TRecord*> records;
    for (const TRecord& r : FRecords)
      if (r.Base[ToIndex(b + 1)] == ib && r.Second[ToIndex(s + 1)] == is) records.push_back(&r);
    return records;
  }

  // The items a record gives a measure: its value (1 for a counter), the
  // weight, and the unique-value index of the distinct field.
  TItem RecordItem(const TplxMeasureField& AMeasure, const TRecord& ARecord, bool APair) const {
    TItem item;
    const TplxSliceField* field = AMeasure.SliceField();
    const TplxSliceField* distinct = AMeasure.SliceFieldDistinct();
    item.Index = distinct != nullptr ? distinct->GetUVIndexFromRec(ARecord.Abs) : -1;
    if (field == nullptr) {
      item.Value = Variant(std::int32_t{1});
      return item;
    }
    item.Value = field->GetUVValueFromRec(ARecord.Abs);
    item.Weight = AMeasure.SliceFieldExtra()->GetUVValueFromRec(ARecord.Abs);
    item.Pair = APair;
    return item;
  }

  // The source cells of a total computed from totals, in the order they
  // are folded in.
  std::vector<std::pair<std::int32_t, std::int32_t>> Children(const _plxMeasurePropInLevels& AProp,
                                                              std::int16_t b, std::int16_t s,
                                                              std::int32_t ib,
                                                              std::int32_t is) const {
    std::vector<std::pair<std::int32_t, std::int32_t>> children;
    if (AProp.UseTotalOfBaseAxis) {
      for (std::int32_t j = 0; j < Nodes(true, static_cast<std::int16_t>(b + 1)); ++j)
        if (Parent(true, static_cast<std::int16_t>(b + 1), j) == ib) children.emplace_back(j, is);
    } else {
      for (std::int32_t x = 0; x < Nodes(false, static_cast<std::int16_t>(s + 1)); ++x)
        if (Parent(false, static_cast<std::int16_t>(s + 1), x) == is) children.emplace_back(ib, x);
    }
    return children;
  }

  // Whether the measure has a value record at the address: where records
  // lie, and everywhere for a formula that computes every cell.
  bool Exists(std::int16_t m, std::int16_t b, std::int16_t s, std::int32_t ib,
              std::int32_t is) const {
    return C.GetMeasure(m)->PropInLevels(b, s).CellsWithoutRecords ||
           !RecordsOf(b, s, ib, is).empty();
  }

  // The expected value of a main cell (k = -1) or of additional total k of
  // the base (ABase) or second axis.
  Variant Expected(std::int16_t m, std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is,
                   bool ABase = true, std::int32_t k = -1) {
    const TKey key{m, b, s, static_cast<std::int16_t>(k < 0 ? -1 : (ABase ? k : 100 + k)),
                   ib * 100000 + is};
    if (auto it = FMemo.find(key); it != FMemo.end()) return it->second;
    const TplxMeasureField& measure = *C.GetMeasure(m);
    const _plxMeasurePropInLevels& p = measure.PropInLevels(b, s);
    TplxAgrFunc func = p.AgrFunc;
    bool distinct = p.Distinct;
    if (k >= 0) {
      func =
          (ABase ? C.SaveAdditionalTotalsBaseLevels()
                 : C.SaveAdditionalTotalsSecondLevels())[ToIndex((ABase ? b : s) + 1)][ToIndex(k)];
      distinct = false;
    }
    std::vector<TItem> items;
    // Medians and unique values always take the records of their cell.
    if (!p.UseTotalToCalc || FinalFuncs.Contains(func)) {
      for (const TRecord* r : RecordsOf(b, s, ib, is))
        items.push_back(RecordItem(measure, *r, ExtraFuncs.Contains(func)));
    } else {
      const auto bS = static_cast<std::int16_t>(p.UseTotalOfBaseAxis ? b + 1 : b);
      const auto sS = static_cast<std::int16_t>(p.UseTotalOfBaseAxis ? s : s + 1);
      for (auto [jb, js] : Children(p, b, s, ib, is)) {
        if (!Exists(m, bS, sS, jb, js)) continue;
        items.push_back({Expected(m, bS, sS, jb, js), {}, -1, false});
      }
      if (k >= 0 && ExtraFuncs.Contains(func)) items.clear();
    }
    return FMemo[key] = Fold(func, distinct, items);
  }

  void CheckCell(std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    const std::vector<const TRecord*> records = RecordsOf(b, s, ib, is);
    SCOPED_TRACE(::testing::Message() << "cell " << b << " " << s << " " << ib << " " << is);
    // The detail records: exactly the cell's records, in fed order at the leaves.
    std::vector<std::int32_t> expected, actual;
    for (const TRecord* r : records) expected.push_back(r->Abs);
    const std::int32_t count = C.GetDetailRecordsCount(b, s, ib, is);
    ASSERT_EQ(count, static_cast<std::int32_t>(records.size()));
    for (std::int32_t k = 0; k < count; ++k) actual.push_back(C.GetDetailRecords(b, s, ib, is, k));
    EXPECT_EQ(C.GetDetailRecords(b, s, ib, is, count), -1);
    if (b < NB - 1 || s < NS - 1) {
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
    }
    EXPECT_EQ(actual, expected);

    for (std::int16_t m = 0; m < C.SaveCountMeasures(); ++m) {
      SCOPED_TRACE(::testing::Message() << "measure " << m);
      const bool exists = Exists(m, b, s, ib, is);
      const PplxMeasureValue cell = C.GetCells(b, s, ib, is, m);
      ASSERT_EQ(cell != nullptr, exists);
      if (!exists) continue;
      // Final values only: no accumulator is left (a distinct record holds
      // nothing beyond its value).
      EXPECT_TRUE(cell->Kind == TplxMeasureRecordKind::Plain ||
                  cell->Kind == TplxMeasureRecordKind::WithBitMask);
      EXPECT_TRUE(SameValue(Expected(m, b, s, ib, is), cell->Value.AsVariant()));
      for (bool base : {true, false}) {
        const std::int16_t level = base ? b : s;
        if (level >= (base ? NB : NS) - 1) continue;
        const auto& funcs = (base ? C.SaveAdditionalTotalsBaseLevels()
                                  : C.SaveAdditionalTotalsSecondLevels())[ToIndex(level + 1)];
        for (std::int16_t k = 0; k < static_cast<std::int16_t>(funcs.size()); ++k) {
          SCOPED_TRACE(::testing::Message() << (base ? "base" : "second") << " total " << k);
          const PplxMeasureValue total = base ? C.GetBaseAdditionalTotalCells(b, s, ib, is, m, k)
                                              : C.GetSecondAdditionalTotalCells(b, s, ib, is, m, k);
          ASSERT_NE(total, nullptr);
          if (ScriptFuncs.Contains(funcs[ToIndex(k)])) continue;
          EXPECT_TRUE(SameValue(Expected(m, b, s, ib, is, base, k), total->Value.AsVariant()));
        }
      }
    }
  }

  const TplxSlice& FSlice;
  const TplxMeasuresContainer& C;
  std::int16_t NB = 0;
  std::int16_t NS = 0;
  std::vector<TRecord> FRecords;
  std::map<TKey, Variant> FMemo;
};

// Every cell of a matrix with its kind and the bits of its value, the
// additional totals included.
std::vector<std::pair<plat::VarType, std::uint64_t>> CellBits(const TplxMeasuresContainer& C) {
  std::vector<std::pair<plat::VarType, std::uint64_t>> bits;
  auto add = [&](PplxMeasureValue ACell) {
    if (ACell == nullptr) {
      bits.emplace_back(plat::VarType::Empty, ~std::uint64_t{0});
      return;
    }
    const Variant v = ACell->Value.AsVariant();
    std::uint64_t word = 0;
    if (v.Type() == plat::VarType::Double) {
      const double d = v.AsDouble();
      std::memcpy(&word, &d, sizeof word);
    } else if (!v.IsEmptyOrNull()) {
      word = std::hash<std::string>{}(v.AsString());
    }
    bits.emplace_back(v.Type(), word);
  };
  const std::int16_t nb = C.SaveCountBaseLevels(), ns = C.SaveCountSecondLevels();
  for (std::int16_t b = -1; b < nb; ++b)
    for (std::int16_t s = -1; s < ns; ++s)
      for (std::int32_t ib = 0; ib < C.BaseContainer()->AxisTree(b).Count; ++ib)
        for (std::int32_t is = 0; is < C.SecondContainer()->AxisTree(s).Count; ++is)
          for (std::int16_t m = 0; m < C.SaveCountMeasures(); ++m) {
            add(C.GetCells(b, s, ib, is, m));
            if (b < nb - 1) add(C.GetBaseAdditionalTotalCells(b, s, ib, is, m, 0));
            if (s < ns - 1) add(C.GetSecondAdditionalTotalCells(b, s, ib, is, m, 0));
          }
  return bits;
}

constexpr TplxAgrFunc cAggregates[] = {
    af_Sum,          af_Count,     af_Min,       af_Max,         af_Avg,           af_Mul,
    af_Variance,     af_StdDev,    af_VarianceS, af_StdDevS,     af_CountOfUnique, af_FirstValue,
    af_ListOfUnique, af_LastValue, af_Median,    af_WeightedMean};

TEST(CellMatrix, EveryCellEqualsItsAggregateOverItsRecords) {
  // Every calculation below feeds its leaves on the threads it is given.
  struct TParallel {
    TParallel() { plxSetParallelCalcRecords(1); }
    ~TParallel() { plxSetParallelCalcRecords(0); }
  } parallel;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rnd(seed);
    auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    TFacts t;
    const int rows = pick(30);
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> row;
      for (int f = 0; f < 3; ++f) {
        const int v = pick(2 + f * 2);
        row.push_back(v == 0 && f > 0 ? Variant::Null() : Variant("v" + std::to_string(v)));
      }
      row.push_back(pick(6) == 0 ? Variant::Null() : Variant(double(pick(9)) / 2));
      row.push_back(pick(6) == 0 ? Variant::Null() : Variant(std::int32_t(pick(4))));
      t.Add(row);
    }
    t.Open();
    t.slice->BeginUpdate();
    std::vector<TplxSliceField*> fields{t.Field("F0"), t.Field("F1"), t.Field("F2")};
    for (TplxSliceField* field : fields)
      for (std::int32_t u = 0; u < field->GetUVCount(); ++u)
        if (pick(6) == 0) field->SetUVFilterOf(u, false);
    if (pick(3) == 0 && fields[0]->GetUVCount() > 2) {
      fields[0]->SetCanGroup(true);
      TplxCommonGroupManager* groups = fields[0]->GetGroupManager();
      const std::int32_t g = groups->CreateGroup("G")->Index;
      groups->AddUVInGroup(0, g);
      groups->AddUVInGroup(2, g);
    }
    std::shuffle(fields.begin(), fields.end(), rnd);
    const int onX = pick(4);
    const int onY = std::min(pick(4), 3 - onX);
    for (int i = 0; i < onX; ++i)
      t.X()->InsertField(fields[ToIndex(i)], std::int16_t(i), "", "", true);
    for (int i = 0; i < onY; ++i)
      t.Y()->InsertField(fields[ToIndex(onX + i)], std::int16_t(i), "", "", true);
    for (TplxAxisContainer* axis : {t.X(), t.Y()}) {
      axis->SetGrandTotalPosition(pick(2) ? pltp_After : pltp_Before);
      if (pick(2)) axis->SetAdditionalGrandTotalFunctions({cAggregates[pick(16)]});
      for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i) {
        TplxAxisField* field = axis->Fields()->Items(i);
        field->SetTotalPosition(pick(2) ? pltp_After : pltp_Before);
        if (pick(2))
          field->SetAdditionalTotalFunctions({cAggregates[pick(16)], cAggregates[pick(16)]});
      }
    }
    TplxMeasuresContainer& m = *t.Measures();
    const int measures = 1 + pick(3);
    for (int i = 0; i < measures; ++i) {
      const TplxAgrFunc func = cAggregates[pick(16)];
      const bool counter = func == af_Count && pick(2);
      m.AddMeasure(counter ? nullptr : t.Field("V"), "m" + std::to_string(i), "", func);
      TplxMeasureField* measure = m.GetMeasure(static_cast<std::int16_t>(i));
      if (!counter) measure->SetSliceFieldExtra(t.Field("W"));
      measure->SetDistinct(pick(3) == 0);
      if (pick(2)) {
        measure->SetUseDifferentAggForTotals(true);
        measure->SetAgrFuncForTotals(cAggregates[pick(16)]);
      }
      if (pick(3) == 0) {
        measure->SetCalcTotalsOnTotals(true);
        measure->SetUseXAxisTotalsAsBase(pick(2));
      }
    }
    if (pick(3) > 0) m.SetContainer(pick(2) ? static_cast<TplxFieldsContainer*>(t.X()) : t.Y());
    t.slice->EndUpdate();

    ASSERT_FALSE(m.IsCleared());
    ASSERT_TRUE(m.Finalized());
    TOracle(*t.slice).Check();
    // Both axes and the cells made again on one, two and eight threads,
    // however few the records: the same cells to the last bit.
    const auto bits = CellBits(m);
    for (std::int32_t threads : {1, 2, 8}) {
      SCOPED_TRACE(threads);
      t.slice->SetCalcThreads(threads);
      t.slice->BeginUpdate();
      t.slice->StopChange({chs_CapXAxis, chs_CapYAxis});
      ASSERT_TRUE(m.Finalized());
      TOracle(*t.slice).Check();
      EXPECT_TRUE(CellBits(m) == bits);
    }
    // A change of the measures alone calculates again over the leaves of
    // the last calculation; a filter that lets a value in or out between
    // two such changes is seen all the same.
    constexpr TplxAgrFunc cClicks[] = {af_Sum, af_Avg,    af_Count,       af_Min,
                                       af_Max, af_StdDev, af_WeightedMean};
    TplxSliceField* filtered = fields[ToIndex(pick(3))];
    for (int click = 0; click < 3; ++click) {
      SCOPED_TRACE(click);
      if (click == 1 && filtered->GetUVCount() > 0)
        filtered->SetUVFilterOf(0, !filtered->GetUVFilterOf(0));
      m.GetMeasure(static_cast<std::int16_t>(pick(measures)))->SetAgrFunc(cClicks[pick(7)]);
      ASSERT_TRUE(m.Finalized());
      TOracle(*t.slice).Check();
    }
  }
}

// ---------------------------------------------------------------- worked cases

// Rows of (F0, F1, V) on the rows axis; no column fields.
struct TRowsCube : TFacts {
  explicit TRowsCube(const std::vector<std::tuple<const char*, const char*, double>>& ARows) {
    for (const auto& [a, b, v] : ARows)
      Add({Variant(a), Variant(b), Variant("x"), Variant(v), Variant(std::int32_t{1})});
    Open();
  }
};

TEST(CellMatrix, AnAverageOfSubtotalsIsTheAverageOfTheirSums) {
  TRowsCube t({{"a", "p", 4}, {"a", "q", 6}, {"b", "p", 20}, {"b", "q", 1}, {"b", "r", 2}});
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.Y()->InsertField(t.Field("F1"), 1, "", "", true);
  TplxMeasuresContainer& m = *t.Measures();
  m.AddMeasure(t.Field("V"), "V", "", af_Sum);
  TplxMeasureField* measure = m.GetMeasure(0);
  measure->SetUseDifferentAggForTotals(true);
  measure->SetAgrFuncForTotals(af_Avg);
  measure->SetCalcTotalsOnTotals(true);
  t.slice->EndUpdate();
  // The rows are the second axis (the columns have fewer cells).
  ASSERT_TRUE(m.BaseAxisIsX());
  auto value = [&](std::int16_t ALevel, std::int32_t AIndex) {
    return m.GetCells(-1, ALevel, 0, AIndex, 0)->Value.AsVariant().AsDouble();
  };
  // a: sums 4 and 6 -> 5; b: 20, 1, 2 -> 23 / 3; the grand total averages
  // the subtotals, not the leaves.
  EXPECT_DOUBLE_EQ(value(0, 0), 5);
  EXPECT_DOUBLE_EQ(value(0, 1), 23.0 / 3);
  EXPECT_DOUBLE_EQ(value(-1, 0), (5 + 23.0 / 3) / 2);
  // Without totals on totals the grand total averages the leaf sums.
  measure->SetCalcTotalsOnTotals(false);
  EXPECT_DOUBLE_EQ(value(-1, 0), 33.0 / 5);
}

TEST(CellMatrix, SubtotalsOfTenAndTwentyAverageToFifteen) {
  TRowsCube t({{"a", "p", 4}, {"a", "p", 6}, {"a", "q", 20}, {"b", "p", 1}});
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.Y()->InsertField(t.Field("F1"), 1, "", "", true);
  TplxMeasuresContainer& m = *t.Measures();
  m.AddMeasure(t.Field("V"), "V", "", af_Sum);
  m.GetMeasure(0)->SetUseDifferentAggForTotals(true);
  m.GetMeasure(0)->SetAgrFuncForTotals(af_Avg);
  m.GetMeasure(0)->SetCalcTotalsOnTotals(true);
  t.slice->EndUpdate();
  auto value = [&](std::int16_t ALevel, std::int32_t AIndex) {
    return m.GetCells(-1, ALevel, 0, AIndex, 0)->Value.AsVariant().AsDouble();
  };
  // The leaves a/p and a/q sum to 10 and 20; their subtotal shows 15.
  EXPECT_DOUBLE_EQ(value(1, 0), 10);
  EXPECT_DOUBLE_EQ(value(1, 1), 20);
  EXPECT_DOUBLE_EQ(value(0, 0), 15);
  EXPECT_DOUBLE_EQ(value(0, 1), 1);
  EXPECT_DOUBLE_EQ(value(-1, 0), 8);
}

TEST(CellMatrix, FormulasWaitForTheirScriptAndFiltersWithoutAFunctionPassNothing) {
  TRowsCube t({{"a", "p", 4}, {"a", "q", 6}, {"b", "p", 20}});
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.Y()->InsertField(t.Field("F1"), 1, "", "", true);
  TplxMeasuresContainer& m = *t.Measures();
  m.AddMeasure(t.Field("V"), "sum", "", af_Sum);
  m.GetMeasure(0)->SetUseDifferentAggForTotals(true);
  m.GetMeasure(0)->SetAgrFuncForTotals(af_Avg);
  m.GetMeasure(0)->SetCalcTotalsOnTotals(true);
  m.AddMeasure(nullptr, "formula", "", af_Formula);
  m.GetMeasure(1)->SetCalcAllCells(true);
  m.AddMeasure(t.Field("V"), "filtered", "", af_Sum);
  m.GetMeasure(2)->SetFilterScriptFunction("OnlyBig");
  t.slice->EndUpdate();
  ASSERT_TRUE(m.Finalized());
  // The rows are the second axis. The formula has a record at every
  // position of every pair, all empty until scripts are bound.
  for (std::int16_t s = -1; s <= 1; ++s) {
    for (std::int32_t is = 0; is < t.Y()->AxisTree(s).Count; ++is) {
      const PplxMeasureValue cell = m.GetCells(-1, s, 0, is, 1);
      ASSERT_NE(cell, nullptr);
      EXPECT_TRUE(cell->Value.IsEmpty());
    }
  }
  // On the pair whose totals come from totals the formula moves to that pass.
  EXPECT_EQ(m.GetMeasure(0)->PropInLevels(-1, -1).Pass, 2);
  EXPECT_EQ(m.GetMeasure(1)->PropInLevels(-1, -1).Pass, 2);
  EXPECT_EQ(m.GetMeasure(1)->PropInLevels(-1, 1).Pass, 0);
  // A filter whose function the script does not have lets no record in;
  // the cells exist for the other measures.
  EXPECT_DOUBLE_EQ(m.GetCells(-1, 1, 0, 0, 0)->Value.AsVariant().AsDouble(), 4);
  EXPECT_TRUE(m.GetCells(-1, 1, 0, 0, 2)->Value.IsEmpty());
  EXPECT_TRUE(m.GetCells(-1, -1, 0, 0, 2)->Value.IsEmpty());
}

TEST(CellMatrix, ListsTurnDenseFromHalfTheSecondLevel) {
  // Ten column values; row r0 has 4 of them, r1 has 5, r2 only one, r3
  // those that no other row has.
  TFacts t;
  for (int c = 0; c < 10; ++c) {
    const std::string col = "c" + std::to_string(c);
    if (c < 4) t.Add({Variant("r0"), Variant(col), Variant("x"), Variant(1.0), Variant(1)});
    if (c < 5) t.Add({Variant("r1"), Variant(col), Variant("x"), Variant(1.0), Variant(1)});
    if (c == 9) t.Add({Variant("r2"), Variant(col), Variant("x"), Variant(1.0), Variant(1)});
    if (c > 4 && c < 9)
      t.Add({Variant("r3"), Variant(col), Variant("x"), Variant(1.0), Variant(1)});
  }
  // The same cell twice.
  t.Add({Variant("r2"), Variant("c9"), Variant("x"), Variant(2.0), Variant(1)});
  t.Open();
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.X()->InsertField(t.Field("F1"), 0, "", "", true);
  t.Measures()->AddMeasure(t.Field("V"), "V", "", af_Sum);
  t.slice->EndUpdate();
  const TplxMeasuresContainer& m = *t.Measures();
  // 5 row cells against 11 column cells: the rows are the base axis.
  ASSERT_FALSE(m.BaseAxisIsX());
  const _plxLevelInCellList& r0 = m.LevelsProp(0, 0, 0);
  EXPECT_FALSE(r0.Simple);
  EXPECT_EQ(r0.IndexList, (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(r0.Count, 4);
  EXPECT_EQ(m.GetMeasure(0)->FMeasureCells[1][1][0].size(), 4u);
  const _plxLevelInCellList& r1 = m.LevelsProp(0, 0, 1);
  EXPECT_TRUE(r1.Simple);
  EXPECT_EQ(r1.Count, 10);
  EXPECT_EQ(m.GetCells(0, 0, 1, 7, 0), nullptr);
  EXPECT_NE(m.GetCells(0, 0, 1, 4, 0), nullptr);
  std::int32_t p = 0;
  for (std::int32_t outside : {-1, 4, 9}) {
    EXPECT_FALSE(m.Matrix().FindByIndex(0, 0, 0, outside, p));
    EXPECT_EQ(p, -1);
  }
  EXPECT_TRUE(m.Matrix().FindByIndex(0, 0, 0, 3, p));
  EXPECT_EQ(p, 3);
  // The grand total against one column node is dense; the grand total by
  // grand total always is.
  EXPECT_TRUE(m.LevelsProp(-1, -1, 0).Simple);
  EXPECT_EQ(m.LevelsProp(-1, -1, 0).Count, 1);
  // Two records in one leaf: one cell, both records, in fed order.
  const _plxLevelInCellList& r2 = m.LevelsProp(0, 0, 2);
  EXPECT_FALSE(r2.Simple);
  EXPECT_EQ(r2.IndexList, (std::vector<std::int32_t>{9}));
  EXPECT_EQ(m.GetCells(0, 0, 2, 9, 0)->Value.AsVariant().AsDouble(), 3);
  EXPECT_EQ(m.GetDetailRecordsCount(0, 0, 2, 9), 2);
  EXPECT_EQ(r2.CellDetailInfo[0].Count, 2);
  EXPECT_EQ(r2.CellDetailInfo[0].Start, 0);
  EXPECT_LT(m.GetDetailRecords(0, 0, 2, 9, 0), m.GetDetailRecords(0, 0, 2, 9, 1));
  // No cell: no records, -1.
  EXPECT_EQ(m.GetDetailRecordsCount(0, 0, 0, 7), 0);
  EXPECT_EQ(m.GetDetailRecords(0, 0, 0, 7, 0), -1);
  // Above the leaves on both axes the records are not contiguous.
  EXPECT_EQ(m.LevelsProp(-1, -1, 0).CellDetailInfo[0].Start, -1);
  EXPECT_EQ(m.GetDetailRecordsCount(-1, -1, 0, 0), 15);
}

TEST(CellMatrix, TheAxisWithFewerCellsIsTheBase) {
  struct TCase {
    int Rows, Columns;
    bool BaseIsX;
  };
  // Cells count the grand total: 4 values make 5 cells.
  for (const TCase& c : {TCase{4, 4, false}, TCase{4, 3, true}, TCase{3, 4, false}}) {
    TFacts t;
    for (int i = 0; i < std::max(c.Rows, c.Columns); ++i)
      t.Add({Variant("r" + std::to_string(std::min(i, c.Rows - 1))),
             Variant("c" + std::to_string(std::min(i, c.Columns - 1))), Variant("x"), Variant(1.0),
             Variant(1)});
    t.Open();
    t.slice->BeginUpdate();
    t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
    t.X()->InsertField(t.Field("F1"), 0, "", "", true);
    t.Measures()->AddMeasure(nullptr, "n", "", af_Count);
    t.slice->EndUpdate();
    EXPECT_EQ(t.Measures()->BaseAxisIsX(), c.BaseIsX) << c.Rows << " " << c.Columns;
  }
}

TEST(CellMatrix, AnEmptySliceHasTheGrandTotalListWithoutACell) {
  TFacts t;
  t.Add({Variant("a"), Variant("b"), Variant("x"), Variant(1.0), Variant(1)});
  t.Open();
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.Measures()->AddMeasure(t.Field("V"), "V", "", af_Sum);
  t.slice->EndUpdate();
  t.slice->BeginUpdate();
  for (std::int32_t u = 0; u < t.Field("F0")->GetUVCount(); ++u)
    t.Field("F0")->SetUVFilterOf(u, false);
  t.slice->EndUpdate();
  const TplxMeasuresContainer& m = *t.Measures();
  ASSERT_TRUE(m.Finalized());
  EXPECT_EQ(m.SaveGoodRecCount(), 0);
  EXPECT_TRUE(m.LevelsProp(-1, -1, 0).Simple);
  EXPECT_EQ(m.GetCells(-1, -1, 0, 0, 0), nullptr);
  EXPECT_EQ(m.GetDetailRecordsCount(-1, -1, 0, 0), 0);
}

// Nothing placed: binding reads no record, and the grand total's records
// are the good ones, in order, once asked for.
TEST(CellMatrix, ALayoutWithoutFieldsOrMeasuresGivesItsRecordsWhenAskedFor) {
  TFacts t;
  for (int r = 0; r < 6; ++r)
    t.Add({Variant(r % 2 ? "a" : "b"), Variant("p"), Variant("x"), Variant(double(r)), Variant(1)});
  t.Open();
  const TplxMeasuresContainer& m = *t.Measures();
  ASSERT_TRUE(m.Finalized());
  EXPECT_EQ(m.SaveGoodRecCount(), 6);
  EXPECT_TRUE(m.LevelsProp(-1, -1, 0).Simple);
  ASSERT_EQ(m.GetDetailRecordsCount(-1, -1, 0, 0), 6);
  for (std::int32_t k = 0; k < 6; ++k) EXPECT_EQ(m.GetDetailRecords(-1, -1, 0, 0, k), k);
  // The records that pass a filter, the same way.
  t.slice->BeginUpdate();
  for (std::int32_t u = 0; u < t.Field("F0")->GetUVCount(); ++u)
    if (t.Field("F0")->GetUVCaption(u) == "b") t.Field("F0")->SetUVFilterOf(u, false);
  t.slice->EndUpdate();
  ASSERT_EQ(m.GetDetailRecordsCount(-1, -1, 0, 0), 3);
  for (std::int32_t k = 0; k < 3; ++k) EXPECT_EQ(m.GetDetailRecords(-1, -1, 0, 0, k), 2 * k + 1);
  EXPECT_EQ(m.GetDetailRecords(-1, -1, 0, 0, 3), -1);
}

TEST(CellMatrix, AMatrixTooLargeForMemoryIsRefusedAndLeavesNoCells) {
  TFacts t;
  for (int i = 0; i < 40; ++i)
    t.Add({Variant("r" + std::to_string(i)), Variant("c" + std::to_string(i % 7)), Variant("x"),
           Variant(1.0), Variant(1)});
  t.Open();
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.Measures()->AddMeasure(t.Field("V"), "V", "", af_Sum);
  t.slice->EndUpdate();
  ASSERT_TRUE(t.Measures()->Finalized());
  const std::uint64_t limit = plxMatrixMemoryLimit();
  plxSetMatrixMemoryLimit(256);
  EXPECT_THROW(t.X()->InsertField(t.Field("F1"), 0, "", "", true), EplError);
  plxSetMatrixMemoryLimit(limit);
  EXPECT_TRUE(t.Measures()->IsCleared());
  EXPECT_EQ(t.Measures()->GetCells(-1, -1, 0, 0, 0), nullptr);
  // The next change builds it again.
  t.Measures()->AddMeasure(nullptr, "n", "", af_Count);
  ASSERT_TRUE(t.Measures()->Finalized());
  EXPECT_EQ(t.Measures()->GetCells(-1, -1, 0, 0, 1)->Value.AsVariant().AsDouble(), 40);
}

// ---------------------------------------------------------------- values worked out by hand

// Rows F0 (and F1 when a row has it) on Y, the measures over V, a text D and
// an integer weight W.
struct THandCube : TTableCube {
  explicit THandCube(FieldType AValueType = FieldType::ftFloat)
      : TTableCube({{"F0", FieldType::ftString, 20},
                    {"F1", FieldType::ftString, 20},
                    {"V", AValueType},
                    {"D", FieldType::ftString, 20},
                    {"W", FieldType::ftInteger}}) {}
  void Row(const char* A, const char* B, const Variant& AValue, const char* AText = "",
           std::int32_t AWeight = 1) {
    Add({Variant(A), Variant(B), AValue, Variant(AText), Variant(AWeight)});
  }
  // Opens the cube, lays F0 (and F1) on the rows and runs AMeasures inside
  // one bracket.
  void Lay(bool ATwoLevels, const std::function<void(TplxMeasuresContainer&)>& AMeasures) {
    Open();
    slice->BeginUpdate();
    Y()->InsertField(Field("F0"), 0, "", "", true);
    if (ATwoLevels) Y()->InsertField(Field("F1"), 1, "", "", true);
    AMeasures(*Measures());
    slice->EndUpdate();
    ASSERT_TRUE(Measures()->Finalized());
  }
  // The row node of a path ("": the grand total, "a", "a/p").
  std::pair<std::int16_t, std::int32_t> Node(const std::string& APath) const {
    if (APath.empty()) return {-1, 0};
    const std::size_t slash = APath.find('/');
    const std::string first = APath.substr(0, slash);
    std::int32_t parent = -1;
    for (std::int32_t k = 0; k < Y()->AxisTree(0).Count; ++k)
      if (Y()->GetValueLI(0, k).AsString() == first) parent = k;
    if (slash == std::string::npos || parent < 0) return {0, parent};
    const std::string second = APath.substr(slash + 1);
    for (std::int32_t k = 0; k < Y()->AxisTree(1).Count; ++k)
      if (Y()->AxisTree(1).Nodes[ToIndex(k)].IndParent == parent &&
          Y()->GetValueLI(1, k).AsString() == second)
        return {1, k};
    return {1, -1};
  }
  Variant Value(const std::string& APath, std::int16_t AMeasure = 0,
                std::int16_t ARowAdditional = -1) const {
    const auto [level, index] = Node(APath);
    EXPECT_GE(index, 0) << APath;
    return slice->GetMeasureValueXY(-1, level, 0, index, AMeasure, -1, ARowAdditional);
  }
  std::string Caption(const std::string& APath, std::int16_t AMeasure = 0) const {
    const auto [level, index] = Node(APath);
    return slice->GetMeasureValueCaptionXY(-1, level, 0, index, AMeasure, -1, -1);
  }
};

std::int64_t Units(const Variant& AValue) {
  EXPECT_EQ(AValue.Type(), plat::VarType::Currency) << plat::VarToStr(AValue);
  return AValue.Type() == plat::VarType::Currency ? AValue.AsCurrency().Units : 0;
}

TEST(CellMatrix, CurrencySumsAndMeansStayInExactUnits) {
  THandCube t(FieldType::ftCurrency);
  t.Row("a", "p", 0.10), t.Row("a", "q", 0.20), t.Row("b", "p", 0.30);
  t.Row("big", "p", 9'000'000'000'000.0);
  for (int i = 0; i < 100; ++i) t.Row("big", "q", 0.01);
  t.Lay(true, [&](TplxMeasuresContainer& m) {
    m.AddMeasure(t.Field("V"), "Sum", "", af_Sum);
    m.AddMeasure(t.Field("V"), "Mean", "", af_Avg);
    // Totals made from the sums of the cells.
    m.AddMeasure(t.Field("V"), "Totals", "", af_Sum);
    m.GetMeasure(2)->SetCalcTotalsOnTotals(true);
  });
  for (std::int16_t m : {0, 2}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(Units(t.Value("a", m)), 3000);
    EXPECT_EQ(Variant::Compare(t.Value("a", m), t.Value("b", m)), 0);
    EXPECT_EQ(Units(t.Value("big/q", m)), 10000);
    EXPECT_EQ(Units(t.Value("big", m)), 90'000'000'000'010'000);
    EXPECT_EQ(Units(t.Value("", m)), 90'000'000'000'016'000);
  }
  EXPECT_EQ(t.Caption("big").find(".98"), std::string::npos) << t.Caption("big");
  // A mean of currency is currency, rounded to its units.
  EXPECT_EQ(Units(t.Value("a", 1)), 1500);
  EXPECT_EQ(Units(t.Value("big/q", 1)), 100);
}

TEST(CellMatrix, AMedianOrdersTheValuesOfItsOwnField) {
  THandCube t;
  // The distinct texts sort otherwise than the values.
  t.Row("a", "p", 1, "k3"), t.Row("a", "p", 2, "k1"), t.Row("a", "q", 3, "k2");
  t.Row("b", "p", 40, "k1"), t.Row("b", "q", 25, "k1"), t.Row("b", "q", 10, "k1");
  t.Lay(true, [&](TplxMeasuresContainer& m) {
    m.AddMeasure(t.Field("V"), t.Field("D"), nullptr, "Median", "", af_Median);
    m.AddMeasure(t.Field("V"), "Plain", "", af_Median);
  });
  for (std::int16_t m : {0, 1}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(t.Value("a", m), Variant(2.0));
    EXPECT_EQ(t.Value("b", m), Variant(25.0));
    EXPECT_EQ(t.Value("b/q", m), Variant(17.5));
    // 1 2 3 10 25 40
    EXPECT_EQ(t.Value("", m), Variant(6.5));
  }
}

TEST(CellMatrix, NaNAndInfinityGiveOneResultWhateverTheOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TCase {
    double First, Second, Expected;
  };
  const TCase cases[] = {{5, nan, nan}, {nan, 5, nan},   {5, inf, inf},
                         {inf, 5, inf}, {-inf, 5, -inf}, {inf, -inf, nan}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.First << ", " << c.Second);
    THandCube t;
    t.Row("a", "p", c.First), t.Row("a", "q", c.Second), t.Row("b", "p", 1.0);
    t.Lay(true, [&](TplxMeasuresContainer& m) {
      m.AddMeasure(t.Field("V"), "Sum", "", af_Sum);
      m.AddMeasure(t.Field("V"), "Mean", "", af_Avg);
      m.AddMeasure(t.Field("V"), "Median", "", af_Median);
    });
    for (std::int16_t m = 0; m < 3; ++m) {
      SCOPED_TRACE(m);
      // The cell of the two values, and (but for the median, which the
      // third value 1 moves) the grand total over them and 1.
      for (const char* path : {"a", ""}) {
        if (m == 2 && *path == '\0') continue;
        const Variant v = t.Value(path, m);
        ASSERT_EQ(v.Type(), plat::VarType::Double) << path << " " << plat::VarToStr(v);
        if (std::isnan(c.Expected))
          EXPECT_TRUE(std::isnan(v.AsDouble())) << path << " " << v.AsDouble();
        else
          EXPECT_EQ(v.AsDouble(), c.Expected) << path;
      }
    }
  }
}

TEST(CellMatrix, MediansAndUniqueValuesOfTotalsOnTotalsTakeTheRecords) {
  THandCube t;
  t.Row("a", "p", 1, "x"), t.Row("a", "q", 2, "y"), t.Row("a", "r", 30, "z");
  t.Row("b", "p", 3, "x"), t.Row("b", "q", 4.5, "y");
  t.Lay(true, [&](TplxMeasuresContainer& m) {
    m.AddMeasure(t.Field("V"), "Median", "", af_Sum);
    m.AddMeasure(t.Field("D"), "List", "", af_ListOfUnique);
    m.AddMeasure(t.Field("D"), "Unique", "", af_CountOfUnique);
    for (std::int16_t k = 0; k < 3; ++k) m.GetMeasure(k)->SetCalcTotalsOnTotals(true);
    m.GetMeasure(0)->SetUseDifferentAggForTotals(true);
    m.GetMeasure(0)->SetAgrFuncForTotals(af_Median);
    // The rows' grand total adds a median of its own.
    t.Y()->SetAdditionalGrandTotalFunctions({af_Median});
    t.Y()->Fields()->Items(0)->SetAdditionalTotalFunctions({af_Median});
  });
  EXPECT_EQ(t.Value("a", 0), Variant(2.0));
  EXPECT_EQ(t.Value("b", 0), Variant(3.75));
  EXPECT_EQ(t.Value("", 0), Variant(3.0));
  EXPECT_EQ(t.Value("", 0, 0), Variant(3.0));
  EXPECT_EQ(t.Value("a", 0, 0), Variant(2.0));
  EXPECT_EQ(t.Value("", 1), Variant("x, y, z"));
  EXPECT_EQ(t.Value("b", 1), Variant("x, y"));
  EXPECT_EQ(t.Value("", 2).AsInt64(), 3);
}

TEST(CellMatrix, AWeightedMeanWithoutTotalWeightIsEmpty) {
  THandCube t;
  t.Row("a", "p", 10, "", 1), t.Row("a", "q", 20, "", -1);
  t.Row("b", "p", 10, "", 1), t.Row("b", "q", 30, "", 3);
  t.Lay(true, [&](TplxMeasuresContainer& m) {
    m.AddMeasure(t.Field("V"), nullptr, t.Field("W"), "Mean", "", af_WeightedMean);
  });
  EXPECT_TRUE(t.Value("a").IsEmptyOrNull()) << plat::VarToStr(t.Value("a"));
  EXPECT_EQ(t.Caption("a"), "");
  EXPECT_DOUBLE_EQ(t.Value("b").AsDouble(), 25.0);
  EXPECT_DOUBLE_EQ(t.Value("").AsDouble(), (10 - 20 + 10 + 90) / 4.0);
}

TEST(CellMatrix, UniqueValueSetsCountAgainstTheMemoryLimitAndStaySmall) {
  // 20,000 orders, each its own number, over 2 x 3 leaves.
  constexpr int cOrders = 20'000;
  THandCube t;
  for (int i = 0; i < cOrders; ++i) {
    const std::string order = "o" + std::to_string(i);
    t.Add({Variant(i % 2 ? "a" : "b"), Variant("c" + std::to_string(i % 3)), Variant(1.0),
           Variant(order), Variant(1)});
  }
  t.Open();
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.X()->InsertField(t.Field("F1"), 0, "", "", true);
  t.Measures()->AddMeasure(t.Field("D"), "Orders", "", af_Count);
  t.slice->EndUpdate();
  ASSERT_TRUE(t.Measures()->Finalized());
  const std::uint64_t matrix = t.Measures()->MatrixBytes();
  ASSERT_GT(matrix, 0u);
  struct TLimit {
    std::uint64_t Saved = plxMatrixMemoryLimit();
    ~TLimit() { plxSetMatrixMemoryLimit(Saved); }
  } limit;
  TplxMeasureField& orders = *t.Measures()->GetMeasure(0);
  auto total = [&] { return t.slice->GetMeasureValueXY(-1, -1, 0, 0, 0, -1, -1).AsInt64(); };
  // Every (cell, order) pair: 80,000 of them in 12 cells fit in 64 KiB.
  plxSetMatrixMemoryLimit(matrix + 64 * 1024);
  orders.SetAgrFunc(af_CountOfUnique);
  ASSERT_TRUE(t.Measures()->Finalized());
  EXPECT_EQ(total(), cOrders);
  // With a few KiB the sets are refused, and no cells stay behind.
  plxSetMatrixMemoryLimit(matrix + 4 * 1024);
  try {
    orders.SetAgrFunc(af_ListOfUnique);
    ADD_FAILURE() << "no refusal";
  } catch (const EplError& e) {
    EXPECT_NE(std::string(e.what()).find("Not enough memory"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(t.Measures()->IsCleared());
  plxSetMatrixMemoryLimit(limit.Saved);
  orders.SetAgrFunc(af_CountOfUnique);
  ASSERT_TRUE(t.Measures()->Finalized());
  EXPECT_EQ(total(), cOrders);
}

// The records go through every core in parts (every measure here folds a
// number of a typed column, or counts); the sums of values of very
// different sizes show any change in the order of the additions.
TEST(CellMatrix, TheCellsAreTheSameToTheLastBitForOneTwoAndEightThreads) {
  TFacts t;
  std::mt19937 rnd(7);
  for (int r = 0; r < 40'000; ++r) {
    const double v = static_cast<double>(rnd() % 100'000) / 7.0 * std::pow(10.0, rnd() % 9) *
                     (rnd() % 3 == 0 ? -1 : 1);
    t.Add({Variant("a" + std::to_string(rnd() % 7)), Variant("b" + std::to_string(rnd() % 13)),
           Variant("c" + std::to_string(rnd() % 5)), rnd() % 40 == 0 ? Variant::Null() : Variant(v),
           Variant(std::int32_t(rnd() % 4))});
  }
  t.Open();
  t.slice->BeginUpdate();
  t.Y()->InsertField(t.Field("F0"), 0, "", "", true);
  t.Y()->InsertField(t.Field("F1"), 1, "", "", true);
  t.X()->InsertField(t.Field("F2"), 0, "", "", true);
  t.Y()->Fields()->Items(0)->SetAdditionalTotalFunctions({af_Avg});
  TplxMeasuresContainer& m = *t.Measures();
  const TplxAgrFunc funcs[] = {af_Sum,     af_Avg, af_Min,        af_Max,      af_Variance,
                               af_StdDevS, af_Mul, af_FirstValue, af_LastValue};
  for (TplxAgrFunc func : funcs) m.AddMeasure(t.Field("V"), "m" + std::to_string(func), "", func);
  m.AddMeasure(nullptr, "Count", "", af_Count);
  t.slice->EndUpdate();
  std::vector<std::vector<std::pair<plat::VarType, std::uint64_t>>> runs;
  for (std::int32_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    t.slice->SetCalcThreads(threads);
    m.CreateMatrix();
    ASSERT_TRUE(m.Finalized());
    runs.push_back(CellBits(m));
  }
  ASSERT_FALSE(runs[0].empty());
  EXPECT_TRUE(runs[1] == runs[0]);
  EXPECT_TRUE(runs[2] == runs[0]);
}

}  // namespace
