// Templates of memos prepared into pages: variables evaluated by the script
// engine, bracketed names and page numbers, before-print procedures, memos
// that grow, fit and align, bands that move to the next page, and the
// preparations that fail.

#include "platform/report/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace plat::report;

Memo& AddMemo(Band& ABand, const std::string& AName, const std::string& AText,
              ObjectAlign AAlign = ObjectAlign::Top, double AHeight = 20) {
  Memo& memo = ABand.Add<Memo>(AName);
  memo.Text = AText;
  memo.Align = AAlign;
  memo.Width = 200;
  memo.Height = AHeight;
  memo.Font.SetName("Tahoma");
  memo.Font.SetHeight(-13);
  return memo;
}

const PageObject* Find(const Report& AReport, const std::string& AName, std::size_t APage = 0) {
  if (APage >= AReport.Prepared().Pages.size()) return nullptr;
  for (const PageObject& o : AReport.Prepared().Pages[APage].Objects)
    if (o.Name == AName) return &o;
  return nullptr;
}

std::vector<std::string> LinesOf(const Report& AReport, const std::string& AName,
                                 std::size_t APage = 0) {
  const PageObject* o = Find(AReport, AName, APage);
  return o == nullptr ? std::vector<std::string>{"<none>"} : o->Lines;
}

TEST(Report, VariablesAreExpressionsAndQuotedStringsPrintThemselves) {
  // Each case: a variable's expression and the lines a memo showing it
  // prints. Quoted strings hold quotes, line breaks, non-ASCII letters,
  // brackets and text that would close the expression's frame.
  struct TCase {
    std::string Expression;
    std::vector<std::string> Lines;
  };
  const std::string breakout = "'); end; function X: Integer; begin Result := 1; end; //";
  const TCase cases[] = {
      {"'Sales'", {"Sales"}},
      {QuotedString("O'Brien's \"data\""), {"O'Brien's \"data\""}},
      {QuotedString("two\r\nlines\n"), {"two", "lines", ""}},
      {QuotedString("Z\xC3\xBCrich"), {"Z\xC3\xBCrich"}},
      {QuotedString("[Page#] [Other]"), {"[Page#] [Other]"}},
      {QuotedString(breakout), {breakout}},
      {QuotedString(""), {""}},
      {"", {""}},
      {"1 + 2", {"3"}},
      {"Other + '!'", {"other!"}},
      {"UpperCase(Other)", {"OTHER"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expression);
    Report report;
    report.SetVariable("Value", c.Expression);
    report.AddVariable("Other", "Passing");
    report.SetVariable("other", "'other'");
    Band& band = report.AddBand(BandKind::ReportTitle, "Title", 20);
    Memo& memo = AddMemo(band, "M1", "[Value]");
    memo.Grow = true;
    ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
    EXPECT_EQ(LinesOf(report, "M1"), c.Lines);
  }
  EXPECT_EQ(QuotedString("a'b\tc"), "'a''b'#9'c'");
}

TEST(Report, TextsArePrintable) {
  // What no output can show becomes a mark; line breaks stay, tabs become
  // blanks.
  const std::string mark = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"Z\xC3\xBCrich\r\nline", "Z\xC3\xBCrich\r\nline"},
      {"a\tb", "a b"},
      {std::string("a\0b\x01\x7F", 5), "a" + mark + "b" + mark + mark},
      {"\xC2\x85", mark},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", mark + mark},
      {"bad \xFF", "bad " + mark},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown);
}

