/*
 * Checks how day numbers, date-time numbers, time stamps and milliseconds are split into calendar
 * and clock parts. A reference calendar built on std::chrono supplies the expected values for
 * fifty years of days under two settings of the week rules; fixed examples then pin the turn of
 * the year and the packed week code. The decoders fill a struct passed in by the caller, so some
 * tests reuse one struct to show that stale values are overwritten.
 */
#include "engine/cube/fields/part_calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

// Day number (0001-01-01 is 1) of a civil date.
std::int32_t DayNumber(year_month_day d) {
  // The difference counts from 0, hence the added 1: 2021-01-01 lies 737790 days after the origin
  // and gets day number 737791.
  static const sys_days origin = sys_days{year{1} / January / 1};
  return static_cast<std::int32_t>((sys_days{d} - origin).count()) + 1;
}

struct RefWeek {
  int week;
  int yearOfWeek;
};

// ISO 8601: the week's Thursday decides the year; week 1 holds the first Thursday.
RefWeek IsoWeek(sys_days d) {
  const weekday wd{d};
  const int isoDay = wd.iso_encoding();  // Monday 1 .. Sunday 7
  // Friday 2021-01-01 has isoDay 5, so its Thursday is 2020-12-31. That is 365 days after 1
  // January 2020, and 365 / 7 + 1 gives week 53 of 2020.
  const sys_days thursday = d + days{4 - isoDay};
  const year_month_day ty{thursday};
  const sys_days jan1 = sys_days{ty.year() / January / 1};
  return {static_cast<int>((thursday - jan1).count()) / 7 + 1, static_cast<int>(ty.year())};
}

// Weeks from the same Monday-based week 1, but days before it count as week 1
// and the days after the last full week stay in week 53 of the year.
RefWeek PlainWeek(sys_days d) {
  const year_month_day ymd{d};
  const sys_days jan1 = sys_days{ymd.year() / January / 1};
  const int jan1Iso = weekday{jan1}.iso_encoding();
  // Monday that starts week 1.
  const sys_days week1 = jan1Iso <= 4 ? jan1 - days{jan1Iso - 1} : jan1 + days{8 - jan1Iso};
  // In 2021 week 1 starts on 4 January, so the 1st to the 3rd have a negative diff and count as
  // week 1. In 2019 it starts on 2018-12-31, and 30 December is 364 days later: 364 / 7 + 1 = 53.
  const auto diff = (d - week1).count();
  return {diff < 0 ? 1 : static_cast<int>(diff / 7) + 1, static_cast<int>(ymd.year())};
}

TEST(PartCalendar, EveryDayAgainstReference) {
  for (int iso = 0; iso < 2; ++iso) {
    const TplxDateTimeConsts consts{iso == 1, iso == 1};
    for (sys_days d = sys_days{year{1990} / January / 1}; d <= sys_days{year{2039} / December / 31};
         d += days{1}) {
      const year_month_day ymd{d};
      TplxDatePaths p;
      // The true asks for the week fields, which stay 0 without it.
      const bool leap = plDecodeDate(DayNumber(ymd), true, p, consts);
      SCOPED_TRACE(testing::Message()
                   << static_cast<int>(ymd.year()) << "-" << static_cast<unsigned>(ymd.month())
                   << "-" << static_cast<unsigned>(ymd.day()) << " iso " << iso);
      // ASSERT ends the test at the first wrong day, so one mistake is not reported for thousands
      // of days.
      ASSERT_EQ(leap, ymd.year().is_leap());
      ASSERT_EQ(p.Year, static_cast<int>(ymd.year()));
      ASSERT_EQ(p.Month, static_cast<unsigned>(ymd.month()));
      ASSERT_EQ(p.Day, static_cast<unsigned>(ymd.day()));
      ASSERT_EQ(p.Quarter, (static_cast<unsigned>(ymd.month()) - 1) / 3 + 1);
      ASSERT_EQ(p.DayOfYear, (d - sys_days{ymd.year() / January / 1}).count() + 1);
      const weekday wd{d};
      // c_encoding gives Sunday 0, so the non-ISO numbering runs from Sunday 1 to Saturday 7.
      ASSERT_EQ(p.DayOfWeek, iso ? wd.iso_encoding() : wd.c_encoding() + 1);
      const RefWeek w = iso ? IsoWeek(d) : PlainWeek(d);
      ASSERT_EQ(p.WeekNumber, w.week);
      ASSERT_EQ(p.YearOfWeek, w.yearOfWeek);
    }
  }
}

