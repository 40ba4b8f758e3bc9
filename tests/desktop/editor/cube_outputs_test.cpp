// The cube editor's files read back by outside readers: the spreadsheet by
// odfpy, the Word and HTML documents in headless Chromium, XML for Analysis
// by lxml (each against a GROUP BY of the fact table), the PDF by poppler.
// Every file is picked in the real save dialog.

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <regex>

#include "desktop/app/progress_form.h"
#include "platform/rtl/call_limits.h"
#include "tests/desktop/editor/outputs_fixture.h"
#include "tests/views/grid/report_test_support.h"
#include "views/grid/pivot_grid.h"

namespace {

using plat::widgets::testing::AcceptFileName;
using plat::widgets::testing::control;
using plat::widgets::testing::onDialog;
using plat::widgets::testing::TMessageCapture;
using plat::widgets::testing::UnexpectedModals;
using plx_pivot_test::Lines;
using plx_pivot_test::RunPython;
using plx_pivot_test::TRun;
using plx_report_test::PdfInfoField;
using plx_report_test::PdfPages;
using plx_report_test::Quoted;
using plx_report_test::RunCommand;
using plxtest::OutputsTest;

// The next save dialog is answered with a name typed into it; its filter
// and default suffix are recorded.
struct TPicked {
  QString Filter;
  QString Suffix;
};
void PickFile(const std::string& AName, TPicked* APicked = nullptr) {
  onDialog("SaveFile", [AName, APicked](QDialog& ADialog) {
    auto& files = dynamic_cast<QFileDialog&>(ADialog);
    if (APicked != nullptr) *APicked = {files.nameFilters().join(";;"), files.defaultSuffix()};
    AcceptFileName(ADialog, QString::fromStdString(AName));
  });
}

TEST_F(OutputsTest, EachGridExportReadsBackAsTheGroupBy) {
  struct TCase {
    const char* Action;
    const char* Typed;    // the name typed into the dialog
    const char* Written;  // the file that results
    const char* Filter;
    const char* Suffix;
    std::vector<std::string> Reader;
  };
  const std::string db = Pivot->file;
  const views::grid::PivotGrid grid(*Pivot->slice);
  const TCase cases[] = {
      {"actExportToExcel",
       "pivot",
       "pivot.ods",
       "Open Document Spreadsheet (*.ods)",
       "ods",
       {"ods", "--header-rows", std::to_string(grid.HeaderRows()), "--header-cols",
        std::to_string(grid.HeaderCols())}},
      {"actExcportToWord",
       "pivot.doc",
       "pivot.doc",
       "Word Html (*.doc *.docx)",
       "doc",
       {"html", "--format", "excel"}},
      // A name without extension gets the dialog's.
      {"actExportToHTML",
       "pivot",
       "pivot.html",
       "HTML Files (*.html)",
       "html",
       {"html", "--screenshot", Pivot->dir + "html.png"}},
      {"actExportToXML", "pivot.xml", "pivot.xml", "XML Files (*.xml)", "xml", {"xmla"}},
  };
  TMessageCapture messages;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Action);
    TPicked picked;
    PickFile(Pivot->dir + c.Typed, &picked);
    Trigger(c.Action);
    EXPECT_EQ(picked.Filter.toStdString(), c.Filter);
    EXPECT_EQ(picked.Suffix.toStdString(), c.Suffix);
    const std::string file = Pivot->dir + c.Written;
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
    std::string read = file;
    if (std::string(c.Written).ends_with(".doc")) {
      // HTML under a Word document's name: the browser reads it as a page.
      read = file + ".html";
      ASSERT_TRUE(QFile::copy(QString::fromStdString(file), QString::fromStdString(read)));
    }
    std::vector<std::string> args = {c.Reader[0], "--db", db, "--file", read};
    args.insert(args.end(), c.Reader.begin() + 1, c.Reader.end());
    const TRun run = RunPython("read_exports.py", args);
    EXPECT_EQ(run.Code, 0) << run.Output;
  }
  EXPECT_TRUE(messages.Messages().empty());
  EXPECT_TRUE(UnexpectedModals().empty());
  // The spreadsheet names its maker and language.
  const TRun meta =
      RunCommand("/usr/bin/python3 -c " +
                 Quoted("import sys; from odf.opendocument import load; from odf import dc, meta;"
                        "d = load(sys.argv[1]);"
                        "print(d.meta.getElementsByType(dc.Creator)[0], "
                        "d.meta.getElementsByType(meta.InitialCreator)[0], "
                        "d.meta.getElementsByType(dc.Language)[0])") +
                 " " + Quoted(Pivot->dir + "pivot.ods"));
  EXPECT_EQ(meta.Output, "KaldrosBuilder KaldrosBuilder en\n");
}

