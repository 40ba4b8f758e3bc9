#pragma once
// The cube report: the report template both programs print a cube's pivot
// with. One Letter page format with 10 mm margins; a report title; a header
// with the cube's caption (memo Memo2: Tahoma 29 pixels, centred on the
// button face) over its description (Memo3: Tahoma 19 pixels italic,
// centred on $E3E3E3), both growing to their text; one master-data record
// holding the cross view of the grid (TplxpCross1), kept together; and the
// line of Memo4 (Arial Narrow 11 pixels, bold italic, silver, as wide as its
// text): the caption followed by "  -  VELM Reports".
//
// The service's form prints that line once, in the report summary after the
// grid; the desktop's form prints it in the page footer of every page, with
// the page number at the right, and has a child band after the grid.
//
// Two variables in the category "Passing", CubeCaption and CubeDescription,
// carry the texts; the script sets each memo's text from them before it
// prints.

#include <memory>
#include <string_view>

#include "platform/report/report.h"

namespace views::grid {

enum class CubeReportForm : std::uint8_t { Service, Desktop };

// The template over a grid, its variables set to the texts. The grid must
// outlive the report's preparations.
std::unique_ptr<plat::report::Report> MakeCubeReport(const plat::report::GridProvider& grid,
                                                     std::string_view caption,
                                                     std::string_view description,
                                                     CubeReportForm form = CubeReportForm::Service);

// Sets CubeCaption and CubeDescription to the texts, each as a quoted string
// (QuotedString), so the report prints the texts themselves.
void SetCubeReportVariables(plat::report::Report& report, std::string_view caption,
                            std::string_view description);

}  // namespace views::grid
