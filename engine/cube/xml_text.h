#pragma once
// Windows-1252 attribute texts of old documents to UTF-8. The five unassigned
// bytes map to the code points of the same number, so every byte round-trips.

#include <cstdint>
#include <string>
#include <string_view>

inline std::string plxAnsiToUtf8(std::string_view s) {
  static constexpr std::uint16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string r;
  r.reserve(s.size());
  for (unsigned char c : s) {
    std::uint32_t cp = c;
    if (c >= 0x80 && c < 0xA0) cp = k80[c - 0x80];
    if (cp < 0x80) {
      r += static_cast<char>(cp);
    } else if (cp < 0x800) {
      r += static_cast<char>(0xC0 | (cp >> 6));
      r += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      r += static_cast<char>(0xE0 | (cp >> 12));
      r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return r;
}
