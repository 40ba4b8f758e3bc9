// The cube report over a real slice, read back as a user gets it: the PDF by
// poppler (pdfinfo, pdftotext, pdftoppm), the HTML by headless Chromium, the
// preview's page images pixel by pixel.

#include "views/grid/cube_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

#include "engine/slice/measures/measure_field.h"
#include "engine/slice/rules/continuous_rule.h"
#include "engine/slice/rules/range_highlight.h"
#include "engine/slice/rules/theme_style.h"
#include "platform/gfx/bitmap.h"
#include "platform/report/page_render.h"
#include "tests/views/grid/report_test_support.h"

namespace {

using namespace plx_report_test;
using plat::report::ObjectKind;
using plat::report::PageObject;
using views::grid::CubeReportForm;
using views::grid::MakeCubeReport;

// Shared by most tests here and by WritePdf. The umlauts are spelled as UTF-8 bytes, so
// comparisons don't depend on how the source file is encoded. A hex escape swallows every hex
// digit after it, so a letter from a to f straight after one would change the byte; the t and the
// r here end theirs.
const std::string kCaption = "Ums\xC3\xA4tze Z\xC3\xBCrich";
const std::string kDescription = "O'Brien's data";
// Two blanks stand on each side of the dash. Text read back from the PDF may space them
// differently, so those checks match \s+, and the exact blanks are checked in the HTML.
const std::string kLine = "  -  VELM Reports";

// AT.dir and AName are joined with nothing between them, so the folder must already end in its
// separator. The PDF's properties are filled from kCaption and kDescription whatever the report's
// own caption is; a test that checks other properties has to call Pdf itself.
std::string WritePdf(const TSalesPivot& AT, const plat::report::Report& AReport,
                     const std::string& AName) {
  const std::string file = AT.dir + AName;
  plx_pivot_test::WriteFile(file, Pdf(AReport, {"KaldrosBuilder", kCaption, kDescription}));
  return file;
}

// Gives the first memo of that name, or null when the page has none. The pointer leads into
// APage.Objects, so it holds only as long as the prepared page stays alive and unchanged.
const PageObject* FindMemo(const plat::report::PreparedPage& APage, const std::string& AName) {
  for (const PageObject& o : APage.Objects)
    if (o.Kind == ObjectKind::Memo && o.Name == AName) return &o;
  return nullptr;
}

// Counts matches that don't overlap, as each search resumes behind the last match: "aa" is found
// once in "aaa". APart must not be empty, because the search would then stay at the same place and
// never end.
int Count(const std::string& AText, const std::string& APart) {
  int n = 0;
  for (std::size_t at = AText.find(APart); at != std::string::npos;
       at = AText.find(APart, at + APart.size()))
    ++n;
  return n;
}

TEST(CubeReport, ThePdfCarriesItsPropertiesTheHeaderAndTheClosingLine) {
  TSalesPivot t;
  TGrid g(*t.slice);
  auto report = MakeCubeReport(g.provider, kCaption, kDescription);
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const std::string file = WritePdf(t, *report, "cube.pdf");

  const TRun info = RunCommand("pdfinfo -enc UTF-8 " + Quoted(file));
  ASSERT_EQ(info.Code, 0) << info.Output;
  EXPECT_EQ(PdfInfoField(info.Output, "Author"), "KaldrosBuilder");
  EXPECT_EQ(PdfInfoField(info.Output, "Title"), kCaption);
  EXPECT_EQ(PdfInfoField(info.Output, "Subject"), kDescription);
  // 612 by 792 points at 72 to the inch is 8.5 by 11 inches, the same page that measures 816 by
  // 1056 pixels at 96 to the inch in the tests below.
  EXPECT_EQ(PdfInfoField(info.Output, "Page size"), "612 x 792 pts (letter)");
  EXPECT_EQ(PdfInfoField(info.Output, "Encrypted"), "no");
  EXPECT_EQ(PdfInfoField(info.Output, "Pages"), "1");
  // Tahoma drawn in DejaVu Sans, Arial Narrow in Liberation Sans Narrow,
  // both embedded.
  const TRun fonts = RunCommand("pdffonts " + Quoted(file));
  ASSERT_EQ(fonts.Code, 0) << fonts.Output;
  // The plus sign ends the tag that marks a font subset, and the three yes columns of pdffonts say
  // embedded, subset and with a Unicode map. Without that map the text could not be relied on to
  // read back from the PDF.
  EXPECT_TRUE(std::regex_search(fonts.Output, std::regex(R"(\+DejaVuSans .* yes yes yes)")))
      << fonts.Output;
  EXPECT_TRUE(std::regex_search(fonts.Output,
                                std::regex(R"(\+LiberationSansNarrow-BoldItalic .* yes yes yes)")))
      << fonts.Output;

  const std::vector<std::string> pages = PdfPages(file);
  ASSERT_EQ(pages.size(), 1u);
  // The header, the grid's headers and a value of each kind, top to bottom.
  std::size_t at = 0;
  for (const std::string& part :
       {kCaption, kDescription, std::string("Sum of Amount"), std::string("Region"),
        std::string("2024"), std::string("Grand total"), std::string("1,001,536.60"),
        std::string("North"), std::string("Z\xC3\xBCrich & Co"), std::string("999,999.99")}) {
    // Each search starts where the previous part was found, so the parts have to come in this
    // order. A part that appears only above its predecessor counts as missing.
    const std::size_t found = pages[0].find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " after " << at << " in\n" << pages[0];
    at = found;
  }
  // The caption goes into the pattern unescaped, which works because kCaption holds no character
  // with a special meaning in a regex.
  EXPECT_TRUE(std::regex_search(pages.back(), std::regex(kCaption + R"(\s+-\s+VELM Reports)")))
      << pages.back();
  // The blanks exactly as the template puts them.
  EXPECT_EQ(Count(Html(*report), kCaption + kLine), 1);
}

TEST(CubeReport, ALongPivotRunsDownThePagesWithEachLabelOnceAndTheHeadersOnce) {
  TLongPivot p(300, 3);
  TGrid g(*p.t.slice);
  auto report = MakeCubeReport(g.provider, "Customers", "Three years");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const std::size_t count = report->Prepared().Pages.size();
  // At least three pages, so that one of them is neither first nor last and the checks for both
  // cases being false really run.
  ASSERT_GT(count, 2u);
  const std::vector<std::string> pages = PdfPages(WritePdf(p.t, *report, "long.pdf"));
  ASSERT_EQ(pages.size(), count);

  std::vector<std::string> labels;
  const std::regex label("Customer [0-9]{3}");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    // Labels are gathered in reading order across all pages. The comparison with p.names after the
    // loop therefore catches a row lost at a page break, printed twice, or out of order.
    for (auto it = std::sregex_iterator(pages[i].begin(), pages[i].end(), label);
         it != std::sregex_iterator(); ++it)
      labels.push_back(it->str());
    const bool first = i == 0, last = i + 1 == pages.size();
    // Headers and the header band on the first page only, the closing line
    // on the last; the grand total's row and column once each.
    EXPECT_EQ(Count(pages[i], "Sum of Amount"), first ? 1 : 0);
    EXPECT_EQ(Count(pages[i], "1990"), first ? 1 : 0);
    EXPECT_EQ(Count(pages[i], "Three years"), first ? 1 : 0);
    // Both grand totals are expected on page one, so the total row stands near the top of the grid
    // and not after the last customer.
    EXPECT_EQ(Count(pages[i], "Grand total"), first ? 2 : 0);
    EXPECT_EQ(std::regex_search(pages[i], std::regex(R"(Customers\s+-\s+VELM Reports)")), last);
  }
  EXPECT_EQ(labels, p.names);
  // The closing line follows the last row on its page.
  EXPECT_LT(pages.back().find("Customer 300"), pages.back().find("VELM Reports"));
}

