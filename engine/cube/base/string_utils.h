#pragma once
// Text helpers of the engine: character counts of UTF-8 texts, and the order
// of sorted name lists (the system collation, ignoring case).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

// Characters of a UTF-8 text: the bytes that start one.
std::size_t plUtf8Length(std::string_view S);
// The first AChars characters of a UTF-8 text (all of it when it is shorter).
std::string plUtf8Prefix(std::string_view S, std::size_t AChars);

// -1, 0 or 1.
int plStrCompare(std::string_view A, std::string_view B);

// Binary search in a list sorted by plStrCompare. True with Index at the first
// probe that compares equal (with several equal entries not necessarily the
// first of them); else false with Index at the insertion point.
bool plFindInplStringListSorted(const std::vector<std::string>& List, std::string_view S,
                                std::int32_t& Index);
bool plFindInplStringListSorted(const plat::StringList& List, std::string_view S,
                                std::int32_t& Index);
