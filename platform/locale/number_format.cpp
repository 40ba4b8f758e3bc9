/*
 * Turns doubles into decimal text and parses them back. Decimal18 produces digits and an exponent,
 * RoundDigits shortens them, and FixedDigits and SignificantDigits wrap the two for the General,
 * Exponent, Fixed and Money layouts. FormatFloat splits a picture into sections, picks one by the
 * sign of the value, has Analyse count its placeholders and Render walk it again to place the
 * digits. Parsing goes the other way: the text is rewritten into the plain form std::from_chars
 * accepts. Nothing is shared between calls except the settings passed in.
 */
#include "platform/locale/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/locale/number_text.h"
#include "platform/rtl/error.h"

namespace plat {
namespace numtext {

// An empty result means a finite number. The layouts test this first because Decimal18 looks for
// an 'e' in the converted text, which infinities and not-a-number do not have.
std::string Special(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  return {};
}

namespace {

// |a| as 18 significant decimal digits (the precision of the platform's
// extended floats) and the exponent of the first digit. Rounding to fewer
// digits then goes half away from zero on these digits, so 2.5 shows as 3
// and 0.1 never shows binary noise.
void Decimal18(double a, std::string& digits, int& exponent) {
  char buf[40];
  // Precision 17 gives one digit before the point and 17 after it: 1234.5 is written as
  // 1.23450000000000000e+03, leaving the digits 12345 followed by 13 zeros, and exponent 3.
  const auto r =
      std::to_chars(buf, buf + sizeof buf, std::fabs(a), std::chars_format::scientific, 17);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = s.find('e');
  digits.clear();
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits.push_back(s[i]);
  int x = 0;
  // std::from_chars accepts a leading minus but not a plus, so only the plus is skipped.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), x);
  exponent = x;
}

// Keeps the first `keep` digits (keep >= 0), rounding half up on the next one;
// returns true when the carry ran out of digits (a leading 1 was added).
bool RoundDigits(std::string& d, std::size_t keep) {
  if (d.size() <= keep) {
    d.append(keep - d.size(), '0');
    return false;
  }
  // Keeping 2 digits of 996 rounds up through both nines and gives 100, one digit longer than
  // asked, so the caller must raise its exponent. With keep 0 the result is either empty or a lone
  // 1.
  const bool up = d[keep] >= '5';
  d.resize(keep);
  if (!up) return false;
  for (std::size_t i = keep; i-- > 0;) {
    if (d[i] != '9') {
      ++d[i];
      return false;
    }
    d[i] = '0';
  }
  d.insert(d.begin(), '1');
  return true;
}

}  // namespace

void FixedDigits(double v, int decimals, std::string& intPart, std::string& frac) {
  const auto dec = static_cast<std::size_t>(decimals);
  if (v == 0) {
    intPart = "0";
    frac.assign(dec, '0');
    return;
  }
  std::string d;
  int x;
  Decimal18(v, d, x);
  // Digits to keep are the x + 1 before the point plus the decimals: 123.456 with 2 decimals has x
  // = 2, keeps 5 digits (12346) and splits into 123 and 46.
  const long long keep = static_cast<long long>(x) + 1 + decimals;
  // The first digit lies at least two places beyond the last decimal, so the value rounds to zero:
  // 0.006 with 1 decimal. When keep is exactly 0 rounding can still matter, since 0.06 becomes
  // 0.1.
  if (keep < 0) {
    intPart = "0";
    frac.assign(dec, '0');
    return;
  }
  if (RoundDigits(d, static_cast<std::size_t>(keep))) ++x;
  // d now holds x + 1 integer digits (none when x < 0) and `decimals` fraction digits.
  if (x < 0) {
    intPart = "0";
    frac.assign(static_cast<std::size_t>(-x - 1), '0');
    frac.append(d);
    frac.resize(dec, '0');
  } else {
    const auto n = static_cast<std::size_t>(x) + 1;
    intPart = d.substr(0, n);
    frac = d.substr(n);
  }
}

void SignificantDigits(double v, int count, std::string& digits, int& exponent) {
  const auto n = static_cast<std::size_t>(count);
  if (v == 0) {
    digits.assign(n, '0');
    exponent = 0;
    return;
  }
  Decimal18(v, digits, exponent);
  if (RoundDigits(digits, n)) {
    // After a carry the extra digit is a zero and can be dropped: 9.99 to 2 digits goes to 100,
    // then 10 with exponent 1.
    digits.resize(n);
    ++exponent;
  }
}

std::string GroupThousands(std::string_view digits, std::string_view sep) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * sep.size());
  for (std::size_t i = 0; i < digits.size(); ++i) {
    out.push_back(digits[i]);
    // Counting the digits still to come groups from the right without a separate first group:
    // 1234567 gets separators after 1 and 4.
    const std::size_t left = digits.size() - 1 - i;
    if (left > 0 && left % 3 == 0) out.append(sep);
  }
  return out;
}

