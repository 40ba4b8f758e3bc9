// Data cells read through a real slice: by visible column and row, by matrix
// address, with the display-as modes, and with positions that do not exist.

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/cells/cell_address.h"
#include "engine/slice/slice/axis_field.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Letters with an amount, one row each; the letters on one axis, the sum of
// the amount (measures level) on the other.
struct TLetters : TTableCube {
  explicit TLetters(const std::vector<std::pair<const char*, Variant>>& ARows,
                    bool ALettersOnX = true)
      : TTableCube({{"Letter", FieldType::ftString, 20},
                    {"Group", FieldType::ftString, 20},
                    {"Amount", FieldType::ftInteger}}) {
    for (const auto& [letter, amount] : ARows) Add({Variant(letter), Variant("g"), amount});
    Open();
    slice->BeginUpdate();
    (ALettersOnX ? X() : Y())->InsertField(Field("Letter"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "", af_Sum);
    Measures()->SetContainer(ALettersOnX ? Y() : X());
    slice->EndUpdate();
    LettersOnX = ALettersOnX;
  }
  TplxMeasureField& Measure(std::int16_t AIndex = 0) const {
    return *Measures()->GetMeasure(AIndex);
  }
  // The letter of a position on the letters' axis ("" for the grand total).
  std::string Letter(std::int32_t AVis) const {
    const TplxAxisContainer& axis = LettersOnX ? *X() : *Y();
    const std::int32_t cell = axis.VisibleAxisNodes()->GetIndex(AVis);
    const std::int16_t level = axis.LevelOf(cell);
    return level < 0 ? "" : axis.GetDisplayValueLI(level, axis.IndexInLevel(cell));
  }
  // The cell of each letter ("" for the grand total).
  std::map<std::string, TplxMeasureCell> Cells() const {
    std::map<std::string, TplxMeasureCell> cells;
    const std::int32_t n = LettersOnX ? slice->ColCount() : slice->RowCount();
    for (std::int32_t i = 0; i < n; ++i)
      cells[Letter(i)] = LettersOnX ? slice->GetMeasureCell(i, 0) : slice->GetMeasureCell(0, i);
    return cells;
  }
  std::map<std::string, std::string> Captions() const {
    std::map<std::string, std::string> captions;
    const std::int32_t n = LettersOnX ? slice->ColCount() : slice->RowCount();
    for (std::int32_t i = 0; i < n; ++i)
      captions[Letter(i)] =
          LettersOnX ? slice->GetMeasureValueCaption(i, 0) : slice->GetMeasureValueCaption(0, i);
    return captions;
  }
  bool LettersOnX = true;
};

TEST(CellAccess, PercentOfTheTotalAlongTheLettersAxis) {
  // Rows are the Y axis: with the letters in the columns a row total is the
  // reference, with the letters in the rows a column total.
  for (const bool onX : {true, false}) {
    SCOPED_TRACE(onX ? "letters on X" : "letters on Y");
    TLetters t({{"A", Variant(10)}, {"B", Variant(30)}}, onX);
    t.Measure().SetDisplayAs(onX ? da_RowPercentTotal : da_ColPercentTotal);
    auto cells = t.Cells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells["A"].StrValue, "25.00%");
    EXPECT_EQ(cells["B"].StrValue, "75.00%");
    EXPECT_EQ(cells[""].StrValue, "100.00%");
    EXPECT_DOUBLE_EQ(cells["A"].Value.AsDouble(), 0.25);
    EXPECT_DOUBLE_EQ(cells["B"].Value.AsDouble(), 0.75);
    EXPECT_FALSE(cells["A"].IsTotal);
    EXPECT_TRUE(cells[""].IsTotal);
    EXPECT_TRUE(cells[""].IsGrandTotal);
    EXPECT_EQ(cells["A"].MeasureIndex, 0);
    auto captions = t.Captions();
    EXPECT_EQ(captions["A"], "25.00%");
    EXPECT_EQ(captions[""], "100.00%");
    // The other direction's total is the cell itself; so is the parent of
    // the grand total.
    t.Measure().SetDisplayAs(onX ? da_ColPercentTotal : da_RowPercentTotal);
    EXPECT_EQ(t.Cells()["A"].StrValue, "100.00%");
    t.Measure().SetDisplayAs(onX ? da_RowPercentLevel : da_ColPercentLevel);
    cells = t.Cells();
    EXPECT_EQ(cells["B"].StrValue, "75.00%");
    EXPECT_EQ(cells[""].StrValue, "100.00%");
    t.Measure().SetDisplayAs(da_GrandTotalPercent);
    EXPECT_EQ(t.Cells()["A"].StrValue, "25.00%");
    // Back to the value: the display format's text.
    t.Measure().SetDisplayAs(da_Value);
    EXPECT_EQ(t.Cells()["A"].StrValue, t.Measure().GetDisplayFormat()->FormatData(Variant(10)));
    EXPECT_EQ(t.Cells()["A"].Value, Variant(10));
  }
}