TEST(Report, MemosShowVariablesAndTheirPageNumber) {
  // Three records of a band that fills half a page: two pages, each with
  // its number in the footer; text in brackets that names nothing stays.
  Report report;
  report.SetVariable("Title", "'Sales'");
  Band& data = report.AddBand(BandKind::MasterData, "Data", 400);
  data.RecordCount = 3;
  AddMemo(data, "M1", "[Title] [not a name] [1] [");
  Band& footer = report.AddBand(BandKind::PageFooter, "Footer", 30);
  AddMemo(footer, "F1", "Page [Page#] of [Title]", ObjectAlign::Client);
  ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
  ASSERT_EQ(report.Prepared().Pages.size(), 2u);
  EXPECT_EQ(LinesOf(report, "M1"), std::vector<std::string>{"Sales [not a name] [1] ["});
  EXPECT_EQ(LinesOf(report, "F1", 0), std::vector<std::string>{"Page 1 of Sales"});
  EXPECT_EQ(LinesOf(report, "F1", 1), std::vector<std::string>{"Page 2 of Sales"});
  // The footer at the foot of each page, the records above it.
  for (std::size_t p = 0; p < 2; ++p) {
    const double bottom = 1056 - 10 * kPixelsPerMm;
    EXPECT_NEAR(Find(report, "F1", p)->Bounds.Bottom(), bottom, 1e-6);
    for (const PageObject& o : report.Prepared().Pages[p].Objects)
      if (o.Name == "M1") {
        EXPECT_LE(o.Bounds.Y + 400, bottom - 30 + 1e-6);
      }
  }
}

TEST(Report, BeforePrintProceduresSeeAndSetTheText) {
  // The procedure gets the expanded text and may change it; what it sets
  // is printed as it is. A procedure without a parameter reaches memos by
  // name.
  Report report;
  report.SetVariable("Title", "'Sales'");
  report.SetScript(
      "procedure M1BeforePrint(Sender: TReportMemo);\n"
      "begin\n"
      "  Sender.Text := '<' + Sender.Text + '> [Page#] [Title]';\n"
      "end;\n"
      "procedure M2BeforePrint;\n"
      "begin\n"
      "  M2.Text := M2.Text + ', ' + Title;\n"
      "end;\n");
  Band& band = report.AddBand(BandKind::ReportTitle, "Title", 40);
  AddMemo(band, "M1", "[Title]").BeforePrint = "M1BeforePrint";
  AddMemo(band, "M2", "Page [Page#]").BeforePrint = "m2beforeprint";
  ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
  EXPECT_EQ(LinesOf(report, "M1"), std::vector<std::string>{"<Sales> [Page#] [Title]"});
  EXPECT_EQ(LinesOf(report, "M2"), std::vector<std::string>{"Page 1, Sales"});
}

TEST(Report, MemosGrowFitAndAlign) {
  Report report;
  Band& band = report.AddBand(BandKind::ReportTitle, "Title", 60);
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
  Memo& top = AddMemo(band, "Top", words);
  top.Align = ObjectAlign::None;
  top.Grow = true;
  AddMemo(band, "Bottom", "at the foot", ObjectAlign::Bottom);
  Memo& fixed = AddMemo(band, "Fixed", words, ObjectAlign::None);
  fixed.Left = 300;
  Memo& cut = AddMemo(band, "Cut", words, ObjectAlign::None);
  cut.Left = 520;
  cut.WordWrap = false;
  cut.HorzAlign = HAlign::Right;
  Memo& fit = AddMemo(band, "Fit", "fitted", ObjectAlign::None);
  fit.Top = 30;
  fit.Left = 300;
  fit.FitWidth = true;
  Band& next = report.AddBand(BandKind::Header, "Next", 20);
  AddMemo(next, "After", "after");
  ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();

  const PageObject& t = *Find(report, "Top");
  const PageObject& b = *Find(report, "Bottom");
  // Broken at words into the memo's width; the memo and its band grow,
  // the bottom memo stays at the band's foot and the next band follows.
  ASSERT_GE(t.Lines.size(), 3u);
  for (std::size_t i = 0; i < t.Lines.size(); ++i) {
    EXPECT_LE(t.LineWidths[i], 200 - 2 * t.Padding);
    EXPECT_NE(t.Lines[i].back(), ' ');
  }
  EXPECT_NEAR(t.Bounds.Height, t.Lines.size() * t.LineHeight + 2 * t.Padding, 1e-6);
  // It keeps the 20 pixels it had below the grown memo.
  EXPECT_NEAR(b.Bounds.Y, t.Bounds.Bottom() + 20, 1e-6);
  EXPECT_NEAR(Find(report, "After")->Bounds.Y, b.Bounds.Bottom(), 1e-6);
  // A memo that does not grow keeps the lines that fit; one that does not
  // wrap cuts its line; a fitted memo is as wide as its text.
  EXPECT_EQ(Find(report, "Fixed")->Lines.size(), 1u);
  EXPECT_EQ(Find(report, "Fixed")->Bounds.Height, 20);
  const PageObject& c = *Find(report, "Cut");
  ASSERT_EQ(c.Lines.size(), 1u);
  EXPECT_EQ(c.Lines[0].substr(c.Lines[0].size() - 3), "\xE2\x80\xA6");
  EXPECT_LE(c.LineWidths[0], 200 - 2 * c.Padding);
  EXPECT_NEAR(c.LineX(0) + c.LineWidths[0], c.Bounds.Right() - c.Padding, 1e-6);
  const PageObject& f = *Find(report, "Fit");
  EXPECT_GT(f.LineWidths[0], 10);
  EXPECT_NEAR(f.Bounds.Width, std::ceil(f.LineWidths[0] + 2 * f.Padding), 1e-6);
}

