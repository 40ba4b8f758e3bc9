#pragma once
// Logins that passed their password check, known for a while so that the
// next call of the same user with the same password skips the slow hash.
//
// An entry is the HMAC-SHA256, under a random key made when the process
// starts, of the user row, the stored password column and the password
// given; no password is kept. A changed password column (a new password,
// a new salt) never matches an older entry. Only logins that passed are
// remembered, for five minutes, at most 4096 of them. The caller still reads
// the user row, its status and group on every login, so a disabled user or
// a changed right takes effect at once.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

struct evp_mac_ctx_st;

class TCredentialCache {
 public:
  static constexpr std::size_t cMaxEntries = 4096;
  static constexpr std::chrono::seconds cLifetime{300};

  TCredentialCache();
  ~TCredentialCache();
  TCredentialCache(const TCredentialCache&) = delete;
  TCredentialCache& operator=(const TCredentialCache&) = delete;
  // The cache of the process.
  static TCredentialCache& Process();

  // Whether this password passed its check against this stored column of
  // this user row within the lifetime.
  bool Passed(std::int64_t UserID, std::string_view Stored, std::string_view Password);
  // Remembers a check that passed.
  void Remember(std::int64_t UserID, std::string_view Stored, std::string_view Password);
  // Forgets everything.
  void Clear();

 private:
  using TDigest = std::array<std::uint8_t, 32>;
  using TClock = std::chrono::steady_clock;
  TDigest Digest(std::int64_t UserID, std::string_view Stored, std::string_view Password) const;

  std::array<std::uint8_t, 32> FKey{};
  // The HMAC with the key set up once; each digest works on a copy of it,
  // so no call fetches the algorithm (a look-up under OpenSSL's own
  // process-wide locks) or sets the key up again.
  evp_mac_ctx_st* FMac = nullptr;
  std::mutex FLock;
  std::map<TDigest, TClock::time_point> FEntries;  // digest, time of expiry
};
