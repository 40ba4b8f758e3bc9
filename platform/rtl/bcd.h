#pragma once
// The packed decimal record and its conversions.
//
// The record (34 bytes in files): precision (digit count, at most 64), then the
// sign bit (0x80) with the count of decimal places in the low 6 bits, then 32
// bytes holding the digits, two per byte, high nibble first; the first
// Precision - Places digits are the integer part. Bit 0x40 of the second byte
// is not used and ignored. Precision 0 is the value 0.
//
// Conversions check the record first: a precision above 64, more places than
// digits or a digit nibble above 9 raise EConvertError, so no conversion reads
// outside the record or gives a value for garbage.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/error.h"

namespace plat {

struct Bcd {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};
  bool operator==(const Bcd&) const = default;  // byte for byte, not numeric
};

inline constexpr int kMaxBcdDigits = 64;
inline constexpr int kMaxBcdPlaces = 63;

// Raises EConvertError when the record is not a valid decimal.
void CheckBcd(const Bcd& value);
bool IsValidBcd(const Bcd& value);

// The nearest double (correctly rounded).
double BcdToDouble(const Bcd& value);
// The shortest decimal that reads back as the same double. Raises
// EConvertError for NaN, infinities and values with more than 64 integer
// digits; digits beyond the record's room are rounded, halves to even.
Bcd DoubleToBcd(double value);
Bcd Int64ToBcd(std::int64_t value);
// Rounds halves to even; raises EConvertError when out of range.
std::int64_t BcdToInt64(const Bcd& value);

// "-123.45": '.' as separator, no leading zeros (but "0" before the point),
// no trailing zeros after it; negative zero gives "0".
std::string BcdToStr(const Bcd& value);
// Reads an optional sign, digits with '.' or the conversion decimal separator
// (platform/rtl/variant.h) and an optional exponent; blanks around it are
// ignored. Digits beyond the record's room are rounded, halves to even.
// Raises EConvertError for anything that is no number or too large.
Bcd StrToBcd(std::string_view text);
bool TryStrToBcd(std::string_view text, Bcd& result);

// Numeric order: -1, 0 or 1 (1.50 equals 1.5, -0 equals 0). Raises for invalid records.
int BcdCompare(const Bcd& a, const Bcd& b);

}  // namespace plat