TEST(CubeReport, TheDesktopFormNumbersEveryPageInItsFooter) {
  TLongPivot p(300, 3);
  TGrid g(*p.t.slice);
  auto report = MakeCubeReport(g.provider, "Customers", "", CubeReportForm::Desktop);
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& prepared = report->Prepared().Pages;
  const std::vector<std::string> pages = PdfPages(WritePdf(p.t, *report, "desktop.pdf"));
  ASSERT_EQ(pages.size(), prepared.size());
  ASSERT_GT(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const std::string number = std::to_string(i + 1);
    // The number must be the last thing on its line, so on page 1 a footer reading 12 does not
    // pass. On failure only the last 300 characters are shown, and the size is compared first
    // because the subtraction is unsigned and would wrap on a shorter page.
    EXPECT_TRUE(std::regex_search(
        pages[i], std::regex(R"(Customers\s+-\s+VELM Reports\s+)" + number + R"(\s*\n)")))
        << pages[i].substr(pages[i].size() > 300 ? pages[i].size() - 300 : 0);
    // At the foot of the page, the number at its right edge.
    const PageObject* line = FindMemo(prepared[i], "Memo4");
    const PageObject* page = FindMemo(prepared[i], "Memo5");
    ASSERT_TRUE(line != nullptr && page != nullptr);
    EXPECT_EQ(line->Lines, std::vector<std::string>{"Customers" + kLine});
    EXPECT_EQ(page->Lines, std::vector<std::string>{number});
    // Both edges keep 10 mm from the paper's edge. At 96 pixels to the inch that is about 37.8
    // pixels, so the line ends near 1018.2 down the page and the number near 778.2 across.
    EXPECT_NEAR(line->Bounds.Bottom(), 1056 - 10 * plat::report::kPixelsPerMm, 1e-6);
    EXPECT_NEAR(page->Bounds.Right(), 816 - 10 * plat::report::kPixelsPerMm, 1e-6);
  }
}

