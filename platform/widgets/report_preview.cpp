/*
 * Shows a prepared report page by page in a modal form, with thumbnails, zoom, text search and
 * printing. SetPages stores the report and resets the state; after that, the page and zoom
 * controls go through SetCurrentPage and SetZoom, which check the request and call ShowPage to
 * render the page again. ShowPage also writes the page number back to the spin box and the
 * thumbnail list, with their signals blocked so that they do not call in again. Printing renders
 * the pages anew at the printer's resolution instead of using the image on screen.
 */
#include "platform/widgets/report_preview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/report/page_render.h"
#include "platform/rtl/error.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/picture.h"

namespace plat::widgets {

namespace {

// Zooming multiplies, so one step in and one out cancel: 1 to 1.25 and back to 1, unless a limit
// cut the step short.
constexpr double kZoomStep = 1.25;
// Small enough for the 130 by 170 icons: a page of 794 by 1123 becomes about 119 by 168.
constexpr double kThumbnailZoom = 0.15;
// Pages go to the printer as pictures at most this fine.
constexpr int kMaxPrintDpi = 300;

// The tool bar owns the action and is also the connection's context, so the handler is
// disconnected when the bar goes.
QAction* AddTool(QToolBar* ABar, const char* AName, const QString& ACaption,
                 std::function<void()> AHandler) {
  QAction* action = ABar->addAction(ACaption);
  action->setObjectName(QString::fromLatin1(AName));
  QObject::connect(action, &QAction::triggered, ABar, Guard(action, std::move(AHandler)));
  return action;
}

}  // namespace

TReportPreview::TReportPreview(QWidget* Parent)
    : TForm(QStringLiteral("ReportPreview"), Parent),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setWindowTitle(QStringLiteral("Preview"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tbrPreview = new QToolBar(this);
  tbrPreview->setObjectName(QStringLiteral("tbrPreview"));
  layout->addWidget(tbrPreview);
  AddTool(tbrPreview, "actPrint", QStringLiteral("Print"), [this] { actPrintExecute(); });
  tbrPreview->addSeparator();
  AddTool(tbrPreview, "actZoomIn", QStringLiteral("Zoom in"),
          [this] { SetZoom(FZoom * kZoomStep); });
  AddTool(tbrPreview, "actZoomOut", QStringLiteral("Zoom out"),
          [this] { SetZoom(FZoom / kZoomStep); });
  AddTool(tbrPreview, "actZoomWidth", QStringLiteral("Page width"), [this] {
    if (FPages.Pages.empty()) return;
    // Leaves 20 pixels free beside the page. A viewport 814 wide and a page 794 wide give 794 /
    // 794, a zoom of 1.
    const double width = sbxPage->viewport()->width() - 20;
    SetZoom(width / FPages.Pages[FPage].Width);
  });
  AddTool(tbrPreview, "actZoomWhole", QStringLiteral("Whole page"), [this] {
    if (FPages.Pages.empty()) return;
    const report::PreparedPage& page = FPages.Pages[FPage];
    const QSize view = sbxPage->viewport()->size() - QSize(20, 20);
    // The smaller ratio makes the tighter direction fit, and the other then fits as well.
    SetZoom(std::min(view.width() / page.Width, view.height() / page.Height));
  });
  tbrPreview->addSeparator();
  edtFind = new QLineEdit(this);
  edtFind->setObjectName(QStringLiteral("edtFind"));
  edtFind->setPlaceholderText(QStringLiteral("Find"));
  edtFind->setMaximumWidth(160);
  tbrPreview->addWidget(edtFind);
  AddTool(tbrPreview, "actFind", QStringLiteral("Find"), [this] { actFindExecute(); });
  QObject::connect(edtFind, &QLineEdit::returnPressed, this,
                   Guard(edtFind, [this] { actFindExecute(); }));
  AddTool(tbrPreview, "actPageSetup", QStringLiteral("Page setup"),
          [this] { actPageSetupExecute(); });
  tbrPreview->addSeparator();
  AddTool(tbrPreview, "actFirstPage", QStringLiteral("|<"), [this] { SetCurrentPage(0); });
  AddTool(tbrPreview, "actPriorPage", QStringLiteral("<"), [this] {
    if (FPage > 0) SetCurrentPage(FPage - 1);
  });
  edtPage = new QSpinBox(this);
  edtPage->setObjectName(QStringLiteral("edtPage"));
  edtPage->setRange(1, 1);
  tbrPreview->addWidget(edtPage);
  lblPageCount = new QLabel(this);
  lblPageCount->setObjectName(QStringLiteral("lblPageCount"));
  tbrPreview->addWidget(lblPageCount);
  // On the last page this asks for one past the end, which SetCurrentPage ignores.
  AddTool(tbrPreview, "actNextPage", QStringLiteral(">"), [this] { SetCurrentPage(FPage + 1); });
  AddTool(tbrPreview, "actLastPage", QStringLiteral(">|"), [this] {
    if (!FPages.Pages.empty()) SetCurrentPage(FPages.Pages.size() - 1);
  });
  // The spin box counts from 1 and the pages from 0: entering 3 shows index 2.
  QObject::connect(edtPage, &QSpinBox::valueChanged, this, Guard(edtPage, [this] {
                     SetCurrentPage(static_cast<std::size_t>(edtPage->value() - 1));
                   }));

  auto* splitter = new QSplitter(this);
  lstThumbnails = new QListWidget(splitter);
  lstThumbnails->setObjectName(QStringLiteral("lstThumbnails"));
  lstThumbnails->setViewMode(QListView::IconMode);
  lstThumbnails->setFlow(QListView::TopToBottom);
  lstThumbnails->setMovement(QListView::Static);
  lstThumbnails->setIconSize(QSize(130, 170));
  lstThumbnails->setMaximumWidth(170);
  QObject::connect(lstThumbnails, &QListWidget::currentRowChanged, this,
                   Guard(lstThumbnails, [this] {
                     const int row = lstThumbnails->currentRow();
                     // The row is -1 when the list has no current item, which must not be cast to
                     // a page index.
                     if (row >= 0) SetCurrentPage(static_cast<std::size_t>(row));
                   }));
  sbxPage = new QScrollArea(splitter);
  sbxPage->setObjectName(QStringLiteral("sbxPage"));
  sbxPage->setAlignment(Qt::AlignCenter);
  sbxPage->setBackgroundRole(QPalette::Dark);
  imgPage = new QLabel;
  imgPage->setObjectName(QStringLiteral("imgPage"));
  // The scroll area takes ownership of the label, which was made without a parent.
  sbxPage->setWidget(imgPage);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);
  resize(1000, 760);
  SetCloseOnEscape(true);
}

TReportPreview::~TReportPreview() = default;

// Page and zoom are assigned directly: their setters return early when the value is unchanged, and
// would otherwise render before the controls below match the new report.
void TReportPreview::SetPages(report::PreparedReport APages) {
  FPages = std::move(APages);
  FPage = 0;
  FZoom = 1;
  const int count = static_cast<int>(FPages.Pages.size());
  {
    const QSignalBlocker block(edtPage);
    // An empty report keeps the range 1 to 1, while the label shows a count of 0.
    edtPage->setRange(1, std::max(1, count));
    edtPage->setValue(1);
  }
  lblPageCount->setText(QStringLiteral(" of %1 ").arg(count));
  if (!FPages.Pages.empty()) {
    // The printer takes the report's page: its size, no margins of its own.
    const report::PreparedPage& page = FPages.Pages.front();
    // Page sizes are in units of 1/96 inch, so a width of 794 gives 794 * 25.4 / 96, about 210 mm.
    // The first page sets the paper for the whole report.
    FPrinter->setPageSize(
        QPageSize(QSizeF(page.Width * 25.4 / 96, page.Height * 25.4 / 96), QPageSize::Millimeter));
    FPrinter->setFullPage(true);
  }
  FillThumbnails();
  ShowPage();
}

void TReportPreview::ShowReport(report::PreparedReport APages) {
  SetPages(std::move(APages));
  ShowModal();
}

// Row i must stay page i, as the list's handler uses the row as page index. Signals are blocked
// because clearing and filling can move the current row and so change the page. Every page is
// rendered here, so the time grows with the report's length.
void TReportPreview::FillThumbnails() {
  const QSignalBlocker block(lstThumbnails);
  lstThumbnails->clear();
  for (std::size_t i = 0; i < FPages.Pages.size(); ++i) {
    const QImage image = ToImage(report::PageImage(FPages, i, kThumbnailZoom));
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), QString::number(i + 1));
    lstThumbnails->addItem(item);
  }
}

