#pragma once
// What the cubes both programs build from a fact query show their values
// with: the display formats of their outputs (reports, charts, exports) and
// the date and time parts their date and time columns are split into.

#include "engine/cube/base/component.h"
#include "engine/cube/base/formats.h"
#include "engine/cube/base/types.h"

class TplxCube;

// Dates as dd/MM/yyyy, numbers with two decimals, '.' as the decimal
// separator, long month and week-day names.
void SetReportDisplayFormats(TplxDefaultFormat& Formats);

// The date and time parts every date and time column of such a cube's fact
// query is split into: year, month, day, day of the week and quarter; the
// hour.
TplxDateTypes ReportDateParts();
TplxTimeTypes ReportTimeParts();

// A new cube with those display formats, which a program then fills (from
// its fact query or its cache file).
TplxOwned<TplxCube> NewReportCube();
