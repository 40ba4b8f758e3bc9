// A cross view over a real slice cut into pages: down, then across; headers
// once; a header cell cut by a page break on both pages; a grid kept
// together.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/slice/slice/slice_field.h"
#include "platform/report/page_render.h"
#include "tests/views/grid/report_test_support.h"

namespace {

using namespace plx_report_test;
using plat::report::Band;
using plat::report::BandKind;
using plat::report::CrossView;
using plat::report::ObjectKind;
using plat::report::PageObject;
using plat::report::PreparedPage;

const double kMargin = 10 * plat::report::kPixelsPerMm;

std::vector<std::string> TextsOf(const PreparedPage& APage, ObjectKind AKind) {
  std::vector<std::string> texts;
  for (const PageObject& o : APage.Objects)
    if (o.Kind == AKind && !o.Lines.empty()) texts.push_back(o.Lines[0]);
  return texts;
}

int CountOf(const PreparedPage& APage, ObjectKind AKind) {
  int n = 0;
  for (const PageObject& o : APage.Objects) n += o.Kind == AKind;
  return n;
}

TEST(CrossLayout, AWideGridGoesDownThenAcrossWithoutRepeatingHeaders) {
  TLongPivot p(80, 30);
  TGrid g(*p.t.slice);
  auto report = views::grid::MakeCubeReport(g.provider, "Wide", "");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& pages = report->Prepared().Pages;

  // Pages with row headers come first (the first strip, down), then each
  // further strip down again: the row headers' pages are the first chunk
  // count, the column headers stand on the first page of every strip.
  std::size_t chunks = 0;
  while (chunks < pages.size() && CountOf(pages[chunks], ObjectKind::RowHeader) > 0) ++chunks;
  ASSERT_GE(chunks, 2u);
  ASSERT_EQ(pages.size() % chunks, 0u);
  const std::size_t strips = pages.size() / chunks;
  ASSERT_GE(strips, 3u);
  std::vector<std::string> rows, columns;
  int cells = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const bool top = i % chunks == 0;
    EXPECT_EQ(CountOf(pages[i], ObjectKind::RowHeader) > 0, i < chunks);
    EXPECT_EQ(CountOf(pages[i], ObjectKind::ColumnHeader) > 0, top);
    EXPECT_EQ(CountOf(pages[i], ObjectKind::Corner) > 0, i == 0);
    for (const std::string& t : TextsOf(pages[i], ObjectKind::RowHeader)) rows.push_back(t);
    for (const std::string& t : TextsOf(pages[i], ObjectKind::ColumnHeader))
      if (t != "Sum of Amount") columns.push_back(t);
    // The measure's caption spans every column: its part on each strip.
    const std::vector<std::string> heads = TextsOf(pages[i], ObjectKind::ColumnHeader);
    EXPECT_EQ(std::count(heads.begin(), heads.end(), "Sum of Amount"), top ? 1 : 0);
    cells += CountOf(pages[i], ObjectKind::Data);
    // Everything inside the margins, and the pages of one chunk line up.
    std::set<double> ys, firstYs;
    for (const PageObject& o : pages[i].Objects) {
      EXPECT_GE(o.Bounds.X, kMargin - 1e-6);
      EXPECT_LE(o.Bounds.Right(), 816 - kMargin + 1e-6);
      EXPECT_GE(o.Bounds.Y, kMargin - 1e-6);
      EXPECT_LE(o.Bounds.Bottom(), 1056 - kMargin + 1e-6);
      if (o.Kind == ObjectKind::Data) ys.insert(o.Bounds.Y);
    }
    for (const PageObject& o : pages[i % chunks].Objects)
      if (o.Kind == ObjectKind::Data) firstYs.insert(o.Bounds.Y);
    EXPECT_EQ(ys, firstYs);
  }
  std::vector<std::string> expectedRows = {"Grand total"};
  expectedRows.insert(expectedRows.end(), p.names.begin(), p.names.end());
  EXPECT_EQ(rows, expectedRows);
  std::vector<std::string> expectedColumns = {"Grand total"};
  for (int y = 1990; y < 2020; ++y) expectedColumns.push_back(std::to_string(y));
  EXPECT_EQ(columns, expectedColumns);
  EXPECT_EQ(cells, g.provider.ColCount() * g.provider.RowCount());
  // The second strip's pages, for a person to look at.
  for (const std::size_t i : {chunks, chunks + 1})
    plat::report::PageImage(report->Prepared(), i, 0.75)
        .SaveToPNGFile(std::string(PLX_REPORT_ARTIFACTS) + "/wide-page" + std::to_string(i + 1) +
                       ".png");
}

