// The run-time library through scripts: each line is an expression and the
// text it must give.

#include <gtest/gtest.h>

#include <string>

#include "platform/script/engine.h"

namespace plat::script {
namespace {

// Wraps an expression from a table in a one-line function, compiles and calls it on a new engine,
// and compares the text of the result with the expected text. A parameterized suite turns the
// table into separate tests. A plain test after it covers what a lone expression cannot show:
// parameters changed in place, and the position and class of conversion errors.
struct Case {
  const char* Expression;
  const char* Text;
};

// Each expression must give a String, because it is assigned to a String result. Partial results
// run together: -42 followed by 17 + 31 = 48 reads "-4248". Round takes ties to the even
// neighbour, so 2.5, 3.5 and -2.5 give 2, 4 and -2, and Trunc(-2.7) adds the last -2 of "24-2-2".
const Case kCases[] = {
    {"IntToStr(-42) + IntToStr(StrToInt(' 17 ') + StrToInt('$1F'))", "-4248"},
    {"IntToStr(StrToIntDef('x', 7)) + IntToHex(255, 4)", "700FF"},
    {"FloatToStr(1.5) + ' ' + FloatToStr(StrToFloat('2.25') * 2)", "1.5 4.5"},
    {"FloatToStr(StrToFloatDef('abc', -1))", "-1"},
    {"Format('%d|%5.2f|%s|%x', [42, 3.14159, 'abc', 255])", "42| 3.14|abc|FF"},
    {"FormatFloat('#,##0.00', 1234567.891)", "1,234,567.89"},
    {"FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0))",
     "2024-02-29 13:05"},
    {"DateToStr(EncodeDate(2023, 12, 1))", "12/1/2023"},
    {"VarToStr(Null) + '|' + VarToStr(3)", "|3"},
    {"Copy('abcdef', 2, 3) + Copy('abc', 5, 1) + Copy('abc', 2, 100)", "bcdbc"},
    {"IntToStr(Pos('lo', 'hello')) + IntToStr(Pos('z', 'hello'))", "40"},
    {"UpperCase('abc-ä') + LowerCase('ÄBC')", "ABC-äÄbc"},
    {"AnsiUpperCase('straße')", "STRASSE"},
    {"'[' + Trim('  a b  ') + '][' + TrimLeft('  x') + '][' + TrimRight('y  ') + ']'",
     "[a b][x][y]"},
    {"StringReplace('a-b-c', '-', '+', [rfReplaceAll]) + StringReplace('A-a', 'a', 'x', "
     "[rfIgnoreCase])",
     "a+b+cx-a"},
    {"IntToStr(Length('')) + IntToStr(Length('abc'))", "03"},
    {"IntToStr(Abs(-5)) + FloatToStr(Abs(-2.5))", "52.5"},
    {"IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)) + IntToStr(Trunc(-2.7))",
     "24-2-2"},
    {"FloatToStr(Int(3.75)) + ' ' + FloatToStr(Frac(3.75))", "3 0.75"},
    {"FloatToStr(Sqrt(16)) + ' ' + FloatToStr(Power(2, 10))", "4 1024"},
    {"IntToStr(Min(3, 7)) + IntToStr(Max(3, 7)) + FloatToStr(Max(2, 2.5))", "372.5"},
    {"IntToStr(YearOf(EncodeDate(2021, 3, 4))) + IntToStr(MonthOf(EncodeDate(2021, 3, 4))) + "
     "IntToStr(DayOf(EncodeDate(2021, 3, 4)))",
     "202134"},
    {"IntToStr(DayOfWeek(EncodeDate(2024, 1, 7)))", "1"},
    {"BoolToStr(VarIsNull(Null), True) + BoolToStr(VarIsEmpty(Unassigned), True)", "TrueTrue"},
    {"Chr(65) + IntToStr(Ord('a')) + Chr(252)", "A97ü"},
    {"StringOfChar('-', 3) + QuotedStr('it''s')", "---'it''s'"},
    {"IntToStr(CompareText('abc', 'ABD')) + BoolToStr(SameText('X', 'x'), True)", "-1True"},
};

class RuntimeLibraryTest : public ::testing::TestWithParam<Case> {};

TEST_P(RuntimeLibraryTest, GivesItsText) {
  Engine e;
  e.SetScript(std::string("function F: String; begin Result := ") + GetParam().Expression +
              "; end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  EXPECT_EQ(e.Call(e.FindProcedure("F"), {}).ToString(), GetParam().Text) << GetParam().Expression;
}

INSTANTIATE_TEST_SUITE_P(Functions, RuntimeLibraryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // The first function called, and the case's number.
                           std::string n;
                           // Stops at the first character that is not a letter. The cast matters
                           // because isalpha is undefined for negative char values.
                           for (const char* c = info.param.Expression;
                                *c && std::isalpha(static_cast<unsigned char>(*c)); ++c)
                             n += *c;
                           // The index keeps the names unique, since several rows begin with
                           // IntToStr: the first is IntToStr_0, and the row that begins with a
                           // quote has no leading letters and becomes Expr_13.
                           return (n.empty() ? std::string("Expr") : n) + "_" +
                                  std::to_string(info.index);
                         });

TEST(RuntimeLibrary, VarParametersAndConversionErrors) {
  Engine e;
  // Delete takes 'bc' out of 'abcdef', leaving 'adef', and Insert puts 'XY' in front. SetLength
  // makes four items whose unset last one reads 0, hence the "40" at the end.
  e.SetScript(
      "function F: String;\n"
      "var y, m, d: Word; s: String; a: array of Integer;\n"
      "begin\n"
      "  DecodeDate(EncodeDate(1999, 12, 31), y, m, d);\n"
      "  s := 'abcdef'; Delete(s, 2, 2); Insert('XY', s, 1);\n"
      "  SetLength(a, 4);\n"
      "  Result := IntToStr(y) + '/' + IntToStr(m) + '/' + IntToStr(d) + ' ' + s + ' ' +\n"
      "    IntToStr(Length(a)) + IntToStr(a[3]);\n"
      "end;\n"
      "function G: Integer;\nbegin\n  Result := StrToInt('12x');\nend;\n"
      "function H: Double;\nbegin\n  Result := EncodeDate(2023, 2, 29);\nend;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  EXPECT_EQ(e.Call(e.FindProcedure("F"), {}).ToString(), "1999/12/31 XYadef 40");
  EXPECT_THROW(e.Call(e.FindProcedure("G"), {}), ScriptError);
  // The error points at the start of the statement in G, on the script's twelfth line, so adding a
  // line above it changes this text.
  EXPECT_EQ(e.ErrorMessage(), "Line 12, column 3: '12x' is not a valid integer value");
  // Caught by hand because the class name has to be read from the error; 2023 has no 29 February.
  try {
    e.Call(e.FindProcedure("H"), {});
    FAIL() << "no error";
  } catch (const ScriptError& err) {
    EXPECT_EQ(err.ClassName(), "EConvertError");
  }
}

}  // namespace
}  // namespace plat::script