// The texts of each page's objects as the browser's DOM holds them.
std::vector<std::string> DomLines(const plat::report::PreparedReport& AReport) {
  // Looked up with at(), which throws on a kind that is not listed. A new ObjectKind therefore
  // fails the test until it gets a name here, which must be the one the reader prints.
  static const std::map<ObjectKind, std::string> kinds = {{ObjectKind::Memo, "memo"},
                                                          {ObjectKind::Corner, "corner"},
                                                          {ObjectKind::ColumnHeader, "colhead"},
                                                          {ObjectKind::RowHeader, "rowhead"},
                                                          {ObjectKind::Data, "data"}};
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < AReport.Pages.size(); ++p) {
    // The texts run parallel to the page's Objects: text i belongs to object i, which is where its
    // kind is taken from. A line reads page number from 1, kind and text with tabs between, such
    // as 1, memo and the caption.
    const std::vector<std::string> texts = AReport.Texts(p);
    for (std::size_t i = 0; i < texts.size(); ++i)
      lines.push_back(std::to_string(p + 1) + "\t" + kinds.at(AReport.Pages[p].Objects[i].Kind) +
                      "\t" + plx_pivot_test::LineText(texts[i]));
  }
  return lines;
}

TEST(CubeReport, DataTextsReachTheBrowserAndThePdfAsText) {
  // Markup, brackets and line breaks in the caption and description, and a
  // member that is an image tag: each printed as it is, nowhere markup and
  // never expanded.
  const std::string caption = "<b>[Page#]</b> & [CubeDescription]";
  const std::string description = "Line one\r\nLine 'two'";
  TSalesPivot t;
  TGrid g(*t.slice);
  auto report = MakeCubeReport(g.provider, caption, description);
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& page = report->Prepared().Pages[0];
  const PageObject* memo2 = FindMemo(page, "Memo2");
  const PageObject* memo3 = FindMemo(page, "Memo3");
  ASSERT_TRUE(memo2 != nullptr && memo3 != nullptr);
  EXPECT_EQ(memo2->Lines, std::vector<std::string>{caption});
  // The line break of two characters splits the description into two lines, and neither keeps a
  // stray carriage return.
  EXPECT_EQ(memo3->Lines, (std::vector<std::string>{"Line one", "Line 'two'"}));

  const std::vector<std::string> pdf = PdfPages(WritePdf(t, *report, "texts.pdf"));
  ASSERT_EQ(pdf.size(), 1u);
  EXPECT_NE(pdf[0].find(caption), std::string::npos) << pdf[0];
  EXPECT_NE(pdf[0].find("Line 'two'"), std::string::npos);
  // This tag comes from a member name in the sales data, not from the caption, so it shows that
  // the grid's cells are treated as plain text too.
  EXPECT_NE(pdf[0].find("<img src=x"), std::string::npos);

  // Memo2 and Memo3 on their fills, left of their centred texts.
  const auto probe = [](const PageObject& AObject, const char* AColour) {
    return std::to_string(static_cast<int>(AObject.Bounds.X) + 4) + "," +
           std::to_string(static_cast<int>(AObject.Bounds.Y + AObject.Bounds.Height / 2)) + "," +
           AColour;
  };
  const std::string file = t.dir + "texts.html";
  plx_pivot_test::WriteFile(file, Html(*report, caption));
  const TRun run = RunReader({"html", "--file", file, "--screenshot",
                              std::string(PLX_REPORT_ARTIFACTS) + "/report.png", "--probe",
                              probe(*memo2, "f0f0f0"), "--probe", probe(*memo3, "e3e3e3")});
  ASSERT_EQ(run.Code, 0) << run.Output;
  // The whole output is compared, so a text that the browser took for markup, dropped or split
  // would show up as a differing line.
  EXPECT_EQ(plx_pivot_test::Lines(run.Output), DomLines(report->Prepared()));
}

