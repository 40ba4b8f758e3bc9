// Cells at the edges of the calculation, through a real cube and slice: a
// table of small fact sets and layouts with the cells each must show. Totals
// computed from totals over cells that hold no record, sums and products
// that overflow, and totals over leaves whose records a measure's filter
// turned away.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/slice/slice/slice_field.h"
#include "tests/engine/slice/script/script_test_support.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Facts of four text dimensions A..D, a number V and an integer K.
struct TEdgeCube : TTableCube {
  TEdgeCube()
      : TTableCube({{"A", FieldType::ftString, 20},
                    {"B", FieldType::ftString, 20},
                    {"C", FieldType::ftString, 20},
                    {"D", FieldType::ftString, 20},
                    {"V", FieldType::ftFloat},
                    {"K", FieldType::ftInteger}}) {}

  // The node of a path of members ("" the grand total, "a1", "a1/b1").
  static std::pair<std::int16_t, std::int32_t> Node(const TplxAxisContainer& AAxis,
                                                    const std::string& APath) {
    std::int16_t level = -1;
    std::int32_t node = 0;
    std::string rest = APath;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string member = rest.substr(0, slash);
      rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
      ++level;
      const std::int32_t parent = node;
      node = -1;
      for (std::int32_t k = 0; k < AAxis.AxisTree(level).Count; ++k)
        if ((level == 0 ||
             AAxis.AxisTree(level).Nodes[static_cast<std::size_t>(k)].IndParent == parent) &&
            AAxis.GetValueLI(level, k).AsString() == member)
          node = k;
      if (node < 0) return {level, -1};
    }
    return {level, node};
  }

  std::string Caption(const std::string& ARow, const std::string& ACol) const {
    const auto [yl, yi] = Node(*Y(), ARow);
    const auto [xl, xi] = Node(*X(), ACol);
    return slice->GetMeasureValueCaptionXY(xl, yl, xi, yi, 0, -1, -1);
  }
  // The value of a cell as the slice reads it: the measure's (and with
  // ARowTotal >= 0 the row axis' additional total's).
  Variant Value(const std::string& ARow, const std::string& ACol, std::int16_t AMeasure = 0,
                std::int16_t ARowTotal = -1) const {
    const auto [yl, yi] = Node(*Y(), ARow);
    const auto [xl, xi] = Node(*X(), ACol);
    EXPECT_GE(yi, 0) << ARow;
    EXPECT_GE(xi, 0) << ACol;
    return slice->GetMeasureValueXY(xl, yl, xi, yi, AMeasure, -1, ARowTotal);
  }
};

// A value as the table spells it: "" unassigned, "null", the number.
std::string Spelled(const Variant& AValue) {
  if (AValue.IsEmpty()) return "";
  if (AValue.IsNull()) return "null";
  if (!AValue.IsNumeric()) return "'" + AValue.AsString() + "'";
  const double d = AValue.AsDouble();
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  if (std::isnan(d)) return "nan";
  std::ostringstream out;
  out.precision(15);
  out << d;
  return out.str();
}

struct TMeasure {
  TplxAgrFunc Leaf = af_Sum;
  TplxAgrFunc Totals = af_None;  // af_None: the leaves' aggregate
  bool TotalsOnTotals = false;
  bool KeepPositiveK = false;    // the measure's filter keeps records with K > 0
  const char* Weight = nullptr;  // the field of a weighted mean's weights
};

struct TCell {
  const char* Row;  // path of members, "" for the grand total
  const char* Col;
  const char* Shown;
  std::int16_t RowTotal = -1;     // an additional total of the row axis' level
  const char* Caption = nullptr;  // the text the grid shows, where it is checked
};

struct TCase {
  const char* Name;
  std::vector<std::vector<Variant>> Rows;  // A, B, C, D, V, K
  std::vector<const char*> OnRows, OnCols;
  TMeasure Measure;
  std::vector<TplxAgrFunc> RowGrandTotals;  // the rows' grand total's additional totals, in
                                            // aggregate order
  std::vector<TCell> Cells;
};

std::vector<Variant> Fact(const char* A, const char* B, const char* C, const char* D,
                          const Variant& V, std::int32_t K = 1) {
  return {Variant(A), Variant(B), Variant(C), Variant(D), V, Variant(K)};
}

