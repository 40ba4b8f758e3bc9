/*
 * Turns an item count and a thread setting into a thread count, then divides units of work by it.
 * The threshold between one thread and several is one atomic value shared by the whole process.
 */
#include "engine/slice/base/pass_plan.h"

#include <algorithm>
#include <atomic>

#include "engine/slice/slice/slice.h"

namespace {

constexpr std::int32_t cParallelRecords = 16384;
// Zero or less means unset: plxParallelCalcRecords then answers cParallelRecords.
std::atomic<std::int32_t> gParallelRecords{0};

}  // namespace

std::int32_t plxParallelCalcRecords() {
  const std::int32_t records = gParallelRecords.load();
  return records > 0 ? records : cParallelRecords;
}

void plxSetParallelCalcRecords(std::int32_t ARecords) {
  gParallelRecords.store(ARecords);
}

TplxPassPlan::TplxPassPlan(const TplxSlice& ASlice, std::int64_t AItems)
    : TplxPassPlan(OfSetting(ASlice.CalcThreads(), AItems)) {}

TplxPassPlan TplxPassPlan::OfSetting(std::int32_t ACalcThreads, std::int64_t AItems) {
  return {AItems, AItems < plxParallelCalcRecords() ? 1 : std::max(1, plxThreadsOf(ACalcThreads))};
}

std::int32_t TplxPassPlan::Parts(std::int64_t AUnits) const {
  // With 8 threads, 3 units give 3 parts and 0 units still give 1.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(AUnits, 1, FThreads));
}

std::int64_t TplxPassPlan::Shares(std::int64_t AUnits) const {
  // With 8 threads, 100 units give 32 shares; 0 units give 0, unlike Parts.
  return std::min<std::int64_t>(AUnits, std::int64_t{4} * FThreads);
}
