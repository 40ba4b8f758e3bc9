/*
 * Holds numbers as decimal digit strings with a power of ten, so that rounding and comparing are
 * exact. Text, integers and doubles come in through ParseDecimal and the DecimalFrom functions,
 * and leave through the DecimalTo functions. Results are put through Normalise, and the zero test,
 * CompareDecimal and the tie test in RoundDecimal rely on that form.
 */
#include "platform/rtl/decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace plat::detail {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Keeps exponents far beyond any target's range from overflowing int.
constexpr int kExpLimit = 100'000;

Decimal ParseChars(std::string_view text) {
  Decimal d;
  ParseDecimal(text, '.', d);
  return d;
}

}  // namespace

// Trailing zeros move into exp10, while leading ones are just dropped: "00120" with exp10 -1
// becomes "12" with exp10 0. Digits that are all zeros reset the sign too, so there is no negative
// zero.
void Normalise(Decimal& d) {
  std::size_t first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d = Decimal{};
    return;
  }
  const std::size_t last = d.digits.find_last_not_of('0');
  d.exp10 += static_cast<int>(d.digits.size() - 1 - last);
  d.digits = d.digits.substr(first, last - first + 1);
}

// Collects the digits on both sides of the point in one string and corrects the exponent
// afterwards: "-1.250e3" gives "1250" with exponent 3 - 3 = 0, normalised to "125" with exp10 1.
// On failure out is left as it was.
bool ParseDecimal(std::string_view text, char separator, Decimal& out) {
  std::size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  while (n > i && IsBlank(text[n - 1])) --n;
  Decimal d;
  if (i < n && (text[i] == '+' || text[i] == '-')) d.neg = text[i++] == '-';
  int fracDigits = 0;
  bool any = false;
  while (i < n && IsDigit(text[i])) d.digits += text[i++], any = true;
  if (i < n && (text[i] == '.' || text[i] == separator)) {
    ++i;
    while (i < n && IsDigit(text[i])) d.digits += text[i++], ++fracDigits, any = true;
  }
  if (!any) return false;
  long exp = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) expNeg = text[i++] == '-';
    if (i >= n || !IsDigit(text[i])) return false;
    while (i < n && IsDigit(text[i])) {
      // Past the limit the digits are still consumed but no longer counted, so exp stays below
      // 1,000,000.
      if (exp < kExpLimit) exp = exp * 10 + (text[i] - '0');
      ++i;
    }
    if (expNeg) exp = -exp;
  }
  if (i != n) return false;
  d.exp10 = static_cast<int>(exp) - fracDigits;
  Normalise(d);
  out = std::move(d);
  return true;
}

Decimal DecimalFromInt(std::int64_t value, int exp10) {
  Decimal d;
  d.neg = value < 0;
  // Through unsigned so that the lowest value has a magnitude.
  std::uint64_t mag =
      d.neg ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  d.digits = std::to_string(mag);
  d.exp10 = exp10;
  Normalise(d);
  return d;
}

// A finite double needs at most 1074 decimals, since the smallest is 2^-1074, so nothing is
// rounded here. With a sign, up to 309 integer digits and the point, the text fits the buffer.
Decimal DecimalFromDoubleExact(double value) {
  std::array<char, 1500> buf;
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1074);
  return ParseChars(std::string_view(buf.data(), r.ptr - buf.data()));
}

Decimal DecimalFromDoubleShortest(double value) {
  std::array<char, 64> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return ParseChars(std::string_view(buf.data(), r.ptr - buf.data()));
}