TEST(CrossLayout, AHeaderCutByAPageBreakPrintsItsPartOnEachPage) {
  // North spans its total and 70 products, across the first page's foot.
  std::vector<std::string> products;
  for (int i = 1; i <= 70; ++i) products.push_back("P" + std::to_string(100 + i));
  std::vector<TSale> sales;
  for (const std::string& product : products)
    sales.push_back({2024, "North", product.c_str(), 1, 1});
  sales.push_back({2024, "South", "Nut", 1, 1});
  TSalesPivot t(sales);
  TGrid g(*t.slice);
  auto report = views::grid::MakeCubeReport(g.provider, "Cut", "");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& pages = report->Prepared().Pages;
  ASSERT_EQ(pages.size(), 2u);
  std::vector<const PageObject*> north;
  std::vector<std::string> labels;
  for (const PreparedPage& page : pages)
    for (const PageObject& o : page.Objects)
      if (o.Kind == ObjectKind::RowHeader && !o.Lines.empty()) {
        if (o.Lines[0] == "North") north.push_back(&o);
        if (o.Lines[0][0] == 'P') labels.push_back(o.Lines[0]);
      }
  ASSERT_EQ(north.size(), 2u);
  EXPECT_NEAR(
      north[0]->Bounds.Bottom(),
      [&] {
        double bottom = 0;
        for (const PageObject& o : pages[0].Objects) bottom = std::max(bottom, o.Bounds.Bottom());
        return bottom;
      }(),
      1e-6);
  EXPECT_NEAR(north[1]->Bounds.Y, kMargin, 1e-6);
  // The two parts together are the span: North's total and its products.
  double span = 0;
  for (std::int32_t r = 1; r <= 71; ++r) span += g.provider.RowHeight(r);
  EXPECT_NEAR(north[0]->Bounds.Height + north[1]->Bounds.Height, span, 1e-6);
  EXPECT_EQ(labels, products);
}

TEST(CrossLayout, AGridKeptTogetherMovesWholeToTheNextPage) {
  // Below a tall header the grid does not fit, but fits a page: kept
  // together it starts the next page; otherwise it starts under the header
  // and goes on. With no room for the column headers and a row it moves
  // either way.
  TSalesPivot t;
  TGrid g(*t.slice);
  const double grid = [&] {
    double h = 0;
    for (std::int32_t l = 0; l < g.provider.HeaderRows(); ++l) h += g.provider.HeaderRowHeight(l);
    for (std::int32_t r = 0; r < g.provider.RowCount(); ++r) h += g.provider.RowHeight(r);
    return h;
  }();
  const double room = 1056 - 2 * kMargin;
  struct TCase {
    double Header;
    bool KeepTogether;
    std::size_t Page;
  };
  const double firstRow =
      g.provider.HeaderRowHeight(0) + g.provider.HeaderRowHeight(1) + g.provider.RowHeight(0);
  for (const TCase c : {TCase{room - grid / 2, true, 1}, TCase{room - grid / 2, false, 0},
                        TCase{room - firstRow + 1, false, 1}}) {
    SCOPED_TRACE(std::to_string(c.Header) + (c.KeepTogether ? " kept together" : ""));
    plat::report::Report report;
    report.AddBand(BandKind::Header, "Header", c.Header);
    Band& data = report.AddBand(BandKind::MasterData, "Data", 10);
    data.KeepTogether = c.KeepTogether;
    data.Add<CrossView>("Cross").Provider = &g.provider;
    ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
    const auto& pages = report.Prepared().Pages;
    std::size_t page = pages.size();
    for (std::size_t i = 0; i < pages.size() && page == pages.size(); ++i)
      if (CountOf(pages[i], ObjectKind::Corner) > 0) page = i;
    EXPECT_EQ(page, c.Page);
    EXPECT_EQ(pages.size(), 2u);
  }
}

// Every printed line of the cells of a kind, with the text each cell's
// lines make together (wrapped lines joined by a blank).
std::vector<std::string> CellTexts(const std::vector<PreparedPage>& APages, ObjectKind AKind) {
  std::vector<std::string> texts;
  for (const PreparedPage& page : APages)
    for (const PageObject& o : page.Objects) {
      if (o.Kind != AKind || o.Lines.empty()) continue;
      std::string joined;
      for (const std::string& line : o.Lines) joined += (joined.empty() ? "" : " ") + line;
      texts.push_back(joined);
    }
  return texts;
}

