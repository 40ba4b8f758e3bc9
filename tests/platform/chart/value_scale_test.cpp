/*
 * Checks how a value range and a wished number of ticks become a scale with round steps. Each test
 * gets its scale from NiceValueScale and then reads bounds, ticks and labels from it; where short
 * labels are wanted, Compact is set on the finished scale before Label is called.
 */
#include "platform/chart/value_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plat::chart {
namespace {

TEST(ValueScale, RoundStepsThatHoldZeroAndTheValues) {
  struct Case {
    double lo, hi;
    int ticks;
    double low, high, step;
    int decimals;
    const char* label;  // of the second tick
  };
  // The wished number is only a guide: 10 to 30 with 10 gives seven ticks, 0 to 30 by 5, while 0
  // to 10 with 4 gives five.
  const Case cases[] = {
      {10, 30, 10, 0, 30, 5, 0, "5"},
      {-10, 30, 8, -10, 30, 5, 0, "-5"},
      {-5, -1, 4, -6, 0, 2, 0, "-4"},
      {0, 10, 4, 0, 10, 2.5, 1, "2.5"},
      {0.013, 0.021, 5, 0, 0.025, 0.005, 3, "0.005"},
      {0, 0, 5, 0, 1, 0.2, 1, "0.2"},  // nothing to show: 0 to 1
      {0.75e9, 6e9, 6, 0, 6e9, 1e9, 0, "1,000,000,000"},
      {30, 10, 10, 0, 30, 5, 0, "5"},  // either order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
    const ValueScale s = NiceValueScale(c.lo, c.hi, c.ticks);
    EXPECT_DOUBLE_EQ(s.Low, c.low);
    EXPECT_DOUBLE_EQ(s.High, c.high);
    EXPECT_DOUBLE_EQ(s.Step, c.step);
    EXPECT_EQ(s.Decimals, c.decimals);
    EXPECT_EQ(s.Label(s.Tick(1)), c.label);
    EXPECT_DOUBLE_EQ(s.Tick(s.TickCount() - 1), s.High);
  }
}

TEST(ValueScale, ExtremeValuesStayFinite) {
  // These ends lie 2e308 apart, more than a double can hold, so a plain High minus Low would be
  // infinite.
  const ValueScale s = NiceValueScale(-1e308, 1e308, 5);
  EXPECT_TRUE(std::isfinite(s.Low) && std::isfinite(s.High) && s.High > s.Low);
  EXPECT_TRUE(std::isfinite(s.Fraction(1e300)));
  // Rounding noise around zero never shows as "-0".
  EXPECT_EQ(NiceValueScale(-3, 3, 6).Label(-1e-17), "0");
}

TEST(ValueScale, CompactLabelsShowThePowerOfTen) {
  ValueScale s = NiceValueScale(-3e19, 1e20, 4);
  s.Compact = true;
  std::vector<std::string> labels;
  for (int i = 0; i < s.TickCount(); ++i) labels.push_back(s.Label(s.Tick(i)));
  EXPECT_EQ(labels, (std::vector<std::string>{"-5E+19", "0", "5E+19", "1E+20"}));
  ValueScale small = NiceValueScale(0, 7.5e-7, 3);
  small.Compact = true;
  EXPECT_EQ(small.Label(small.Tick(1)), "2.5E-7");
}

}  // namespace
}  // namespace plat::chart
