#pragma once
// Number, money and date conventions used to turn values into text and back.
//
// A default-constructed FormatSettings is the English-style set ('.' decimal,
// ',' thousands, month/day/year): documents that must read alike everywhere
// use it directly. DefaultFormatSettings() is the process-wide set that
// displays use; it is created once and read-only afterwards, so any thread
// may read it.
//
// Date and time formats use this pattern syntax (letters in either case):
//   d dd ddd dddd   day, day with zero, short and long day name
//   ddddd dddddd    the short and the long date format
//   m mm mmm mmmm   month, month with zero, short and long month name
//                   (minutes when they follow an hour)
//   yy yyyy         two- and four-digit year
//   h hh n nn s ss  hour, minute, second (with zero for the doubled forms)
//   z zzz           milliseconds
//   am/pm a/p ampm  12-hour clock with those markers (ampm: the settings' texts)
//   c               short date and long time (time left out at midnight)
//   t tt            the short and the long time format
//   / :             the date and the time separator
//   "..." '...'     literal text

#include <array>
#include <string>

namespace plat {

struct FormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";

  std::string CurrencyString = "$";
  // Placement of the currency string: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  int CurrencyFormat = 0;
  // Negative money, 0 to 15: "($1)" "-$1" "$-1" "$1-" "(1$)" "-1$" "1-$" "1$-"
  // "-1 $" "-$ 1" "1 $-" "$ 1-" "$ -1" "1- $" "($ 1)" "(1 $)".
  int NegCurrFormat = 1;
  int CurrencyDecimals = 2;

  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";

  // January first; Sunday first.
  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

  // A two-digit year is taken in the century that puts it no more than this
  // many years before the current year (window 50 in 2025: 75 is 1975, 74 is 2074).
  int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings of displays.
const FormatSettings& DefaultFormatSettings();

}  // namespace plat
