// Drill-through records of data cells through a real cube and slice: every
// cell's records against a brute-force filter of the table's rows, the
// order of two sort columns, and positions that hold no data cell.

#include "engine/slice/cells/detail_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "engine/cube/cube.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

struct TRow {
  std::string A, B, C;
  int N;
};

// A on X, B on Y, a counter; C and N stay off the axes.
struct TDrill {
  TDrill()
      : t({{"A", FieldType::ftString, 20},
           {"B", FieldType::ftString, 20},
           {"C", FieldType::ftString, 20},
           {"N", FieldType::ftInteger}}) {
    rows = {{"a1", "b1", "x", 3}, {"a2", "b1", "y", 1}, {"a1", "b2", "x", 5}, {"a1", "b1", "y", 2},
            {"a2", "b2", "x", 4}, {"a1", "b1", "x", 9}, {"a2", "b1", "x", 7}, {"a1", "b1", "y", 8}};
    for (const TRow& r : rows) t.Add({Variant(r.A), Variant(r.B), Variant(r.C), Variant(r.N)});
    t.Open();
    TplxSliceBracket bracket(t.slice.get());
    t.slice->SetHideTotalForSingleValue(false);
    t.X()->InsertField(t.Field("A"), 0, "", "", true);
    t.Y()->InsertField(t.Field("B"), 0, "", "", true);
    t.Measures()->AddMeasure(nullptr, "N", "N", af_Count);
    bracket.Close({});
  }

  // The rows whose values lie on the path of the visible X and Y positions.
  std::vector<std::int32_t> Oracle(std::int32_t ACol, std::int32_t ARow) const {
    auto path = [](const TplxAxisContainer& AAxis, std::int32_t AVis, auto ADimCaption) {
      const std::int32_t cell = AAxis.VisibleAxisNodes()->GetIndex(AVis);
      std::vector<std::string> captions;
      for (std::int16_t l = 0; l <= AAxis.LevelOf(cell); ++l)
        captions.push_back(ADimCaption(AAxis.LevelOf(cell), AAxis.IndexInLevel(cell), l));
      return captions;
    };
    const TplxSlice& s = *t.slice;
    const auto x = path(*t.X(), ACol, [&](auto... a) { return s.GetXAxisDimCaptionLI(a...); });
    const auto y = path(*t.Y(), ARow, [&](auto... a) { return s.GetYAxisDimCaptionLI(a...); });
    std::vector<std::int32_t> found;
    for (std::size_t r = 0; r < rows.size(); ++r)
      if ((x.empty() || rows[r].A == x[0]) && (y.empty() || rows[r].B == y[0]))
        found.push_back(static_cast<std::int32_t>(r));
    return found;
  }

  TplxCommonField* CubeField(const std::string& AName) const {
    const TplxMasterFields& masters = *t.cube->Fields();
    return plxField(masters, masters.FieldIndex(AName));
  }
  TplxCubeDataColumn& Column(TplxDetailOrderedRecordSetProvider& AView, const std::string& AName) {
    return *AView.Columns().FieldItems(CubeField(AName));
  }
  std::int32_t VisibleColumn(const TplxDetailOrderedRecordSetProvider& AView,
                             const std::string& AName) const {
    for (std::int32_t i = 0; i < AView.Columns().VisibleCount(); ++i)
      if (AView.Columns().GetVisItem(i)->Field == CubeField(AName)) return i;
    return -1;
  }

  std::vector<TRow> rows;
  TTableCube t;
};

TEST(DetailRecords, EveryCellListsTheRecordsAFilterOfTheRowsFinds) {
  TDrill d;
  const std::int32_t cols = d.t.X()->GetVisibleNodeCount();
  const std::int32_t rows = d.t.Y()->GetVisibleNodeCount();
  ASSERT_EQ(cols, 3);
  ASSERT_EQ(rows, 3);
  for (std::int32_t col = 0; col < cols; ++col)
    for (std::int32_t row = 0; row < rows; ++row) {
      SCOPED_TRACE(::testing::Message() << "col " << col << " row " << row);
      const auto view = d.t.slice->DetailOrderedRecordSetProvider({col, row});
      EXPECT_EQ(view->Position(), (TplxDataPoint{col, row}));
      std::vector<std::int32_t> records = plx_cube_test::DisplayOrder(*view);
      std::sort(records.begin(), records.end());
      EXPECT_EQ(records, d.Oracle(col, row));
    }
}

