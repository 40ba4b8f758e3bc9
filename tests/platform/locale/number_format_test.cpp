/*
 * Checks the conversions between doubles and text in both directions: the general form, output
 * shaped by a picture, and parsing. Each has a table whose rows are compared exactly, with English
 * defaults and German separators where the settings matter. The last check joins the directions by
 * parsing what FloatToStr printed.
 */
#include "platform/locale/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/error.h"

namespace {

plat::FormatSettings German() {
  plat::FormatSettings fs;
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  return fs;
}

TEST(FloatToStr, GeneralForm) {
  const double inf = std::numeric_limits<double>::infinity();
  // Fifteen significant digits are kept, so 0.1 + 0.2 prints as 0.3. The exponent form starts at
  // 1e15, which would need a sixteenth digit, and below 0.0001.
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0.25, "0.25"},
      {1e20, "1E20"},
      {0.00001, "1E-5"},
      {0.0001, "0.0001"},
      {-1.5, "-1.5"},
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.5e-300, "2.5E-300"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {inf, "INF"},
      {-inf, "-INF"},
      {std::nan(""), "NAN"},
      {123.456, "123.456"},
      {-1234567.125, "-1234567.125"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::FloatToStr(c.v), c.text) << c.text;
  EXPECT_EQ(plat::FloatToStr(-1.5, German()), "-1,5");
}

TEST(FormatFloat, PictureTable) {
  const plat::FormatSettings en;
  const plat::FormatSettings de = German();
  // Sections split by semicolons serve positive, negative and zero values; a negative section
  // shows no minus of its own, so -5.5 becomes "(5.50)". Rounding works on the stored binary
  // value: 2.5 is exact and goes up to 3, while 9.995 is held slightly below and gives 9.99.
  // Literals keep their place among the digits, as in "12-34".
  const struct {
    const char* picture;
    double v;
    const plat::FormatSettings* fs;
    const char* text;
  } cases[] = {
      {"#,##0.00", 1234.5, &en, "1,234.50"},
      {"#,##0.00", 1234.5, &de, "1.234,50"},
      {"#,##0.00", -1234567.891, &en, "-1,234,567.89"},
      {"#,##0.00", 0, &en, "0.00"},
      {"#,##0.00", 0.004, &en, "0.00"},
      {"#,##0.00", -0.004, &en, "0.00"},  // rounds to zero: no sign
      {"0", 1234.5, &en, "1235"},         // halves round away from zero
      {"0", 2.5, &en, "3"},
      {"0", -2.5, &en, "-3"},
      {"0.00", 2.675, &en, "2.67"},  // held as 2.67499999...
      {"0.00", 9.995, &en, "9.99"},
      {"0.00", 9.9951, &en, "10.00"},
      {"0.000000000000", 0.1, &en, "0.100000000000"},
      {"0", 2.51, &en, "3"},
      {"000000", 42, &en, "000042"},
      {"#.##", 0.5, &en, ".5"},
      {"#.##", 3, &en, "3"},
      {"0.0#", 3.1, &en, "3.1"},
      {"0.0#", 3.146, &en, "3.15"},
      {"#,##0", 1e9, &en, "1,000,000,000"},
      {"0,000", 12, &en, "0,012"},
      {"#,##0.00;(#,##0.00)", -5.5, &en, "(5.50)"},
      {"#,##0.00;(#,##0.00)", 5.5, &en, "5.50"},
      {"#,##0.00;(#,##0.00);\"zero\"", 0, &en, "zero"},
      {"#,##0.00;;\"zero\"", -2, &en, "-2.00"},  // empty negative section: the first one
      {"\"$\"#,##0.00", 12.3, &en, "$12.30"},
      {"'Total: '0", 7, &en, "Total: 7"},
      {"0\" kg\"", 7, &en, "7 kg"},
      {"0 %", 45, &en, "45 %"},
      {"00-00", 1234, &en, "12-34"},
      {"0.00E+00", 1234.5, &en, "1.23E+03"},
      {"0.00E+00", 0.000123, &en, "1.23E-04"},
      {"0.00E-00", 1234.5, &en, "1.23E03"},
      {"0.00e+0", 0, &en, "0.00e+0"},
      {"00.0E+0", 123456, &en, "12.3E+4"},
      {"0.###E+000", -98765, &de, "-9,877E+004"},
      {"", 0.25, &en, "0.25"},
      {"\"unterminated", 5, &en, "unterminated5"},
      {"#,##0.00", std::numeric_limits<double>::infinity(), &en, "INF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::FormatFloat(c.picture, c.v, *c.fs), c.text) << c.picture << " " << c.v;
}

TEST(FormatFloat, HugeValuesKeepEveryDigit) {
  const std::string s = plat::FormatFloat("#,##0", 1e300);
  // 1e300 has 301 integer digits, and a separator before each of the 100 full groups of three
  // leaves one digit in front.
  EXPECT_EQ(s.size(), 301u + 100u);
  EXPECT_EQ(s.substr(0, 6), "1,000,");
}

TEST(StrToFloat, Table) {
  const plat::FormatSettings en;
  const plat::FormatSettings de = German();
  // Blanks are accepted around a number but not inside it, and thousand separators are refused
  // even in German. Too small a value becomes 0, as with 1e-400, while too large a one fails.
  const struct {
    const char* text;
    const plat::FormatSettings* fs;
    bool ok;
    double v;
  } cases[] = {
      {"1.5", &en, true, 1.5},  {" -2.25 ", &en, true, -2.25}, {"+3", &en, true, 3},
      {".5", &en, true, 0.5},   {"5.", &en, true, 5},          {"1e3", &en, true, 1000},
      {"1,5", &de, true, 1.5},  {"2.5E-3", &en, true, 0.0025}, {"1e-400", &en, true, 0},
      {"1,5", &en, false, 0},   {"1.000,5", &de, false, 0},    {"", &en, false, 0},
      {"-", &en, false, 0},     {"1e", &en, false, 0},         {"1e999", &en, false, 0},
      {"abc", &en, false, 0},   {"1.5x", &en, false, 0},       {"INF", &en, false, 0},
      {"1 000", &en, false, 0}, {"0x10", &en, false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -99, so a call that reports success without storing a result is caught.
    double v = -99;
    EXPECT_EQ(plat::TryStrToFloat(c.text, v, *c.fs), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
  EXPECT_THROW(plat::StrToFloat("1,5"), plat::EConvertError);
  // Exact equality holds because the printed text is "0.3"; the sum itself is a slightly different
  // double.
  EXPECT_EQ(plat::StrToFloat(plat::FloatToStr(0.1 + 0.2)), 0.3);
}

}  // namespace
