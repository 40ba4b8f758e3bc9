/*
 * Tests a list that keeps its items in list order and, beside that, an index of them in sorted
 * order. Random edits go to the list and to a plain vector in step, and the vector's order is
 * worked out afresh for each comparison. With automatic sorting the index is checked after every
 * edit; without it, edits pile up until a call to ReIndex. Further tests cover a comparison that
 * finds everything equal and sorted access to an unsorted list.
 */
#include "engine/cube/base/order_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "platform/rtl/error.h"

namespace {

void* P(std::intptr_t v) {
  return reinterpret_cast<void*>(v);
}
std::intptr_t V(void* p) {
  return reinterpret_cast<std::intptr_t>(p);
}

// Items are small numbers with many ties; the order is by value, then by
// list index.
struct Oracle {
  std::vector<std::intptr_t> items;
  // Starting from 0, 1, 2 a stable sort leaves equal items by index: items 5, 3, 5 give 1, 0, 2.
  std::vector<std::int32_t> Sorted() const {
    std::vector<std::int32_t> idx(items.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(),
                     [&](std::int32_t a, std::int32_t b) { return items[a] < items[b]; });
    return idx;
  }
};

void ExpectMatches(const TplxOrderList& list, const Oracle& o) {
  ASSERT_EQ(list.Count(), static_cast<std::int32_t>(o.items.size()));
  const auto sorted = o.Sorted();
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    ASSERT_EQ(V(list.Items(i)), o.items[i]);
    ASSERT_EQ(list.BaseIndex(i), sorted[i]) << "position " << i;
    // Order is the inverse of BaseIndex: it maps a list index to its sorted position, while
    // BaseIndex maps a position to a list index.
    ASSERT_EQ(list.Order(sorted[i]), i);
    ASSERT_EQ(V(list.ItemsByOrder(i)), o.items[sorted[i]]);
  }
}

void RunRandom(bool autoSort, bool randomMiddle, unsigned seed) {
  std::mt19937 rng(seed);
  TplxOrderList list(autoSort);
  list.SetUseRandomMiddle(randomMiddle);
  // The comparison receives list indexes, not items, so it reads the items back from the list
  // itself.
  list.SetCompare([&list](std::int32_t a, std::int32_t b) {
    return plxIntCompare(V(list.Items(a)), V(list.Items(b)));
  });
  Oracle o;
  for (int step = 0; step < 3000; ++step) {
    const auto n = static_cast<std::int32_t>(o.items.size());
    const int op = static_cast<int>(rng() % 10);
    const auto value = static_cast<std::intptr_t>(rng() % 8 + 1);
    // An empty list forces an add, because the delete, set and move branches take a remainder by
    // n.
    if (op <= 3 || n == 0) {
      list.Add(P(value));
      o.items.push_back(value);
    } else if (op <= 5) {
      const auto at = static_cast<std::int32_t>(rng() % (n + 1));
      list.Insert(at, P(value));
      o.items.insert(o.items.begin() + at, value);
    } else if (op == 6) {
      const auto at = static_cast<std::int32_t>(rng() % n);
      list.Delete(at);
      o.items.erase(o.items.begin() + at);
    } else if (op == 7) {
      const auto at = static_cast<std::int32_t>(rng() % n);
      list.SetItems(at, P(value));
      o.items[at] = value;
    } else {
      const auto from = static_cast<std::int32_t>(rng() % n);
      const auto to = static_cast<std::int32_t>(rng() % n);
      list.Move(from, to);
      const auto v = o.items[from];
      o.items.erase(o.items.begin() + from);
      // The target counts after the removal: 1, 2, 3 moved from 0 to 2 becomes 2, 3, 1.
      o.items.insert(o.items.begin() + to, v);
    }
    if (!autoSort) {
      // Steps 0, 97, 194 and so on are checked, so one ReIndex has to absorb up to 97 edits.
      if (step % 97 != 0) continue;
      list.ReIndex();
    }
    ASSERT_TRUE(list.Sorted());
    ASSERT_NO_FATAL_FAILURE(ExpectMatches(list, o)) << "step " << step;
  }
}

TEST(OrderList, AutoSortMatchesOracleOverRandomOperations) {
  for (unsigned seed : {1u, 2u, 3u}) RunRandom(true, false, seed);
}

TEST(OrderList, ReIndexMatchesOracle) {
  RunRandom(false, false, 4);
  RunRandom(false, true, 5);
}

TEST(OrderList, CompareOfZeroKeepsListOrder) {
  TplxOrderList list(true);
  list.SetCompare([](std::int32_t, std::int32_t) { return 0; });
  for (std::intptr_t v : {5, 3, 9, 1}) list.Add(P(v));
  list.Insert(1, P(7));
  for (std::int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.BaseIndex(i), i);
}

TEST(OrderList, SortedAccessNeedsASortedList) {
  TplxOrderList plain;
  EXPECT_FALSE(plain.Sorted());
  try {
    // Index 0 is out of range here too, yet the order error is raised, so the sorted check comes
    // before the index check.
    plain.ItemsByOrder(0);
    FAIL();
  } catch (const plat::EListError& e) {
    EXPECT_STREQ(e.what(), "Operation not allowed with nonsorted list");
  }
  plain.Add(P(2));
  plain.Add(P(1));
  plain.SetCompare([&plain](std::int32_t a, std::int32_t b) {
    return plxIntCompare(V(plain.Items(a)), V(plain.Items(b)));
  });
  EXPECT_FALSE(plain.Sorted());
  plain.SetAutoSort(true);  // sorts at once
  EXPECT_TRUE(plain.Sorted());
  EXPECT_EQ(V(plain.ItemsByOrder(0)), 1);
  EXPECT_THROW(plain.BaseIndex(2), plat::EListError);
  EXPECT_THROW(plain.Order(-1), plat::EListError);

  TplxOrderList empty(true);
  EXPECT_TRUE(empty.Sorted());
  EXPECT_THROW(empty.ItemsByOrder(0), plat::EListError);  // index error, not an order error
}

}  // namespace