void CheckCells(const TCase& ACase) {
  SCOPED_TRACE(ACase.Name);
  TEdgeCube t;
  for (const auto& row : ACase.Rows) t.Add(row);
  t.Open();
  SetSliceScript(*t.slice,
                 "procedure KeepPositive(var Result: Variant);\nbegin\n"
                 "  Result := SliceFields['K'].CurrentValue > 0;\nend;");
  t.slice->BeginUpdate();
  for (std::size_t i = 0; i < ACase.OnRows.size(); ++i)
    t.Y()->InsertField(t.Field(ACase.OnRows[i]), static_cast<std::int16_t>(i), "", "", true);
  for (std::size_t i = 0; i < ACase.OnCols.size(); ++i)
    t.X()->InsertField(t.Field(ACase.OnCols[i]), static_cast<std::int16_t>(i), "", "", true);
  if (!ACase.RowGrandTotals.empty()) {
    TplxSetAgrFunc totals;
    for (TplxAgrFunc f : ACase.RowGrandTotals) totals.Include(f);
    t.Y()->SetAdditionalGrandTotalFunctions(totals);
  }
  TplxMeasuresContainer& m = *t.Measures();
  m.AddMeasure(t.Field("V"), "V", "", ACase.Measure.Leaf);
  TplxMeasureField* measure = m.GetMeasure(0);
  if (ACase.Measure.Totals != af_None) {
    measure->SetUseDifferentAggForTotals(true);
    measure->SetAgrFuncForTotals(ACase.Measure.Totals);
  }
  measure->SetCalcTotalsOnTotals(ACase.Measure.TotalsOnTotals);
  if (ACase.Measure.Weight != nullptr) measure->SetSliceFieldExtra(t.Field(ACase.Measure.Weight));
  if (ACase.Measure.KeepPositiveK) measure->SetFilterScriptFunction("KeepPositive");
  t.slice->EndUpdate();
  ASSERT_TRUE(m.Finalized());
  for (const TCell& cell : ACase.Cells) {
    EXPECT_EQ(Spelled(t.Value(cell.Row, cell.Col, 0, cell.RowTotal)), cell.Shown)
        << "row [" << cell.Row << "] column [" << cell.Col << "]"
        << (cell.RowTotal >= 0 ? " additional total" : "");
    if (cell.Caption != nullptr) {
      EXPECT_EQ(t.Caption(cell.Row, cell.Col), cell.Caption);
    }
  }
}

// With totals on totals every total pair has a cell at every position, so
// that the grid has one; such a cell holds no record and is no child of the
// total above it.
TEST(CalculationEdges, TotalsOnTotalsTakeOnlyTheCellsThatHoldRecords) {
  const std::vector<TCase> cases = {
      {"a count of subtotals",
       {Fact("a1", "b1", "c1", "d1", Variant(10.0)), Fact("a2", "b2", "c2", "d2", Variant(20.0))},
       {"A", "B"},
       {"C", "D"},
       {af_Sum, af_Count, true},
       {},
       {{"a1", "", "1"},
        {"a2", "", "1"},
        {"", "c1", "1"},
        {"", "", "2"},
        {"a1", "c1", "1"},
        {"a1", "c2", ""},
        {"a2", "c1", ""},
        {"a1/b1", "c1/d1", "10"},
        {"a1/b1", "c2", ""}}},
      {"a variance of subtotals",
       {Fact("a1", "b1", "c1", "", Variant(10.0)), Fact("a1", "b2", "c1", "", Variant(30.0)),
        Fact("a2", "b1", "c2", "", Variant(50.0))},
       {"A", "B"},
       {"C"},
       {af_Sum, af_Variance, true},
       {},
       {{"a1", "c1", "200"},
        {"", "c1", "0"},
        {"a1", "c2", ""},
        {"a2", "c1", ""},
        {"a2", "c2", "0"},
        {"", "", "0"}}},
      {"an average of subtotals",
       {Fact("a1", "b1", "c1", "", Variant(10.0)), Fact("a1", "b2", "c1", "", Variant(30.0)),
        Fact("a2", "b1", "c2", "", Variant(50.0))},
       {"A", "B"},
       {"C"},
       {af_Sum, af_Avg, true},
       {},
       {{"a1", "c1", "20"}, {"", "c1", "20"}, {"a2", "c1", ""}, {"", "", "35"}}},
  };
  for (const TCase& c : cases) CheckCells(c);
}

