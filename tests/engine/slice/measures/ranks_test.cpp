// Ranks, extremes and percentiles of a measure's cells in a real slice, with
// the rows on either axis (so that each is once the base axis and once the
// second axis of the matrix), dense and sparse cell lists, and the bounds the
// highlight rules take from them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/cube/base/ranges.h"
#include "engine/slice/cells/measure_cell.h"
#include "engine/slice/rules/continuous_rule.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/rules/theme_style.h"
#include "platform/gfx/color.h"
#include "platform/rtl/stream.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A cube of rows (R), columns (C), a text T and a number V. The rows are laid
// on Y and the columns on X, or the other way round when transposed. With
// Flip the data is stored the other way round (a row's value in C) and read
// back the same way, so the same expectations hold while the other axis is
// the base of the matrix (the one with fewer cells).
struct TGrid : TTableCube {
  explicit TGrid(bool AFlip = false, FieldType AValueType = FieldType::ftFloat)
      : TTableCube({{"R", FieldType::ftString, 20},
                    {"C", FieldType::ftString, 20},
                    {"T", FieldType::ftString, 20},
                    {"V", AValueType}}),
        Flip(AFlip) {}

  void Put(const char* ARow, const char* ACol, double AValue, const char* AText = "") {
    if (Flip) std::swap(ARow, ACol);
    Add({Variant(ARow), Variant(ACol), Variant(AText), Variant(AValue)});
  }

  // One measure over AField.
  void Lay(bool ATransposed, TplxAgrFunc AFunc = af_Sum, const char* AField = "V") {
    Transposed = ATransposed;
    Open();
    slice->BeginUpdate();
    RowAxis()->InsertField(Field("R"), 0, "", "", true);
    ColAxis()->InsertField(Field("C"), 0, "", "", true);
    Measures()->AddMeasure(AField != nullptr ? Field(AField) : nullptr, "m", "", AFunc);
    slice->EndUpdate();
    ASSERT_FALSE(Measures()->IsCleared());
  }

  TplxAxisContainer* RowAxis() const { return Transposed ? X() : Y(); }
  TplxAxisContainer* ColAxis() const { return Transposed ? Y() : X(); }
  TplxMeasureField* Measure() const { return Measures()->GetMeasure(0); }
  // The columns run along the base axis of the matrix.
  bool ColumnsAreBase() const { return (ColAxis() == X()) == Measures()->BaseAxisIsX(); }

  // Level and node of a value of the axis ("": the total).
  static std::pair<std::int16_t, std::int32_t> Node(const TplxAxisContainer& AAxis,
                                                    const std::string& AValue) {
    if (AValue.empty()) return {-1, 0};
    for (std::int32_t k = 0; k < AAxis.AxisTree(0).Count; ++k)
      if (AAxis.GetValueLI(0, k).AsString() == AValue) return {0, k};
    ADD_FAILURE() << "no node " << AValue;
    return {0, 0};
  }

  // A matrix address: base level, second level, base node, second node.
  struct TAddress {
    std::int16_t B, S;
    std::int32_t I, J;
  };
  TAddress Address(const std::string& ARow, const std::string& ACol) const {
    const auto r = Node(*RowAxis(), Flip ? ACol : ARow);
    const auto c = Node(*ColAxis(), Flip ? ARow : ACol);
    const auto& base = ColumnsAreBase() ? c : r;
    const auto& second = ColumnsAreBase() ? r : c;
    return {base.first, second.first, base.second, second.second};
  }

  // The rank among the cells of the same row (across the columns), or among
  // those of the same column (across the rows).
  std::int32_t Rank(const std::string& ARow, const std::string& ACol, bool AAcrossColumns) const {
    const TAddress a = Address(ARow, ACol);
    // AXAxis asks for the rank along X.
    const bool xAxis = (AAcrossColumns != Flip) == (ColAxis() == X());
    return Measures()->GetCellRanks(a.B, a.S, a.I, a.J, 0, xAxis);
  }

