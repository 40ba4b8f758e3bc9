/*
 * Fills message patterns and does case-blind tests, code-page conversion, trimming and line
 * splitting on UTF-8 bytes. The converters meet in code points: NextCodePoint reads UTF-8 and
 * AppendUtf8 writes it, so one decoder decides what counts as malformed. The case-blind tests
 * compare folded copies from plxFoldCase. plxFormat walks its pattern once, hands floats to
 * FloatText and leaves through BadFormat when pattern and arguments do not fit. No state is kept
 * between calls.
 */
#include "engine/cube/text_services.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/error.h"

namespace {

// Bytes of multi-byte UTF-8 characters lie outside 'a'..'z' and pass unchanged, so folding cannot
// break a sequence.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Decodes one code point at i (advancing i); malformed input gives U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  // The caller guarantees i < s.size(). This byte is consumed even when malformed, so a decoding
  // loop always moves on.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  // The high bits of the lead byte give the number of continuation bytes and the mask keeps its
  // payload: 0xE2 is 1110 0010, so two bytes follow and cp starts at 2.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed and is decoded on its own next: E2 41 gives
    // U+FFFD, then 'A'.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // Lowest code point that needs this many continuation bytes. C0 80 decodes to 0, below 0x80, and
  // is refused as overlong.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Must not return: plxFormat reads the argument right after its checks.
[[noreturn]] void BadFormat(std::string_view pattern) {
  throw plat::EConvertError("Format '" + std::string(pattern) +
                            "' invalid or incompatible with argument");
}

std::string FloatText(double v, char conv, int prec) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[512];
  switch (conv) {
    case 'F':
      std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, v);
      return buf;
    case 'E': {
      // Precision counts significant digits here, while printf counts those after the point, hence
      // the minus one: 3 turns 1234 into 1.23E+03.
      std::snprintf(buf, sizeof buf, "%.*E", prec < 0 ? 14 : (prec > 0 ? prec - 1 : 0), v);
      return buf;
    }
    case 'N': {
      std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, v);
      std::string s = buf;
      std::size_t start = (s[0] == '-') ? 1 : 0;
      std::size_t dot = s.find('.');
      if (dot == std::string::npos) dot = s.size();
      // Works leftwards from the point, so positions still to be visited do not shift: 1234567.00
      // becomes 1234,567.00, then 1,234,567.00. Starting after the sign keeps -123 from becoming
      // -,123.
      for (std::size_t k = dot; k > start + 3; k -= 3) s.insert(k - 3, ",");
      return s;
    }
    default: {  // 'G': shortest general form, exponent without '+' or leading zeros
      // A precision outside 1 to 15 falls back to 15 digits, few enough to hide binary rounding:
      // 0.1 + 0.2 prints as 0.3.
      std::snprintf(buf, sizeof buf, "%.*G", prec <= 0 || prec > 15 ? 15 : prec, v);
      std::string s = buf;
      const std::size_t e = s.find('E');
      if (e != std::string::npos) {
        std::string mant = s.substr(0, e), ex = s.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        // Steps over the sign, then over leading zeros but never the last digit: 1E+20 becomes
        // 1E20 and 1E-05 becomes 1E-5.
        std::size_t k = (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ? 1 : 0;
        while (k + 1 < ex.size() && ex[k] == '0') ++k;
        s = mant + "E" + (neg ? "-" : "") + ex.substr(k);
      }
      return s;
    }
  }
}

}  // namespace

