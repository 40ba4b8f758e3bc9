// Arrays taken from a lent block: inside it while there is room, from the
// heap past it, and never over an array still in use, whatever order they
// are given back in.

#include "engine/cube/values/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

bool Inside(const void* p, const std::vector<std::byte>& block) {
  const auto* b = static_cast<const std::byte*>(p);
  return b >= block.data() && b < block.data() + block.size();
}

}  // namespace

TEST(LargeBlockLoan, ArraysComeFromTheLoanWhileItHasRoom) {
  std::vector<std::byte> block(4096);
  TplxLargeBlockLoan loan(block.data(), block.size());
  TplxLargeArray<std::uint64_t> a(100), b(100);
  EXPECT_TRUE(Inside(a.data(), block));
  EXPECT_TRUE(Inside(b.data(), block));
  EXPECT_GE(reinterpret_cast<std::byte*>(b.data()), reinterpret_cast<std::byte*>(a.end()));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 64, 0u);
  TplxLargeArray<std::uint64_t> tooLarge(1000);  // more than is left: the heap
  EXPECT_FALSE(Inside(tooLarge.data(), block));
  for (std::size_t i = 0; i < tooLarge.size(); ++i) tooLarge[i] = i;  // usable throughout
  EXPECT_EQ(tooLarge[999], 999u);
}

TEST(LargeBlockLoan, AnArrayGivenBackOutOfOrderKeepsTheLaterOnesSafe) {
  std::vector<std::byte> block(4096);
  TplxLargeBlockLoan loan(block.data(), block.size());
  auto first = std::make_unique<TplxLargeArray<std::uint32_t>>(100);
  TplxLargeArray<std::uint32_t> second(100);
  for (auto& v : second) v = 7;
  first.reset();  // not the last one taken: its room stays taken
  TplxLargeArray<std::uint32_t> third(100);
  EXPECT_GE(third.data(), second.end());
  for (auto& v : third) v = 9;
  for (auto v : second) ASSERT_EQ(v, 7u);
}

TEST(LargeBlockLoan, LoansNestAndEndWithTheirScope) {
  std::vector<std::byte> outer(1024), inner(1024);
  {
    TplxLargeBlockLoan a(outer.data(), outer.size());
    TplxLargeArray<std::byte> fromOuter(100);
    {
      TplxLargeBlockLoan b(inner.data(), inner.size());
      TplxLargeArray<std::byte> fromInner(100);
      EXPECT_TRUE(Inside(fromInner.data(), inner));
    }
    TplxLargeArray<std::byte> again(100);
    EXPECT_TRUE(Inside(again.data(), outer));
    EXPECT_FALSE(Inside(again.data(), inner));
  }
  TplxLargeArray<std::byte> none(100);  // no loan: the heap
  EXPECT_FALSE(Inside(none.data(), outer));
  TplxLargeBlockLoan empty(nullptr, 0);  // a hash without slots lends nothing
  TplxLargeArray<std::byte> alsoHeap(10);
  EXPECT_NE(alsoHeap.data(), nullptr);
}
