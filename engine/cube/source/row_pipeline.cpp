/*
 * Spreads the work on rows over several threads through a ring of cBatches reusable batches. The
 * producer fills FCurrent and calls Publish, which hands it over and waits until the next batch in
 * the ring is free; every worker runs FWork on every batch, in the order they were handed over.
 * The last worker to finish a batch writes its cells and frees it. FLock guards the counters and
 * flags shared by the threads, and the first exception of a worker stops them all and is rethrown
 * to the producer.
 */
#include "engine/cube/source/row_pipeline.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/cube/values/uv_hash.h"

TplxRowPipeline::TplxRowPipeline(std::int32_t AWorkers, std::vector<std::int32_t> ALaneCells,
                                 TWork AWork, TFinish AFinish, TPlan APlan)
    : FWork(std::move(AWork)),
      FFinish(std::move(AFinish)),
      FPlan(std::move(APlan)),
      FLaneCells(std::move(ALaneCells)),
      FBatches(cBatches),
      FPending(cBatches, 0) {
  for (TBatch& b : FBatches) {
    b.Rows.resize(cBatchRows);
    b.Lanes.resize(FLaneCells.size());
  }
  FCurrent = &FBatches[0];
  try {
    for (std::int32_t w = 0; w < AWorkers; ++w) FThreads.emplace_back([this, w] { Work(w); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a thread that is still
    // joinable would end the program.
    Stop();
    throw;
  }
}

TplxRowPipeline::~TplxRowPipeline() {
  Stop();
}

void TplxRowPipeline::TLane::Grow(std::size_t ASize) {
  // At least doubles: with 4096 bytes of capacity, 4000 used and 200 more needed, the new capacity
  // is 8192. Pointers into the old buffer become invalid.
  const std::size_t capacity = std::max({FCapacity * 2, FUsed + ASize, std::size_t(4096)});
  auto bytes = std::make_unique_for_overwrite<std::byte[]>(capacity);
  if (FUsed) std::memcpy(bytes.get(), FBytes.get(), FUsed);
  FBytes = std::move(bytes);
  FCapacity = capacity;
}

std::size_t TplxRowPipeline::TLane::Distinct(std::int32_t ACount) const {
  // An open-addressed set of the values' hashes: a hash shared by two values
  // counts them once, which does not matter for an estimate.
  std::vector<std::uint64_t> seen(std::bit_ceil(2 * static_cast<std::size_t>(std::max(ACount, 1))),
                                  0);
  // The table has at least twice as many slots as values (5 values give 16 slots, mask 15), so a
  // probe always meets a free slot and ends.
  const std::size_t mask = seen.size() - 1;
  std::size_t distinct = 0;
  std::size_t offset = 0;
  for (std::int32_t k = 0; k < ACount; ++k) {
    const std::int64_t entry = FSizes[static_cast<std::size_t>(k)];
    const std::int64_t size = entry < 0 ? entry : entry & ~cUnfinished;
    std::uint64_t h = 1;  // Null
    if (size >= 0) {
      h = plHashBytes(std::string_view(reinterpret_cast<const char*>(FBytes.get()) + offset,
                                       static_cast<std::size_t>(size)));
      offset += static_cast<std::size_t>(size);
    }
    if (h == 0) h = 2;  // 0 marks a free slot
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      if (seen[at] == h) break;
      if (seen[at] == 0) {
        seen[at] = h;
        ++distinct;
        break;
      }
    }
  }
  return distinct;
}

void TplxRowPipeline::Plan() {
  if (FPlanned) return;
  // Set before the call, so a plan that throws is not tried again.
  FPlanned = true;
  if (FPlan) FPlan(*FCurrent);
}

void TplxRowPipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FWorkReady.notify_all();
  FBatchFree.notify_all();
  // The workers need FLock to leave their loop, so Stop must be called without holding it. A
  // second call finds no threads left to join.
  for (std::thread& t : FThreads) t.join();
  FThreads.clear();
}

void TplxRowPipeline::RaiseFailure() {
  Stop();
  std::rethrow_exception(FFailure);
}