TEST(CubeReport, ALongCaptionGrowsTheHeaderAndPushesTheGridDown) {
  // A single word without blanks, so it can only be wrapped by breaking inside the word.
  const std::string caption(120, 'W');
  TSalesPivot t;
  TGrid g(*t.slice);
  auto report = MakeCubeReport(g.provider, caption, kDescription);
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& page = report->Prepared().Pages[0];
  const PageObject& memo2 = *FindMemo(page, "Memo2");
  const PageObject& memo3 = *FindMemo(page, "Memo3");
  ASSERT_GE(memo2.Lines.size(), 2u);
  std::string joined;
  for (const std::string& line : memo2.Lines) joined += line;
  // Nothing may be lost or added at the breaks, neither a letter nor a hyphen or blank.
  EXPECT_EQ(joined, caption);
  // The height follows from the wrapped lines plus the padding above and below: two lines of 20
  // with a padding of 2 would give 44.
  EXPECT_NEAR(memo2.Bounds.Height, memo2.Lines.size() * memo2.LineHeight + 2 * memo2.Padding, 1e-6);
  EXPECT_NEAR(memo3.Bounds.Y, memo2.Bounds.Bottom(), 1e-6);
  for (const PageObject& o : page.Objects)
    if (o.Kind != ObjectKind::Memo) {
      // The small tolerance allows for rounding in floating-point sums. Memos are left out because
      // the header's own memos lie above this edge.
      EXPECT_GE(o.Bounds.Y, memo3.Bounds.Bottom() - 1e-6);
    }
}

TEST(CubeReport, BytesThatAreNoTextShowAsReplacementMarks) {
  // An ill-formed byte and a control character in the caption, which is
  // also the document's title: shown as marks, and the PDF is still made.
  const std::string caption = "Bad \xFF\x01 byte";
  const std::string shown = "Bad \xEF\xBF\xBD\xEF\xBF\xBD byte";
  TSalesPivot t;
  TGrid g(*t.slice);
  auto report = MakeCubeReport(g.provider, caption, "");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  EXPECT_EQ(FindMemo(report->Prepared().Pages[0], "Memo2")->Lines, std::vector<std::string>{shown});
  const std::string file = t.dir + "bytes.pdf";
  // Written without WritePdf, which would put kCaption in the title and leave the bad bytes
  // untested in the document's properties.
  plx_pivot_test::WriteFile(file, Pdf(*report, {"KaldrosBuilder", caption, caption}));
  const TRun info = RunCommand("pdfinfo -enc UTF-8 " + Quoted(file));
  ASSERT_EQ(info.Code, 0) << info.Output;
  EXPECT_EQ(PdfInfoField(info.Output, "Title"), shown);
  EXPECT_NE(PdfPages(file)[0].find(shown), std::string::npos);
}

