#pragma once
// A prepared report as one HTML document: each page a block of the page's
// fixed width and height, one under the other at the left (not centred),
// without a page background; each object placed at its position with its
// fill, frame, font and the lines it was prepared with (blanks and empty
// lines kept). Every text is escaped, so a data text never becomes markup;
// the document declares UTF-8, holds no script, fetches nothing and forbids
// both through its content policy.

#include <cstdint>
#include <string>

#include "platform/report/prepared_report.h"
#include "platform/rtl/stream.h"

namespace plat::report {

// Writes the document to the stream; title is the document's title. Passes
// on what the stream raises.
void ExportHtml(const PreparedReport& report, const std::string& title, Stream& out);

// The bytes ExportHtml writes for one object, a picture's not counted: what
// a report's document bound sums while its pages are laid out.
std::uint64_t HtmlObjectBytes(const PageObject& object);

}  // namespace plat::report