TEST(CellAccess, RanksAlongTheLettersAxis) {
  for (const bool onX : {true, false}) {
    SCOPED_TRACE(onX ? "letters on X" : "letters on Y");
    TLetters t({{"A", Variant(5)}, {"B", Variant(3)}, {"C", Variant(5)}, {"D", Variant(1)}}, onX);
    t.Measure().SetDisplayAs(onX ? da_RowRank : da_ColRank);
    auto cells = t.Cells();
    // Dense ranks: equal values share a rank, the next value takes the next.
    EXPECT_EQ(cells["A"].StrValue, "1");
    EXPECT_EQ(cells["B"].StrValue, "2");
    EXPECT_EQ(cells["C"].StrValue, "1");
    EXPECT_EQ(cells["D"].StrValue, "3");
    // The value stays the measure's.
    EXPECT_EQ(cells["B"].Value, Variant(3));
    EXPECT_EQ(t.Captions()["D"], "3");
    // Across the other axis every letter stands alone.
    t.Measure().SetDisplayAs(onX ? da_ColRank : da_RowRank);
    EXPECT_EQ(t.Cells()["D"].StrValue, "1");
  }
}

TEST(CellAccess, ZeroReferenceAndFailedPercentage) {
  TLetters t({{"A", Variant(5)}, {"B", Variant(-5)}});
  t.Measure().SetDisplayAs(da_RowPercentTotal);
  const auto cells = t.Cells();
  EXPECT_EQ(cells.at("A").StrValue, "0.00%");
  EXPECT_EQ(cells.at("A").Value, Variant(0));
  EXPECT_EQ(t.Captions().at("A"), "0%");

  // The largest letter: a text that no percentage can be taken of.
  TLetters u({{"A", Variant(1)}, {"B", Variant(2)}});
  u.slice->BeginUpdate();
  u.Measures()->AddMeasure(u.Field("Letter"), "Max of Letter", "", af_Max);
  u.Measure(1).SetDisplayAs(da_RowPercentTotal);
  u.Measure(0).SetVisible(false);
  u.slice->EndUpdate();
  const TplxMeasureCell cell = u.slice->GetMeasureCell(u.slice->ColCount() - 1, 0);
  EXPECT_EQ(cell.MeasureIndex, 1);
  EXPECT_TRUE(cell.Value.IsNull());
  EXPECT_EQ(cell.StrValue, "??.?? %");
  EXPECT_EQ(u.slice->GetMeasureValueCaption(u.slice->ColCount() - 1, 0), "??.?? %");
}