std::string plxFormat(std::string_view Pattern, std::span<const TplxFormatArg> Args) {
  std::string out;
  std::size_t next = 0;
  std::size_t i = 0;
  const std::size_t n = Pattern.size();
  auto readNumber = [&](int& value) {
    bool any = false;
    value = 0;
    while (i < n && Pattern[i] >= '0' && Pattern[i] <= '9') {
      // Further digits are consumed but ignored, so the value stays at or below 999999 and cannot
      // overflow.
      if (value < 100000) value = value * 10 + (Pattern[i] - '0');
      ++i;
      any = true;
    }
    return any;
  };
  while (i < n) {
    const char c = Pattern[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= n) BadFormat(Pattern);
    if (Pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    int number = 0;
    bool left = false;
    int width = 0, prec = -1;
    // Digits here are an argument index or a width, and only a following ':' tells which. In %5d
    // there is none, so i goes back and the 5 is read again as the width.
    const std::size_t save = i;
    if (readNumber(number) && i < n && Pattern[i] == ':') {
      // An index also moves the running position: after %1:s a plain %s takes argument 2.
      next = static_cast<std::size_t>(number);
      ++i;
    } else {
      i = save;
    }
    if (i < n && Pattern[i] == '-') {
      left = true;
      ++i;
    }
    readNumber(width);
    if (i < n && Pattern[i] == '.') {
      ++i;
      // A point without digits gives precision 0, which is not the same as -1 for none: %.s yields
      // an empty text.
      readNumber(prec);
    }
    if (i >= n) BadFormat(Pattern);
    const char conv = AsciiUpper(Pattern[i++]);
    if (next >= Args.size()) BadFormat(Pattern);
    const TplxFormatArg& arg = Args[next++];
    std::string text;
    switch (conv) {
      case 'S':
        if (!std::holds_alternative<std::string>(arg)) BadFormat(Pattern);
        text = std::get<std::string>(arg);
        if (prec >= 0 && text.size() > static_cast<std::size_t>(prec)) text.resize(prec);
        break;
      case 'D':
      case 'U':
      case 'X': {
        if (!std::holds_alternative<std::int64_t>(arg)) BadFormat(Pattern);
        const std::int64_t v = std::get<std::int64_t>(arg);
        char buf[64];
        // The unsigned forms show a negative value as 64-bit two's complement: -1 in X is sixteen
        // F digits.
        if (conv == 'X')
          std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
        else if (conv == 'U')
          std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
        else
          std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        text = buf;
        const bool neg = !text.empty() && text[0] == '-';
        const std::size_t digits = text.size() - (neg ? 1 : 0);
        // Zeros go in behind the sign, which does not count as a digit: %.5d of -42 gives -00042.
        if (prec > 0 && digits < static_cast<std::size_t>(prec))
          text.insert(neg ? 1 : 0, static_cast<std::size_t>(prec) - digits, '0');
        break;
      }
      case 'F':
      case 'E':
      case 'G':
      case 'N':
      case 'M':
        if (!std::holds_alternative<double>(arg)) BadFormat(Pattern);
        text = FloatText(std::get<double>(arg), conv == 'M' ? 'N' : conv, prec);
        break;
      default:
        BadFormat(Pattern);
    }
    // Width is a minimum in bytes; a longer text is kept whole.
    if (static_cast<int>(text.size()) < width) {
      const std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

std::string plxFoldCase(std::string_view S) {
  std::string out(S);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool plxContainsText(std::string_view Text, std::string_view Sub) {
  return plxFoldCase(Text).find(plxFoldCase(Sub)) != std::string::npos;
}

bool plxStartsText(std::string_view Text, std::string_view Prefix) {
  return plxFoldCase(Text).starts_with(plxFoldCase(Prefix));
}

bool plxEndsText(std::string_view Text, std::string_view Suffix) {
  return plxFoldCase(Text).ends_with(plxFoldCase(Suffix));
}

// Outside 0x80..0x9F a byte equals its code point and needs no table. The reserve is only a first
// guess, as one byte can become up to three.
std::string plxAnsiTextToUtf8(std::string_view Bytes) {
  std::string out;
  out.reserve(Bytes.size());
  for (char ch : Bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b <= 0x9F)
      AppendUtf8(out, kCp1252High[b - 0x80]);
    else
      AppendUtf8(out, b);
  }
  return out;
}

std::string plxUtf8ToAnsiText(std::string_view Utf8) {
  std::string out;
  out.reserve(Utf8.size());
  std::size_t i = 0;
  while (i < Utf8.size()) {
    const char32_t cp = NextCodePoint(Utf8, i);
    char b = '?';
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      b = static_cast<char>(cp);
    } else {
      // Searches the table backwards: U+20AC is at k = 0 and becomes byte 0x80. A character
      // without a byte stays '?', as does the U+FFFD of malformed input.
      for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == cp) b = static_cast<char>(0x80 + k);
    }
    out += b;
  }
  return out;
}

std::string plxUtf16LEToUtf8(std::string_view Bytes) {
  std::string out;
  out.reserve(Bytes.size());
  // An odd last byte is not part of a unit and is dropped.
  const std::size_t units = Bytes.size() / 2;
  auto unit = [&](std::size_t k) {
    return static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * k]) |
                                 (static_cast<unsigned char>(Bytes[2 * k + 1]) << 8));
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600. The extra step of k skips the second half.
      AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string plxUtf8ToUtf16LE(std::string_view Utf8) {
  std::string out;
  out.reserve(Utf8.size() * 2);
  auto put = [&](char16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  std::size_t i = 0;
  while (i < Utf8.size()) {
    const char32_t cp = NextCodePoint(Utf8, i);
    // NextCodePoint never returns a surrogate, so a value below 0x10000 is one valid unit and a
    // larger one becomes a pair.
    if (cp >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// The result is a view into S, whose bytes must outlive it. The unsigned casts keep UTF-8 bytes
// from 0x80 up from comparing as negative and being trimmed.
std::string_view plxTrim(std::string_view S) {
  std::size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

std::vector<std::string> plxSplitLines(std::string_view Text) {
  std::vector<std::string> lines;
  std::size_t start = 0, i = 0;
  const std::size_t n = Text.size();
  while (i < n) {
    std::size_t breakLen = 0;
    if (Text[i] == '\r')
      breakLen = (i + 1 < n && Text[i + 1] == '\n') ? 2 : 1;
    else if (Text[i] == '\n')
      breakLen = 1;
    else if (Text[i] == '\xE2' && i + 2 < n && Text[i + 1] == '\x80' && Text[i + 2] == '\xA8')
      breakLen = 3;
    if (breakLen == 0) {
      ++i;
      continue;
    }
    // Neighbouring breaks give an empty line: a, LF, LF, b yields three lines.
    lines.emplace_back(Text.substr(start, i - start));
    i += breakLen;
    start = i;
  }
  if (start < n) lines.emplace_back(Text.substr(start));
  return lines;
}
