#pragma once
// zlib streams (RFC 1950: header, deflate data, Adler-32) over another stream.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/stream.h"

namespace plat {

enum class CompressionLevel { None, Fastest, Default, Max };

// Compresses what is written into the target stream (window 15, memory level
// 8, default strategy). The zlib stream is finished by Flush or, failing that,
// by the destructor; nothing may be written after Flush.
//
// With more than one thread the input is cut into blocks of kBlockSize bytes
// that are deflated side by side, each primed with the last 32 KiB of the
// block before it and ended by a sync flush, so that together they are one
// standard zlib stream that any inflater reads (as parallel gzip tools do).
// The bytes depend only on the input and the level, not on the number of
// threads; an input that fits one block is compressed as with one thread.
class ZCompressionStream : public Stream {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  ZCompressionStream(Stream& target, CompressionLevel level, unsigned threads = 1);
  ~ZCompressionStream() override;  // finishes; errors are lost, call Flush first
  ZCompressionStream(const ZCompressionStream&) = delete;
  ZCompressionStream& operator=(const ZCompressionStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;  // raises
  std::size_t Write(const void* buffer, std::size_t count) override;
  // Only asks for the position (uncompressed bytes written); anything else raises.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return written_; }

  // Writes the end of the zlib stream into the target. Later calls do nothing.
  void Flush();

 private:
  struct State;
  class Blocks;
  void Deflate(int flush);

  Stream& target_;
  std::unique_ptr<State> z_;
  std::unique_ptr<Blocks> blocks_;  // with more than one thread
  std::vector<std::uint8_t> out_;
  std::int64_t written_ = 0;
  bool finished_ = false;
};

// Reads a zlib stream from the source. Read fills the request unless the
// compressed data ends first; truncated or corrupt data raises EStreamError.
// The source is read in chunks, so up to one chunk past the compressed data
// may sit in the buffer; SourceConsumed and RewindSource let a caller carry
// on reading the source right after the compressed part.
//
// Inflated ahead, a second thread inflates the next few chunks (at most
// kAheadChunks of kAheadChunkSize bytes) while the reader works through the
// last ones; the reader sees the same bytes and the same errors, at the same
// places. The source is then the thread's alone until the stream is
// destroyed, and SourceConsumed, SourceBuffered and RewindSource are only
// there once the end has been read.
class ZDecompressionStream : public Stream {
 public:
  enum class Inflate { OnRead, Ahead };
  static constexpr std::size_t kAheadChunkSize = 256 * 1024;
  static constexpr std::size_t kAheadChunks = 4;
  explicit ZDecompressionStream(Stream& source, Inflate inflate = Inflate::OnRead);
  ~ZDecompressionStream() override;
  ZDecompressionStream(const ZDecompressionStream&) = delete;
  ZDecompressionStream& operator=(const ZDecompressionStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;  // raises
  // Asks for the position or moves forward (by decompressing); anything else raises.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override;  // raises: the size is not known in advance

  // True once the end of the zlib data has been read.
  bool AtEnd() const;
  // Whether a second thread inflates ahead (asked for, and a thread was had).
  bool InflatesAhead() const { return ahead_ != nullptr; }
  // Source bytes that belong to the zlib data read so far (all of it once AtEnd).
  std::int64_t SourceConsumed() const;
  // Source bytes read into the buffer but not (yet) used.
  std::size_t SourceBuffered() const;
  // Moves the source back over the buffered bytes past the compressed data,
  // so it stands right after it. Needs AtEnd and a source that can seek.
  void RewindSource();

 private:
  struct State;
  class Ahead;
  // Inflates up to count bytes into out, counting them in done as it goes,
  // so that done holds what came before an error.
  void InflateInto(std::uint8_t* out, std::size_t count, std::size_t& done);
  // Throws unless the inflating thread, if any, is done (at the end).
  void NeedAllRead() const;
  Stream& source_;
  std::unique_ptr<State> z_;
  std::unique_ptr<Ahead> ahead_;
  std::vector<std::uint8_t> in_;
  std::int64_t position_ = 0;
  std::int64_t consumed_ = 0;  // source bytes fed to inflate
  bool ended_ = false;
};

}  // namespace plat