TEST(CellAccess, PositionsOutsideTheVisibleLists) {
  TLetters t({{"A", Variant(10)}, {"B", Variant(30)}});
  const std::int32_t cols = t.slice->ColCount();
  const std::int32_t rows = t.slice->RowCount();
  ASSERT_EQ(cols, 3);
  ASSERT_EQ(rows, 1);
  const std::pair<std::int32_t, std::int32_t> outside[] = {
      {cols, 0}, {-1, 0}, {0, rows}, {0, -1}, {INT_MAX, 0}, {0, INT_MIN}, {INT_MIN, INT_MAX}};
  for (const auto& [col, row] : outside) {
    SCOPED_TRACE(std::to_string(col) + ", " + std::to_string(row));
    const TplxMeasureCell cell = t.slice->GetMeasureCell(col, row);
    EXPECT_EQ(cell.StrValue, "error");
    EXPECT_EQ(cell.MeasureIndex, 0);
    EXPECT_EQ(cell.Col, col);
    EXPECT_EQ(cell.Row, row);
    EXPECT_TRUE(t.slice->GetMeasureValue(col, row).IsEmpty());
    EXPECT_EQ(t.slice->GetMeasureValueCaption(col, row), "");
    EXPECT_EQ(t.slice->GetDetailRecordsCount(col, row), 0);
    EXPECT_EQ(t.slice->GetDetailRecords(col, row, 0), -1);
  }
  // The measures on the page: no data cells at all.
  t.Measures()->SetContainer(t.slice->PageContainer());
  EXPECT_EQ(t.slice->GetMeasureCell(0, 0).MeasureIndex, -1);
  EXPECT_EQ(t.slice->GetMeasureCell(0, 0).StrValue, "");
  EXPECT_TRUE(t.slice->GetMeasureValue(0, 0).IsEmpty());
  // Detail records do not need the measures on an axis.
  EXPECT_EQ(t.slice->GetDetailRecordsCount(0, 0), 2);
}

TEST(CellAccess, MatrixAddressesOutsideTheMatrix) {
  TLetters t({{"A", Variant(10)}, {"B", Variant(30)}});
  const TplxMeasuresContainer& c = *t.Measures();
  const std::int16_t b = c.BaseContainer()->GetLevelCount();
  const std::int16_t s = c.SecondContainer()->GetLevelCount();
  ASSERT_FALSE(t.slice->GetMeasureValueBS(-1, -1, 0, 0, 0, -1, -1).IsEmpty());
  struct TCase {
    std::int16_t B, S;
    std::int32_t IB, IS;
    std::int16_t M, BT, ST;
  };
  const TCase cases[] = {{b, -1, 0, 0, 0, -1, -1},         {-2, -1, 0, 0, 0, -1, -1},
                         {-1, s, 0, 0, 0, -1, -1},         {SHRT_MAX, SHRT_MIN, 0, 0, 0, -1, -1},
                         {-1, -1, 1, 0, 0, -1, -1},        {-1, -1, 0, INT_MAX, 0, -1, -1},
                         {-1, -1, INT_MIN, 0, 0, -1, -1},  {-1, -1, 0, 0, 1, -1, -1},
                         {-1, -1, 0, 0, SHRT_MAX, -1, -1}, {-1, -1, 0, 0, -1, -1, -1},
                         {-1, -1, 0, 0, 0, SHRT_MAX, -1},  {-1, -1, 0, 0, 0, -1, SHRT_MAX},
                         {-1, -1, 0, 0, 0, 0, 0}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.B) + " " + std::to_string(k.S) + " " + std::to_string(k.IB) +
                 " " + std::to_string(k.IS) + " " + std::to_string(k.M) + " " +
                 std::to_string(k.BT) + " " + std::to_string(k.ST));
    EXPECT_TRUE(t.slice->GetMeasureValueBS(k.B, k.S, k.IB, k.IS, k.M, k.BT, k.ST).IsEmpty());
    EXPECT_TRUE(t.slice->GetMeasureValueBSDirect(k.B, k.S, k.IB, k.IS, k.M, k.BT, k.ST).IsEmpty());
    EXPECT_EQ(t.slice->GetMeasureValueCaptionBS(k.B, k.S, k.IB, k.IS, k.M, k.BT, k.ST), "");
    EXPECT_EQ(t.slice->GetMeasureValueCaptionBSDirect(k.B, k.S, k.IB, k.IS, k.M, k.BT, k.ST), "");
  }
  // After the matrix is cleared nothing is read.
  t.slice->DestroySlice(true, true);
  EXPECT_TRUE(t.slice->GetMeasureValueBS(-1, -1, 0, 0, 0, -1, -1).IsEmpty());
  EXPECT_EQ(t.slice->GetMeasureCell(0, 0).MeasureIndex, -1);
}

