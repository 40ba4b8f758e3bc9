// The XML for Analysis export parsed with lxml: hierarchies, tuple order,
// cell ordinals and values against a GROUP BY of the fact table
// (read_exports.py), and the tuples and cells of other layouts against the
// grid.

#include "views/grid/xml_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "tests/views/grid/pivot_test_support.h"

namespace {

using namespace plx_pivot_test;
using views::grid::PivotGrid;
using views::grid::XmlExporter;

std::string Export(const PivotGrid& AGrid, const std::string& ACubeName = {}) {
  XmlExporter exporter;
  exporter.SetCubeName(ACubeName);
  plat::MemoryStream stream;
  exporter.Export(AGrid, stream);
  return Text(stream);
}

TEST(XmlExport, TuplesOrdinalsAndValuesEqualTheGroupBy) {
  TSalesPivot t;
  const PivotGrid grid(*t.slice);
  const std::string xml = Export(grid, "Sales <2024> & \"more\"");
  EXPECT_NE(xml.find("<CubeName>Sales &lt;2024&gt; &amp; &quot;more&quot;</CubeName>"),
            std::string::npos);
  const std::string file = t.dir + "pivot.xml";
  WriteFile(file, xml);
  const TRun run = RunPython("read_exports.py", {"xmla", "--db", t.file, "--file", file});
  EXPECT_EQ(run.Code, 0) << run.Output;
}

TEST(XmlExport, EveryLayoutGivesATuplePerPositionAndACellPerValue) {
  for (const TLayout layout : {TLayout::MeasuresOnRows, TLayout::TreeFolded, TLayout::RowsOnly}) {
    SCOPED_TRACE(LayoutName(layout));
    TSalesPivot t;
    ApplyLayout(t, layout);
    const PivotGrid grid(*t.slice);
    const std::string file = t.dir + "layout.xml";
    WriteFile(file, Export(grid));
    const TRun run = RunPython("read_exports.py", {"xmla-dump", "--file", file});
    ASSERT_EQ(run.Code, 0) << run.Output;

    // Per axis: one hierarchy per level of the axis, one tuple per position
    // with a member per hierarchy.
    std::map<std::string, std::vector<std::string>> tuples;
    std::map<std::string, std::size_t> hierarchies;
    std::map<std::int64_t, std::string> cells;
    for (const std::string& line : Lines(run.Output)) {
      const std::string axis = line.substr(2, line.find(' ', 2) - 2);
      const std::string rest = line.substr(line.find(' ', 2) + 1);
      const auto members = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\t'));
      if (line.starts_with("H "))
        hierarchies[axis] = rest.empty() ? 0 : members + 1;
      else if (line.starts_with("T "))
        tuples[axis].push_back(rest);
      else if (line.starts_with("C "))
        cells[std::stoll(line.substr(2))] = line.substr(line.find('\t') + 1);
    }
    EXPECT_EQ(hierarchies["Axis0"], static_cast<std::size_t>(t.X()->RealLevelCount()));
    EXPECT_EQ(hierarchies["Axis1"], static_cast<std::size_t>(t.Y()->RealLevelCount()));
    EXPECT_EQ(tuples["Axis0"].size(), static_cast<std::size_t>(grid.ColCount()));
    EXPECT_EQ(tuples["Axis1"].size(), static_cast<std::size_t>(grid.RowCount()));
    for (const std::string& tuple : tuples["Axis1"])
      EXPECT_EQ(std::count(tuple.begin(), tuple.end(), '\t') + 1, t.Y()->RealLevelCount()) << tuple;

    // A cell for every data cell with a value, at column + row * columns.
    std::map<std::int64_t, std::string> want;
    for (std::int32_t r = 0; r < grid.RowCount(); ++r)
      for (std::int32_t c = 0; c < grid.ColCount(); ++c) {
        const TplxMeasureCell cell = grid.DataCell(c, r);
        if (!cell.Value.IsEmptyOrNull())
          want[c + static_cast<std::int64_t>(r) * grid.ColCount()] = LineText(cell.StrValue);
      }
    EXPECT_EQ(cells, want);
  }
}

TEST(XmlExport, AnEmptyFactTableGivesTheGrandTotalTuplesWithoutCells) {
  TSalesPivot t(std::vector<TSale>{});
  const PivotGrid grid(*t.slice);
  const std::string file = t.dir + "empty.xml";
  WriteFile(file, Export(grid));
  const TRun run = RunPython("read_exports.py", {"xmla-dump", "--file", file});
  ASSERT_EQ(run.Code, 0) << run.Output;
  EXPECT_EQ(Lines(run.Output),
            (std::vector<std::string>{"H Axis0 Measures\tYear", "H Axis1 Region\tProduct",
                                      "H SlicerAxis ", "T Axis0 Sum of Amount\tGrand total",
                                      "T Axis1 Grand total\tTotal"}));
}

TEST(XmlExport, AMeasureRowShowsItsMeasureAndTotalsTheAllMember) {
  // Measures on the rows below Region > Product: the member of the
  // measures hierarchy is the row's measure; a region's total row has the
  // All member of Product, captioned as the grid captions that total.
  TSalesPivot t;
  ApplyLayout(t, TLayout::MeasuresOnRows);
  const PivotGrid grid(*t.slice);
  const std::string xml = Export(grid);
  EXPECT_NE(xml.find("<HierarchyInfo name=\"Measures\">"), std::string::npos);
  EXPECT_NE(xml.find("<Member Hierarchy=\"Region\"><UName>[Region].[North]</UName>"
                     "<Caption>North</Caption><LName>[Region].[Region]</LName><LNum>1</LNum>"
                     "</Member><Member Hierarchy=\"Product\"><UName>[Product].[All]</UName>"
                     "<Caption>Total</Caption><LName>[Product].[(All)]</LName><LNum>0</LNum>"
                     "</Member><Member Hierarchy=\"Measures\"><UName>[Measures].[Quantity]"
                     "</UName>"),
            std::string::npos)
      << xml;
}

// The names a client relies on, read back with lxml: the measures keep
// their hierarchy's name wherever a field of that caption stands, each
// unique name has one caption wherever its member stands (the All member
// of a level under its parents and in the grand total, the totals by
// other functions, totals worded by their parent), and no two tuples of an
// axis are alike.
TEST(XmlExport, NamesAClientCanTrust) {
  struct TCase {
    const char* Name;
    std::function<void(TSalesPivot&)> Layout;
    std::vector<std::string> Want;  // lines of the dump that must be there
  };
  const TCase cases[] = {
      {"two row levels",
       [](TSalesPivot&) {},
       {"H Axis0 Measures\tYear", "H Axis1 Region\tProduct", "U [Product].[All]\tTotal",
        "U [Region].[All]\tGrand total"}},
      {"a column field captioned as the measures, before them",
       [](TSalesPivot& t) {
         t.X()->RemoveFieldByIndex(0);
         t.X()->InsertField(t.Field("Year"), 0, "", "Measures", true);
       },
       {"H Axis0 Measures 2\tMeasures", "U [Measures].[Sum of Amount]\tSum of Amount",
        "U [Measures 2].[2022]\t2022"}},
      {"a row field captioned so in other letters",
       [](TSalesPivot& t) {
         t.Y()->RemoveFieldByIndex(1);
         t.Y()->InsertField(t.Field("Product"), 1, "", "MEASURES", true);
       },
       {"H Axis0 Measures\tYear", "H Axis1 Region\tMEASURES 2", "U [MEASURES 2].[Nut]\tNut"}},
      {"totals by other functions, worded by their parent",
       [](TSalesPivot& t) {
         t.Y()->Fields()->Items(0)->SetAdditionalTotalFunctions({af_Max, af_Count});
         t.Y()->SetAdditionalGrandTotalFunctions({af_Max});
         t.Y()->SetShowTotalAs(sta_AsParentValue);
       },
       {"U [Product].[All]\tTotal", "U [Product].[All Maximum]\tTotal Maximum",
        "U [Product].[All Count]\tTotal Count", "U [Region].[All Maximum]\tGrand total Maximum"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSalesPivot t;
    {
      TplxSliceBracket bracket(t.slice.get());
      c.Layout(t);
      bracket.Close({});
    }
    const PivotGrid grid(*t.slice);
    const std::string file = t.dir + "names.xml";
    WriteFile(file, Export(grid));
    const TRun names = RunPython("read_exports.py", {"xmla-names", "--file", file});
    EXPECT_EQ(names.Code, 0) << names.Output;
    const TRun dump = RunPython("read_exports.py", {"xmla-dump", "--names", "--file", file});
    ASSERT_EQ(dump.Code, 0) << dump.Output;
    const std::vector<std::string> lines = Lines(dump.Output);
    for (const std::string& want : c.Want)
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << "\n"
                                                                          << dump.Output;
  }
}

TEST(XmlExport, MeasuresOfOneCaptionHaveNamesOfTheirOwn) {
  // A sum and a largest value both captioned "Amount", and a measure whose
  // caption is what a counter would make of it: three names.
  TSalesPivot t;
  {
    TplxSliceBracket bracket(t.slice.get());
    t.X()->RemoveFieldByIndex(0);
    t.Measures()->GetMeasure(0)->SetCaption("Amount");
    t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "Amount", af_Max);
    t.Measures()->AddMeasure(t.Field("Quantity"), "Amount 2", "Amount 2", af_Sum);
    bracket.Close({});
  }
  const PivotGrid grid(*t.slice);
  const std::string xml = Export(grid);
  const std::regex member("<Member Hierarchy=\"Measures\"><UName>([^<]*)</UName>");
  std::vector<std::string> names;
  for (auto m = std::sregex_iterator(xml.begin(), xml.end(), member); m != std::sregex_iterator();
       ++m)
    names.push_back((*m)[1]);
  EXPECT_EQ(names, (std::vector<std::string>{"[Measures].[Amount]", "[Measures].[Amount 3]",
                                             "[Measures].[Amount 2]"}));
}

}  // namespace
