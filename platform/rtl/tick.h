#pragma once
// Time stamps for measuring and for "changed since" checks.

#include <cstdint>

namespace plat {

// Milliseconds from a monotonic clock, in 32 bits; wraps after about 49.7
// days, so compare ticks by unsigned difference only.
std::uint32_t GetTickCount();
// How far apart two different readings of GetTickCount are at least, in
// milliseconds (1 or more).
std::uint32_t TickResolution();

// A process-wide number that grows with every call (never 0, never repeats;
// safe from any thread). Objects record it when they change.
std::uint64_t NextGeneration();

}  // namespace plat
