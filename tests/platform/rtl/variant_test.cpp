/*
 * Checks plat::Variant, a value that carries its own kind, through conversion, comparison and
 * arithmetic. Tables drive the larger tests: a row holds the operands and what is expected of
 * them, and a loop reports a bad row and goes on. Conversion and arithmetic results are compared
 * through AsString, so those tables also fix the text form of the values. Failed conversions show
 * as EConvertError and failed arithmetic on numbers as EMathError, while Null passes through
 * operators without an error. The decimal separator for text is a setting outside the variants, so
 * a test that changes it has to put it back.
 */
#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace plat {
namespace {

// Lets the tables write packed decimals as text.
Bcd B(const char* text) {
  return StrToBcd(text);
}

// One conversion: the value, the target kind and the text of the result (no
// text: the conversion raises EConvertError).
struct ConvCase {
  Variant value;
  VarType target;
  std::optional<std::string> expected;
};

TEST(Variant, ConversionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Stays without a value: the mark of a row whose conversion must throw.
  const std::optional<std::string> fails;
  // Currency{n} counts ten-thousandths, so 15000 reads as 1.5, and text halfway between two of
  // them goes to the even one: 0.00005 gives 0, 0.00015 gives 0.0002. Dates count days from
  // 1899-12-30, which makes 44197 the day 2021-01-01. Below zero the fraction still runs forward
  // from midnight: -1.25 is one day back and then a quarter day on, 1899-12-29 06:00:00. The
  // number 44197 converts to a date, but the text "44197" does not.
  const ConvCase cases[] = {
      // Floats to integers round halves to even.
      {2.5, VarType::Integer, "2"},
      {3.5, VarType::Integer, "4"},
      {-2.5, VarType::Integer, "-2"},
      {2.4999, VarType::Integer, "2"},
      {1e10, VarType::Integer, fails},
      {nan, VarType::Int64, fails},
      {255.0, VarType::Byte, "255"},
      {300.0, VarType::Byte, fails},
      {-1, VarType::Byte, fails},
      {70000, VarType::SmallInt, fails},
      {-129, VarType::ShortInt, fails},
      {std::uint32_t{4294967295u}, VarType::Integer, fails},
      {std::uint32_t{4294967295u}, VarType::Int64, "4294967295"},
      {std::int64_t{9007199254740993}, VarType::UString, "9007199254740993"},
      {1e39, VarType::Single, fails},
      // Text to numbers.
      {"12", VarType::Integer, "12"},
      {" 12 ", VarType::Integer, "12"},
      {"1e3", VarType::Integer, "1000"},
      {"2.5", VarType::Integer, "2"},
      {"1.5", VarType::SmallInt, "2"},
      {"99999999999999999999", VarType::Int64, fails},
      {"abc", VarType::Integer, fails},
      {"", VarType::Double, fails},
      {"1.25", VarType::Double, "1.25"},
      {"-.5", VarType::Double, "-0.5"},
      {"1,25", VarType::Double, fails},
      {"1e400", VarType::Double, fails},
      {"inf", VarType::Double, fails},
      {"0.00005", VarType::Currency, "0"},
      {"0.00015", VarType::Currency, "0.0002"},
      {"922337203685477.5807", VarType::Currency, "922337203685477.5807"},
      {"922337203685477.5808", VarType::Currency, fails},
      {"12.5", VarType::FMTBcd, "12.5"},
      // Booleans are -1 and 0 as numbers.
      {true, VarType::Integer, "-1"},
      {true, VarType::UString, "True"},
      {false, VarType::Double, "0"},
      {" TRUE ", VarType::Boolean, "True"},
      {"0", VarType::Boolean, "False"},
      {"2.5", VarType::Boolean, "True"},
      {"yes", VarType::Boolean, fails},
      {0.25, VarType::Boolean, "True"},
      // Empty is each kind's zero; Null stays Null.
      {Variant(), VarType::Integer, "0"},
      {Variant(), VarType::UString, ""},
      {Variant(), VarType::Boolean, "False"},
      {Variant(), VarType::Date, "1899-12-30"},
      // Currency.
      {Currency{15000}, VarType::UString, "1.5"},
      {Currency{-12345}, VarType::OleStr, "-1.2345"},
      {Currency{25000}, VarType::Integer, "2"},
      {Currency{35000}, VarType::Integer, "4"},
      {Currency{-25000}, VarType::Integer, "-2"},
      {0.1, VarType::Currency, "0.1"},
      {1e20, VarType::Currency, fails},
      // Floats to text: 15 significant digits for Double, 7 for Single.
      {0.1, VarType::UString, "0.1"},
      {1.0 / 3, VarType::UString, "0.333333333333333"},
      {-0.0, VarType::UString, "0"},
      {1e20, VarType::UString, "1E20"},
      {123456789012345678.0, VarType::UString, "1.23456789012346E17"},
      {100000000000000.0, VarType::UString, "100000000000000"},
      {0.00001, VarType::UString, "0.00001"},
      {0.000001, VarType::UString, "1E-6"},
      {-1.5e-300, VarType::UString, "-1.5E-300"},
      {0.1f, VarType::UString, "0.1"},
      {nan, VarType::UString, "NAN"},
      // Dates and time stamps.
      {Variant::Date(EncodeDate(2021, 3, 15) + 0.5), VarType::UString, "2021-03-15 12:00:00"},
      {Variant::Date(-1.25), VarType::UString, "1899-12-29 06:00:00"},
      {"2021-03-15", VarType::Date, "2021-03-15"},
      {"2021-02-30", VarType::Date, fails},
      {"44197", VarType::Date, fails},
      {44197, VarType::Date, "2021-01-01"},
      {Variant::Date(44197.75), VarType::Integer, "44198"},
      {SQLTimeStamp{2020, 5, 1, 10, 0, 0, 500}, VarType::UString, "2020-05-01 10:00:00.500"},
      {SQLTimeStamp{2020, 5, 1, 10, 0, 0, 500}, VarType::Date, "2020-05-01 10:00:00.500"},
      {SQLTimeStamp{2020, 13, 1, 0, 0, 0, 0}, VarType::Double, fails},
      {"2020-05-01 10:00", VarType::SQLTimeStamp, "2020-05-01 10:00:00"},
      {Variant::Date(1e9), VarType::SQLTimeStamp, fails},
      // Packed decimals.
      {B("123.45"), VarType::Double, "123.45"},
      {B("-123.5"), VarType::Integer, "-124"},
      {B("123.45"), VarType::Currency, "123.45"},
      {B("1e40"), VarType::Int64, fails},
      {Currency{-5}, VarType::FMTBcd, "-0.0005"},
      {std::int64_t{-9223372036854775807 - 1}, VarType::FMTBcd, "-9223372036854775808"},
      {0.1, VarType::FMTBcd, "0.1"},
      {nan, VarType::FMTBcd, fails},
      // The single-byte kind holds only what its code page can.
      {"\xE6\x97\xA5\xE2\x82\xAC", VarType::String, "?\xE2\x82\xAC"},
      // Error and arrays convert only to themselves.
      {Variant::ErrorCode(5), VarType::Integer, fails},
      {Variant::ErrorCode(5), VarType::UString, fails},
      {Variant(std::vector<Variant>{1}), VarType::UString, fails},
      {Variant(std::vector<Variant>{1}), VarType::Double, fails},
  };
  for (const ConvCase& c : cases) {
    // Kinds appear as their numeric codes; together with the expected text they identify the
    // failing row.
    const std::string what = "value " + std::to_string(static_cast<int>(c.value.Type())) + " to " +
                             std::to_string(static_cast<int>(c.target)) + " expecting " +
                             c.expected.value_or("error");
    if (!c.expected) {
      EXPECT_THROW(c.value.ChangeType(c.target), EConvertError) << what;
      continue;
    }
    // An unexpected exception becomes a failure of this row alone; uncaught, it would end the test
    // and leave the later rows unchecked.
    try {
      const Variant r = c.value.ChangeType(c.target);
      // The text alone would not do: "2" looks the same whether the result is an integer, a float
      // or a string.
      EXPECT_EQ(r.Type(), c.target) << what;
      EXPECT_EQ(r.AsString(), *c.expected) << what;
    } catch (const Error& e) {
      ADD_FAILURE() << what << ": " << e.what();
    }
  }
}

TEST(Variant, NullConvertsOnlyToNull) {
  // ChangeType hands Null on as Null, but the typed getters have no plain value to return for it
  // and throw. VarToStr is the lenient way to text and gives an empty string for both Null and
  // Empty.
  const Variant n = Variant::Null();
  EXPECT_TRUE(n.ChangeType(VarType::Integer).IsNull());
  // In the other direction the value is dropped: 5 becomes Null.
  EXPECT_TRUE(Variant(5).ChangeType(VarType::Null).IsNull());
  EXPECT_THROW(n.AsInteger(), EConvertError);
  EXPECT_THROW(n.AsDouble(), EConvertError);
  EXPECT_THROW(n.AsString(), EConvertError);
  EXPECT_THROW(n.AsBoolean(), EConvertError);
  EXPECT_THROW(n.AsDate(), EConvertError);
  EXPECT_THROW(n.AsBcd(), EConvertError);
  EXPECT_EQ(VarToStr(n), "");
  EXPECT_EQ(VarToStr(Variant()), "");
  EXPECT_EQ(VarToStr(Variant(std::int16_t{-7})), "-7");
}

// The C++ type of the argument alone selects the kind, so a changed set of constructors that let a
// std::uint8_t arrive as Integer, for example, would show here.
TEST(Variant, KindsOfConstructorsKeepTheirCodes) {
  EXPECT_EQ(Variant(std::int8_t{1}).Type(), VarType::ShortInt);
  EXPECT_EQ(Variant(std::uint8_t{1}).Type(), VarType::Byte);
  EXPECT_EQ(Variant(std::int16_t{1}).Type(), VarType::SmallInt);
  EXPECT_EQ(Variant(std::uint16_t{1}).Type(), VarType::Word);
  EXPECT_EQ(Variant(1).Type(), VarType::Integer);
  EXPECT_EQ(Variant(1u).Type(), VarType::LongWord);
  EXPECT_EQ(Variant(std::int64_t{1}).Type(), VarType::Int64);
  EXPECT_EQ(Variant(1.0f).Type(), VarType::Single);
  EXPECT_EQ(Variant("x").Type(), VarType::UString);
  EXPECT_EQ(Variant::AnsiString("x").Type(), VarType::String);
  // The numbers are fixed as well as the names, so reordering the enumeration must not move them.
  EXPECT_EQ(static_cast<int>(VarType::SQLTimeStamp), 0x110);
  EXPECT_EQ(static_cast<int>(VarType::UString), 258);
  EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).AsString(), "");
}