void TReportPreview::SetCurrentPage(std::size_t APage) {
  // Rejecting an index past the end also covers an empty report, where no index is valid.
  if (APage >= FPages.Pages.size() || APage == FPage) return;
  FPage = APage;
  ShowPage();
}

void TReportPreview::SetZoom(double AZoom) {
  // A fit to a page of zero width yields infinity, and clamp would let a NaN through to the
  // renderer.
  if (!std::isfinite(AZoom)) return;
  const double zoom = std::clamp(AZoom, kMinZoom, kMaxZoom);
  // At a limit the clamped value equals the current one, so pressing the zoom button again does
  // not render the page anew.
  if (zoom == FZoom) return;
  FZoom = zoom;
  ShowPage();
}

// Call this after any change of FPages, FPage or FZoom; nothing else refreshes the view. With no
// pages the image is null and the label is emptied.
void TReportPreview::ShowPage() {
  {
    const QSignalBlocker block(edtPage);
    edtPage->setValue(static_cast<int>(FPage) + 1);
  }
  {
    const QSignalBlocker block(lstThumbnails);
    lstThumbnails->setCurrentRow(static_cast<int>(FPage));
  }
  FImage = FPages.Pages.empty() ? QImage() : ToImage(report::PageImage(FPages, FPage, FZoom));
  imgPage->setPixmap(QPixmap::fromImage(FImage));
  // The scroll area leaves its widget's size alone by default, so the label must take the image's
  // size for the scroll bars to match.
  imgPage->resize(FImage.size());
}

