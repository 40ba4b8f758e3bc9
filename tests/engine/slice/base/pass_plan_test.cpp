/*
 * Checks how a requested thread count and a number of records become threads, parts, shares and
 * ranges, with the threshold lowered to 100 records for the test's duration.
 */
#include "engine/slice/base/pass_plan.h"

#include <gtest/gtest.h>

namespace {

TEST(PassPlan, APassBelowTheThresholdRunsOnOneThreadAndNoPassHasMorePartsThanUnits) {
  struct TThreshold {
    TThreshold() { plxSetParallelCalcRecords(100); }
    ~TThreshold() { plxSetParallelCalcRecords(0); }
  } threshold;
  EXPECT_EQ(TplxPassPlan::OfSetting(4, 99).Threads(), 1);
  EXPECT_FALSE(TplxPassPlan::OfSetting(4, 99).Parallel());
  EXPECT_EQ(TplxPassPlan::OfSetting(4, 100).Threads(), 4);
  EXPECT_EQ(TplxPassPlan::OfSetting(0, 100).Threads(), plxCoreCount());
  EXPECT_EQ(TplxPassPlan::OfSetting(1, 1000).Threads(), 1);
  const TplxPassPlan plan = TplxPassPlan::OfSetting(4, 1000);
  EXPECT_EQ(plan.Parts(0), 1);
  EXPECT_EQ(plan.Parts(3), 3);
  EXPECT_EQ(plan.Parts(50), 4);
  EXPECT_EQ(plan.Shares(5), 5);
  EXPECT_EQ(plan.Shares(500), 16);
  EXPECT_EQ(plan.Ranges().Count(), 4u);
  EXPECT_EQ(plan.Ranges().From(4), 1000);
  plxSetParallelCalcRecords(0);
  // A setting of 0 is not a threshold of zero records, as 16383 records still stay on one thread.
  EXPECT_EQ(TplxPassPlan::OfSetting(4, 16383).Threads(), 1);
}

}  // namespace
