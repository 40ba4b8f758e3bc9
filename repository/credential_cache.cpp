#include "repository/credential_cache.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/rtl/error.h"

TCredentialCache::TCredentialCache() {
  if (RAND_bytes(FKey.data(), static_cast<int>(FKey.size())) != 1)
    throw plat::Error("No random key for the login cache");
}

TCredentialCache& TCredentialCache::Process() {
  static TCredentialCache cache;
  return cache;
}

TCredentialCache::TDigest TCredentialCache::Digest(std::int64_t AUserID, std::string_view AStored,
                                                   std::string_view APassword) const {
  // Each part with its length first, so that no two different triples give
  // the same bytes.
  std::string message;
  const auto put = [&](std::string_view APart) {
    const std::uint64_t size = APart.size();
    message.append(reinterpret_cast<const char*>(&size), sizeof size);
    message.append(APart);
  };
  put(std::string_view(reinterpret_cast<const char*>(&AUserID), sizeof AUserID));
  put(AStored);
  put(APassword);
  TDigest out{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), FKey.data(), static_cast<int>(FKey.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(),
           &length) == nullptr ||
      length != out.size())
    out.fill(0);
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
  if (found->second <= TClock::now()) {
    FEntries.erase(found);
    return false;
  }
  return true;
}

void TCredentialCache::Remember(std::int64_t AUserID, std::string_view AStored,
                                std::string_view APassword) {
  const TDigest digest = Digest(AUserID, AStored, APassword);
  if (digest == TDigest{}) return;
  const TClock::time_point now = TClock::now();
  std::lock_guard lock(FLock);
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
