#include "engine/cube/values/stream_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint16_t CountAt0(const plat::MemoryStream& s) {
  return static_cast<std::uint16_t>(s.Bytes()[0] | (s.Bytes()[1] << 8));
}

TEST(StreamUtils, PlStringRoundTripAndEmpty) {
  plat::MemoryStream s;
  WriteplString(s, "");
  WriteplString(s,
                "Gr\xC3\xBC\xC3\x9F"
                "e");
  EXPECT_EQ(s.Size(), 2 + 2 + 7);
  EXPECT_EQ(s.Bytes()[0], 0);
  EXPECT_EQ(s.Bytes()[1], 0);
  s.SetPosition(0);
  EXPECT_EQ(ReadplString(s), "");
  EXPECT_EQ(ReadplString(s),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
}

TEST(StreamUtils, LongTextsAreCutAtACharacterBoundary) {
  // 65,535 one-byte characters fit exactly.
  {
    plat::MemoryStream s;
    WritePChar(s, std::string(65535, 'a'));
    EXPECT_EQ(CountAt0(s), 65535);
    EXPECT_EQ(s.Size(), 2 + 65535);
  }
  // Two-byte characters: the last one that would straddle the limit is dropped.
  {
    std::string text;
    for (int i = 0; i < 35000; ++i) text += "\xC3\xA9";
    plat::MemoryStream s;
    WriteplString(s, text);
    EXPECT_EQ(CountAt0(s), 65534);
    EXPECT_EQ(s.Size(), 2 + 65534);
    s.SetPosition(0);
    EXPECT_TRUE(ReadplString(s) == text.substr(0, 65534));
  }
  // UTF-16: a surrogate pair is never split.
  {
    std::string text;
    for (int i = 0; i < 33000; ++i) text += "\xF0\x9F\x98\x80";  // two units each
    plat::MemoryStream s;
    WritePWideChar(s, text);
    EXPECT_EQ(CountAt0(s), 65534);  // 32,767 whole pairs
    EXPECT_EQ(s.Size(), 2 + 2 * 65534);
    s.SetPosition(0);
    TplxRawValue back = ReadPWideChar(s);
    EXPECT_TRUE(back.Text() == std::string_view(text).substr(0, 4 * 32767));
    // With one unit before them the limit falls between two pairs.
    plat::MemoryStream s2;
    WritePWideChar(s2, "a" + text);
    EXPECT_EQ(CountAt0(s2), 65535);
  }
  EXPECT_EQ(plCutUtf8("a\xE2\x82\xAC", 3), "a");
  EXPECT_EQ(plCutUtf8("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
}

// ASCII texts take a shorter way back than the others: both give the text
// written, short or long, and a unit above 0xFF whose low byte is ASCII is
// not taken for that letter.
TEST(StreamUtils, WideTextsReadBackAsWritten) {
  const std::string texts[] = {"a",
                               "Customer 000123",
                               std::string(300, 'x'),
                               "\xC3\x84rger",  // U+00C4
                               "\xC5\x81\xC3\xB3"
                               "d\xC5\xBA",  // U+0141: low byte 0x41
                               std::string(200, 'y') + "\xE2\x82\xAC"};
  plat::MemoryStream s;
  for (const std::string& t : texts) WritePWideChar(s, t);
  s.SetPosition(0);
  for (const std::string& t : texts) {
    const TplxRawValue back = ReadPWideChar(s);
    EXPECT_EQ(back.Text(), t);
    ASSERT_EQ(back.Size(), t.size() + 1);
    EXPECT_EQ(back.Data()[t.size()], std::byte{0});
  }
}

TEST(StreamUtils, PCharReadsZeroAsNoTextAndTerminates) {
  plat::MemoryStream s;
  WritePChar(s, {});
  WritePChar(s, "ab");
  WritePWideChar(s, "");
  s.SetPosition(0);
  EXPECT_TRUE(ReadPChar(s).IsNull());
  TplxRawValue ab = ReadPChar(s);
  ASSERT_EQ(ab.Size(), 3u);
  EXPECT_EQ(ab.Text(), "ab");
  EXPECT_EQ(ab.Data()[2], std::byte{0});
  EXPECT_TRUE(ReadPWideChar(s).IsNull());

  plat::MemoryStream truncated(std::vector<std::uint8_t>{5, 0, 'a', 'b'});
  EXPECT_THROW(ReadPChar(truncated), plat::EStreamError);
  plat::MemoryStream truncatedWide(std::vector<std::uint8_t>{2, 0, 'a', 0, 'b'});
  EXPECT_THROW(ReadPWideChar(truncatedWide), plat::EStreamError);
}

}  // namespace