void RoundDecimal(Decimal& d, int minExp10) {
  if (d.IsZero() || d.exp10 >= minExp10) return;
  const long drop = static_cast<long>(minExp10) - d.exp10;
  const long size = static_cast<long>(d.digits.size());
  if (drop > size) {  // all of it is below half a unit
    d = Decimal{};
    return;
  }
  // When drop equals size, kept is empty and counts as an even 0: 0.5 rounds to 0, but 0.6 rounds
  // up to 1.
  std::string kept = d.digits.substr(0, size - drop);
  const std::string_view dropped(d.digits.data() + (size - drop), drop);
  const bool lastOdd = !kept.empty() && ((kept.back() - '0') & 1);
  // Normalised digits do not end in 0, so anything after a leading 5 means more than half. To
  // whole units, 2.5 gives 2, 3.5 gives 4 and 2.51 gives 3.
  const bool up = dropped[0] > '5' || (dropped[0] == '5' && (dropped.size() > 1 || lastOdd));
  if (up) {
    // Carries through nines: 9.96 to one decimal keeps "99", turns it into "00" and puts a 1 in
    // front, giving 10.
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[k];
  }
  d.digits = std::move(kept);
  d.exp10 = minExp10;
  Normalise(d);
}

int CompareDecimal(const Decimal& a, const Decimal& b) {
  const int sa = a.IsZero() ? 0 : (a.neg ? -1 : 1);
  const int sb = b.IsZero() ? 0 : (b.neg ? -1 : 1);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int mag;
  if (a.Lead() != b.Lead())
    mag = a.Lead() < b.Lead() ? -1 : 1;
  else {
    // With equal Lead the points line up, so text order is numeric order; "12" sorts before "125"
    // just as 1.2 is below 1.25.
    const int c = a.digits.compare(b.digits);
    mag = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return sa < 0 ? -mag : mag;
}

bool DecimalToInt64(Decimal d, int exp10, std::int64_t& out) {
  RoundDecimal(d, exp10);
  if (d.IsZero()) {
    out = 0;
    return true;
  }
  // Restores zeros that Normalise moved into the exponent: 12.5 in units of 10^-4 is "125" plus 3
  // zeros, 125000.
  const int zeros = d.exp10 - exp10;
  // The largest 64-bit signed value has 19 digits, and any 19 digits fit the unsigned mag, so the
  // sum below cannot wrap.
  if (static_cast<long>(d.digits.size()) + zeros > 19) return false;
  std::uint64_t mag = 0;
  for (const char c : d.digits) mag = mag * 10 + static_cast<unsigned>(c - '0');
  for (int k = 0; k < zeros; ++k) {
    if (mag > std::numeric_limits<std::uint64_t>::max() / 10) return false;
    mag *= 10;
  }
  const std::uint64_t limit = d.neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (mag > limit) return false;
  out = d.neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return true;
}

double DecimalToDouble(const Decimal& d) {
  if (d.IsZero()) return 0.0;
  // Far outside the double range: answer without building a huge text.
  if (d.Lead() > 400) return d.neg ? -HUGE_VAL : HUGE_VAL;
  if (d.Lead() < -400) return d.neg ? -0.0 : 0.0;
  const std::string text = d.digits + "e" + std::to_string(d.exp10);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars leaves v unchanged when out of range, so Lead tells overflow from underflow.
  if (r.ec == std::errc::result_out_of_range) v = d.Lead() > 0 ? HUGE_VAL : 0.0;
  return d.neg ? -v : v;
}

std::string DecimalToText(const Decimal& d) {
  if (d.IsZero()) return "0";
  std::string s = d.neg ? "-" : "";
  const int lead = d.Lead();
  // For digits "125", exp10 -5 gives "0.00125", exp10 1 gives "1250" and exp10 -2 gives "1.25".
  if (lead <= 0) {
    s += "0.";
    s.append(static_cast<std::size_t>(-lead), '0');
    s += d.digits;
  } else if (d.exp10 >= 0) {
    s += d.digits;
    s.append(static_cast<std::size_t>(d.exp10), '0');
  } else {
    s.append(d.digits, 0, static_cast<std::size_t>(lead));
    s += '.';
    s.append(d.digits, static_cast<std::size_t>(lead));
  }
  return s;
}

}  // namespace plat::detail
