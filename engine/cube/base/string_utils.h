#pragma once
// Text helpers of the engine: the order of sorted name lists (the system
// collation, ignoring case).

#include <cstddef>
#include <cstdint>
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
