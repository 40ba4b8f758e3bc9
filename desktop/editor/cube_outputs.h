#pragma once
// The outputs of the cube editor: the commands that turn the editor's
// slice into files (spreadsheet, Word, HTML, XML for Analysis, PDF), the
// printed report with its preview, the chart window, and the commands that
// add, edit and remove measures.
//
// The commands work on the slice and cube record they are given (none:
// each command does nothing). Every file goes through a save dialog, which
// asks before it replaces a file; a cancelled dialog writes nothing. Files are
// written to a temporary file renamed over the target, so a failed export
// leaves an existing file as it was; its error reaches the program's
// handler. The report and the grid the exporters read are made anew from
// the slice for each command.
//
// The work of a command (the grid, the report's pages, the file) runs once
// the dialog has closed, under the progress window with its Cancel button
// (TProgressForm::RunCancelable): the windows repaint while it runs, and
// Cancel leaves no file and no temporary file, and an existing file of the
// chosen name as it was. The PDF command asks for the file name before it
// lays out the report, and the print command lays it out under the window
// before its preview opens (Cancel: no preview).

#include <QObject>
#include <memory>
#include <string>

#include "platform/report/pdf_export.h"
#include "views/grid/html_export.h"
#include "views/grid/ods_export.h"
#include "views/grid/xml_export.h"

class QMenu;
class QWidget;
class TChartForm;
class TCubeInfo;
class TCubeMeasuresDlg;
class TDesktop;
class TProgressForm;
class TplxSlice;

namespace plat::report {
class Report;
}
namespace plat::widgets {
class TActionList;
class TReportPreview;
}  // namespace plat::widgets

class TCubeOutputs : public QObject {
  Q_OBJECT

 public:
  // Dialogs and windows open over `Owner` (the editor frame).
  TCubeOutputs(TDesktop& Desktop, QWidget* Owner);
  ~TCubeOutputs() override;

  // The slice and the record of its cube, whose ID and description the
  // outputs keep (no record: none).
  void SetSlice(TplxSlice* ASlice, const TCubeInfo* ACubeInfo);
  TplxSlice* Slice() const { return FSlice; }

  // The frame's actions of the commands run them when triggered:
  // actExportToExcel, actExcportToWord, actExportToHTML, actExportToXML,
  // actExportToPdf, actPrint, actShowChart, actAddMeasure,
  // actRemoveMeasure, actAbout, actHelp (those the list has).
  void ConnectActions(const plat::widgets::TActionList& AList);

  void actExportToExcelExecute();
  void actExcportToWordExecute();
  void actExportToHTMLExecute();
  void actExportToXMLExecute();
  void actExportToPdfExecute();
  void actPrintExecute();
  void actShowChartExecute();
  // A measure that is the slice's first while the measures stand on no axis
  // takes the measures to the end of the column axis, where its values show.
  void actAddMeasureExecute();
  // The measure editor on measure AIndex of the slice.
  void EditMeasure(std::int16_t AIndex);
  // The Edit menu: an entry per measure (its caption) that edits it.
  void FillEditMeasureMenu(QMenu& AMenu);
  void actRemoveMeasureExecute();
  void actAboutExecute();
  void actHelpExecute();

  // The exporters, as the commands set them.
  views::grid::OdsExporter plxODSExport1;
  views::grid::HtmlExporter plxHTMLExport1;
  views::grid::XmlExporter plxXMLExport1;
  plat::report::PdfProperties rptPDFExport1;

  // The windows, made on first use.
  plat::widgets::TReportPreview& Preview();
  TChartForm& ChartForm();
  TCubeMeasuresDlg& MeasuresDlg();
  // The window the long steps of the commands run under.
  TProgressForm& Progress();

 private:
  // The file the user picks (empty: cancelled).
  std::string AskFileName(const char* AFilter, const char* ADefaultExt) const;
  void ExportGrid(const views::grid::GridExporter& AExporter, const std::string& AFileName);
  // The cube report over a grid of the slice, prepared; none when the
  // preparation failed.
  bool PrepareReport(plat::report::PreparedReport& APages) const;

  TDesktop& FDesktop;
  QWidget* FOwner;
  TplxSlice* FSlice = nullptr;
  // The ID and description of the cube record given with the slice.
  std::string FCubeID;
  std::string FCubeDescription;
  std::unique_ptr<plat::widgets::TReportPreview> FPreview;
  std::unique_ptr<TChartForm> FChartForm;
  std::unique_ptr<TCubeMeasuresDlg> FMeasuresDlg;
  std::unique_ptr<TProgressForm> FProgress;
};