TEST(CellAccess, AddressesInColumnRowOrderAndDirectIndexes) {
  TLetters t({{"A", Variant(10)}, {"B", Variant(30)}, {"C", Variant(7)}});
  const TplxMeasuresContainer& c = *t.Measures();
  // The letters (X) have more cells than the measures row: Y is the base.
  ASSERT_FALSE(c.BaseAxisIsX());
  std::int16_t b, s, m, bt, st;
  std::int32_t ib, is;
  for (std::int32_t col = 0; col < t.slice->ColCount(); ++col) {
    ASSERT_TRUE(t.slice->ColRowToDataCellPos(col, 0, b, s, ib, is, m, bt, st));
    const Variant value = t.slice->GetMeasureValue(col, 0);
    EXPECT_EQ(t.slice->GetMeasureValueXY(s, b, is, ib, m, st, bt), value);
    EXPECT_EQ(t.slice->GetMeasureValueCaptionXY(s, b, is, ib, m, st, bt),
              t.slice->GetMeasureValueCaption(col, 0));
    // A dense row: the direct index is the index in the level.
    ASSERT_TRUE(c.LevelsProp(b, s, ib).Simple);
    EXPECT_EQ(t.slice->GetMeasureValueBSDirect(b, s, ib, is, m, bt, st), value);
  }
}

// Two letters in two groups with a record only in (A, g1) and (B, g2).
struct TSparse : TTableCube {
  TSparse()
      : TTableCube({{"Letter", FieldType::ftString, 20},
                    {"Group", FieldType::ftString, 20},
                    {"Amount", FieldType::ftInteger}}) {
    Add({Variant("A"), Variant("g1"), Variant(10)});
    Add({Variant("B"), Variant("g2"), Variant(30)});
    Open();
    slice->BeginUpdate();
    X()->InsertField(Field("Letter"), 0, "", "", true);
    Y()->InsertField(Field("Group"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "", af_Sum);
    Measures()->SetContainer(Y());
    slice->EndUpdate();
  }
  // The visible position of a value on an axis.
  std::int32_t Find(const TplxAxisContainer& AAxis, const std::string& AValue) const {
    const TplxVisibleAxisNodes& nodes = *AAxis.VisibleAxisNodes();
    for (std::int32_t i = 0; i < nodes.Count(); ++i) {
      const std::int32_t cell = nodes.GetIndex(i);
      if (AAxis.LevelOf(cell) == 0 &&
          AAxis.GetDisplayValueLI(0, AAxis.IndexInLevel(cell)) == AValue)
        return i;
    }
    return -1;
  }
};

TEST(CellAccess, MissingRecordWithAndWithoutChangeNullToZero) {
  TSparse t;
  const std::int32_t col = t.Find(*t.X(), "A");
  const std::int32_t row = t.Find(*t.Y(), "g2");
  ASSERT_GE(col, 0);
  ASSERT_GE(row, 0);
  TplxMeasureCell cell = t.slice->GetMeasureCell(col, row);
  EXPECT_TRUE(cell.Value.IsNull());
  EXPECT_EQ(cell.StrValue, "");
  EXPECT_EQ(cell.MeasureIndex, 0);
  EXPECT_TRUE(t.slice->GetMeasureValue(col, row).IsEmpty());

  TplxMeasureField& m = *t.Measures()->GetMeasure(0);
  m.SetChangeNullToZero(true);
  cell = t.slice->GetMeasureCell(col, row);
  EXPECT_EQ(cell.Value, Variant(0));
  EXPECT_EQ(cell.StrValue, m.GetDisplayFormat()->FormatData(Variant(0)));
  EXPECT_FALSE(cell.StrValue.empty());
  // A percentage of a missing cell is 0 of its row.
  m.SetDisplayAs(da_RowPercentTotal);
  EXPECT_EQ(t.slice->GetMeasureCell(col, row).StrValue, "0.00%");
  EXPECT_EQ(t.slice->GetMeasureCell(t.Find(*t.X(), "B"), row).StrValue, "100.00%");
}

TEST(CellAccess, SelectedAreaWithinTheDataCells) {
  TSparse t;
  const std::int32_t cols = t.slice->ColCount();
  const std::int32_t rows = t.slice->RowCount();
  auto area = [](std::int32_t ALeft, std::int32_t ATop, std::int32_t ARight, std::int32_t ABottom) {
    TplxGridSelection selection;
    selection.Rect = {ALeft, ATop, ARight, ABottom};
    return selection;
  };
  // Every cell: the two records, the two group totals, the two letter
  // totals and the grand total.
  const TplxGridSelection all = area(0, 0, cols - 1, rows - 1);
  EXPECT_EQ(t.slice->CalcFuncForSelectedArea(af_Sum, all), Variant(160));
  EXPECT_EQ(t.slice->CalcFuncForSelectedArea(af_Count, all), Variant(7));
  EXPECT_EQ(t.slice->CalcFuncForSelectedArea(af_Max, all), Variant(40));
  EXPECT_EQ(t.slice->CalcFuncForSelectedArea(af_Min, all), Variant(10));
  // A rectangle reaching past the lists reads the same cells.
  EXPECT_EQ(t.slice->CalcFuncForSelectedArea(af_Sum, area(INT_MIN, -5, INT_MAX, INT_MAX)),
            Variant(160));
  // Nothing selected, reversed, or outside: nothing was folded in.
  EXPECT_TRUE(t.slice->CalcFuncForSelectedArea(af_Count, area(1, 0, 0, 0)).IsEmpty());
  EXPECT_TRUE(t.slice->CalcFuncForSelectedArea(af_Sum, area(cols, 0, INT_MAX, 0)).IsEmpty());
  // Aggregates that need more than one plain pass.
  for (const TplxAgrFunc f : {af_None, af_Median, af_CountOfUnique, af_ListOfUnique, af_Variance,
                              af_WeightedMean, af_Formula, af_FormulaDetail})
    EXPECT_TRUE(t.slice->CalcFuncForSelectedArea(f, all).IsEmpty()) << static_cast<int>(f);
}

TEST(CellAccess, DetailRecordsOfACell) {
  TSparse t;
  const std::int32_t col = t.Find(*t.X(), "B");
  const std::int32_t row = t.Find(*t.Y(), "g2");
  EXPECT_EQ(t.slice->GetDetailRecordsCount(col, row), 1);
  // The second record of the data set.
  EXPECT_EQ(t.slice->GetDetailRecords(col, row, 0), 1);
  EXPECT_EQ(t.slice->GetDetailRecords(col, row, 1), -1);
  EXPECT_EQ(t.slice->GetDetailRecords(col, row, INT_MIN), -1);
  EXPECT_EQ(t.slice->GetDetailRecordsCount(col, t.Find(*t.Y(), "g1")), 0);
}

}  // namespace

