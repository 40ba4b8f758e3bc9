#pragma once
// The preview of a prepared report: one page at a time at a zoom, the page
// thumbnails beside it, and a tool bar to print (through the print dialog),
// zoom, find a text, set the page up and move between pages. The preview
// keeps its own copy of the pages, so it outlives the report, its grid and
// its slice.
//
// Printing draws each page as an image at the printer's resolution (at
// most 300 dots per inch) on a page of the report's size; the printer's
// page range picks the pages.

#include <QImage>
#include <cstddef>

#include "platform/report/prepared_report.h"
#include "platform/widgets/form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace plat::widgets {

class TReportPreview : public TForm {
  Q_OBJECT

 public:
  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 4;

  explicit TReportPreview(QWidget* Parent = nullptr);
  ~TReportPreview() override;

  // Shows the pages modally, from the first page at zoom 1.
  void ShowReport(report::PreparedReport APages);
  // The pages shown, without showing them (ShowReport's first half).
  void SetPages(report::PreparedReport APages);
  const report::PreparedReport& Pages() const { return FPages; }

  std::size_t CurrentPage() const { return FPage; }
  void SetCurrentPage(std::size_t APage);
  double Zoom() const { return FZoom; }
  // Bounded to kMinZoom..kMaxZoom.
  void SetZoom(double AZoom);
  // The next page from the current one (wrapping to the first) whose texts
  // hold `AText`, case ignored; it becomes current. False when none does.
  bool Find(const QString& AText);

  // The printer the print and page setup dialogs work on.
  QPrinter& Printer() { return *FPrinter; }
  // Prints the pages of the printer's range.
  void Print(QPrinter& APrinter) const;

  // The picture of the current page as shown.
  const QImage& PageImage() const { return FImage; }

 private:
  void actPrintExecute();
  void actPageSetupExecute();
  void actFindExecute();
  void ShowPage();
  void FillThumbnails();

  report::PreparedReport FPages;
  std::size_t FPage = 0;
  double FZoom = 1;
  QImage FImage;
  std::unique_ptr<QPrinter> FPrinter;
  QToolBar* tbrPreview = nullptr;
  QLineEdit* edtFind = nullptr;
  QSpinBox* edtPage = nullptr;
  QLabel* lblPageCount = nullptr;
  QListWidget* lstThumbnails = nullptr;
  QScrollArea* sbxPage = nullptr;
  QLabel* imgPage = nullptr;
};

}  // namespace plat::widgets
