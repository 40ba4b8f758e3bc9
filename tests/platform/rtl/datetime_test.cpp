/*
 * Checks dates held as a double that counts days from 1899-12-30, with the time of day as the
 * fraction. Encoding, decoding, day numbers, time stamps, SQL time stamps and ISO text are tested
 * against fixed values and against each other. Dates before day 0 need care throughout, because
 * their fraction still counts forward from midnight. Parts or values outside years 1 to 9999 raise
 * EConvertError.
 */
#include "platform/rtl/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plat {
namespace {

TEST(DateTime, FixedDayNumbers) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Day numbers count from 1 at 0001-01-01, so the double's day 0 is number 693594 and the two
  // scales differ by that constant.
  EXPECT_EQ(DateTimeToDayNumber(0.0), 693594);
  EXPECT_EQ(DateTimeToDayNumber(EncodeDate(1, 1, 1)), 1);
  EXPECT_EQ(DayNumberToDateTime(1), EncodeDate(1, 1, 1));
  EXPECT_EQ(DayNumberToDateTime(693594), 0.0);
  EXPECT_EQ(EncodeDate(2021, 1, 1), 44197.0);
  EXPECT_EQ(DateTimeToDayNumber(EncodeDate(9999, 12, 31)), 3652059);
}

// Walks the whole calendar: consecutive dates have consecutive numbers and
// every number decodes to its date.
TEST(DateTime, WholeCalendarRoundTrips) {
  double expected = EncodeDate(1, 1, 1);
  int leapDays = 0;
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(y, m); ++d) {
        const double dt = EncodeDate(y, m, d);
        ASSERT_EQ(dt, expected) << y << "-" << m << "-" << d;
        // Decodes at 18:00 so that the time must be dropped by cutting toward zero. Rounding would
        // give the wrong day, and so would rounding down for dates before 1899-12-30.
        const DateParts p = DecodeDate(EncodeDateTime(y, m, d, 18, 0, 0, 0));
        ASSERT_TRUE(p.Year == y && p.Month == m && p.Day == d) << y << "-" << m << "-" << d;
        if (m == 2 && d == 29) ++leapDays;
        // Whole numbers of this size are exact in a double, so adding 1 gathers no error over the
        // walk.
        expected += 1;
      }
    }
  }
  EXPECT_EQ(leapDays, 2424);  // 9999/4 - 9999/100 + 9999/400
}

TEST(DateTime, LeapYearsAndInvalidParts) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2020));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2021));
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
  struct Bad {
    int y, m, d;
  };
  // Covers a century that is no leap year, a common year, a month of 30 days, and values just
  // outside the range of month, day and year.
  for (const Bad b : {Bad{1900, 2, 29}, Bad{2021, 2, 29}, Bad{2021, 4, 31}, Bad{2021, 13, 1},
                      Bad{2021, 0, 1}, Bad{2021, 1, 0}, Bad{0, 1, 1}, Bad{10000, 1, 1}}) {
    EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError) << b.y << "-" << b.m << "-" << b.d;
  }
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(DateTime, TimeOfDayWithMilliseconds) {
  const double t = EncodeTime(23, 59, 59, 999);
  const TimeParts p = DecodeTime(t);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Minute, 59);
  EXPECT_EQ(p.Second, 59);
  EXPECT_EQ(p.MilliSecond, 999);
  // The date part does not count: 23:59:59.999 is one millisecond short of the 86,400,000 in a
  // day.
  EXPECT_EQ(DateTimeToMSecsOfDay(EncodeDate(2021, 3, 15) + t), 86'399'999);
  EXPECT_EQ(MSecsOfDayToDateTime(43'200'000), 0.5);
  // 0.6 ms before midnight rounds to the next day.
  const DateTimeParts n = DecodeDateTime(EncodeDate(2020, 12, 31) + 86'399'999.6 / kMSecsPerDay);
  // The fraction stands for 86,399,999.6 ms, which rounds to a full day. The carry must reach the
  // date, here through day, month and year, instead of giving an hour of 24.
  EXPECT_EQ(n.Year, 2021);
  EXPECT_EQ(n.Month, 1);
  EXPECT_EQ(n.Day, 1);
  EXPECT_EQ(n.Hour + n.Minute + n.Second + n.MilliSecond, 0);
}

// Before 1899-12-30 the integer part is the day and the fraction's absolute
// value the time of day.
TEST(DateTime, NegativeDateTimes) {
  // Day -1 at 06:00 is -1 - 0.25, not -1 + 0.25: the fraction is taken away from a negative day.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  const DateTimeParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Year, 1899);
  EXPECT_EQ(p.Month, 12);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
  // A time stamp holds milliseconds and day number: 0.25 of a day is 21,600,000 ms, and 693594 - 1
  // is 693593.
  EXPECT_EQ(DateTimeToTimeStamp(-1.25), (TimeStamp{21'600'000, 693593}));
  EXPECT_EQ(TimeStampToDateTime(TimeStamp{21'600'000, 693593}), -1.25);
  // A time alone below zero is still 1899-12-30.
  EXPECT_EQ(DateTimeToTimeStamp(-0.5), (TimeStamp{43'200'000, 693594}));
  // Day 0 has no sign of its own, so -0.5 and 0.5 mean the same noon and the way back gives the
  // positive form.
  EXPECT_EQ(TimeStampToDateTime(TimeStamp{43'200'000, 693594}), 0.5);
  // 1 January of year 1 at noon.
  EXPECT_EQ(EncodeDateTime(1, 1, 1, 12, 0, 0, 0), -693593.5);
  // Year 1 begins at 1 - 693594 = -693593, and noon takes another 0.5 away.
  EXPECT_EQ(DateTimeToTimeStamp(-693593.5), (TimeStamp{43'200'000, 1}));
}

