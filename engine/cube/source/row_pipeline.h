#pragma once
// Rows read on one thread and taken in by others: the reading thread fills
// batches of rows (each row's cells and, per lane, each row's raw value);
// every worker thread works through every batch, in order, doing its own
// lanes: it puts each row's node in the lane's output. The worker that
// finishes a batch last writes the outputs into the rows' cells, row by row,
// so that no two threads write into one row at once. A batch is filled
// again after that, so the reader runs at most a few batches ahead.
//
// The reading thread is the only one that sees errors: a worker's error
// stops the pipeline and is raised on the reading thread by the next call
// that waits (Next, Finish, Drain).

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/cube/values/raw_value.h"

struct TplxCommonUV;

class TplxRowPipeline {
 public:
  static constexpr std::int32_t cBatchRows = 8192;
  static constexpr std::int32_t cBatches = 4;

  // One lane's values of a batch, packed one after the other: the reading
  // thread writes them in a stream and a worker reads them in a stream, so
  // that no buffer goes back and forth between the threads.
  class TLane {
   public:
    TLane() : FSizes(cBatchRows), FOut(cBatchRows) {}
    void Clear() { FUsed = 0; }
    // Rows are put in order, each once; a view without data is Null.
    void Put(std::int32_t ARow, const TplxValueView& AValue) {
      std::int64_t& rowSize = FSizes[static_cast<std::size_t>(ARow)];
      if (!AValue.Data) {
        rowSize = -1;
        return;
      }
      const std::size_t size = AValue.RawSize();
      if (FUsed + size > FCapacity) Grow(size);
      std::byte* to = FBytes.get() + FUsed;
      // Numbers and dates have a fixed width: a copy of known size is a move.
      switch (AValue.Text ? 0 : size) {
        case 8:
          std::memcpy(to, AValue.Data, 8);
          break;
        case 4:
          std::memcpy(to, AValue.Data, 4);
          break;
        default:
          if (AValue.Size) std::memcpy(to, AValue.Data, AValue.Size);
          if (AValue.Text) to[AValue.Size] = std::byte{0};
      }
      rowSize = static_cast<std::int64_t>(size);
      FUsed += size;
    }
    void Put(std::int32_t ARow, const TplxRawValue& AValue) {
      Put(ARow, TplxValueView::Of(AValue));
    }
    // A text as the data set holds it, which the lane's worker makes the
    // cube's form of (the reader of the rows leaves that to it).
    void PutUnfinished(std::int32_t ARow, const std::byte* AText, std::size_t ASize) {
      Put(ARow, TplxValueView{AText, ASize, true});
      FSizes[static_cast<std::size_t>(ARow)] |= cUnfinished;
    }
    // Reads the rows' values back in their order, from row 0: only the sizes
    // are kept, so a value is found after the one before it.
    class TReader {
     public:
      explicit TReader(const TLane& ALane) : FLane(ALane) {}
      // The next row's value into AValue, reusing its buffer (none for Null);
      // true when it is a text put unfinished.
      bool Next(TplxRawValue& AValue) {
        const std::int64_t entry = FLane.FSizes[FRow++];
        if (entry < 0) {
          AValue = TplxRawValue();
          return false;
        }
        const auto size = static_cast<std::size_t>(entry & ~cUnfinished);
        AValue.Assign(FLane.FBytes.get() + FOffset, size);
        FOffset += size;
        return (entry & cUnfinished) != 0;
      }

     private:
      const TLane& FLane;
      std::size_t FRow = 0;
      std::size_t FOffset = 0;
    };
    // How many of the first ACount rows' values differ (Null counts once).
    std::size_t Distinct(std::int32_t ACount) const;
    // Row ARow's node, set by the lane's worker.
    TplxCommonUV*& Out(std::int32_t ARow) { return FOut[static_cast<std::size_t>(ARow)]; }

   private:
    static constexpr std::int64_t cUnfinished = std::int64_t{1} << 62;
    // Room for ASize more bytes.
    void Grow(std::size_t ASize);
    // Of each row's value, with cUnfinished for a text put unfinished; -1: Null.
    std::vector<std::int64_t> FSizes;
    std::vector<TplxCommonUV*> FOut;
    std::unique_ptr<std::byte[]> FBytes;
    std::size_t FCapacity = 0;
    std::size_t FUsed = 0;
  };

  struct TBatch {
    std::int32_t Count = 0;            // rows filled
    std::vector<TplxCommonUV**> Rows;  // cells of each row
    std::vector<TLane> Lanes;          // per lane, the rows' values
  };
  // Runs on worker AWorker for every batch, in order.
  using TWork = std::function<void(std::int32_t AWorker, TBatch& ABatch)>;
  // Runs on worker AWorker after the last batch (not after an error).
  using TFinish = std::function<void(std::int32_t AWorker)>;
  // Runs on the reading thread once, before the first batch goes to the
  // workers (also when that batch is empty): the work may be shared out by
  // what it holds.
  using TPlan = std::function<void(const TBatch& AFirst)>;

  // ALaneCells: per lane, the cell of each row its outputs go to.
  TplxRowPipeline(std::int32_t AWorkers, std::vector<std::int32_t> ALaneCells, TWork AWork,
                  TFinish AFinish = {}, TPlan APlan = {});
  // Stops the workers (mid-batch work finishes) and waits for them.
  ~TplxRowPipeline();
  TplxRowPipeline(const TplxRowPipeline&) = delete;
  TplxRowPipeline& operator=(const TplxRowPipeline&) = delete;

  // The batch being filled; row Count is the next to fill.
  TBatch& Current() { return *FCurrent; }
  // The current batch got one more row; a full one goes to the workers and
  // the next free one becomes current.
  void RowFilled() {
    if (++FCurrent->Count == cBatchRows) Publish();
  }
  // After the last row: the rest goes to the workers, which finish; raises
  // the first worker error.
  void Finish();
  // After an error of the reading thread: waits until the workers have done
  // the rows handed to them, and raises a worker's error if one occurred (it
  // came from an earlier row); returns otherwise.
  void Drain();

 private:
  void Publish();
  void Work(std::int32_t AWorker);
  void Stop();
  void RaiseFailure();
  // The lanes' outputs into the rows' cells.
  void WriteCells(TBatch& ABatch) const;
  // Marks a batch handed to the workers; the lock is held.
  void HandOver();
  // Runs the plan if it has not run; the lock is not held.
  void Plan();

  TWork FWork;
  TFinish FFinish;
  TPlan FPlan;
  bool FPlanned = false;
  std::vector<std::int32_t> FLaneCells;
  std::vector<TBatch> FBatches;
  // Per batch: the workers not yet done with it, and one more until its
  // cells are written.
  std::vector<std::int32_t> FPending;
  TBatch* FCurrent = nullptr;
  std::uint64_t FPublished = 0;  // batches handed over so far
  bool FDone = false;            // the last rows are handed over
  bool FDrained = false;         // the rows read before an error are handed over
  bool FStop = false;
  std::exception_ptr FFailure;
  std::mutex FLock;
  std::condition_variable FWorkReady;
  std::condition_variable FBatchFree;
  std::vector<std::thread> FThreads;
};
