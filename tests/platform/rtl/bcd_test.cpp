/*
 * Checks the decimal record Bcd through its conversions to and from text, double and 64-bit
 * integers, and through comparison. Values are mostly built from text and read back. The record
 * holds up to 64 digits, of which up to 63 may be decimal places, and conversions round or raise
 * EConvertError at those limits.
 */
#include "platform/rtl/bcd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plat {
namespace {

TEST(Bcd, TextRoundTrips) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: invalid
  };
  const std::string big64(64, '9');
  const std::string int64digits =
      "1234567890123456789012345678901234567890123456789012345678901234";
  // Ends in 3 where the string above ends in 4. With .5 added, the tie goes to the even digit, so
  // both round to the text ending in 4.
  const std::string odd64 = "1234567890123456789012345678901234567890123456789012345678901233";
  const std::string round1 = int64digits + ".5";
  const std::string round2 = odd64 + ".5";
  // The tie rounds the last 9 up and the carry runs through all 64 nines, giving a number of 65
  // digits that does not fit.
  const std::string carry = big64 + ".5";
  const std::string tiny = "0." + std::string(62, '0') + "15";  // 64 places: rounds to 63
  const std::string tinyOut = "0." + std::string(62, '0') + "2";
  const Case cases[] = {
      {"123.45", "123.45"},
      {"-0.05", "-0.05"},
      {"1.50", "1.5"},
      {"007", "7"},
      {"0", "0"},
      {"-0.00", "0"},
      {"1e3", "1000"},
      {"1.5E-2", "0.015"},
      {" 7 ", "7"},
      {big64.c_str(), big64.c_str()},
      {round1.c_str(), int64digits.c_str()},  // half to even: stays
      {round2.c_str(), int64digits.c_str()},  // half to even: up
      {tiny.c_str(), tinyOut.c_str()},
      {carry.c_str(), nullptr},  // rounds to 65 digits
      {"1e64", nullptr},
      {"abc", nullptr},
      {"1.2.3", nullptr},
      {"", nullptr},
      {"1e", nullptr},
  };
  for (const Case& c : cases) {
    Bcd b;
    const bool ok = TryStrToBcd(c.in, b);
    ASSERT_EQ(ok, c.out != nullptr) << c.in;
    if (ok) {
      EXPECT_TRUE(IsValidBcd(b)) << c.in;
      EXPECT_EQ(BcdToStr(b), c.out) << c.in;
    } else {
      EXPECT_THROW(StrToBcd(c.in), EConvertError) << c.in;
    }
  }
}

TEST(Bcd, RecordLayout) {
  const Bcd b = StrToBcd("-12.3");
  EXPECT_EQ(b.Precision, 3);
  // The top bit is the sign and the low bits count decimal places, so 0x81 is negative with one
  // place.
  EXPECT_EQ(b.SignSpecialPlaces, 0x81);
  EXPECT_EQ(b.Fraction[0], 0x12);
  // Two digits share a byte, the first in the high half. The odd third digit leaves the low half
  // zero.
  EXPECT_EQ(b.Fraction[1], 0x30);
  const Bcd small = StrToBcd("0.05");
  // The zero before the point is stored too: the digits are 0, 0, 5 with two places.
  EXPECT_EQ(small.Precision, 3);
  EXPECT_EQ(small.SignSpecialPlaces, 2);
  EXPECT_EQ(small.Fraction[0], 0x00);
  EXPECT_EQ(small.Fraction[1], 0x50);
  // The default record is zero.
  EXPECT_EQ(BcdToDouble(Bcd{}), 0.0);
  EXPECT_EQ(BcdCompare(Bcd{}, StrToBcd("0")), 0);
}

TEST(Bcd, DoubleRoundTrips) {
  for (const double d : {0.1, 1.0 / 3, -123456.789, 1e-20, 1e50, -0.0, 4503599627370497.0}) {
    const Bcd b = DoubleToBcd(d);
    EXPECT_EQ(BcdToDouble(b), d) << d;
  }
  // The shortest text that gives the double back is used. The exact binary value of 0.1 has 55
  // places, which would fit and would show here.
  EXPECT_EQ(BcdToStr(DoubleToBcd(0.1)), "0.1");
  EXPECT_EQ(BcdToStr(DoubleToBcd(5e-324)), "0");  // below the 63rd place
  EXPECT_THROW(DoubleToBcd(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(DoubleToBcd(HUGE_VAL), EConvertError);
  EXPECT_THROW(DoubleToBcd(1e70), EConvertError);
  EXPECT_EQ(BcdToInt64(StrToBcd("2.5")), 2);
  // The lowest value has a magnitude one above the highest, so the range check has to know the
  // sign; the same digits without the minus raise.
  EXPECT_EQ(BcdToInt64(StrToBcd("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
  EXPECT_THROW(BcdToInt64(StrToBcd("9223372036854775808")), EConvertError);
  EXPECT_EQ(BcdToStr(Int64ToBcd(-42)), "-42");
}

TEST(Bcd, NumericCompare) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  for (const Case c :
       {Case{"1.5", "1.50", 0}, Case{"-1", "0.5", -1}, Case{"-0", "0", 0}, Case{"10", "9.99", 1},
        Case{"-10", "-9.99", -1}, Case{"0.001", "0.0009", 1}}) {
    EXPECT_EQ(BcdCompare(StrToBcd(c.a), StrToBcd(c.b)), c.expected) << c.a << " " << c.b;
  }
}

TEST(Bcd, InvalidRecordsRaise) {
  Bcd tooLong;
  tooLong.Precision = 65;
  Bcd badNibble = StrToBcd("12.5");
  badNibble.Fraction[1] = 0x5A;  // second digit of the pair is beyond the precision: fine
  EXPECT_EQ(BcdToStr(badNibble), "12.5");
  // Puts C into the second digit, which lies within the precision of 3 and so makes the record
  // invalid.
  badNibble.Fraction[0] = 0x1C;
  Bcd badPlaces;
  badPlaces.Precision = 2;
  // Three decimal places cannot come out of two digits.
  badPlaces.SignSpecialPlaces = 3;
  for (const Bcd& b : {tooLong, badNibble, badPlaces}) {
    EXPECT_FALSE(IsValidBcd(b));
    EXPECT_THROW(BcdToDouble(b), EConvertError);
    EXPECT_THROW(BcdToStr(b), EConvertError);
    EXPECT_THROW(BcdCompare(b, Bcd{}), EConvertError);
  }
}

}  // namespace
}  // namespace plat
