/*
 * Converts between calendar fields, date-time numbers, time stamps, SQL time stamps and ISO text.
 * Encoding checks the fields, turns date and time into separate doubles and joins them with
 * Compose. Decoding goes through DateTimeToTimeStamp, which rounds to whole milliseconds, so the
 * splitting that follows is integer arithmetic. Now keeps a per-thread copy of the last second it
 * converted; the other functions hold no state.
 */
#include "platform/rtl/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace plat {
namespace {

constexpr std::int32_t kMaxDayNumber = 3'652'059;  // 9999-12-31

// Row 1 is for leap years. Column 0 is padding so that months index from 1; January's 0 ends the
// month search in DayNumberToParts.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// Joins a day and a time of day the way date-time numbers do: before
// 1899-12-30 the time is subtracted.
double Compose(double date, double time) {
  // Day -2 at 18:00 is -2 - 0.75 = -2.75; adding would give -1.25, which reads as 06:00 on the
  // following day.
  return date < 0 ? date - time : date + time;
}

[[noreturn]] void RaiseInvalidDate(int y, int m, int d) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Invalid date: %d-%02d-%02d", y, m, d);
  throw EConvertError(buf);
}

// Peels 400-, 100-, 4- and 1-year blocks off a zero-based day count. Day 693594 gives t = 693593:
// four 400-year blocks, two centuries, 24 four-year blocks and 2 years lead to 1899 with t = 363,
// and 363 - 334 + 1 makes it December 30.
DateParts DayNumberToParts(std::int32_t dayNumber) {
  if (dayNumber < 1 || dayNumber > kMaxDayNumber) throw EConvertError("Invalid date-time value");
  int t = dayNumber - 1;
  int year = 1 + (t / 146097) * 400;
  t %= 146097;
  int i = t / 36524;
  t %= 36524;
  // The last day of a 400-year block divides to 4 because its fourth century is one day longer.
  // For 2000-12-31 t is 146096 before the division, so i goes back to 3 and t to 36524.
  if (i == 4) {
    i = 3;
    t += 36524;
  }
  year += i * 100;
  year += (t / 1461) * 4;
  t %= 1461;
  i = t / 365;
  t %= 365;
  // Likewise for day 366 of a leap year: 1460 / 365 is 4, but the day still belongs to the block's
  // fourth year.
  if (i == 4) {
    i = 3;
    t += 365;
  }
  year += i;
  const int leap = IsLeapYear(year) ? 1 : 0;
  int month = 12;
  while (kDaysBeforeMonth[leap][month] > t) --month;
  return {year, month, t - kDaysBeforeMonth[leap][month] + 1};
}

