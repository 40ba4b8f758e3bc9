/*
 * Checks the zlib compressor and decompressor streams against each other and against zlib's own
 * uncompress. Sample makes repeatable data, Compress sends it through a ZCompressionStream into
 * memory, and the tests read the result back, change it or cut it short. A compressor has to be
 * finished, by Flush or by its destructor, before its output is complete. The decompressor either
 * inflates during a read or ahead of the reader in a thread, and both modes must give the same
 * bytes and errors. With several threads the compressor works in blocks, yet its output must
 * remain one ordinary zlib stream.
 */
#include "platform/rtl/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using plat::CompressionLevel;
using Mode = plat::ZDecompressionStream::Inflate;
// The tests that loop over this run the same checks in both ways of inflating.
constexpr Mode cModes[] = {Mode::OnRead, Mode::Ahead};

// Half repetitive text, half noise: compresses, yet needs many input chunks.
std::vector<std::uint8_t> Sample(std::size_t size) {
  std::vector<std::uint8_t> v(size);
  // A fixed start value: a given size yields the same bytes on each call, so outputs of separate
  // runs can be compared.
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // Stretches of 4096 bytes alternate, text first. The noise is taken from the top byte because
    // the low bits of such a generator repeat after short periods.
    v[i] = (i / 4096) % 2 ? static_cast<std::uint8_t>(x >> 24)
                          : static_cast<std::uint8_t>("cube"[i % 4]);
  }
  return v;
}

// Empty data leads to no write at all, so the stream then consists of what finishing it produces.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data, CompressionLevel level,
                                   unsigned threads = 1) {
  plat::MemoryStream out;
  {
    plat::ZCompressionStream z(out, level, threads);
    // In pieces of changing sizes, as a writer of many small values does.
    for (std::size_t at = 0, n = 1; at < data.size(); at += n, n = n * 7 % 100003 + 1)
      z.WriteBuffer(data.data() + at, std::min(n, data.size() - at));
  }  // finished by the destructor
  // Taken only after the inner scope has closed, since the destructor still writes the end of the
  // stream.
  return out.Bytes();
}

// What plain zlib makes of the bytes, or an empty vector when it refuses them.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& packed, std::size_t size) {
  // One byte of room beyond the expected size, so that a result one byte too long shows up as
  // different, and a size of 0 still gives zlib a real buffer.
  std::vector<std::uint8_t> back(size + 1);
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  uLongf n = back.size();
  if (uncompress(back.data(), &n, packed.data(), packed.size()) != Z_OK) return {};
  back.resize(n);
  return back;
}

