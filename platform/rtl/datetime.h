#pragma once
// Date-time numbers, time stamps and SQL time stamps.
//
// A date-time number is a double: whole days since 1899-12-30 plus the time of
// day as a fraction. For negative numbers (before 1899-12-30) the integer part
// is the day and the fraction, taken as an absolute value, is the time of day:
// -1.25 is 1899-12-29 06:00.
//
// A time stamp is a day number (0001-01-01 is day 1, 1899-12-30 is 693594) plus
// the milliseconds of the day. Conversions round to whole milliseconds, halves
// to even.
//
// Calendar functions work on the proleptic Gregorian calendar for the years
// 1 to 9999 and raise EConvertError for anything outside it.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/error.h"

namespace plat {

inline constexpr std::int32_t kDateDelta = 693594;        // day number of 1899-12-30
inline constexpr std::int32_t kMSecsPerDay = 86'400'000;  // milliseconds in a day

// The SQL time stamp record (16 bytes in files: int16 year, five uint16, uint32 fraction).
// All fields 0 is the null time stamp; it converts to the date-time 0.0.
struct SQLTimeStamp {
  std::int16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint32_t Fractions = 0;  // milliseconds
  bool operator==(const SQLTimeStamp&) const = default;
};

struct TimeStamp {
  std::int32_t Time = 0;  // milliseconds since midnight
  std::int32_t Date = 0;  // day number, 0001-01-01 is 1
  bool operator==(const TimeStamp&) const = default;
};

struct DateParts {
  int Year = 0, Month = 0, Day = 0;
};
struct TimeParts {
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};
struct DateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for an invalid month

// Encoding raises EConvertError for an invalid part (month 13, 2021-02-29,
// hour 24, ...). TryEncode* answer false instead.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec);
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, double& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& result);

// Decoding raises EConvertError for NaN, infinities and dates outside the years 1 to 9999.
DateParts DecodeDate(double dateTime);
TimeParts DecodeTime(double dateTime);
DateTimeParts DecodeDateTime(double dateTime);
void DecodeDate(double dateTime, int& year, int& month, int& day);
void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& msec);

// Time stamps. DateTimeToTimeStamp raises EConvertError when the value is not
// finite or its day number does not fit 32 bits; it does not check the calendar
// range (day numbers <= 0 are dates before 0001-01-01).
TimeStamp DateTimeToTimeStamp(double dateTime);
double TimeStampToDateTime(const TimeStamp& ts);
std::int32_t DateTimeToDayNumber(double dateTime);   // fraction dropped
double DayNumberToDateTime(std::int32_t dayNumber);  // time of day 0
std::int32_t DateTimeToMSecsOfDay(double dateTime);  // milliseconds-of-day part
double MSecsOfDayToDateTime(std::int32_t msecs);     // msecs / 86,400,000

// SQL time stamps: the null time stamp gives 0.0; any other invalid field raises EConvertError.
double SQLTimeStampToDateTime(const SQLTimeStamp& ts);
SQLTimeStamp DateTimeToSQLTimeStamp(double dateTime);

// Day of the week of a date-time number: Sunday is 1 ... Saturday is 7.
int DayOfWeek(double dateTime);

// The local date and time now, to the millisecond. Each thread converts a
// second to local time once: the C library's conversion takes one
// process-wide time-zone lock, which every log line would wait for.
double Now();

// Fixed machine form "YYYY-MM-DD", plus " hh:nn:ss" when the time is not
// midnight and ".zzz" when the milliseconds are not 0. Display formats belong
// to the locale layer.
std::string DateTimeToIsoText(double dateTime);
// Reads "YYYY-MM-DD", "YYYY-MM-DD hh:nn[:ss[.z..]]" (also with 'T' between date
// and time) or a time alone "hh:nn[:ss[.z..]]"; surrounding blanks are ignored.
// Raises EConvertError for anything else.
double IsoTextToDateTime(std::string_view text);
bool TryIsoTextToDateTime(std::string_view text, double& result);

}  // namespace plat
