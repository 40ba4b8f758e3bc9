/*
 * Turns the slice it is handed into files, a printed preview, a chart or changed measures.
 * ConnectActions binds action names to the command methods, and the commands that need a slice
 * return at once while SetSlice has given none. The file commands ask for a name, set up an
 * exporter member and run the work under the progress window; the spreadsheet, Word, HTML and XML
 * commands share ExportGrid, while PDF and print share PrepareReport. Exporters and windows are
 * kept between commands, so a command sets again what an earlier one may have changed.
 */
#include "desktop/editor/cube_outputs.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QWidget>

#include "desktop/app/desktop.h"
#include "desktop/app/progress_form.h"
#include "desktop/editor/chart_form.h"
#include "desktop/editor/cube_measures_dlg.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/call_limits.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/report_preview.h"
#include "repository/cube_info.h"
#include "views/grid/cube_report.h"
#include "views/grid/pivot_grid.h"
#include "views/grid/slice_grid_provider.h"
#include "views/widgets/chart_view.h"
#include "views/widgets/measure_editor.h"

using namespace plat::widgets;

namespace {

// The author every PDF of the program names.
constexpr char cPdfAuthor[] = "KaldrosBuilder";

// The progress window's texts while a file is written and while the
// report is laid out for its preview.
constexpr char cExportingMessage[] = "Exporting...";
constexpr char cPreparingMessage[] = "Preparing report...";

}  // namespace

// Owner becomes the QObject parent, which deletes this object, and also the parent for the
// dialogs. The repeat-values setting is made only here, so it holds for the Word export as well as
// for HTML.
TCubeOutputs::TCubeOutputs(TDesktop& Desktop, QWidget* Owner)
    : QObject(Owner), FDesktop(Desktop), FOwner(Owner) {
  plxODSExport1.SetCreator("KaldrosBuilder");
  plxODSExport1.SetLanguage("en");
  plxHTMLExport1.SetFormat(views::grid::hfHTML);
  plxHTMLExport1.SetRepeatValues(false);
}

// Defaulted here and not in the header, because the unique_ptr members need the complete window
// types, which the header only forward-declares.
TCubeOutputs::~TCubeOutputs() = default;

// The ID and description are copied, so the record need not outlive the call; the slice is kept as
// a plain pointer and must stay alive until the next SetSlice.
void TCubeOutputs::SetSlice(TplxSlice* ASlice, const TCubeInfo* ACubeInfo) {
  FSlice = ASlice;
  FCubeID = ACubeInfo != nullptr ? ACubeInfo->CubeID : std::string();
  FCubeDescription = ACubeInfo != nullptr ? ACubeInfo->Description : std::string();
  // The chart window survives between commands and would otherwise keep pointing at the former
  // slice; actShowChartExecute gives it the current one.
  if (FChartForm) FChartForm->plChart->SetSlice(nullptr);
}

// Call it once per list: a second call would connect every command again, and one trigger would
// then run it twice.
void TCubeOutputs::ConnectActions(const TActionList& AList) {
  using THandler = void (TCubeOutputs::*)();
  // The names are looked up as text, so they must match the frame's action names letter for
  // letter, "actExcportToWord" included.
  const std::pair<const char*, THandler> commands[] = {
      {"actExportToExcel", &TCubeOutputs::actExportToExcelExecute},
      {"actExcportToWord", &TCubeOutputs::actExcportToWordExecute},
      {"actExportToHTML", &TCubeOutputs::actExportToHTMLExecute},
      {"actExportToXML", &TCubeOutputs::actExportToXMLExecute},
      {"actExportToPdf", &TCubeOutputs::actExportToPdfExecute},
      {"actPrint", &TCubeOutputs::actPrintExecute},
      {"actShowChart", &TCubeOutputs::actShowChartExecute},
      {"actAddMeasure", &TCubeOutputs::actAddMeasureExecute},
      {"actRemoveMeasure", &TCubeOutputs::actRemoveMeasureExecute},
      {"actAbout", &TCubeOutputs::actAboutExecute},
      {"actHelp", &TCubeOutputs::actHelpExecute}};
  for (const auto& [name, handler] : commands) {
    QAction* action = AList.Action(QString::fromLatin1(name));
    if (action == nullptr) continue;
    // The handler is copied into the lambda because the table it comes from is gone when the
    // action fires.
    QObject::connect(action, &QAction::triggered, this,
                     Guard(action, [this, handler = handler] { (this->*handler)(); }));
  }
}

std::string TCubeOutputs::AskFileName(const char* AFilter, const char* ADefaultExt) const {
  return SaveFile(FOwner, QString::fromUtf8(AFilter), QString::fromUtf8(ADefaultExt)).toStdString();
}