// Starts after the current page, wraps round and tries the current page last, so repeated searches
// move from one matching page to the next. With 5 pages and index 3 current the order is 4, 0, 1,
// 2, 3. Each text is searched by itself; a phrase split over two of them is not found.
bool TReportPreview::Find(const QString& AText) {
  if (AText.isEmpty() || FPages.Pages.empty()) return false;
  const std::size_t count = FPages.Pages.size();
  for (std::size_t step = 1; step <= count; ++step) {
    const std::size_t page = (FPage + step) % count;
    for (const std::string& text : FPages.Texts(page)) {
      if (QString::fromStdString(text).contains(AText, Qt::CaseInsensitive)) {
        if (page != FPage) SetCurrentPage(page);
        return true;
      }
    }
  }
  return false;
}

void TReportPreview::actFindExecute() {
  Find(edtFind->text());
}

// The dialog writes its choices into FPrinter, which lives as long as the form, so they are still
// there at the next print.
void TReportPreview::actPrintExecute() {
  if (FPages.Pages.empty()) return;
  QPrintDialog dialog(FPrinter.get(), this);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  dialog.setMinMax(1, static_cast<int>(FPages.Pages.size()));
  if (ExecDialog(dialog) == QDialog::Accepted) Print(*FPrinter);
}

// Accepting the dialog changes FPrinter itself, so its result is not needed. SetPages with a
// non-empty report sets the page size again.
void TReportPreview::actPageSetupExecute() {
  QPageSetupDialog dialog(FPrinter.get(), this);
  dialog.setObjectName(QStringLiteral("PageSetupDialog"));
  ExecDialog(dialog);
}

void TReportPreview::Print(QPrinter& APrinter) const {
  if (FPages.Pages.empty()) return;
  const int last = static_cast<int>(FPages.Pages.size());
  int from = 1;
  int to = last;
  // Page numbers are 1-based and inclusive; 0 means not set. With 5 pages, a range of 4 to 9
  // prints 4 and 5, and 4 to 2 prints just page 4.
  if (APrinter.printRange() == QPrinter::PageRange && APrinter.fromPage() > 0) {
    from = std::clamp(APrinter.fromPage(), 1, last);
    to = std::clamp(APrinter.toPage() > 0 ? APrinter.toPage() : last, from, last);
  }
  QPainter painter;
  // When started from the Print action, the exception ends in Guard, which shows it to the user.
  if (!painter.begin(&APrinter)) throw plat::Error("The printer could not be started");
  // Converts dots per inch to a zoom, where 1 is 96 dpi. A 600 dpi printer is capped at 300,
  // giving 3.125, which keeps the page images to a quarter of the pixels.
  const double zoom = std::min(APrinter.resolution(), kMaxPrintDpi) / 96.0;
  for (int p = from; p <= to; ++p) {
    // Starting the painter already opens the first sheet; a new page before it would leave a blank
    // one.
    if (p > from) APrinter.newPage();
    const QImage image = ToImage(report::PageImage(FPages, static_cast<std::size_t>(p - 1), zoom));
    const QRectF target = APrinter.pageLayout().fullRectPixels(APrinter.resolution());
    // Scales the picture to the full sheet in printer pixels, making up for the capped resolution.
    // Drawing from 0, 0 relies on the full-page mode set in SetPages, which puts the origin at the
    // paper's corner.
    painter.drawImage(QRectF(0, 0, target.width(), target.height()), image);
  }
  painter.end();
}

}  // namespace plat::widgets
