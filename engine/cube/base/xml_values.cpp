/*
 * Converts integers, booleans, floating-point numbers and dates to attribute text and back. The
 * integer readers share ParseInteger, which collects a sign and magnitude and leaves each caller
 * to apply its own range. Boolean and float reading share ParseNumber, and both float writers go
 * through FloatText. The plain readers answer 0 or false for text they cannot read, while the Try
 * forms for floats and dates also report the failure. Nothing is kept between calls, but reading a
 * date with a short year depends on the current clock.
 */
#include "engine/cube/base/xml_values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/cube/base/enum_names.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/datetime.h"

namespace {

using plat::IsDigitAscii;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string plxXMLIntToStr(std::int32_t Value) {
  return std::to_string(Value);
}

namespace {

// Blanks, a sign, then decimal digits or hexadecimal ones after "$", "x",
// "X" or "0x"; reading stops at the first other character. False when no
// digit came or the magnitude exceeds ALimit.
bool ParseInteger(std::string_view S, std::uint64_t ALimit, std::uint64_t& AMagnitude, bool& ANeg,
                  bool& AHex) {
  std::size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  ANeg = false;
  // The sign stands before the hexadecimal prefix, so "-$10" gives magnitude 16 with ANeg set.
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) ANeg = S[i++] == '-';
  AHex = false;
  if (i < S.size() && (S[i] == '$' || S[i] == 'x' || S[i] == 'X')) {
    AHex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    AHex = true;
    i += 2;
  }
  const std::uint64_t base = AHex ? 16 : 10;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    std::uint64_t d;
    if (IsDigitAscii(c))
      d = std::uint64_t(c - '0');
    else if (AHex && c >= 'a' && c <= 'f')
      d = std::uint64_t(c - 'a' + 10);
    else if (AHex && c >= 'A' && c <= 'F')
      d = std::uint64_t(c - 'A' + 10);
    else
      break;
    // Tested before multiplying, so v cannot wrap. With ALimit 4294967295 and v 429496729, a next
    // digit 5 still passes because 4294967290 / 10 equals v, while 6 gives 429496728 and is
    // refused.
    if (v > (ALimit - d) / base) return false;  // does not fit
    v = v * base + d;
    ++digits;
  }
  AMagnitude = v;
  return digits > 0;
}

}  // namespace

std::int32_t plxXMLStrToInt(std::string_view S) {
  std::uint64_t v = 0;
  bool neg = false, hex = false;
  // The limit is the full unsigned range because hexadecimal text may spell a bit pattern; decimal
  // text is narrowed to the signed range further down. So "$FFFFFFFF" reads as -1, but
  // "4294967295" reads as 0.
  if (!ParseInteger(S, 0xFFFFFFFFull, v, neg, hex)) return 0;
  if (hex) {
    const auto u = static_cast<std::uint32_t>(v);
    return neg ? static_cast<std::int32_t>(0u - u) : static_cast<std::int32_t>(u);
  }
  // The magnitude 2147483648 is allowed only with a minus sign, and it is negated at 64 bits
  // because it does not fit a positive 32-bit integer.
  if (neg) return v > 0x80000000ull ? 0 : static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  return v > 0x7FFFFFFFull ? 0 : static_cast<std::int32_t>(v);
}

std::string plxXMLInt64ToStr(std::int64_t Value) {
  return std::to_string(Value);
}

std::int64_t plxXMLStrToInt64(std::string_view S) {
  std::uint64_t v = 0;
  bool neg = false, hex = false;
  if (!ParseInteger(S, ~std::uint64_t{0}, v, neg, hex)) return 0;
  if (hex) return static_cast<std::int64_t>(neg ? 0 - v : v);
  constexpr std::uint64_t cMax = 0x7FFFFFFFFFFFFFFFull;
  // cMax + 1 is the magnitude of the smallest 64-bit value. The subtraction stays unsigned, since
  // negating that magnitude as a signed number would overflow.
  if (neg) return v > cMax + 1 ? 0 : static_cast<std::int64_t>(0 - v);
  return v > cMax ? 0 : static_cast<std::int64_t>(v);
}

std::string plxXMLBoolToStr(bool Value) {
  // Either text reads back through the number branch of plxXMLStrToBool, where any nonzero number
  // counts as true.
  return Value ? "-1" : "0";
}

