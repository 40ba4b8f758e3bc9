// The grid's picture of a real slice: header blocks laid out from the header
// walks, the corner, the sizes the slice keeps, and the provider a report's
// cross view reads it through.

#include <gtest/gtest.h>

#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measure_field.h"
#include "tests/views/grid/pivot_test_support.h"
#include "views/grid/slice_grid_provider.h"

namespace {

using namespace plx_pivot_test;
using views::grid::HeaderBlock;
using views::grid::HeaderCell;
using views::grid::PivotGrid;

// "text@level+span,position+span" of the cell starting at a slot.
std::string Where(const HeaderBlock& ABlock, std::int32_t ALevel, std::int32_t APosition) {
  const HeaderCell* c = ABlock.CellStartingAt(ALevel, APosition);
  if (c == nullptr) return "none";
  return c->Text + "@" + std::to_string(c->Level) + "+" + std::to_string(c->LevelSpan) + "," +
         std::to_string(c->Position) + "+" + std::to_string(c->PositionSpan);
}

TEST(PivotGrid, TheBlocksOfRegionAndProductByYear) {
  TSalesPivot t;
  const PivotGrid grid(*t.slice);
  // Columns: the measure over the grand total and three years; rows: the
  // grand total, then per region its total and its products.
  ASSERT_EQ(grid.ColCount(), 4);
  ASSERT_EQ(grid.RowCount(), 12);
  EXPECT_EQ(grid.HeaderRows(), 2);
  EXPECT_EQ(grid.HeaderCols(), 2);
  const HeaderBlock& x = grid.ColumnHeader();
  const HeaderBlock& y = grid.RowHeader();
  EXPECT_EQ(Where(x, 0, 0), "Sum of Amount@0+1,0+4");
  EXPECT_EQ(Where(x, 1, 0), "Grand total@1+1,0+1");
  EXPECT_EQ(Where(x, 1, 3), "2024@1+1,3+1");
  EXPECT_EQ(Where(y, 0, 0), "Grand total@0+2,0+1");
  EXPECT_EQ(Where(y, 0, 1), "North@0+1,1+4");
  EXPECT_EQ(Where(y, 1, 1), "Total@1+1,1+1");
  EXPECT_EQ(Where(y, 1, 2), kHostile + "@1+1,2+1");
  EXPECT_EQ(Where(y, 0, 9), "Z\xC3\xBCrich & Co@0+1,9+3");
  // Slots inside a span belong to the cell but do not start one.
  EXPECT_EQ(Where(y, 0, 2), "none");
  EXPECT_EQ(y.CellAt(0, 2)->Text, "North");
  EXPECT_EQ(y.CellAt(1, 0)->Text, "Grand total");
  EXPECT_EQ(y.CellAt(2, 0), nullptr);
  EXPECT_EQ(y.CellAt(0, 12), nullptr);

  EXPECT_TRUE(x.CellAt(0, 0)->IsMeasureCaption());
  EXPECT_TRUE(x.CellAt(1, 0)->IsGrandTotal());
  EXPECT_TRUE(y.CellAt(1, 1)->IsTotal());
  EXPECT_FALSE(y.CellAt(1, 1)->IsGrandTotal());
  EXPECT_FALSE(y.CellAt(1, 2)->IsTotal());

  EXPECT_EQ(x.LevelCaptions(), (std::vector<std::string>{"Measures", "Year"}));
  EXPECT_EQ(y.LevelCaptions(), (std::vector<std::string>{"Region", "Product"}));
  EXPECT_TRUE(x.IsMeasuresLevel(0));
  EXPECT_FALSE(x.IsMeasuresLevel(1));
  // The corner: the column levels' captions next to their rows (but the
  // last), the row levels' captions above their columns.
  EXPECT_EQ(grid.CornerCaption(0, 0), "");
  EXPECT_EQ(grid.CornerCaption(0, 1), "Measures");
  EXPECT_EQ(grid.CornerCaption(1, 0), "Region");
  EXPECT_EQ(grid.CornerCaption(1, 1), "Product");
  EXPECT_EQ(grid.CornerCaption(2, 0), "");
  EXPECT_EQ(grid.MeasureCaptions(), (std::vector<std::string>{"Sum of Amount"}));
  EXPECT_TRUE(grid.HasData());

  // Data cells as the slice formats them.
  EXPECT_EQ(grid.DataCell(0, 0).StrValue, "1,001,536.60");
  EXPECT_EQ(grid.DataCell(3, 11).StrValue, "999,999.99");
  EXPECT_EQ(grid.DataCell(1, 2).StrValue, "");
}

TEST(PivotGrid, HeaderCellsTileTheirBlocksInEveryLayout) {
  // Every cell the walk gives is placed, inside its block; in a grid layout
  // every slot belongs to exactly one cell, in a tree layout the empty
  // slots are the indentation left of a line.
  for (const TLayout layout : {TLayout::Default, TLayout::MeasuresOnRows, TLayout::TreeFolded,
                               TLayout::RowsOnly, TLayout::NoColumnHeaders}) {
    SCOPED_TRACE(LayoutName(layout));
    TSalesPivot t;
    ApplyLayout(t, layout);
    const PivotGrid grid(*t.slice);
    for (TplxAxisContainer* axis : {t.X(), t.Y()}) {
      const bool columns = axis == t.X();
      SCOPED_TRACE(columns ? "columns" : "rows");
      const HeaderBlock& block = columns ? grid.ColumnHeader() : grid.RowHeader();
      EXPECT_EQ(block.Positions(), columns ? t.slice->ColCount() : t.slice->RowCount());
      EXPECT_EQ(block.Levels(), axis->VisibleLevelCount());
      std::size_t walked = 0;
      axis->TraverseAxis(0, static_cast<std::int16_t>(axis->RealLevelCount() - 1), 0,
                         [&walked](TplxAxisContainer*, const TplxSliceDrawHeader&) {
                           ++walked;
                           return false;
                         });
      // And a label over the measures of each total where they stand
      // below its level.
      EXPECT_GE(block.Cells().size(), walked);
      std::size_t covered = 0;
      for (const HeaderCell& cell : block.Cells()) {
        ASSERT_GE(cell.Level, 0);
        ASSERT_LE(cell.Level + cell.LevelSpan, block.Levels());
        ASSERT_GE(cell.Position, 0);
        ASSERT_LE(cell.Position + cell.PositionSpan, block.Positions());
        for (std::int32_t l = cell.Level; l < cell.Level + cell.LevelSpan; ++l)
          for (std::int32_t p = cell.Position; p < cell.Position + cell.PositionSpan; ++p)
            EXPECT_EQ(block.CellAt(l, p), &cell) << cell.Text;
        covered += static_cast<std::size_t>(cell.LevelSpan) * cell.PositionSpan;
      }
      const auto slots = static_cast<std::size_t>(block.Levels()) * block.Positions();
      if (axis->AxisType() == at_Standard) {
        EXPECT_EQ(covered, slots);
      } else {
        EXPECT_LT(covered, slots);
        for (std::int32_t p = 0; p < block.Positions(); ++p) {
          bool inLine = false;
          for (std::int32_t l = 0; l < block.Levels(); ++l) {
            if (block.CellAt(l, p) != nullptr) inLine = true;
            EXPECT_TRUE(!inLine || block.CellAt(l, p) != nullptr) << "position " << p;
          }
        }
      }
    }
  }
}

TEST(PivotGrid, TotalsOverMeasuresAreLabelledAsTheOtherAxisLabelsThem) {
  // The measures below the years: the grand total's columns say so over
  // their measures, as the rows' grand total does. The same on the rows,
  // the measures below Region > Product: every total over its measures.
  TSalesPivot t;
  {
    TplxSliceBracket bracket(t.slice.get());
    t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity", "Quantity", af_Sum);
    t.Measures()->SetPosition(1);
    bracket.Close({});
  }
  {
    const PivotGrid grid(*t.slice);
    const HeaderBlock& x = grid.ColumnHeader();
    ASSERT_TRUE(x.IsMeasuresLevel(1));
    EXPECT_EQ(Where(x, 0, 0), "Grand total@0+1,0+2");
    EXPECT_TRUE(x.CellAt(0, 0)->IsGrandTotal());
    EXPECT_FALSE(x.CellAt(0, 0)->IsMeasureCaption());
    EXPECT_EQ(Where(x, 1, 0), "Sum of Amount@1+1,0+1");
    EXPECT_EQ(Where(x, 1, 1), "Quantity@1+1,1+1");
    EXPECT_EQ(Where(x, 0, 2), "2022@0+1,2+2");
    EXPECT_EQ(Where(x, 1, 2), "Sum of Amount@1+1,2+1");
    EXPECT_EQ(grid.CornerCaption(0, 1), "Year");
  }
  ApplyLayout(t, TLayout::MeasuresOnRows);
  const PivotGrid grid(*t.slice);
  const HeaderBlock& y = grid.RowHeader();
  ASSERT_TRUE(y.IsMeasuresLevel(2));
  for (const HeaderCell& cell : y.Cells()) {
    if (!cell.IsMeasureCaption()) continue;
    SCOPED_TRACE(cell.Text + " at " + std::to_string(cell.Position));
    // Every measure caption on the measures' level, under the label of its
    // total or its product.
    EXPECT_EQ(cell.Level, 2);
    EXPECT_EQ(cell.LevelSpan, 1);
    const HeaderCell* above = y.CellAt(1, cell.Position);
    ASSERT_NE(above, nullptr);
    EXPECT_FALSE(above->Text.empty());
    if (cell.IsTotal()) {
      EXPECT_TRUE(above->IsTotal());
    }
  }
  const HeaderCell* last = y.CellAt(0, y.Positions() - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Text, "Grand total");
  EXPECT_EQ(last->LevelSpan, 2);
}

TEST(PivotGrid, WithoutColumnHeadersARowOfCaptionsStandsAboveTheData) {
  TSalesPivot t;
  ApplyLayout(t, TLayout::NoColumnHeaders);
  const PivotGrid grid(*t.slice);
  EXPECT_EQ(grid.ColumnHeader().Levels(), 0);
  EXPECT_EQ(grid.ColCount(), 1);
  EXPECT_EQ(grid.HeaderRows(), 1);
  EXPECT_EQ(grid.HeaderCols(), 3);
  EXPECT_EQ(grid.CornerCaption(0, 2), "Measures");
  EXPECT_EQ(grid.HeaderRowHeight(0), t.slice->DefaultRowHeight());
  EXPECT_EQ(grid.ColumnHeader().CellAt(0, 0), nullptr);
}

TEST(PivotGrid, BuildTakesThePictureAgain) {
  // A picture stays as it was taken until Build runs again.
  TSalesPivot t;
  PivotGrid grid(*t.slice);
  ASSERT_EQ(grid.RowCount(), 12);
  ApplyLayout(t, TLayout::TreeFolded);
  EXPECT_EQ(grid.RowCount(), 12);
  grid.Build();
  // North's four lines become one.
  EXPECT_EQ(grid.RowCount(), 9);
  EXPECT_EQ(grid.RowHeader().CellAt(0, 1)->Text, "North");
  EXPECT_TRUE(grid.RowHeader().CellAt(0, 1)->Properties.Contains(pca_Collapsed));
}

TEST(PivotGrid, PercentTextsFollowTheMeasureButAdditionalTotalsShowTheirValue) {
  TSalesPivot t;
  {
    TplxSliceBracket bracket(t.slice.get());
    t.Y()->Fields()->Items(0)->SetAdditionalTotalFunctions({af_Max});
    t.Measures()->GetMeasure(0)->SetDisplayAs(da_RowPercentTotal);
    bracket.Close({});
  }
  const PivotGrid grid(*t.slice);
  const TplxVisibleAxisNodes& rows = *t.Y()->VisibleAxisNodes();
  int additional = 0;
  for (std::int32_t r = 0; r < grid.RowCount(); ++r) {
    const TplxMeasureCell cell = grid.DataCell(1, r);
    if (rows.GetAdditionalTotalIndex(r) >= 0) {
      ++additional;
      EXPECT_EQ(grid.DisplayAsOf(cell), da_Value) << r;
    } else {
      EXPECT_EQ(grid.DisplayAsOf(cell), da_RowPercentTotal) << r;
    }
  }
  EXPECT_EQ(additional, 3);
}

TEST(SliceGridProvider, CountsTextsAndTheSlicesSizes) {
  TSalesPivot t;
  {
    TplxSliceBracket bracket(t.slice.get());
    t.slice->SetDefaultColWidth(90);
    t.slice->SetDefaultRowHeight(21);
    bracket.Close({});
  }
  t.slice->SetColWidth(2, 140);
  t.slice->SetRowHeight(5, 33);
  t.X()->SetLevelSize(1, 40);
  t.Y()->SetLevelSize(0, 120);
  const PivotGrid grid(*t.slice);
  const views::grid::SliceGridProvider provider(grid);
  EXPECT_EQ(provider.HeaderRows(), 2);
  EXPECT_EQ(provider.HeaderCols(), 2);
  EXPECT_EQ(provider.ColCount(), 4);
  EXPECT_EQ(provider.RowCount(), 12);
  EXPECT_EQ(provider.CornerText(1, 0), "Region");
  EXPECT_EQ(provider.CellText(0, 0), "1,001,536.60");
  EXPECT_EQ(provider.CellText(0, 0), t.slice->GetMeasureValueCaption(0, 0));
  EXPECT_EQ(provider.ColumnHeaderCells().size(), 5u);
  EXPECT_EQ(provider.RowHeaderCells().size(), 15u);

  EXPECT_EQ(provider.ColWidth(2), 140);
  EXPECT_EQ(provider.ColWidth(1), 90);
  EXPECT_EQ(provider.RowHeight(5), 33);
  EXPECT_EQ(provider.RowHeight(4), 21);
  EXPECT_EQ(provider.HeaderRowHeight(1), 40);
  EXPECT_EQ(provider.HeaderRowHeight(0), 21);
  EXPECT_EQ(provider.HeaderColWidth(0), 120);
  EXPECT_EQ(provider.HeaderColWidth(1), 90);
  EXPECT_EQ(provider.ColWidth(4), 0);
}

}  // namespace
