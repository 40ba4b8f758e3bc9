#pragma once
// Exact decimal numbers for conversions and comparisons inside rtl (the text,
// packed decimal and currency conversions share them). Not for other layers.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::detail {

// Value = (neg ? -1 : 1) * digits * 10^exp10. Kept normalised: no leading or
// trailing zeros in digits; zero is empty digits, exp10 0, neg false.
struct Decimal {
  bool neg = false;
  std::string digits;
  int exp10 = 0;
  bool IsZero() const { return digits.empty(); }
  int Lead() const { return static_cast<int>(digits.size()) + exp10; }  // digits left of the point
};

void Normalise(Decimal& d);

// Blanks, optional sign, digits with an optional '.' or `separator` part and
// an optional exponent, blanks. At least one digit. False for anything else.
bool ParseDecimal(std::string_view text, char separator, Decimal& out);

Decimal DecimalFromInt(std::int64_t value, int exp10 = 0);
Decimal DecimalFromDoubleExact(double finiteValue);     // every binary digit
Decimal DecimalFromDoubleShortest(double finiteValue);  // reads back as the same double

// Rounds halves to even so that exp10 >= minExp10.
void RoundDecimal(Decimal& d, int minExp10);
int CompareDecimal(const Decimal& a, const Decimal& b);

// The value rounded (halves to even) to units of 10^exp10; false on overflow.
bool DecimalToInt64(Decimal d, int exp10, std::int64_t& out);
// Correctly rounded; infinities for overflow.
double DecimalToDouble(const Decimal& d);
// Fixed notation with '.', "0" for zero.
std::string DecimalToText(const Decimal& d);

}  // namespace plat::detail
