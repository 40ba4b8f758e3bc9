// The spreadsheet export read with odfpy (read_exports.py): the package's
// mimetype entry, its meta data, merged headers and the data cells' texts
// and numbers against a GROUP BY of the fact table.

#include "views/grid/ods_export.h"

#include <gtest/gtest.h>

#include "engine/slice/measures/measure_field.h"
#include "tests/views/grid/pivot_test_support.h"

namespace {

using namespace plx_pivot_test;
using views::grid::OdsExporter;
using views::grid::PivotGrid;

std::string Export(const PivotGrid& AGrid) {
  OdsExporter exporter;
  exporter.SetCreator("KaldrosBuilder");
  exporter.SetLanguage("en");
  plat::MemoryStream stream;
  exporter.Export(AGrid, stream);
  return Text(stream);
}

TEST(OdsExport, TheSpreadsheetReadBackEqualsTheGroupBy) {
  // As values, and as percentages of the row's total (the cell's number is
  // then the ratio, its text the percentage).
  for (const bool percent : {false, true}) {
    SCOPED_TRACE(percent ? "percent of the row" : "values");
    TSalesPivot t;
    if (percent) t.Measures()->GetMeasure(0)->SetDisplayAs(da_RowPercentTotal);
    const PivotGrid grid(*t.slice);
    const std::string file = t.dir + "pivot.ods";
    WriteFile(file, Export(grid));
    std::vector<std::string> args = {"ods",
                                     "--db",
                                     t.file,
                                     "--file",
                                     file,
                                     "--header-rows",
                                     std::to_string(grid.HeaderRows()),
                                     "--header-cols",
                                     std::to_string(grid.HeaderCols())};
    if (percent) args.push_back("--percent");
    const TRun run = RunPython("read_exports.py", args);
    EXPECT_EQ(run.Code, 0) << run.Output;
  }
}

TEST(OdsExport, EveryLayoutReachesTheSheetAsTheGridLaysItOut) {
  // Merged cells over the spans (covered cells inside them), empty cells
  // where a tree indents.
  for (const TLayout layout :
       {TLayout::MeasuresOnRows, TLayout::TreeFolded, TLayout::NoColumnHeaders}) {
    SCOPED_TRACE(LayoutName(layout));
    TSalesPivot t;
    ApplyLayout(t, layout);
    const PivotGrid grid(*t.slice);
    const std::string file = t.dir + "layout.ods";
    WriteFile(file, Export(grid));
    const TRun run = RunPython("read_exports.py", {"ods-table", "--file", file});
    ASSERT_EQ(run.Code, 0) << run.Output;
    EXPECT_EQ(Lines(run.Output), ExpectedTable(grid));
  }
}

TEST(OdsExport, AnEmptyFactTableGivesASheetOfTheLayoutWithEmptyGrandTotals) {
  TSalesPivot t(std::vector<TSale>{});
  const PivotGrid grid(*t.slice);
  ASSERT_EQ(grid.RowCount(), 1);
  ASSERT_EQ(grid.ColCount(), 1);
  const std::string file = t.dir + "empty.ods";
  WriteFile(file, Export(grid));
  const TRun run = RunPython("read_exports.py", {"ods-table", "--file", file});
  ASSERT_EQ(run.Code, 0) << run.Output;
  EXPECT_EQ(Lines(run.Output), ExpectedTable(grid));
  EXPECT_EQ(Lines(run.Output), (std::vector<std::string>{"Measures\tSum of Amount",
                                                         "Region\tGrand total", "Grand total\t"}));
}

TEST(OdsExport, TheSameGridGivesTheSameBytes) {
  TSalesPivot t;
  const PivotGrid grid(*t.slice);
  const std::string first = Export(grid);
  EXPECT_EQ(Export(grid), first);
  EXPECT_EQ(first.substr(0, 2), "PK");
}

}  // namespace
