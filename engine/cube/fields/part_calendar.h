#pragma once
// Calendar decoding for date and time part fields: a time-stamp day number
// (0001-01-01 is day 1) into year, month, day, weekday, quarter, day of year
// and week, and milliseconds of the day into hour, minute, second and
// millisecond.

#include <cstdint>

#include "engine/cube/base/types.h"
#include "platform/rtl/datetime.h"

// The last year a part holds; later years (from day numbers far beyond the
// calendar) are taken as this one.
inline constexpr std::int32_t cplMaxPartYear = 65535;

// Decodes a day number. True when its year is a leap year. A day number <= 0
// gives all zeros and false. The week (WeekNumber, YearOfWeek) is computed only
// with ACalcWeek; without it both are 0.
bool plDecodeDate(std::int32_t ATSDateTime, bool ACalcWeek, TplxDatePaths& ADatePaths,
                  TplxDateTimeConsts ADateTimeConsts);
// The day number of a date-time number.
bool plDecodeDate(double ADateTime, bool ACalcWeek, TplxDatePaths& ADatePaths,
                  TplxDateTimeConsts ADateTimeConsts);
// An SQL time stamp, through its date-time number.
bool plDecodeDate(const plat::SQLTimeStamp& ATimeStamp, bool ACalcWeek, TplxDatePaths& ADatePaths,
                  TplxDateTimeConsts ADateTimeConsts);

// Decodes milliseconds of the day.
void plDecodeTime(std::int32_t ATime, TplxTimePaths& ATimePaths);
// The milliseconds of the day of a date-time number.
void plDecodeTime(double ADateTime, TplxTimePaths& ATimePaths);
// An SQL time stamp's hour, minute and second, and the low 16 bits of its fractions.
void plDecodeTime(const plat::SQLTimeStamp& ATimeStamp, TplxTimePaths& ATimePaths);

// The week code that orders weeks within a year: 52 or 53 for the last week of
// the previous year, 100 + week for the year's own weeks, 200 for week 1 of the
// next year.
inline std::uint16_t plWeekCode(const TplxDatePaths& ADatePaths) {
  if (ADatePaths.YearOfWeek == ADatePaths.Year)
    return static_cast<std::uint16_t>(ADatePaths.WeekNumber + 100);
  if (ADatePaths.YearOfWeek < ADatePaths.Year) return ADatePaths.WeekNumber;
  return 200;
}