namespace {

bool AllZero(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
}

}  // namespace

// The exponent is taken after rounding, so 999.9 with precision 3 becomes 1E3. Otherwise the
// digits are laid out around the point: 1200 has digits 12 and is filled with two zeros, and
// 0.00012, with exponent -4, gets three zeros after the point.
std::string General(double v, int precision, const FormatSettings& fs) {
  if (auto s = Special(v); !s.empty()) return s;
  if (v == 0) return "0";
  precision = std::clamp(precision, 1, 17);
  std::string d;
  int x;
  SignificantDigits(v, precision, d, x);
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  std::string out = v < 0 ? "-" : "";
  if (x >= precision || x < -4) {
    out.push_back(d[0]);
    if (d.size() > 1) out.append(fs.DecimalSeparator).append(d, 1);
    out.push_back('E');
    out.append(std::to_string(x));
  } else if (x >= 0) {
    const auto intLen = static_cast<std::size_t>(x) + 1;
    if (d.size() <= intLen) {
      out.append(d).append(intLen - d.size(), '0');
    } else {
      out.append(d, 0, intLen).append(fs.DecimalSeparator).append(d, intLen);
    }
  } else {
    out.append("0").append(fs.DecimalSeparator).append(static_cast<std::size_t>(-x - 1), '0');
    out.append(d);
  }
  return out;
}

// Here precision counts all mantissa digits, trailing zeros stay, and the exponent has a sign and
// at least three digits: 1234.5 with precision 3 gives 1.23E+003.
std::string Exponent(double v, int precision, const FormatSettings& fs) {
  if (auto s = Special(v); !s.empty()) return s;
  precision = std::max(precision, 1);
  std::string d;
  int x;
  SignificantDigits(v, precision, d, x);
  std::string out = (v < 0 && !AllZero(d)) ? "-" : "";
  out.push_back(d[0]);
  if (d.size() > 1) out.append(fs.DecimalSeparator).append(d, 1);
  out.push_back('E');
  out.push_back(x < 0 ? '-' : '+');
  std::string e = std::to_string(std::abs(x));
  if (e.size() < 3) e.insert(0, 3 - e.size(), '0');
  return out + e;
}

std::string Fixed(double v, int decimals, bool thousands, const FormatSettings& fs) {
  if (auto s = Special(v); !s.empty()) return s;
  std::string i, f;
  FixedDigits(v, decimals, i, f);
  // The sign depends on the rounded digits, so -0.004 with 2 decimals shows as 0.00.
  std::string out = (v < 0 && !(AllZero(i) && AllZero(f))) ? "-" : "";
  out.append(thousands ? GroupThousands(i, fs.ThousandSeparator) : i);
  if (!f.empty()) out.append(fs.DecimalSeparator).append(f);
  return out;
}

