#pragma once
// The reversible password cipher of the connection settings file: a keyed
// byte stream with cipher-text feedback, written as upper-case hexadecimal
// (two digits per byte). Both programs and every settings file they share
// use the same key (ENC_KEY) and the same two constants below.

#include <cstdint>
#include <string>
#include <string_view>

class TCryptorEngine {
 public:
  TCryptorEngine() = delete;

  // The key's multiplier and addend; changing either makes every stored
  // cipher text unreadable.
  static constexpr std::uint16_t M = 40503;
  static constexpr std::uint16_t A = 23311;

  // `S` is bytes (the caller converts the password to the single-byte code page).
  static std::string Encrypt(std::string_view S, std::uint16_t Key);
  // Reads pairs of hexadecimal digits (either case); a single digit left at
  // the end is ignored. Raises plat::EConvertError for a pair that is not hex.
  static std::string Decrypt(std::string_view S, std::uint16_t Key);
};