TEST(ZlibStream, EveryLevelRoundTripsAndIsPlainZlib) {
  const auto data = Sample(300 * 1024);
  for (auto level : {CompressionLevel::None, CompressionLevel::Fastest, CompressionLevel::Default,
                     CompressionLevel::Max}) {
    SCOPED_TRACE(static_cast<int>(level));
    const auto packed = Compress(data, level);
    // Guards the header access on the next line.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x78);  // zlib header, 32 KiB window
    if (level == CompressionLevel::None) {
      // Level None stores the data as it is, and the header, block marks and checksum come on top.
      EXPECT_GT(packed.size(), data.size());
    } else {
      EXPECT_LT(packed.size(), data.size());
    }
    // zlib itself reads it back.
    std::vector<std::uint8_t> back(data.size());
    uLongf n = back.size();
    ASSERT_EQ(uncompress(back.data(), &n, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(n, data.size());
    EXPECT_EQ(back, data);
  }
}

TEST(ZlibStream, CompressorFinishesOnceAndCountsWhatWasWritten) {
  plat::MemoryStream out;
  plat::ZCompressionStream z(out, CompressionLevel::Default);
  z.WriteValue<std::int32_t>(7);
  // The position counts bytes before compression, here the four of the int32.
  EXPECT_EQ(z.Position(), 4);
  z.Flush();
  const auto size = out.Size();
  // The first Flush ended the stream, so a second has nothing to add, and any later write is
  // refused.
  z.Flush();
  EXPECT_EQ(out.Size(), size);
  EXPECT_THROW(z.WriteValue<std::int32_t>(8), plat::EStreamError);
  // A compressor only writes forward: it can neither go back nor be read.
  EXPECT_THROW(z.Seek(0, plat::SeekOrigin::Begin), plat::EStreamError);
  std::uint8_t b;
  EXPECT_THROW(z.Read(&b, 1), plat::EStreamError);
}

TEST(ZlibStream, ReadsStraddleBufferBoundaries) {
  // Several times the decompressor's buffer, and more than one chunk
  // inflated ahead.
  const auto data = Sample(300 * 1024 + 5);
  const auto packed = Compress(data, CompressionLevel::Default);
  for (const Mode mode : cModes) {
    SCOPED_TRACE(static_cast<int>(mode));

    {  // many small reads of changing sizes
      plat::MemoryStream src(packed);
      plat::ZDecompressionStream z(src, mode);
      std::vector<std::uint8_t> back(data.size());
      std::size_t at = 0;
      // Sizes cycle through 1 to 13, so reads end at ever different places relative to the
      // buffers.
      for (std::size_t n = 1; at < back.size(); n = n % 13 + 1) {
        const std::size_t want = std::min(n, back.size() - at);
        // A read must be filled completely while data remains, even where it crosses a buffer.
        // ASSERT, because the loop goes on by the size it wanted.
        ASSERT_EQ(z.Read(back.data() + at, want), want);
        at += want;
      }
      EXPECT_EQ(back, data);
      EXPECT_EQ(z.Position(), static_cast<std::int64_t>(data.size()));
      std::uint8_t b;
      // At the end a read returns 0 and does not throw.
      EXPECT_EQ(z.Read(&b, 1), 0u);
      EXPECT_TRUE(z.AtEnd());
    }
    {  // one read far larger than the data
      plat::MemoryStream src(packed);
      plat::ZDecompressionStream z(src, mode);
      std::vector<std::uint8_t> back(data.size() * 2);
      ASSERT_EQ(z.Read(back.data(), back.size()), data.size());
      back.resize(data.size());
      EXPECT_EQ(back, data);
    }
    {  // forward seeks skip by decompressing; copying drains the rest
      plat::MemoryStream src(packed);
      plat::ZDecompressionStream z(src, mode);
      EXPECT_EQ(z.Seek(100000, plat::SeekOrigin::Begin), 100000);
      EXPECT_EQ(z.ReadValue<std::uint8_t>(), data[100000]);
      // Going back is refused and must not disturb the position, as the count below depends on it.
      EXPECT_THROW(z.Seek(0, plat::SeekOrigin::Begin), plat::EStreamError);
      plat::MemoryStream rest;
      // A size of 0 copies everything left. The seek and the one-byte read used up 100001 bytes,
      // so 307205 - 100001 = 207204 remain.
      EXPECT_EQ(rest.CopyFrom(z, 0), static_cast<std::int64_t>(data.size()) - 100001);
    }
  }
}

TEST(ZlibStream, EmptyInputGivesEmptyOutput) {
  // Even without data the stream has a header and a trailer, which the decompressor must accept.
  const auto packed = Compress({}, CompressionLevel::Max);
  for (const Mode mode : cModes) {
    plat::MemoryStream src(packed);
    plat::ZDecompressionStream z(src, mode);
    std::uint8_t b;
    EXPECT_EQ(z.Read(&b, 1), 0u);
    EXPECT_TRUE(z.AtEnd());
  }
}

TEST(ZlibStream, TruncatedOrCorruptDataRaises) {
  const auto data = Sample(200 * 1024);
  const auto packed = Compress(data, CompressionLevel::Default);
  auto decode = [&](std::vector<std::uint8_t> bytes) {
    for (const Mode mode : cModes) {
      plat::MemoryStream src(bytes);
      plat::ZDecompressionStream z(src, mode);
      // Asks for one byte more than the data, so the read cannot stop at the last data byte and
      // has to go on into the checksum.
      std::vector<std::uint8_t> back(data.size() + 1);
      z.Read(back.data(), back.size());
    }
  };
  // Cut anywhere, including inside the header and inside the Adler-32 trailer.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, packed.size() / 3,
                          packed.size() / 2, packed.size() - 4, packed.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(decode({packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut)}),
                 plat::EStreamError);
  }
  auto bad_header = packed;
  // Taken as one big-endian number, the two header bytes must be a multiple of 31. Flipping the
  // lowest bit changes that number by 1, so the check fails.
  bad_header[1] ^= 0x01;  // header check bits
  EXPECT_THROW(decode(bad_header), plat::EStreamError);
  auto bad_trailer = packed;
  bad_trailer.back() ^= 0x55;  // checksum no longer matches
  EXPECT_THROW(decode(bad_trailer), plat::EStreamError);
  // 0xFFFF is 31 * 2114 + 1 and so no valid header either.
  std::vector<std::uint8_t> garbage(1000, 0xFF);
  EXPECT_THROW(decode(garbage), plat::EStreamError);
}

