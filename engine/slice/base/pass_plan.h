#pragma once
// How a pass of a slice over many records (or cells) runs on its calculation
// threads. One rule serves every pass (the values and record orders of the
// axis source trees, the records' leaves, the cell flags and positions, the
// feed of the leaf cells, the folds of totals and the final reduction): a
// pass over fewer items than plxParallelCalcRecords runs on one thread, any
// other on the slice's CalcThreads (0: every core), in no more parts than it
// has units of work.

#include <cstdint>

#include "engine/cube/base/parallel.h"

class TplxSlice;

// The fewest items that a slice passes over on more than one thread; below
// it the threads would cost more than they save. 0 restores the default.
std::int32_t plxParallelCalcRecords();
void plxSetParallelCalcRecords(std::int32_t ARecords);

// The plan of one pass. Invariant: Threads is 1 for a pass below the
// threshold, else the thread count the setting names (at least 1).
class TplxPassPlan {
 public:
  // A pass of ASlice over AItems items.
  TplxPassPlan(const TplxSlice& ASlice, std::int64_t AItems);
  // A pass over AItems items under the thread setting ACalcThreads.
  static TplxPassPlan OfSetting(std::int32_t ACalcThreads, std::int64_t AItems);

  std::int32_t Threads() const { return FThreads; }
  bool Parallel() const { return FThreads > 1; }
  // The parts of a pass of AUnits units of work (records per leaf, leaves,
  // rows): one per thread, but at least one and no more than the units.
  std::int32_t Parts(std::int64_t AUnits) const;
  // Shares of AUnits units that the threads take one after the other as they
  // get done: a few per thread, so that one that gets on faster takes more
  // (no more than the units).
  std::int64_t Shares(std::int64_t AUnits) const;
  // The pass's items in one range per thread (no more than there are items).
  TplxIndexRanges Ranges() const { return TplxIndexRanges(FItems, FThreads); }

 private:
  TplxPassPlan(std::int64_t AItems, std::int32_t AThreads) : FItems(AItems), FThreads(AThreads) {}
  std::int64_t FItems;
  std::int32_t FThreads;
};