TEST(DetailRecords, TwoSortColumnsOrderTheRecordsFirstAscendingThenDescending) {
  TDrill d;
  // The grand total cell (axis cell 0 on both axes) holds every row.
  auto grandTotal = [](const TplxAxisContainer& AAxis) {
    for (std::int32_t i = 0; i < AAxis.GetVisibleNodeCount(); ++i)
      if (AAxis.VisibleAxisNodes()->GetIndex(i) == 0) return i;
    return -1;
  };
  const std::int32_t col = grandTotal(*d.t.X());
  const std::int32_t row = grandTotal(*d.t.Y());
  const auto view = d.t.slice->DetailOrderedRecordSetProvider({col, row});
  ASSERT_EQ(view->RecordCount(), static_cast<std::int32_t>(d.rows.size()));
  d.Column(*view, "C").SortIndex = 0;
  d.Column(*view, "N").SortIndex = 1;
  d.Column(*view, "N").SortDirection = plsd_Desc;
  view->Update();
  // N values are unique: no two records tie.
  auto byCThenNDesc = [&](std::int32_t a, std::int32_t b) {
    const TRow& ra = d.rows[static_cast<std::size_t>(a)];
    const TRow& rb = d.rows[static_cast<std::size_t>(b)];
    return std::tuple(ra.C, -ra.N) < std::tuple(rb.C, -rb.N);
  };
  std::vector<std::int32_t> expected(d.rows.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::int32_t>(i);
  std::sort(expected.begin(), expected.end(), byCThenNDesc);
  EXPECT_EQ(plx_cube_test::DisplayOrder(*view), expected);
  // The texts are the records' values: the first "x" record, largest N first.
  const std::int32_t c = d.VisibleColumn(*view, "C");
  const std::int32_t n = d.VisibleColumn(*view, "N");
  ASSERT_GE(c, 0);
  ASSERT_GE(n, 0);
  EXPECT_EQ(view->Text(c, view->GetRowIndex(0)), "x");
  EXPECT_EQ(view->Text(n, view->GetRowIndex(0)), "9");

  // A cell of fewer records keeps the keys.
  view->SetPosition({0, 0});
  ASSERT_TRUE(view->ValidPosition());
  std::vector<std::int32_t> cell = d.Oracle(0, 0);
  std::sort(cell.begin(), cell.end(), byCThenNDesc);
  EXPECT_EQ(plx_cube_test::DisplayOrder(*view), cell);
}

TEST(DetailRecords, APositionWithoutADataCellHasNoRecordsAndNoTexts) {
  TDrill d;
  const auto view = d.t.slice->DetailOrderedRecordSetProvider({99, 0});
  EXPECT_EQ(view->Position(), (TplxDataPoint{-1, -1}));
  EXPECT_FALSE(view->ValidPosition());
  EXPECT_EQ(view->RecordCount(), 0);
  EXPECT_EQ(view->Text(0, 0), "");

  // No slice: no records, no columns.
  TplxDetailOrderedRecordSetProvider alone(nullptr);
  alone.SetPosition({0, 0});
  EXPECT_EQ(alone.RecordCount(), 0);
  EXPECT_EQ(alone.Columns().Count(), 0);
  EXPECT_EQ(alone.Text(0, 0), "");
}

TEST(DetailRecords, TheColumnsFollowTheFieldsOfTheCube) {
  TDrill d;
  auto value = [&](std::int32_t ARecord, const std::string& AColumn) {
    const TRow& row = d.rows[static_cast<std::size_t>(ARecord)];
    if (AColumn == "A") return row.A;
    if (AColumn == "B") return row.B;
    if (AColumn == "C") return row.C;
    return std::to_string(row.N);
  };
  // Every text of the cell at (0, 0) under the column it stands in.
  auto expectColumns = [&](TplxDetailOrderedRecordSetProvider& AView,
                           const std::vector<std::string>& AColumns) {
    ASSERT_EQ(AView.Columns().VisibleCount(), static_cast<std::int32_t>(AColumns.size()));
    ASSERT_EQ(AView.RecordCount(), static_cast<std::int32_t>(d.Oracle(0, 0).size()));
    for (std::int32_t k = 0; k < AView.RecordCount(); ++k) {
      const std::int32_t record = AView.GetRowIndex(k);
      for (std::size_t c = 0; c < AColumns.size(); ++c)
        EXPECT_EQ(AView.Text(static_cast<std::int32_t>(c), record), value(record, AColumns[c]))
            << AColumns[c];
    }
  };
  const auto view = d.t.slice->DetailOrderedRecordSetProvider({0, 0});
  expectColumns(*view, {"A", "B", "C", "N"});
  // A refresh makes every field anew and reads the layout back; the grid
  // sets its position again.
  d.t.cube->Refresh(false);
  view->SetPosition({0, 0});
  expectColumns(*view, {"A", "B", "C", "N"});
  // A deleted field takes its column along.
  d.t.cube->DeleteField("C");
  {
    TplxSliceBracket bracket(d.t.slice.get());
    d.t.X()->InsertField(d.t.Field("A"), 0, "", "", true);
    d.t.Y()->InsertField(d.t.Field("B"), 0, "", "", true);
    d.t.Measures()->AddMeasure(nullptr, "N", "N", af_Count);
    bracket.Close();
  }
  view->SetPosition({0, 0});
  expectColumns(*view, {"A", "B", "N"});
}

}  // namespace
