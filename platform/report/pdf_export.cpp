/*
 * Draws each page of a prepared report onto one cairo PDF surface and passes the bytes to the
 * caller's stream as cairo makes them. An exception must not unwind through cairo's C code, so
 * Write keeps it in the Sink and answers with an error status; ExportPdf rethrows it once the
 * surface is freed. A cancelled call takes the same way out.
 */
#include "platform/report/pdf_export.h"

#include <cairo-pdf.h>

#include <exception>

#include "platform/report/page_render.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"

namespace plat::report {

namespace {

// A PDF point is 1/72 inch: a page 816 pixels wide becomes 612 points.
constexpr double kPointsPerPixel = 72.0 / 96.0;

struct Sink {
  Stream* Out;
  std::exception_ptr Error;
};

cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  // After the first failure the stream gets no more data, not even what finishing the surface
  // still writes.
  if (sink->Error) return CAIRO_STATUS_WRITE_ERROR;
  try {
    sink->Out->WriteBuffer(data, length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    sink->Error = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

// Document information is text: printable, well-formed UTF-8.
void SetMetadata(cairo_surface_t* surface, cairo_pdf_metadata_t key, const std::string& value) {
  if (value.empty()) return;
  cairo_pdf_surface_set_metadata(surface, key, PrintableText(value).c_str());
}

}  // namespace

void ExportPdf(const PreparedReport& report, const PdfProperties& properties, Stream& out) {
  if (report.Pages.empty()) throw plat::Error("The report has no pages");
  Sink sink{&out, nullptr};
  const PreparedPage& first = report.Pages.front();
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      Write, &sink, first.Width * kPointsPerPixel, first.Height * kPointsPerPixel);
  SetMetadata(surface, CAIRO_PDF_METADATA_AUTHOR, properties.Author);
  SetMetadata(surface, CAIRO_PDF_METADATA_TITLE, properties.Title);
  SetMetadata(surface, CAIRO_PDF_METADATA_SUBJECT, properties.Subject);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kPointsPerPixel, kPointsPerPixel);
  for (const PreparedPage& page : report.Pages) {
    // Each page is a step of the call. A call told to stop ends as a failed
    // write does: the surface writes nothing more and is freed before the
    // error passes on.
    try {
      plat::CheckCancelled();
    } catch (...) {
      sink.Error = std::current_exception();
    }
    if (sink.Error) break;
    // cairo takes a new page size only before anything is drawn on that page.
    cairo_pdf_surface_set_size(surface, page.Width * kPointsPerPixel,
                               page.Height * kPointsPerPixel);
    DrawPage(page, cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the end of the document through Write, so sink must still be alive here, and
  // the status is read afterwards.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // The kept exception goes first, as it says more than cairo's status.
  if (sink.Error) std::rethrow_exception(sink.Error);
  if (status != CAIRO_STATUS_SUCCESS)
    throw plat::Error(std::string("The PDF document could not be made: ") +
                      cairo_status_to_string(status));
}

}  // namespace plat::report