TEST(Variant, TextToNumberAcceptsTheConversionSeparator) {
  // The comma is accepted besides the point, not instead of it, and only for reading text: numbers
  // are still written with '.'.
  SetConversionDecimalSeparator(',');
  EXPECT_EQ(Variant("1,25").AsDouble(), 1.25);
  EXPECT_EQ(Variant("1.25").AsDouble(), 1.25);
  EXPECT_EQ(BcdToStr(StrToBcd("-0,5")), "-0.5");
  EXPECT_EQ(Variant(1.25).AsString(), "1.25");  // machine text keeps '.'
  // The setting belongs to no variant and would outlast this test. The conversion table needs '.'
  // here, since it expects "1,25" to fail.
  SetConversionDecimalSeparator('.');
  EXPECT_THROW(Variant("1,25").AsDouble(), EConvertError);
}

TEST(Variant, CopiesAndMovesKeepValues) {
  // Elements of three different kinds, one of them a packed decimal, so copying has to handle
  // nested variants too.
  Variant a(std::vector<Variant>{1, "two", Variant(B("3.5"))});
  Variant b = a;
  Variant c = std::move(a);
  EXPECT_TRUE(a.IsEmpty());  // NOLINT: a moved-from variant is Empty
  // b was copied before a was moved from, so equality also shows that the move left the copy
  // alone.
  EXPECT_EQ(b, c);
  // ASSERT rather than EXPECT, because the next line indexes the array.
  ASSERT_EQ(c.AsArray().size(), 3u);
  EXPECT_EQ(c.AsArray()[1].AsString(), "two");
  // b still holds the array when it is assigned to itself; after that a value of another kind
  // replaces it.
  b = b;
  b = Variant("text");
  EXPECT_EQ(b.AsString(), "text");
  c = SQLTimeStamp{2020, 1, 2, 0, 0, 0, 0};
  EXPECT_EQ(c.AsSQLTimeStamp().Day, 2);
}

