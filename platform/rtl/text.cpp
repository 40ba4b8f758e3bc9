/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and checks, repairs and shortens UTF-8.
 * The loops that read UTF-8 by character share NextCodePoint, which turns the decoder's verdict
 * into a code point or -1, so each caller picks its own substitute: U+FFFD on the way to UTF-16
 * and in repairs, '?' on the way to single bytes. Nothing is kept between calls.
 */
#include "platform/rtl/text.h"

#include <cstdint>

#include "platform/rtl/utf8.h"

namespace plat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one code point at text[i] and advances i; an ill-formed byte gives
// -1 and advances by one.
std::int32_t NextCodePoint(std::string_view text, std::size_t& i) {
  std::size_t len;
  bool ok;
  const char32_t cp = utf8::Decode(text, i, len, ok);
  i += len;
  // Code points end at U+10FFFF, so they fit a signed 32-bit value and -1 cannot clash with one.
  return ok ? static_cast<std::int32_t>(cp) : -1;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  utf8::Append(out, cp);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::int32_t cp = NextCodePoint(utf8, i);
    if (cp < 0) {
      out += static_cast<char16_t>(kReplacement);
    } else if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // Example: U+1F600 leaves v = 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower
      // ten bits 0x200 give 0xDE00.
      const std::uint32_t v = static_cast<std::uint32_t>(cp) - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
      // The low half was consumed with the high one; without this step it would be read again as
      // an unpaired surrogate.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::int32_t cp = NextCodePoint(utf8, i);
    // Outside 0x80..0x9F the code page equals the first 256 code points. Inside that range the
    // table decides: U+0081 is found there, but U+0085 is not and becomes '?'.
    if (cp >= 0 && (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    if (cp >= 0) {
      for (int k = 0; k < 32; ++k) {
        if (kCp1252High[k] == cp) {
          mapped = static_cast<char>(0x80 + k);
          break;
        }
      }
    }
    out += mapped;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (NextCodePoint(text, i) < 0) return false;
  }
  return true;
}

std::string WellFormedUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    const std::int32_t cp = NextCodePoint(text, i);
    AppendUtf8(out, cp < 0 ? kReplacement : static_cast<char32_t>(cp));
  }
  return out;
}

std::string Excerpt(std::string_view text, std::size_t max_bytes) {
  // Cut first: a hostile value costs no more than what is shown of it.
  const bool cut = text.size() > max_bytes;
  if (cut) {
    // text[end] is readable because the text is longer than max_bytes. With "a" plus a two-byte
    // character and a limit of 2, end steps back from 2 to 1 and only "a" is kept.
    std::size_t end = max_bytes;
    // Back to the first byte of a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  std::string shown = WellFormedUtf8(text);
  if (cut) shown += "...";
  return shown;
}

}  // namespace plat

namespace plat {
// Counts the bytes that are not continuation bytes, without decoding. On ill-formed text this
// differs from utf8::Length: a stray 0x80 adds nothing here but counts as one there.
std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace plat
