/*
 * Checks how values become display text: by format kind and pattern, by date and time parts, and
 * through named custom formats. A TplxFormat joins a type format for values with a date path
 * format for parts, and the tests change either through references into it, then read the result
 * from the format itself. Later tests cover its XML form, its change events, the default formats
 * chosen by data type, and the settings store. The custom format registry is shared by the
 * process, so an entry added by one test stays for the others.
 */
#include "engine/cube/base/formats.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/cube/base/default_settings.h"
#include "engine/cube/base/xml.h"
#include "platform/locale/format_settings.h"
#include "tests/engine/cube/test_support.h"

namespace {

// The setters run on a fresh format, so the date path half keeps its defaults.
TplxFormat MakeFormat(TplxFormatKind AKind, const std::string& AFormat,
                      const std::string& ASeparator = ".") {
  TplxFormat f;
  f.TypeFormat().SetKind(AKind);
  f.TypeFormat().SetFormatStr(AFormat);
  f.TypeFormat().SetDecSeparator(ASeparator);
  return f;
}

// Puts the separator it was given into the text, so a test can see which one reached the function:
// 7 with ";" gives "*7;*", although the format is registered with ",".
std::string Stars(const plat::Variant& AValue, const std::string& ASeparator) {
  return "*" + plat::VarToStr(AValue) + ASeparator + "*";
}

struct DataCase {
  const char* name;
  TplxFormatKind kind;
  std::string format;
  std::string separator;
  plat::Variant value;
  std::string expected;
};

// The tests run with the process's default conventions: '.' decimal, ','
// thousands, "$" before money.
TEST(FormatData, TextByKindFormatAndValue) {
  // The expected texts below are written for this separator, so the test stops here if the process
  // uses another one.
  ASSERT_EQ(plat::DefaultFormatSettings().DecimalSeparator, ".");
  plCustomFormats().AddFormat("test.stars", "Stars", Stars, ",");
  // Longer than the 255 characters kept of a boolean text, so the cut shows in the result.
  const std::string longTail(300, 'y');
  const DataCase cases[] = {
      {"null without processor", fkNumeric, "%2.2n", ".", plat::Variant::Null(), ""},
      {"text kind ignores the format", fkText, "%2.2n", ".", 1234.5, "1234.5"},
      {"thousands and decimals", fkNumeric, "%2.2n", ".", 1234.5, "1,234.50"},
      {"own separator replaces only the decimal one", fkNumeric, "%2.2n", ",", 1234.5, "1,234,50"},
      {"separator of two characters is not applied", fkNumeric, "%2.2n", "::", 1234.5, "1,234.50"},
      {"empty numeric format", fkNumeric, "", ".", 42, ""},
      {"integer format rounds first", fkNumeric, "%d", ".", 3.7, "4"},
      {"integer format found after other text", fkNumeric, "n=%5d", ".", 12, "n=   12"},
      {"hex is no integer format", fkNumeric, "%x", ".", 255, "255"},
      {"picture", fkNumeric, "#,##0.00", ".", 1234.5, "1,234.50"},
      {"general of an integer", fkNumeric, "%g", ".", std::int32_t{42}, "42"},
      {"money", fkNumeric, "%2.2m", ".", 3.5, "$3.50"},
      {"single-byte text is shown as it is", fkNumeric, "%2.2n", ".",
       plat::Variant::AnsiString("12"), "12"},
      {"wide text is formatted", fkNumeric, "%2.2n", ".", "12.5", "12.50"},
      {"wide text that is no number", fkNumeric, "%2.2n", ".", "abc", "abc"},
      {"date pattern", fkDateTime, "yyyy-mm-dd", ".", plat::Variant::Date(43831.25), "2020-01-01"},
      {"date pattern on text", fkDateTime, "yyyy-mm-dd", ".", "soon", "soon"},
      {"boolean true", fkBoolean, "No,Yes", ".", true, "Yes"},
      {"boolean false", fkBoolean, "No,Yes", ".", false, "No"},
      {"default boolean", fkBoolean, "False,True", ".", true, "True"},
      {"boolean without comma, true", fkBoolean, "Yes", ".", true, "Yes"},
      {"boolean without comma, false", fkBoolean, "Yes", ".", false, ""},
      {"boolean true text is cut at 255", fkBoolean, "n," + longTail, ".", true,
       std::string(255, 'y')},
      {"custom", fkCustom, "test.stars", ";", 7, "*7;*"},
      {"custom name is exact", fkCustom, "TEST.STARS", ";", 7, "7"},
      {"custom not registered", fkCustom, "test.none", ".", 7, "7"},
  };
  for (const auto& c : cases) {
    const TplxFormat f = MakeFormat(c.kind, c.format, c.separator);
    // The separator is replaced after formatting and only in the decimal place: 1234.5 with ","
    // becomes "1,234,50", its thousands comma untouched. A separator of two characters is ignored.
    // A boolean pattern without a comma serves as the text for true and leaves false empty.
    EXPECT_EQ(f.FormatData(c.value), c.expected) << c.name;
  }
}

TEST(FormatData, NullShowsTheProcessorsNullCaption) {
  plx_test::FakeOwner owner;
  owner.nullCaption = "(none)";
  const auto processor = plx_test::MakeProcessor(pldt_Integer, &owner);
  const TplxFormat f = MakeFormat(fkNumeric, "%d");
  processor->SetDisplayFormat(f);
  const TplxUValuePtr null = plNewHeapUValue(*processor, TplxRawValue());
  // The owner has to know which value is its null, and that value exists only after the processor
  // has made it.
  owner.nullValue = null.get();
  EXPECT_EQ(processor->GetCaption(null.get()), "(none)");
  // The same format used directly has no processor to ask for a caption, so null gives empty text.
  EXPECT_EQ(f.FormatData(plat::Variant::Null()), "");  // outside a field
}

struct PartCase {
  TplxDateType type;
  std::uint16_t value;
  // Selects the ISO day numbering, where 1 is Monday; otherwise 1 is Sunday.
  bool iso;
  std::string expected;
};

TEST(FormatDatePath, CaptionsOfDateParts) {
  const TplxFormat f;  // defaults: long names, system quarter and week captions
  // Week values carry their year in the hundreds. 53 lies below 100 and belongs to the previous
  // year, 101 and 153 are weeks 1 and 53 of the year itself (the value less 100), and 200 is the
  // first week of the next year.
  const PartCase cases[] = {
      {odt_Month, 1, false, "January"},
      {odt_Month, 12, false, "December"},
      {odt_DayOfWeek, 1, false, "Sunday"},
      {odt_DayOfWeek, 1, true, "Monday"},
      {odt_DayOfWeek, 7, true, "Sunday"},
      {odt_Quarter, 2, false, "Quarter 2"},
      {odt_WeekNumber, 53, false, "53 (Prev Year)"},
      {odt_WeekNumber, 101, false, "1"},
      {odt_WeekNumber, 153, false, "53"},
      {odt_WeekNumber, 200, false, "1 (Next Year)"},
      {odt_Year, 2024, false, "2024"},
      {odt_Day, 5, false, "5"},
      {odt_DayOfYear, 366, false, "366"},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so the ISO flag of one case does not carry over to the next.
    TplxDateTimeConsts consts;
    consts.DayOfWeekISO8601 = c.iso;
    EXPECT_EQ(f.FormatDatePath(c.value, c.type, consts), c.expected)
        << int(c.type) << " " << c.value;
  }
  EXPECT_EQ(f.FormatTimePath(7, ott_Hour), "7");
}

TEST(FormatDatePath, ShortAndCustomSettings) {
  TplxFormat f;
  // A reference into f, so each setter below changes what f prints.
  TplxDatePathFormat& d = f.DatePathFormat();
  d.SetMonthDisplayFormat(mdf_Short);
  d.SetWeekDayDisplayFormat(wddf_Short);
  const TplxDateTimeConsts iso{true, false};
  EXPECT_EQ(f.FormatDatePath(12, odt_Month, {}), "Dec");
  // Day 3 is Wednesday only when counting from Monday; counted from Sunday it would be Tuesday.
  EXPECT_EQ(f.FormatDatePath(3, odt_DayOfWeek, iso), "Wed");
  // Formats are not bound to a date part field: custom names have no source.
  d.SetMonthDisplayFormat(mdf_Custom);
  d.SetWeekDayDisplayFormat(wddf_Custom);
  d.SetQuarterDisplayFormat(qdf_Custom);
  d.SetWeekNumberDisplayFormat(wndf_Custom);
  for (auto type : {odt_Month, odt_DayOfWeek, odt_Quarter, odt_WeekNumber})
    EXPECT_EQ(f.FormatDatePath(1, type, {}), "Custom format not assigned") << int(type);
}

TEST(FormatXML, AttributesInOrderAndReadBack) {
  TplxXMLItem item;
  TplxFormat f = MakeFormat(fkNumeric, "%2.2n", ",");
  f.DatePathFormat().SetMonthDisplayFormat(mdf_Short);
  f.ToXML(item);
  // Pins the attribute names and their order, with the type format first and the month last.
  // Enumerations are stored by name, so renaming a value would break settings already saved.
  EXPECT_EQ(item.Text(),
            "decimal_separator=\",\" format_str=\"%2.2n\" kind=\"fkNumeric\" "
            "QuarterDisplayFormat=\"qdf_System\" WeekDayDisplayFormat=\"wddf_Long\" "
            "WeekNumberDisplayFormat=\"wndf_System\" MonthDisplayFormat=\"mdf_Short\"");
  TplxFormat g;
  int changes = 0;
  g.SetOnChange([&](TplxFormat* sender) {
    EXPECT_EQ(sender, &g);
    ++changes;
  });
  // Reading all the attributes fires one event for the whole format, not one for each value set.
  g.FromXML(item);
  EXPECT_TRUE(g.Equal(&f));
  EXPECT_EQ(changes, 1);
  g.FromXML(item);  // fires even when nothing changed
  EXPECT_EQ(changes, 2);
}

// Reading does not fall back to the defaults: an attribute that is missing or has an unknown name
// overwrites what the fresh format held.
TEST(FormatXML, MissingOrUnknownNamesGiveNoValidValue) {
  TplxXMLItem item;
  item.SetProp("format_str", "%d");
  item.SetProp("kind", "fkSomething");
  item.SetProp("MonthDisplayFormat", "mdf_Long");
  TplxFormat f;
  f.FromXML(item);
  // A numeric kind would have rounded 3.7 to "4" with this pattern.
  EXPECT_EQ(f.FormatData(3.7), "3.7");  // no valid kind: plain text
  EXPECT_EQ(f.TypeFormat().DecSeparator(), "");
  EXPECT_EQ(f.FormatDatePath(2, odt_Month, {}), "February");
  // The quarter attribute is absent, so no caption style applies and the text is empty, unlike the
  // month, whose name was given.
  EXPECT_EQ(f.FormatDatePath(2, odt_Quarter, {}), "");
  EXPECT_EQ(f.FormatDatePath(2, odt_DayOfWeek, {}), "");
}

TEST(Format, ChangesNotifyOnlyWhenValuesDiffer) {
  TplxFormat f;
  int changes = 0;
  f.SetOnChange([&](TplxFormat*) { ++changes; });
  // Setting a value that is already there must stay silent, or listeners would redraw for nothing.
  f.TypeFormat().SetKind(fkText);  // already text
  f.DatePathFormat().SetMonthDisplayFormat(mdf_Long);
  EXPECT_EQ(changes, 0);
  f.TypeFormat().SetFormatStr("%d");
  f.DatePathFormat().SetQuarterDisplayFormat(qdf_Custom);
  EXPECT_EQ(changes, 2);
  const TplxFormat copy(f);
  // Assigning differs from the setters: the values are equal here, yet the type part and the date
  // path part fire once each, taking the count from 2 to 4.
  f.Assign(copy);  // each part fires on assignment
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(copy.Equal(&f));
  // Comparing with null is allowed and means not equal.
  EXPECT_FALSE(copy.Equal(nullptr));
}

TEST(DefaultFormat, DefaultsAndFormatByType) {
  const TplxDefaultFormat d;
  const plat::FormatSettings& fs = plat::DefaultFormatSettings();
  EXPECT_EQ(d.DateFormat().FormatStr(), fs.ShortDateFormat);
  // The date and time default uses the short date pattern alone, with no time in it.
  EXPECT_EQ(d.DateTimeFormat().FormatStr(), fs.ShortDateFormat);
  EXPECT_EQ(d.TimeFormat().FormatStr(), fs.ShortTimeFormat);
  EXPECT_EQ(d.FloatFormat().FormatStr(), "%2.2n");
  EXPECT_EQ(d.CurrencyFormat().FormatStr(), "%2.2m");
  EXPECT_EQ(d.IntegerFormat().FormatStr(), "%g");
  EXPECT_EQ(d.BooleanFormat().FormatStr(), "False,True");
  EXPECT_EQ(d.BooleanFormat().Kind(), fkBoolean);
  EXPECT_EQ(d.TextFormat().Kind(), fkText);
  EXPECT_EQ(d.PercentFormat().Kind(), fkNumeric);
  EXPECT_EQ(d.PercentFormat().DecSeparator(), fs.DecimalSeparator);

  // The rows hold addresses, not values, because several defaults could compare equal. A match
  // proves that the lookup returns the very object the accessor gives, so a change made through
  // the accessor reaches every type mapped to it.
  struct {
    TplxDataType type;
    const TplxTypeFormat* expected;
  } const cases[] = {
      {pldt_Integer, &d.IntegerFormat()},
      {pldt_Byte, &d.IntegerFormat()},
      {pldt_Word, &d.IntegerFormat()},
      {pldt_SmallInteger, &d.IntegerFormat()},
      {pldt_LargeInteger, &d.IntegerFormat()},
      {pldt_DateTime, &d.DateTimeFormat()},
      {pldt_Date, &d.DateFormat()},
      {pldt_Time, &d.TimeFormat()},
      {pldt_Double, &d.FloatFormat()},
      {pldt_BCD, &d.FloatFormat()},
      {pldt_Boolean, &d.BooleanFormat()},
      {pldt_Currency, &d.CurrencyFormat()},
      {pldt_TimeStamp, &d.TextFormat()},
      {pldt_Single, &d.TextFormat()},
      {pldt_ShortInteger, &d.TextFormat()},
      {pldt_String, &d.TextFormat()},
      {pldt_WideString, &d.TextFormat()},
      {pldt_Error, &d.TextFormat()},
      {pldt_NotImplemented, &d.TextFormat()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(&d.DefaultFormatByType(c.type)->TypeFormat(), c.expected) << int(c.type);
  // Shows that a looked-up format can be used directly: "False,True" lists the text for false
  // first.
  EXPECT_EQ(d.DefaultFormatByType(pldt_Boolean)->FormatData(true), "True");
  EXPECT_EQ(d.DefaultFormatByType(pldt_Boolean)->FormatData(false), "False");
}

TEST(DefaultFormat, OneSharedDatePartFormatAndIndependentCopies) {
  TplxDefaultFormat d;
  // Set once on the default format and seen through every type looked up: both the double and the
  // date format below report the short month.
  d.DatePathFormat().SetMonthDisplayFormat(mdf_Short);
  EXPECT_EQ(d.DefaultFormatByType(pldt_Double)->DatePathFormat().MonthDisplayFormat(), mdf_Short);
  EXPECT_EQ(d.DefaultFormatByType(pldt_Date)->FormatDatePath(1, odt_Month, {}), "Jan");
  TplxDefaultFormat copy(d);
  // The copy has its own parts, so neither this change nor the new float pattern may show in d.
  copy.DatePathFormat().SetMonthDisplayFormat(mdf_Long);
  copy.FloatFormat().SetFormatStr("%2.4n");
  EXPECT_EQ(d.DatePathFormat().MonthDisplayFormat(), mdf_Short);
  EXPECT_EQ(d.FloatFormat().FormatStr(), "%2.2n");
  // Returns an object already in use to its defaults, here from the short month back to the long
  // one.
  d.SetDefaults();
  EXPECT_EQ(d.DatePathFormat().MonthDisplayFormat(), mdf_Long);
}

TEST(DefaultSettingsStore, StartsWithTheDefaults) {
  const TplxDefaultSettingsStore& s = plDefaultSettingsStore();
  // Each call returns the same store, so a change made to it would be seen by all later users in
  // the process.
  EXPECT_EQ(&s, &plDefaultSettingsStore());
  EXPECT_EQ(s.RowHeight(), 18);
  EXPECT_EQ(s.ColWidth(), 100);
  EXPECT_EQ(s.SliceSettings().XAxisSettings().GrandTotalPosition(), pltp_Before);
  EXPECT_EQ(s.SliceSettings().YAxisSettings().ShowTotalAs(), sta_AsTotal);
  EXPECT_EQ(s.SliceSettings().AxisFieldSettings().SortDirection(), plsd_Asc);
  EXPECT_EQ(s.Format().IntegerFormat().FormatStr(), "%g");
  // A copy taken from the store is the caller's own.
  TplxDefaultFormat mine(s.Format());
  mine.IntegerFormat().SetFormatStr("%d");
  EXPECT_EQ(s.Format().IntegerFormat().FormatStr(), "%g");
}

TEST(CustomFormats, AddReplacesByExactName) {
  TplxCustomFormats reg;
  const int a = reg.AddFormat("Upper", "Upper case", Stars, ".");
  // Names differ by case, so this is a second entry and not a replacement.
  const int b = reg.AddFormat("upper", "Lower name", Stars, ".");
  EXPECT_NE(a, b);
  // Adding under an existing name keeps its index and replaces caption, function and separator, so
  // an index held by a caller stays valid and gives the new behaviour.
  const int again = reg.AddFormat(
      "Upper", "Replaced", [](const plat::Variant&, const std::string&) { return "new"; }, ",");
  EXPECT_EQ(again, a);
  EXPECT_EQ(reg.Count(), 2);
  EXPECT_EQ(reg.FindFormat("Upper"), a);
  // A lookup that fails gives -1 and does not throw.
  EXPECT_EQ(reg.FindFormat("UPPER"), -1);
  EXPECT_EQ(reg.Format(a).Caption(), "Replaced");
  EXPECT_EQ(reg.Format(a).DecSeparator(), ",");
  EXPECT_EQ(reg.Format(a).FormatData(1, "."), "new");
  // With two entries the valid indexes are 0 and 1, so 2 is the first one out of range, and access
  // by index throws.
  EXPECT_THROW(reg.Format(2), plat::EListError);
}

}  // namespace
