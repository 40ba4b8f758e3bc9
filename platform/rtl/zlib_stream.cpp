/*
 * Turns plain bytes into zlib data and back on top of another stream. When compressing, Write
 * feeds one deflate state, or fills blocks that worker threads deflate separately and the writing
 * thread joins, in order, into one zlib stream; Flush ends the data and the destructor calls it
 * too. When decompressing, InflateInto pulls source bytes through inflate, either inside Read or
 * on a thread that fills a ring of chunks ahead of the reader. That thread owns the inflate state
 * until it is joined, so the source counts can be asked for only after the end was read.
 */
#include "platform/rtl/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

int ZLevel(CompressionLevel level) {
  switch (level) {
    case CompressionLevel::None:
      return Z_NO_COMPRESSION;
    case CompressionLevel::Fastest:
      return Z_BEST_SPEED;
    case CompressionLevel::Default:
      return Z_DEFAULT_COMPRESSION;
    case CompressionLevel::Max:
      return Z_BEST_COMPRESSION;
  }
  return Z_DEFAULT_COMPRESSION;
}

// zlib counts in uInt; larger requests go in slices.
constexpr std::size_t kMaxSlice = std::numeric_limits<uInt>::max();

}  // namespace

struct ZCompressionStream::State {
  // Value-initialised, so the allocator hooks are null and zlib uses its own.
  z_stream z{};
};

// --- compression in parallel blocks ---

namespace {

// Deflate cannot refer back further than this, so a longer dictionary would gain nothing.
constexpr std::size_t kWindow = 32 * 1024;

// The two header bytes zlib writes for this level (window 15, no dictionary).
void AppendZlibHeader(int level, std::vector<std::uint8_t>& out) {
  // Z_DEFAULT_COMPRESSION is -1, so it must be tested before the "level < 2" case would catch it.
  const int flags = level == Z_DEFAULT_COMPRESSION ? 2
                    : level < 2                    ? 0
                    : level < 6                    ? 1
                    : level == 6                   ? 2
                                                   : 3;
  unsigned header = (0x78u << 8) | (static_cast<unsigned>(flags) << 6);
  // The header read as a 16-bit number must be a multiple of 31. Default level: 0x7880 is 30848,
  // remainder 3, so 28 is added and the bytes are 78 9C.
  header += 31 - header % 31;
  out.push_back(static_cast<std::uint8_t>(header >> 8));
  out.push_back(static_cast<std::uint8_t>(header & 0xFF));
}

}  // namespace