// Variants of one inner list are equal; the lists ascend.
TEST(Variant, CompareIsATotalOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Ranks with NaN and the time stamp of month 13, in one group between Null and the lowest
  // number. Without a fixed place for such values the order would not be total.
  Bcd badBcd;
  badBcd.Precision = 70;
  // Numbers compare by value across kinds: true equals -1 and Currency{-10000}. The comparison
  // must be exact, not made through double: 9007199254740993 has no double of its own and would
  // otherwise equal 9007199254740992. Text ranks above numbers and compares character by
  // character, so "10" comes before "9". Arrays come last and compare element by element, a prefix
  // before the longer array: {1}, {1, "a"}, {2}.
  const std::vector<std::vector<Variant>> groups = {
      {Variant()},
      {Variant::Null()},
      {nan, SQLTimeStamp{2020, 13, 1, 0, 0, 0, 0}, badBcd},
      {-1e300},
      {std::int64_t{-9223372036854775807 - 1}, -9223372036854775808.0},
      {true, -1, -1.0, Currency{-10000}, B("-1"), Variant::Date(-1.0)},
      {-0.0, 0, false, Currency{0}, B("0"), B("-0.00"), SQLTimeStamp{}, Variant::Date(0)},
      {Currency{1}},
      {Currency{1000}, B("0.1")},  // exactly 0.1, below the double nearest to it
      {0.1},
      {std::uint8_t{1}, 1.0f, std::uint16_t{1}, B("1.000")},
      {Variant::Date(1.5), Currency{15000}},
      {9007199254740992.0, std::int64_t{9007199254740992}},
      {std::int64_t{9007199254740993}},
      {1e300},
      {"", Variant::AnsiString(""), Variant::OleStr("")},
      {"10"},
      {"9"},
      {"a"},
      {"\xC3\xA9", Variant::OleStr("\xC3\xA9")},
      {Variant::ErrorCode(1)},
      {Variant::ErrorCode(2)},
      {Variant(std::vector<Variant>{})},
      {Variant(std::vector<Variant>{1})},
      {Variant(std::vector<Variant>{1, "a"})},
      {Variant(std::vector<Variant>{2})},
  };
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    for (std::size_t gj = 0; gj < groups.size(); ++gj) {
      // The position of the groups alone gives the answer. Each pair is compared in both
      // directions and each item with itself, which covers symmetry as well as order.
      const int expected = gi < gj ? -1 : (gi > gj ? 1 : 0);
      for (std::size_t i = 0; i < groups[gi].size(); ++i) {
        for (std::size_t j = 0; j < groups[gj].size(); ++j) {
          EXPECT_EQ(Variant::Compare(groups[gi][i], groups[gj][j]), expected)
              << "group " << gi << " item " << i << " against group " << gj << " item " << j;
        }
      }
    }
  }
}