  // The data cell as a drawing consumer receives it.
  TplxMeasureCell Cell(const std::string& ARow, const std::string& ACol) const {
    const TAddress a = Address(ARow, ACol);
    const TplxAxisContainer& base = *Measures()->BaseContainer();
    const TplxAxisContainer& second = *Measures()->SecondContainer();
    TplxMeasureCell cell;
    cell.MeasureIndex = 0;
    cell.BaseIndex = base.AxisTree(a.B).IndexInLastLevel[static_cast<std::size_t>(a.I)];
    cell.SecondIndex = second.AxisTree(a.S).IndexInLastLevel[static_cast<std::size_t>(a.J)];
    if (const PplxMeasureValue v = Measures()->GetCells(a.B, a.S, a.I, a.J, 0))
      cell.Value = v->Value.AsVariant();
    return cell;
  }

  // The extremes record of a parent cell, and its numbers for the group of
  // its children across the columns or across the rows.
  const TplxMeasureCellHighlights* Record(const std::string& ARow, const std::string& ACol) const {
    const TAddress a = Address(ARow, ACol);
    return Measures()->GetCellHighlights(a.B, a.S, a.I, a.J, 0);
  }
  std::pair<double, double> MinMax(const std::string& ARow, const std::string& ACol,
                                   bool AAcrossColumns) const {
    const TplxMeasureCellHighlights* r = Record(ARow, ACol);
    if (r == nullptr) return {-1, -1};
    if ((AAcrossColumns != Flip) == ColumnsAreBase()) return {r->MinBase, r->MaxBase};
    return {r->MinSecond, r->MaxSecond};
  }
  const std::vector<double>& Percentiles(const std::string& ARow, const std::string& ACol,
                                         bool AAcrossColumns) const {
    const TplxMeasureCellHighlights* r = Record(ARow, ACol);
    static const std::vector<double> kNone;
    if (r == nullptr) return kNone;
    return (AAcrossColumns != Flip) == ColumnsAreBase() ? r->PercentilesBase : r->PercentilesSecond;
  }

  bool Flip;
  bool Transposed = false;
};

// Row a: 5 3 5 1; row b: 2 . 2 2 (all equal, q missing); row c: only q 7.
void FillRanked(TGrid& t) {
  t.Put("a", "p", 5), t.Put("a", "q", 3), t.Put("a", "r", 5), t.Put("a", "s", 1);
  t.Put("b", "p", 2), t.Put("b", "r", 2), t.Put("b", "s", 2);
  t.Put("c", "q", 7);
}