namespace {

// The number grammar of documents: blanks, sign, digits, '.', digits,
// exponent, blanks. Answers false for any other text.
bool ParseNumber(std::string_view S, double& out) {
  S = TrimBlanks(S);
  std::size_t i = 0;
  bool neg = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) neg = S[i++] == '-';
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < S.size() && IsDigitAscii(S[i])) ++i, ++digits;
  if (i < S.size() && S[i] == '.') {
    ++i;
    while (i < S.size() && IsDigitAscii(S[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and empty text do not.
  // On every false return, out is left untouched.
  if (digits == 0) return false;
  if (i < S.size() && (S[i] == 'E' || S[i] == 'e')) {
    ++i;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < S.size() && IsDigitAscii(S[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != S.size()) return false;
  // The copy starts after the sign because from_chars does not accept a leading '+'; the sign is
  // put back at the end.
  std::string text(S.substr(start));
  if (text.front() == '.') text.insert(0, "0");  // from_chars wants a digit first
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number outside the range of double, such as "1E999", is refused here rather than turned into
  // infinity.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  out = neg ? -v : v;
  return true;
}

}  // namespace

bool plxXMLStrToBool(std::string_view S) {
  double v = 0;
  if (ParseNumber(S, v)) return v != 0;
  return plSameTextAscii(S, "True");
}

namespace {

// The general form: exponent form when the decimal exponent is 15 or more or
// below -4. AShortest takes the fewest digits that read back exactly (at
// most 17), else 15 significant digits, trailing zeros dropped either way.
std::string FloatText(double Value, bool AShortest) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  // Catches negative zero too, so its sign is not written.
  if (Value == 0) return "0";
  char buf[64];
  // Scientific form yields the digits and the exponent separately, already rounded. Precision 14
  // counts the digits after the point, which makes 15 with the leading one. Rounding may raise the
  // exponent: 999999999999999.875 becomes 1E15.
  const auto res =
      AShortest ? std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific)
                : std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // sci: [-]d[.ddd]e(+|-)xx
  const bool neg = sci.front() == '-';
  const std::size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(neg ? 1 : 0, epos - (neg ? 1 : 0)))
    if (c != '.') digits += c;
  int exp = 0;
  // from_chars reads a '-' but not a '+', so a plus sign is stepped over.
  std::from_chars(sci.data() + epos + (sci[epos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string r = neg ? "-" : "";
  // With digits "12345" and exponent 3, four digits go before the point: "1234.5". Digits "12"
  // with exponent 3 are padded to "1200", and with exponent -4 they follow three zeros: "0.00012".
  // Exponent -5 gives "1.2E-5".
  if (exp >= 15 || exp < -4) {
    r += digits[0];
    if (digits.size() > 1) {
      r += '.';
      r.append(digits, 1);
    }
    r += 'E';
    r += std::to_string(exp);
  } else if (exp >= 0) {
    const auto intLen = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      r += digits;
      r.append(intLen - digits.size(), '0');
    } else {
      r.append(digits, 0, intLen);
      r += '.';
      r.append(digits, intLen);
    }
  } else {
    r += "0.";
    r.append(static_cast<std::size_t>(-exp - 1), '0');
    r += digits;
  }
  return r;
}

}  // namespace

std::string plxXMLFloatToStr(double Value) {
  return FloatText(Value, false);
}

std::string plxXMLFloatToExactStr(double Value) {
  return FloatText(Value, true);
}

bool plxXMLTryStrToFloat(std::string_view S, double& AValue) {
  // ParseNumber writes AValue only on success, so the branches below must set it in every other
  // case.
  if (ParseNumber(S, AValue)) return true;
  const std::string_view t = TrimBlanks(S);
  if (plSameTextAscii(t, "INF") || plSameTextAscii(t, "+INF")) {
    AValue = HUGE_VAL;
  } else if (plSameTextAscii(t, "-INF")) {
    AValue = -HUGE_VAL;
  } else if (plSameTextAscii(t, "NAN")) {
    AValue = std::nan("");
  } else {
    AValue = 0;
    return false;
  }
  return true;
}

double plxXMLStrToFloat(std::string_view S) {
  double v = 0;
  plxXMLTryStrToFloat(S, v);
  return v;
}

namespace {

void Append2(std::string& s, unsigned v) {
  s += char('0' + (v / 10) % 10);
  s += char('0' + v % 10);
}

// Reads 1..maxDigits digits at s[i].
bool ReadUnsigned(std::string_view s, std::size_t& i, std::size_t maxDigits, unsigned& v,
                  std::size_t* count = nullptr) {
  std::size_t n = 0;
  v = 0;
  while (i < s.size() && IsDigitAscii(s[i]) && n < maxDigits)
    v = v * 10 + unsigned(s[i++] - '0'), ++n;
  if (count) *count = n;
  // A digit run longer than maxDigits fails instead of being split: "123" with a limit of 2 is
  // refused. The index has moved even then, so callers give up on false.
  return n > 0 && !(i < s.size() && IsDigitAscii(s[i]));
}

int CurrentYear() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

}  // namespace

std::string plxXMLDateToStr(double Value) {
  // Years 1..9999 only; anything else has no text and reads back as 0.
  if (!std::isfinite(Value)) return "";
  plat::DateTimeParts p;
  try {
    // A value the decoder rejects becomes empty text instead of an exception, so saving a document
    // does not stop on it.
    p = plat::DecodeDateTime(Value);
  } catch (const plat::EConvertError&) {
    return "";
  }
  const auto d = static_cast<unsigned>(p.Day), m = static_cast<unsigned>(p.Month);
  const int y = p.Year;
  const std::int64_t ms =
      ((std::int64_t(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MilliSecond;
  std::string r;
  Append2(r, d);
  r += '.';
  Append2(r, m);
  r += '.';
  r += char('0' + (y / 1000) % 10);
  r += char('0' + (y / 100) % 10);
  r += char('0' + (y / 10) % 10);
  r += char('0' + y % 10);
  if (ms != 0) {
    r += ' ';
    Append2(r, static_cast<unsigned>(ms / 3600000));
    r += ':';
    Append2(r, static_cast<unsigned>(ms / 60000 % 60));
    r += ':';
    Append2(r, static_cast<unsigned>(ms / 1000 % 60));
    r += ':';
    const auto z = static_cast<unsigned>(ms % 1000);
    r += char('0' + z / 100);
    Append2(r, z % 100);
  }
  return r;
}

bool plxXMLTryStrToDate(std::string_view S, double& AValue) {
  AValue = 0;
  std::size_t i = 0;
  while (i < S.size() && IsBlank(S[i])) ++i;
  unsigned d, m, y;
  std::size_t yearDigits = 0;
  if (!ReadUnsigned(S, i, 2, d) || i >= S.size() || S[i++] != '.') return false;
  if (!ReadUnsigned(S, i, 2, m) || i >= S.size() || S[i++] != '.') return false;
  if (!ReadUnsigned(S, i, 4, y, &yearDigits)) return false;
  std::int64_t year = y;
  if (yearDigits <= 2) {
    // Century window of 50 years.
    const int threshold = CurrentYear() - 50;
    // If the current year is 2030, the threshold is 1980: "80" becomes 1980, while "79" first
    // becomes 1979 and then moves to 2079. Years of three or four digits are taken literally.
    year += threshold / 100 * 100;
    if (year < threshold) year += 100;
  }
  double date = 0;
  if (year > 9999 ||
      !plat::TryEncodeDate(static_cast<int>(year), static_cast<int>(m), static_cast<int>(d), date))
    return false;
  std::int64_t ms = 0;
  std::size_t j = i;
  while (j < S.size() && IsBlank(S[j])) ++j;
  if (j < S.size()) {
    if (j == i) return false;  // the time must follow a blank
    unsigned part[4] = {0, 0, 0, 0};
    int parts = 0;
    while (parts < 4) {
      // The last part counts milliseconds, not a decimal fraction: "12:30:15:5" means 5 ms. Three
      // digits cap it at 999, so it needs no range check below.
      if (!ReadUnsigned(S, j, parts == 3 ? 3 : 2, part[parts])) return false;
      ++parts;
      if (j < S.size() && S[j] == ':') {
        ++j;
        continue;
      }
      break;
    }
    while (j < S.size() && IsBlank(S[j])) ++j;
    // Hours and minutes are both required; omitted seconds and milliseconds stay 0.
    if (j != S.size() || parts < 2) return false;
    if (part[0] > 23 || part[1] > 59 || part[2] > 59) return false;
    ms = ((std::int64_t(part[0]) * 60 + part[1]) * 60 + part[2]) * 1000 + part[3];
  }
  const double t = static_cast<double>(ms) / plat::kMSecsPerDay;
  // Before day 0 the time is subtracted, because the fraction counts as a magnitude: 29.12.1899
  // 06:00 is day -1 and gives -1.25, not -0.75.
  AValue = date < 0 ? date - t : date + t;
  return true;
}

double plxXMLStrToDate(std::string_view S) {
  // Unreadable text gives 0, which is also the value of 30.12.1899 at midnight; a caller that must
  // tell them apart needs plxXMLTryStrToDate.
  double v = 0;
  plxXMLTryStrToDate(S, v);
  return v;
}
