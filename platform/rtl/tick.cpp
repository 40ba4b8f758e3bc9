#include "platform/rtl/tick.h"

#include <time.h>

#include <algorithm>
#include <atomic>

namespace plat {

std::uint32_t GetTickCount() {
  // The coarse clock moves once per scheduler tick, as a system tick counter
  // does, and is read in a few nanoseconds: row loops read it on every row.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  const auto ms = static_cast<std::uint64_t>(t.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

std::uint32_t TickResolution() {
  timespec r{};
  clock_getres(CLOCK_MONOTONIC_COARSE, &r);
  const auto ms = static_cast<std::uint64_t>(r.tv_sec) * 1000u +
                  (static_cast<std::uint64_t>(r.tv_nsec) + 999999u) / 1000000u;
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(ms, 1));
}

std::uint64_t NextGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace plat