void TplxRowPipeline::HandOver() {
  // One share per worker and one for writing the cells: with 4 workers the count starts at 5, the
  // last worker brings it to 1, writes the cells and takes it to 0. The caller holds FLock.
  FPending[FPublished % cBatches] = static_cast<std::int32_t>(FThreads.size()) + 1;
  ++FPublished;
}

void TplxRowPipeline::WriteCells(TBatch& ABatch) const {
  const std::size_t lanes = FLaneCells.size();
  for (std::int32_t k = 0; k < ABatch.Count; ++k) {
    TplxCommonUV** cells = ABatch.Rows[static_cast<std::size_t>(k)];
    for (std::size_t l = 0; l < lanes; ++l) cells[FLaneCells[l]] = ABatch.Lanes[l].Out(k);
  }
}

void TplxRowPipeline::Publish() {
  Plan();
  std::unique_lock<std::mutex> lock(FLock);
  if (FFailure) {
    lock.unlock();
    RaiseFailure();
  }
  HandOver();
  FWorkReady.notify_all();
  const std::size_t next = FPublished % cBatches;
  FBatchFree.wait(lock, [&] { return FStop || FPending[next] == 0; });
  // Tested again because a worker may have failed during the wait.
  if (FFailure) {
    lock.unlock();
    RaiseFailure();
  }
  FCurrent = &FBatches[next];
  FCurrent->Count = 0;
  for (TLane& lane : FCurrent->Lanes) lane.Clear();
}

void TplxRowPipeline::Finish() {
  Plan();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // A partly filled batch still goes out. It is counted under the same lock that sets FDone, so
    // a worker that sees FDone also sees the final number of batches.
    if (!FFailure && FCurrent->Count > 0) HandOver();
    FDone = true;
  }
  FWorkReady.notify_all();
  for (std::thread& t : FThreads) t.join();
  FThreads.clear();
  if (FFailure) std::rethrow_exception(FFailure);
}

// Waits until the batches handed over are finished but, unlike Finish, leaves the workers running
// and does not trigger FFinish. FDrained keeps a second call from handing over the same rows
// again.
void TplxRowPipeline::Drain() {
  if (FCurrent->Count > 0) Plan();
  std::unique_lock<std::mutex> lock(FLock);
  if (!FFailure && !FStop && !FDone && !FDrained && FCurrent->Count > 0) {
    // The rows read before the error count as taken in, as on one thread.
    HandOver();
    FWorkReady.notify_all();
  }
  FDrained = true;
  FBatchFree.wait(lock, [&] {
    return FStop ||
           std::all_of(FPending.begin(), FPending.end(), [](std::int32_t n) { return n == 0; });
  });
  const bool failed = static_cast<bool>(FFailure);
  lock.unlock();
  if (failed) RaiseFailure();
}

void TplxRowPipeline::Work(std::int32_t AWorker) {
  auto fail = [this] {
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (!FFailure) FFailure = std::current_exception();
      FStop = true;
    }
    FWorkReady.notify_all();
    FBatchFree.notify_all();
  };
  for (std::uint64_t seq = 0;; ++seq) {
    TBatch* batch;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWorkReady.wait(lock, [&] { return FStop || FPublished > seq || FDone; });
      if (FStop) return;
      // FDone alone does not end the loop: a worker first goes through the batches it has not yet
      // seen. FStop leaves at once, without FFinish.
      if (FPublished <= seq) break;  // done, and every batch handed over is done
      batch = &FBatches[seq % cBatches];
    }
    try {
      FWork(AWorker, *batch);
    } catch (...) {
      fail();
      return;
    }
    std::int32_t left;
    {
      std::lock_guard<std::mutex> lock(FLock);
      left = --FPending[seq % cBatches];
    }
    if (left == 1) {
      // The last worker done with the batch: no other one touches it now.
      WriteCells(*batch);
      std::lock_guard<std::mutex> lock(FLock);
      left = --FPending[seq % cBatches];
    }
    if (left == 0) FBatchFree.notify_all();
  }
  if (!FFinish) return;
  try {
    // Runs once in each worker, possibly while others are still busy with their last batches.
    FFinish(AWorker);
  } catch (...) {
    fail();
  }
}