// Needs a slice, which callers check, and an exporter that is already set up. The grid is built
// inside the callback so that this step, too, runs under the progress window.
void TCubeOutputs::ExportGrid(const views::grid::GridExporter& AExporter,
                              const std::string& AFileName) {
  Progress().RunCancelable(QString::fromLatin1(cExportingMessage), [&] {
    const views::grid::PivotGrid grid(*FSlice);
    views::grid::ExportToFile(AExporter, grid, AFileName);
  });
}

void TCubeOutputs::actExportToExcelExecute() {
  if (FSlice == nullptr) return;
  const std::string file = AskFileName(" Open Document Spreadsheet|*.ods", "ods");
  if (file.empty()) return;
  plxODSExport1.SetDefaultExt("ods");
  ExportGrid(plxODSExport1, file);
}

void TCubeOutputs::actExcportToWordExecute() {
  if (FSlice == nullptr) return;
  const std::string file = AskFileName("Word Html|*.doc;*.docx", "doc");
  if (file.empty()) return;
  // A Word document name receives the office flavour of HTML.
  plxHTMLExport1.SetDefaultExt("doc");
  // The HTML exporter is shared with actExportToHTMLExecute, so both commands set the format each
  // time; after a Word export it stays hfExcel until the HTML command sets hfHTML.
  plxHTMLExport1.SetFormat(views::grid::hfExcel);
  ExportGrid(plxHTMLExport1, file);
}

void TCubeOutputs::actExportToHTMLExecute() {
  if (FSlice == nullptr) return;
  const std::string file = AskFileName(" HTML Files|*.html", "html");
  if (file.empty()) return;
  plxHTMLExport1.SetDefaultExt("HTML");
  plxHTMLExport1.SetFormat(views::grid::hfHTML);
  ExportGrid(plxHTMLExport1, file);
}

void TCubeOutputs::actExportToXMLExecute() {
  if (FSlice == nullptr) return;
  const std::string file = AskFileName("XML Files|*.xml", "xml");
  if (file.empty()) return;
  plxXMLExport1.SetFormat(views::grid::xfXMLA);
  plxXMLExport1.SetCubeName(FCubeID);
  ExportGrid(plxXMLExport1, file);
}

// Grid, provider and report are locals built on one another, so the finished pages are taken out
// of the report before these go. On failure APages is left untouched.
bool TCubeOutputs::PrepareReport(plat::report::PreparedReport& APages) const {
  const views::grid::PivotGrid grid(*FSlice);
  const views::grid::SliceGridProvider provider(grid);
  const std::string caption = FCubeID;
  const std::string description = FCubeDescription;
  // The variables hold the texts as quoted strings, so the report prints
  // them as they are.
  const std::unique_ptr<plat::report::Report> report = views::grid::MakeCubeReport(
      provider, caption, description, views::grid::CubeReportForm::Desktop);
  if (!report->Prepare()) return false;
  APages = report->TakePrepared();
  return true;
}

void TCubeOutputs::actPrintExecute() {
  if (FSlice == nullptr) return;
  plat::report::PreparedReport pages;
  bool prepared = false;
  // Two outcomes stop the preview: a run that did not complete, and a run that completed but whose
  // PrepareReport returned false, which only the flag tells.
  if (!Progress().RunCancelable(QString::fromLatin1(cPreparingMessage),
                                [&] { prepared = PrepareReport(pages); }) ||
      !prepared)
    return;
  Preview().ShowReport(std::move(pages));
}

void TCubeOutputs::actExportToPdfExecute() {
  if (FSlice == nullptr) return;
  // The name first: the report is laid out only for a file to write.
  const std::string file = AskFileName(" PDF Files|*.pdf", "pdf");
  if (file.empty()) return;
  // Title and subject are set on each run because SetSlice may have changed the cube since the
  // last one.
  rptPDFExport1.Author = cPdfAuthor;
  rptPDFExport1.Title = FCubeID;
  rptPDFExport1.Subject = FCubeDescription;
  Progress().RunCancelable(QString::fromLatin1(cExportingMessage), [&] {
    plat::report::PreparedReport pages;
    // A preparation that fails ends the command and writes nothing.
    if (!PrepareReport(pages)) return;
    plat::ReplaceFile(file, [this, &pages](plat::Stream& AStream) {
      plat::report::ExportPdf(pages, rptPDFExport1, AStream);
      // A Cancel during the last steps replaces nothing either.
      plat::CheckCancelled();
    });
  });
}

