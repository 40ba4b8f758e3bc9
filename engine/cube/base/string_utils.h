#pragma once
// Text helpers of the engine: the order of sorted name lists (the system
// collation, ignoring case).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

// -1, 0 or 1.
int plStrCompare(std::string_view A, std::string_view B);

// Binary search in a list sorted by plStrCompare. True with Index at the first
// probe that compares equal (with several equal entries not necessarily the
// first of them); else false with Index at the insertion point.
bool plFindInplStringListSorted(const std::vector<std::string>& List, std::string_view S,
                                std::int32_t& Index);
bool plFindInplStringListSorted(const plat::StringList& List, std::string_view S,
                                std::int32_t& Index);

// True for text of ASCII bytes without a zero byte: as UTF-16 and back it
// would come out unchanged. Eight bytes at a time: every text of a column
// passes here on a load.
inline bool plPlainAscii(std::string_view AText) {
  constexpr std::uint64_t cOnes = 0x0101010101010101u, cHigh = 0x8080808080808080u;
  const auto bad = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return ((w | ((w - cOnes) & ~w)) & cHigh) != 0;
  };
  const char* p = AText.data();
  const std::size_t n = AText.size();
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(p[i]) - 1u >= 0x7Fu) return false;
    return true;
  }
  // The last word may overlap the one before it.
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (bad(p + i)) return false;
  return !bad(p + n - 8);
}