// Splits the input into blocks, each deflated on its own but primed with the end of the block
// before it. queue_, order_, stop_ and each job's done flag are guarded by mutex_; the remaining
// members are touched by the writing thread alone, and a job's data belongs to its worker until
// done is set.
class ZCompressionStream::Blocks {
 public:
  Blocks(int level, unsigned threads) : level_(level), threads_(threads) {
    current_.reserve(kBlockSize);
  }
  ~Blocks() {
    {
      // Set under the lock so that a worker about to wait cannot miss it. Blocks still queued are
      // dropped; a block being compressed is completed before the join returns.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  // True once a block went to the workers: the stream is made of blocks.
  bool Started() const { return submitted_ > 0; }
  std::vector<std::uint8_t>& Current() { return current_; }

  void Add(const std::uint8_t* p, std::size_t n, Stream& target) {
    while (n > 0) {
      // Is 0 when an earlier call left the block exactly full: nothing is copied, the block is
      // submitted below, and the next round fills a fresh one. Input of exactly kBlockSize in
      // total therefore submits nothing, and Started() stays false.
      const std::size_t take = std::min(n, kBlockSize - current_.size());
      current_.insert(current_.end(), p, p + take);
      p += take;
      n -= take;
      // A full block waits for more input: the last block must hold some.
      if (current_.size() == kBlockSize && n > 0) {
        Submit(false);
        WriteDone(target, 2 * threads_);
      }
    }
  }

  // The last block, every result in order, then the checksum.
  void Finish(Stream& target) {
    Submit(true);
    WriteDone(target, 1);
    // The zlib trailer is the Adler-32 of the whole uncompressed input, high byte first. It is
    // complete only once WriteDone has combined every block's checksum.
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
        static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
    target.WriteBuffer(trailer, sizeof trailer);
  }

 private:
  struct Job {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> dictionary;  // the last 32 KiB before the block
    bool last = false;
    std::vector<std::uint8_t> output;
    std::size_t inputSize = 0;
    uLong adler = 1;
    bool done = false;
    std::exception_ptr error;
  };

  void Submit(bool last) {
    auto job = std::make_shared<Job>();
    // Empty for the first block. The new tail must be copied from current_ before the next lines
    // move that buffer into the job.
    job->dictionary = std::move(tail_);
    const std::size_t keep = std::min(current_.size(), kWindow);
    tail_.assign(current_.end() - static_cast<std::ptrdiff_t>(keep), current_.end());
    job->input = std::move(current_);
    job->last = last;
    current_ = {};
    if (!last) current_.reserve(kBlockSize);
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(job);
      order_.push_back(job);
    }
    // Workers start one per submitted block until threads_ are running, so short input starts few.
    // A new worker checks the queue before it waits, so it finds this job without a notification.
    if (workers_.size() < threads_) workers_.emplace_back([this] { Work(); });
    work_.notify_one();
    ++submitted_;
  }

  // Writes the finished blocks at the front; waits until fewer than
  // AInFlight are left unwritten.
  void WriteDone(Stream& target, std::size_t AInFlight) {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        if (order_.empty()) return;
        if (!order_.front()->done) {
          // Bounds the memory in use: with 4 threads Add passes 8, so up to 7 unfinished blocks
          // may stay pending, while at 8 the writer waits for the oldest. Finish passes 1, which
          // waits until nothing is left.
          if (order_.size() < AInFlight) return;
          done_.wait(lock, [&] { return order_.front()->done; });
        }
        // Taken off under the lock but written outside it, so workers go on while the target is
        // busy.
        job = order_.front();
        order_.pop_front();
      }
      // A worker's failure surfaces here, on the writing thread, after the blocks before it were
      // written.
      if (job->error) std::rethrow_exception(job->error);
      // Held back until the first block is ready: if no block is ever submitted, the ordinary
      // deflate state writes its own header instead.
      if (!headerWritten_) {
        std::vector<std::uint8_t> header;
        AppendZlibHeader(level_, header);
        target.WriteBuffer(header.data(), header.size());
        headerWritten_ = true;
      }
      target.WriteBuffer(job->output.data(), job->output.size());
      // Joins two checksums without the data, given the length of the second part. It depends on
      // order, so blocks must be combined as they are written.
      adler_ = adler32_combine(adler_, job->adler, static_cast<z_off_t>(job->inputSize));
    }
  }

  void Work() {
    z_stream z{};
    // Negative window bits give raw deflate, without header or checksum, so that the outputs can
    // be laid end to end. The state is reused for all blocks of this worker.
    const bool ready = deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        job = queue_.front();
        queue_.pop_front();
      }
      try {
        // A worker without a state still takes jobs and fails them; otherwise the writer would
        // wait forever for their done flag.
        if (!ready) throw std::bad_alloc();
        Compress(z, *job);
      } catch (...) {
        job->error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        // Setting the flag under the lock publishes the output and error to the writer and keeps
        // it from missing the wake-up.
        job->done = true;
      }
      done_.notify_all();
    }
    if (ready) deflateEnd(&z);
  }

  // Raw deflate of one block, primed with the block before it; a sync flush
  // ends it on a byte boundary (the last block finishes the deflate data).
  void Compress(z_stream& z, Job& job) {
    if (deflateReset(&z) != Z_OK) throw EStreamError("Compression error");
    if (!job.dictionary.empty() &&
        deflateSetDictionary(&z, job.dictionary.data(), static_cast<uInt>(job.dictionary.size())) !=
            Z_OK)
      throw EStreamError("Compression error");
    job.adler = adler32(1, job.input.data(), static_cast<uInt>(job.input.size()));
    job.output.resize(deflateBound(&z, static_cast<uLong>(job.input.size())) + 64);
    z.next_in = job.input.data();
    z.avail_in = static_cast<uInt>(job.input.size());
    z.next_out = job.output.data();
    z.avail_out = static_cast<uInt>(job.output.size());
    const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw EStreamError("Compression error");
      // Space left in the output means the sync flush is complete; finishing additionally needs
      // Z_STREAM_END. If the output is exactly full, more may be pending, so the buffer grows and
      // deflate is called again.
      if (z.avail_in == 0 && z.avail_out != 0 && (flush != Z_FINISH || rc == Z_STREAM_END)) break;
      // Out of room (never with the bound, but cheap to allow).
      const std::size_t used = job.output.size() - z.avail_out;
      job.output.resize(job.output.size() * 2);
      // The resize may have moved the buffer, so the pointer is rebuilt from the offset.
      z.next_out = job.output.data() + used;
      z.avail_out = static_cast<uInt>(job.output.size() - used);
    }
    job.output.resize(job.output.size() - z.avail_out);
    job.inputSize = job.input.size();
    // Swapping frees the memory at once, where clear() would keep it while the job waits for its
    // turn to be written. The length was saved above for the checksum.
    std::vector<std::uint8_t>().swap(job.input);
    std::vector<std::uint8_t>().swap(job.dictionary);
  }

  const int level_;
  const unsigned threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::shared_ptr<Job>> queue_;  // waiting for a worker
  std::deque<std::shared_ptr<Job>> order_;  // not written yet, in input order
  bool stop_ = false;
  std::vector<std::uint8_t> current_;
  std::vector<std::uint8_t> tail_;
  std::size_t submitted_ = 0;
  // 1 is the Adler-32 of empty input.
  uLong adler_ = 1;
  bool headerWritten_ = false;
};

