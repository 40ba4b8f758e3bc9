#pragma once
// Building blocks of the number conversions of Format and FormatFloat. All
// digit generation goes through std::to_chars: exact, and independent of the
// C library's locale.

#include <string>
#include <string_view>

#include "platform/locale/format_settings.h"

namespace plat::numtext {

// "NAN", "INF", "-INF" for those values, else empty.
std::string Special(double v);

// |v| with exactly `decimals` fraction digits: integer digits (at least one)
// and fraction digits.
void FixedDigits(double v, int decimals, std::string& intPart, std::string& frac);

// |v| rounded to `count` significant digits (count >= 1): exactly `count`
// digits and the decimal exponent of the first one (0 for zero).
void SignificantDigits(double v, int count, std::string& digits, int& exponent);

// Digits with `sep` between groups of three from the right.
std::string GroupThousands(std::string_view digits, std::string_view sep);

std::string General(double v, int precision, const FormatSettings& fs);
std::string Exponent(double v, int precision, const FormatSettings& fs);
std::string Fixed(double v, int decimals, bool thousands, const FormatSettings& fs);
std::string Money(double v, int decimals, const FormatSettings& fs);

}  // namespace plat::numtext