std::string Money(double v, int decimals, const FormatSettings& fs) {
  if (auto s = Special(v); !s.empty()) return s;
  // The body carries no sign because the layouts below place it themselves. The digits are then
  // generated again with the same decimals to see whether a negative amount rounded to zero, which
  // takes the positive layout.
  std::string body = Fixed(std::fabs(v), decimals, true, fs);
  const std::string& c = fs.CurrencyString;
  std::string i, f;
  FixedDigits(v, decimals, i, f);
  if (!(v < 0) || (AllZero(i) && AllZero(f))) {
    switch (fs.CurrencyFormat) {
      case 1:
        return body + c;
      case 2:
        return c + " " + body;
      case 3:
        return body + " " + c;
      default:
        return c + body;
    }
  }
  // With the default settings -1234.5 gives -$1,234.50. A value outside 1 to 15 falls to the same
  // form as 0.
  switch (fs.NegCurrFormat) {
    case 1:
      return "-" + c + body;
    case 2:
      return c + "-" + body;
    case 3:
      return c + body + "-";
    case 4:
      return "(" + body + c + ")";
    case 5:
      return "-" + body + c;
    case 6:
      return body + "-" + c;
    case 7:
      return body + c + "-";
    case 8:
      return "-" + body + " " + c;
    case 9:
      return "-" + c + " " + body;
    case 10:
      return body + " " + c + "-";
    case 11:
      return c + " " + body + "-";
    case 12:
      return c + " -" + body;
    case 13:
      return body + "- " + c;
    case 14:
      return "(" + c + " " + body + ")";
    case 15:
      return "(" + body + " " + c + ")";
    default:
      return "(" + c + body + ")";
  }
}

}  // namespace numtext

namespace {

// One section of a picture, analysed.
struct Section {
  // A view into the caller's picture, which must stay alive until Render is done.
  std::string_view text;
  int intPlaceholders = 0;
  // Counts from the first '0' to the last integer placeholder, so "#0##" demands 3 digits.
  int minInt = 0;
  int decPlaceholders = 0;
  // Position of the last '0' among the decimals, so "0.0#0#" keeps at least 3.
  int minDec = 0;
  bool thousands = false;
  std::size_t pointPos = std::string_view::npos;
  bool sci = false;
  std::size_t expPos = 0;  // the 'E'
  std::size_t expEnd = 0;  // first character after the exponent's zeros
  int expDigits = 0;
  bool expPlus = false;
};

// Calls f(pos) for each character outside quotes; quoted runs go to lit(begin, end).
template <typename F, typename L>
void Walk(std::string_view s, F f, L lit) {
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const auto end = s.find(c, i + 1);
      // An unclosed quote runs to the end of the text. Outside quotes f returns the next position,
      // which must be greater than the one it was given or the loop would not end.
      const std::size_t stop = end == std::string_view::npos ? s.size() : end;
      lit(i + 1, stop);
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else {
      i = f(i);
    }
  }
}

Section Analyse(std::string_view s) {
  Section sec;
  sec.text = s;
  int firstZeroInt = -1;
  Walk(
      s,
      [&](std::size_t i) -> std::size_t {
        const char c = s[i];
        if (sec.sci && i < sec.expEnd) return i + 1;
        if (c == '0' || c == '#') {
          if (sec.pointPos == std::string_view::npos) {
            if (c == '0' && firstZeroInt < 0) firstZeroInt = sec.intPlaceholders;
            ++sec.intPlaceholders;
          } else {
            ++sec.decPlaceholders;
            if (c == '0') sec.minDec = sec.decPlaceholders;
          }
        } else if (c == '.' && sec.pointPos == std::string_view::npos && !sec.sci) {
          sec.pointPos = i;
        } else if (c == ',') {
          sec.thousands = true;
        } else if ((c == 'E' || c == 'e') && !sec.sci && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
          // An 'E' counts as an exponent only with a sign right after it; otherwise it is literal
          // text. The zeros that follow are consumed here so that they are not counted as digit
          // placeholders.
          sec.sci = true;
          sec.expPos = i;
          sec.expPlus = s[i + 1] == '+';
          std::size_t j = i + 2;
          while (j < s.size() && s[j] == '0') ++j;
          sec.expDigits = static_cast<int>(j - (i + 2));
          sec.expEnd = j;
          return j;
        }
        return i + 1;
      },
      [](std::size_t, std::size_t) {});
  sec.minInt = firstZeroInt < 0 ? 0 : sec.intPlaceholders - firstZeroInt;
  return sec;
}