TEST(Ranks, DenseRanksAmongSiblingsAlongBothAxes) {
  struct TCase {
    const char* Row;
    const char* Col;
    std::int32_t AcrossColumns, AcrossRows;
  };
  const TCase cases[] = {
      {"a", "p", 1, 1}, {"a", "q", 2, 2}, {"a", "r", 1, 1}, {"a", "s", 3, 2},  // 5 3 5 1
      {"b", "p", 1, 2}, {"b", "r", 1, 2}, {"b", "s", 1, 1},                    // all equal
      {"c", "q", 1, 1},                                                        // alone
      {"b", "q", 0, 0}, {"c", "p", 0, 0},  // no cell: an empty dense slot, a sparse gap
      {"", "p", 2, 1},  {"", "q", 1, 1},  {"", "r", 2, 1},  {"", "s", 3, 1},  // 7 10 7 3
      {"a", "", 1, 1},  {"b", "", 1, 3},  {"c", "", 1, 2},                    // 14 6 7
      {"", "", 1, 1}};
  for (const int variant : {0, 1, 2, 3}) {
    const bool transposed = variant & 1;
    const bool flip = variant & 2;
    SCOPED_TRACE(::testing::Message() << "transposed " << transposed << " flipped " << flip);
    TGrid t(flip);
    FillRanked(t);
    t.Lay(transposed);
    // The rows a, b, c are the base: row c has one cell of four, a sparse
    // list; row a's is dense.
    ASSERT_EQ(t.ColumnsAreBase(), flip);
    const TGrid::TAddress c = t.Address("c", "q");
    EXPECT_FALSE(t.Measures()->LevelsProp(c.B, c.S, c.I).Simple);
    const TGrid::TAddress a = t.Address("a", "q");
    EXPECT_TRUE(t.Measures()->LevelsProp(a.B, a.S, a.I).Simple);

    TplxMeasuresContainer& m = *t.Measures();
    // Ranks exist only when asked for.
    EXPECT_TRUE(t.Measure()->FBaseRanks.empty());
    EXPECT_EQ(t.Rank("a", "p", true), 0);
    m.CalcRank(0);
    for (const TCase& k : cases) {
      EXPECT_EQ(t.Rank(k.Row, k.Col, true), k.AcrossColumns) << k.Row << "/" << k.Col;
      EXPECT_EQ(t.Rank(k.Row, k.Col, false), k.AcrossRows) << k.Row << "/" << k.Col;
    }
    // A second run keeps what the first computed.
    const auto ranks = t.Measure()->FSecondRanks;
    m.CalcRank(0);
    EXPECT_EQ(t.Measure()->FSecondRanks, ranks);
  }
}

TEST(Ranks, TextsAndCountsRankInTheVariantOrder) {
  // Texts by code points: c before b before a.
  TGrid texts;
  texts.Put("a", "p", 0, "b"), texts.Put("a", "q", 0, "a"), texts.Put("a", "r", 0, "b");
  texts.Put("a", "s", 0, "c");
  texts.Lay(false, af_FirstValue, "T");
  texts.Measures()->CalcRank(0);
  EXPECT_EQ(texts.Rank("a", "p", true), 2);
  EXPECT_EQ(texts.Rank("a", "q", true), 3);
  EXPECT_EQ(texts.Rank("a", "r", true), 2);
  EXPECT_EQ(texts.Rank("a", "s", true), 1);
  // A cell whose records hold no amount ranks below every number.
  TGrid sums;
  sums.Put("a", "p", 5), sums.Put("a", "q", 3);
  sums.Add({Variant("a"), Variant("s"), Variant(""), Variant::Null()});
  sums.Lay(false);
  sums.Measures()->CalcRank(0);
  EXPECT_EQ(sums.Rank("a", "p", true), 1);
  EXPECT_EQ(sums.Rank("a", "q", true), 2);
  EXPECT_EQ(sums.Rank("a", "s", true), 3);
  // Counts 2, 1, 2.
  TGrid counts;
  for (const char* col : {"p", "p", "q", "r", "r"}) counts.Put("a", col, 0);
  counts.Lay(false, af_Count, nullptr);
  counts.Measures()->CalcRank(0);
  EXPECT_EQ(counts.Rank("a", "p", true), 1);
  EXPECT_EQ(counts.Rank("a", "q", true), 2);
  EXPECT_EQ(counts.Rank("a", "r", true), 1);
}

TEST(Ranks, CurrencySumsThatShowTheSameAmountTie) {
  TGrid t(false, FieldType::ftCurrency);
  t.Put("a", "p", 0.10), t.Put("a", "p", 0.20), t.Put("b", "p", 0.30), t.Put("c", "p", 0.05);
  t.Lay(false);
  t.Measure()->SetDisplayAs(da_ColRank);
  EXPECT_EQ(t.Rank("a", "p", false), 1);
  EXPECT_EQ(t.Rank("b", "p", false), 1);
  EXPECT_EQ(t.Rank("c", "p", false), 2);
  // A highlight of the cells equal to 0.30 takes both.
  TplxRange equal;
  equal.SetValueCondition(rvcEqual);
  equal.SetLowRange(0.30);
  EXPECT_TRUE(equal.Match(t.Cell("a", "p").Value));
  EXPECT_TRUE(equal.Match(t.Cell("b", "p").Value));
}

