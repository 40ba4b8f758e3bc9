#pragma once
// The one UTF-8 decoder of the system, strict: a sequence counts only in its
// shortest form, up to U+10FFFF and never an encoded surrogate. Every byte that
// does not start such a sequence (stray continuation bytes, truncated or
// overlong sequences, surrogates, values above U+10FFFF) is reported on its
// own, one byte long, so that a caller either copies it unchanged (texts from
// files keep every byte) or replaces it by U+FFFD, one per byte, as the
// conversions of platform/rtl/text.h do.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat::utf8 {

// Decodes the character at s[i] (i < s.size()). On success returns its code
// point, sets ok and len to its byte count; on an ill-formed sequence returns
// 0 with ok false and len 1.
inline char32_t Decode(std::string_view s, std::size_t i, std::size_t& len, bool& ok) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  ok = true;
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ok = false;
    return 0;
  }
  if (s.size() - i < n) {
    ok = false;
    return 0;
  }
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ok = false;
      return 0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ok = false;
    return 0;
  }
  len = n;
  return cp;
}

// Appends one code point (at most U+10FFFF) in UTF-8.
inline void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Number of characters (an ill-formed byte counts as one).
inline std::size_t Length(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    bool ok;
    Decode(s, i, len, ok);
    i += len;
    ++count;
  }
  return count;
}

// Byte length of the first n characters of s.
inline std::size_t PrefixBytes(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; i < s.size() && n > 0; --n) {
    std::size_t len;
    bool ok;
    Decode(s, i, len, ok);
    i += len;
  }
  return i;
}

}  // namespace plat::utf8
