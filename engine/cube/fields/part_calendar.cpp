#include "engine/cube/fields/part_calendar.h"

#include <algorithm>

namespace {

constexpr std::int32_t cDaysPer400Years = 146097;
constexpr std::int32_t cDaysPer100Years = 36524;
constexpr std::int32_t cDaysPer4Years = 1461;

constexpr std::uint16_t cMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                             {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

bool IsLeap(std::int32_t AYear) {
  return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

// Days from the Monday that starts week 1 (the week holding the year's first
// Thursday) to the given day of the year; c is the weekday (Sunday 1) of the
// last day of the previous year.
std::int32_t DaysFromWeek1(std::int32_t ADayOfYear, std::int32_t c) {
  return c <= 4 ? ADayOfYear + c - 1 : ADayOfYear + c - 8;
}

std::int32_t CeilDiv7(std::int32_t s) {
  return (s + 6) / 7;
}

}  // namespace

bool plDecodeDate(std::int32_t ATSDateTime, bool ACalcWeek, TplxDatePaths& ADatePaths,
                  TplxDateTimeConsts ADateTimeConsts) {
  ADatePaths = TplxDatePaths{};
  if (ATSDateTime <= 0) return false;

  std::int32_t t = ATSDateTime - 1;
  std::int32_t year = 1;
  year += 400 * (t / cDaysPer400Years);
  t %= cDaysPer400Years;

  std::int32_t c100 = t / cDaysPer100Years;
  std::int32_t r = t % cDaysPer100Years;
  if (c100 == 4) {
    c100 = 3;
    r += cDaysPer100Years;
  }
  year += 100 * c100;

  const std::int32_t c4 = r / cDaysPer4Years;
  r %= cDaysPer4Years;
  year += 4 * c4;

  std::int32_t c1 = r / 365;
  r %= 365;
  if (c1 == 4) {
    c1 = 3;
    r += 365;
  }
  year += c1;

  const bool leap = IsLeap(year);
  const std::int32_t dayOfYear = r + 1;
  std::int32_t month = 0;
  while (r >= cMonthDays[leap][month]) r -= cMonthDays[leap][month++];

  // Parts are 16-bit: a later year stays the last one they can hold instead
  // of wrapping (to the Null value 0 for year 65536).
  ADatePaths.Year = static_cast<std::uint16_t>(std::min<std::int32_t>(year, cplMaxPartYear));
  ADatePaths.Month = static_cast<std::uint16_t>(month + 1);
  ADatePaths.Day = static_cast<std::uint16_t>(r + 1);
  ADatePaths.DayOfYear = static_cast<std::uint16_t>(dayOfYear);
  ADatePaths.Quarter = static_cast<std::uint16_t>(month / 3 + 1);
  ADatePaths.DayOfWeek = static_cast<std::uint16_t>(
      ADateTimeConsts.DayOfWeekISO8601 ? (ATSDateTime - 1) % 7 + 1 : ATSDateTime % 7 + 1);

  if (!ACalcWeek) return leap;

  // Weekday (Sunday 1) of the last day of the previous year.
  const std::int32_t c = (ATSDateTime - dayOfYear) % 7 + 1;
  const std::int32_t s = DaysFromWeek1(dayOfYear, c);
  std::int32_t week;
  std::int32_t yearOfWeek = year;
  if (s > 0) {
    week = CeilDiv7(s);
    if (ADateTimeConsts.WeekNumberISO8601 && week > 52) {
      // Weekday (Monday 1) of the year's last day: Monday to Wednesday belong
      // to week 1 of the next year.
      std::int32_t last = leap ? c + 1 : c;
      if (last == 8) last = 1;
      if (last < 4) {
        week = 1;
        yearOfWeek = year + 1;
      }
    }
  } else if (!ADateTimeConsts.WeekNumberISO8601) {
    week = 1;
  } else {
    // The last week of the previous year.
    const bool prevLeap = IsLeap(year - 1);
    const std::int32_t d = prevLeap ? 366 : 365;
    const std::int32_t c2 = (ATSDateTime - dayOfYear - d) % 7 + 1;
    week = CeilDiv7(DaysFromWeek1(d, c2));
    if (week >= 52) {
      std::int32_t last = prevLeap ? c2 + 1 : c2;
      if (last == 8) last = 1;
      if (last < 4)
        week = 1;
      else
        yearOfWeek = year - 1;
    }
  }
  ADatePaths.WeekNumber = static_cast<std::uint16_t>(week);
  ADatePaths.YearOfWeek =
      static_cast<std::uint16_t>(std::min<std::int32_t>(yearOfWeek, cplMaxPartYear));
  return leap;
}

bool plDecodeDate(double ADateTime, bool ACalcWeek, TplxDatePaths& ADatePaths,
                  TplxDateTimeConsts ADateTimeConsts) {
  return plDecodeDate(plat::DateTimeToTimeStamp(ADateTime).Date, ACalcWeek, ADatePaths,
                      ADateTimeConsts);
}

bool plDecodeDate(const plat::SQLTimeStamp& ATimeStamp, bool ACalcWeek, TplxDatePaths& ADatePaths,
                  TplxDateTimeConsts ADateTimeConsts) {
  return plDecodeDate(plat::SQLTimeStampToDateTime(ATimeStamp), ACalcWeek, ADatePaths,
                      ADateTimeConsts);
}

void plDecodeTime(std::int32_t ATime, TplxTimePaths& ATimePaths) {
  const std::int32_t minutes = ATime / 60000;
  const std::int32_t ms = ATime % 60000;
  ATimePaths.Hour = static_cast<std::uint16_t>(minutes / 60);
  ATimePaths.Minute = static_cast<std::uint16_t>(minutes % 60);
  ATimePaths.Second = static_cast<std::uint16_t>(ms / 1000);
  ATimePaths.Millisecond = static_cast<std::uint16_t>(ms % 1000);
}

void plDecodeTime(double ADateTime, TplxTimePaths& ATimePaths) {
  plDecodeTime(plat::DateTimeToTimeStamp(ADateTime).Time, ATimePaths);
}

void plDecodeTime(const plat::SQLTimeStamp& ATimeStamp, TplxTimePaths& ATimePaths) {
  ATimePaths.Hour = ATimeStamp.Hour;
  ATimePaths.Minute = ATimeStamp.Minute;
  ATimePaths.Second = ATimeStamp.Second;
  ATimePaths.Millisecond = static_cast<std::uint16_t>(ATimeStamp.Fractions & 0xFFFF);
}