// Leaves pos after the digits it took, even when it returns false. Surplus digits stay unread for
// the caller's next check to reject. Callers ask for at most 4, so value cannot overflow.
bool ParseDigits(std::string_view s, std::size_t& pos, int minCount, int maxCount, int& value) {
  int n = 0;
  value = 0;
  while (pos < s.size() && n < maxCount && s[pos] >= '0' && s[pos] <= '9') {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  return n >= minCount;
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool ParseTime(std::string_view s, std::size_t& pos, double& time) {
  int h, n, sec = 0, ms = 0;
  if (!ParseDigits(s, pos, 1, 2, h) || !Expect(s, pos, ':') || !ParseDigits(s, pos, 2, 2, n))
    return false;
  if (Expect(s, pos, ':')) {
    if (!ParseDigits(s, pos, 2, 2, sec)) return false;
    if (Expect(s, pos, '.')) {
      const std::size_t start = pos;
      if (!ParseDigits(s, pos, 1, 3, ms)) return false;
      // The digits are a decimal fraction: ".5" reads as 5 and is scaled to 500, ".05" becomes 50.
      for (std::size_t k = pos - start; k < 3; ++k) ms *= 10;
    }
  }
  return TryEncodeTime(h, n, sec, ms, time);
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, double& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  // Counts the completed years with their leap days, then the days of this year. For 1899-12-30,
  // 692770 + 474 - 18 + 4 = 693230, and 334 + 30 more make 693594, so the result is 0.
  const int y = year - 1;
  const int days =
      y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month] + day;
  result = static_cast<double>(days - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The checks above keep the result from 0 to just below 1, so a time cannot spill into the next
  // day; 06:00 is 21,600,000 / 86,400,000 = 0.25.
  result = (hour * 3'600'000.0 + minute * 60'000.0 + second * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

double EncodeDate(int year, int month, int day) {
  double r;
  if (!TryEncodeDate(year, month, day, r)) RaiseInvalidDate(year, month, day);
  return r;
}

double EncodeTime(int hour, int minute, int second, int msec) {
  double r;
  if (!TryEncodeTime(hour, minute, second, msec, r)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Invalid time: %02d:%02d:%02d.%03d", hour, minute, second, msec);
    throw EConvertError(buf);
  }
  return r;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return Compose(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TimeStamp DateTimeToTimeStamp(double dateTime) {
  // Beyond this the day number cannot fit 32 bits anyway.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 2.0e9)
    throw EConvertError("Invalid date-time value");
  // Rounding the whole value, not the fraction alone, lets a time carry into the day: 0.999999999
  // becomes 86,400,000 ms, which is day 1 at midnight. The limit above keeps the product within
  // about 1.7e17, which fits 64 bits.
  const auto ms = static_cast<std::int64_t>(std::nearbyint(dateTime * kMSecsPerDay));
  const std::int64_t days = ms / kMSecsPerDay;  // toward zero: the fraction is the time of day
  const std::int64_t date = kDateDelta + days;
  if (date < std::numeric_limits<std::int32_t>::min() ||
      date > std::numeric_limits<std::int32_t>::max())
    throw EConvertError("Invalid date-time value");
  TimeStamp ts;
  ts.Date = static_cast<std::int32_t>(date);
  // The sign belongs to the day and is dropped from the time: -1.25 is -108,000,000 ms, giving day
  // -1 and 21,600,000 ms.
  ts.Time = static_cast<std::int32_t>((ms < 0 ? -ms : ms) % kMSecsPerDay);
  return ts;
}

double TimeStampToDateTime(const TimeStamp& ts) {
  if (ts.Time < 0 || ts.Time >= kMSecsPerDay) throw EConvertError("Invalid time stamp");
  return Compose(static_cast<double>(ts.Date) - kDateDelta,
                 static_cast<double>(ts.Time) / kMSecsPerDay);
}

std::int32_t DateTimeToDayNumber(double dateTime) {
  return DateTimeToTimeStamp(dateTime).Date;
}

double DayNumberToDateTime(std::int32_t dayNumber) {
  return static_cast<double>(dayNumber) - kDateDelta;
}

std::int32_t DateTimeToMSecsOfDay(double dateTime) {
  return DateTimeToTimeStamp(dateTime).Time;
}

double MSecsOfDayToDateTime(std::int32_t msecs) {
  return static_cast<double>(msecs) / kMSecsPerDay;
}

DateParts DecodeDate(double dateTime) {
  return DayNumberToParts(DateTimeToTimeStamp(dateTime).Date);
}

TimeParts DecodeTime(double dateTime) {
  const std::int32_t t = DateTimeToTimeStamp(dateTime).Time;
  // 45,296,789 ms splits into 12, 34, 56 and 789.
  return {t / 3'600'000, t / 60'000 % 60, t / 1000 % 60, t % 1000};
}

DateTimeParts DecodeDateTime(double dateTime) {
  const TimeStamp ts = DateTimeToTimeStamp(dateTime);
  const DateParts d = DayNumberToParts(ts.Date);
  const std::int32_t t = ts.Time;
  return {d.Year, d.Month, d.Day, t / 3'600'000, t / 60'000 % 60, t / 1000 % 60, t % 1000};
}

void DecodeDate(double dateTime, int& year, int& month, int& day) {
  const DateParts d = DecodeDate(dateTime);
  year = d.Year, month = d.Month, day = d.Day;
}

void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& msec) {
  const TimeParts t = DecodeTime(dateTime);
  hour = t.Hour, minute = t.Minute, second = t.Second, msec = t.MilliSecond;
}

double SQLTimeStampToDateTime(const SQLTimeStamp& ts) {
  // Must come before the field checks, since month 0 would fail them.
  if (ts == SQLTimeStamp{}) return 0.0;
  double date, time;
  if (!TryEncodeDate(ts.Year, ts.Month, ts.Day, date) || ts.Fractions > 999 ||
      !TryEncodeTime(ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions), time)) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Invalid SQL time stamp: %d-%u-%u %u:%u:%u.%u", ts.Year,
                  unsigned{ts.Month}, unsigned{ts.Day}, unsigned{ts.Hour}, unsigned{ts.Minute},
                  unsigned{ts.Second}, static_cast<unsigned>(ts.Fractions));
    throw EConvertError(buf);
  }
  return Compose(date, time);
}

// 0.0 comes out as 1899-12-30, not as the null time stamp, so null does not survive a round trip.
// The casts lose nothing because DecodeDateTime limits the year to 1 through 9999.
SQLTimeStamp DateTimeToSQLTimeStamp(double dateTime) {
  const DateTimeParts p = DecodeDateTime(dateTime);
  SQLTimeStamp ts;
  ts.Year = static_cast<std::int16_t>(p.Year);
  ts.Month = static_cast<std::uint16_t>(p.Month);
  ts.Day = static_cast<std::uint16_t>(p.Day);
  ts.Hour = static_cast<std::uint16_t>(p.Hour);
  ts.Minute = static_cast<std::uint16_t>(p.Minute);
  ts.Second = static_cast<std::uint16_t>(p.Second);
  ts.Fractions = static_cast<std::uint32_t>(p.MilliSecond);
  return ts;
}

int DayOfWeek(double dateTime) {
  const std::int32_t day = DateTimeToDayNumber(dateTime);
  // Day 1 is a Monday and gives 2; day 693594 leaves 6 and gives 7, Saturday. Adding 7 and
  // reducing again brings negative remainders into range: day -1 gives 7.
  return (day % 7 + 7) % 7 + 1;
}

std::string DateTimeToIsoText(double dateTime) {
  const DateTimeParts p = DecodeDateTime(dateTime);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  if (p.Hour || p.Minute || p.Second || p.MilliSecond) {
    n += std::snprintf(buf + n, sizeof buf - n, " %02d:%02d:%02d", p.Hour, p.Minute, p.Second);
    if (p.MilliSecond) std::snprintf(buf + n, sizeof buf - n, ".%03d", p.MilliSecond);
  }
  return buf;
}

bool TryIsoTextToDateTime(std::string_view text, double& result) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::size_t pos = 0;
  double date = 0, time = 0;
  int y, m, d;
  // A valid time has digits, colons and a point but no dash, so a dash in fifth place settles
  // which form to read.
  const bool hasDate = text.size() >= 5 && text[4] == '-';
  if (hasDate) {
    if (!ParseDigits(text, pos, 4, 4, y) || !Expect(text, pos, '-') ||
        !ParseDigits(text, pos, 2, 2, m) || !Expect(text, pos, '-') ||
        !ParseDigits(text, pos, 2, 2, d) || !TryEncodeDate(y, m, d, date))
      return false;
    if (pos < text.size()) {
      if (text[pos] != ' ' && text[pos] != 'T') return false;
      ++pos;
      if (!ParseTime(text, pos, time)) return false;
    }
  } else if (!ParseTime(text, pos, time)) {
    return false;
  }
  // Both forms must use up the whole text, so "10:30x" fails here with result untouched. A time
  // alone keeps date 0: "06:00" gives 0.25.
  if (pos != text.size()) return false;
  result = Compose(date, time);
  return true;
}

double IsoTextToDateTime(std::string_view text) {
  double r;
  if (!TryIsoTextToDateTime(text, r))
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  return r;
}

double Now() {
  // One clock reading serves both the seconds and the milliseconds; two readings could straddle a
  // second and pair the wrong ones.
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The local time of a second is that second's for good: each thread
  // converts a second once. The conversion takes the C library's one
  // time-zone lock, which every log line of every call would wait for.
  thread_local std::time_t lastSecond = -1;
  thread_local std::tm lastTm{};
  if (t != lastSecond) {
    localtime_r(&t, &lastTm);
    lastSecond = t;
  }
  const std::tm& tm = lastTm;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  // The C library counts tm_year from 1900 and tm_mon from 0.
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec, static_cast<int>(ms.count()));
}

}  // namespace plat
