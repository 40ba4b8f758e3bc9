/*
 * Checks Base64 in both directions: encoded text must decode to the same bytes, and a table of
 * texts fixes what the decoder accepts. White space may stand anywhere, while wrong padding or
 * foreign characters make it return false.
 */
#include "platform/rtl/base64.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::vector<std::uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  // Lengths run 0 to 8 and then 69, 130, 191 and 252, which covers each remainder modulo 3 and so
  // each form of padding.
  for (std::size_t n = 0; n <= all.size(); n += (n < 8 ? 1 : 61)) {
    const std::string text = EncodeBase64(all.data(), n);
    // Each started group of three bytes gives four characters: for n = 4, 6 / 3 * 4 is 8.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(DecodeBase64(text, back)) << n;
    EXPECT_EQ(back, std::vector<std::uint8_t>(all.begin(), all.begin() + static_cast<long>(n)));
  }
  EXPECT_EQ(EncodeBase64(reinterpret_cast<const std::uint8_t*>("foob"), 4), "Zm9vYg==");
}

TEST(Base64, DecodesWithWhiteSpaceAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  };
  const Case cases[] = {
      {"", true, ""},
      {"Zm9v\r\nYmFy", true, "foobar"},
      {" Zm 9v Yg== \n", true, "foob"},
      {"Zm9vYmE=", true, "fooba"},
      {"Zm9vY", false, ""},         // not whole groups
      {"Zm9vYg=", false, ""},       // padding cut short
      {"Zm9vYg==Zm9v", false, ""},  // data after the padding
      {"Zm=vYg==", false, ""},      // padding inside a group
      {"Z===", false, ""},
      {"Zm9v!mFy", false, ""},  // outside the alphabet
      {"Zm9v-_==", false, ""},  // the URL alphabet is not this one
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(DecodeBase64(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, Bytes(c.bytes)) << c.text;
    }
  }
}

}  // namespace
}  // namespace plat