TEST(Ranks, ARankModeSetInsideABracketIsRankedWhenItCloses) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other);
    TGrid t;
    FillRanked(t);
    t.Lay(false);
    // A second measure that another edit of the same bracket changes.
    t.Measures()->AddMeasure(t.Field("V"), "n", "", af_Count);
    ASSERT_TRUE(t.Measure()->FBaseRanks.empty());
    {
      TplxSliceBracket outer(t.slice.get());
      TplxSliceBracket inner(t.slice.get());
      t.Measure()->SetDisplayAs(da_RowRank);
      if (other) t.Measures()->GetMeasure(1)->SetAgrFunc(af_Max);
      inner.Close();
      outer.Close();
    }
    ASSERT_FALSE(t.Measure()->FBaseRanks.empty());
    // Row a: 5 3 5 1.
    EXPECT_EQ(t.Rank("a", "p", true), 1);
    EXPECT_EQ(t.Rank("a", "q", true), 2);
    EXPECT_EQ(t.Rank("a", "s", true), 3);
    EXPECT_EQ(
        t.slice->GetMeasureValueCaptionBS(t.Address("a", "q").B, t.Address("a", "q").S,
                                          t.Address("a", "q").I, t.Address("a", "q").J, 0, -1, -1),
        "2");
  }
}

TEST(Ranks, RankModesRankOnChoiceAndAfterEveryCalculation) {
  TGrid t;
  FillRanked(t);
  t.Lay(false);
  TplxMeasureField& measure = *t.Measure();
  measure.SetDisplayAs(da_ColRank);
  ASSERT_FALSE(measure.FBaseRanks.empty());
  EXPECT_EQ(t.Rank("a", "s", false), 2);
  // A recalculation drops the ranks with the cells and ranks the new cells.
  t.slice->BeginUpdate();
  t.Field("R")->SetUVFilterOfValue(Variant("b"), false);
  t.slice->EndUpdate();
  ASSERT_FALSE(measure.FBaseRanks.empty());
  EXPECT_EQ(t.Rank("a", "s", false), 1);
  EXPECT_EQ(t.Rank("a", "", false), 1);
  // Without a rank mode a recalculation computes none.
  measure.SetDisplayAs(da_Value);
  measure.SetAgrFunc(af_Max);
  EXPECT_TRUE(measure.FBaseRanks.empty());
  EXPECT_EQ(t.Rank("a", "p", true), 0);
}

TEST(Extremes, ParentsHoldTheExtremesOfTheirChildren) {
  for (const int variant : {0, 1, 2, 3}) {
    const bool transposed = variant & 1;
    SCOPED_TRACE(::testing::Message() << "variant " << variant);
    TGrid t(variant & 2);
    t.Put("a", "p", 4), t.Put("a", "q", 7), t.Put("a", "r", 1);
    t.Put("b", "p", -2), t.Put("b", "s", 9);
    t.Lay(transposed);
    TplxMeasuresContainer& m = *t.Measures();
    EXPECT_EQ(t.Record("a", ""), nullptr);
    m.CalcMaxMins(0);
    ASSERT_FALSE(t.Measure()->FCellHighlights.empty());
    // Each row's total across the columns, each column's total across the rows.
    EXPECT_EQ(t.MinMax("a", "", true), std::make_pair(1.0, 7.0));
    EXPECT_EQ(t.MinMax("b", "", true), std::make_pair(-2.0, 9.0));
    EXPECT_EQ(t.MinMax("", "p", false), std::make_pair(-2.0, 4.0));
    EXPECT_EQ(t.MinMax("", "q", false), std::make_pair(7.0, 7.0));
    // The grand total gets both: the column totals 2 7 1 9, the row totals 12 7.
    EXPECT_EQ(t.MinMax("", "", true), std::make_pair(1.0, 9.0));
    EXPECT_EQ(t.MinMax("", "", false), std::make_pair(7.0, 12.0));
    // The leaves have no children.
    EXPECT_EQ(t.Record("a", "p"), nullptr);
    // A second run changes nothing.
    const TplxMeasureCellHighlights* before = t.Record("a", "");
    m.CalcMaxMins(0);
    EXPECT_EQ(t.Record("a", ""), before);
  }
}

