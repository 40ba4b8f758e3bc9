#pragma once
// Date-time numbers (days since 1899-12-30 plus the fraction of the day) to
// text and back, in the conventions of a FormatSettings. The pattern syntax is
// described in format_settings.h.

#include <string>
#include <string_view>

#include "platform/locale/format_settings.h"

namespace plat {

// An empty pattern means "c". Raises EConvertError for NaN, infinities and
// dates outside the years 1 to 9999.
std::string FormatDateTime(std::string_view pattern, double dateTime,
                           const FormatSettings& fs = DefaultFormatSettings());

// Reading. A date is two or three numbers separated by the date separator, in
// the order of the short date format (day, month, year / month, day, year /
// year, month, day); without a year the current year is taken; a year of one
// or two digits goes by the century window. A time is hours, minutes and
// optionally seconds separated by the time separator, optionally followed by
// milliseconds after the decimal or the time separator, with an optional AM or
// PM marker before or after (then the hour alone is enough). Blanks around are
// ignored. Each raises EConvertError for text it cannot read; the Try forms
// return false instead.
double StrToDate(std::string_view text, const FormatSettings& fs = DefaultFormatSettings());
double StrToTime(std::string_view text, const FormatSettings& fs = DefaultFormatSettings());
// A date, a time, or a date followed by a time.
double StrToDateTime(std::string_view text, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToDate(std::string_view text, double& value,
                  const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToTime(std::string_view text, double& value,
                  const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToDateTime(std::string_view text, double& value,
                      const FormatSettings& fs = DefaultFormatSettings());

}  // namespace plat
