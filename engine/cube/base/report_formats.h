#pragma once

#include "engine/cube/base/formats.h"

// The display formats of a cube whose outputs the service and the designer
// write (reports, charts, exports): dates as dd/MM/yyyy, numbers with two
// decimals, '.' as the decimal separator, long month and week-day names.
void SetReportDisplayFormats(TplxDefaultFormat& Formats);