TEST(DateTime, ValuesOutsideTheCalendarRaise) {
  EXPECT_THROW(DecodeDate(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(DecodeDate(HUGE_VAL), EConvertError);
  EXPECT_THROW(DateTimeToDayNumber(1e12), EConvertError);
  // One day past either end of the calendar is refused when decoding to year, month and day.
  EXPECT_THROW(DecodeDate(EncodeDate(9999, 12, 31) + 1), EConvertError);
  EXPECT_THROW(DecodeDate(EncodeDate(1, 1, 1) - 1), EConvertError);
  // Time stamps themselves reach before year 1 (day numbers <= 0).
  EXPECT_EQ(DateTimeToDayNumber(EncodeDate(1, 1, 1) - 1), 0);
  // Milliseconds must stay below a full day; 86,400,000 would be 24:00.
  EXPECT_THROW(TimeStampToDateTime(TimeStamp{kMSecsPerDay, 1}), EConvertError);
}

TEST(DateTime, SQLTimeStamps) {
  const SQLTimeStamp ts{2020, 5, 1, 10, 0, 0, 500};
  const double dt = SQLTimeStampToDateTime(ts);
  EXPECT_DOUBLE_EQ(dt, EncodeDate(2020, 5, 1) + EncodeTime(10, 0, 0, 500));
  EXPECT_EQ(DateTimeToSQLTimeStamp(dt), ts);
  // A date before day 0 with a time that is not midnight, so the round trip depends on the sign
  // rule for the fraction.
  const SQLTimeStamp old{1850, 6, 1, 6, 30, 0, 0};
  EXPECT_LT(SQLTimeStampToDateTime(old), 0.0);
  EXPECT_EQ(DateTimeToSQLTimeStamp(SQLTimeStampToDateTime(old)), old);
  // The default record stands for 0.0 and does not raise.
  EXPECT_EQ(SQLTimeStampToDateTime(SQLTimeStamp{}), 0.0);
  EXPECT_THROW(SQLTimeStampToDateTime(SQLTimeStamp{2020, 13, 1, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(SQLTimeStampToDateTime(SQLTimeStamp{2020, 1, 1, 0, 0, 0, 1000}), EConvertError);
  EXPECT_THROW(SQLTimeStampToDateTime(SQLTimeStamp{-5, 1, 1, 0, 0, 0, 0}), EConvertError);
}

TEST(DateTime, DayOfWeekSundayIsOne) {
  // Agrees with day number modulo 7 plus 1: 693594 leaves 6, which gives 7.
  EXPECT_EQ(DayOfWeek(0.0), 7);                     // 1899-12-30, a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2021, 1, 1)), 6);  // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(2021, 1, 3)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);     // Monday
  // The day is -1, cut toward zero; rounding down to -2 would give 5.
  EXPECT_EQ(DayOfWeek(-1.25), 6);                   // 1899-12-29
}

TEST(DateTime, FixedTextForm) {
  // A time of midnight is left out, and so are milliseconds of zero in the next case.
  EXPECT_EQ(DateTimeToIsoText(0.0), "1899-12-30");
  EXPECT_EQ(DateTimeToIsoText(EncodeDateTime(1, 1, 1, 0, 0, 1, 0)), "0001-01-01 00:00:01");
  EXPECT_EQ(DateTimeToIsoText(EncodeDateTime(2021, 3, 15, 8, 5, 7, 250)),
            "2021-03-15 08:05:07.250");
  struct Case {
    const char* text;
    double expected;  // NaN: invalid
  };
  const double bad = std::numeric_limits<double>::quiet_NaN();
  // Outer spaces, a T or a space before the time, and missing seconds are accepted. Month and day
  // need two digits although the hour may have one, and .25 means 250 ms while four decimals are
  // refused.
  const Case cases[] = {
      {"2021-03-15", EncodeDate(2021, 3, 15)},
      {" 2021-03-15 08:05 ", EncodeDateTime(2021, 3, 15, 8, 5, 0, 0)},
      {"2021-03-15T08:05:07.25", EncodeDateTime(2021, 3, 15, 8, 5, 7, 250)},
      {"1850-06-01 06:00", EncodeDateTime(1850, 6, 1, 6, 0, 0, 0)},
      {"8:05:07", EncodeTime(8, 5, 7, 0)},
      {"2021-3-15", bad},
      {"2021-02-29", bad},
      {"2021-03-15 24:00", bad},
      {"2021-03-15x", bad},
      {"2021-03-15 ", EncodeDate(2021, 3, 15)},
      {"12:00:00.1234", bad},
      {"abc", bad},
      {"", bad},
  };
  for (const Case& c : cases) {
    double r = 0;
    const bool ok = TryIsoTextToDateTime(c.text, r);
    // NaN marks the texts to refuse. It is tested with isnan because NaN compares unequal even to
    // itself.
    EXPECT_EQ(ok, !std::isnan(c.expected)) << c.text;
    if (ok) {
      EXPECT_DOUBLE_EQ(r, c.expected) << c.text;
    }
  }
  EXPECT_THROW(IsoTextToDateTime("2021-13-01"), EConvertError);
}

}  // namespace
}  // namespace plat
