// The cube editor's windows with the real widgets: the report preview and
// its printing to a PDF file, the chart window and its tool bar, and the
// measure commands with the measure editor and the measures dialog.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include "desktop/editor/chart_form.h"
#include "desktop/editor/cube_measures_dlg.h"
#include "engine/slice/measures/measures_container.h"
#include "platform/widgets/report_preview.h"
#include "tests/desktop/editor/outputs_fixture.h"
#include "tests/desktop/forms/control_table.h"
#include "tests/views/grid/report_test_support.h"
#include "views/grid/pivot_grid.h"
#include "views/widgets/chart_view.h"
#include "views/widgets/measure_editor.h"

namespace {

using plat::widgets::TReportPreview;
using plat::widgets::testing::onDialog;
using plat::widgets::testing::UnexpectedModals;
using plat::widgets::testing::WaitUntil;
using plx_report_test::PdfInfoField;
using plx_report_test::PdfPages;
using plx_report_test::Quoted;
using plx_report_test::RunCommand;
using plxtest::control;
using plxtest::onModal;
using plxtest::OutputsTest;
using plxtest::TForm;
using views::widgets::TplxChartToolBar;
using views::widgets::TplxChartView;
using views::widgets::TplxMeasureEditor;

// Pictures saved under this folder are for a person to look at: no test compares them with a
// stored image.
const std::string kArtifacts = PLX_DESKTOP_ARTIFACTS;

// The next print dialog prints to a PDF file.
void PrintToPdf(QPrinter& APrinter, const std::string& AFile, bool* AAsked) {
  // The printer is set to PDF before the dialog opens, so accepting the dialog unchanged is enough
  // to print to AFile. This has to be called before the print command is triggered, and AAsked has
  // to outlive the dialog, because the handler writes through it.
  APrinter.setOutputFormat(QPrinter::PdfFormat);
  APrinter.setOutputFileName(QString::fromStdString(AFile));
  onDialog("PrintDialog", [AAsked](QDialog& ADialog) {
    *AAsked = true;
    ADialog.accept();
  });
}

// A failing pdfinfo is reported with EXPECT, since gtest's ASSERT macros cannot be used in a
// function that returns a value. If the Pages field holds no number, atoi gives 0, which then
// fails the caller's comparison.
int PdfPageCount(const std::string& AFile) {
  const plx_python::TRun info = RunCommand("pdfinfo " + Quoted(AFile));
  EXPECT_EQ(info.Code, 0) << info.Output;
  return std::atoi(PdfInfoField(info.Output, "Pages").c_str());
}

TEST_F(OutputsTest, ThePreviewShowsTheReportAndPrintsItToAPdfFile) {
  // The fixture's own pivot is dropped and a longer one takes its place, because the navigation
  // and footer checks need a report of several pages. longPivot is local to the test, so the
  // outputs are detached from its slice in the last line, before it is destroyed.
  Pivot.reset();
  plx_report_test::TLongPivot longPivot(150, 2);
  Outputs->SetSlice(longPivot.t.slice.get(), &Info);
  const std::string pdf = longPivot.t.dir + "printed.pdf";
  bool shown = false;
  bool asked = false;
  bool escaped = false;
  std::size_t pages = 0;
  // The handler is registered before the command is triggered, since the window is modal and is
  // worked while Trigger is still running. The flags and the page count are kept outside it so
  // they can be checked once the window has gone.
  onModal("ReportPreview", [&](TForm& AForm) {
    shown = true;
    auto& preview = dynamic_cast<TReportPreview&>(AForm);
    pages = preview.Pages().Pages.size();
    // The footer of every page: the cube's name, two blanks, a hyphen, two
    // blanks and the line's own text.
    for (std::size_t p = 0; p < pages; ++p) {
      const std::vector<std::string> texts = preview.Pages().Texts(p);
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Sales  -  VELM Reports"), texts.end()) << p;
    }
    EXPECT_EQ(control<QListWidget>(&preview, "lstThumbnails")->count(), int(pages));
    // A Letter page is 8.5 by 11 inches; at 96 pixels to the inch that gives 816 by 1056.
    EXPECT_EQ(preview.PageImage().size(), QSize(816, 1056));  // Letter at zoom 1
    preview.PageImage().save(QString::fromStdString(kArtifacts + "/preview-page1.png"));
    // The zoom stays inside its bounds however often it is pressed.
    QAction* zoomIn = control<QAction>(&preview, "actZoomIn");
    // Twenty presses are meant to run past the upper bound, and the forty below to go from there
    // past the lower one. The page width follows the zoom, cut to a whole pixel.
    for (int i = 0; i < 20; ++i) zoomIn->trigger();
    EXPECT_EQ(preview.Zoom(), TReportPreview::kMaxZoom);
    EXPECT_EQ(preview.PageImage().width(), int(816 * TReportPreview::kMaxZoom));
    for (int i = 0; i < 40; ++i) control<QAction>(&preview, "actZoomOut")->trigger();
    EXPECT_EQ(preview.Zoom(), TReportPreview::kMinZoom);
    // Pages by the navigator and by a text they hold.
    control<QAction>(&preview, "actLastPage")->trigger();
    // CurrentPage counts from zero, so the last page is pages - 1.
    EXPECT_EQ(preview.CurrentPage(), pages - 1);
    control<QAction>(&preview, "actFirstPage")->trigger();
    // The search starts from the first page, so finding the last of the 150 customers has to move
    // the preview. Started from the last page, the check below would pass even if the search did
    // nothing.
    control<QLineEdit>(&preview, "edtFind")->setText("customer 150");
    control<QAction>(&preview, "actFind")->trigger();
    EXPECT_EQ(preview.CurrentPage(), pages - 1);
    EXPECT_FALSE(preview.Find("no such text"));
    PrintToPdf(preview.Printer(), pdf, &asked);
    control<QAction>(&preview, "actPrint")->trigger();
    // Escape in the page closes the preview.
    QWidget* page = control<QWidget>(&preview, "sbxPage");
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    // The result is noted before the fallback: if Escape left the window up, Close still ends it
    // so that Trigger can return, and the test fails later on the flag.
    escaped = !preview.isVisible();
    if (!escaped) preview.Close();
  });
  Trigger("actPrint");
  // Without this check a preview that never opened would go unnoticed, because the expectations
  // inside the handler would simply not run.
  ASSERT_TRUE(shown);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(escaped);
  ASSERT_GT(pages, 2u);
  // The printed file must have as many pages as the preview counted, first by pdfinfo's figure and
  // then by the page texts read from the file.
  EXPECT_EQ(PdfPageCount(pdf), int(pages));
  const std::vector<std::string> texts = PdfPages(pdf);
  ASSERT_EQ(texts.size(), pages);
  EXPECT_EQ(RunCommand("pdftoppm -png -r 50 -f 1 -l 1 " + Quoted(pdf) + " " +
                       Quoted(kArtifacts + "/printed"))
                .Code,
            0);
  EXPECT_TRUE(UnexpectedModals().empty());
  Outputs->SetSlice(nullptr, nullptr);
}

TEST_F(OutputsTest, TheChartWindowKeepsFiveToolBarButtons) {
  bool shown = false;
  bool asked = false;
  const std::string pdf = Pivot->dir + "chart.pdf";
  onModal("ChartForm", [&](TForm& AForm) {
    shown = true;
    auto& form = dynamic_cast<TChartForm&>(AForm);
    // Each row gives a control's name, its class and its caption.
    plxtest::ExpectTable(form, "Chart",
                         {{"plChart", "views::widgets::TplxChartView", ""},
                          {"plxChartToolBar1", "views::widgets::TplxChartToolBar", ""},
                          {"pnlBottom", "QWidget", ""},
                          {"btnPrint", "QPushButton", "Print"},
                          {"btnClose", "QPushButton", "Close"}});
    TplxChartToolBar* bar = form.plxChartToolBar1;
    // The count is polled instead of read once, so the tool bar may settle after the window is
    // shown. The five buttons are number 3 and numbers 8 to 11, as the loop below checks one by
    // one.
    ASSERT_TRUE(WaitUntil([&] { return bar->VisibleButtonCount() == 5; }));
    for (int i = 0; i < TplxChartToolBar::kButtonCount; ++i)
      EXPECT_EQ(bar->Button(i)->isVisible(), i == 3 || (i >= 8 && i <= 11)) << i;
    TplxChartView* chart = form.plChart;
    // The slice's regions as categories, its years as series.
    EXPECT_EQ(chart->Data().Series.size(), 3u);
    EXPECT_FALSE(chart->Data().Categories.empty());
    form.grab().save(QString::fromStdString(kArtifacts + "/chart-window.png"));
    // Zoom within its bounds; the legend off draws another picture.
    for (int i = 0; i < 20; ++i) bar->Button(8)->trigger();
    EXPECT_EQ(chart->Zoom(), TplxChartView::kMaxZoom);
    bar->Button(10)->trigger();
    EXPECT_EQ(chart->Zoom(), 1);
    // This picture is taken after the zoom is back at 1, so the legend is the one setting changed
    // between the two pictures compared.
    const QImage withLegend = chart->Picture();
    bar->Button(11)->trigger();
    EXPECT_FALSE(chart->Style().ShowLegend);
    EXPECT_NE(chart->Picture(), withLegend);
    // Still five buttons after these drawings.
    QTest::qWait(20);
    EXPECT_EQ(bar->VisibleButtonCount(), 5);
    PrintToPdf(chart->Printer(), pdf, &asked);
    // The print dialog is answered during this click, by the handler registered just above; the
    // close button then ends the modal window.
    form.btnPrint->click();
    form.btnClose->click();
  });
  Trigger("actShowChart");
  ASSERT_TRUE(shown);
  EXPECT_TRUE(asked);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(OutputsTest, AChartWithNothingToDrawKeepsFiveButtonsToo) {
  {
    // The bracket is closed before the chart command runs, so the window opens on a slice that
    // already has no measures.
    TplxSliceBracket bracket(Pivot->slice.get());
    Pivot->Measures()->DeleteMeasures();
    bracket.Close({});
  }
  bool shown = false;
  onModal("ChartForm", [&](TForm& AForm) {
    shown = true;
    auto& form = dynamic_cast<TChartForm&>(AForm);
    EXPECT_TRUE(form.plChart->Data().IsEmpty());
    // EXPECT, not ASSERT, so that a failure here still goes on to Close and the modal window ends.
    EXPECT_TRUE(WaitUntil([&] { return form.plxChartToolBar1->VisibleButtonCount() == 5; }));
    form.Close();
  });
  Trigger("actShowChart");
  EXPECT_TRUE(shown);
}

TEST_F(OutputsTest, AddMeasureThenCancelKeepsTheLayout) {
  // The layout is taken before the command, so a trace of the new measure left after Cancel would
  // show as a difference.
  const std::string layout = Layout();
  bool shown = false;
  onModal("plxMeasureEditor", [&](TForm& AForm) {
    shown = true;
    // The new measure as the command made it.
    EXPECT_EQ(control<QLineEdit>(&AForm, "edtName")->text(), "New Measure");
    EXPECT_EQ(control<QComboBox>(&AForm, "cmbAggregate")->currentText(), "Count");
    // The caption is edited so that Cancel has a change to discard, not just an untouched new
    // measure.
    control<QLineEdit>(&AForm, "edtCaption")->setText("Changed");
    control<QPushButton>(&AForm, "btnCancel")->click();
  });
  Trigger("actAddMeasure");
  ASSERT_TRUE(shown);
  EXPECT_EQ(Pivot->Measures()->Count(), 1);
  EXPECT_EQ(Layout(), layout);
}

TEST_F(OutputsTest, AddMeasureThenOkAddsTheEditedMeasure) {
  onModal("plxMeasureEditor", [&](TForm& AForm) {
    // An empty caption is refused and the window stays.
    control<QLineEdit>(&AForm, "edtCaption")->setText("");
    control<QPushButton>(&AForm, "btnOK")->click();
    EXPECT_TRUE(AForm.isVisible());
    control<QLineEdit>(&AForm, "edtName")->setText("Units");
    control<QLineEdit>(&AForm, "edtCaption")->setText("Units sold");
    auto* field = control<QComboBox>(&AForm, "cmbField");
    // findText gives -1 for a name the list lacks, which would clear the selection; the checks on
    // the field and the function after the window closes would then show it.
    field->setCurrentIndex(field->findText("Quantity"));
    auto* aggregate = control<QComboBox>(&AForm, "cmbAggregate");
    aggregate->setCurrentIndex(aggregate->findText("Sum"));
    control<QPushButton>(&AForm, "btnOK")->click();
  });
  Trigger("actAddMeasure");
  ASSERT_EQ(Pivot->Measures()->Count(), 2);
  // Index 1 is the added measure, since the fixture's own one stays at index 0.
  const TplxMeasureField* m = Pivot->Measures()->GetMeasure(1);
  EXPECT_EQ(m->Name(), "Units");
  EXPECT_EQ(m->Caption(), "Units sold");
  EXPECT_EQ(m->AgrFunc(), af_Sum);
  EXPECT_EQ(m->SliceField(), Pivot->Field("Quantity"));
  // The grand total row holds the table's sum of Quantity.
  plat::db::Query sum(Pivot->connection.get(), "SELECT SUM(Quantity) FROM sales");
  sum.Open();
  const std::string expected = sum.FieldAt(0).AsString();
  const views::grid::PivotGrid grid(*Pivot->slice);
  // -1 stands for no grand total row found, and the ASSERT below stops the test before that value
  // could be used as a row.
  std::int32_t total = -1;
  for (const views::grid::HeaderCell& cell : grid.RowHeader().Cells())
    if (cell.Level == 0 && cell.IsGrandTotal()) total = cell.Position;
  ASSERT_GE(total, 0);
  std::vector<std::string> row;
  // DataCell takes the column first, then the row. The total may stand in any column of the row,
  // so all the texts are gathered and the database's figure is looked for among them, as an equal
  // string.
  for (std::int32_t c = 0; c < grid.ColCount(); ++c)
    row.push_back(grid.DataCell(c, total).StrValue);
  EXPECT_NE(std::find(row.begin(), row.end(), expected), row.end()) << expected;
}

TEST_F(OutputsTest, RemoveDeletesOnlyTheSelectedMeasure) {
  {
    TplxSliceBracket bracket(Pivot->slice.get());
    // A second measure is added so that removing one can be told from removing all, and the layout
    // is taken after it as the state the harmless cases must keep.
    Pivot->Measures()->AddMeasure(Pivot->Field("Quantity"), "Quantity", "Quantity", af_Sum);
    bracket.Close({});
  }
  const std::string layout = Layout();
  enum TEnd { Delete, Closed, Escape };
  struct TCase {
    const char* Name;
    int Select;  // -1: none
    TEnd End;    // "-", the window closed, or Escape in the list
  };
  // The case that really deletes comes last: each round expects to find two measures in the list,
  // and a deletion would leave one for the rounds after it.
  const TCase cases[] = {{"no selection, -", -1, Delete},
                         {"a selection, closed", 1, Closed},
                         {"a selection, Escape", 1, Escape},
                         {"a selection, -", 1, Delete}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    onModal("CubeMeasuresDlg", [&c](TForm& AForm) {
      auto& dlg = dynamic_cast<TCubeMeasuresDlg&>(AForm);
      EXPECT_EQ(dlg.windowTitle(), "~");
      ASSERT_EQ(dlg.lstMeasures->count(), 2);
      EXPECT_EQ(dlg.lstMeasures->item(0)->text(), "Sum of Amount");
      EXPECT_EQ(dlg.lstMeasures->item(1)->text(), "Quantity");
      // With -1 the row is left as the dialog set it, so the first case also checks that the
      // dialog opens with nothing selected for the delete button to act on.
      if (c.Select >= 0) dlg.lstMeasures->setCurrentRow(c.Select);
      if (c.End == Delete) {
        dlg.btnDel->click();
      } else if (c.End == Closed) {
        dlg.Close();
      } else {
        dlg.lstMeasures->setFocus();
        QTest::keyClick(dlg.lstMeasures, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        // If Escape did not close the dialog, it is closed here so that the command returns and
        // the remaining cases can run.
        if (dlg.isVisible()) dlg.Close();
      }
    });
    Trigger("actRemoveMeasure");
    // The cases are told apart by address: c refers to the array's own element, so this skips the
    // comparison for the last case, where the layout is meant to change.
    if (&c != &cases[3]) {
      EXPECT_EQ(Layout(), layout);
    }
  }
  ASSERT_EQ(Pivot->Measures()->Count(), 1);
  EXPECT_EQ(Pivot->Measures()->GetMeasure(0)->Name(), "Sum of Amount");
}

}  // namespace
