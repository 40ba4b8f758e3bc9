// The HTML export read back by a browser: headless Chromium loads the file,
// and the table it built, rebuilt from its spans, is compared with a GROUP BY
// of the fact table (read_exports.py) and with the grid.

#include "views/grid/html_export.h"

#include <gtest/gtest.h>

#include "tests/views/grid/pivot_test_support.h"

namespace {

using namespace plx_pivot_test;
using views::grid::HtmlExporter;
using views::grid::kNoRecordText;
using views::grid::PivotGrid;

std::string Export(const PivotGrid& AGrid, views::grid::THTMLFormat AFormat, bool ARepeat) {
  HtmlExporter exporter;
  exporter.SetFormat(AFormat);
  exporter.SetRepeatValues(ARepeat);
  plat::MemoryStream stream;
  exporter.Export(AGrid, stream);
  return Text(stream);
}

TEST(HtmlExport, TheBrowsersTableEqualsTheGroupBy) {
  // Both formats, values spanning and repeated; the first case keeps a
  // screenshot in the build folder.
  struct TCase {
    views::grid::THTMLFormat Format;
    bool Repeat;
  };
  const TCase cases[] = {{views::grid::hfHTML, false},
                         {views::grid::hfHTML, true},
                         {views::grid::hfExcel, false},
                         {views::grid::hfExcel, true}};
  TSalesPivot t;
  const PivotGrid grid(*t.slice);
  for (const TCase& c : cases) {
    const std::string name = std::string(c.Format == views::grid::hfHTML ? "html" : "excel") +
                             (c.Repeat ? "-repeated" : "-spanned");
    SCOPED_TRACE(name);
    const std::string file = t.dir + name + ".html";
    WriteFile(file, Export(grid, c.Format, c.Repeat));
    std::vector<std::string> args = {"html", "--db", t.file, "--file", file};
    if (c.Format == views::grid::hfExcel) args.insert(args.end(), {"--format", "excel"});
    if (c.Repeat) args.push_back("--repeat");
    if (&c == &cases[0])
      args.insert(args.end(), {"--screenshot", std::string(PLX_PIVOT_ARTIFACTS) + "/pivot.png"});
    const TRun run = RunPython("read_exports.py", args);
    EXPECT_EQ(run.Code, 0) << run.Output;
  }
}

TEST(HtmlExport, EveryLayoutReachesTheBrowserAsTheGridLaysItOut) {
  // Measures on either axis, totals after, a tree with empty indentation
  // slots and a folded node, no column fields (with the measure on either
  // axis, so possibly no column headers at all): whatever the layout, the
  // browser's table holds each header text over exactly the slots of its
  // cell (with the measures' cells spanning rows, also when repeated).
  for (const TLayout layout : {TLayout::Default, TLayout::MeasuresOnRows, TLayout::TreeFolded,
                               TLayout::RowsOnly, TLayout::NoColumnHeaders}) {
    SCOPED_TRACE(LayoutName(layout));
    TSalesPivot t;
    ApplyLayout(t, layout);
    const PivotGrid grid(*t.slice);
    ASSERT_GT(grid.RowCount(), 0);
    std::vector<bool> forms = {false};
    if (layout == TLayout::MeasuresOnRows) forms.push_back(true);
    for (const bool repeat : forms) {
      SCOPED_TRACE(repeat ? "repeated" : "spanned");
      const std::string file = t.dir + "layout.html";
      WriteFile(file, Export(grid, views::grid::hfHTML, repeat));
      const TRun run = RunPython("read_exports.py", {"html-table", "--file", file});
      ASSERT_EQ(run.Code, 0) << run.Output;
      EXPECT_EQ(Lines(run.Output), ExpectedTable(grid));
    }
  }
}

TEST(HtmlExport, ASliceWithoutDataStillGivesAWellFormedPage) {
  // The measures on the page (no data cells), and a fact table without
  // rows (no positions at all); the title is a text like any other.
  for (const bool noRows : {false, true}) {
    SCOPED_TRACE(noRows ? "no rows" : "measures on the page");
    TSalesPivot t(noRows ? std::vector<TSale>{} : DefaultSales());
    if (!noRows) t.Measures()->SetContainer(t.slice->PageContainer());
    const PivotGrid grid(*t.slice);
    if (!noRows) {
      EXPECT_FALSE(grid.HasData());
    }
    // Without records the grid keeps its grand total row.
    EXPECT_GT(grid.RowCount(), 0);
    HtmlExporter exporter;
    exporter.SetTitle("Sales & <b>more</b>");
    plat::MemoryStream stream;
    exporter.Export(grid, stream);
    const std::string html = Text(stream);
    EXPECT_NE(html.find("<title>Sales &amp; &lt;b&gt;more&lt;/b&gt;</title>"), std::string::npos);
    const std::string file = t.dir + "empty.html";
    WriteFile(file, html);
    const TRun run = RunPython("read_exports.py", {"html-table", "--file", file});
    ASSERT_EQ(run.Code, 0) << run.Output;
    // Without rows the layout stays (the grand totals, reading empty), and a
    // line under it says why nothing follows.
    std::vector<std::string> expected = ExpectedTable(grid);
    EXPECT_EQ(grid.RecordsPass(), !noRows);
    if (noRows) {
      // The grand totals stay, reading empty.
      EXPECT_EQ(expected, (std::vector<std::string>{"Measures\tSum of Amount",
                                                    "Region\tGrand total", "Grand total\t"}));
      expected.push_back(std::string(kNoRecordText) + "\t" + std::string(kNoRecordText));
    }
    EXPECT_EQ(Lines(run.Output), expected);
  }
}

}  // namespace