// A fold that overflows shows the infinity of the arithmetic, never the
// value of the records before it.
TEST(CalculationEdges, AnOverflowShowsInTheCellAndEveryTotalAboveIt) {
  const auto big = [](const char* A, double V) { return Fact(A, "", "", "", Variant(V)); };
  const std::vector<TCase> cases = {
      {"a product",
       {big("a", 1e200), big("a", 1e200), big("a", 2)},
       {"A"},
       {},
       {af_Mul},
       {},
       {{"a", "", "inf", -1, "INF"}, {"", "", "inf"}}},
      {"a sum that comes back into range",
       {big("a", 1.5e308), big("a", 1.5e308), big("a", -1e308)},
       {"A"},
       {},
       {af_Sum},
       {},
       {{"a", "", "inf"}, {"", "", "inf"}}},
      {"a mean",
       {big("a", 1.5e308), big("a", 1.5e308), big("a", -1e308)},
       {"A"},
       {},
       {af_Avg},
       {},
       {{"a", "", "inf"}, {"", "", "inf"}}},
      {"a variance",
       {big("a", 1.5e308), big("a", 1.5e308), big("a", -1e308)},
       {"A"},
       {},
       {af_Variance},
       {},
       {{"a", "", "inf"}, {"", "", "inf"}}},
      {"a sum of subtotals",
       {big("a", 1.5e308), big("b", 1.5e308), big("c", -1e308)},
       {"A"},
       {},
       {af_Sum, af_None, true},
       {},
       {{"a", "", "1.5e+308"}, {"", "", "inf"}}},
      {"the additional totals of the grand total",
       {big("a", 1.5e308), big("b", 1.5e308), big("c", -1e308)},
       {"A"},
       {},
       {af_Max},
       {af_Sum, af_Avg, af_Mul},
       {{"", "", "1.5e+308"}, {"", "", "inf", 0}, {"", "", "inf", 1}, {"", "", "-inf", 2}}},
  };
  for (const TCase& c : cases) CheckCells(c);
}

// A record that a measure's filter turns away reaches none of its cells; a
// total over a leaf that received only such records is the total of the
// records it kept, a Null among them.
TEST(CalculationEdges, ATotalOverFilteredLeavesIsThatOfTheKeptRecords) {
  const std::vector<std::vector<Variant>> facts = {Fact("a", "b1", "", "", Variant::Null(), 1),
                                                   Fact("a", "b2", "", "", Variant(5.0), -1)};
  const std::vector<TCase> cases = {
      {"a sum",
       facts,
       {"A", "B"},
       {},
       {af_Sum, af_None, false, true},
       {},
       {{"a/b1", "", "null"}, {"a/b2", "", ""}, {"a", "", "null"}, {"", "", "null"}}},
      {"a sum of variances",
       facts,
       {"A", "B"},
       {},
       {af_Variance, af_Sum, false, true},
       {},
       {{"a", "", "null"}, {"", "", "null"}}},
      {"a sum across the columns",
       facts,
       {"A"},
       {"B"},
       {af_Sum, af_None, false, true},
       {},
       {{"a", "b1", "null"}, {"a", "b2", ""}, {"a", "", "null"}, {"", "", "null"}}},
      {"a sum of variances across the columns",
       facts,
       {"A"},
       {"B"},
       {af_Variance, af_Sum, false, true},
       {},
       {{"a", "", "null"}, {"", "b1", "null"}, {"", "", "null"}}},
      {"a sum with the filtered leaf first",
       {Fact("a", "b1", "", "", Variant(5.0), -1), Fact("a", "b2", "", "", Variant::Null(), 1)},
       {"A", "B"},
       {},
       {af_Sum, af_None, false, true},
       {},
       {{"a", "", "null"}, {"", "", "null"}}},
  };
  for (const TCase& c : cases) CheckCells(c);
}

// A weighted mean takes pairs of a value and its weight, which only records
// have: a total computed from the weighted means below it gets nothing from
// them and stays empty, while an aggregate of single values (a mean) takes
// their results, over as many levels of both axes as there are.
TEST(CalculationEdges, TotalsOfWeightedMeansOverTwoLevels) {
  const std::vector<std::vector<Variant>> facts = {
      Fact("a1", "b1", "c1", "", Variant(10.0), 1), Fact("a1", "b2", "c1", "", Variant(20.0), 3),
      Fact("a2", "b1", "c2", "", Variant(30.0), 2), Fact("a2", "b2", "c2", "", Variant::Null(), 2)};
  const std::vector<TCase> cases = {
      {"weighted means of the records",
       facts,
       {"A", "B"},
       {"C"},
       {af_WeightedMean, af_None, false, false, "K"},
       {},
       {{"a1/b2", "c1", "20"},
        {"a1", "c1", "17.5"},
        {"a1", "", "17.5"},
        {"", "c2", "30"},
        {"", "", "21.6666666666667"}}},
      {"weighted means of weighted means",
       facts,
       {"A", "B"},
       {"C"},
       {af_WeightedMean, af_None, true, false, "K"},
       {},
       {{"a1/b1", "c1", "10"}, {"a1/b2", "", ""}, {"a1", "c1", ""}, {"", "", ""}}},
      {"means of weighted means",
       facts,
       {"A", "B"},
       {"C"},
       {af_WeightedMean, af_Avg, true, false, "K"},
       {},
       {{"a1/b2", "c1", "20"},
        {"a1/b2", "", "20"},
        {"a1", "c1", "15"},
        {"a2", "c2", "30"},
        {"", "c1", "15"},
        {"a1", "", "15"},
        {"", "", "22.5"}}},
  };
  for (const TCase& c : cases) CheckCells(c);
}

}  // namespace
