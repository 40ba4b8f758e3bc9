#pragma once
// A prepared report as a PDF document through cairo's PDF surface: one PDF
// page per report page at the page's size (a Letter page is 612 by 792
// points), its texts as text with the fonts embedded, and the document's
// author, title and subject. The document is not encrypted: printing,
// changing, copying and annotating are all allowed.

#include <string>

#include "platform/report/prepared_report.h"
#include "platform/rtl/stream.h"

namespace plat::report {

struct PdfProperties {
  std::string Author;
  std::string Title;
  std::string Subject;
};

// Writes the document to the stream. Raises plat::Error for a report
// without pages, and passes on what the stream raises; the stream then
// holds part of a document (plat::ReplaceFile gives the all-or-nothing
// form for files).
void ExportPdf(const PreparedReport& report, const PdfProperties& properties, Stream& out);

}  // namespace plat::report