// Splits at semicolons outside quotes. Empty sections are kept, so positions hold their meaning
// and the result has at least one element.
std::vector<std::string_view> SplitSections(std::string_view picture) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  Walk(
      picture,
      [&](std::size_t i) {
        if (picture[i] == ';') {
          out.push_back(picture.substr(start, i - start));
          start = i + 1;
        }
        return i + 1;
      },
      [](std::size_t, std::size_t) {});
  out.push_back(picture.substr(start));
  return out;
}

// Expects a as a magnitude, with the sign passed in minus. Digits are first rounded to the number
// of placeholders and trimmed or padded to the minimums; the second walk then swaps placeholders
// for digits and copies the rest.
std::string Render(const Section& sec, double a, bool minus, const FormatSettings& fs) {
  std::string I, F;
  int exponent = 0;
  if (!sec.sci) {
    numtext::FixedDigits(a, sec.decPlaceholders, I, F);
    // A lone zero is removed so that "#.##" shows 0.5 as .5; the padding to minInt puts it back
    // for "0.##".
    if (I == "0") I.clear();
  } else {
    const int p = std::max(sec.intPlaceholders, 1);
    std::string d;
    int x;
    numtext::SignificantDigits(a, p + sec.decPlaceholders, d, x);
    I = d.substr(0, static_cast<std::size_t>(p));
    F = d.substr(static_cast<std::size_t>(p));
    // The mantissa has p integer digits, so the exponent drops by p - 1: "00.0E+0" turns 1234 into
    // digits 123 with x = 3 and shows 12.3E+2.
    exponent = a == 0 ? 0 : x - (p - 1);
  }
  while (static_cast<int>(F.size()) > sec.minDec && F.back() == '0') F.pop_back();
  if (static_cast<int>(I.size()) < sec.minInt)
    I.insert(0, static_cast<std::size_t>(sec.minInt) - I.size(), '0');

  // Tested on the rounded digits, so a negative value that shows only zeros loses its minus.
  const bool zero = std::all_of(I.begin(), I.end(), [](char c) { return c == '0'; }) &&
                    std::all_of(F.begin(), F.end(), [](char c) { return c == '0'; });
  std::string out = (minus && !zero) ? "-" : "";
  const bool group = sec.thousands && !sec.sci;
  const auto L = static_cast<long long>(I.size());
  const long long P = sec.intPlaceholders;
  bool intDone = false;
  auto emitInt = [&](long long j) {
    out.push_back(I[static_cast<std::size_t>(j)]);
    // Grouping follows the digit's distance from the last integer digit, not the place in the
    // picture, so literals between placeholders do not shift it.
    if (group && j < L - 1 && (L - 1 - j) % 3 == 0) out.append(fs.ThousandSeparator);
  };
  auto emitAllInt = [&] {
    if (intDone) return;
    for (long long j = 0; j < L; ++j) emitInt(j);
    intDone = true;
  };
  long long intIdx = 0;
  std::size_t decIdx = 0;
  const std::string_view s = sec.text;
  Walk(
      s,
      [&](std::size_t i) -> std::size_t {
        const char c = s[i];
        if (sec.sci && i == sec.expPos) {
          if (P == 0) emitAllInt();
          out.push_back(c);
          if (exponent < 0) {
            out.push_back('-');
          } else if (sec.expPlus) {
            out.push_back('+');
          }
          std::string e = std::to_string(std::abs(exponent));
          if (static_cast<int>(e.size()) < sec.expDigits)
            e.insert(0, static_cast<std::size_t>(sec.expDigits) - e.size(), '0');
          out.append(e);
          return sec.expEnd;
        }
        if (c == '0' || c == '#') {
          if (sec.pointPos == std::string_view::npos || i < sec.pointPos) {
            if (intIdx == 0) {
              // The first placeholder also emits the digits that have no placeholder of their own.
              // For 1234567 in "#,##0", L is 7 and P is 4, so it writes digits 0 to 3 and the
              // other three placeholders write one each. With fewer digits than placeholders the
              // early ones write nothing.
              for (long long j = 0; j <= L - P; ++j) emitInt(j);
            } else if (const long long j = L - P + intIdx; j >= 0) {
              emitInt(j);
            }
            if (++intIdx == P) intDone = true;
          } else if (decIdx < F.size()) {
            out.push_back(F[decIdx++]);
          } else {
            ++decIdx;
          }
        } else if (i == sec.pointPos) {
          // With no placeholder before the point, the integer digits still have to appear: ".00"
          // shows 12.5 as 12.50. The exponent and the end of the section do the same, and intDone
          // keeps them from being written twice.
          if (P == 0) emitAllInt();
          // Trimming may have emptied the fraction, and then the separator goes too: "0.##" shows
          // 3 as 3.
          if (!F.empty()) out.append(fs.DecimalSeparator);
        } else if (c != ',' && c != '.') {
          out.push_back(c);
        }
        return i + 1;
      },
      [&](std::size_t b, std::size_t e) { out.append(s.substr(b, e - b)); });
  if (P == 0) emitAllInt();
  return out;
}

}  // namespace

