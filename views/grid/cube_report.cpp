/*
 * Builds the printable template of a pivot grid band by band, then fills in its texts. Each text
 * travels by name: MakeCubeReport declares two variables, SetCubeReportVariables gives them
 * values, and the script copies them into the memos through the handlers named in BeforePrint.
 * Renaming a memo, variable or handler therefore means changing its string everywhere it occurs,
 * as the compiler checks none of them. The form decides which band carries the closing line, so
 * Memo4 exists once in a template.
 */
#include "views/grid/cube_report.h"

#include "platform/gfx/color.h"

using namespace plat::report;

namespace views::grid {

namespace {

// The main block at the end is empty, so the script does its work only in the three procedures,
// each reached through the BeforePrint of its memo.
constexpr const char* kScript =
    "procedure Memo2OnBeforePrint(Sender: TReportMemo);\n"
    "begin\n"
    "  Memo2.Text := CubeCaption;\n"
    "end;\n"
    "\n"
    "procedure Memo3OnBeforePrint(Sender: TReportMemo);\n"
    "begin\n"
    "  Memo3.Text := CubeDescription;\n"
    "end;\n"
    "\n"
    "procedure Memo4OnBeforePrint(Sender: TReportMemo);\n"
    "begin\n"
    "  Memo4.Text := CubeCaption + '  -  VELM Reports';\n"
    "end;\n"
    "\n"
    "begin\n"
    "end.\n";

plat::gfx::Font FontOf(const char* name, int pixels, plat::gfx::FontStyles style,
                       plat::gfx::Color color = plat::gfx::clBlack) {
  plat::gfx::Font font;
  font.SetName(name);
  // Callers give a positive size; it is stored negated, so 29 becomes a height of -29.
  font.SetHeight(-pixels);
  font.SetStyle(style);
  font.SetColor(color);
  return font;
}

// The line of the caption and "  -  VELM Reports", as wide as its text.
void AddLine(Band& band) {
  Memo& memo = band.Add<Memo>("Memo4");
  memo.Height = band.Height;
  memo.Font =
      FontOf("Arial Narrow", 11, plat::gfx::fsBold | plat::gfx::fsItalic, plat::gfx::clSilver);
  memo.FitWidth = true;
  memo.VertAlign = VAlign::Center;
  memo.Text = "Pellandrix Reports";
  memo.BeforePrint = "Memo4OnBeforePrint";
}

}  // namespace

std::unique_ptr<Report> MakeCubeReport(const GridProvider& grid, std::string_view caption,
                                       std::string_view description, CubeReportForm form) {
  auto report = std::make_unique<Report>();
  report->AddVariable("CubeCaption", "Passing");
  report->AddVariable("CubeDescription", "Passing");
  report->SetScript(kScript);

  report->AddBand(BandKind::ReportTitle, "ReportTitle1", 20.6);

  Band& header = report->AddBand(BandKind::Header, "Header1", 64.3);
  Memo& title = header.Add<Memo>("Memo2");
  title.Align = ObjectAlign::Client;
  title.Font = FontOf("Tahoma", 29, 0);
  title.Fill = plat::gfx::clBtnFace;
  title.HorzAlign = HAlign::Center;
  title.VertAlign = VAlign::Center;
  title.Grow = true;
  title.Text = "[CubeCaption]";
  title.BeforePrint = "Memo2OnBeforePrint";
  Memo& subtitle = header.Add<Memo>("Memo3");
  subtitle.Align = ObjectAlign::Bottom;
  // With 24.8 taken at the bottom, the client-aligned title has 39.5 of the header's 64.3 before
  // either memo grows.
  subtitle.Height = 24.8;
  subtitle.Font = FontOf("Tahoma", 19, plat::gfx::fsItalic);
  subtitle.Fill = plat::gfx::RGB(0xE3, 0xE3, 0xE3);
  subtitle.HorzAlign = HAlign::Center;
  subtitle.VertAlign = VAlign::Center;
  subtitle.Grow = true;
  subtitle.Text = "[CubeDescription]";
  subtitle.BeforePrint = "Memo3OnBeforePrint";

  Band& data = report->AddBand(BandKind::MasterData, "MasterData1", 78.2);
  // A count of one makes the band, and the grid in it, print a single time.
  data.RecordCount = 1;
  data.KeepTogether = true;
  CrossView& cross = data.Add<CrossView>("TplxpCross1");
  // Stores the address, not a copy of the grid.
  cross.Provider = &grid;
  cross.Font = FontOf("Tahoma", 11, 0);

  if (form == CubeReportForm::Service) {
    AddLine(report->AddBand(BandKind::ReportSummary, "ReportSummary1", 26.5));
  } else {
    data.ChildBand = &report->AddBand(BandKind::Child, "Child1", 18.9);
    Band& footer = report->AddBand(BandKind::PageFooter, "PageFooter1", 26.5);
    AddLine(footer);
    Memo& page = footer.Add<Memo>("Memo5");
    page.Align = ObjectAlign::Right;
    page.Width = 94.5;
    page.Height = footer.Height;
    page.Font = FontOf("Tahoma", 11, 0);
    page.HorzAlign = HAlign::Right;
    page.VertAlign = VAlign::Center;
    page.Text = "[Page#]";
  }
  // Comes after the AddVariable calls, which declare the two names. A caller can repeat this step
  // to give the same template other texts.
  SetCubeReportVariables(*report, caption, description);
  return report;
}

void SetCubeReportVariables(Report& report, std::string_view caption,
                            std::string_view description) {
  report.SetVariable("CubeCaption", QuotedString(caption));
  report.SetVariable("CubeDescription", QuotedString(description));
}

}  // namespace views::grid