TEST(CrossLayout, TextsShowWholeWhereThePageHasRoom) {
  // Values far wider than the slice's columns, a measure caption of 40
  // characters, two that differ only at their end, a caption wider than a
  // column may grow for it, a row label that fits beside the data and one
  // longer than the row headers' share of the page.
  const std::string fits = "Customer 00001 of the northern sales district";
  const std::string tooLong =
      "Customer 00002 of the northern sales district, which takes in the whole valley and the "
      "hills beyond it";
  const std::vector<TSale> sales = {{2022, fits.c_str(), "Bolt", 3, 2577498522.23},
                                    {2023, fits.c_str(), "Nut", 7, 194997822.5},
                                    {2023, tooLong.c_str(), "Bolt", 5, 64449463.0559}};
  TSalesPivot t(sales);
  const std::string wide =
      "Quantity of every order counted once, whatever its kind or state, in pieces";
  {
    TplxSliceBracket bracket(t.slice.get());
    t.Y()->RemoveFieldByIndex(1);
    t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity mtMinimum", "", af_Min);
    t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity mtMaximum", "", af_Max);
    t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity mtAverage", "", af_Avg);
    t.Measures()->AddMeasure(t.Field("Quantity"), wide, "", af_Sum);
    bracket.Close({});
  }
  TGrid g(*t.slice);
  auto report = views::grid::MakeCubeReport(g.provider, "Whole", "");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& pages = report->Prepared().Pages;

  // Every value as the grid formats it, and nothing cut anywhere.
  std::multiset<std::string> values, printed;
  for (std::int32_t r = 0; r < g.provider.RowCount(); ++r)
    for (std::int32_t c = 0; c < g.provider.ColCount(); ++c)
      if (!g.provider.CellText(c, r).empty()) values.insert(g.provider.CellText(c, r));
  for (const std::string& text : CellTexts(pages, ObjectKind::Data)) printed.insert(text);
  EXPECT_EQ(printed, values);
  EXPECT_TRUE(values.count("2,577,498,522.23") > 0 && values.count("194,997,822.50") > 0);
  for (const PreparedPage& page : pages)
    for (const PageObject& o : page.Objects)
      for (std::size_t i = 0; i < o.Lines.size(); ++i) {
        EXPECT_EQ(o.Lines[i].find("\xE2\x80\xA6"), std::string::npos) << o.Lines[i];
        // Each line inside its cell.
        if (o.Kind != ObjectKind::Memo) {
          EXPECT_GE(o.LineX(i), o.Bounds.X);
          EXPECT_LE(o.LineX(i) + o.LineWidths[i], o.Bounds.Right() + 1e-6) << o.Lines[i];
          EXPECT_LE(o.TextTop + static_cast<double>(i + 1) * o.LineHeight, o.Bounds.Height + 1e-6)
              << o.Lines[i];
        }
      }

  // The labels whole; the long one wrapped within the share of the page.
  const std::vector<std::string> labels = CellTexts(pages, ObjectKind::RowHeader);
  EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()),
            (std::set<std::string>{"Grand total", fits, tooLong}));
  const double content = 816 - 2 * kMargin;
  for (const PreparedPage& page : pages)
    for (const PageObject& o : page.Objects) {
      if (o.Kind != ObjectKind::RowHeader || o.Lines.empty()) continue;
      EXPECT_LE(o.Bounds.Width, 0.4 * content + 1);
      EXPECT_EQ(o.Lines.size() > 1, o.Lines[0] != fits && o.Lines[0] != "Grand total")
          << o.Lines[0];
    }
  // The captions whole and told apart (a caption over columns of two
  // strips stands on both); the wide one wraps in its column.
  const std::vector<std::string> heads = CellTexts(pages, ObjectKind::ColumnHeader);
  for (const std::string& caption :
       {std::string("Quantity mtMinimum"), std::string("Quantity mtMaximum"),
        std::string("Quantity mtAverage"), wide})
    EXPECT_GE(std::count(heads.begin(), heads.end(), caption), 1) << caption;
  for (const PreparedPage& page : pages)
    for (const PageObject& o : page.Objects)
      if (o.Kind == ObjectKind::ColumnHeader && !o.Lines.empty() &&
          o.Lines[0].rfind("Quantity of", 0) == 0) {
        EXPECT_GT(o.Lines.size(), 1u);
      }
  plat::report::PageImage(report->Prepared(), 0, 1)
      .SaveToPNGFile(std::string(PLX_REPORT_ARTIFACTS) + "/whole-page1.png");
}

}  // namespace

// The squeezed text of a cell: its lines joined without the blanks they
// broke at.
std::string Squeezed(const std::vector<std::string>& ALines) {
  std::string out;
  for (const std::string& line : ALines)
    for (const char c : line)
      if (c != ' ') out += c;
  return out;
}

