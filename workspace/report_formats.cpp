/*
 * Gives a new cube one fixed set of display formats and names the date and time parts for
 * splitting its columns. NewReportCube applies the formats itself; the two part sets are only
 * returned, for the caller to use.
 */
#include "workspace/report_formats.h"

#include <string>

#include "engine/cube/cube.h"

namespace {

// Changes AFormat in place, so it must be given a reference into the formats object; the decimal
// separator is set for date and boolean formats too.
void SetFormat(TplxTypeFormat& AFormat, TplxFormatKind AKind, const std::string& AText) {
  AFormat.SetKind(AKind);
  AFormat.SetFormatStr(AText);
  AFormat.SetDecSeparator(".");
}

}  // namespace

void SetReportDisplayFormats(TplxDefaultFormat& Formats) {
  SetFormat(Formats.BooleanFormat(), fkBoolean, "False,True");
  SetFormat(Formats.DateFormat(), fkDateTime, "dd/MM/yyyy");
  SetFormat(Formats.TimeFormat(), fkDateTime, "hh:mm AMPM");
  SetFormat(Formats.DateTimeFormat(), fkDateTime, "dd/MM/yyyy");
  SetFormat(Formats.FloatFormat(), fkNumeric, "%2.2n");
  SetFormat(Formats.CurrencyFormat(), fkNumeric, "%2.2m");
  // Integers differ from the two decimals of the other numbers: 5 shows as 5 here, but as 5.00
  // under the float format.
  SetFormat(Formats.IntegerFormat(), fkNumeric, "%g");
  SetFormat(Formats.PercentFormat(), fkNumeric, "%2.2n");
  Formats.DatePathFormat().SetMonthDisplayFormat(mdf_Long);
  Formats.DatePathFormat().SetWeekDayDisplayFormat(wddf_Long);
  Formats.DatePathFormat().SetQuarterDisplayFormat(qdf_System);
  Formats.DatePathFormat().SetWeekNumberDisplayFormat(wndf_System);
}

TplxDateTypes ReportDateParts() {
  TplxDateTypes parts;
  for (TplxDateType t : {odt_Year, odt_Month, odt_Day, odt_DayOfWeek, odt_Quarter})
    parts.Include(t);
  return parts;
}

TplxTimeTypes ReportTimeParts() {
  TplxTimeTypes parts;
  parts.Include(ott_Hour);
  return parts;
}

TplxOwned<TplxCube> NewReportCube() {
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  TplxDefaultFormat formats;
  SetReportDisplayFormats(formats);
  cube->SetFormats(formats);
  return cube;
}
