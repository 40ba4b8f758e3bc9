/*
 * Checks a growable list of untyped pointers: how its capacity grows, which indexes it rejects,
 * when it frees its items and how a move shifts them. Growth and order are read back through the
 * list's own accessors, while freeing is observed through a counter that a destructor raises. That
 * counter is static and outlives the lists, so a test that uses it must reset it first.
 */
#include "engine/cube/base/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/error.h"

namespace {

struct Counted {
  static inline int freed = 0;
  ~Counted() { ++freed; }
};

TEST(List, GrowthSteps) {
  TplxList list;
  std::vector<int> caps;
  for (int i = 0; i < 80; ++i) {
    list.Add(nullptr);
    if (caps.empty() || caps.back() != list.Capacity()) caps.push_back(list.Capacity());
  }
  // The step is 4 up to 12, then 16 up to 76, then a quarter of the capacity: 76 + 76 / 4 = 95,
  // which holds all 80 items.
  EXPECT_EQ(caps, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));

  TplxList stepped(10);
  for (int i = 0; i < 11; ++i) stepped.Add(nullptr);
  EXPECT_EQ(stepped.Capacity(), 20);
  TplxList ignored(-3);  // not a step: automatic growth
  ignored.Add(nullptr);
  EXPECT_EQ(ignored.Capacity(), 4);

  stepped.ReCapacity();
  EXPECT_EQ(stepped.Capacity(), 11);
  stepped.SetCapacity(2);  // never below the count
  EXPECT_EQ(stepped.Capacity(), 11);
  EXPECT_EQ(stepped.Count(), 11);
}

TEST(List, IndexErrors) {
  TplxList list;
  int a = 0, b = 0;
  list.Add(&a);
  list.Insert(1, &b);  // at Count appends
  EXPECT_EQ(list.Items(1), &b);
  struct Case {
    const char* what;
    void (*run)(TplxList&);
    const char* message;
  };
  const Case cases[] = {
      {"insert past count", [](TplxList& l) { l.Insert(3, nullptr); },
       "List index out of bounds (3)"},
      {"get negative", [](TplxList& l) { (void)l.Items(-1); }, "List index out of bounds (-1)"},
      {"get count", [](TplxList& l) { (void)l.Items(2); }, "List index out of bounds (2)"},
      {"delete", [](TplxList& l) { l.Delete(5); }, "List index out of bounds (5)"},
      {"move target", [](TplxList& l) { l.Move(0, 2); }, "List index out of bounds (2)"},
      {"put", [](TplxList& l) { l.SetItems(2, nullptr); }, "List index out of bounds (2)"},
  };
  for (const Case& c : cases) {
    try {
      c.run(list);
      ADD_FAILURE() << c.what;
    } catch (const plat::EListError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // A rejected call must leave the count at 2, since the next case runs on the same list.
    EXPECT_EQ(list.Count(), 2) << c.what;
  }
  EXPECT_EQ(list.IndexOf(&b), 1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(List, AutoFreeFreesItemsThatLeave) {
  Counted::freed = 0;
  {
    TplxList list;
    list.SetOwnsItems<Counted>();
    for (int i = 0; i < 5; ++i) list.Add(new Counted);
    list.Move(0, 4);  // a move frees nothing
    EXPECT_EQ(Counted::freed, 0);
    list.SetItems(1, new Counted);  // the old item goes
    EXPECT_EQ(Counted::freed, 1);
    list.SetItems(1, list.Items(1));  // the same item again stays
    EXPECT_EQ(Counted::freed, 1);
    list.Delete(0);
    EXPECT_EQ(Counted::freed, 2);
    list.Add(nullptr);
    list.Clear();
    // Four counted items remain after the delete, so 2 + 4 = 6; the null entry adds nothing.
    EXPECT_EQ(Counted::freed, 6);
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(new Counted);
  }
  EXPECT_EQ(Counted::freed, 7);  // the destructor clears
}

TEST(List, MoveKeepsTheOthersInOrder) {
  int v[4];
  TplxList list;
  for (int& x : v) list.Add(&x);
  // The target is an index in the finished list: v0 v1 v2 v3 becomes v3 v0 v1 v2, and the second
  // move undoes it.
  list.Move(3, 0);
  EXPECT_EQ(list.Items(0), &v[3]);
  EXPECT_EQ(list.Items(1), &v[0]);
  list.Move(0, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Items(i), &v[i]);
}

}  // namespace
