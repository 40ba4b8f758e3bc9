// The dictionary sort against a direct transcription of the engine's
// quicksort (recursive on the smaller part, insertion below 13 entries): the
// same permutation, ties included, and the parallel lists moved alike.

#include "engine/cube/values/uv_sort.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/cube/values/data_type_processor.h"

namespace {

struct Node : TplxCommonUV {
  int Key = 0;
  int Id = 0;
};

int KeyOf(const TplxCommonUV* n) {
  // The cast holds only because these tests put nothing but Node objects into the lists.
  return static_cast<const Node*>(n)->Key;
}

using Cmp = std::function<int(int, int)>;  // on slot numbers of the reference

void RefInsertion(std::vector<int>& a, int l, int r, const Cmp& cmp) {
  for (int i = l + 1; i <= r; ++i) {
    const int t = a[i];
    int k = i - 1;
    // The strict comparison stops at an equal entry, so ties keep their order within an insertion
    // range.
    while (k >= l && cmp(a[k], t) > 0) {
      a[k + 1] = a[k];
      --k;
    }
    a[k + 1] = t;
  }
}

void RefQuick(std::vector<int>& a, int l, int r, const Cmp& cmp) {
  while (l < r) {
    // A range of 13 entries has r - l = 12 and still goes to insertion; 14 entries are the first
    // to be partitioned. The limit must match the tested sort, because it decides where ties end
    // up.
    if (r - l <= 12) {
      RefInsertion(a, l, r, cmp);
      return;
    }
    const int m = (l + r) / 2;
    const int pivot = a[m];
    // The pivot is held aside and the first entry takes its place, which leaves slot l free until
    // the partition is done.
    a[m] = a[l];
    int i = l + 1, j = r;
    // Both scans stop at entries equal to the pivot, so ties are swapped too. A stricter or looser
    // comparison would still sort, but give another permutation.
    for (;;) {
      while (i < j && cmp(pivot, a[i]) > 0) ++i;
      while (j >= i && cmp(a[j], pivot) > 0) --j;
      if (i >= j) break;
      std::swap(a[i], a[j]);
      ++i;
      --j;
    }
    // When the scans have met, a[j] is not greater than the pivot and what lies right of j is not
    // smaller, so j is the pivot's final place.
    a[l] = a[j];
    a[j] = pivot;
    // Recursing into the smaller part and looping over the larger keeps the recursion depth
    // logarithmic.
    if (r - j < j - l) {
      RefQuick(a, j + 1, r, cmp);
      r = j - 1;
    } else {
      RefQuick(a, l, j - 1, cmp);
      l = j + 1;
    }
  }
}

struct Case {
  int size;
  int keys;  // distinct keys: few keys give many ties
  bool withNull;
  bool byOrderList;
};

}  // namespace

TEST(UVSort, MatchesReferenceForSizes0To40) {
  // The fixed seed gives the same lists in each run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int size = 0; size <= 40; ++size) {
    for (const Case c : {Case{size, 1000, false, false}, Case{size, 3, false, false},
                         Case{size, 4, true, false}, Case{size, 5, true, true}}) {
      std::vector<std::unique_ptr<Node>> nodes;
      std::vector<std::unique_ptr<Node>> orderNodes;  // an attribute's entries
      std::vector<TplxCommonUV*> list, orderMap, otherMap;
      for (int i = 0; i < size; ++i) {
        nodes.push_back(std::make_unique<Node>());
        nodes.back()->Key = static_cast<int>(rng() % c.keys);
        nodes.back()->Id = i;
        orderNodes.push_back(std::make_unique<Node>());
        orderNodes.back()->Index = static_cast<int>(rng() % c.keys);
        list.push_back(nodes.back().get());
        orderMap.push_back(orderNodes.back().get());
        // Both maps start out equal, so one expected map serves for checking that each parallel
        // list is moved alike.
        otherMap.push_back(orderNodes.back().get());
      }
      const TplxCommonUV* null = nullptr;
      // The Null is known by its pointer, not by its key, and size 0 is excluded to avoid a modulo
      // by zero.
      if (c.withNull && size > 0) null = list[rng() % size];

      // Reference on slot numbers, with the Null moved first the same way.
      std::vector<int> ref(size);
      for (int i = 0; i < size; ++i) ref[i] = i;
      int start = 0;
      for (int i = 0; null && i < size; ++i)
        if (list[i] == null) {
          // With the Null in slot 2 of four, ref becomes 2, 1, 0, 3 and the sort covers positions
          // 1 to 3 only.
          std::swap(ref[0], ref[i]);
          start = 1;
          break;
        }
      const Cmp cmp = c.byOrderList ? Cmp([&](int a, int b) {
        return orderMap[a]->Index < orderMap[b]->Index ? -1
                                                       : (orderMap[a]->Index > orderMap[b]->Index);
      })
                                    : Cmp([&](int a, int b) {
                                        return KeyOf(list[a]) < KeyOf(list[b])
                                                   ? -1
                                                   : (KeyOf(list[a]) > KeyOf(list[b]));
                                      });
      RefQuick(ref, start, size - 1, cmp);
      // The expected lists must be built before SortUniqueList runs, because it reorders list and
      // orderMap, which the slot numbers refer to.
      std::vector<TplxCommonUV*> expected, expectedMap;
      for (int i : ref) {
        expected.push_back(list[i]);
        expectedMap.push_back(orderMap[i]);
      }

      TplxCommonUV** extra[2] = {orderMap.data(), otherMap.data()};
      // Size 0 passes the range 0 to -1, which must leave the empty lists alone.
      SortUniqueList(
          0, size - 1, list.data(),
          [](const TplxCommonUV* a, const TplxCommonUV* b) {
            return KeyOf(a) < KeyOf(b) ? -1 : (KeyOf(a) > KeyOf(b));
          },
          null, extra, 2, c.byOrderList ? 0 : -1);
      EXPECT_EQ(list, expected) << "size " << size << " keys " << c.keys;
      EXPECT_EQ(orderMap, expectedMap);
      EXPECT_EQ(otherMap, expectedMap);
      if (null) {
        EXPECT_EQ(list[0], null);
      }
    }
  }
}

TEST(UVSort, WithoutExtraListsSortsInPlace) {
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<TplxCommonUV*> list;
  for (int k : {3, 1, 2, 1}) {
    nodes.push_back(std::make_unique<Node>());
    nodes.back()->Key = k;
    list.push_back(nodes.back().get());
  }
  // No extra lists are passed, so the final 0 has no list to refer to and the order comes from the
  // comparison function.
  SortUniqueList(
      0, 3, list.data(),
      [](const TplxCommonUV* a, const TplxCommonUV* b) { return KeyOf(a) - KeyOf(b); }, nullptr,
      nullptr, 0, 0);
  std::vector<int> keys;
  for (auto* n : list) keys.push_back(KeyOf(n));
  EXPECT_EQ(keys, (std::vector<int>{1, 1, 2, 3}));
}
