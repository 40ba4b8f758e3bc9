// The language as scripts use it: small programs with their results or
// their errors.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/script/engine.h"

namespace plat::script {
namespace {

// Compiles the script and calls its function F; the result as a platform
// value, or the error message.
struct Outcome {
  // Tells which of the other two fields counts: Result when true, Error when false. It is set only
  // after the call has returned, so an error on the way leaves it false.
  bool Ok = false;
  plat::Variant Result;
  std::string Error;
};

// Each script gets a fresh engine, so no global, limit or error carries over from one case to the
// next. Errors from compiling and from running end up in the same field, which lets one table hold
// both kinds. The result is turned into a platform value here because the engine is gone once this
// function returns.
Outcome RunF(const std::string& script) {
  Engine e;
  e.SetScript(script);
  Outcome o;
  if (!e.Compile()) {
    // A script that does not compile is not called: the lookup of F would find nothing, and the
    // call would give an empty value that looks like a result.
    o.Error = e.ErrorMessage();
    return o;
  }
  try {
    o.Result = e.Call(e.FindProcedure("F"), {}).ToVariant();
    o.Ok = true;
  } catch (const ScriptError& err) {
    o.Error = err.Message();
  }
  return o;
}

struct Case {
  const char* Name;
  const char* Script;
  // Both the type and the value count. The rows spell out std::int32_t or std::int64_t because an
  // Integer function must come back as the 32-bit type and an Int64 function as the 64-bit one.
  plat::Variant Expected;
};

class LanguageTest : public ::testing::TestWithParam<Case> {};

// Runs one row of kCases. An error stops the test at the first assertion with its message, since
// there is no result to compare after that.
TEST_P(LanguageTest, GivesItsResult) {
  const Case& c = GetParam();
  const Outcome o = RunF(c.Script);
  ASSERT_TRUE(o.Ok) << c.Name << ": " << o.Error;
  // Checked apart from the value, so that a number of the wrong width or a text in place of a
  // number is reported as a type difference.
  EXPECT_EQ(o.Result.Type(), c.Expected.Type()) << c.Name << ": " << o.Result.AsString();
  EXPECT_EQ(o.Result, c.Expected) << c.Name << ": " << plat::VarToStr(o.Result);
}

using V = plat::Variant;

// Each row is a complete script with a function F and its result. Some results pack several checks
// into one number or text. In the first row, 42 - 3 + 2 is 41. In the Unicode row, length 6 times
// 10 plus position 3 is 63. In the row on break and exit, the sum 2, H at 8 and G at 40 make 2000
// + 800 + 40. Loop variables keep the last value they had, hence the 312 at the end of
// "12321pp312". The last row gives 0 because calling F does not run the main block.
const Case kCases[] = {
    {"integer arithmetic", "function F: Integer; begin Result := 7 * 6 - 10 div 3 + 17 mod 5; end;",
     V(std::int32_t{41})},
    {"precedence and parentheses", "function F: Integer; begin Result := (2 + 3) * 4 - -2; end;",
     V(std::int32_t{22})},
    {"float division", "function F: Double; begin Result := 7 / 2; end;", V(3.5)},
    {"mixed int and float",
     "function F: Double; var i: Integer; begin i := 3; Result := i * 1.5 + 1; end;", V(5.5)},
    {"shifts and bits",
     "function F: Integer; begin Result := (1 shl 10) or (255 and $0F) xor 1 + (1024 shr 3); end;",
     V(std::int32_t{(1024 | 14) + 128})},
    {"not on integers and booleans",
     "function F: Boolean; begin Result := (not 0 = -1) and not False; end;", V(true)},
    {"string concatenation and literals",
     "function F: String; begin Result := 'It''s' + #32 + 'a' + #$41'b'; end;", V("It's aAb")},
    {"string compare and index",
     "function F: String; var s: String; begin s := 'hello'; if s < 'help' then Result := s[1] + "
     "s[5]; end;",
     V("ho")},
    {"string character assignment",
     "function F: String; var s: String; begin s := 'cat'; s[1] := 'b'; Result := s; end;",
     V("bat")},
    {"unicode characters count once",
     "function F: Integer; begin Result := Length('Zürich') * 10 + Pos('r', 'Zürich'); end;",
     V(std::int32_t{63})},
    {"comparisons",
     "function F: Boolean; begin Result := (1 < 2) and (2.5 >= 2) and ('a' <> 'b') and (3 = 3.0); "
     "end;",
     V(true)},
    {"in with ranges",
     "function F: Integer; var i: Integer; begin for i := 0 to 20 do if i in [1, 3..5, 10] then "
     "Result := Result + i; end;",
     V(std::int32_t{23})},
    {"case with ranges and else",
     "function G(x: Integer): String; forward;\n"
     "function G(x: Integer): String; begin case x of 1: Result := 'one'; 2..4: Result := 'few'; "
     "else Result := 'many'; end; end;\n"
     "function F: String; begin Result := G(1) + G(3) + G(9); end;",
     V("onefewmany")},
    {"case on strings",
     "function F: Integer; var s: String; begin s := 'b'; case s of 'a': Result := 1; 'b', 'c': "
     "Result := 2; end; end;",
     V(std::int32_t{2})},
    {"for downto",
     "function F: String; var i: Integer; begin for i := 3 downto 1 do Result := Result + "
     "IntToStr(i); end;",
     V("321")},
    {"for loop that does not run",
     "function F: Integer; var i: Integer; begin Result := 5; for i := 2 to 1 do Result := 0; end;",
     V(std::int32_t{5})},
    {"for over a global, a variant and a var parameter",
     "var G: Integer;\n"
     "procedure Twice(var n: Integer; var s: String); begin for n := 1 to 2 do s := s + 'p'; end;\n"
     "function F: String; var v: Variant; i: Integer; begin for G := 1 to 3 do Result := Result + "
     "IntToStr(G); for v := 2 downto 1 do Result := Result + IntToStr(v); Twice(i, Result); "
     "Result := Result + IntToStr(G) + IntToStr(v) + IntToStr(i); end;",
     V("12321pp312")},
    {"for ends on break and exit, and goes on after continue",
     "var H: Integer;\n"
     "function G: Integer; var v: Variant; begin for v := 1 to 10 do if v = 4 then Exit(v * 10); "
     "end;\n"
     "function F: Integer; var i: Integer; begin for i := 1 to 10 do begin if i = 1 then Continue; "
     "if i = 3 then Break; Result := Result + i; end; for H := 10 downto 1 do if H = 8 then Break; "
     "Result := Result * 1000 + H * 100 + G; end;",
     V(std::int32_t{2840})},
    {"for without a body leaves the last value",
     "var G: Integer;\n"
     "function F: Integer; var i: Integer; begin for i := 1 to 5 do ; for G := 7 downto 6 do ; "
     "Result := i * 10 + G; end;",
     V(std::int32_t{56})},
    {"while with break and continue",
     "function F: Integer; var i: Integer; begin i := 0; while True do begin Inc(i); if i mod 2 = "
     "0 then Continue; if i > 7 then Break; Result := Result + i; end; end;",
     V(std::int32_t{16})},
    {"repeat until",
     "function F: Integer; begin repeat Result := Result + 3; until Result > 10; end;",
     V(std::int32_t{12})},
    {"exit with and without a value",
     "function F: Integer; begin Result := 1; if Result = 1 then Exit(42); Result := 2; end;",
     V(std::int32_t{42})},
    {"function name as result", "function F: Integer; begin F := 9; end;", V(std::int32_t{9})},
    {"recursion",
     "function Fact(n: Integer): Int64; begin if n <= 1 then Result := 1 else Result := n * Fact(n "
     "- 1); end;\n"
     "function F: Int64; begin Result := Fact(20); end;",
     V(std::int64_t{2432902008176640000})},
    {"var and const parameters",
     "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
     "function Twice(const x: Integer): Integer; begin Result := x * 2; end;\n"
     "function F: Integer; var x, y: Integer; begin x := 1; y := 2; Swap(x, y); Result := x * 10 + "
     "Twice(y); end;",
     V(std::int32_t{22})},
    {"var parameter of another type is copied in and out",
     "procedure Bump(var v: Variant); begin v := v + 1; end;\n"
     "function F: Integer; var i: Integer; begin i := 4; Bump(i); Result := i; end;",
     V(std::int32_t{5})},
    {"untyped parameters are variants",
     "function Join(a, b): Variant; begin Result := a + b; end;\n"
     "function F: Variant; begin Result := Join('x', 'y') + IntToStr(Join(1, 2)); end;",
     V("xy3")},
    {"global variables and constants",
     "const Base = 10; Name = 'n' + 'm';\nvar Count: Integer = 2;\n"
     "function F: String; begin Count := Count + Base; Result := Name + IntToStr(Count); end;",
     V("nm12")},
    {"static and dynamic arrays",
     "function F: Integer; var a: array[1..3] of Integer; d: array of Integer; i: Integer;\n"
     "begin for i := Low(a) to High(a) do a[i] := i * i; SetLength(d, 2); d[0] := a[3]; d[1] := "
     "Length(a);\n"
     "Result := d[0] + d[1] + High(d); end;",
     V(std::int32_t{13})},
    {"arrays are values",
     "function F: Integer; var a, b: array of Integer; begin SetLength(a, 1); a[0] := 1; b := a; "
     "b[0] := 2; Result := a[0] * 10 + b[0]; end;",
     V(std::int32_t{12})},
    {"two-dimensional array",
     "function F: Integer; var m: array[0..1, 0..2] of Integer; begin m[1, 2] := 5; m[0][1] := 3; "
     "Result := m[1][2] * 10 + m[0, 1]; end;",
     V(std::int32_t{53})},
    {"enumeration type",
     "type TColor = (Red, Green, Blue);\nfunction F: Integer; var c: TColor; begin c := Blue; "
     "Result := Ord(c) + Ord(Green); end;",
     V(std::int32_t{3})},
    {"try except catches and reads the message",
     "function F: String; var i: Integer; begin i := 0; try i := 10 div i; except on E: Exception "
     "do Result := 'caught: ' + E.Message; end; end;",
     V("caught: Division by zero")},
    {"try finally runs on exit",
     "var Log: String;\nprocedure P; begin try Exit; finally Log := Log + 'f'; end; end;\n"
     "function F: String; begin P; P; Result := Log; end;",
     V("ff")},
    {"raise with a class and re-raise",
     "function F: String; begin try try raise EConvertError.Create('bad'); except on E: EMathError "
     "do Result := 'math'; on E: EConvertError do begin Result := 'conv '; raise; end; end; except "
     "on E: Exception do Result := Result + E.Message; end; end;",
     V("conv bad")},
    {"raise CreateFmt",
     "function F: String; begin try raise Exception.CreateFmt('n=%d', [5]); except on E: Exception "
     "do Result := E.Message; end; end;",
     V("n=5")},
    {"null arithmetic",
     "function F: Variant; var v: Variant; begin v := Null; Result := v * 2 + 1; end;", V::Null()},
    {"unassigned acts as zero", "function F: Variant; var v: Variant; begin Result := v + 5; end;",
     V(std::int32_t{5})},
    {"null tests",
     "function F: Boolean; var v: Variant; begin Result := VarIsEmpty(v); v := Null; Result := "
     "Result and VarIsNull(v) and not VarIsEmpty(v); end;",
     V(true)},
    {"variant arithmetic promotes",
     "function F: Variant; var a, b: Variant; begin a := 2; b := 0.5; Result := a * b + '1'; end;",
     V(2.0)},
    {"boolean short-circuit",
     "function Boom: Boolean; begin Result := 1 div 0 = 0; end;\n"
     "function F: Boolean; begin Result := (False and Boom) or (True or Boom); end;",
     V(true)},
    {"comments of all kinds",
     "{ braces } (* stars *) // line\nfunction F: Integer; {$R+} begin Result := 1 (* 2 *) + { 3 } "
     "4; // 5\nend;",
     V(std::int32_t{5})},
    {"case-insensitive names",
     "FUNCTION f: integer; VAR Total: INTEGER; BEGIN total := 3; RESULT := TOTAL; END;",
     V(std::int32_t{3})},
    {"main block and program header",
     "program Test;\nvar X: Integer;\nfunction F: Integer; begin Result := X; end;\nbegin X := 1; "
     "end.",
     V(std::int32_t{0})},
};

// Makes one test of each row, so a failing script is reported under its own name and does not stop
// the others.
INSTANTIATE_TEST_SUITE_P(Programs, LanguageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name and requires the names to be unique. Two rows must
                           // therefore still differ after the replacement: "for-to" and "for to"
                           // would both become for_to.
                           std::string n;
                           // The cast to unsigned char is needed because std::isalnum is undefined
                           // for negative values, which a plain char may hold for bytes outside
                           // ASCII.
                           for (const char* c = info.param.Name; *c; ++c)
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

// A row for a script that must fail, either in Compile or while F runs; RunF reports both in the
// same way, so the row does not say which.
struct ErrorCase {
  const char* Name;
  const char* Script;
  const char* Message;  // the whole message, with its position
};

class LanguageErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Compares the message in full, so a change in wording, line or column fails the test. A script
// that unexpectedly succeeds stops at the first assertion.
TEST_P(LanguageErrorTest, ReportsWhereAndWhat) {
  const ErrorCase& c = GetParam();
  const Outcome o = RunF(c.Script);
  ASSERT_FALSE(o.Ok) << c.Name;
  EXPECT_EQ(o.Error, c.Message) << c.Name;
}

const ErrorCase kErrors[] = {
    {"unknown identifier", "function F: Integer;\nbegin\n  Result := Foo + 1;\nend;",
     "Line 3, column 13: Unknown identifier 'Foo'"},
    {"missing semicolon", "function F: Integer;\nbegin\n  Result := 1\n  Result := 2;\nend;",
     "Line 4, column 3: 'end' expected but identifier 'Result' found"},
    {"incompatible types", "function F: Integer;\nbegin\n  Result := 'x';\nend;",
     "Line 3, column 13: Incompatible types: 'Integer' and 'String'"},
    {"var parameter needs a variable",
     "procedure P(var x: Integer); begin end;\nfunction F: Integer;\nbegin\n  P(1 + 2);\nend;",
     "Line 4, column 7: Variable required for var parameter 1 of 'P'"},
    {"too many arguments",
     "function G(a: Integer): Integer; begin end;\nfunction F: Integer; begin Result := G(1, 2); "
     "end;",
     "Line 2, column 38: Too many actual parameters for 'G'"},
    {"unterminated string", "function F: String;\nbegin Result := 'abc;\nend;",
     "Line 2, column 17: Unterminated string"},
    {"forward never defined", "procedure P; forward;\nfunction F: Integer; begin P; end;",
     "Line 1, column 11: Unsatisfied forward declaration: 'P'"},
    {"break outside a loop", "function F: Integer;\nbegin\n  Break;\nend;",
     "Line 3, column 3: 'Break' outside a loop"},
    {"units are refused", "uses SysUtils;\nbegin end.",
     "Line 1, column 1: Units are not supported: scripts use only the registered objects and "
     "functions"},
    {"division by zero at run time",
     "function F: Integer;\nvar z: Integer;\nbegin\n  z := 0;\n  Result := 5 div z;\nend;",
     "Line 5, column 3: Division by zero"},
    {"integer overflow",
     "function F: Int64;\nbegin\n  Result := 9223372036854775807;\n  Result := Result + 1;\nend;",
     "Line 4, column 3: Integer overflow"},
    {"range of a typed integer",
     "function F: Integer;\nvar b: Byte;\nbegin\n  b := 255;\n  b := b + 1;\nend;",
     "Line 5, column 3: Value out of range for type Byte"},
    {"for beyond the range of its control variable",
     "function F: Integer;\nvar b: Byte;\nbegin\n  for b := 250 to 300 do Result := b;\nend;",
     "Line 4, column 3: Value out of range for type Byte"},
    {"array index out of bounds",
     "function F: Integer;\nvar a: array[1..2] of Integer;\nbegin\n  Result := a[3];\nend;",
     "Line 4, column 14: Array index out of bounds (3)"},
    {"error inside a called function keeps its line",
     "function G(x: Variant): Integer;\nbegin\n  Result := x;\nend;\nfunction F: Integer;\nbegin\n "
     " Result := G('abc');\nend;",
     "Line 3, column 3: Could not convert variant of type (UnicodeString) into type (Int64)"},
    {"uncaught raise", "function F: Integer;\nbegin\n  raise Exception.Create('stop here');\nend;",
     "Line 3, column 3: stop here"},
    {"null to a typed variable",
     "function F: Integer;\nvar v: Variant;\nbegin\n  v := Null;\n  Result := v;\nend;",
     "Line 5, column 3: Could not convert variant of type (Null) into type (Int64)"},
};

// The names follow the same rule as those of the result cases: only letters, digits and
// underscores remain, and they must stay unique within this table.
INSTANTIATE_TEST_SUITE_P(Programs, LanguageErrorTest, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           std::string n;
                           for (const char* c = info.param.Name; *c; ++c)
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

// An operand that already is infinite or NaN gives the IEEE result of the
// operation, through typed and Variant operands and the functions alike;
// finite operands that overflow or give no number still raise.
TEST(LanguageFloats, InfiniteAndNaNOperandsGiveTheirIEEEResult) {
  // Each expression is compiled into a function with a typed x and a Variant v, and both
  // parameters get the same number. One table can thus cover typed operands, Variant operands and
  // a mix of the two.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* Expression;
    double X;
    // Not looked at when Error is set; those rows carry a 0 only to fill the place.
    double Want;  // NaN: a NaN result
    // Part of the expected message. The empty default marks a row that must give a value, so rows
    // without an error can leave it out.
    const char* Error = "";
  };
  // The same expression can stand in both groups, because the operand decides. "x / 0" gives minus
  // infinity for minus infinity and NaN for NaN, but raises "Division by zero" for 1. "(v - v) /
  // 0" at 1 is 0 / 0 with finite operands, so it is an invalid operation rather than a division by
  // zero. Infinity minus infinity gives NaN without an error, while 1e308 + 1e308 starts from
  // finite numbers and raises an overflow. Round has to deliver an integer, so even an infinite
  // operand raises there.
  const TCase cases[] = {
      {"x * 2", inf, inf},
      {"v * 2", inf, inf},
      {"-v * 2", inf, -inf},
      {"x + v", inf, inf},
      {"x - v", inf, nan},
      {"v / 0", inf, inf},
      {"x / 0", -inf, -inf},
      {"v / x", inf, nan},
      {"1 / v", inf, 0},
      {"v + 1", nan, nan},
      {"x / 0", nan, nan},
      {"Sqrt(v)", inf, inf},
      {"Power(v, 2)", inf, inf},
      {"Sin(x)", inf, nan},
      {"Exp(v)", -inf, 0},
      // Finite operands.
      {"x * 10", 1e308, 0, "Floating point overflow"},
      {"v + v", 1e308, 0, "Floating point overflow"},
      {"Exp(x)", 1000, 0, "Floating point overflow"},
      {"Sqrt(v)", -1, 0, "Invalid floating point operation"},
      {"(v - v) / 0", 1, 0, "Invalid floating point operation"},
      {"x / 0", 1, 0, "Division by zero"},
      // An integer has no infinity.
      {"Round(v)", inf, 0, "Invalid floating point operation"},
  };
  for (const TCase& c : cases) {
    // Adds the expression and its operand to every failure below, since all rows share the same
    // assertions in one test.
    SCOPED_TRACE(std::string(c.Expression) + " at " + std::to_string(c.X));
    Engine e;
    // The result is declared as Variant so that it arrives in the kind the expression produced,
    // with no conversion to a declared result type in between.
    e.SetScript(std::string("function F(x: Double; v: Variant): Variant;\nbegin\n  Result := ") +
                c.Expression + ";\nend;");
    ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
    // One value for x and one for v, in the order of the parameters. The engine checks the count
    // at the call.
    std::vector<Value> args{Value(c.X), Value(c.X)};
    if (*c.Error != '\0') {
      // A try block rather than EXPECT_THROW, because the message has to be examined as well.
      // ADD_FAILURE lets the loop go on to the remaining rows when no error comes.
      try {
        e.Call(e.FindProcedure("F"), args);
        ADD_FAILURE() << "no error";
      } catch (const ScriptError& err) {
        // The message starts with the line and column, so the expected text is searched for inside
        // it instead of being compared whole.
        EXPECT_NE(err.Message().find(c.Error), std::string::npos) << err.Message();
      }
      continue;
    }
    const Value r = e.Call(e.FindProcedure("F"), args);
    // The kind is settled before RawDouble reads the number. It also makes sure that a result such
    // as the 0 of "1 / v" at infinity is a Double and not an integer.
    ASSERT_EQ(r.kind(), Kind::Double);
    // NaN compares unequal to everything, itself included, so a row that wants NaN needs
    // std::isnan in place of EXPECT_EQ. The infinities compare as usual, with their sign.
    if (std::isnan(c.Want))
      EXPECT_TRUE(std::isnan(r.RawDouble())) << r.RawDouble();
    else
      EXPECT_EQ(r.RawDouble(), c.Want);
  }
}

}  // namespace
}  // namespace plat::script
