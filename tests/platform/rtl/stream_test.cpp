/*
 * Writes three scalars to a memory stream, checks their byte order, then reads them back in the
 * same order until nothing remains.
 */
#include "platform/rtl/stream.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryStream, ScalarsAreLittleEndianAndShortReadsRaise) {
  plat::MemoryStream s;
  s.WriteValue<std::int32_t>(0x01020304);
  s.WriteValue<std::uint16_t>(0xBEEF);
  s.WriteValue<double>(0.25);
  // 4 + 2 + 8 bytes: no padding between the values.
  EXPECT_EQ(s.Size(), 14);
  EXPECT_EQ(s.Bytes()[0], 0x04);
  EXPECT_EQ(s.Bytes()[3], 0x01);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadValue<std::int32_t>(), 0x01020304);
  EXPECT_EQ(s.ReadValue<std::uint16_t>(), 0xBEEF);
  EXPECT_EQ(s.ReadValue<double>(), 0.25);
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_THROW(s.ReadValue<std::int8_t>(), plat::EStreamError);
}

}  // namespace
