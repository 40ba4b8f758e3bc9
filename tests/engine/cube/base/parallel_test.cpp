/*
 * Tests helpers that run a function for numbered parts on several threads and return when all of
 * them are done. Atomic counters record how often each part ran, since parts may overlap in time.
 * Ranges split a count of items into parts and pass each its half-open bounds. The last test nests
 * these calls from many threads at once, where a deadlock would show as a test that never ends.
 */
#include "engine/cube/base/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Parallel, EveryPartRunsOnceAndTheFirstErrorInPartOrderIsRaised) {
  for (std::size_t parts : {1u, 2u, 7u, 40u}) {
    SCOPED_TRACE(parts);
    std::vector<std::atomic<int>> runs(parts);
    plxRunParts(parts, [&](std::size_t APart) { ++runs[APart]; });
    for (const std::atomic<int>& n : runs) EXPECT_EQ(n.load(), 1);
    // Every part runs, also after one failed; part 1's error comes first.
    std::atomic<int> ran{0};
    try {
      plxRunParts(parts, [&](std::size_t APart) {
        ++ran;
        // With a single part there is no part 1, so part 0 has to fail instead.
        if (APart % 2 == 1 || parts == 1) throw std::runtime_error(std::to_string(APart));
      });
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), parts == 1 ? "0" : "1");
    }
    EXPECT_EQ(ran.load(), static_cast<int>(parts));
  }
}

TEST(Parallel, PartsTakenByFewerThreadsRunOnceAndTheFirstErrorInPartOrderIsRaised) {
  for (std::int32_t threads : {1, 3, 64}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(50);
    std::atomic<int> busy{0}, most{0};
    plxRunPartsOn(runs.size(), threads, [&](std::size_t APart) {
      const int now = ++busy;
      // Raises the maximum without a lock. A failed exchange reloads seen: with now at 3, if
      // another thread has stored 4 meanwhile, the loop ends and keeps 4.
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      ++runs[APart];
      --busy;
    });
    for (const std::atomic<int>& n : runs) EXPECT_EQ(n.load(), 1);
    // Just an upper limit is tested, as timing decides how many parts really overlap.
    EXPECT_LE(most.load(), threads);
    std::atomic<int> ran{0};
    try {
      plxRunPartsOn(runs.size(), threads, [&](std::size_t APart) {
        ++ran;
        if (APart == 7 || APart == 31) throw std::runtime_error(std::to_string(APart));
      });
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "7");
    }
    EXPECT_EQ(ran.load(), 50);
  }
}

TEST(Parallel, RangesCoverTheCountInOrderAndNoRangeIsEmptyButForNone) {
  struct TCase {
    std::int64_t Count, Parts;
    std::size_t Ranges;
  };
  // A count of 0 still gives one empty range, zero or negative parts act as one, and 3 items over
  // 8 parts give 3 ranges. 1000003 over 8 gives three ranges of 125001 and five of 125000.
  for (const TCase& c : {TCase{0, 4, 1}, TCase{1, 8, 1}, TCase{3, 8, 3}, TCase{10, 0, 1},
                         TCase{10, -2, 1}, TCase{10, 3, 3}, TCase{1000003, 8, 8}}) {
    SCOPED_TRACE(c.Count);
    const TplxIndexRanges ranges(c.Count, c.Parts);
    ASSERT_EQ(ranges.Count(), c.Ranges);
    std::vector<std::atomic<std::int64_t>> seen(ranges.Count());
    ranges.Run([&](std::size_t APart, std::int64_t AFrom, std::int64_t ATo) {
      EXPECT_EQ(AFrom, ranges.From(APart));
      EXPECT_EQ(ATo, ranges.From(APart + 1));
      seen[APart] = ATo - AFrom;
    });
    EXPECT_EQ(ranges.From(0), 0);
    // From accepts the number of ranges as an index and then gives the end of the last range.
    EXPECT_EQ(ranges.From(ranges.Count()), c.Count);
    // About as many items in each: no two ranges differ by more than one.
    std::int64_t least = c.Count, most = 0;
    for (const auto& n : seen) {
      least = std::min<std::int64_t>(least, n);
      most = std::max<std::int64_t>(most, n);
    }
    EXPECT_LE(most - least, 1);
    if (c.Count > 0) {
      EXPECT_GT(least, 0);
    }
  }
}

TEST(Parallel, PartsThatRunPartsAndCallersOnManyThreadsAllFinish) {
  // Callers on threads of their own, each part running parts again: the
  // workers are shared by all of them, and nobody waits for a part that
  // no one takes.
  std::atomic<long> sum{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 12; ++c)
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        plxRunParts(6, [&](std::size_t AOuter) {
          plxRunRanges(100, 5, [&](std::int64_t AFrom, std::int64_t ATo) {
            for (std::int64_t i = AFrom; i < ATo; ++i)
              sum += static_cast<long>(AOuter) * 100 + static_cast<long>(i);
          });
        });
    });
  for (std::thread& t : callers) t.join();
  // Per call: the outer parts 0..5 each add 100 times their index and 0..99.
  const long perCall = (0 + 1 + 2 + 3 + 4 + 5) * 100 * 100 + 6 * (99 * 100 / 2);
  // Outer part k adds k * 10000 + 4950, so a call adds 150000 + 29700 = 179700, and 240 calls give
  // 43128000. A range lost or run twice would change the sum.
  EXPECT_EQ(sum.load(), 12L * 20 * perCall);
}

}  // namespace
