#include "platform/rtl/call_limits.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/rtl/memory_budget.h"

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

// The step handler runs at each CheckCancelled before the stop flag is
// looked at (so a stop it sets ends that very step), never from
// CallCancelled, and not again from a step inside itself.
TEST(CallLimits, TheStepHandlerRunsAtEachStepBeforeTheFlagIsLookedAt) {
  std::atomic<bool> stop{false};
  int steps = 0;
  plat::CallLimits limits;
  limits.Stop = &stop;
  limits.OnStep = [&] {
    ++steps;
    plat::CheckCancelled();  // a step inside the handler: not handled again
    if (steps == 3) stop = true;
  };
  const plat::CallScope call(std::move(limits));
  plat::CheckCancelled();
  plat::CheckCancelled();
  EXPECT_FALSE(plat::CallCancelled());
  EXPECT_EQ(steps, 2);
  EXPECT_THROW(plat::CheckCancelled(), plat::ECancelled);
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(plat::CallCancelled());
}

TEST(MemoryBudget, AHoldTakenAgainReplacesItsShareAndGivesBackOnlyToItsOwnRequest) {
  plat::MemoryBudget budget(1000, "MaxServiceMemoryBytes");
  auto hold = std::make_unique<plat::RequestMemoryHold>();
  hold->Take(std::uint64_t{1} << 50);  // outside a request: nothing
  {
    plat::MemoryShare share(budget);
    plat::MemoryShareScope serving(&share);
    hold->Take(600);
    EXPECT_EQ(budget.Used(), 600u);
    // Taken again: the request holds the new share instead of both.
    hold->Take(700);
    EXPECT_EQ(budget.Used(), 700u);
    plat::TakeRequestMemory(100);
    {
      // Another request holds some of the server's budget: raised with
      // nothing held.
      plat::MemoryShare other(budget);
      ASSERT_TRUE(other.TryTake(200));
      try {
        hold->Take(750);
        ADD_FAILURE() << "the budget was passed";
      } catch (const plat::EServerBusy& e) {
        EXPECT_STREQ(e.what(),
                     "The service is busy: the memory its requests hold at once would pass "
                     "MaxServiceMemoryBytes (1000 bytes); try again later");
      }
      EXPECT_EQ(budget.Used(), 300u);
    }
    hold->Take(600);
    EXPECT_EQ(budget.Used(), 700u);
    // Let go on another thread (a worker of the call) or for another
    // request, nothing is given back: the request keeps it until it ends.
    std::thread([&] { hold->Release(); }).join();
    EXPECT_EQ(budget.Used(), 700u);
    hold->Take(100);
    {
      plat::MemoryShare inner(budget);
      plat::MemoryShareScope nested(&inner);
      hold->Release();
    }
    EXPECT_EQ(budget.Used(), 800u);
    hold->Take(50);
    hold->Release();
    EXPECT_EQ(budget.Used(), 800u);
    hold->Take(50);
  }
  // The request gave back all it held when it ended; the hold that outlives
  // it gives back nothing more, also to a later request.
  EXPECT_EQ(budget.Used(), 0u);
  plat::MemoryShare later(budget);
  plat::MemoryShareScope serving(&later);
  plat::TakeRequestMemory(10);
  hold.reset();
  EXPECT_EQ(budget.Used(), 10u);
}

}  // namespace
