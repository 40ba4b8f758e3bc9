#pragma once
// Byte streams: the abstract stream and the in-memory stream. File and zlib
// streams build on the same interface.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/error.h"

namespace plat {

enum class SeekOrigin { Begin, Current, End };

class Stream {
 public:
  virtual ~Stream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes; returns how many were written.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position; returns the new position. Streams that cannot seek raise.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;

  virtual std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
  virtual void SetPosition(std::int64_t pos) { Seek(pos, SeekOrigin::Begin); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t size);

  // Reads exactly count bytes or raises EStreamError.
  void ReadBuffer(void* buffer, std::size_t count);
  // Writes exactly count bytes or raises EStreamError.
  void WriteBuffer(const void* buffer, std::size_t count);
  // Copies count bytes (all that remain when count is 0) from source; returns the count copied.
  std::int64_t CopyFrom(Stream& source, std::int64_t count);

  // Little-endian scalar helpers.
  template <typename T>
  T ReadValue() {
    unsigned char b[sizeof(T)];
    ReadBuffer(b, sizeof(T));
    T v{};
    FromLittleEndian(b, v);
    return v;
  }
  template <typename T>
  void WriteValue(T v) {
    unsigned char b[sizeof(T)];
    ToLittleEndian(v, b);
    WriteBuffer(b, sizeof(T));
  }

  // Bytes left between the position and the end.
  std::int64_t Remaining() { return Size() - Position(); }

 private:
  template <typename T>
  static void FromLittleEndian(const unsigned char* b, T& v);
  template <typename T>
  static void ToLittleEndian(T v, unsigned char* b);
};

template <typename T>
void Stream::FromLittleEndian(const unsigned char* b, T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= std::uint64_t(b[i]) << (8 * i);
    v = static_cast<T>(u);
  } else {
    // Floating point: the host is little-endian (x86-64).
    __builtin_memcpy(&v, b, sizeof(T));
  }
}

template <typename T>
void Stream::ToLittleEndian(T v, unsigned char* b) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    auto u = static_cast<std::uint64_t>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
  } else {
    __builtin_memcpy(b, &v, sizeof(T));
  }
}

// A growable stream in memory.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  const std::vector<std::uint8_t>& Bytes() const { return data_; }
  std::vector<std::uint8_t>& Bytes() { return data_; }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace plat