struct ZDecompressionStream::State {
  z_stream z{};
};

// --- compression ---

ZCompressionStream::ZCompressionStream(Stream& target, CompressionLevel level, unsigned threads)
    : target_(target), z_(std::make_unique<State>()), out_(kBufferSize) {
  // Set up even when blocks are used, because Flush falls back to it if no block was submitted.
  const int rc = deflateInit2(&z_->z, ZLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw EStreamError("Compression error");
  if (threads > 1 && level != CompressionLevel::None)
    blocks_ = std::make_unique<Blocks>(ZLevel(level), threads);
}

ZCompressionStream::~ZCompressionStream() {
  try {
    // Writes to the target, which must therefore outlive this stream unless Flush was called
    // before.
    Flush();
  } catch (...) {
    // A destructor cannot report; callers that need to know call Flush.
  }
  blocks_.reset();  // joins the workers
  deflateEnd(&z_->z);
}

std::size_t ZCompressionStream::Read(void*, std::size_t) {
  throw EStreamError("Invalid stream operation: a compression stream cannot be read");
}

// Drains the input the caller placed in next_in and avail_in, one output buffer at a time.
// Z_BUF_ERROR is no failure here: it can follow a call that filled the buffer exactly and left
// nothing to do.
void ZCompressionStream::Deflate(int flush) {
  for (;;) {
    z_->z.next_out = out_.data();
    z_->z.avail_out = static_cast<uInt>(out_.size());
    const int rc = deflate(&z_->z, flush);
    if (rc == Z_STREAM_ERROR) throw EStreamError("Compression error");
    target_.WriteBuffer(out_.data(), out_.size() - z_->z.avail_out);
    if (flush == Z_FINISH) {
      if (rc == Z_STREAM_END) return;
    } else if (z_->z.avail_out != 0) {
      return;  // room left over: all input taken
    }
  }
}

std::size_t ZCompressionStream::Write(const void* buffer, std::size_t count) {
  if (finished_) throw EStreamError("Invalid stream operation: compression already finished");
  if (blocks_) {
    blocks_->Add(static_cast<const std::uint8_t*>(buffer), count, target_);
    written_ += static_cast<std::int64_t>(count);
    return count;
  }
  const auto* p = static_cast<const Bytef*>(buffer);
  std::size_t left = count;
  while (left > 0) {
    const std::size_t slice = std::min(left, kMaxSlice);
    z_->z.next_in = const_cast<Bytef*>(p);
    z_->z.avail_in = static_cast<uInt>(slice);
    Deflate(Z_NO_FLUSH);
    p += slice;
    left -= slice;
  }
  written_ += static_cast<std::int64_t>(count);
  return count;
}

std::int64_t ZCompressionStream::Seek(std::int64_t offset, SeekOrigin origin) {
  // Only the question for the current position is answered, in uncompressed bytes.
  if (offset == 0 && origin == SeekOrigin::Current) return written_;
  throw EStreamError("Invalid stream operation: a compression stream cannot seek");
}

void ZCompressionStream::Flush() {
  if (finished_) return;
  // Set before the work, so that after a failure the destructor does not try to end the stream a
  // second time.
  finished_ = true;
  if (blocks_ && blocks_->Started()) {
    blocks_->Finish(target_);
    return;
  }
  // One block or less: one ordinary zlib stream.
  std::vector<std::uint8_t> input;
  // The local vector keeps the bytes alive until Deflate has consumed them. Without blocks_, Write
  // has already fed all input and only the ending is left.
  if (blocks_) input.swap(blocks_->Current());
  z_->z.next_in = input.empty() ? nullptr : input.data();
  z_->z.avail_in = static_cast<uInt>(input.size());
  Deflate(Z_FINISH);
}

// --- decompression ---

// The inflating thread and the chunks it fills: each chunk is full except
// the last, which ends with the zlib data or with the error that stopped it.
class ZDecompressionStream::Ahead {
 public:
  // The thread starts last, when the chunks and counters it uses exist.
  explicit Ahead(ZDecompressionStream& owner) : owner_(owner), chunks_(kAheadChunks) {
    // Left uninitialised: each chunk is read only as far as it was filled.
    for (Chunk& c : chunks_) c.Bytes.reset(new std::uint8_t[kAheadChunkSize]);
    thread_ = std::thread([this] { Run(); });
  }
  ~Ahead() {
    {
      // The thread looks at stop_ only between chunks, so the join may wait for one chunk to be
      // filled. It is no longer joinable if NextChunk met the last chunk.
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    free_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  std::size_t Read(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (current_ == nullptr || offset_ == current_->Size) {
        if (current_ != nullptr && current_->Last) {
          // Raised only when a read goes past the bytes inflated before the failure; further reads
          // raise it again.
          if (current_->Failure) std::rethrow_exception(current_->Failure);
          ended_ = true;
          break;
        }
        NextChunk();
        continue;
      }
      const std::size_t n = std::min(count - done, current_->Size - offset_);
      std::copy_n(current_->Bytes.get() + offset_, n, out + done);
      offset_ += n;
      done += n;
    }
    // Lets AtEnd() turn true with the read that takes the last byte, without another one that
    // returns 0.
    if (current_ != nullptr && current_->Last && !current_->Failure && offset_ == current_->Size)
      ended_ = true;
    return done;
  }
  // The end of the zlib data has been read (and the thread has stopped).
  bool Ended() const { return ended_; }

 private:
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
    bool Last = false;
    std::exception_ptr Failure;
  };

  // Hands the current chunk back and waits for the next one.
  void NextChunk() {
    std::unique_lock<std::mutex> lock(lock_);
    if (current_ != nullptr) {
      // The chunk being read stays uncounted until here, so the thread cannot overwrite it. Both
      // counters only grow and pick slots by remainder: with 4 chunks, made_ 6 and taken_ 3, the
      // reader takes slot 3 and the thread fills slot 2.
      ++taken_;
      free_.notify_one();
    }
    filled_.wait(lock, [&] { return made_ > taken_; });
    current_ = &chunks_[taken_ % chunks_.size()];
    offset_ = 0;
    if (current_->Last) {
      lock.unlock();
      thread_.join();  // it has finished: the source and the counts are settled
    }
  }

  void Run() {
    for (;;) {
      Chunk* c;
      {
        std::unique_lock<std::mutex> lock(lock_);
        free_.wait(lock, [&] { return stop_ || made_ - taken_ < chunks_.size(); });
        if (stop_) return;
        c = &chunks_[made_ % chunks_.size()];
      }
      std::size_t done = 0;
      try {
        // Runs without the lock: the chunk is not visible to the reader until made_ counts it.
        owner_.InflateInto(c->Bytes.get(), kAheadChunkSize, done);
      } catch (...) {
        c->Failure = std::current_exception();
      }
      // InflateInto counts through a reference, so bytes produced before an exception are kept and
      // delivered.
      c->Size = done;
      c->Last = c->Failure || owner_.ended_;
      {
        std::lock_guard<std::mutex> lock(lock_);
        ++made_;
      }
      filled_.notify_one();
      if (c->Last) return;
    }
  }

  ZDecompressionStream& owner_;
  std::vector<Chunk> chunks_;
  std::size_t made_ = 0;   // chunks filled so far
  std::size_t taken_ = 0;  // chunks the reader is done with
  bool stop_ = false;
  std::mutex lock_;
  std::condition_variable free_;
  std::condition_variable filled_;
  std::thread thread_;
  // The reader's side.
  Chunk* current_ = nullptr;
  std::size_t offset_ = 0;
  bool ended_ = false;
};

ZDecompressionStream::ZDecompressionStream(Stream& source, Inflate inflate)
    : source_(source), z_(std::make_unique<State>()), in_(kBufferSize) {
  z_->z.next_in = in_.data();
  // No input yet, so the first InflateInto starts by reading the source.
  z_->z.avail_in = 0;
  const int rc = inflateInit2(&z_->z, 15);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw EStreamError("Decompression error");
  if (inflate == Inflate::Ahead && std::thread::hardware_concurrency() > 1) {
    try {
      // From here the thread reads the source on its own, so nobody else may use the source until
      // the end has been read.
      ahead_ = std::make_unique<Ahead>(*this);
    } catch (const std::system_error&) {
      // No thread to be had: inflated as it is read.
    }
  }
}

ZDecompressionStream::~ZDecompressionStream() {
  ahead_.reset();  // stops the thread before the state goes
  inflateEnd(&z_->z);
}

void ZDecompressionStream::InflateInto(std::uint8_t* out, std::size_t count, std::size_t& done) {
  while (done < count && !ended_) {
    if (z_->z.avail_in == 0) {
      const std::size_t got = source_.Read(in_.data(), in_.size());
      // The source ran out before zlib reported the end of its data.
      if (got == 0) throw EStreamError("Decompression error: the compressed data is truncated");
      z_->z.next_in = in_.data();
      z_->z.avail_in = static_cast<uInt>(got);
    }
    const std::size_t slice = std::min(count - done, kMaxSlice);
    z_->z.next_out = out + done;
    z_->z.avail_out = static_cast<uInt>(slice);
    const uInt in_before = z_->z.avail_in;
    const int rc = inflate(&z_->z, Z_NO_FLUSH);
    // Counts what inflate used, not what was read from the source, which may reach past the zlib
    // data.
    consumed_ += in_before - z_->z.avail_in;
    done += slice - z_->z.avail_out;
    switch (rc) {
      case Z_OK:
      case Z_BUF_ERROR:  // no progress possible without more input; the loop reads some
        break;
      case Z_STREAM_END:
        ended_ = true;
        break;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      // Also reached when the data asks for a preset dictionary. zlib may leave msg null, hence
      // the check.
      default: {
        std::string msg = "Decompression error: the compressed data is corrupt";
        if (z_->z.msg) msg += std::string(" (") + z_->z.msg + ")";
        throw EStreamError(msg);
      }
    }
  }
}

std::size_t ZDecompressionStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  if (ahead_)
    done = ahead_->Read(out, count);
  else
    InflateInto(out, count, done);
  position_ += static_cast<std::int64_t>(done);
  return done;
}

