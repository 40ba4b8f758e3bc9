/*
 * Turns a password into a text of prefix, iteration count, salt and hash, and checks a password
 * against such a text. Hashing, verifying and the time-spending path share one derivation, so the
 * iteration count sets what each of them costs. Reading a stored text is strict: one that does not
 * parse makes the check false and does not raise. A failed derivation or random source raises
 * plat::Error.
 */
#include "repository/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

#include "platform/rtl/base64.h"
#include "platform/rtl/error.h"

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

std::vector<unsigned char> Derive(std::string_view password, const unsigned char* salt,
                                  std::size_t saltSize, long iterations) {
  std::vector<unsigned char> out(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                        static_cast<int>(saltSize), static_cast<int>(iterations), EVP_sha256(),
                        kHashBytes, out.data()) != 1) {
    throw plat::Error("The password hash cannot be computed");
  }
  return out;
}

// A stored part: base64 of exactly `expected` bytes, nothing else.
bool Unbase64(std::string_view text, std::size_t expected, std::vector<unsigned char>& out) {
  // Base64 gives 4 characters for every 3 bytes begun: 16 bytes make 4 * (18 / 3) = 24 characters,
  // 32 bytes make 4 * (34 / 3) = 44. As 24 characters can also carry 17 or 18 bytes, the decoded
  // size is checked too.
  return text.size() == 4 * ((expected + 2) / 3) && plat::DecodeBase64(text, out) &&
         out.size() == expected;
}

struct Parsed {
  long Iterations = 0;
  std::vector<unsigned char> Salt;
  std::vector<unsigned char> Hash;
};

bool Parse(std::string_view stored, Parsed& p) {
  if (!stored.starts_with(cPasswordHashPrefix)) return false;
  std::string_view rest = stored.substr(cPasswordHashPrefix.size());
  const auto d1 = rest.find('$');
  if (d1 == std::string_view::npos) return false;
  const std::string_view count = rest.substr(0, d1);
  // from_chars stops at the first non-digit, so `end` must reach the end of the field: "100000x"
  // is refused. The range, 10000 to 200000, also keeps the cast to int in Derive lossless.
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), p.Iterations);
  if (ec != std::errc() || end != count.data() + count.size() ||
      p.Iterations < cPasswordHashMinIterations || p.Iterations > cPasswordHashMaxIterations)
    return false;
  rest.remove_prefix(d1 + 1);
  const auto d2 = rest.find('$');
  if (d2 == std::string_view::npos) return false;
  // All that follows the second '$' counts as the hash, so trailing text breaks the length of 44
  // and is refused.
  return Unbase64(rest.substr(0, d2), kSaltBytes, p.Salt) &&
         Unbase64(rest.substr(d2 + 1), kHashBytes, p.Hash);
}

}  // namespace

std::string HashUserPassword(std::string_view Password) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1) throw plat::Error("No random bytes for a password salt");
  const std::vector<unsigned char> hash =
      Derive(Password, salt, kSaltBytes, cPasswordHashIterations);
  return std::string(cPasswordHashPrefix) + std::to_string(cPasswordHashIterations) + "$" +
         plat::EncodeBase64(salt, kSaltBytes) + "$" + plat::EncodeBase64(hash.data(), hash.size());
}

bool IsUserPasswordHash(std::string_view Stored) {
  Parsed p;
  return Parse(Stored, p);
}

bool VerifyUserPassword(std::string_view Password, std::string_view Stored) {
  Parsed p;
  if (!Parse(Stored, p)) {
    // Without this a value that is no hash would be answered at once.
    SpendPasswordCheckTime(Password);
    return false;
  }
  const std::vector<unsigned char> hash =
      Derive(Password, p.Salt.data(), p.Salt.size(), p.Iterations);
  // The time taken does not depend on where the bytes differ. Both sides hold kHashBytes, as Parse
  // accepts no other length.
  return CRYPTO_memcmp(hash.data(), p.Hash.data(), kHashBytes) == 0;
}

void SpendPasswordCheckTime(std::string_view Password) {
  static const unsigned char salt[kSaltBytes] = {};
  Derive(Password, salt, kSaltBytes, cPasswordHashIterations);
}