TEST(CubeReport, PageImagesShowWhatThePdfShows) {
  // The preview's image at zoom 1 and poppler's picture of the PDF at 96 dpi:
  // the same size, the fills of the header memos and of the grid's header
  // cells where the report placed them.
  TSalesPivot t;
  TGrid g(*t.slice);
  auto report = MakeCubeReport(g.provider, kCaption, kDescription);
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& page = report->Prepared().Pages[0];
  const std::string ours = std::string(PLX_REPORT_ARTIFACTS) + "/page1.png";
  plat::report::PageImage(report->Prepared(), 0).SaveToPNGFile(ours);
  const std::string pdf = WritePdf(t, *report, "image.pdf");
  const std::string stem = std::string(PLX_REPORT_ARTIFACTS) + "/poppler-page1";
  // At 96 dpi the 612 by 792 points become 816 by 1056 pixels, the size of the preview at zoom 1.
  // With -singlefile poppler adds no page number, so the picture is named stem.png as the loop
  // below expects.
  const TRun run =
      RunCommand("pdftoppm -r 96 -png -singlefile -f 1 -l 1 " + Quoted(pdf) + " " + Quoted(stem));
  ASSERT_EQ(run.Code, 0) << run.Output;

  const PageObject* memo2 = FindMemo(page, "Memo2");
  const PageObject* memo3 = FindMemo(page, "Memo3");
  const PageObject* corner = nullptr;
  for (const PageObject& o : page.Objects)
    if (o.Kind == ObjectKind::Corner && corner == nullptr) corner = &o;
  ASSERT_TRUE(memo2 != nullptr && memo3 != nullptr && corner != nullptr);
  for (const std::string& file : {ours, stem + ".png"}) {
    SCOPED_TRACE(file);
    const plat::gfx::Bitmap image = plat::gfx::Bitmap::LoadFromPNGFile(file);
    EXPECT_EQ(image.Width(), 816);
    EXPECT_EQ(image.Height(), 1056);
    const auto at = [&](const PageObject& AObject) {
      return image.Pixel(static_cast<int>(AObject.Bounds.X) + 5,
                         static_cast<int>(AObject.Bounds.Y + AObject.Bounds.Height / 2));
    };
    EXPECT_EQ(at(*memo2), plat::gfx::RGB(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(at(*memo3), plat::gfx::RGB(0xE3, 0xE3, 0xE3));
    EXPECT_EQ(at(*corner), plat::gfx::RGB(0xF0, 0xF0, 0xF0));
    // A point in the page's margin, which must stay white; a fill out of place or a page left
    // without a background would show here.
    EXPECT_EQ(image.Pixel(5, 5), plat::gfx::clWhite);
  }
  const plat::gfx::Bitmap twice = plat::report::PageImage(report->Prepared(), 0, 2);
  EXPECT_EQ(twice.Width(), 1632);
  EXPECT_EQ(twice.Height(), 2112);
  // Page indexes count from 0 and this report has one page, so 1 is already past the end and must
  // throw instead of giving an empty image.
  EXPECT_THROW(plat::report::PageImage(report->Prepared(), 1), plat::Error);
}

TEST(CubeReport, TheGridsCellsTakeTheHighlightRulesOfTheirMeasure) {
  // Values above 1,000 in salmon with blue text; every value with an icon
  // and without its own text.
  TSalesPivot t;
  TplxMeasureField* amount = t.Measures()->GetMeasure(0);
  // Add returns a more general type; the cast holds because the ClassInfo passed in names the same
  // class.
  auto* range =
      static_cast<TplxRangeHighlight*>(amount->Highlights()->Add(&TplxRangeHighlight::ClassInfo));
  range->Range().SetLowRange(1000);
  // Far above any amount in the data, whose grand total is about one million, so only the lower
  // limit of 1,000 decides.
  range->Range().SetHighRange(1e12);
  range->Style()->SetFillColor(plat::gfx::RGB(255, 128, 128));
  range->Style()->SetTextColor(plat::gfx::RGB(0, 0, 255));
  range->Style()->SetGradientColor(plat::gfx::RGB(255, 255, 0));
  range->Style()->SetGradientDirection(tgdHorizontal);
  auto* icons = static_cast<TplxContinuousHighlight*>(
      amount->Highlights()->Add(&TplxContinuousHighlight::ClassInfo));
  icons->SetKind(chkIconSet);
  icons->SetShowCellValue(false);
  TGrid g(*t.slice);
  auto report = MakeCubeReport(g.provider, kCaption, kDescription);
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const auto& page = report->Prepared().Pages[0];
  const plat::gfx::Bitmap image = plat::report::PageImage(report->Prepared(), 0);
  const std::string html = t.dir + "rules.html";
  plx_pivot_test::WriteFile(html, Html(*report, kCaption));
  std::vector<std::string> reader{"html", "--file", html, "--screenshot",
                                  std::string(PLX_REPORT_ARTIFACTS) + "/rules.png"};
  // Counted so that the test can't pass without having met each sort of cell; the checks after the
  // loop require all three to be above zero.
  int salmon = 0, plain = 0, totals = 0;
  for (std::size_t i = 0; i < page.Objects.size(); ++i) {
    const PageObject& o = page.Objects[i];
    if (o.Kind != ObjectKind::Data) continue;
    if (o.Total) {
      // Rules apply to ordinary cells only: totals keep their text.
      EXPECT_EQ(o.Picture, nullptr);
      if (!o.Lines.empty()) ++totals;
      continue;
    }
    if (o.Picture == nullptr) continue;  // an empty cell
    EXPECT_TRUE(o.Lines.empty()) << "the icon rule hides the text";
    // The cells are told apart by the fill they were given, not by their value, and the text
    // colour and right edge must then agree with that fill.
    const bool high = o.Fill == plat::gfx::RGB(255, 128, 128);
    high ? ++salmon : ++plain;
    EXPECT_EQ(o.TextColor, high ? plat::gfx::RGB(0, 0, 255) : plat::gfx::clBlack);
    // The salmon cells run into yellow at their right edge.
    const plat::gfx::Color right = o.Picture->Pixel(o.Picture->Width() - 1, 0);
    EXPECT_EQ(right, high ? plat::gfx::RGB(255, 255, 0) : plat::gfx::clWhite) << std::hex << right;
    // The icon, on the cell's fill, at its left edge: the page image and the
    // browser show the picture the rules drew.
    int px = -1, py = -1;
    // Scans row by row through the first 16 columns for a pixel that differs from the cell's fill.
    // Both loops also test px, so they stop together at the first one found.
    for (int y = 0; y < o.Picture->Height() && px < 0; ++y)
      for (int x = 0; x < 16 && x < o.Picture->Width() && px < 0; ++x)
        if (o.Picture->Pixel(x, y) != o.Fill) px = x, py = y;
    ASSERT_GE(px, 0) << "no icon drawn" << o.Picture->Width() << "x" << o.Picture->Height();
    // The picture lies one pixel inside the cell's bounds, so its pixel has to be shifted to page
    // coordinates: with Bounds.X at 100.4 and px at 3, X is 101 + 3 = 104.
    const int X = static_cast<int>(std::round(o.Bounds.X + 1)) + px,
              Y = static_cast<int>(std::round(o.Bounds.Y + 1)) + py;
    EXPECT_EQ(image.Pixel(X, Y), o.Picture->Pixel(px, py));
    // This cell is already counted above, so the first two cells with a picture are probed in the
    // browser; all of them are checked in the page image.
    if (salmon + plain <= 2) {
      // Six hex digits and the closing zero take seven bytes, as each colour part is at most 255
      // and fills two digits.
      char colour[8];
      const plat::gfx::Color c = o.Picture->Pixel(px, py);
      std::snprintf(colour, sizeof colour, "%02x%02x%02x", plat::gfx::GetRValue(c),
                    plat::gfx::GetGValue(c), plat::gfx::GetBValue(c));
      reader.push_back("--probe");
      reader.push_back(std::to_string(X) + "," + std::to_string(Y) + "," + colour);
    }
  }
  EXPECT_GT(salmon, 0);
  EXPECT_GT(plain, 0);
  EXPECT_GT(totals, 0);
  // Runs after the loop because the probes are collected there; one browser run then checks them
  // all.
  const TRun run = RunReader(reader);
  ASSERT_EQ(run.Code, 0) << run.Output;
}

TEST(CubeReport, AnEmptyCubeStillGivesItsPage) {
  // An empty list of sales replaces the default data. Preparing must still succeed and yield a
  // page with the description and the closing line, since export_test.cpp expects ExportPdf to
  // throw for a report that has no pages.
  TSalesPivot t(std::vector<TSale>{});
  TGrid g(*t.slice);
  auto report = MakeCubeReport(g.provider, "Empty", "No rows");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  const std::vector<std::string> pages = PdfPages(WritePdf(t, *report, "empty.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("No rows"), std::string::npos);
  EXPECT_TRUE(std::regex_search(pages[0], std::regex(R"(Empty\s+-\s+VELM Reports)")));
}

}  // namespace
