/*
 * Compares and searches names in sorted lists; both overloads of plFindInplStringListSorted run
 * one binary search that orders by plStrCompare.
 */
#include "engine/cube/base/string_utils.h"

#include "platform/locale/collation.h"

int plStrCompare(std::string_view A, std::string_view B) {
  const int r = plat::CompareText(A, B, /*ignoreCase=*/true);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {

template <typename List>
bool FindSorted(const List& list, std::int32_t count, std::string_view s, std::int32_t& index) {
  std::int32_t lo = 0;
  std::int32_t hi = count - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const int c = plStrCompare(list[mid], s);
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // Here lo is the first entry greater than s: for "b" in "a", "c" it moves from 0 to 1 and stays
  // there. An empty list gives 0.
  index = lo;
  return false;
}

}  // namespace

bool plFindInplStringListSorted(const std::vector<std::string>& List, std::string_view S,
                                std::int32_t& Index) {
  return FindSorted(List, static_cast<std::int32_t>(List.size()), S, Index);
}

bool plFindInplStringListSorted(const plat::StringList& List, std::string_view S,
                                std::int32_t& Index) {
  return FindSorted(List, List.Count(), S, Index);
}
