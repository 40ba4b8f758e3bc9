#include "platform/rtl/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>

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
  z_stream z{};
};

struct ZDecompressionStream::State {
  z_stream z{};
};

// --- compression ---

ZCompressionStream::ZCompressionStream(Stream& target, CompressionLevel level)
    : target_(target), z_(std::make_unique<State>()), out_(kBufferSize) {
  const int rc = deflateInit2(&z_->z, ZLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw EStreamError("Compression error");
}

ZCompressionStream::~ZCompressionStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; callers that need to know call Flush.
  }
  deflateEnd(&z_->z);
}

std::size_t ZCompressionStream::Read(void*, std::size_t) {
  throw EStreamError("Invalid stream operation: a compression stream cannot be read");
}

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
  if (offset == 0 && origin == SeekOrigin::Current) return written_;
  throw EStreamError("Invalid stream operation: a compression stream cannot seek");
}

void ZCompressionStream::Flush() {
  if (finished_) return;
  finished_ = true;
  z_->z.next_in = nullptr;
  z_->z.avail_in = 0;
  Deflate(Z_FINISH);
}

// --- decompression ---

ZDecompressionStream::ZDecompressionStream(Stream& source)
    : source_(source), z_(std::make_unique<State>()), in_(kBufferSize) {
  z_->z.next_in = in_.data();
  z_->z.avail_in = 0;
  const int rc = inflateInit2(&z_->z, 15);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw EStreamError("Decompression error");
}

ZDecompressionStream::~ZDecompressionStream() {
  inflateEnd(&z_->z);
}

std::size_t ZDecompressionStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<Bytef*>(buffer);
  std::size_t done = 0;
  while (done < count && !ended_) {
    if (z_->z.avail_in == 0) {
      const std::size_t got = source_.Read(in_.data(), in_.size());
      if (got == 0) throw EStreamError("Decompression error: the compressed data is truncated");
      z_->z.next_in = in_.data();
      z_->z.avail_in = static_cast<uInt>(got);
    }
    const std::size_t slice = std::min(count - done, kMaxSlice);
    z_->z.next_out = out + done;
    z_->z.avail_out = static_cast<uInt>(slice);
    const uInt in_before = z_->z.avail_in;
    const int rc = inflate(&z_->z, Z_NO_FLUSH);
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
      default: {
        std::string msg = "Decompression error: the compressed data is corrupt";
        if (z_->z.msg) msg += std::string(" (") + z_->z.msg + ")";
        throw EStreamError(msg);
      }
    }
  }
  position_ += static_cast<std::int64_t>(done);
  return done;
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
  return consumed_;
}

std::size_t ZDecompressionStream::SourceBuffered() const {
  return z_->z.avail_in;
}

void ZDecompressionStream::RewindSource() {
  if (!ended_)
    throw EStreamError("Invalid stream operation: the compressed data is not read to its end");
  if (z_->z.avail_in == 0) return;
  source_.Seek(-static_cast<std::int64_t>(z_->z.avail_in), SeekOrigin::Current);
  z_->z.avail_in = 0;
}

}  // namespace plat
