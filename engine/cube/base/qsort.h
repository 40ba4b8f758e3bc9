#pragma once
// The engine's quicksort. It takes its work stack from the caller, so that
// sorting many small ranges (the child lists of an axis tree) allocates
// nothing. Every sort in the engine goes through this one template, so items
// that compare equal end up in the same order wherever they are sorted.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/cube/base/types.h"

// The caller's work stack: Size entries in each of Left and Right.
struct TplxQSStack {
  std::int32_t Size = 0;
  std::vector<std::int32_t> Left;
  std::vector<std::int32_t> Right;

  TplxQSStack() = default;
  explicit TplxQSStack(std::int32_t size) { Resize(size); }
  void Resize(std::int32_t size) {
    Size = size;
    Left.resize(static_cast<std::size_t>(size));
    Right.resize(static_cast<std::size_t>(size));
  }
};

inline constexpr std::int32_t cplQSStackGrowth = 2048;
// Ranges of this many items or fewer are sorted by insertion.
inline constexpr std::int32_t cplQSInsertionLimit = 13;

namespace plx_qsort_detail {

template <typename T, typename Compare>
void InsertionSort(T* items, std::int32_t left, std::int32_t right, Compare& cmp) {
  for (std::int32_t i = left + 1; i <= right; ++i) {
    T v = std::move(items[i]);
    std::int32_t j = i - 1;
    while (j >= left && cmp(items[j], v) > 0) {
      items[j + 1] = std::move(items[j]);
      --j;
    }
    items[j + 1] = std::move(v);
  }
}

struct MiddlePivot {
  std::int32_t operator()(std::int32_t left, std::int32_t right) const {
    return (left + right) / 2;
  }
};

}  // namespace plx_qsort_detail

// Sorts items[start..end] (inclusive) by cmp(a, b) < 0 / == 0 / > 0. Not stable.
// Pivot picks the pivot position of a range of more than 13 items.
template <typename T, typename Compare, typename Pivot = plx_qsort_detail::MiddlePivot>
void SortNoRecurseGlobalStack(T* items, std::int32_t start, std::int32_t end, Compare&& cmp,
                              TplxQSStack& stack, Pivot pivotOf = {}) {
  if (end - start < cplQSInsertionLimit) {
    if (end > start) plx_qsort_detail::InsertionSort(items, start, end, cmp);
    return;
  }
  if (stack.Size < 1) stack.Resize(cplQSStackGrowth);
  std::int32_t top = 0;
  stack.Left[0] = start;
  stack.Right[0] = end;
  top = 1;
  while (top > 0) {
    --top;
    std::int32_t left = stack.Left[static_cast<std::size_t>(top)];
    std::int32_t right = stack.Right[static_cast<std::size_t>(top)];
    while (right - left > cplQSInsertionLimit - 1) {
      const std::int32_t mid = pivotOf(left, right);
      T pivot = std::move(items[mid]);
      items[mid] = std::move(items[left]);
      std::int32_t i = left + 1;
      std::int32_t j = right;
      for (;;) {
        while (i < j && cmp(pivot, items[i]) > 0) ++i;
        while (j >= i && cmp(items[j], pivot) > 0) --j;
        if (i < j) {
          std::swap(items[i], items[j]);
          ++i;
          --j;
        } else {
          break;
        }
      }
      items[left] = std::move(items[j]);
      items[j] = std::move(pivot);
      // Work on the smaller part, keep the larger for later: the stack stays
      // within log2(n) entries.
      std::int32_t pushL, pushR;
      if (j - left > right - j) {
        pushL = left;
        pushR = j - 1;
        left = j + 1;
      } else {
        pushL = j + 1;
        pushR = right;
        right = j - 1;
      }
      if (pushR - pushL >= 1) {
        if (top >= stack.Size) stack.Resize(stack.Size + cplQSStackGrowth);
        stack.Left[static_cast<std::size_t>(top)] = pushL;
        stack.Right[static_cast<std::size_t>(top)] = pushR;
        ++top;
      }
    }
    if (right > left) plx_qsort_detail::InsertionSort(items, left, right, cmp);
  }
}

// The pointer form with the engine's pointer comparison.
inline void SortNoRecurseGlobalStack(void** items, std::int32_t start, std::int32_t end,
                                     const TplxSortPointerCompare& cmp, TplxQSStack& stack) {
  SortNoRecurseGlobalStack<void*>(items, start, end, cmp, stack);
}
