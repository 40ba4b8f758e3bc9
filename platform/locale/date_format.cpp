/*
 * Turns date-time numbers into text by a pattern and reads them back from text. Writing splits the
 * number into Parts once, then walks the pattern letter by letter, recursing where a letter stands
 * for a format from the settings. Reading moves one Scanner along the text: the scan functions
 * take what they recognise and step back over a part that does not fit, and Finish then demands
 * that nothing but blanks is left. The Try functions report failure as false, and the StrTo
 * functions turn that into EConvertError.
 */
#include "platform/locale/date_format.h"

#include <chrono>
#include <string>

#include "platform/locale/collation.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/error.h"

namespace plat {
namespace {

struct Parts {
  int year, month, day, hour, minute, second, msec;
  int dayOfWeek;  // 0 = Sunday
  bool midnight;
};

// Raises EConvertError for NaN, infinities and dates outside the years 1 to 9999.
Parts Decode(double v) {
  const DateTimeParts d = DecodeDateTime(v);
  Parts p;
  p.year = d.Year;
  p.month = d.Month;
  p.day = d.Day;
  p.hour = d.Hour;
  p.minute = d.Minute;
  p.second = d.Second;
  p.msec = d.MilliSecond;
  p.midnight = d.Hour == 0 && d.Minute == 0 && d.Second == 0 && d.MilliSecond == 0;
  // The weekday is taken from the date alone, without its time. Subtracting 1 makes it an index
  // from 0 for the day name arrays.
  p.dayOfWeek = DayOfWeek(EncodeDate(d.Year, d.Month, d.Day)) - 1;
  return p;
}

// A date and a time of day as one number: before 1899-12-30 the time is subtracted.
double Compose(double date, double time) {
  return date < 0 ? date - time : date + time;
}

// The year in UTC, as system_clock carries no time zone.
int CurrentYear() {
  using namespace std::chrono;
  return static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
}

char Upper(char c) {
  return UpperAscii(c);
}

// Needs i <= s.size(), because the unsigned subtraction would wrap otherwise. Letter case is
// ignored for ASCII only.
bool StartsNoCase(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Upper(s[i + k]) != Upper(word[k])) return false;
  return true;
}

// Pads with zeros but never cuts: 7 at width 2 gives "07", 123 at width 2 stays "123".
void Number(std::string& out, int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  out += s;
}

// True when the pattern (outside quotes) asks for a 12-hour clock.
bool TwelveHour(std::string_view f) {
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '"' || f[i] == '\'') {
      const auto end = f.find(f[i], i + 1);
      // An unclosed quote makes the rest of the pattern literal, so no marker can follow.
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") ||
               StartsNoCase(f, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// Nested formats (c, ddddd, t) come from the settings; a settings format that
// names itself stops at this depth instead of recursing without end.
constexpr int kMaxDepth = 3;

void FormatInto(std::string& out, std::string_view f, const Parts& p, const FormatSettings& fs,
                int depth) {
  if (depth > kMaxDepth) return;
  // Looked up before the loop because the marker usually stands after the hour it affects. Each
  // nested format is examined on its own, so a marker in the outer pattern does not change the
  // hours of an inner one.
  const bool twelve = TwelveHour(f);
  char last = 0;  // previous date-time letter: 'H' makes "m" mean minutes
  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    const char u = Upper(c);
    // Counts the repeats of the current letter, ignoring case, and moves i past them. Every branch
    // of the switch must advance i, through this or by itself, or the loop would not end.
    auto run = [&] {
      std::size_t n = 1;
      while (i + n < f.size() && Upper(f[i + n]) == u) ++n;
      i += n;
      return static_cast<int>(n);
    };
    switch (u) {
      case '"':
      case '\'': {
        const auto end = f.find(c, i + 1);
        // Without a closing quote the literal runs to the end of the pattern.
        const std::size_t stop = end == std::string_view::npos ? f.size() : end;
        out.append(f.substr(i + 1, stop - i - 1));
        i = end == std::string_view::npos ? f.size() : end + 1;
        continue;
      }
      case 'D': {
        const int n = run();
        if (n <= 2)
          Number(out, p.day, n);
        else if (n == 3)
          out += fs.ShortDayNames[static_cast<std::size_t>(p.dayOfWeek)];
        else if (n == 4)
          out += fs.LongDayNames[static_cast<std::size_t>(p.dayOfWeek)];
        else if (n == 5)
          FormatInto(out, fs.ShortDateFormat, p, fs, depth + 1);
        else
          FormatInto(out, fs.LongDateFormat, p, fs, depth + 1);
        break;
      }
      case 'M': {
        const int n = run();
        if (last == 'H' && n <= 2)
          Number(out, p.minute, n);
        else if (n <= 2)
          Number(out, p.month, n);
        else if (n == 3)
          out += fs.ShortMonthNames[static_cast<std::size_t>(p.month - 1)];
        else
          out += fs.LongMonthNames[static_cast<std::size_t>(p.month - 1)];
        break;
      }
      case 'Y': {
        const int n = run();
        // Year 2005 gives "05" for one or two letters and "2005" for three or more.
        if (n <= 2)
          Number(out, p.year % 100, 2);
        else
          Number(out, p.year, 4);
        break;
      }
      case 'H': {
        const int n = run();
        int h = p.hour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        Number(out, h, n >= 2 ? 2 : 1);
        break;
      }
      case 'N':
        Number(out, p.minute, run() >= 2 ? 2 : 1);
        break;
      case 'S':
        Number(out, p.second, run() >= 2 ? 2 : 1);
        break;
      case 'Z': {
        const int n = run();
        // The letters set the least width of the millisecond count, not a fraction: 7 ms is "7",
        // "07" or "007".
        Number(out, p.msec, n >= 3 ? 3 : n);
        break;
      }
      case 'T': {
        const int n = run();
        FormatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
        break;
      }
      case 'C':
        ++i;
        FormatInto(out, fs.ShortDateFormat, p, fs, depth + 1);
        if (!p.midnight) {
          out += ' ';
          FormatInto(out, fs.LongTimeFormat, p, fs, depth + 1);
        }
        break;
      case 'A':
        if (StartsNoCase(f, i, "am/pm")) {
          // The marker is copied from the pattern and so keeps its letter case: "AM/PM" at 15:00
          // gives "PM", "am/pm" gives "pm". Only "ampm" uses the strings of the settings.
          out.append(f.substr(p.hour >= 12 ? i + 3 : i, 2));
          i += 5;
        } else if (StartsNoCase(f, i, "a/p")) {
          out.push_back(f[p.hour >= 12 ? i + 2 : i]);
          i += 3;
        } else if (StartsNoCase(f, i, "ampm")) {
          out += p.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
          i += 4;
        } else {
          out.push_back(c);
          ++i;
        }
        break;
      case '/':
        out += fs.DateSeparator;
        ++i;
        break;
      case ':':
        out += fs.TimeSeparator;
        ++i;
        break;
      default:
        out.push_back(c);
        ++i;
        break;
    }
    // Separators and literals leave last alone, so the colon in "hh:mm" does not hide the hour. In
    // "mm/dd hh:mm" the first "mm" is the month and the second the minutes.
    if (u == 'D' || u == 'M' || u == 'Y' || u == 'H' || u == 'N' || u == 'S' || u == 'Z') last = u;
  }
}

// Reading ------------------------------------------------------------------

struct Scanner {
  std::string_view s;
  std::size_t i = 0;

  void Blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool AtEnd() const { return i >= s.size(); }
  // A decimal number of at most 9 digits; `digits` gets its length.
  bool Num(int& v, int& digits) {
    std::size_t k = i;
    v = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9' && k - i < 9) v = v * 10 + (s[k++] - '0');
    // Nine digits always fit an int. A longer run is refused whole rather than split into two
    // numbers. By then v is already overwritten, so callers must not use it after a failure.
    if (k < s.size() && s[k] >= '0' && s[k] <= '9') return false;  // too long
    digits = static_cast<int>(k - i);
    if (digits == 0) return false;
    i = k;
    return true;
  }
  bool Text(std::string_view t) {
    // An empty separator from the settings matches nothing, so numbers are never joined without
    // one.
    if (t.empty() || s.substr(i, t.size()) != t) return false;
    i += t.size();
    return true;
  }
  // Case-insensitive marker, whole word.
  bool Marker(std::string_view t) {
    if (t.empty() || s.size() - i < t.size()) return false;
    if (FoldCase(s.substr(i, t.size())) != FoldCase(t)) return false;
    i += t.size();
    return true;
  }
};

enum class Order { MDY, DMY, YMD };

// The first D, M or Y outside quotes decides: "dd.mm.yyyy" is DMY, "yyyy-mm-dd" is YMD. Without
// such a letter the order is MDY.
Order DateOrder(std::string_view shortDate) {
  for (std::size_t i = 0; i < shortDate.size(); ++i) {
    const char c = shortDate[i];
    if (c == '"' || c == '\'') {
      const auto end = shortDate.find(c, i + 1);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    switch (Upper(c)) {
      case 'D':
        return Order::DMY;
      case 'Y':
        return Order::YMD;
      case 'M':
        return Order::MDY;
      default:
        break;
    }
  }
  return Order::MDY;
}

bool ScanDate(Scanner& sc, double& out, const FormatSettings& fs) {
  sc.Blanks();
  int n[3], digits[3];
  int count = 0;
  if (!sc.Num(n[0], digits[0])) return false;
  count = 1;
  while (count < 3) {
    const std::size_t save = sc.i;
    sc.Blanks();
    if (!sc.Text(fs.DateSeparator)) {
      // Steps back to just after the last number; what follows may be a time, as in "1/2 10:30".
      sc.i = save;
      break;
    }
    sc.Blanks();
    if (!sc.Num(n[count], digits[count])) return false;
    ++count;
  }
  if (count < 2) return false;
  int y, m, d, yearDigits;
  const Order order = DateOrder(fs.ShortDateFormat);
  if (count == 2) {
    y = CurrentYear();
    // Keeps the current year out of the century window below. With two numbers, YMD reads month
    // then day, like MDY.
    yearDigits = 4;
    if (order == Order::DMY)
      d = n[0], m = n[1];
    else
      m = n[0], d = n[1];
  } else {
    switch (order) {
      case Order::DMY:
        d = n[0], m = n[1], y = n[2], yearDigits = digits[2];
        break;
      case Order::YMD:
        y = n[0], m = n[1], d = n[2], yearDigits = digits[0];
        break;
      default:
        m = n[0], d = n[1], y = n[2], yearDigits = digits[2];
        break;
    }
  }
  if (yearDigits <= 2) {
    // In 2030 with a window of 50 the threshold is 1980: 85 becomes 1985, while 75 becomes 1975,
    // falls below it and moves to 2075. With a window of 0 the year stays in the current century.
    // The digits typed count, not the value, so "0085" remains the year 85.
    const int threshold = CurrentYear() - fs.TwoDigitYearCenturyWindow;
    y += threshold / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < threshold) y += 100;
  }
  return TryEncodeDate(y, m, d, out);
}

bool ScanMarker(Scanner& sc, const FormatSettings& fs, int& pm) {
  if (sc.Marker(fs.TimeAMString) || sc.Marker("AM")) {
    pm = 0;
    return true;
  }
  if (sc.Marker(fs.TimePMString) || sc.Marker("PM")) {
    pm = 1;
    return true;
  }
  return false;
}

bool ScanTime(Scanner& sc, double& out, const FormatSettings& fs) {
  sc.Blanks();
  int pm = -1;  // no marker
  if (ScanMarker(sc, fs, pm)) sc.Blanks();
  int h = 0, n = 0, s = 0, ms = 0, digits;
  if (!sc.Num(h, digits)) return false;
  bool minutes = false;
  // save marks the end of the last complete part. A separator without a usable number after it is
  // handed back, so "10:30:" stops after the minutes and Finish rejects the leftover colon.
  std::size_t save = sc.i;
  if (sc.Text(fs.TimeSeparator) && sc.Num(n, digits)) {
    minutes = true;
    save = sc.i;
    if (sc.Text(fs.TimeSeparator) && sc.Num(s, digits)) {
      save = sc.i;
      if ((sc.Text(fs.DecimalSeparator) || sc.Text(fs.TimeSeparator)) && sc.Num(ms, digits) &&
          digits <= 3) {
        save = sc.i;
      } else {
        ms = 0;
      }
    } else {
      s = 0;
    }
  }
  sc.i = save;
  if (pm < 0) {
    const std::size_t before = sc.i;
    sc.Blanks();
    if (!ScanMarker(sc, fs, pm)) sc.i = before;
  }
  // A bare number is a time only with a marker: "10 PM" is read, "10" is not.
  if (!minutes && pm < 0) return false;
  if (pm >= 0) {
    // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, 1 PM becomes 13.
    if (h < 1 || h > 12) return false;
    if (pm == 1 && h < 12) h += 12;
    if (pm == 0 && h == 12) h = 0;
  }
  return TryEncodeTime(h, n, s, ms, out);
}

bool Finish(Scanner& sc) {
  sc.Blanks();
  return sc.AtEnd();
}

// Being noreturn, it lets the StrTo functions leave v unset: they read it only after a successful
// scan.
[[noreturn]] void Fail(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, double dateTime, const FormatSettings& fs) {
  const Parts p = Decode(dateTime);
  std::string out;
  FormatInto(out, pattern.empty() ? std::string_view("c") : pattern, p, fs, 0);
  return out;
}

// As in the other Try functions, value is written only on success.
bool TryStrToDate(std::string_view text, double& value, const FormatSettings& fs) {
  Scanner sc{text};
  double d;
  if (!ScanDate(sc, d, fs) || !Finish(sc)) return false;
  value = d;
  return true;
}

bool TryStrToTime(std::string_view text, double& value, const FormatSettings& fs) {
  Scanner sc{text};
  double t;
  if (!ScanTime(sc, t, fs) || !Finish(sc)) return false;
  value = t;
  return true;
}

// Tries a date first and, if text remains, a time from where the date ended. If that fails, the
// whole text is read again as a time: "12:30" with "/" as date separator yields one number, which
// is no date.
bool TryStrToDateTime(std::string_view text, double& value, const FormatSettings& fs) {
  Scanner sc{text};
  double d = 0, t = 0;
  if (ScanDate(sc, d, fs)) {
    if (Finish(sc)) {
      value = d;
      return true;
    }
    if (ScanTime(sc, t, fs) && Finish(sc)) {
      value = Compose(d, t);
      return true;
    }
  }
  return TryStrToTime(text, value, fs);
}

double StrToDate(std::string_view text, const FormatSettings& fs) {
  double v;
  if (!TryStrToDate(text, v, fs)) Fail(text, "date");
  return v;
}

double StrToTime(std::string_view text, const FormatSettings& fs) {
  double v;
  if (!TryStrToTime(text, v, fs)) Fail(text, "time");
  return v;
}

double StrToDateTime(std::string_view text, const FormatSettings& fs) {
  double v;
  if (!TryStrToDateTime(text, v, fs)) Fail(text, "date and time");
  return v;
}

}  // namespace plat