TEST(Variant, Arithmetic) {
  struct Case {
    Variant result;
    VarType kind;
    const char* text;
  };
  const Variant day = Variant::Date(EncodeDate(2021, 3, 15));
  // Integers are added and multiplied as Int64, so 200 * 200 from two Bytes is 40000 and does not
  // wrap at 255. A Boolean true counts as -1, hence true + 1 is 0. Two texts are joined by +, but
  // text with a number, or text under *, is calculated as Double. A date plus a number of days
  // stays a date, while the difference of two dates is a plain Double, here 14.
  const Case cases[] = {
      {Variant(2) + Variant(3), VarType::Int64, "5"},
      {Variant(std::uint8_t{200}) * Variant(std::uint8_t{200}), VarType::Int64, "40000"},
      {Variant(true) + Variant(1), VarType::Int64, "0"},
      {Variant(7) / Variant(2), VarType::Double, "3.5"},
      {Variant(1.5) - Variant(2), VarType::Double, "-0.5"},
      {Variant(Currency{15000}) * Variant(2), VarType::Double, "3"},
      {Variant("ab") + Variant("cd"), VarType::UString, "abcd"},
      {Variant::AnsiString("ab") + Variant::AnsiString("cd"), VarType::String, "abcd"},
      {Variant::OleStr("ab") + Variant::AnsiString("cd"), VarType::OleStr, "abcd"},
      {Variant("x") + Variant(), VarType::UString, "x"},
      {Variant("1.5") + Variant(2), VarType::Double, "3.5"},
      {Variant("6") * Variant("7"), VarType::Double, "42"},
      {Variant() + Variant(5), VarType::Int64, "5"},
      {day + Variant(1), VarType::Date, "2021-03-16"},
      {Variant(0.5) + day, VarType::Date, "2021-03-15 12:00:00"},
      {day - Variant::Date(EncodeDate(2021, 3, 1)), VarType::Double, "14"},
      {Variant(SQLTimeStamp{2020, 5, 1, 0, 0, 0, 0}) + Variant(1), VarType::Date, "2020-05-02"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.Type(), c.kind) << c.text;
    EXPECT_EQ(c.result.AsString(), c.text);
  }
  // Null decides the result before the other operand is looked at: "a" is not converted to a
  // number and the zero divisor raises nothing.
  EXPECT_TRUE((Variant::Null() + Variant(1)).IsNull());
  EXPECT_TRUE((Variant("a") * Variant::Null()).IsNull());
  EXPECT_TRUE((Variant::Null() / Variant(0)).IsNull());
}