TEST(Report, ABandThatDoesNotFitStartsTheNextPage) {
  // Three bands of 400 pixels in about 980: the third on page two; the
  // report summary after them.
  Report report;
  for (int i = 1; i <= 3; ++i)
    AddMemo(report.AddBand(BandKind::Header, "H" + std::to_string(i), 400), "M" + std::to_string(i),
            "band " + std::to_string(i));
  AddMemo(report.AddBand(BandKind::ReportSummary, "S", 20), "End", "end");
  ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
  ASSERT_EQ(report.Prepared().Pages.size(), 2u);
  EXPECT_NE(Find(report, "M2", 0), nullptr);
  EXPECT_NEAR(Find(report, "M3", 1)->Bounds.Y, 10 * kPixelsPerMm, 1e-6);
  EXPECT_NEAR(Find(report, "End", 1)->Bounds.Y, 10 * kPixelsPerMm + 400, 1e-6);
}

TEST(Report, ABandTallerThanAPageGoesOnOverTheNextPages) {
  // 150 lines of about 15 pixels: over three pages, every line once and in
  // order, nothing below a page's footer; the summary after the last line.
  std::string text;
  std::vector<std::string> expected;
  for (int i = 1; i <= 150; ++i) {
    expected.push_back("line " + std::to_string(i));
    text += (i > 1 ? "\n" : "") + expected.back();
  }
  Report report;
  Memo& memo = AddMemo(report.AddBand(BandKind::Header, "H", 20), "Long", text);
  memo.Grow = true;
  memo.Fill = plat::gfx::clSilver;
  AddMemo(report.AddBand(BandKind::PageFooter, "F", 20), "Foot", "[Page#]");
  AddMemo(report.AddBand(BandKind::ReportSummary, "S", 20), "End", "end");
  ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
  const auto& pages = report.Prepared().Pages;
  ASSERT_GE(pages.size(), 3u);
  std::vector<std::string> lines;
  const double limit = 1056 - 10 * kPixelsPerMm - 20;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const PageObject* part = Find(report, "Long", p);
    ASSERT_NE(part, nullptr);
    EXPECT_LE(part->Bounds.Bottom(), limit + 1e-6);
    EXPECT_LE(part->TextTop + part->Lines.size() * part->LineHeight, part->Bounds.Height + 1e-6);
    lines.insert(lines.end(), part->Lines.begin(), part->Lines.end());
  }
  EXPECT_EQ(lines, expected);
  EXPECT_NEAR(Find(report, "End", pages.size() - 1)->Bounds.Y,
              Find(report, "Long", pages.size() - 1)->Bounds.Bottom(), 1e-6);

  // A line taller than a page prints cut on a page of its own.
  memo.Text = "ii\nil";
  memo.Font.SetHeight(-1100);
  ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
  EXPECT_EQ(LinesOf(report, "Long", 0), std::vector<std::string>{"ii"});
  EXPECT_EQ(LinesOf(report, "Long", 1), std::vector<std::string>{"il"});
}

