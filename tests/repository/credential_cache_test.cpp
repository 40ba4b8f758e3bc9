#include "repository/credential_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls of many sessions at once: each remembers and checks logins of its
// own users while others read, evict and clear; once the clearing stops,
// every login a thread remembers again is known.
TEST(CredentialCacheThreads, LoginsOfManyCallsAtOnceKeepTheirEntries) {
  TCredentialCache cache;
  constexpr int kThreads = 6;
  constexpr int kUsers = 300;  // all of them together fit the capacity
  std::atomic<bool> clearing{true};
  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    while (clearing.load()) {
      cache.Clear();
      std::this_thread::yield();
    }
    cleared.store(true);
  });
  std::vector<int> known(kThreads, 0);
  std::vector<std::thread> calls;
  for (int t = 0; t < kThreads; ++t)
    calls.emplace_back([&, t] {
      const auto user = [t](int u) { return static_cast<std::int64_t>(t * 1000 + u); };
      for (int u = 0; u < kUsers; ++u) {
        cache.Remember(user(u), "stored", "pw");
        cache.Passed(user((u * 7) % kUsers), "stored", "pw");
        cache.Passed(user(u), "stored", "other");
      }
      // The first thread to finish ends the clearing; what comes after stays.
      clearing.store(false);
      while (!cleared.load()) std::this_thread::yield();
      for (int u = 0; u < kUsers; ++u) cache.Remember(user(u), "stored", "pw");
      for (int u = 0; u < kUsers; ++u) known[t] += cache.Passed(user(u), "stored", "pw") ? 1 : 0;
    });
  for (std::thread& call : calls) call.join();
  clearer.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(known[t], kUsers) << "thread " << t;
}

}  // namespace
