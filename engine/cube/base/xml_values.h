#pragma once
// The texts that typed attributes of engine documents are written as and read
// from. They never depend on the process locale.

#include <cstdint>
#include <string>
#include <string_view>

std::string plxXMLIntToStr(std::int32_t Value);
std::int32_t plxXMLStrToInt(std::string_view S);
// The same grammar at 64 bits; a number that does not fit reads as 0.
std::string plxXMLInt64ToStr(std::int64_t Value);
std::int64_t plxXMLStrToInt64(std::string_view S);
std::string plxXMLBoolToStr(bool Value);
bool plxXMLStrToBool(std::string_view S);
// Up to 15 significant digits, '.' as separator; "INF", "-INF", "NAN".
std::string plxXMLFloatToStr(double Value);
// The same form with the fewest digits (at most 17) that read back as
// exactly this value: for values that must be found again.
std::string plxXMLFloatToExactStr(double Value);
double plxXMLStrToFloat(std::string_view S);
// False (and 0) for a text that is no number.
bool plxXMLTryStrToFloat(std::string_view S, double& AValue);
// "DD.MM.YYYY", then " hh:mm:ss:zzz" unless the time is midnight. The value
// counts days since 30.12.1899 with the time of day as fraction.
std::string plxXMLDateToStr(double Value);
double plxXMLStrToDate(std::string_view S);
// False (and 0) for a text that is no date.
bool plxXMLTryStrToDate(std::string_view S, double& AValue);
