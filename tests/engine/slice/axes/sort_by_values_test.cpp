// Sorting an axis by the values of the measures matrix, and hide-zeros,
// through a real cube and slice: rows region, columns product, the sum of
// the amount. Sums by region: East 50, North 38.75, South 28, West 72;
// by region and product: East/Bolt 50, North/Bolt 30.5, North/Glue 8.25,
// South/Nut 12, South/Tape 16, West/Nut 72.

#include <gtest/gtest.h>

#include "engine/slice/axes/axis_sort_tree.h"
#include "tests/engine/slice/axes/walk_text.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;
using namespace plx_walk_test;

struct TSales : TSliceOnDemo {
  TSales() {
    TplxSliceBracket bracket(slice.get());
    Y()->InsertField(Field("Region"), 0, "", "", true);
    X()->InsertField(Field("Product"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Amount", "Amount", af_Sum);
    bracket.Close({});
  }
  // The captions of the visible rows.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (std::int32_t i = 0; i < Y()->VisibleAxisNodes()->Count(); ++i)
      rows.push_back(Y()->GetDimCaption(0, i));
    return rows;
  }
  // Selects the column of a product (cell of the column axis).
  void SelectColumn(const std::string& AProduct) {
    for (std::int32_t c = 1; c < X()->CellsCount(); ++c)
      if (X()->GetDisplayValue(0, c) == AProduct) slice->InternalSetSelected(0, c, 0, -1, -1);
  }
};

TEST(SortByValues, RowsByTheirTotalsAscendingAndDescending) {
  TSales t;
  using TRows = std::vector<std::string>;
  EXPECT_EQ(t.Rows(), (TRows{"Grand total", "East", "North", "South", "West"}));
  t.Y()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  EXPECT_EQ(t.Rows(), (TRows{"Grand total", "South", "North", "East", "West"}));
  // Descending reads the sorted lists backwards; the totals keep their place.
  t.Y()->Fields()->Items(0)->SetSortDirection(plsd_Desc);
  EXPECT_EQ(t.Rows(), (TRows{"Grand total", "West", "East", "North", "South"}));
  // The grand total column of the other axis carries the sort indicator.
  ExpectGolden("sort_by_total", WalkText(*t.Y()) + "columns:\n" + WalkText(*t.X()));
  // Back to the value order.
  t.Y()->SetDefaultTypeSort(md_tsa_ByAxisValue);
  EXPECT_EQ(t.Rows(), (TRows{"Grand total", "West", "South", "North", "East"}));
}

TEST(SortByValues, RowsByTheSelectedColumnWithoutCellsFirst) {
  TSales t;
  using TRows = std::vector<std::string>;
  t.SelectColumn("Bolt");
  t.Y()->SetDefaultTypeSort(md_tsa_BySelected);
  // South and West sold no bolt: they come first, in value order.
  EXPECT_EQ(t.Rows(), (TRows{"Grand total", "South", "West", "North", "East"}));
  ExpectGolden("sort_by_selected", WalkText(*t.Y()) + "columns:\n" + WalkText(*t.X()));
  t.Y()->Fields()->Items(0)->SetSortDirection(plsd_Desc);
  EXPECT_EQ(t.Rows(), (TRows{"Grand total", "East", "North", "West", "South"}));
}

TEST(SortByValues, EqualValuesKeepTheValueOrder) {
  // Two products with the same sum in every region.
  TDemoCube demo;
  demo.AddSale(2024, 4, 1, "North", "Pin", "Hardware", "Eve", 1, 30.5);
  demo.cube->Open();
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  slice->SetCube(demo.cube.get());
  slice->XAxisContainer()->InsertField(slice->SliceFieldByName("Product"), 0, "", "", true);
  slice->MeasuresContainer()->AddMeasure(slice->SliceFieldByName("Amount"), "Amount", "", af_Sum);
  TplxAxisContainer& x = *slice->XAxisContainer();
  // Product sums: Bolt 80.5, Glue 8.25, Nut 84, Pin 30.5, Tape 16.
  x.SetDefaultTypeSort(md_tsa_ByTotalValue);
  std::vector<std::string> columns;
  for (std::int32_t i = 0; i < x.VisibleAxisNodes()->Count(); ++i)
    columns.push_back(x.GetDimCaption(0, i));
  EXPECT_EQ(columns,
            (std::vector<std::string>{"Grand total", "Glue", "Tape", "Pin", "Bolt", "Nut"}));
  // Sorting again from the sorted lists gives the same order.
  x.AxisSortTree()->SortTree();
  x.FillVisibleArray();
  std::vector<std::string> again;
  for (std::int32_t i = 0; i < x.VisibleAxisNodes()->Count(); ++i)
    again.push_back(x.GetDimCaption(0, i));
  EXPECT_EQ(again, columns);
}

TEST(SortByValues, ASelectionOutsideTheTreeFallsBackToTheValueOrder) {
  TSales t;
  t.SelectColumn("Bolt");
  // An additional total the column's level does not have.
  t.slice->InternalSetSelected(0, t.slice->SelectedColCell(), 0, 3, -1);
  t.Y()->SetDefaultTypeSort(md_tsa_BySelected);
  EXPECT_FALSE(t.X()->CheckSelected(md_tsa_BySelected));
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Grand total", "East", "North", "South", "West"}));
}

TEST(SortByValues, DeletingTheMeasureOfTheSortPutsTheRowsBackInValueOrder) {
  TSales t;
  using TRows = std::vector<std::string>;
  // Counts by region: East 1, North 2, South 2, West 1.
  t.Measures()->AddMeasure(nullptr, "Count", "", af_Count);
  t.Y()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  ASSERT_EQ(t.Rows(), (TRows{"Grand total", "South", "North", "East", "West"}));
  t.Measures()->DeleteMeasure(0);
  EXPECT_EQ(t.Y()->DefaultTypeSort(), md_tsa_ByAxisValue);
  EXPECT_EQ(t.Rows(), (TRows{"Grand total", "East", "North", "South", "West"}));
}

// Rows region, columns product with the measures after it, the sum of the
// amount; a sale of 0 in the region Zero of the product Nil.
struct TZeroSales {
  TZeroSales() {
    demo.AddSale(2024, 5, 2, "Zero", "Nil", "Hardware", "Eve", 0, 0.0);
    demo.cube->Open();
    slice->SetCube(demo.cube.get());
    y.InsertField(slice->SliceFieldByName("Region"), 0, "", "", true);
    x.InsertField(slice->SliceFieldByName("Product"), 0, "", "", true);
    TplxMeasuresContainer& m = *slice->MeasuresContainer();
    m.AddMeasure(slice->SliceFieldByName("Amount"), "Amount", "", af_Sum);
    m.SetContainer(&x);
    m.SetPosition(1);
  }
  static std::vector<std::string> Captions(const TplxAxisContainer& AAxis) {
    std::vector<std::string> list;
    for (std::int32_t i = 0; i < AAxis.VisibleAxisNodes()->Count(); ++i)
      list.push_back(AAxis.GetDimCaption(0, i));
    return list;
  }

