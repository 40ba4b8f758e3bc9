#include "platform/rtl/tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(Tick, CountsMilliseconds) {
  const std::uint32_t start = plat::GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Unsigned difference: right across the wrap as well.
  const std::uint32_t elapsed = plat::GetTickCount() - start;
  // The counter moves in steps of its resolution, so either reading may lag
  // by up to a step, and each is cut to whole milliseconds.
  EXPECT_GE(elapsed + plat::TickResolution() + 1, 20u);
  EXPECT_LT(elapsed, 60000u);
}

TEST(Tick, GenerationsGrowAndNeverRepeatAcrossThreads) {
  constexpr int kThreads = 4, kEach = 20000;
  std::vector<std::vector<std::uint64_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(plat::NextGeneration());
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::uint64_t> all;
  for (const auto& g : got) {
    EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
    EXPECT_EQ(std::adjacent_find(g.begin(), g.end()), g.end());
    all.insert(all.end(), g.begin(), g.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_NE(all.front(), 0u);
  EXPECT_GT(plat::NextGeneration(), all.back());
}

}  // namespace