void TCubeOutputs::actShowChartExecute() {
  if (FSlice == nullptr) return;
  TChartForm& form = ChartForm();
  form.plChart->SetSlice(FSlice);
  form.plChart->SetActive(true);
  form.ShowModal();
}

// The measure is added first, counting the slice's first field, so that the editor has a real one
// to work on; any result but mrOk deletes it again. Hence a slice without fields is turned away.
// The final step looks at the count after adding: 1 means the new measure is the only one, while a
// third measure beside two others leaves the axes alone.
void TCubeOutputs::actAddMeasureExecute() {
  if (FSlice == nullptr || FSlice->SliceFieldCount() == 0) return;
  TplxMeasuresContainer* measures = FSlice->MeasuresContainer();
  const std::int16_t index =
      measures->AddMeasure(FSlice->SliceField(0), "New Measure", "New Measure", af_Count);
  TModalResult result = mrCancel;
  {
    views::widgets::TplxMeasureEditor editor(FOwner);
    result = editor.Run(*FSlice, index);
  }
  if (result != mrOk) {
    measures->DeleteMeasure(index);
    return;
  }
  // On the page the measures show no values: the first one brings them to
  // the columns, after the column fields.
  if (measures->Count() == 1 && !measures->InAxis()) FSlice->XAxisContainer()->AddMeasuresField();
}

void TCubeOutputs::EditMeasure(std::int16_t AIndex) {
  // The index may come from a menu filled earlier: with three measures listed and one removed
  // since, the last entry still passes 2, which is no longer below the count of 2 and is ignored.
  if (FSlice == nullptr || AIndex < 0 || AIndex >= FSlice->MeasuresContainer()->Count()) return;
  views::widgets::TplxMeasureEditor editor(FOwner);
  editor.Run(*FSlice, AIndex);
}

void TCubeOutputs::FillEditMeasureMenu(QMenu& AMenu) {
  AMenu.clear();
  if (FSlice == nullptr) return;
  const TplxMeasuresContainer* measures = FSlice->MeasuresContainer();
  for (std::int16_t i = 0; i < measures->Count(); ++i) {
    QAction* entry = AMenu.addAction(QString::fromStdString(measures->GetMeasure(i)->Caption()));
    entry->setObjectName(QStringLiteral("actEditMeasure%1").arg(i));
    // The index is captured by value, so an entry means a position and not a particular measure;
    // refill the menu after measures are added or removed.
    QObject::connect(entry, &QAction::triggered, this, Guard(entry, [this, i] { EditMeasure(i); }));
  }
}

void TCubeOutputs::actRemoveMeasureExecute() {
  if (FSlice == nullptr) return;
  TCubeMeasuresDlg& dlg = MeasuresDlg();
  TplxMeasuresContainer* measures = FSlice->MeasuresContainer();
  // The dialog is reused, so the names of the last run are cleared first. Rows are added in
  // measure order, which lets the row number serve as the measure index below; sorting the list
  // would break that.
  dlg.lstMeasures->clear();
  for (std::int16_t i = 0; i < measures->Count(); ++i)
    dlg.lstMeasures->addItem(QString::fromStdString(measures->GetMeasure(i)->Name()));
  if (dlg.ShowModal() != mrAbort) return;
  const int selected = dlg.lstMeasures->currentRow();
  // In Qt the current row can be set without being selected, so both are checked, and nothing is
  // removed unless the user really has a row marked.
  if (selected < 0 || dlg.lstMeasures->currentItem() == nullptr ||
      !dlg.lstMeasures->currentItem()->isSelected() || selected >= measures->Count())
    return;
  measures->DeleteMeasure(static_cast<std::int16_t>(selected));
}

void TCubeOutputs::actAboutExecute() {
  ShowMessage("Ostrel Business Intellegence Reporting Tool");
}

void TCubeOutputs::actHelpExecute() {
  ShowMessage("");
}

TReportPreview& TCubeOutputs::Preview() {
  if (!FPreview) FPreview = std::make_unique<TReportPreview>(FOwner);
  return *FPreview;
}

TChartForm& TCubeOutputs::ChartForm() {
  if (!FChartForm) FChartForm = std::make_unique<TChartForm>(FDesktop, FOwner);
  return *FChartForm;
}

TCubeMeasuresDlg& TCubeOutputs::MeasuresDlg() {
  if (!FMeasuresDlg) FMeasuresDlg = std::make_unique<TCubeMeasuresDlg>(FOwner);
  return *FMeasuresDlg;
}

TProgressForm& TCubeOutputs::Progress() {
  // Made without a parent, unlike the other windows, so this object alone owns it.
  if (!FProgress) FProgress = std::make_unique<TProgressForm>();
  return *FProgress;
}
