/*
 * Runs plat::Format over patterns, Variant arguments and format settings and compares the exact
 * text or the error raised. ConversionTable passes the settings explicitly, while the other tests
 * leave them out. Bad patterns are checked for the exception type alone, and a separate test fixes
 * the wording of two messages.
 */
#include "platform/locale/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/error.h"

namespace {

using plat::Variant;

plat::FormatSettings German() {
  plat::FormatSettings fs;
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  fs.CurrencyString = "\xE2\x82\xAC";  // €
  // Puts the symbol after the amount with a blank between, as in the row that turns 5.0 into "5
  // €".
  fs.CurrencyFormat = 3;
  // For negative amounts: minus sign, amount, blank, symbol, as in "-1,23 €".
  fs.NegCurrFormat = 8;
  return fs;
}

struct Case {
  const char* pattern;
  std::vector<Variant> args;
  // Borrowed: the settings must outlive the table, so the test declares them first.
  const plat::FormatSettings* fs;
  const char* text;
};

TEST(Format, ConversionTable) {
  const plat::FormatSettings en;
  const plat::FormatSettings de = German();
  // The argument's own type sets how %u wraps: -1 gives 4294967295 from 32 bits but
  // 18446744073709551615 from 64. Currency{-12345} prints as -1,23 because it counts
  // ten-thousandths. An explicit index also moves the position for what follows, so "%1:s %0:s %s"
  // ends by taking argument 1 again. Stars take their arguments before the value: 6, 1 and 2.25
  // give "2.3" padded to six.
  const Case cases[] = {
      {"%d", {Variant(std::int32_t{42})}, &en, "42"},
      {"%5d|%-5d|%.3d",
       {Variant(std::int32_t{-7}), Variant(std::int32_t{7}), Variant(std::int32_t{-7})},
       &en,
       "   -7|7    |-007"},
      {"%d", {Variant(std::numeric_limits<std::int64_t>::min())}, &en, "-9223372036854775808"},
      {"%u", {Variant(std::int32_t{-1})}, &en, "4294967295"},
      {"%u", {Variant(std::int64_t{-1})}, &en, "18446744073709551615"},
      {"%x %.4X", {Variant(std::int32_t{255}), Variant(std::uint8_t{10})}, &en, "FF 000A"},
      {"%x", {Variant(std::int32_t{-1})}, &en, "FFFFFFFF"},
      {"%p", {Variant(std::int32_t{255})}, &en, "00000000000000FF"},
      {"%f", {Variant(1234.5)}, &en, "1234.50"},
      {"%.0f|%.3f", {Variant(2.5), Variant(-0.0004)}, &en, "3|0.000"},
      {"%f", {Variant(1234.5)}, &de, "1234,50"},
      {"%2.2n", {Variant(1234.5)}, &en, "1,234.50"},
      {"%2.2n", {Variant(-1234567.5)}, &de, "-1.234.567,50"},
      {"%.0n", {Variant(999.5)}, &en, "1,000"},
      {"%2.2m", {Variant(1234.5)}, &en, "$1,234.50"},
      {"%m", {Variant(-1234.5)}, &en, "-$1,234.50"},
      {"%m", {Variant(plat::Currency{-12345})}, &de, "-1,23 \xE2\x82\xAC"},
      {"%.0m", {Variant(5.0)}, &de, "5 \xE2\x82\xAC"},
      {"%g", {Variant(1234.0)}, &en, "1234"},
      {"%g|%g", {Variant(0.1 + 0.2), Variant(1e20)}, &en, "0.3|1E20"},
      {"%.3g", {Variant(3.14159)}, &de, "3,14"},
      {"%e", {Variant(1234.5)}, &en, "1.23450000000000E+003"},
      {"%.3e", {Variant(-0.000123456)}, &en, "-1.23E-004"},
      {"%10.2f|", {Variant(3.14159f)}, &en, "      3.14|"},
      {"%f", {Variant::Date(1.5)}, &en, "1.50"},
      {"%s and %s", {Variant("a"), Variant::OleStr("b")}, &en, "a and b"},
      {"[%6s][%-6s][%.2s]",
       {Variant("\xC3\xA9t\xC3\xA9"), Variant("ab"), Variant("\xC3\xA9t\xC3\xA9")},
       &en,
       "[   \xC3\xA9t\xC3\xA9][ab    ][\xC3\xA9t]"},
      {"%s|%s", {Variant::Null(), Variant()}, &en, "|"},
      {"%1:s %0:s %s", {Variant("a"), Variant("b")}, &en, "b a b"},
      {"%*d|%-*.*f|",
       {Variant(std::int32_t{4}), Variant(std::int32_t{7}), Variant(std::int32_t{6}),
        Variant(std::int32_t{1}), Variant(2.25)},
       &en,
       "   7|2.3   |"},
      {"100%% sure", {}, &en, "100% sure"},
      {"no conversions", {Variant(1.0)}, &en, "no conversions"},
      {"%D %F", {Variant(std::int16_t{3}), Variant(0.5)}, &en, "3 0.50"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::Format(c.pattern, c.args, *c.fs), c.text) << c.pattern;
}

// Patterns come from stored documents: every mismatch is a conversion error,
// never undefined behaviour.
TEST(Format, BadPatternsRaise) {
  // A width given by a star must be an integer and not negative, so both 1.5 and -3 are refused.
  // In "%n%n%n%n" one argument cannot serve four conversions.
  const std::vector<std::pair<const char*, std::vector<Variant>>> cases = {
      {"%d", {Variant(1.5)}},              // float for an integer conversion
      {"%x", {Variant(1234.0)}},           // the default float format's value
      {"%f", {Variant(std::int32_t{1})}},  // integer for a float conversion
      {"%n", {Variant("12")}},             // text for a number
      {"%d", {Variant::Null()}},
      {"%d", {}},  // no argument
      {"%s %s", {Variant("a")}},
      {"%2:s", {Variant("a")}},           // index beyond the arguments
      {"%", {Variant(std::int32_t{1})}},  // pattern ends inside a conversion
      {"%5", {Variant(std::int32_t{1})}},
      {"%.", {Variant(1.0)}},
      {"%k", {Variant(std::int32_t{1})}},   // unknown conversion
      {"%hd", {Variant(std::int32_t{1})}},  // C length modifiers mean nothing here
      {"%n%n%n%n", {Variant(1.0)}},
      {"%s", {Variant(std::vector<Variant>{Variant("x")})}},
      {"%99999d", {Variant(std::int32_t{1})}},      // absurd width
      {"%.99999999999999999999f", {Variant(1.0)}},  // overflowing precision
      {"%*d", {Variant(std::int32_t{-3}), Variant(std::int32_t{1})}},
      {"%*d", {Variant(1.5), Variant(std::int32_t{1})}},
  };
  for (const auto& [pattern, args] : cases)
    EXPECT_THROW(plat::Format(pattern, args), plat::EConvertError) << pattern;
}

TEST(Format, ErrorMessageNamesThePattern) {
  try {
    plat::Format("Total %d", {Variant(1.5)});
    // Reached only if nothing was thrown; it ends the whole test, so the second pattern is then
    // not tried.
    FAIL();
  } catch (const plat::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format 'Total %d' invalid or incompatible with argument");
  }
  try {
    plat::Format("%s", {});
    FAIL();
  } catch (const plat::EConvertError& e) {
    EXPECT_STREQ(e.what(), "No argument for format '%s'");
  }
}

TEST(Format, LargeWidthsStayWithinTheLimit) {
  EXPECT_EQ(plat::Format("%4096d", {Variant(std::int32_t{1})}).size(), 4096u);
  // One digit, the separator and 4096 decimals: the limit applies to the precision, not to the
  // length of the result.
  EXPECT_EQ(plat::Format("%.4096f", {Variant(1.0)}).size(), 4098u);
  // For %e the precision counts significant digits, so the 4096 digits are joined by the minus
  // sign, the point and the five characters of "E+300". That exceeds the width, so nothing is
  // padded.
  EXPECT_EQ(plat::Format("%4096.4096e", {Variant(-1e300)}).size(), 4096u + 7u);
}

}  // namespace