TEST(Variant, ArithmeticErrorsAreCatchable) {
  // The largest Int64: one more, or twice as much, does not fit the result kind and must raise
  // instead of wrapping round.
  const Variant maxInt(std::numeric_limits<std::int64_t>::max());
  EXPECT_THROW(Variant(1) / Variant(0), EMathError);
  EXPECT_THROW(Variant(0.0) / Variant(0), EMathError);
  // Empty counts as 0, so this is a division by zero too.
  EXPECT_THROW(Variant(1) / Variant(), EMathError);
  EXPECT_THROW(maxInt + Variant(1), EMathError);
  EXPECT_THROW(maxInt * Variant(2), EMathError);
  // Both operands are finite and the product is not, which counts as overflow.
  EXPECT_THROW(Variant(1e308) * Variant(10), EMathError);
  // The text fails while it is being converted to a number, before any arithmetic, so the
  // exception is the one for conversions.
  EXPECT_THROW(Variant("abc") * Variant(2), EConvertError);
  // Only + joins texts; under - both sides have to be numbers.
  EXPECT_THROW(Variant("abc") - Variant("d"), EConvertError);
  // Arrays and error codes are no operands at all, whatever they hold.
  EXPECT_THROW(Variant(std::vector<Variant>{1}) + Variant(1), EMathError);
  EXPECT_THROW(Variant::ErrorCode(1) + Variant(1), EMathError);
}

TEST(Variant, InfiniteAndNaNOperandsGiveTheIEEEResult) {
  // An infinity or NaN that is already in an operand is carried on, unlike one that would arise
  // from finite operands, which raises EMathError.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ((Variant(inf) * Variant(2)).AsDouble(), inf);
  // Here even a zero divisor raises nothing, while 1 / 0 does: the infinite dividend decides.
  EXPECT_EQ((Variant(-inf) / Variant(0)).AsDouble(), -inf);
  EXPECT_EQ((Variant(1) / Variant(inf)).AsDouble(), 0.0);
  EXPECT_TRUE(std::isnan((Variant(inf) - Variant(inf)).AsDouble()));
  EXPECT_TRUE(std::isnan((Variant(std::nan("")) + Variant(1)).AsDouble()));
  EXPECT_TRUE(std::isnan((Variant(std::nan("")) / Variant(0)).AsDouble()));
}

}  // namespace
}  // namespace plat