// An existing file is replaced only after a Yes; a No brings the dialog
// back and leaves the file as it was.
TEST_F(OutputsTest, AnExistingFileIsReplacedOnlyAfterAYes) {
  const std::string file = Pivot->dir + "old.xml";
  WriteFile(file, "old");
  const std::string question =
      "The file \"" + file + "\" already exists.\r\nDo you want to replace it?";
  {
    TMessageCapture messages({plat::widgets::mrNo});
    PickFile(file);
    bool again = false;
    onDialog("SaveFile", [&again](QDialog& ADialog) {
      again = true;
      ADialog.reject();
    });
    Trigger("actExportToXML");
    EXPECT_TRUE(again);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(ReadFile(file), "old");
  }
  TMessageCapture messages({plat::widgets::mrYes});
  PickFile(file);
  Trigger("actExportToXML");
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{question});
  const TRun run = RunPython("read_exports.py", {"xmla", "--db", Pivot->file, "--file", file});
  EXPECT_EQ(run.Code, 0) << run.Output;
  EXPECT_TRUE(UnexpectedModals().empty());
}

// A name holding '*' or '?' is a pattern: the dialog comes back listing
// the files that match it, and no file of that name is written.
TEST_F(OutputsTest, ANameWithWildcardsFiltersTheDialog) {
  for (const char* pattern : {"*.html", "pivot?.html", "*"}) {
    SCOPED_TRACE(pattern);
    PickFile(Pivot->dir + pattern);
    QString shown;
    onDialog("SaveFile", [&shown](QDialog& ADialog) {
      shown = dynamic_cast<QFileDialog&>(ADialog).selectedNameFilter();
      ADialog.reject();
    });
    TMessageCapture messages;
    Trigger("actExportToHTML");
    // A bare "*" gets the dialog's extension, as any name without one.
    EXPECT_EQ(shown.toStdString(), std::string(pattern) == "*" ? "*.html" : pattern);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_TRUE(Files().isEmpty()) << Files().join(",").toStdString();
  }
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(OutputsTest, ACancelledSaveDialogWritesNothing) {
  for (const char* action : {"actExportToExcel", "actExcportToWord", "actExportToHTML",
                             "actExportToXML", "actExportToPdf"}) {
    SCOPED_TRACE(action);
    bool asked = false;
    onDialog("SaveFile", [&asked](QDialog& ADialog) {
      asked = true;
      ADialog.reject();
    });
    const std::string layout = Layout();
    Trigger(action);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Layout(), layout);
    EXPECT_TRUE(Files().isEmpty()) << Files().join(",").toStdString();
  }
  EXPECT_TRUE(UnexpectedModals().empty());
}

// A name in a folder that is not there is refused in words the user reads,
// and the dialog comes back for another name; no folder is made.
TEST_F(OutputsTest, ANameInAMissingFolderIsRefusedAndTheDialogAsksAgain) {
  const std::string missing = Pivot->dir + "no such folder";
  const std::string file = Pivot->dir + "pivot.xml";
  int asked = 0;
  onDialog("SaveFile", [&](QDialog& ADialog) {
    ++asked;
    AcceptFileName(ADialog, QString::fromStdString(missing + "/pivot.xml"));
  });
  onDialog("SaveFile", [&](QDialog& ADialog) {
    ++asked;
    AcceptFileName(ADialog, QString::fromStdString(file));
  });
  TMessageCapture messages;
  Trigger("actExportToXML");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(messages.Texts(),
            std::vector<std::string>{"The folder \"" + missing + "\" does not exist."});
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));
  const TRun run = RunPython("read_exports.py", {"xmla", "--db", Pivot->file, "--file", file});
  EXPECT_EQ(run.Code, 0) << run.Output;
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(OutputsTest, APdfFileNamesTheCubeAndNumbersEveryPage) {
  // Enough customers for several pages.
  Pivot.reset();
  plx_report_test::TLongPivot longPivot(150, 2);
  Outputs->SetSlice(longPivot.t.slice.get(), &Info);
  const std::string file = longPivot.t.dir + "cube";
  PickFile(file);
  Trigger("actExportToPdf");
  const std::string pdf = file + ".pdf";
  const TRun info = RunCommand("pdfinfo -enc UTF-8 " + Quoted(pdf));
  ASSERT_EQ(info.Code, 0) << info.Output;
  EXPECT_EQ(PdfInfoField(info.Output, "Author"), "KaldrosBuilder");
  EXPECT_EQ(PdfInfoField(info.Output, "Title"), "Sales");
  EXPECT_EQ(PdfInfoField(info.Output, "Subject"), "Bob's \"best\" cube");
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_GT(pages.size(), 2u);
  // The description in the header, as it stands.
  EXPECT_NE(pages[0].find("Bob's \"best\" cube"), std::string::npos) << pages[0];
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_TRUE(std::regex_search(
        pages[i], std::regex(R"(Sales\s+-\s+VELM Reports\s+)" + std::to_string(i + 1) + R"(\s*$)")))
        << pages[i].substr(pages[i].size() > 300 ? pages[i].size() - 300 : 0);
  }
  // The first page as a picture, for a person to look at.
  EXPECT_EQ(RunCommand("pdftoppm -png -r 60 -f 1 -l 1 " + Quoted(pdf) + " " +
                       Quoted(std::string(PLX_DESKTOP_ARTIFACTS) + "/cube-pdf"))
                .Code,
            0);
  Outputs->SetSlice(nullptr, nullptr);
}

