#pragma once
// Sorting of a dictionary's node list. Lists of node pointers that run
// parallel to it (attribute maps) receive the same permutation in the same
// pass, so they stay aligned without being rebuilt.

#include <cstdint>
#include <functional>

struct TplxCommonUV;
class TplxDataTypeProcessor;
class TplxSortPreparation;

using TplxUVCompare = std::function<int(const TplxCommonUV*, const TplxCommonUV*)>;

// Sorts AList[AStart..AEnd] in place with the engine quicksort. ANullValue,
// when given and inside the range, goes first and is not sorted. With extra
// lists and 0 <= AOrderIndex < AExtraCount the order is that of the Index of
// the nodes that extra list AOrderIndex holds; otherwise ACompare. Entries
// that compare equal end where the partitioning leaves them.
void SortUniqueList(std::int32_t AStart, std::int32_t AEnd, TplxCommonUV** AList,
                    const TplxUVCompare& ACompare, const TplxCommonUV* ANullValue,
                    TplxCommonUV** const* AExtraList, std::int32_t AExtraCount,
                    std::int32_t AOrderIndex);

// The same ordered by AProcessor's Compare, through its typed sort.
// APrepared, when given, was made by AProcessor while the list was filled:
// its k-th node was AList[k] (the order is the same without it).
void SortUniqueList(std::int32_t AStart, std::int32_t AEnd, TplxCommonUV** AList,
                    const TplxDataTypeProcessor& AProcessor, const TplxCommonUV* ANullValue,
                    TplxCommonUV** const* AExtraList, std::int32_t AExtraCount,
                    std::int32_t AOrderIndex, const TplxSortPreparation* APrepared = nullptr);
