// Plain text of a range of the pivot table through a real cube and slice:
// the header builders of each axis over the header walk, and the whole
// copy with the data captions between them.

#include <gtest/gtest.h>

#include "engine/slice/slice/axis_field.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Fields on X and Y by name, totals after their values (also over a single
// value), grand totals after everything; one counter.
struct TCopy {
  TCopy(const std::vector<std::string>& AColumns, const std::vector<std::vector<Variant>>& ARows,
        const std::vector<std::string>& AX, const std::vector<std::string>& AY)
      : t(AColumns) {
    for (const auto& row : ARows) t.Add(row);
    t.Open();
    TplxSliceBracket bracket(t.slice.get());
    t.slice->SetHideTotalForSingleValue(false);
    for (std::size_t i = 0; i < AX.size(); ++i)
      t.X()->InsertField(t.Field(AX[i]), static_cast<std::int16_t>(i), "", "", true);
    for (std::size_t i = 0; i < AY.size(); ++i)
      t.Y()->InsertField(t.Field(AY[i]), static_cast<std::int16_t>(i), "", "", true);
    for (TplxAxisContainer* axis : {t.X(), t.Y()}) {
      axis->SetGrandTotalPosition(pltp_After);
      for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i)
        axis->Fields()->Items(i)->SetTotalPosition(pltp_After);
    }
    t.Measures()->AddMeasure(nullptr, "N", "N", af_Count);
    bracket.Close({});
  }
  // The measures level below the column fields: the data cells show.
  void MeasuresBelowColumns() {
    TplxSliceBracket bracket(t.slice.get());
    t.Measures()->SetContainer(t.X());
    t.Measures()->SetPosition(static_cast<std::int16_t>(t.X()->Fields()->Count()));
    bracket.Close({});
  }
  // The visible position whose caption at header row ALevel is AText.
  std::int32_t Position(TplxAxisContainer* AAxis, std::int16_t ALevel, const std::string& AText) {
    for (std::int32_t i = 0; i < AAxis->GetVisibleNodeCount(); ++i)
      if (AAxis->GetDimCaption(ALevel, i) == AText) return i;
    ADD_FAILURE() << "no position " << AText;
    return -1;
  }

  TTableCube t;
};

Variant V(const char* AText) {
  return Variant(AText);
}

// The header text of an axis for a range of visible positions.
struct TRangeCase {
  const char* Name;
  std::int32_t Start, Stop;
  bool Clone;
  const char* Text;
};

template <std::size_t N>
void Check(TplxAxisContainer& AAxis, const TRangeCase (&ACases)[N]) {
  for (const TRangeCase& k : ACases) {
    SCOPED_TRACE(k.Name);
    EXPECT_EQ(AAxis.GetAsPlainText(k.Start, k.Stop, k.Clone), k.Text);
  }
}

TEST(PlainText, ColumnHeadersSpanTheirChildrenAndStopAtTheLastColumn) {
  // X: A > B; a1 has b1 and b2, a2 has b1. Columns: a1/b1, a1/b2, a1 total,
  // a2/b1, a2 total, grand total.
  TCopy c({"A", "B"}, {{V("a1"), V("b1")}, {V("a1"), V("b2")}, {V("a2"), V("b1")}}, {"A", "B"}, {});
  TplxAxisContainer* X = c.t.X();
  ASSERT_EQ(X->VisibleLevelCount(), 2);
  ASSERT_EQ(X->GetVisibleNodeCount(), 6);
  const TRangeCase cases[] = {
      {"everything", 0, 5, false, "a1\t\t\ta2\t\tGrand total\r\nb1\tb2\tTotal\tb1\tTotal\t\r\n"},
      {"everything, cloned", 0, 5, true,
       "a1\t\t\ta2\t\tGrand total\r\nb1\tb2\tTotal\tb1\tTotal\tGrand total\r\n"},
      // a1 goes on past the stop: it stands over the copied column only.
      {"the first column", 0, 0, false, "a1\r\nb1\r\n"},
      // The range starts inside a1: a1 covers its remaining columns.
      {"from inside a parent", 1, 3, false, "a1\t\ta2\r\nb2\tTotal\tb1\r\n"},
      {"a total below its parent", 2, 2, false, "a1\r\nTotal\r\n"},
      {"a total over two header rows", 5, 5, false, "Grand total\r\n\r\n"},
      {"a total over two header rows, cloned", 5, 5, true, "Grand total\r\nGrand total\r\n"},
  };
  Check(*X, cases);
}

TEST(PlainText, RowHeadersPutParentsLeftOfTheirChildren) {
  // Y: R > Q; r1 has q1 and q2. Rows: r1/q1, r1/q2, r1 total, grand total.
  TCopy c({"R", "Q"}, {{V("r1"), V("q1")}, {V("r1"), V("q2")}}, {}, {"R", "Q"});
  TplxAxisContainer* Y = c.t.Y();
  ASSERT_EQ(Y->VisibleLevelCount(), 2);
  const TRangeCase cases[] = {
      // A cell over two header levels leaves an empty column behind it.
      {"a parent over three rows", 0, 3, false, "r1\tq1\r\n\tq2\r\n\tTotal\r\nGrand total\t\r\n"},
      {"a parent over three rows, cloned", 0, 2, true, "r1\tq1\r\nr1\tq2\r\nr1\tTotal\r\n"},
      {"a parent that goes on past the last row", 0, 0, true, "r1\tq1\r\n"},
  };
  Check(*Y, cases);
}

TEST(PlainText, ACopiedRangeHasItsHeadersAboveAndInFrontOfTheData) {
  // X: one field (A, B); Y: one field (R1). B has two records.
  TCopy c({"X", "Y"}, {{V("A"), V("R1")}, {V("B"), V("R1")}, {V("B"), V("R1")}}, {"X"}, {"Y"});
  c.MeasuresBelowColumns();
  const std::int32_t a = c.Position(c.t.X(), 0, "A");
  const std::int32_t b = c.Position(c.t.X(), 0, "B");
  const std::int32_t r1 = c.Position(c.t.Y(), 0, "R1");
  ASSERT_EQ(b, a + 1);
  // Tabs between the cells and CR LF after every line, the last one too.
  EXPECT_EQ(c.t.slice->GetAsPlainText(r1, r1, a, b, false), "\tA\tB\r\n\tN\tN\r\nR1\t1\t2\r\n");
  // Rows and columns outside the lists give empty captions, nothing raised.
  ASSERT_EQ(c.t.Y()->GetVisibleNodeCount(), 2);
  EXPECT_EQ(c.t.slice->GetAsPlainText(0, 5, a, b, false),
            "\tA\tB\r\n\tN\tN\r\nR1\t1\t2\r\nGrand total\t1\t2\r\n\t\r\n\t\r\n\t\r\n\t\r\n");
}

TEST(PlainText, CaptionsStayUtf8AsTheyAre) {
  // Multi-byte characters at the end of a caption, where the trailing tab is cut.
  TCopy c({"X", "Y"}, {{V("Köln €"), V("Zürich")}}, {"X"}, {"Y"});
  c.MeasuresBelowColumns();
  const std::int32_t col = c.Position(c.t.X(), 0, "Köln €");
  const std::int32_t row = c.Position(c.t.Y(), 0, "Zürich");
  EXPECT_EQ(c.t.slice->GetAsPlainText(row, row, col, col, false),
            "\tKöln €\r\n\tN\r\nZürich\t1\r\n");
}

}  // namespace
