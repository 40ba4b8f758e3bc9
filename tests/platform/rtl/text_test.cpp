#include "platform/rtl/text.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Text, EveryAnsiByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = AnsiToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToAnsi(utf8), all);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
}

TEST(Text, AnsiCodePage) {
  // An unassigned byte maps to the control character of the same value.
  EXPECT_EQ(AnsiToUtf8("\x81"), "\xC2\x81");
  EXPECT_EQ(AnsiToUtf8("\x9D"), "\xC2\x9D");
  EXPECT_EQ(AnsiToUtf8("\x80\x9F\xE9"), "\xE2\x82\xAC\xC5\xB8\xC3\xA9");  // € Ÿ é
  // Characters outside the code page, U+0080 (no byte of its own) and broken UTF-8 give '?'.
  EXPECT_EQ(Utf8ToAnsi("a\xE6\x97\xA5\xE2\x82\xAC\xC3\xA9"), "a?\x80\xE9");
  EXPECT_EQ(Utf8ToAnsi("\xC2\x80"), "?");
  EXPECT_EQ(Utf8ToAnsi("x\xFFy\xC3"), "x?y?");
}

TEST(Text, Utf16RoundTripWithSurrogatePairs) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  const std::u16string u = Utf8ToUtf16(s);
  EXPECT_EQ(u, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(u), s);
}

TEST(Text, InvalidInputIsReplacedNotRead) {
  const char16_t R = 0xFFFD;
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"a\x80z", {u'a', R, u'z'}},             // stray continuation byte
      {std::string("\xC3"), {R}},              // truncated at the end
      {"\xE2\x82", {R, R}},                    // truncated three-byte sequence
      {"\xC0\xAF", {R, R}},                    // overlong '/'
      {"\xE0\x80\xAF", {R, R, R}},             // overlong, three bytes
      {"\xED\xA0\x80", {R, R, R}},             // encoded surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},      // above U+10FFFF
      {"\xC3(", {R, u'('}},                    // lead byte without continuation
      {std::string("\0x", 2), {u'\0', u'x'}},  // NUL is ordinary text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(IsValidUtf8(c.in), c.in[0] == '\0');
    EXPECT_EQ(WellFormedUtf8(c.in), Utf16ToUtf8(c.out)) << testing::PrintToString(c.in);
  }
  // Unpaired surrogates in UTF-16.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xDC00}), "x\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDBFF}), "\xEF\xBF\xBD");
}

TEST(Text, AnExcerptIsShortAndWellFormed) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string shown;
  };
  const Case cases[] = {
      {"8888", 4, "8888"},
      {"88888", 4, "8888..."},
      {std::string(100000, '9'), 100, std::string(100, '9') + "..."},
      // "\xC3\xA9" is one character: it is never cut in two.
      {"ab\xC3\xA9", 3, "ab..."},
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"\x01\xFE", 10, "\x01\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Excerpt(c.text, c.max), c.shown) << c.text.substr(0, 20);
}

}  // namespace
}  // namespace plat