TEST(CrossLayout, GridsLargerThanThePagePrintEveryTextWholeInBothForms) {
  // Row headers whose own widths take more than the page, and column
  // headers of 1,200 Chinese characters a level, a block far taller than
  // the page at the width a header text wraps at. Every value and every
  // header stands whole on a page, inside the margins and above the
  // designer's page footer.
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "\xE6\xBC\xA2\xE5\xAD\x97\xE8\xA1\xA8\xE7\xA4\xBA";
  const std::string north = "North " + chinese, bolt = "Bolt " + chinese;
  const std::vector<TSale> sales = {{2022, north.c_str(), bolt.c_str(), 3, -477.63},
                                    {2023, "South", "Nut", 7, 1234.5}};
  struct TCase {
    const char* Name;
    bool Tall;
  };
  for (const TCase c : {TCase{"row headers wider than the page", false},
                        TCase{"column headers taller than the page", true}})
    for (const auto form :
         {views::grid::CubeReportForm::Service, views::grid::CubeReportForm::Desktop}) {
      SCOPED_TRACE(std::string(c.Name) +
                   (form == views::grid::CubeReportForm::Desktop ? ", designer" : ", service"));
      TSalesPivot t(c.Tall ? sales : plx_pivot_test::DefaultSales());
      {
        TplxSliceBracket bracket(t.slice.get());
        if (c.Tall) {
          // Region > Product on the columns, Year on the rows.
          t.X()->InsertField(t.Field("Region"), 0, "", "", true);
          t.X()->InsertField(t.Field("Product"), 1, "", "", true);
          t.Y()->InsertField(t.Field("Year"), 0, "", "", true);
        } else {
          t.Field("Region")->SetWidth(400);
          t.Field("Product")->SetWidth(400);
        }
        bracket.Close({});
      }
      TGrid g(*t.slice);
      const double content = 816 - 2 * kMargin;
      if (!c.Tall) {
        EXPECT_GT(g.provider.HeaderColWidth(0) + g.provider.HeaderColWidth(1), content);
      }
      auto report = views::grid::MakeCubeReport(g.provider, "Large", "", form);
      ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
      const auto& pages = report->Prepared().Pages;

      std::multiset<std::string> values, printed;
      for (std::int32_t r = 0; r < g.provider.RowCount(); ++r)
        for (std::int32_t col = 0; col < g.provider.ColCount(); ++col)
          if (!g.provider.CellText(col, r).empty()) values.insert(g.provider.CellText(col, r));
      std::set<std::string> headers;
      for (const auto block :
           {plat::report::GridBlock::ColumnHeaders, plat::report::GridBlock::RowHeaders})
        for (std::int32_t i = 0; i < g.provider.HeaderCellCount(block); ++i)
          headers.insert(Squeezed({g.provider.HeaderCell(block, i).Text}));
      std::set<std::string> shown;
      for (const PreparedPage& page : pages) {
        // The page footer's top, where the designer's form has one.
        double foot = 1056 - kMargin;
        for (const PageObject& o : page.Objects)
          if (o.Name == "Memo5") foot = std::min(foot, o.Bounds.Y);
        for (const PageObject& o : page.Objects) {
          if (o.Kind == ObjectKind::Memo) continue;
          EXPECT_GE(o.Bounds.X, kMargin - 1e-6);
          EXPECT_LE(o.Bounds.Right(), 816 - kMargin + 1e-6);
          EXPECT_LE(o.Bounds.Bottom(), foot + 1e-6);
          for (std::size_t i = 0; i < o.Lines.size(); ++i) {
            // Only the part of a column header beside its widest part on
            // another strip may end cut.
            if (o.Kind != ObjectKind::ColumnHeader) {
              EXPECT_EQ(o.Lines[i].find("\xE2\x80\xA6"), std::string::npos);
            }
            EXPECT_LE(o.LineX(i) + o.LineWidths[i], o.Bounds.Right() + 1e-6);
            EXPECT_LE(o.TextTop + static_cast<double>(i + 1) * o.LineHeight,
                      o.Bounds.Height + 1e-6);
          }
          if (o.Kind == ObjectKind::Data && !o.Lines.empty()) printed.insert(o.Lines[0]);
          shown.insert(Squeezed(o.Lines));
        }
      }
      EXPECT_EQ(printed, values);
      for (const std::string& header : headers) EXPECT_EQ(shown.count(header), 1u) << header;
      // The row headers and data beside them on the first page.
      EXPECT_GT(CountOf(pages[0], ObjectKind::RowHeader), 0);
      EXPECT_GT(CountOf(pages[0], ObjectKind::Data), 0);
      if (form == views::grid::CubeReportForm::Desktop)
        plat::report::PageImage(report->Prepared(), 0, 1)
            .SaveToPNGFile(std::string(PLX_REPORT_ARTIFACTS) + "/large-" +
                           (c.Tall ? "tall" : "wide") + "-page1.png");
    }
}
