#include "repository/cryptor.h"

#include <gtest/gtest.h>

#include "platform/rtl/error.h"

namespace {

// Worked out by hand from the algorithm (M 40503, A 23311): under 8147
// (0x1FD3) the first key byte is 0x1F, so 'a' (0x61) gives 0x7E; the key then
// becomes (0x7E + 8147) * 40503 + 23311 mod 65536 = 0x4A76, and 'd' (0x64)
// gives 0x2E.
TEST(Cryptor, EnciphersByteForByteAsTheAlgorithmGives) {
  struct Case {
    std::string Plain;
    std::uint16_t Key;
    const char* Cipher;
  };
  const Case cases[] = {
      {"", 8147, ""},
      {"a", 8147, "7E"},
      {"admin", 8147, "7E2EF14399"},
      {"aaaa", 8147, "7E2BA02D"},  // equal bytes, different cipher bytes
      {"admin", 1, "618865BF4B"},  // another key, another text
      {"P\xE4ss w0rd!", 8147, "4FDA922EC8950B471930"},
      {std::string("\0\xFF", 2), 65535, "FFAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Cipher);
    EXPECT_EQ(TCryptorEngine::Encrypt(c.Plain, c.Key), c.Cipher);
    EXPECT_EQ(TCryptorEngine::Decrypt(c.Cipher, c.Key), c.Plain);
  }
}

TEST(Cryptor, DecipheringReadsEitherCaseIgnoresALastDigitAndRefusesOtherText) {
  EXPECT_EQ(TCryptorEngine::Decrypt("7e2ef14399", 8147), "admin");
  EXPECT_EQ(TCryptorEngine::Decrypt("7E2EF143997", 8147), "admin");
  EXPECT_NE(TCryptorEngine::Decrypt("7E2EF14399", 8148), "admin");
  EXPECT_THROW(TCryptorEngine::Decrypt("7E2G", 8147), plat::EConvertError);
  std::string all;
  for (int b = 0; b < 127; ++b) all.push_back(static_cast<char>(b * 2 + 1));
  const std::string cipher = TCryptorEngine::Encrypt(all, 4711);
  EXPECT_EQ(cipher.size(), all.size() * 2);
  EXPECT_EQ(cipher.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(TCryptorEngine::Decrypt(cipher, 4711), all);
}

}  // namespace