TEST(PartCalendar, Examples) {
  struct Case {
    int y, m, d;
    bool iso;
    int dayOfWeek, dayOfYear, quarter, weekCode;
  };
  // The expected week code is 100 plus the week if that week belongs to the date's own year, the
  // bare week if it belongs to the year before (53 for 2021-01-01), and 200 for 2019-12-30, which
  // falls in ISO week 1 of 2020.
  const Case cases[] = {
      {2021, 1, 1, true, 5, 1, 1, 53},      {2019, 12, 30, true, 1, 364, 4, 200},
      {2020, 12, 31, true, 4, 366, 4, 153}, {2022, 1, 1, true, 6, 1, 1, 52},
      {2021, 3, 15, true, 1, 74, 1, 111},   {2020, 2, 29, true, 6, 60, 1, 109},
      {2021, 1, 1, false, 6, 1, 1, 101},    {2021, 1, 3, false, 1, 3, 1, 101},
      {2021, 1, 4, false, 2, 4, 1, 101},    {2019, 12, 30, false, 2, 364, 4, 153},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " iso " << c.iso);
    TplxDatePaths p;
    plDecodeDate(plat::EncodeDate(c.y, c.m, c.d), true, p, {c.iso, c.iso});
    EXPECT_EQ(p.DayOfWeek, c.dayOfWeek);
    EXPECT_EQ(p.DayOfYear, c.dayOfYear);
    EXPECT_EQ(p.Quarter, c.quarter);
    EXPECT_EQ(plWeekCode(p), c.weekCode);
  }
}

TEST(PartCalendar, OutsideTheCalendarAndWithoutWeek) {
  TplxDatePaths p;
  // A stale year shows that a day number below 1 clears the struct instead of leaving it as it
  // was.
  p.Year = 7;
  EXPECT_FALSE(plDecodeDate(std::int32_t{0}, true, p, {true, true}));
  EXPECT_EQ(p.Year, 0);
  EXPECT_EQ(p.DayOfWeek, 0);
  EXPECT_FALSE(plDecodeDate(std::int32_t{-5}, true, p, {}));
  EXPECT_EQ(p.Month, 0);

  // Day 1 is Monday 0001-01-01; far years decode through the 400-year cycle.
  plDecodeDate(std::int32_t{1}, false, p, {true, true});
  EXPECT_EQ(p.Year, 1);
  EXPECT_EQ(p.DayOfWeek, 1);
  EXPECT_EQ(p.WeekNumber, 0);
  EXPECT_EQ(p.YearOfWeek, 0);
  // 9996 divides by 4 and not by 100, so it is a leap year and its last day is day 366.
  EXPECT_TRUE(plDecodeDate(plat::EncodeDate(9996, 12, 31), false, p, {}));
  EXPECT_EQ(p.Year, 9996);
  EXPECT_EQ(p.DayOfYear, 366);

  // A time stamp decodes through its date-time number; its time is ignored.
  plat::SQLTimeStamp ts{2021, 3, 15, 23, 59, 59, 999};
  plDecodeDate(ts, true, p, {true, true});
  EXPECT_EQ(p.Year, 2021);
  EXPECT_EQ(p.Day, 15);
  EXPECT_EQ(plWeekCode(p), 111);
}

TEST(PartCalendar, Time) {
  TplxTimePaths t;
  plDecodeTime(std::int32_t{(12 * 3600 + 34 * 60 + 56) * 1000 + 789}, t);
  EXPECT_EQ(t.Hour, 12);
  EXPECT_EQ(t.Minute, 34);
  EXPECT_EQ(t.Second, 56);
  EXPECT_EQ(t.Millisecond, 789);

  plDecodeTime(std::int32_t{0}, t);
  // The struct still held 12:34:56.789, so a zero sum shows that midnight overwrites the parts.
  EXPECT_EQ(t.Hour + t.Minute + t.Second + t.Millisecond, 0);

  plDecodeTime(plat::EncodeDateTime(2020, 5, 6, 23, 0, 1, 2), t);
  EXPECT_EQ(t.Hour, 23);
  EXPECT_EQ(t.Second, 1);
  EXPECT_EQ(t.Millisecond, 2);

  // The fraction is cut to its low 16 bits, 0x12345 to 0x2345 or 9029, and is not limited to 999.
  plat::SQLTimeStamp ts{2021, 1, 1, 7, 8, 9, 0x12345};
  plDecodeTime(ts, t);
  EXPECT_EQ(t.Hour, 7);
  EXPECT_EQ(t.Minute, 8);
  EXPECT_EQ(t.Second, 9);
  EXPECT_EQ(t.Millisecond, 0x2345);
}

}  // namespace
