/*
 * Tests an in-place sort that takes inclusive bounds, a comparison and a stack supplied by the
 * caller, which can be reused for later sorts. Each record carries its starting position as id, so
 * the checks can see where equal keys went. Comparing with a stable sort works where keys are
 * distinct or the range is short; longer inputs with ties are checked for key order and for lost
 * items instead.
 */
#include "engine/cube/base/qsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Rec {
  int key;
  int id;
};

int CmpKey(const Rec& a, const Rec& b) {
  return plxIntCompare(a.key, b.key);
}

std::vector<int> Ids(const std::vector<Rec>& v) {
  std::vector<int> r;
  for (const Rec& x : v) r.push_back(x.id);
  return r;
}

std::vector<Rec> Make(int n, int keyRange, std::mt19937& rng) {
  std::vector<Rec> v;
  for (int i = 0; i < n; ++i) v.push_back({static_cast<int>(rng() % keyRange), i});
  return v;
}

TEST(QSort, DistinctKeysMatchStableSort) {
  std::mt19937 rng(7);
  TplxQSStack stack;  // starts empty: the sort must grow it
  // 13, 14 and 15 lie around the length where insertion sort gives way to partitioning. For n = 0
  // the end is -1, an empty range.
  for (int n : {0, 1, 2, 13, 14, 15, 100, 5000}) {
    std::vector<Rec> v;
    std::vector<int> keys(static_cast<std::size_t>(n));
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int i = 0; i < n; ++i) v.push_back({keys[static_cast<std::size_t>(i)], i});
    auto expect = v;
    std::stable_sort(expect.begin(), expect.end(),
                     [](const Rec& a, const Rec& b) { return a.key < b.key; });
    SortNoRecurseGlobalStack(v.data(), 0, n - 1, CmpKey, stack);
    EXPECT_EQ(Ids(v), Ids(expect)) << "n=" << n;
  }
}

TEST(QSort, ThirteenItemsAreSortedByInsertionAndStayStable) {
  std::mt19937 rng(11);
  TplxQSStack stack(2048);
  for (int round = 0; round < 50; ++round) {
    // Thirteen items over three keys must contain ties, so stability is really put to the test.
    auto v = Make(13, 3, rng);
    auto expect = v;
    std::stable_sort(expect.begin(), expect.end(),
                     [](const Rec& a, const Rec& b) { return a.key < b.key; });
    SortNoRecurseGlobalStack(v.data(), 0, 12, CmpKey, stack);
    EXPECT_EQ(Ids(v), Ids(expect));
  }
}

TEST(QSort, FourteenEqualItemsArePartitionedOnce) {
  // The tie order of one partition around the middle item; every sort of the
  // engine orders equal items this way.
  std::vector<Rec> v;
  for (int i = 0; i < 14; ++i) v.push_back({0, i});
  TplxQSStack stack(2048);
  SortNoRecurseGlobalStack(v.data(), 0, 13, CmpKey, stack);
  // Item 7, the middle one, ends in front. A sort that is correct by key but moves ties otherwise
  // fails here.
  EXPECT_EQ(Ids(v), (std::vector<int>{7, 13, 12, 11, 10, 9, 8, 6, 0, 5, 4, 3, 2, 1}));
}

TEST(QSort, TiesAreSortedAndKeepEveryItem) {
  std::mt19937 rng(3);
  TplxQSStack stack(1);
  for (int n : {14, 50, 1000, 20000}) {
    for (int range : {1, 2, 10}) {
      auto v = Make(n, range, rng);
      SortNoRecurseGlobalStack(v.data(), 0, n - 1, CmpKey, stack);
      EXPECT_TRUE(std::is_sorted(v.begin(), v.end(),
                                 [](const Rec& a, const Rec& b) { return a.key < b.key; }));
      // Key order would also hold if a copy of one item had overwritten another, so the ids must
      // still be exactly 0 to n - 1.
      auto ids = Ids(v);
      std::sort(ids.begin(), ids.end());
      std::vector<int> all(static_cast<std::size_t>(n));
      std::iota(all.begin(), all.end(), 0);
      EXPECT_EQ(ids, all);
    }
  }
}

TEST(QSort, SubRangeOnlyAndEmptyRange) {
  std::vector<Rec> v{{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}};
  TplxQSStack stack;
  SortNoRecurseGlobalStack(v.data(), 3, 2, CmpKey, stack);  // End below Start
  EXPECT_EQ(Ids(v), (std::vector<int>{0, 1, 2, 3, 4}));
  SortNoRecurseGlobalStack(v.data(), 1, 3, CmpKey, stack);
  // Keys 4, 3, 2 are reordered; the 1 at index 4 stays last although it is the smallest.
  EXPECT_EQ(Ids(v), (std::vector<int>{0, 3, 2, 1, 4}));
}

TEST(QSort, PointerFormSortsPointers) {
  int a = 3, b = 1, c = 2;
  std::vector<void*> p{&a, &b, &c};
  TplxQSStack stack;
  // The pointers move and the integers stay; the order comes from the values pointed to.
  const TplxSortPointerCompare cmp = [](void* x, void* y) {
    return plxIntCompare(*static_cast<int*>(x), *static_cast<int*>(y));
  };
  SortNoRecurseGlobalStack(p.data(), 0, 2, cmp, stack);
  EXPECT_EQ(p, (std::vector<void*>{&b, &c, &a}));
}

}  // namespace
