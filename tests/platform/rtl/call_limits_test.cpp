#include "platform/rtl/call_limits.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CallLimits, OnlyTheThreadOfTheCallAnswersToItsLimits) {
  std::atomic<bool> stop{false};
  plat::CheckCancelled();  // outside a call: nothing
  plat::TakeCallMemory(std::uint64_t{1} << 50);
  {
    plat::CallScope call({&stop, 100, "MaxCallMemoryBytes"});
    plat::CheckCancelled();
    plat::TakeCallMemory(60);
    try {
      plat::TakeCallMemory(41);
      ADD_FAILURE() << "the budget was passed";
    } catch (const std::bad_alloc& e) {
      // An allocation failure that names the budget.
      EXPECT_STREQ(e.what(),
                   "The call needs more memory than MaxCallMemoryBytes (100 bytes) allows");
    }
    plat::TakeCallMemory(40);
    stop = true;
    EXPECT_THROW(plat::CheckCancelled(), plat::ECancelled);
    // Another thread (a worker of the call, another call) is not told.
    std::thread([] {
      plat::CheckCancelled();
      plat::TakeCallMemory(1000);
    }).join();
    {
      // An inner scope stands for the outer one until it ends.
      plat::CallScope inner({});
      plat::CheckCancelled();
      plat::TakeCallMemory(1000);
    }
    EXPECT_THROW(plat::CheckCancelled(), plat::ECancelled);
    EXPECT_THROW(plat::TakeCallMemory(1), plat::EMemoryLimit);
  }
  plat::CheckCancelled();
}

}  // namespace