TEST(Report, APreparationThatFailsSaysWhyAndLeavesNoPages) {
  struct TCase {
    const char* What;
    std::function<void(Report&, Memo&)> Break;
    std::string Message;
  };
  const TCase cases[] = {
      {"unterminated text", [](Report& r, Memo&) { r.SetVariable("Title", "'Sales"); },
       "Expression of variable Title: Line 1, column 1: Unterminated string"},
      {"not an expression",
       [](Report& r, Memo&) {
         r.SetVariable("Title",
                       "1); end; procedure P; begin end; function Q: Variant; begin "
                       "Result := (1");
       },
       "Expression of variable Title: not an expression"},
      {"a variable of itself", [](Report& r, Memo&) { r.SetVariable("Title", "Title + 'x'"); },
       "Variable Title refers to itself"},
      {"a failing expression", [](Report& r, Memo&) { r.SetVariable("Title", "1 div 0"); },
       "Expression of variable Title: "},
      {"unknown variable", [](Report&, Memo& m) { m.Text = "[Nope]"; },
       "Unknown variable [Nope] in M1"},
      {"unknown procedure", [](Report&, Memo& m) { m.BeforePrint = "Missing"; },
       "M1: unknown procedure Missing"},
      {"script that does not compile",
       [](Report& r, Memo&) { r.SetScript("procedure P;\nbegin\n  x := ;\nend;\n"); },
       "Script: Line 3"},
      {"procedure that fails",
       [](Report& r, Memo& m) {
         r.SetScript(
             "procedure P(Sender: TReportMemo);\nbegin\n  Sender.Text := "
             "IntToStr(StrToInt(Sender.Text));\nend;\n");
         m.BeforePrint = "P";
       },
       "M1: Line 3"},
      {"procedure that runs away",
       [](Report& r, Memo& m) {
         r.SetScript("procedure P;\nbegin\n  while True do ;\nend;\n");
         m.BeforePrint = "P";
       },
       "M1: "},
      {"two memos of one name", [](Report& r, Memo&) { AddMemo(*r.Bands()[0], "m1", "second"); },
       "Duplicate name \"m1\""},
      {"a memo named like a variable",
       [](Report& r, Memo&) { AddMemo(*r.Bands()[0], "TITLE", "second"); },
       "Duplicate name \"Title\""},
      {"a name that is no identifier", [](Report&, Memo& m) { m.Name = "M 1"; },
       "Invalid object name \"M 1\""},
      {"a cross view without a grid",
       [](Report& r, Memo&) { r.AddBand(BandKind::MasterData, "D", 20).Add<CrossView>("X"); },
       "Cross view X has no grid"},
      {"child bands in a loop",
       [](Report& r, Memo&) {
         Band& a = r.AddBand(BandKind::MasterData, "A", 20);
         Band& b = r.AddBand(BandKind::Child, "B", 20);
         a.ChildBand = &b;
         b.ChildBand = &a;
       },
       "The child bands form a loop"},
      {"a page without room", [](Report& r, Memo&) { r.Page().TopMm = 300; },
       "Invalid page format"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Report report;
    report.SetVariable("Title", "'Sales'");
    Memo& memo = AddMemo(report.AddBand(BandKind::ReportTitle, "T", 20), "M1", "[Title]");
    ASSERT_TRUE(report.Prepare()) << report.ErrorMessage();
    ASSERT_TRUE(report.IsPrepared());
    c.Break(report, memo);
    EXPECT_FALSE(report.Prepare());
    EXPECT_NE(report.ErrorMessage().find(c.Message), std::string::npos) << report.ErrorMessage();
    EXPECT_FALSE(report.IsPrepared());
  }
}

}  // namespace
