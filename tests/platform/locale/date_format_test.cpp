/*
 * Checks the formatting of date values and the reading of texts back into them, mostly through
 * tables that pair a pattern or text with default or German settings. A value counts days, with
 * the time of day as its fraction; day 0 is 30 December 1899. Both directions take separators,
 * names and field order from the settings, and the last test sends values through formatting and
 * reading to show that they agree.
 */
#include "platform/locale/date_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/rtl/error.h"

namespace {

constexpr double k20210305 = 44260;  // Friday
// 14:07:09.250 as a fraction of a day: 50829.25 of 86400 seconds, about 0.588.
constexpr double kTime140709250 = (14 * 3600 + 7 * 60 + 9 + 0.25) / 86400.0;

// Only the names used by the tests are replaced. Months count from 0 at January and days from 0 at
// Sunday, so March is 2 and Friday is 5. The "/" in the date pattern stands for the date separator
// and comes out as ".".
plat::FormatSettings German() {
  plat::FormatSettings fs;
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  fs.DateSeparator = ".";
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.LongDateFormat = "dddd, d. mmmm yyyy";
  fs.ShortTimeFormat = "hh:nn";
  fs.LongTimeFormat = "hh:nn:ss";
  fs.LongMonthNames[2] = "M\xC3\xA4rz";
  fs.LongDayNames[5] = "Freitag";
  return fs;
}

TEST(FormatDateTime, PatternTable) {
  const plat::FormatSettings en;
  const plat::FormatSettings de = German();
  const double t = k20210305 + kTime140709250;
  // For a negative value the fraction still counts forward from midnight: -1.25 is 06:00 on 29
  // December 1899. In the last row the time rounds up to a full day, and the carry has to turn 29
  // February 2024 into 1 March.
  const struct {
    const char* pattern;
    double v;
    const plat::FormatSettings* fs;
    const char* text;
  } cases[] = {
      {"dd.mm.yyyy", k20210305, &en, "05.03.2021"},
      {"hh:mm:ss:zzz", t, &en, "14:07:09:250"},
      {"d/m/yy", k20210305, &en, "5/3/21"},
      {"d/m/yy", k20210305, &de, "5.3.21"},
      {"ddd dddd mmm mmmm", k20210305, &en, "Fri Friday Mar March"},
      {"dddd, d. mmmm yyyy", k20210305, &de, "Freitag, 5. M\xC3\xA4rz 2021"},
      {"ddddd", k20210305, &en, "3/5/2021"},
      {"dddddd", k20210305, &en, "Friday, March 5, 2021"},
      {"c", k20210305, &en, "3/5/2021"},
      {"", t, &en, "3/5/2021 2:07:09 PM"},
      {"c", t, &de, "05.03.2021 14:07:09"},
      {"t", t, &en, "2:07 PM"},
      {"tt", t, &de, "14:07:09"},
      {"h:nn am/pm", t, &en, "2:07 pm"},
      {"h:nn AM/PM", k20210305, &en, "12:00 AM"},
      {"hh:nn a/p", t, &en, "02:07 p"},
      {"h:n:s z", t, &en, "14:7:9 250"},
      {"HH:MM", t, &en, "14:07"},  // m after an hour means minutes
      {"mm hh mm", t, &en, "03 14 07"},
      {"YYYY-MM-DD", k20210305, &en, "2021-03-05"},
      {"\"day\" d 'of' mmmm", k20210305, &en, "day 5 of March"},
      {"yyyy \"unterminated", k20210305, &en, "2021 unterminated"},
      {"dd/mm/yyyy", -1.25, &en, "29/12/1899"},
      {"hh:nn", -1.25, &en, "06:00"},
      {"yyyy-mm-dd", -693593, &en, "0001-01-01"},
      {"yyyy-mm-dd", 2958465.5, &en, "9999-12-31"},
      {"yyyy-mm-dd hh:nn:ss.zzz", 45351 + 0.99999999999, &en, "2024-03-01 00:00:00.000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::FormatDateTime(c.pattern, c.v, *c.fs), c.text) << c.pattern << " " << c.v;
}

TEST(FormatDateTime, SelfNamingSettingsDoNotRecurseForever) {
  plat::FormatSettings fs;
  // "ddddd" and "c" both insert the short date format, so this setting refers to itself. Only the
  // return without an exception is checked, not the text.
  fs.ShortDateFormat = "ddddd c";
  EXPECT_NO_THROW(plat::FormatDateTime("c", k20210305, fs));
}

TEST(FormatDateTime, OutOfRangeValuesRaise) {
  // -693594 and 2958466 lie one day outside the accepted range, which runs from 0001-01-01 to the
  // end of 9999-12-31.
  for (const double v :
       {std::nan(""), std::numeric_limits<double>::infinity(), -693594.0, 2958466.0, 1e300})
    EXPECT_THROW(plat::FormatDateTime("yyyy", v), plat::EConvertError) << v;
}

TEST(StrToDateTime, ReadingTable) {
  const plat::FormatSettings en;
  const plat::FormatSettings de = German();
  plat::FormatSettings iso;
  iso.ShortDateFormat = "yyyy-mm-dd";
  iso.DateSeparator = "-";
  // The short date format decides the field order: "3/5/2021" is 5 March in the default settings.
  // A bare "10" is refused as neither date nor time, while "10 AM" is a time.
  const struct {
    const char* text;
    const plat::FormatSettings* fs;
    bool ok;
    double v;
  } cases[] = {
      {"3/5/2021", &en, true, k20210305},
      {" 03 / 05 / 2021 ", &en, true, k20210305},
      {"05.03.2021", &de, true, k20210305},
      {"05.03.2021 14:07:09,250", &de, true, k20210305 + kTime140709250},
      {"05.03.2021 14:07:09:250", &de, true, k20210305 + kTime140709250},
      {"2021-03-05", &iso, true, k20210305},
      {"3/5/2021 2:07:09.250 PM", &en, true, k20210305 + kTime140709250},
      {"3/5/2021 12:00 am", &en, true, k20210305},
      {"12:30 PM", &en, true, 0.5 + 30 / 1440.0},
      {"PM 1:00", &en, true, 13 / 24.0},
      {"10 AM", &en, true, 10 / 24.0},
      {"23:59", &en, true, (23 * 60 + 59) / 1440.0},
      {"2/29/2021", &en, false, 0},
      {"13/1/2021", &en, false, 0},
      {"3/5/2021 25:00", &en, false, 0},
      {"13:00 PM", &en, false, 0},
      {"10", &en, false, 0},
      {"3/5/2021x", &en, false, 0},
      {"", &en, false, 0},
      {"3-5-2021", &en, false, 0},
      {"3/5/99999", &en, false, 0},
      {"9999999999/1/1", &en, false, 0},
  };
  for (const auto& c : cases) {
    // Matches no expected value, so a reading that reports success without storing a result fails.
    double v = -99;
    EXPECT_EQ(plat::TryStrToDateTime(c.text, v, *c.fs), c.ok) << c.text;
    if (c.ok) {
      // 1e-9 of a day is under 0.1 ms, so a result off by one millisecond fails.
      EXPECT_NEAR(v, c.v, 1e-9) << c.text;
    }
  }
  EXPECT_THROW(plat::StrToDate("12:30"), plat::EConvertError);
  EXPECT_THROW(plat::StrToTime("3/5/2021"), plat::EConvertError);
  EXPECT_EQ(plat::StrToDate("05.03.2021", de), k20210305);
}

TEST(StrToDateTime, TwoDigitYearsFollowTheWindow) {
  using namespace std::chrono;
  const int now = static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
  plat::FormatSettings de = German();
  // If the year is 2025, `boundary` is 75 and reads as 1975, while `justBefore` is 74 and reads as
  // 2074.
  const int boundary = (now - 50) % 100;  // the oldest two-digit year of this century
  // Adding 99 steps back by one without going negative when `boundary` is 0.
  const int justBefore = (boundary + 99) % 100;
  auto yearOf = [&](int twoDigits) {
    const std::string text = "01.01." + std::to_string(twoDigits);
    return std::stoi(plat::FormatDateTime("yyyy", plat::StrToDate(text, de), de));
  };
  EXPECT_EQ(yearOf(boundary), now - 50);
  EXPECT_EQ(yearOf(justBefore), now + 49);
  // Without a year: this year.
  EXPECT_EQ(std::stoi(plat::FormatDateTime("yyyy", plat::StrToDate("1.2", de))), now);
}

TEST(StrToDateTime, FormattedTextsReadBack) {
  const plat::FormatSettings en;
  // Each value falls on a whole millisecond, so the pattern's three decimals lose nothing.
  for (const double v : {k20210305, k20210305 + kTime140709250, 1.0, 36526.75}) {
    const std::string text = plat::FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", v);
    plat::FormatSettings dmy = en;
    // The reader must expect the day first, as the text was written; the default order would take
    // 05/03 as 3 May.
    dmy.ShortDateFormat = "dd/mm/yyyy";
    EXPECT_NEAR(plat::StrToDateTime(text, dmy), v, 1e-9) << text;
  }
}

}  // namespace
