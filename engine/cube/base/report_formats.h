#pragma once

#include "engine/cube/base/formats.h"
#include "engine/cube/base/types.h"

// The display formats of a cube whose outputs the service and the designer
// write (reports, charts, exports): dates as dd/MM/yyyy, numbers with two
// decimals, '.' as the decimal separator, long month and week-day names.
void SetReportDisplayFormats(TplxDefaultFormat& Formats);

// The date and time parts every date and time column of such a cube's fact
// query is split into: year, month, day, day of the week and quarter; the
// hour.
TplxDateTypes ReportDateParts();
TplxTimeTypes ReportTimeParts();