// A command's work runs once its dialog has gone, under the progress window
// with its Cancel: no step of it runs outside that window (the PDF command
// asks for the name before it lays the report out), the window is modal
// while it runs, and the windows take their messages. Cancel leaves the
// file that was there as it was and no temporary file (print: no preview);
// run to its end, a grid export writes what its exporter writes.
TEST_F(OutputsTest, AnExportRunsUnderTheProgressWindowWhoseCancelLeavesTheOldFile) {
  TProgressForm& progress = Outputs->Progress();
  progress.StepIntervalMs = 0;
  struct TCase {
    const char* Action;
    const char* Name;
    const views::grid::GridExporter* Exporter;  // what a whole export equals
  };
  const TCase cases[] = {
      {"actExportToExcel", "out.ods", &Outputs->plxODSExport1},
      {"actExcportToWord", "out.doc", &Outputs->plxHTMLExport1},
      {"actExportToHTML", "out.html", &Outputs->plxHTMLExport1},
      {"actExportToXML", "out.xml", &Outputs->plxXMLExport1},
      {"actExportToPdf", "out.pdf", nullptr},
      {"actPrint", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    for (const bool cancel : {true, false}) {
      SCOPED_TRACE(std::string(c.Action) + (cancel ? " cancelled" : " whole"));
      if (!cancel && c.Exporter == nullptr) continue;
      const std::string file = c.Name != nullptr ? Pivot->dir + c.Name : std::string();
      if (!file.empty()) {
        WriteFile(file, "old");
        PickFile(file);
      }
      // The existing file is replaced after a Yes.
      TMessageCapture messages({plat::widgets::mrYes});
      bool seen = false, dialogUp = false, modal = false;
      QTimer look;
      QObject::connect(&look, &QTimer::timeout, [&] {
        if (!progress.isVisible() || seen) return;
        seen = true;
        for (QWidget* w : QApplication::topLevelWidgets())
          dialogUp = dialogUp || (qobject_cast<QFileDialog*>(w) != nullptr && w->isVisible());
        modal = QApplication::activeModalWidget() == &progress;
        if (cancel) QTest::mouseClick(control<QPushButton>(&progress, "btnCancel"), Qt::LeftButton);
      });
      look.start(0);
      int outside = 0;
      {
        plat::CallLimits watch;
        watch.OnStep = [&outside] { ++outside; };
        const plat::CallScope call(std::move(watch));
        Trigger(c.Action);
      }
      look.stop();
      EXPECT_TRUE(seen) << "the progress window was shown";
      EXPECT_FALSE(dialogUp) << "the save dialog was gone";
      EXPECT_TRUE(modal);
      EXPECT_EQ(outside, 0) << "steps of the work outside the progress window";
      EXPECT_FALSE(progress.isVisible());
      EXPECT_TRUE(UnexpectedModals().empty()) << UnexpectedModals().front();
      if (file.empty()) continue;
      EXPECT_EQ(Files(), QStringList{QString::fromLatin1(c.Name)});
      if (cancel) {
        EXPECT_EQ(ReadFile(file), "old");
      } else {
        const views::grid::PivotGrid grid(*Pivot->slice);
        const std::string direct =
            views::grid::ExportToFile(*c.Exporter, grid, Pivot->dir + "direct");
        EXPECT_EQ(ReadFile(file), ReadFile(direct));
        QFile::remove(QString::fromStdString(direct));
      }
      QFile::remove(QString::fromStdString(file));
    }
  }
}

TEST_F(OutputsTest, AboutAndHelpShowTheirBoxes) {
  TMessageCapture messages;
  Trigger("actAbout");
  Trigger("actHelp");
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{"Ostrel Business Intellegence Reporting Tool", ""}));
}

}  // namespace
