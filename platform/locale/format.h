#pragma once
// Printf-style formatting of variants, safe for patterns that come from stored
// documents: the pattern is interpreted here (never by the C library), every
// argument is checked against its conversion, and a mismatch raises
// EConvertError.
//
// A conversion is  % [index:] [-] [width] [.precision] type
//   index      the argument to take (counting from 0); later conversions go on
//              from the one after it
//   -          left-justify within the width
//   width      minimum number of characters, padded with blanks
//   precision  d u x: minimum digits; e g: significant digits (default 15);
//              f n: decimals (default 2); m: decimals (default the currency
//              decimals); s: maximum characters
//   width and precision may be '*' to take an integer argument.
// Types: d (signed integer), u (unsigned), x (hexadecimal, upper case),
// p (an integer as 16 hexadecimal digits) take integer kinds; e (exponent
// form), f (fixed), g (general), n (fixed with thousands separators),
// m (money) take Single, Double, Currency, Date and FMTBcd values; s takes any
// value but an array (Null and Empty give ""). "%%" is a percent sign.
// Width and precision are limited to 4096.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/locale/format_settings.h"
#include "platform/rtl/variant.h"

namespace plat {

std::string Format(std::string_view pattern, std::span<const Variant> args,
                   const FormatSettings& fs = DefaultFormatSettings());
std::string Format(std::string_view pattern, std::initializer_list<Variant> args,
                   const FormatSettings& fs = DefaultFormatSettings());

}  // namespace plat
