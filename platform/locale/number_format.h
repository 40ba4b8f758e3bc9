#pragma once
// Floats to text and back, in the conventions of a FormatSettings.

#include <string>
#include <string_view>

#include "platform/locale/format_settings.h"

namespace plat {

// General form with 15 significant digits, trailing zeros dropped; exponent
// form ("1E20", "1.5E-7") when the decimal exponent is 15 or more or below -4.
// Infinities and not-a-number give "INF", "-INF" and "NAN".
std::string FloatToStr(double value, const FormatSettings& fs = DefaultFormatSettings());

// Picture formatting. Up to three sections separated by ';': positive, negative,
// zero (an empty or missing section takes the first; the first section shows
// negatives with a leading '-'). In a section: '0' a digit, '#' a digit shown
// only when significant, '.' the decimal separator, ',' anywhere asks for
// thousands separators, "E+0"/"E-0" (either case) an exponent with at least
// that many digits ('+' always shows the sign), "..." or '...' literal text;
// any other character stands for itself. An empty picture gives FloatToStr.
std::string FormatFloat(std::string_view picture, double value,
                        const FormatSettings& fs = DefaultFormatSettings());

// Text to float: blanks around, an optional sign, digits with the settings'
// decimal separator, an optional exponent. No thousands separators. Raises
// EConvertError on anything else or on overflow; the Try form returns false.
double StrToFloat(std::string_view text, const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToFloat(std::string_view text, double& value,
                   const FormatSettings& fs = DefaultFormatSettings());

}  // namespace plat
