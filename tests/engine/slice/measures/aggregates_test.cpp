/*
 * Runs the measure processors on single cells, with no cube or slice around them. Most tests hand
 * a list of records to Aggregate, which creates a cell, lets Feed replay the calls of a
 * calculation, reads the result and destroys the cell; ExpectSame then compares it with the
 * expected Variant. Tests that need several cells, the zero-null flag, the pool or typed numbers
 * drive a processor directly. Cells that tell unique values apart depend on a
 * TplxMeasureFinalTables, which is filled before the cells are made and passed to each fold.
 * Random tests use fixed seeds and work out their expectations from the drawn data.
 */
#include "engine/slice/measures/aggregates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using plat::Variant;
using plat::VarType;

namespace {

// Null and the empty Variant() are two different results: a sum of nulls only ends as Null, a sum
// of no records as empty.
const Variant Null = Variant::Null();

// One record as the calculation hands it to a processor.
struct Rec {
  Variant Value;
  std::int32_t Index = -1;  // unique-value index in the distinct field
  // Read only for the kinds in ExtraFuncs; Feed drops it for the others.
  Variant Weight = Variant();
};

// Each record keeps index -1 and an empty weight, so tests of unique values or weights spell out
// their records instead.
std::vector<Rec> Values(std::initializer_list<Variant> AValues) {
  std::vector<Rec> out;
  for (const Variant& v : AValues) out.push_back({v});
  return out;
}

// Feeds the records into one cell as the calculation does (a mean-gathering
// run first for the variance kinds) and reads its final value.
void Feed(TplxMeasureProcessorClass P, PplxMeasureValue ACell, TplxAgrFunc AFunc,
          const std::vector<Rec>& ARecs, TplxMeasureFinalTables* ATables) {
  // The first pass has to see every record before PrepareVariance, because the second pass needs
  // the finished mean. For 1.5 and 2.5 the mean is 2, the squares add up to 0.25 + 0.25, and the
  // variance is 0.5 / (2 - 1) = 0.5.
  if (VarianceFuncs.Contains(AFunc)) {
    for (const Rec& r : ARecs) P->FuncValues(ACell, r.Value, false, 1, r.Index, ATables);
    TplxVarianceMeasureProcessor::PrepareVariance(ACell);
  }
  for (const Rec& r : ARecs) {
    // The weight only travels through FuncValues2; a weighted mean fed through FuncValues stays
    // empty.
    if (ExtraFuncs.Contains(AFunc))
      P->FuncValues2(ACell, r.Value, r.Weight, false, 2, r.Index, ATables);
    else
      P->FuncValues(ACell, r.Value, false, 2, r.Index, ATables);
  }
}

// The indexes in ARecs have to stay below the number given to CreateFinalTables; the largest used
// by the tests is 19. The tables are local, so nothing seen in one call carries over to the next.
Variant Aggregate(TplxAgrFunc AFunc, const std::vector<Rec>& ARecs, bool ADistinct = false) {
  TplxMeasureFinalTables tables;
  tables.CreateFinalTables(100);
  // The first subscript chooses the plain or distinct row, the second the aggregate. What has been
  // accumulated sits in the cell, so one processor can serve several cells.
  const TplxMeasureProcessorClass p = cplMeasureProcessorMap[ADistinct][AFunc];
  PplxMeasureValue cell = p->NewMeasureValue(&tables);
  Feed(p, cell, AFunc, ARecs, &tables);
  const Variant result = p->GetItem(cell);
  p->DestroyMeasure(cell);
  return result;
}

// The type of Expected matters as well as its value: a double is compared with a tolerance,
// anything else through Variant::Compare.
struct Case {
  const char* Name;
  TplxAgrFunc Func;
  std::vector<Rec> Recs;
  Variant Expected;
};

// A numeric result of any type may meet an expected double, so an integer 7 passes for 7.0. A
// result that is not numeric falls through to the strict checks below.
void ExpectSame(const Variant& AActual, const Variant& AExpected) {
  if (AExpected.Type() == VarType::Double && AActual.IsNumeric()) {
    // Infinities are compared for equality because the difference of two equal ones is NaN, which
    // lies within no tolerance.
    if (std::isinf(AExpected.AsDouble()))
      EXPECT_EQ(AActual.AsDouble(), AExpected.AsDouble());
    else
      EXPECT_NEAR(AActual.AsDouble(), AExpected.AsDouble(), 1e-12);
    return;
  }
  // Empty and Null are checked by type first, so that the outcome does not rest on how Compare
  // ranks the two against each other.
  EXPECT_EQ(AActual.Type() == VarType::Empty, AExpected.Type() == VarType::Empty);
  EXPECT_EQ(AActual.Type() == VarType::Null, AExpected.Type() == VarType::Null);
  EXPECT_EQ(Variant::Compare(AActual, AExpected), 0)
      << plat::VarToStr(AActual) << " against " << plat::VarToStr(AExpected);
}

// 2^63 - 1: adding it to itself or multiplying it by 4 leaves the 64-bit range, which is how the
// cases below reach the change to double.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// Nulls count neither as values nor in a divisor: 2, Null, 4, 9 average to 15 / 3 = 5. With nulls
// only, a sum stays Null and a count is 0, while min, average and first value are empty. An
// infinity persists: 1e308 + 1e308 overflows, and adding -1e308 does not bring it back.
TEST(Aggregates, PlainKindsOverValuesWithNulls) {
  const std::vector<Case> cases = {
      {"sum skips a leading null", af_Sum, Values({Null, 5, 3}), 8},
      {"sum of nulls only stays null", af_Sum, Values({Null, Null}), Null},
      {"sum of nothing is empty", af_Sum, {}, Variant()},
      {"sum of doubles", af_Sum, Values({1.5, Null, 2.25}), 3.75},
      {"sum of texts concatenates", af_Sum, Values({"ab", "cd"}), "abcd"},
      {"a text that is no number leaves the sum", af_Sum, Values({5, "x", 2}), 7},
      {"a sum past the range of doubles is an infinity", af_Sum, Values({1e308, 1e308, -1e308}),
       std::numeric_limits<double>::infinity()},
      {"a product past the range likewise", af_Mul, Values({-1e200, 1e200, 2}),
       -std::numeric_limits<double>::infinity()},
      {"and a mean", af_Avg, Values({1e308, 1e308}), std::numeric_limits<double>::infinity()},
      {"a 64-bit sum past the range goes on as a double", af_Sum,
       Values({Variant(kMax64), Variant(kMax64), Variant(std::int64_t{2})}),
       2.0 * 9223372036854775807.0 + 2.0},
      {"count leaves nulls out", af_Count, Values({1, Null, 2}), std::int64_t{2}},
      {"count of nulls only is 0", af_Count, Values({Null, Null}), std::int64_t{0}},
      {"min", af_Min, Values({3, Null, 1, 2}), 1},
      {"max", af_Max, Values({3, Null, 7, 2}), 7},
      {"min of texts", af_Min, Values({"b", "a", Null, "c"}), "a"},
      {"max of texts", af_Max, Values({"b", "a", "c"}), "c"},
      {"min of nulls only is empty", af_Min, Values({Null}), Variant()},
      {"average", af_Avg, Values({2, Null, 4, 9}), 5.0},
      {"average of one value is the value", af_Avg, Values({Null, 7}), 7},
      {"average of texts cuts the concatenation", af_Avg, Values({"ab", "cd"}), "ab"},
      {"average of nulls only is empty", af_Avg, Values({Null}), Variant()},
      {"product", af_Mul, Values({2, Null, 3.5}), 7.0},
      {"a 64-bit product past the range goes on as a double", af_Mul, Values({Variant(kMax64), 4}),
       4.0 * 9223372036854775807.0},
      {"first value skips nulls", af_FirstValue, Values({Null, 4, 5}), 4},
      {"last value skips nulls", af_LastValue, Values({4, 5, Null}), 5},
      {"first value of nulls only is empty", af_FirstValue, Values({Null, Null}), Variant()},
      {"formula takes what the script gives", af_Formula, Values({1, Null}), Null},
      {"formula detail likewise", af_FormulaDetail, Values({1, 2}), 2},
      {"none accumulates nothing", af_None, Values({1, 2}), Variant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSame(Aggregate(c.Func, c.Recs), c.Expected);
  }
}

TEST(Aggregates, VarianceKinds) {
  // Eight values with sum 40 and mean 5; their squared distances are 9 + 1 + 1 + 1 + 0 + 0 + 4 +
  // 16 = 32. The sample forms divide by 7 and the population forms by 8, which gives 32 / 7 and 4.
  // A single value is expected to give 0 in the sample forms too, where n - 1 would be 0.
  const auto data = Values({2, 4, Null, 4, 4, 5, 5, 7, 9});
  const std::vector<Case> cases = {
      {"variance", af_Variance, data, 32.0 / 7},
      {"population variance", af_VarianceS, data, 4.0},
      {"deviation", af_StdDev, data, std::sqrt(32.0 / 7)},
      {"population deviation", af_StdDevS, data, 2.0},
      {"variance of one value", af_Variance, Values({Null, 3}), 0.0},
      {"population variance of one value", af_VarianceS, Values({3}), 0.0},
      {"deviation of one value", af_StdDev, Values({3}), 0.0},
      {"population deviation of one value", af_StdDevS, Values({3}), 0.0},
      {"variance of doubles", af_Variance, Values({1.5, 2.5}), 0.5},
      {"a text is left out", af_VarianceS, Values({2, "x", 4}), 1.0},
      {"squares past the range of doubles are an infinity", af_Variance, Values({1e308, -1e308}),
       std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSame(Aggregate(c.Func, c.Recs), c.Expected);
  }
}

TEST(Aggregates, WeightedMean) {
  // Records read as value, index, weight; the index plays no part here and stays -1. The first
  // case is (10 * 1 + 20 * 3) / (1 + 3) = 17.5. In the third only 10 and 30 have both a value and
  // a weight, so the mean is 40 / 2 = 20.
  const std::vector<Case> cases = {
      {"weighted", af_WeightedMean, {{10, -1, 1}, {20, -1, 3}}, 17.5},
      {"weights summing to 0 give no mean",
       af_WeightedMean,
       {{10, -1, 1}, {20, -1, -1}},
       Variant()},
      {"pairs with a null are skipped",
       af_WeightedMean,
       {{Null, -1, 2}, {10, -1, 1}, {5, -1, Null}, {30, -1, 1}},
       20.0},
      {"no pair at all is empty", af_WeightedMean, {{Null, -1, 2}}, Variant()},
      {"texts give nothing", af_WeightedMean, {{"a", -1, "b"}}, Variant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSame(Aggregate(c.Func, c.Recs), c.Expected);
  }
  // Func alone (one value without its weight) does nothing.
  const TplxMeasureProcessorClass p = cplMeasureProcessorMap[false][af_WeightedMean];
  PplxMeasureValue cell = p->NewMeasureValue(nullptr);
  p->FuncValues(cell, 5, false, 2, -1, nullptr);
  EXPECT_TRUE(p->GetItem(cell).IsEmpty());
  p->DestroyMeasure(cell);
}

// Indexes stand for the dictionary positions of the distinct field's values.
TEST(Aggregates, UniqueValueKinds) {
  // Four records under three indexes. Uniqueness goes by index and not by value: two "a" records
  // with index -1 count as 2.
  const std::vector<Rec> abac = {{"a", 1}, {"b", 2}, {"a", 1}, {"c", 3}};
  const std::vector<Case> cases = {
      {"count of unique", af_CountOfUnique, abac, std::int64_t{3}},
      {"count of unique leaves null out",
       af_CountOfUnique,
       {{"a", 1}, {Null, 0}, {Null, 0}, {"b", 2}},
       std::int64_t{2}},
      {"count of unique without indexes counts values", af_CountOfUnique, Values({"a", "a"}),
       std::int64_t{2}},
      {"list of unique keeps first-seen order",
       af_ListOfUnique,
       {{"b", 2}, {"a", 1}, {"b", 2}},
       "b, a"},
      {"list of unique of numbers", af_ListOfUnique, {{3, 2}, {Null, 0}, {1.5, 1}}, "3, 1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSame(Aggregate(c.Func, c.Recs), c.Expected);
  }
}

// Distinct sums and counts take each key (the distinct field's index) once.
TEST(Aggregates, DistinctSumAndCount) {
  // Key 1 comes twice with 10 but adds it once: 10 + 5 = 15, where the plain sum would be 25.
  const std::vector<Rec> orders = {{10, 1}, {10, 1}, {5, 2}};
  ExpectSame(Aggregate(af_Sum, orders, true), 15);
  ExpectSame(Aggregate(af_Count, orders, true), std::int64_t{2});
  // A null under a key does not use the key up for the value that follows.
  const std::vector<Rec> nullFirst = {{Null, 1}, {10, 1}, {5, 2}};
  ExpectSame(Aggregate(af_Sum, nullFirst, true), 15);
  ExpectSame(Aggregate(af_Count, nullFirst, true), std::int64_t{2});
}

// The gate is per cell: a total cell counts a value that a leaf has counted.
TEST(Aggregates, UniqueGateIsPerCell) {
  TplxMeasureFinalTables tables;
  tables.CreateFinalTables(4);
  const TplxMeasureProcessorClass p = cplMeasureProcessorMap[false][af_CountOfUnique];
  PplxMeasureValue leaf1 = p->NewMeasureValue(&tables);
  PplxMeasureValue leaf2 = p->NewMeasureValue(&tables);
  PplxMeasureValue total = p->NewMeasureValue(&tables);
  const std::vector<std::pair<PplxMeasureValue, Rec>> recs = {
      {leaf1, {"a", 1}}, {leaf1, {"b", 2}}, {leaf2, {"a", 1}}, {leaf2, {"c", 3}}};
  // The total receives every record of both leaves with the same index and tables. Index 1 reaches
  // it twice and counts once, so it ends at 3 although the leaves hold 2 each.
  for (const auto& [leaf, r] : recs) {
    p->FuncValues(leaf, r.Value, false, 2, r.Index, &tables);
    p->FuncValues(total, r.Value, false, 2, r.Index, &tables);
  }
  EXPECT_EQ(p->GetItem(leaf1).AsInteger(), 2);
  EXPECT_EQ(p->GetItem(leaf2).AsInteger(), 2);
  EXPECT_EQ(p->GetItem(total).AsInteger(), 3);
  // Once the tables are released there is no gate any more.
  tables.ClearFinalTables();
  // The total has already counted index 1, yet with the tables cleared the value counts again and
  // 3 becomes 4.
  p->FuncValues(total, "a", false, 2, 1, &tables);
  EXPECT_EQ(p->GetItem(total).AsInteger(), 4);
  for (PplxMeasureValue c : {leaf1, leaf2, total}) p->DestroyMeasure(c);
}

// Distinct changes only sums and counts; for the other aggregates that allow
// it the result is the plain one, and distinct sums and counts are the plain
// ones over the first record of each key.
TEST(Aggregates, DistinctFormsAgainstPlainForms) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> key(0, 19);
  std::map<int, int> valueOfKey;
  // One fixed value per key, so all records of a key agree and keeping the first of them loses
  // nothing.
  for (int k = 0; k < 20; ++k) valueOfKey[k] = std::uniform_int_distribution<int>(-50, 50)(rng);
  std::vector<Rec> recs, firstPerKey;
  std::vector<bool> seen(20, false);
  for (int i = 0; i < 200; ++i) {
    const int k = key(rng);
    // Weights run from 1 to 3, so their sum cannot be 0 and the weighted mean always exists.
    recs.push_back({valueOfKey[k], k, Variant(1 + k % 3)});
    if (!seen[k]) firstPerKey.push_back(recs.back());
    seen[k] = true;
  }
  for (int f = 0; f < EnumCount<TplxAgrFunc>(); ++f) {
    const auto func = static_cast<TplxAgrFunc>(f);
    if (!CanDistinctFuncs.Contains(func)) continue;
    SCOPED_TRACE(EnumToName(func));
    // Only these two are compared with the reduced list; the others must give the same over all
    // records, repeats included.
    const bool dedup = func == af_Sum || func == af_Count;
    ExpectSame(Aggregate(func, recs, true), Aggregate(func, dedup ? firstPerKey : recs, false));
  }
}

// Random values in random splits: each leaf aggregates its share, a total
// aggregates the leaves' results (as totals on totals do), and both agree
// with the aggregate worked out over all values at once.
TEST(Aggregates, SplitsAndTotalsAgreeWithBruteForce) {
  std::mt19937 rng(11);
  for (int round = 0; round < 50; ++round) {
    const int n = std::uniform_int_distribution<int>(1, 60)(rng);
    const int leaves = std::uniform_int_distribution<int>(1, 6)(rng);
    // A leaf may end up with no records at all, or with nulls only.
    std::vector<std::vector<Rec>> split(leaves);
    std::vector<double> all;
    for (int i = 0; i < n; ++i) {
      const int leaf = std::uniform_int_distribution<int>(0, leaves - 1)(rng);
      if (rng() % 5 == 0) {
        // The null goes to the leaf but not into the reference list, so all.size() is the number
        // of values that should count.
        split[leaf].push_back({Null});
        continue;
      }
      // Eighths are exact in binary, so the sums of these small numbers do not depend on the order
      // of adding.
      const double v = std::uniform_int_distribution<int>(-1000, 1000)(rng) / 8.0;
      split[leaf].push_back({v});
      all.push_back(v);
    }
    double sum = 0, mn = INFINITY, mx = -INFINITY;
    for (double v : all) sum += v, mn = std::min(mn, v), mx = std::max(mx, v);
    double squares = 0;
    for (double v : all) squares += (v - sum / all.size()) * (v - sum / all.size());

    // (leaf aggregate, total aggregate, expected total)
    struct Merge {
      TplxAgrFunc Leaf, Total;
      double Expected;
    };
    // Counts are merged by a sum: counting the leaf results would give the number of leaves
    // instead of the number of records.
    std::vector<Merge> merges = {{af_Sum, af_Sum, sum},
                                 {af_Count, af_Sum, static_cast<double>(all.size())},
                                 {af_Min, af_Min, mn},
                                 {af_Max, af_Max, mx}};
    for (const Merge& m : merges) {
      if (all.empty()) continue;
      SCOPED_TRACE(EnumToName(m.Leaf));
      std::vector<Rec> leafResults;
      for (const auto& share : split) {
        // Only shares without records are skipped. A share of nulls still hands its Null, empty or
        // 0 result to the total, which must not be thrown off by it.
        if (share.empty()) continue;
        leafResults.push_back({Aggregate(m.Leaf, share)});
      }
      EXPECT_NEAR(Aggregate(m.Total, leafResults).AsDouble(), m.Expected, 1e-9);
    }
    std::vector<Rec> flat;
    // Means and variances are taken over all records, since they cannot be merged from leaf
    // results alone: the leaves {1} and {2, 3} have means 1 and 2.5, which average to 1.75 and not
    // 2.
    for (const auto& share : split) flat.insert(flat.end(), share.begin(), share.end());
    if (all.empty()) continue;
    EXPECT_NEAR(Aggregate(af_Avg, flat).AsDouble(), sum / all.size(), 1e-9);
    EXPECT_NEAR(Aggregate(af_VarianceS, flat).AsDouble(), squares / all.size(), 1e-9);
    // The sample variance divides by n - 1, so the reference value would be 0 / 0 for a single
    // number.
    if (all.size() > 1) {
      EXPECT_NEAR(Aggregate(af_Variance, flat).AsDouble(), squares / (all.size() - 1), 1e-9);
    }
  }
}

// Zero-null turns empty and null into 0 before the processor sees them.
TEST(Aggregates, ZeroNullReadsNullsAsZero) {
  const TplxMeasureProcessorClass p = cplMeasureProcessorMap[false][af_Count];
  PplxMeasureValue cell = p->NewMeasureValue(nullptr);
  p->FuncValues(cell, Null, true, 2, -1, nullptr);
  p->FuncValues(cell, Variant(), true, 2, -1, nullptr);
  // Without the flag the same Null is left out, so only the two calls before it count.
  p->FuncValues(cell, Null, false, 2, -1, nullptr);
  EXPECT_EQ(p->GetItem(cell).AsInteger(), 2);
  p->DestroyMeasure(cell);

  const TplxMeasureProcessorClass w = cplMeasureProcessorMap[false][af_WeightedMean];
  cell = w->NewMeasureValue(nullptr);
  // Null is read as 0 with weight 2, giving (0 * 2 + 4 * 2) / (2 + 2) = 2. Had the pair been
  // skipped, the mean would be 4.
  w->FuncValues2(cell, Null, 2, true, 2, -1, nullptr);
  w->FuncValues2(cell, 4, 2, true, 2, -1, nullptr);
  EXPECT_DOUBLE_EQ(w->GetItem(cell).AsDouble(), 2.0);
  w->DestroyMeasure(cell);
}

// Every kind's record, holding texts in every slot, is released by the base
// processor as what it is (the sanitizer run reports anything left over).
TEST(Aggregates, BaseProcessorReleasesEveryRecord) {
  TplxMeasureFinalTables tables;
  tables.CreateFinalTables(2);
  // One processor destroys the cells of all the others, so the release has to go by the record
  // itself and not by the processor that made it.
  const TplxMeasureProcessorClass base = cplMeasureProcessorMap[false][af_None];
  for (const auto& row : cplMeasureProcessorMap) {
    for (TplxMeasureProcessorClass p : row) {
      PplxMeasureValue cell = p->NewMeasureValue(&tables);
      // Both steps are run so that slots filled only while gathering the mean are filled as well.
      for (int step : {1, 2}) {
        p->FuncValues(cell, "a long text that does not fit in place", false, step, 1, &tables);
        p->FuncValues2(cell, "text", "weight", false, step, 1, &tables);
      }
      EXPECT_GE(p->GetSize(), sizeof(_plxMeasureValue));
      base->DestroyMeasure(cell);
    }
  }
  // Destroying a null cell is allowed and does nothing that needs a record.
  base->DestroyMeasure(nullptr);
}

// What a processor's traits promise of its cells: a record from the pool is
// the record it makes itself, and a number folded from a typed column ends
// where the same values folded as variants end, for every aggregate and
// for runs with Nulls, negative numbers and NaN.
TEST(Aggregates, TraitsKeepTheirPromises) {
  TplxMeasureFinalTables tables;
  tables.CreateFinalTables(4);
  std::mt19937 rnd(3);
  for (const auto& row : cplMeasureProcessorMap) {
    for (int f = 0; f < EnumCount<TplxAgrFunc>(); ++f) {
      const TplxMeasureProcessorClass p = row[static_cast<std::size_t>(f)];
      SCOPED_TRACE(f);
      // Declared before the cells so that it outlives them; the pooled record is handed back below
      // while the pool still exists.
      TplxCellPool pool;
      PplxMeasureValue own = p->NewMeasureValue(&tables);
      PplxMeasureValue pooled = p->NewPooledMeasureValue(pool, &tables);
      EXPECT_EQ(pooled->Kind, own->Kind);
      EXPECT_EQ(pooled->Pooled, p->Traits().Pooled != TplxPooledRecord::Own);
      for (int run = 0; run < 20; ++run) {
        PplxMeasureValue typed = p->NewMeasureValue(&tables);
        PplxMeasureValue variants = p->NewMeasureValue(&tables);
        std::vector<std::pair<bool, double>> numbers;
        // The bound is drawn again at every check, so a run holds between 0 and 5 numbers. About
        // one in four is a Null and one in nine a NaN; the rest lie between -3.5 and 2.5 in steps
        // of 1.
        for (int i = 0; i < static_cast<int>(rnd() % 6); ++i)
          numbers.emplace_back(rnd() % 4 != 0, rnd() % 9 == 0
                                                   ? std::numeric_limits<double>::quiet_NaN()
                                                   : static_cast<double>(rnd() % 7) - 3.5);
        for (int step : {1, 2}) {
          // Only processors whose trait is Variance take the first pass; the others would fold
          // every number twice.
          if (step == 1 && p->Traits().Number != TplxNumberFold::Variance) continue;
          for (const auto& [filled, number] : numbers) {
            const Variant v = filled ? Variant(number) : Null;
            // A false return means the number was not folded, so the same value goes in as a
            // variant. Both cells therefore see the same sequence whether or not the processor has
            // a typed path.
            if (!p->FoldNumber(typed, filled, number, step))
              p->FuncValues(typed, v, false, step, -1, nullptr);
            p->FuncValues(variants, v, false, step, -1, nullptr);
          }
          if (step == 1) {
            TplxVarianceMeasureProcessor::PrepareVariance(typed);
            TplxVarianceMeasureProcessor::PrepareVariance(variants);
          }
        }
        const Variant a = p->GetItem(typed), b = p->GetItem(variants);
        // The types must match too: an integer from one path and an equal double from the other
        // would pass Compare alone.
        EXPECT_EQ(a.Type(), b.Type());
        // NaN does not equal itself, so a NaN result is tested for on both sides instead of
        // compared.
        if (a.Type() == VarType::Double && std::isnan(a.AsDouble()))
          EXPECT_TRUE(std::isnan(b.AsDouble()));
        else
          EXPECT_EQ(Variant::Compare(a, b), 0)
              << plat::VarToStr(a) << " against " << plat::VarToStr(b);
        p->DestroyMeasure(typed);
        p->DestroyMeasure(variants);
      }
      p->DestroyMeasure(own);
      p->DestroyMeasure(pooled);
    }
  }
}

// Entries are compared by identity: outside sums and counts, both rows must hold the very same
// processor.
TEST(Aggregates, ProcessorTable) {
  // Distinct changes the arithmetic of sums and counts only.
  for (int f = 0; f < EnumCount<TplxAgrFunc>(); ++f) {
    const auto func = static_cast<TplxAgrFunc>(f);
    if (func == af_Sum || func == af_Count)
      EXPECT_NE(cplMeasureProcessorMap[true][f], cplMeasureProcessorMap[false][f]);
    else
      EXPECT_EQ(cplMeasureProcessorMap[true][f], cplMeasureProcessorMap[false][f]);
  }
  // A distinct count is the count of unique values, so the two share one processor and the same
  // gate by index.
  EXPECT_EQ(cplMeasureProcessorMap[true][af_Count],
            cplMeasureProcessorMap[false][af_CountOfUnique]);
}

}  // namespace