TEST(ZlibStream, SourceCanBeReadOnAfterTheCompressedPart) {
  const auto data = Sample(100 * 1024);
  const auto packed = Compress(data, CompressionLevel::Fastest);
  for (const Mode mode : cModes)
    for (std::size_t trailer : {0, 10, 100 * 1024}) {
      SCOPED_TRACE(std::to_string(trailer) + (mode == Mode::Ahead ? " ahead" : ""));
      plat::MemoryStream src;
      // Four bytes in front, so the compressed part does not begin at 0 and a rewind that forgot
      // its starting point would show.
      src.WriteValue<std::uint32_t>(0xC0FFEE);
      src.WriteBuffer(packed.data(), packed.size());
      for (std::size_t i = 0; i < trailer; ++i)
        src.WriteValue<std::uint8_t>(static_cast<std::uint8_t>(i));
      src.SetPosition(4);
      plat::ZDecompressionStream z(src, mode);
      std::vector<std::uint8_t> back(data.size());
      z.ReadBuffer(back.data(), back.size());
      EXPECT_EQ(back, data);
      std::uint8_t b;
      // The read of exactly the data need not have reached the trailer; this one meets the end,
      // after which the consumed size is known.
      EXPECT_EQ(z.Read(&b, 1), 0u);
      EXPECT_EQ(z.SourceConsumed(), static_cast<std::int64_t>(packed.size()));
      // The decompressor may have taken more from the source than its stream needed. Rewinding
      // gives those bytes back, so the source stands at 4 + packed.size().
      z.RewindSource();
      EXPECT_EQ(src.Position(), static_cast<std::int64_t>(4 + packed.size()));
      EXPECT_EQ(src.Remaining(), static_cast<std::int64_t>(trailer));
      if (trailer) {
        EXPECT_EQ(src.ReadValue<std::uint8_t>(), 0);
      }
    }
  // Before the end the unused input is not yet known.
  for (const Mode mode : cModes) {
    plat::MemoryStream src(packed);
    plat::ZDecompressionStream z(src, mode);
    z.ReadValue<std::uint8_t>();
    EXPECT_THROW(z.RewindSource(), plat::EStreamError);
    if (mode == Mode::Ahead) {
      EXPECT_THROW(z.SourceConsumed(), plat::EStreamError);
    }
  }
}

