/*
 * Checks the buffered file stream on real files in the fixture's folder: error texts on opening,
 * reads and writes that share one position, and changes of size. The main concern is that data
 * still in the buffer is seen by Size, Seek and later reads as if it were already in the file.
 * Files are reopened afterwards to check what reached the disk.
 */
#include "platform/rtl/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "temp_folder.h"

namespace {

using FileStream = TempFolderTest;

// Returns the message of a failed open, or an empty string when the open succeeds, so callers can
// compare exact texts.
std::string ErrorOf(const std::string& path, plat::FileMode mode) {
  try {
    plat::FileStream f(path, mode);
  } catch (const plat::EFileError& e) {
    return e.what();
  }
  return "";
}

TEST_F(FileStream, OpenErrorsNameThePathAndTheReason) {
  const std::string missing = Path("missing.bin");
  EXPECT_EQ(ErrorOf(missing, plat::FileMode::OpenRead),
            "Cannot open file \"" + missing + "\". " + std::strerror(ENOENT));
  EXPECT_NE(ErrorOf(missing, plat::FileMode::OpenReadWrite), "");
  const std::string nofolder = Path("no/such.bin");
  EXPECT_EQ(ErrorOf(nofolder, plat::FileMode::Create),
            "Cannot create file \"" + nofolder + "\". " + std::strerror(ENOENT));
  // A folder is not a file, whatever the system lets open.
  EXPECT_NE(ErrorOf(dir_, plat::FileMode::OpenRead), "");
  // EFileError is a stream error, so stream readers catch it too.
  EXPECT_THROW(plat::FileStream(missing, plat::FileMode::OpenRead), plat::EStreamError);
}

TEST_F(FileStream, BufferedReadsAndWritesSeeEachOther) {
  const std::string path = Path("data.bin");
  // Larger than the internal buffer, written in odd-sized pieces.
  std::vector<std::uint8_t> data(200 * 1024 + 17);
  // The factor 31 is odd, so the bytes repeat only after 256 positions and a piece written at a
  // slightly wrong place is noticed.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  {
    plat::FileStream f(path, plat::FileMode::Create);
    std::size_t at = 0;
    // Pieces grow 1, 4, 13, 40 and so on, and the remainder keeps them at 70001 or less, so their
    // ends fall at uneven offsets.
    for (std::size_t piece = 1; at < data.size(); piece = piece * 3 % 70001 + 1) {
      const std::size_t n = std::min(piece, data.size() - at);
      f.WriteBuffer(data.data() + at, n);
      at += n;
    }
    // The size must include bytes that may still wait in the buffer.
    EXPECT_EQ(f.Size(), static_cast<std::int64_t>(data.size()));
    // Overwrite in the middle, then read across the overwritten bytes.
    f.SetPosition(1000);
    f.WriteValue<std::uint32_t>(0xAABBCCDD);
    // Starts two bytes before the overwritten value, so got[2] is byte 1000. The value is stored
    // lowest byte first, which puts DD there and AA at byte 1003.
    f.SetPosition(998);
    std::uint8_t got[8];
    f.ReadBuffer(got, 8);
    EXPECT_EQ(got[0], data[998]);
    EXPECT_EQ(got[2], 0xDD);
    EXPECT_EQ(got[5], 0xAA);
    EXPECT_EQ(got[6], data[1004]);
    f.Close();
  }
  data[1000] = 0xDD, data[1001] = 0xCC, data[1002] = 0xBB, data[1003] = 0xAA;

  plat::FileStream f(path, plat::FileMode::OpenRead);
  EXPECT_EQ(f.Size(), static_cast<std::int64_t>(data.size()));
  std::vector<std::uint8_t> back(data.size());
  // Small reads first, then one read of the rest that asks for more than there is.
  f.ReadBuffer(back.data(), 3);
  f.ReadBuffer(back.data() + 3, 70000);
  // Read returns the count it delivered, here 204817 - 70003 = 134814, and at the end of the file
  // it returns 0 without raising.
  EXPECT_EQ(f.Read(back.data() + 70003, back.size()), back.size() - 70003);
  EXPECT_EQ(back, data);
  EXPECT_EQ(f.Read(back.data(), 1), 0u);
  EXPECT_EQ(f.Seek(-4, plat::SeekOrigin::End), static_cast<std::int64_t>(data.size()) - 4);
  // Opening read only succeeds; the error comes with the write.
  EXPECT_THROW(f.WriteValue<std::int32_t>(1), plat::EFileError);  // opened read only
  EXPECT_THROW(f.Seek(-1, plat::SeekOrigin::Begin), plat::EStreamError);
}

TEST_F(FileStream, CreateEmptiesAndSetSizeCuts) {
  const std::string path = Path("f.bin");
  {
    plat::FileStream f(path, plat::FileMode::Create);
    f.WriteValue<std::uint64_t>(1);
  }
  {
    plat::FileStream f(path, plat::FileMode::OpenReadWrite);
    EXPECT_EQ(f.Size(), 8);
    f.SetPosition(8);
    f.WriteValue<std::uint32_t>(2);
    // The file has 12 bytes and the position is 12, so cutting to 6 must also pull the position
    // back to the new end.
    f.SetSize(6);
    EXPECT_EQ(f.Position(), 6);
  }
  EXPECT_EQ(plat::FileStream(path, plat::FileMode::OpenRead).Size(), 6);
  EXPECT_EQ(plat::FileStream(path, plat::FileMode::Create).Size(), 0);
}

}  // namespace
