#pragma once
// Work cut into parts that run at once, one thread each.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

// The cores the process may run on: those of its affinity mask (a process
// bound to some cores by its starter gets no more threads than those), else
// the machine's.
inline std::int32_t plxCoreCount() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
    return CPU_COUNT(&cores);
  return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

// The threads a setting of the engine names: 0 as many as the process has
// cores, otherwise the setting itself.
inline std::int32_t plxThreadsOf(std::int32_t ASetting) {
  return ASetting > 0 ? ASetting : plxCoreCount();
}

template <class TWork>
void plxRunParts(std::size_t AParts, TWork&& AWork);

// ARun(part) for every part of [0, AParts), ARun raising nothing: part 0 on
// the caller's thread, the others on the process's workers (started as they
// are first needed, one for each part that a call asks for at once, up to a
// bound), or on the caller's thread while none is free. Returns once every
// part ended. A part may call it again: the caller of an inner call takes
// its own parts while the workers are busy.
void plxRunOnWorkers(std::size_t AParts, const std::function<void(std::size_t)>& ARun);

// [0, ACount) cut into ranges of about the same size, one after the other:
// AParts of them, but at least one and no more than ACount (one for none).
class TplxIndexRanges {
 public:
  TplxIndexRanges(std::int64_t ACount, std::int64_t AParts)
      : FCount(std::max<std::int64_t>(0, ACount)),
        FParts(std::max<std::int64_t>(1, std::min(AParts, FCount))) {}
  std::size_t Count() const { return static_cast<std::size_t>(FParts); }
  // Where range APart starts; From(Count()) is the end.
  std::int64_t From(std::size_t APart) const {
    return FCount * static_cast<std::int64_t>(APart) / FParts;
  }
  // AWork(range, from, to) for every range, in the way of plxRunParts.
  template <class TWork>
  void Run(TWork&& AWork) const {
    plxRunParts(Count(), [&](std::size_t APart) { AWork(APart, From(APart), From(APart + 1)); });
  }

 private:
  std::int64_t FCount;
  std::int64_t FParts;
};

// AWork(from, to) for AParts ranges of [0, ACount) (see TplxIndexRanges), in the
// way of plxRunParts.
template <class TWork>
void plxRunRanges(std::int64_t ACount, std::int32_t AParts, TWork&& AWork) {
  TplxIndexRanges(ACount, AParts).Run([&](std::size_t, std::int64_t AFrom, std::int64_t ATo) {
    AWork(AFrom, ATo);
  });
}

// AWork(part) for every part of [0, AParts), in the way of
// plxRunOnWorkers. Returns once every part ended; then the first error a part
// raised (in part order) is raised again.
template <class TWork>
void plxRunParts(std::size_t AParts, TWork&& AWork) {
  if (AParts == 0) return;
  std::vector<std::exception_ptr> errors(AParts);
  const std::function<void(std::size_t)> run = [&](std::size_t APart) {
    try {
      AWork(APart);
    } catch (...) {
      errors[APart] = std::current_exception();
    }
  };
  if (AParts == 1)
    run(0);
  else
    plxRunOnWorkers(AParts, run);
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

// AWork(part) for every part of [0, AParts) on at most AThreads threads, each
// taking the next part not yet taken as soon as it is done with one: many
// small parts keep every thread busy where some run slower (a busy core, a
// part with more work). Returns once every part ended; then the first error
// a part raised (in part order) is raised again.
template <class TWork>
void plxRunPartsOn(std::size_t AParts, std::int32_t AThreads, TWork&& AWork) {
  if (AParts == 0) return;
  const std::size_t threads = std::min(AParts, static_cast<std::size_t>(std::max(1, AThreads)));
  std::vector<std::exception_ptr> errors(AParts);
  std::atomic<std::size_t> next{0};
  plxRunParts(threads, [&](std::size_t) {
    for (std::size_t part; (part = next.fetch_add(1, std::memory_order_relaxed)) < AParts;) {
      try {
        AWork(part);
      } catch (...) {
        errors[part] = std::current_exception();
      }
    }
  });
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}
