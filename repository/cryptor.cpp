/*
 * Turns bytes into hexadecimal cipher text and back by XOR with the high byte of a 16-bit running
 * key. Both directions feed the cipher byte, not the plain one, into NextKey, so from the same
 * start key they walk the same key sequence. A different start key raises no error; it just yields
 * other bytes.
 */
#include "repository/cryptor.h"

#include "platform/rtl/error.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The key moves on with every cipher byte, in both directions alike.
std::uint16_t NextKey(std::uint8_t c, std::uint16_t key) {
  // Unsigned, because the product can pass the signed 32-bit range. The cast keeps the low 16
  // bits: cipher byte 64 with key 256 gives 12984271, so 8143.
  return static_cast<std::uint16_t>((static_cast<unsigned>(c) + key) * TCryptorEngine::M +
                                    TCryptorEngine::A);
}

}  // namespace

std::string TCryptorEngine::Encrypt(std::string_view S, std::uint16_t Key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(S.size() * 2);
  std::uint16_t k = Key;
  for (const char ch : S) {
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (k >> 8));
    k = NextKey(c, k);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
  }
  return out;
}

std::string TCryptorEngine::Decrypt(std::string_view S, std::uint16_t Key) {
  std::string out;
  out.reserve(S.size() / 2);
  std::uint16_t k = Key;
  for (std::size_t i = 0; i + 1 < S.size(); i += 2) {
    const int hi = HexDigit(S[i]);
    const int lo = HexDigit(S[i + 1]);
    if (hi < 0 || lo < 0) {
      throw plat::EConvertError("'" + std::string(S.substr(i, 2)) +
                                "' is not a valid hexadecimal value");
    }
    const auto c = static_cast<std::uint8_t>(hi * 16 + lo);
    out.push_back(static_cast<char>(c ^ (k >> 8)));
    k = NextKey(c, k);
  }
  return out;
}