TEST(Extremes, CellsThatAreNoNumberAreLeftOut) {
  TGrid t;
  t.Put("a", "p", 0, "4"), t.Put("a", "q", 0, "7"), t.Put("a", "r", 0, "1");
  t.Put("a", "s", 0, "n/a");
  t.Put("b", "p", 0, "none"), t.Put("b", "q", 0, "-");
  t.Lay(false, af_FirstValue, "T");
  TplxMeasuresContainer& m = *t.Measures();
  EXPECT_NO_THROW(m.CalcMaxMins(0));
  EXPECT_EQ(t.MinMax("a", "", true), std::make_pair(1.0, 7.0));
  // A group without a number has no bounds.
  EXPECT_TRUE(std::isnan(t.MinMax("b", "", true).first));
  EXPECT_TRUE(std::isnan(t.MinMax("b", "", true).second));
  EXPECT_NO_THROW(m.CalcPercentile(0, 50));
  EXPECT_EQ(t.Percentiles("a", "", true), std::vector<double>{4});
  EXPECT_TRUE(std::isnan(t.Percentiles("b", "", true).at(0)));
  // The rules see the same: by row, the text cell itself has the bounds of
  // its group.
  TplxCustomHighlights& rules = *t.Measure()->Highlights();
  EXPECT_EQ(rules.RequestMinMax(t.Cell("a", "s"), true, false), 7);
  EXPECT_TRUE(std::isnan(rules.RequestMinMax(t.Cell("b", "p"), false, false)));
}

TEST(Percentiles, PercentilesOfEachGroup) {
  for (const int variant : {0, 1, 2, 3}) {
    const bool transposed = variant & 1;
    SCOPED_TRACE(::testing::Message() << "variant " << variant);
    TGrid t(variant & 2);
    t.Put("a", "p", 10), t.Put("a", "q", 20), t.Put("a", "r", 30), t.Put("a", "s", 40);
    t.Put("b", "p", 1), t.Put("b", "q", 2), t.Put("b", "r", 3);
    t.Put("c", "q", 9);
    t.Lay(transposed);
    TplxMeasuresContainer& m = *t.Measures();
    m.CalcMaxMins(0);
    struct TCase {
      double Asked, Kept, A, B, C;
    };
    // Outside 0..100 the nearest end is taken.
    const TCase cases[] = {{50, 50, 25, 2, 9}, {0, 0, 10, 1, 9},     {25, 25, 15, 1, 9},
                           {30, 30, 20, 1, 9}, {100, 100, 40, 3, 9}, {150, 100, 40, 3, 9},
                           {-5, 0, 10, 1, 9}};
    std::vector<double> kept;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const TCase& c = cases[k];
      SCOPED_TRACE(c.Asked);
      std::vector<std::vector<double>> before;
      for (const char* row : {"a", "b", "c"}) before.push_back(t.Percentiles(row, "", true));
      m.CalcPercentile(0, c.Asked);
      kept.push_back(c.Kept);
      EXPECT_EQ(t.Measure()->FPercentiles, kept);
      EXPECT_EQ(t.Measure()->FPercentilesCount, static_cast<std::int32_t>(k + 1));
      const std::pair<const char*, double> rows[] = {{"a", c.A}, {"b", c.B}, {"c", c.C}};
      for (std::size_t r = 0; r < std::size(rows); ++r) {
        std::vector<double> p = t.Percentiles(rows[r].first, "", true);
        ASSERT_EQ(p.size(), k + 1) << rows[r].first;
        EXPECT_EQ(p.back(), rows[r].second) << rows[r].first;
        // The earlier percentiles stay as they were.
        p.pop_back();
        EXPECT_EQ(p, before[r]) << rows[r].first;
      }
    }
    EXPECT_EQ(t.Percentiles("a", "", true)[0], 25);
    EXPECT_EQ(t.Percentiles("b", "", true)[0], 2);
    // Across the rows: column q has 20, 2, 9.
    EXPECT_EQ(t.Percentiles("", "q", false)[0], 9);
    // Dropping the cells drops every percentile.
    m.ClearMeasure(0);
    EXPECT_TRUE(t.Measure()->FPercentiles.empty());
    EXPECT_EQ(t.Measure()->FPercentilesCount, 0);
    EXPECT_TRUE(t.Measure()->FCellHighlights.empty());
  }
}