  TDemoCube demo;
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  TplxAxisContainer& x = *slice->XAxisContainer();
  TplxAxisContainer& y = *slice->YAxisContainer();
};

using TList = std::vector<std::string>;
const TList cRegions{"Grand total", "East", "North", "South", "West", "Zero"};
const TList cProducts{"Grand total", "Bolt", "Glue", "Nil", "Nut", "Tape"};

TEST(HideZeros, RowsAndColumnsWhoseValuesAreAllZeroOrEmptyGo) {
  TZeroSales t;
  TplxSlice* slice = t.slice.get();
  EXPECT_EQ(t.Captions(t.y), cRegions);
  EXPECT_EQ(t.Captions(t.x), cProducts);
  slice->SetHideRowZeros(true);
  EXPECT_EQ(t.Captions(t.y), (TList{"Grand total", "East", "North", "South", "West"}));
  EXPECT_EQ(t.Captions(t.x), cProducts);
  // On the axis that holds the measures, per measure position.
  slice->SetHideColZeros(true);
  EXPECT_EQ(t.Captions(t.x), (TList{"Grand total", "Bolt", "Glue", "Nut", "Tape"}));
  // Off again: everything is back.
  slice->SetHideRowZeros(false);
  slice->SetHideColZeros(false);
  EXPECT_EQ(t.Captions(t.y), cRegions);
  EXPECT_EQ(t.Captions(t.x), cProducts);
}

TEST(HideZeros, AfterTransposeEachAxisHidesByItsOwnSetting) {
  TZeroSales t;
  t.slice->SetHideRowZeros(true);
  t.slice->Transpose();
  // The regions are now the columns, which show their zeros; the products
  // (with the measures) the rows, which hide theirs.
  const TplxAxisContainer& x = *t.slice->XAxisContainer();
  const TplxAxisContainer& y = *t.slice->YAxisContainer();
  EXPECT_EQ(t.Captions(x), cRegions);
  EXPECT_EQ(t.Captions(y), (TList{"Grand total", "Bolt", "Glue", "Nut", "Tape"}));
  t.slice->Transpose();
  EXPECT_EQ(t.Captions(t.y), (TList{"Grand total", "East", "North", "South", "West"}));
  EXPECT_EQ(t.Captions(t.x), cProducts);
}

}  // namespace
