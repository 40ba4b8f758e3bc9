/*
 * Builds exact reads and writes, size and copying on the virtual Read, Write and Seek, and
 * implements those three over a byte vector. ReadBuffer goes on after a short read, while
 * WriteBuffer takes a short write as failure. A MemoryStream position may lie past the end:
 * reading there gives 0 bytes, and writing fills the gap with zeros.
 */
#include "platform/rtl/stream.h"

#include <algorithm>
#include <cstring>

namespace plat {

std::int64_t Stream::Size() {
  const std::int64_t pos = Seek(0, SeekOrigin::Current);
  const std::int64_t end = Seek(0, SeekOrigin::End);
  // Puts the position back, so asking for the size does not disturb a read or write in progress.
  Seek(pos, SeekOrigin::Begin);
  return end;
}

void Stream::SetSize(std::int64_t) {
  throw EStreamError("Stream size cannot be changed");
}

void Stream::ReadBuffer(void* buffer, std::size_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = Read(p + done, count - done);
    // Zero means the end came too early; the bytes read until then stay consumed.
    if (n == 0) throw EStreamError("Stream read error");
    done += n;
  }
}

void Stream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (Write(buffer, count) != count) throw EStreamError("Stream write error");
}

std::int64_t Stream::CopyFrom(Stream& source, std::int64_t count) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::vector<unsigned char> buf(kChunk);
  std::int64_t copied = 0;
  if (count == 0) {
    for (;;) {
      const std::size_t n = source.Read(buf.data(), kChunk);
      if (n == 0) break;
      WriteBuffer(buf.data(), n);
      copied += static_cast<std::int64_t>(n);
    }
    return copied;
  }
  // A source that ends early raises here, after earlier chunks have been written. 100000 bytes go
  // as 65536 and then 34464; a negative count copies nothing.
  while (copied < count) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, count - copied));
    source.ReadBuffer(buf.data(), want);
    WriteBuffer(buf.data(), want);
    copied += static_cast<std::int64_t>(want);
  }
  return copied;
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  if (pos_ >= data_.size()) return 0;
  const std::size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::size_t MemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (pos_ == data_.size()) {
    // Appending: grows geometrically without zero-filling what is then overwritten.
    data_.insert(data_.end(), bytes, bytes + count);
  } else {
    // With 4 bytes held and the position at 6, writing 2 bytes resizes to 8 and leaves bytes 4 and
    // 5 zero.
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, bytes, count);
  }
  pos_ += count;
  return count;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(pos_);
  if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(data_.size());
  const std::int64_t p = base + offset;
  if (p < 0) throw EStreamError("Stream seek error");
  pos_ = static_cast<std::size_t>(p);
  return p;
}

void MemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size error");
  data_.resize(static_cast<std::size_t>(size));
  // Shrinking pulls the position back to the new end, so the next write appends without a gap.
  if (pos_ > data_.size()) pos_ = data_.size();
}

}  // namespace plat
