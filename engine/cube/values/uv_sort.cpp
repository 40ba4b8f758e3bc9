/*
 * Sorts a range of node pointers in place and gives the parallel lists the same permutation, so
 * that entry k of each list still belongs to node k. Both public functions pass SortList a sorter:
 * one wraps a comparison callback, the other calls the type processor's sort, with or without
 * prepared data. SortList puts Null first, orders the rest by the sorter or by one of the parallel
 * lists, and then rearranges those lists by the positions the entries came from.
 */
#include "engine/cube/values/uv_sort.h"

#include <functional>
#include <utility>
#include <vector>

#include "engine/cube/base/qsort.h"
#include "engine/cube/values/data_type_processor.h"

namespace {

// One entry under sort: the node and where it stood, so that the parallel
// lists can follow afterwards.
struct TEntry {
  TplxCommonUV* Node;
  std::int32_t From;
};

std::int32_t OrderIndexOf(const TplxCommonUV* AUValue) {
  // A value without an attribute entry orders before every value with one.
  return AUValue ? AUValue->Index : -1;
}

// Sorts ANodes[0..ACount), moving the From numbers (when given) along;
// ANodes[0] stood at AList[AFirst].
using TNodeSorter =
    std::function<void(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                       TplxQSStack& AStack, std::int32_t AFirst)>;

void SortList(std::int32_t AStart, std::int32_t AEnd, TplxCommonUV** AList,
              const TNodeSorter& ASorter, const TplxCommonUV* ANullValue,
              TplxCommonUV** const* AExtraList, std::int32_t AExtraCount,
              std::int32_t AOrderIndex) {
  if (AList == nullptr || AEnd < AStart) return;
  // A count without lists would make the loops below read through a null pointer.
  if (AExtraList == nullptr) AExtraCount = 0;

  if (ANullValue != nullptr) {
    for (std::int32_t i = AStart; i <= AEnd; ++i) {
      if (AList[i] != ANullValue) continue;
      // The extra lists swap the same two places, so Null's own entries follow it and stay out of
      // the permutation below.
      std::swap(AList[i], AList[AStart]);
      for (std::int32_t e = 0; e < AExtraCount; ++e)
        std::swap(AExtraList[e][i], AExtraList[e][AStart]);
      ++AStart;
      break;
    }
  }
  if (AEnd <= AStart) return;

  TplxQSStack stack;
  const std::int32_t n = AEnd - AStart + 1;
  if (AExtraCount == 0) {
    // With nothing to carry along, the nodes are sorted where they stand and no positions are
    // recorded.
    ASorter(AList + AStart, nullptr, n, stack, AStart);
    return;
  }

  std::vector<TEntry> entries(static_cast<std::size_t>(n));
  // From is a position in AList, not in the range: with AStart 1 the first entry gets From 1.
  for (std::int32_t k = 0; k < n; ++k)
    entries[static_cast<std::size_t>(k)] = {AList[AStart + k], AStart + k};

  if (AOrderIndex >= 0 && AOrderIndex < AExtraCount) {
    TplxCommonUV** const order = AExtraList[AOrderIndex];
    SortNoRecurseGlobalStack<TEntry>(
        entries.data(), 0, n - 1,
        [order](const TEntry& a, const TEntry& b) {
          // The order list is read at the old positions, so it must not change until the sort is
          // over; it is permuted afterwards like the other lists.
          const std::int32_t x = OrderIndexOf(order[a.From]), y = OrderIndexOf(order[b.From]);
          return x < y ? -1 : (x > y ? 1 : 0);
        },
        stack);
  } else {
    std::vector<TplxCommonUV*> nodes(static_cast<std::size_t>(n));
    std::vector<std::int32_t> from(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) {
      nodes[static_cast<std::size_t>(k)] = entries[static_cast<std::size_t>(k)].Node;
      from[static_cast<std::size_t>(k)] = entries[static_cast<std::size_t>(k)].From;
    }
    ASorter(nodes.data(), from.data(), n, stack, AStart);
    for (std::int32_t k = 0; k < n; ++k)
      entries[static_cast<std::size_t>(k)] = {nodes[static_cast<std::size_t>(k)],
                                              from[static_cast<std::size_t>(k)]};
  }

  for (std::int32_t k = 0; k < n; ++k)
    AList[AStart + k] = entries[static_cast<std::size_t>(k)].Node;
  // Each list is copied before it is rewritten, as a direct move would overwrite entries still to
  // be read. With AStart 1 and From values 3, 1, 2, list[1] receives before[2], which is the old
  // list[3].
  std::vector<TplxCommonUV*> before(static_cast<std::size_t>(n));
  for (std::int32_t e = 0; e < AExtraCount; ++e) {
    TplxCommonUV** const list = AExtraList[e];
    for (std::int32_t k = 0; k < n; ++k) before[static_cast<std::size_t>(k)] = list[AStart + k];
    for (std::int32_t k = 0; k < n; ++k)
      list[AStart + k] =
          before[static_cast<std::size_t>(entries[static_cast<std::size_t>(k)].From - AStart)];
  }
}

}  // namespace

void SortUniqueList(std::int32_t AStart, std::int32_t AEnd, TplxCommonUV** AList,
                    const TplxUVCompare& ACompare, const TplxCommonUV* ANullValue,
                    TplxCommonUV** const* AExtraList, std::int32_t AExtraCount,
                    std::int32_t AOrderIndex) {
  SortList(
      AStart, AEnd, AList,
      [&ACompare](TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                  TplxQSStack& AStack, std::int32_t) {
        // Node and number travel as one item, so a swap in the quicksort cannot separate them.
        struct TItem {
          TplxCommonUV* Node;
          std::int32_t From;
        };
        std::vector<TItem> items(static_cast<std::size_t>(ACount));
        // Without AFrom the number is a dummy 0 that is not written back.
        for (std::int32_t k = 0; k < ACount; ++k)
          items[static_cast<std::size_t>(k)] = {ANodes[k], AFrom ? AFrom[k] : 0};
        SortNoRecurseGlobalStack<TItem>(
            items.data(), 0, ACount - 1,
            [&ACompare](const TItem& a, const TItem& b) { return ACompare(a.Node, b.Node); },
            AStack);
        for (std::int32_t k = 0; k < ACount; ++k) {
          ANodes[k] = items[static_cast<std::size_t>(k)].Node;
          if (AFrom) AFrom[k] = items[static_cast<std::size_t>(k)].From;
        }
      },
      ANullValue, AExtraList, AExtraCount, AOrderIndex);
}

void SortUniqueList(std::int32_t AStart, std::int32_t AEnd, TplxCommonUV** AList,
                    const TplxDataTypeProcessor& AProcessor, const TplxCommonUV* ANullValue,
                    TplxCommonUV** const* AExtraList, std::int32_t AExtraCount,
                    std::int32_t AOrderIndex, const TplxSortPreparation* APrepared) {
  SortList(
      AStart, AEnd, AList,
      [&AProcessor, APrepared](TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                               TplxQSStack& AStack, std::int32_t AFirst) {
        // AFirst tells the prepared sort where in the list ANodes[0] stood; it is one past the
        // caller's start when Null was put first.
        if (APrepared)
          AProcessor.SortPreparedNodes(ANodes, AFrom, ACount, AStack, *APrepared,
                                       static_cast<std::size_t>(AFirst));
        else
          AProcessor.SortNodes(ANodes, AFrom, ACount, AStack);
      },
      ANullValue, AExtraList, AExtraCount, AOrderIndex);
}