// Inflated ahead, a reader gets every byte that comes before an error, and
// the error where it would have met it; one that stops early stops the
// thread as well.
TEST(ZlibStream, InflatedAheadAReaderMeetsErrorsWhereItWould) {
  const auto data = Sample(700 * 1024);
  const auto packed = Compress(data, CompressionLevel::Default);
  auto readAll = [&](const std::vector<std::uint8_t>& bytes, Mode mode) {
    plat::MemoryStream src(bytes);
    plat::ZDecompressionStream z(src, mode);
    std::vector<std::uint8_t> back;
    std::uint8_t piece[1000];
    try {
      while (const std::size_t n = z.Read(piece, sizeof piece))
        back.insert(back.end(), piece, piece + n);
    } catch (const plat::EStreamError&) {
      // The marker makes the comparison cover the failure too: equal vectors mean the same bytes
      // and an error at the same place.
      back.push_back(0xEE);  // marks where it failed
    }
    return back;
  };
  auto corrupt = packed;
  corrupt[packed.size() / 2] ^= 0x40;
  for (const auto& bytes :
       {packed, corrupt, std::vector<std::uint8_t>(packed.begin(), packed.end() - 100)}) {
    const auto onRead = readAll(bytes, Mode::OnRead);
    EXPECT_EQ(readAll(bytes, Mode::Ahead), onRead);
    // More than one piece of 1000 must have come through, or the comparison would say little about
    // the bytes before the error.
    EXPECT_GT(onRead.size(), 1000u);
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{300 * 1024}}) {
    // Declared before z and so destroyed after it: the source outlives the thread that reads from
    // it.
    plat::MemoryStream src(packed);
    plat::ZDecompressionStream z(src, Mode::Ahead);
    std::vector<std::uint8_t> head(at);
    z.ReadBuffer(head.data(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
  }  // destroyed while the thread is ahead
}

TEST(ZlibStream, ParallelBlocksAreOneStandardZlibStream) {
  constexpr std::size_t B = plat::ZCompressionStream::kBlockSize;
  struct Case {
    std::size_t size;
    CompressionLevel level;
  };
  // Sizes on both sides of a block boundary: B is still one block, B + 1 is two, 3 * B + B / 2 is
  // four with a half-full last one, and 6 * B + 7 is seven, more than the four threads used.
  const Case cases[] = {{0, CompressionLevel::Max},
                        {B - 1, CompressionLevel::Max},
                        {B, CompressionLevel::Default},
                        {B + 1, CompressionLevel::Max},
                        {3 * B + B / 2, CompressionLevel::Fastest},
                        {3 * B + B / 2, CompressionLevel::Default},
                        {6 * B + 7, CompressionLevel::Max}};
  for (const auto& [size, level] : cases) {
    const auto data = Sample(size);
    {
      SCOPED_TRACE(std::to_string(size) + " bytes, level " +
                   std::to_string(static_cast<int>(level)));
      const auto one = Compress(data, level, 1);
      const auto packed = Compress(data, level, 4);
      EXPECT_EQ(Inflate(packed, size), data);  // plain zlib inflate reads it
      // The bytes do not depend on the number of threads.
      if (size > B) {
        // Three threads against four: blocks may finish in another order but must be written in
        // theirs.
        EXPECT_EQ(Compress(data, level, 3), packed);
      }
      if (size <= B) {
        EXPECT_EQ(packed, one);  // one block: an ordinary stream
      } else {
        EXPECT_EQ(packed[0], one[0]);
        EXPECT_EQ(packed[1], one[1]);  // the same header for the level
        // Each block is primed with the one before: hardly larger.
        EXPECT_LE(packed.size(), one.size() + one.size() / 100 + 16 * (size / B + 1));
      }
      plat::MemoryStream src(packed);
      plat::ZDecompressionStream z(src);
      std::vector<std::uint8_t> back(size);
      if (size > 0) z.ReadBuffer(back.data(), size);
      EXPECT_EQ(back, data);
      std::uint8_t extra;
      EXPECT_EQ(z.Read(&extra, 1), 0u);
      EXPECT_TRUE(z.AtEnd());
    }
  }
}

TEST(ZlibStream, AParallelWriteThatFailsReportsAndStopsItsThreads) {
  struct TFull : plat::MemoryStream {
    std::size_t Write(const void* p, std::size_t n) override {
      // Throws before storing anything, once the total would pass 1000 bytes.
      if (Size() + static_cast<std::int64_t>(n) > 1000) throw plat::EStreamError("disk full");
      return plat::MemoryStream::Write(p, n);
    }
  };
  const auto data = Sample(12 * plat::ZCompressionStream::kBlockSize);
  for (bool flushFails : {false, true}) {
    TFull out;
    auto write = [&] {
      // Local to the lambda, so the exception leaves through its destructor. That has to end the
      // threads and must not throw again, which would terminate the program.
      plat::ZCompressionStream z(out, CompressionLevel::Max, 8);
      // Enough for the first blocks to come back while writing, or not.
      const std::size_t n = flushFails ? 2 * plat::ZCompressionStream::kBlockSize : data.size();
      z.WriteBuffer(data.data(), n);
      z.Flush();
    };
    EXPECT_THROW(write(), plat::EStreamError);
  }
}

}  // namespace
