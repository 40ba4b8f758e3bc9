/*
 * Converts packed decimal records to and from doubles, integers and text, and compares them.
 * Everything passes through Decimal, a digit string with a power of ten and a sign: ToDecimal
 * checks and unpacks a record, FromDecimal rounds a value to the room available and packs it. The
 * public functions join one of these to a conversion in detail.
 */
#include "platform/rtl/bcd.h"

#include <cmath>

#include "platform/rtl/decimal.h"
#include "platform/rtl/variant.h"

namespace plat {
namespace {

using detail::Decimal;

int Places(const Bcd& b) {
  return b.SignSpecialPlaces & 0x3F;
}
// Even positions are high nibbles: digit 3 is the low nibble of byte 1. The index is not checked,
// so i must be below 64.
int Digit(const Bcd& b, int i) {
  return (i % 2 == 0) ? b.Fraction[i / 2] >> 4 : b.Fraction[i / 2] & 0x0F;
}

// Gives the reason for the first broken rule, or nullptr. Precision is tested first because it
// bounds the digit loop to the 32 bytes.
const char* Invalidity(const Bcd& b) {
  if (b.Precision > kMaxBcdDigits) return "Invalid BCD value: precision above 64";
  if (Places(b) > b.Precision) return "Invalid BCD value: more places than digits";
  for (int i = 0; i < b.Precision; ++i)
    if (Digit(b, i) > 9) return "Invalid BCD value: digit out of range";
  return nullptr;
}

Decimal ToDecimal(const Bcd& b) {
  CheckBcd(b);
  Decimal d;
  d.digits.reserve(b.Precision);
  for (int i = 0; i < b.Precision; ++i) d.digits += static_cast<char>('0' + Digit(b, i));
  // The digits were read as one whole number; the exponent puts the point back, so 12345 with 2
  // places is 123.45.
  d.exp10 = -Places(b);
  d.neg = (b.SignSpecialPlaces & 0x80) != 0;
  detail::Normalise(d);
  return d;
}

// Packs a decimal, rounding away digits the record has no room for.
Bcd FromDecimal(Decimal d) {
  detail::RoundDecimal(d, -kMaxBcdPlaces);
  for (;;) {
    const int intDigits = d.Lead() > 1 ? d.Lead() : 1;
    if (intDigits > kMaxBcdDigits) throw EConvertError("BCD overflow");
    // Integer digits come first and decimal places get the rest: 10 integer digits leave room for
    // 54 places.
    const int room = kMaxBcdDigits - intDigits;
    if (-d.exp10 <= room) break;
    detail::RoundDecimal(d, -room);  // a carry may add an integer digit: check again
  }
  const int lead = d.Lead();
  const int intDigits = lead > 1 ? lead : 1;
  const int places = d.exp10 < 0 ? -d.exp10 : 0;
  Bcd b;
  b.Precision = static_cast<std::uint8_t>(intDigits + places);
  b.SignSpecialPlaces = static_cast<std::uint8_t>(places | (d.neg ? 0x80 : 0));
  // Digit at position p (0 = first) has the weight 10^(intDigits - 1 - p).
  for (int k = 0; k < static_cast<int>(d.digits.size()); ++k) {
    // Positions without a digit keep their zero nibble. For 0.05 the lead is -1 and intDigits 1,
    // so the 5 has weight -2 and lands at position 2, after two zeros.
    const int weight = lead - 1 - k;
    const int p = intDigits - 1 - weight;
    const auto v = static_cast<std::uint8_t>(d.digits[k] - '0');
    b.Fraction[p / 2] |= (p % 2 == 0) ? static_cast<std::uint8_t>(v << 4) : v;
  }
  return b;
}

}  // namespace

bool IsValidBcd(const Bcd& value) {
  return Invalidity(value) == nullptr;
}

void CheckBcd(const Bcd& value) {
  if (const char* why = Invalidity(value)) throw EConvertError(why);
}

double BcdToDouble(const Bcd& value) {
  return detail::DecimalToDouble(ToDecimal(value));
}

Bcd DoubleToBcd(double value) {
  if (!std::isfinite(value)) throw EConvertError("Invalid floating point value for BCD");
  return FromDecimal(detail::DecimalFromDoubleShortest(value));
}

Bcd Int64ToBcd(std::int64_t value) {
  // An int64 has at most 19 digits, so it always fits without rounding.
  return FromDecimal(detail::DecimalFromInt(value));
}

std::int64_t BcdToInt64(const Bcd& value) {
  std::int64_t r;
  if (!detail::DecimalToInt64(ToDecimal(value), 0, r)) throw EConvertError("BCD overflow");
  return r;
}

std::string BcdToStr(const Bcd& value) {
  return detail::DecimalToText(ToDecimal(value));
}

bool TryStrToBcd(std::string_view text, Bcd& result) {
  Decimal d;
  if (!detail::ParseDecimal(text, ConversionDecimalSeparator(), d)) return false;
  try {
    // FromDecimal raises before the assignment, so result keeps its old value when the number is
    // too large.
    result = FromDecimal(std::move(d));
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

Bcd StrToBcd(std::string_view text) {
  Decimal d;
  if (!detail::ParseDecimal(text, ConversionDecimalSeparator(), d))
    throw EConvertError("'" + std::string(text) + "' is not a valid BCD value");
  return FromDecimal(std::move(d));
}

int BcdCompare(const Bcd& a, const Bcd& b) {
  return detail::CompareDecimal(ToDecimal(a), ToDecimal(b));
}

}  // namespace plat