std::string FloatToStr(double value, const FormatSettings& fs) {
  return numtext::General(value, 15, fs);
}

std::string FormatFloat(std::string_view picture, double value, const FormatSettings& fs) {
  if (auto s = numtext::Special(value); !s.empty()) return s;
  if (picture.empty()) return FloatToStr(value, fs);
  const auto sections = SplitSections(picture);
  std::string_view chosen = sections[0];
  bool minus = false;
  if (value < 0) {
    // A negative section supplies its own sign or brackets, so none is added: "0.00;(0.00)" shows
    // -1.5 as (1.50).
    if (sections.size() >= 2 && !sections[1].empty()) {
      chosen = sections[1];
    } else {
      minus = true;
    }
  } else if (value == 0) {
    if (sections.size() >= 3 && !sections[2].empty()) chosen = sections[2];
  }
  // Reached when the first section is empty, as in ";0"; the signed value is passed, so a minus is
  // not lost.
  if (chosen.empty()) return FloatToStr(value, fs);
  return Render(Analyse(chosen), std::fabs(value), minus, fs);
}

bool TryStrToFloat(std::string_view text, double& value, const FormatSettings& fs) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string ascii;
  ascii.reserve(text.size());
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // A plus is accepted but not copied, because std::from_chars rejects it.
    if (text[i] == '-') ascii.push_back('-');
    ++i;
  }
  auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  int mantissaDigits = 0;
  while (digit(i)) ascii.push_back(text[i++]), ++mantissaDigits;
  const std::string& ds = fs.DecimalSeparator;
  // The separator may be longer than one byte and is replaced by the '.' that std::from_chars
  // expects.
  if (!ds.empty() && text.substr(i, ds.size()) == ds) {
    ascii.push_back('.');
    i += ds.size();
    while (digit(i)) ascii.push_back(text[i++]), ++mantissaDigits;
  }
  // Digits on either side of the separator are enough, so "5." and ".5" pass while "." alone
  // fails.
  if (mantissaDigits == 0) return false;
  bool negativeExponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ascii.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      if (negativeExponent) ascii.push_back('-');
      ++i;
    }
    if (!digit(i)) return false;
    while (digit(i)) ascii.push_back(text[i++]);
  }
  if (i != text.size()) return false;
  double v = 0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    if (!negativeExponent) return false;
    v = ascii[0] == '-' ? -0.0 : 0.0;  // too small to hold: zero
  } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) {
    return false;
  }
  // Assigned only on success; on failure the caller's variable keeps its old content.
  value = v;
  return true;
}

double StrToFloat(std::string_view text, const FormatSettings& fs) {
  double v;
  if (!TryStrToFloat(text, v, fs))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

}  // namespace plat
