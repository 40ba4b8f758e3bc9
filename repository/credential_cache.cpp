/*
 * Remembers for a limited time which triples of user ID, stored text and password were reported as
 * good. The map holds no passwords, only HMAC-SHA256 digests under a random key drawn for each
 * object. Remember and Passed both go through Digest, so a change in any part of the triple
 * misses. FLock guards the map alone; digests are computed before it is taken.
 */
#include "repository/credential_cache.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/rtl/error.h"

TCredentialCache::TCredentialCache() {
  if (RAND_bytes(FKey.data(), static_cast<int>(FKey.size())) != 1)
    throw plat::Error("No random key for the login cache");
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  FMac = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
  EVP_MAC_free(mac);  // the context holds its own reference
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_END};
  if (FMac == nullptr || EVP_MAC_init(FMac, FKey.data(), FKey.size(), params) != 1) {
    // The destructor does not run when a constructor throws, so the context and the key are dealt
    // with here.
    EVP_MAC_CTX_free(FMac);
    OPENSSL_cleanse(FKey.data(), FKey.size());
    throw plat::Error("No HMAC for the login cache");
  }
}

TCredentialCache::~TCredentialCache() {
  EVP_MAC_CTX_free(FMac);
  OPENSSL_cleanse(FKey.data(), FKey.size());
}

TCredentialCache& TCredentialCache::Process() {
  // Made on first use; if the constructor throws, the next call tries again.
  static TCredentialCache cache;
  return cache;
}

TCredentialCache::TDigest TCredentialCache::Digest(std::int64_t AUserID, std::string_view AStored,
                                                   std::string_view APassword) const {
  // Each part with its length first, so that no two different triples give
  // the same bytes.
  std::string message;
  const auto put = [&](std::string_view APart) {
    // Without lengths, "ab" with "c" and "a" with "bc" would both read "abc"; with them the sizes
    // 2, 1 and 1, 2 differ.
    const std::uint64_t size = APart.size();
    message.append(reinterpret_cast<const char*>(&size), sizeof size);
    message.append(APart);
  };
  put(std::string_view(reinterpret_cast<const char*>(&AUserID), sizeof AUserID));
  put(AStored);
  put(APassword);
  TDigest out{};
  // The set-up context is only read here; each digest has its own copy.
  EVP_MAC_CTX* mac = EVP_MAC_CTX_dup(FMac);
  std::size_t length = 0;
  // Any failed step yields all zeros, which both callers take as no digest: Passed answers false
  // and Remember stores nothing.
  if (mac == nullptr ||
      EVP_MAC_update(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size()) !=
          1 ||
      EVP_MAC_final(mac, out.data(), &length, out.size()) != 1 || length != out.size())
    out.fill(0);
  EVP_MAC_CTX_free(mac);
  OPENSSL_cleanse(message.data(), message.size());
  return out;
}

bool TCredentialCache::Passed(std::int64_t AUserID, std::string_view AStored,
                              std::string_view APassword) {
  const TDigest digest = Digest(AUserID, AStored, APassword);
  if (digest == TDigest{}) return false;
  std::lock_guard lock(FLock);
  const auto found = FEntries.find(digest);
  if (found == FEntries.end()) return false;
  // An entry is already expired at the very moment of its expiry time.
  if (found->second <= TClock::now()) {
    FEntries.erase(found);
    return false;
  }
  // A hit does not extend the entry's life; only Remember sets a new expiry.
  return true;
}

void TCredentialCache::Remember(std::int64_t AUserID, std::string_view AStored,
                                std::string_view APassword) {
  const TDigest digest = Digest(AUserID, AStored, APassword);
  if (digest == TDigest{}) return;
  const TClock::time_point now = TClock::now();
  std::lock_guard lock(FLock);
  // Room is needed only for a new digest; a known one is merely renewed below and pushes nothing
  // out.
  if (FEntries.size() >= cMaxEntries && FEntries.find(digest) == FEntries.end()) {
    // The expired ones go; when none has, the one that expires first.
    for (auto it = FEntries.begin(); it != FEntries.end();)
      it = it->second <= now ? FEntries.erase(it) : std::next(it);
    if (FEntries.size() >= cMaxEntries) {
      auto first = FEntries.begin();
      for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (it->second < first->second) first = it;
      FEntries.erase(first);
    }
  }
  FEntries[digest] = now + cLifetime;
}

void TCredentialCache::Clear() {
  std::lock_guard lock(FLock);
  FEntries.clear();
}