namespace {

// Letter and group on the columns, the sum of the amount on the rows, both
// levels with a maximum as additional total.
struct TTwoLevels : TTableCube {
  TTwoLevels()
      : TTableCube({{"Letter", FieldType::ftString, 20},
                    {"Group", FieldType::ftString, 20},
                    {"Amount", FieldType::ftInteger}}) {
    Add({Variant("A"), Variant("g1"), Variant(10)});
    Add({Variant("A"), Variant("g2"), Variant(20)});
    Add({Variant("B"), Variant("g1"), Variant(30)});
    Open();
    slice->BeginUpdate();
    X()->InsertField(Field("Letter"), 0, "", "", true);
    X()->InsertField(Field("Group"), 1, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "", af_Sum);
    Measures()->SetContainer(Y());
    slice->EndUpdate();
  }
  // The column of (letter, group); -1 when not shown.
  std::int32_t Col(const std::string& ALetter, const std::string& AGroup) const {
    const TplxVisibleAxisNodes& nodes = *X()->VisibleAxisNodes();
    for (std::int32_t i = 0; i < nodes.Count(); ++i) {
      const std::int32_t cell = nodes.GetIndex(i);
      if (X()->LevelOf(cell) != 1 || nodes.GetAdditionalTotalIndex(i) >= 0) continue;
      if (slice->GetXAxisDimCaptionLI(1, X()->IndexInLevel(cell), 0) == ALetter &&
          slice->GetXAxisDimCaptionLI(1, X()->IndexInLevel(cell), 1) == AGroup)
        return i;
    }
    return -1;
  }
};

TEST(CellAccess, TotalsForNamedDimensionsAndWaysOfValues) {
  TTwoLevels t;
  TplxCellAddress a;
  const std::int32_t col = t.Col("A", "g2");
  ASSERT_GE(col, 0);
  ASSERT_TRUE(t.slice->ColRowToDataCellPos(col, 0, a.BaseLevel, a.SecondLevel, a.IndexInBaseLevel,
                                           a.IndexInSecondLevel, a.MeasureIndex,
                                           a.BaseAdditionalTotal, a.SecondAdditionalTotal));
  auto total = [&](const std::string& ANames) {
    return t.slice->GetMeasureTotalValueForDimsBS(a.BaseLevel, a.SecondLevel, a.IndexInBaseLevel,
                                                  a.IndexInSecondLevel, a.MeasureIndex, -1, -1,
                                                  ANames);
  };
  EXPECT_EQ(t.slice->GetMeasureValue(col, 0), Variant(20));
  EXPECT_EQ(total(""), Variant(60));
  EXPECT_EQ(total(" Letter "), Variant(30));
  EXPECT_EQ(total("Letter, Group"), Variant(20));
  EXPECT_EQ(total("Nothing"), Variant(60));

  // The way of values runs from the top of the columns, one value per level.
  const bool baseIsX = t.Measures()->BaseAxisIsX();
  auto way = [&](const std::vector<Variant>& AValues) {
    return t.slice->GetMeasureValueBSOnWayValues(a.BaseLevel, a.SecondLevel, a.IndexInBaseLevel,
                                                 a.IndexInSecondLevel, 0, -1, -1, baseIsX, !baseIsX,
                                                 AValues, AValues);
  };
  EXPECT_EQ(way({Variant("B"), Variant("g1")}), Variant(30));
  EXPECT_EQ(way({Variant("A")}), Variant(30));
  EXPECT_EQ(way({}), Variant(60));
  EXPECT_TRUE(way({Variant("B"), Variant("g2")}).IsEmpty());
  EXPECT_TRUE(way({Variant("A"), Variant("g1"), Variant("x")}).IsEmpty());
}

TEST(CellAccess, AdditionalTotalsOnBothAxesHaveNoCell) {
  TTwoLevels t;
  t.slice->BeginUpdate();
  // Group moves to the rows: letters with a maximum on the columns, groups
  // on the rows, and a minimum beside both grand totals.
  t.Y()->InsertField(t.Field("Group"), 0, "", "", true);
  t.slice->EndUpdate();
  t.slice->BeginUpdate();
  t.X()->Fields()->Items(0)->SetAdditionalTotalFunctions({af_Max});
  t.Y()->SetAdditionalGrandTotalFunctions({af_Min});
  t.X()->SetAdditionalGrandTotalFunctions({af_Min});
  t.slice->EndUpdate();
  const TplxVisibleAxisNodes& xs = *t.X()->VisibleAxisNodes();
  const TplxVisibleAxisNodes& ys = *t.Y()->VisibleAxisNodes();
  int both = 0;
  int single = 0;
  for (std::int32_t col = 0; col < xs.Count(); ++col) {
    for (std::int32_t row = 0; row < ys.Count(); ++row) {
      const bool x = xs.GetAdditionalTotalIndex(col) >= 0;
      const bool y = ys.GetAdditionalTotalIndex(row) >= 0;
      if (x && y) {
        ++both;
        EXPECT_TRUE(t.slice->GetMeasureValue(col, row).IsEmpty());
        EXPECT_EQ(t.slice->GetMeasureValueCaption(col, row), "");
        EXPECT_TRUE(t.slice->GetMeasureCell(col, row).Value.IsNull());
      } else if (x || y) {
        // The maximum of the letter's groups, or a minimum of the grand total.
        if (!t.slice->GetMeasureValue(col, row).IsEmpty()) ++single;
      }
    }
  }
  EXPECT_GT(both, 0);
  EXPECT_GT(single, 0);
}

}  // namespace