TEST(Percentiles, RulesTakeTheirBoundsFromTheGroup) {
  TGrid t;
  FillRanked(t);
  t.Lay(false);
  TplxCustomHighlights& rules = *t.Measure()->Highlights();
  // By row: row a holds 5 3 5 1; by column: column q holds 3 and 7.
  const TplxMeasureCell q = t.Cell("a", "q");
  EXPECT_EQ(rules.RequestMinMax(q, false, false), 1);
  EXPECT_EQ(rules.RequestMinMax(q, true, false), 5);
  EXPECT_EQ(rules.RequestMinMax(q, true, true), 7);
  EXPECT_EQ(rules.RequestPercent(q, 25, false), 2);
  EXPECT_EQ(rules.RequestPercentile(q, 50, false), 4);
  EXPECT_EQ(rules.RequestPercentile(q, 50, true), 5);
  EXPECT_EQ(t.Measure()->FPercentiles, std::vector<double>{50});

  using namespace plat::gfx;
  auto* scale =
      static_cast<TplxContinuousHighlight*>(rules.Add(&TplxContinuousHighlight::ClassInfo));
  // Two colours between the row's minimum and maximum.
  EXPECT_EQ(scale->GetStyleFor(t.Cell("a", "s"))->FillColor(), clRed);
  EXPECT_EQ(scale->GetStyleFor(t.Cell("a", "p"))->FillColor(), clGreen);
  EXPECT_EQ(scale->GetStyleFor(q)->FillColor(),
            BlendColors(ColorToRGB(clRed), ColorToRGB(clGreen), 0.5));
  // Three colours, the middle at the row's median 4.
  scale->SetKind(chkThreeColorScale);
  EXPECT_EQ(scale->GetStyleFor(q)->FillColor(),
            BlendColors(ColorToRGB(clRed), ColorToRGB(clYellow), 2.0 / 3));
}

TEST(Percentiles, InfiniteBoundsRoundTripThroughTheLayout) {
  TGrid t;
  FillRanked(t);
  t.Lay(false);
  auto* scale = static_cast<TplxContinuousHighlight*>(
      t.Measure()->Highlights()->Add(&TplxContinuousHighlight::ClassInfo));
  scale->SetMinValueType(chvNumber);
  scale->SetMaxValueType(chvNumber);
  scale->SetMinValue(-kInf);
  scale->SetMaxValue(kInf);
  plat::MemoryStream saved;
  t.slice->SaveToStream(saved, {});

  TGrid other;
  FillRanked(other);
  other.Open();
  plat::MemoryStream in(saved.Bytes());
  ASSERT_TRUE(other.slice->LoadFromStream(in));
  ASSERT_EQ(other.Measures()->Count(), 1);
  ASSERT_EQ(other.Measure()->Highlights()->Count(), 1);
  auto* loaded = dynamic_cast<TplxContinuousHighlight*>(other.Measure()->Highlights()->Items(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->MinValue(), -kInf);
  EXPECT_EQ(loaded->MaxValue(), kInf);
}

}  // namespace