bool ZDecompressionStream::AtEnd() const {
  return ahead_ ? ahead_->Ended() : ended_;
}

void ZDecompressionStream::NeedAllRead() const {
  // At the end the thread has stopped: its counts are settled.
  if (ahead_ && !ahead_->Ended())
    throw EStreamError("Invalid stream operation: the compressed data is not read to its end");
}

std::size_t ZDecompressionStream::Write(const void*, std::size_t) {
  throw EStreamError("Invalid stream operation: a decompression stream cannot be written");
}

std::int64_t ZDecompressionStream::Seek(std::int64_t offset, SeekOrigin origin) {
  if (origin == SeekOrigin::End) {
    throw EStreamError("Invalid stream operation: a decompression stream cannot seek from its end");
  }
  std::int64_t target = offset;
  if (origin == SeekOrigin::Current) target = position_ + offset;
  if (target < position_) {
    throw EStreamError("Invalid stream operation: a decompression stream cannot seek back");
  }
  std::uint8_t scratch[4096];
  // Skips forward by inflating and discarding: from 10000 to 20000 it reads 4096, 4096 and 1808
  // bytes. If the data ends first, this raises with the position left at the end.
  while (position_ < target) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(sizeof scratch), target - position_));
    if (Read(scratch, want) == 0) throw EStreamError("Stream seek error");
  }
  return position_;
}

std::int64_t ZDecompressionStream::Size() {
  throw EStreamError("Invalid stream operation: the size of a decompression stream is not known");
}

std::int64_t ZDecompressionStream::SourceConsumed() const {
  NeedAllRead();
  return consumed_;
}

std::size_t ZDecompressionStream::SourceBuffered() const {
  NeedAllRead();
  // Source bytes read past the end of the zlib data, once that end is reached.
  return z_->z.avail_in;
}

void ZDecompressionStream::RewindSource() {
  NeedAllRead();
  if (!ended_)
    throw EStreamError("Invalid stream operation: the compressed data is not read to its end");
  if (z_->z.avail_in == 0) return;
  // Puts the source right behind the zlib data: if 65536 bytes were read and 40000 used, it steps
  // back 25536. With nothing left over the source is not asked to seek, and zeroing the count
  // makes a second call do nothing.
  source_.Seek(-static_cast<std::int64_t>(z_->z.avail_in), SeekOrigin::Current);
  z_->z.avail_in = 0;
}

}  // namespace plat
