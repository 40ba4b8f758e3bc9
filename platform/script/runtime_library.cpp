/*
 * Implements the functions and constants that scripts can use without declaring them. FindBuiltin
 * looks a name up in kBuiltins, whose row gives the argument counts, the var arguments, the result
 * type and the function to call. Each function gets the Runtime and a span of argument values,
 * returns its result, and writes var arguments back into the span. Bad input is reported by
 * throwing platform errors without a position, which StampError can turn into script errors with
 * one. Texts are UTF-8 inside, while scripts count positions in characters from 1, so the text
 * functions translate between the two.
 */
#include "platform/script/runtime_library.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>

#include "platform/locale/collation.h"
#include "platform/locale/date_format.h"
#include "platform/locale/format.h"
#include "platform/locale/number_format.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace plat::script {

namespace {

using Args = std::span<Value>;

bool IsAsciiDigitChar(char c) {
  return c >= '0' && c <= '9';
}

// Reports bad input as an EConvertError, a class name that StampError keeps when it adds the
// position.
[[noreturn]] void Convert(const std::string& text) {
  throw plat::EConvertError(text);
}

std::string Str(const Value& v) {
  return v.ToString();
}

// Wraps a finished text after checking its size. The text already exists by then, so functions
// whose result can be far larger than their input also check before or while building it.
Value Text(Runtime& rt, std::string s) {
  rt.CheckText(s.size());
  return Value(std::move(s));
}

// The result points into the caller's text, which must outlive it. The cast to unsigned char
// matters: where char is signed, the bytes of non-ASCII characters are negative and would be
// trimmed as blanks.
std::string_view TrimView(std::string_view s, bool left, bool right) {
  // Trim drops blanks and control characters, as the language's Trim does.
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (left)
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  if (right)
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Accepts blanks around the number, one sign, and decimal or hexadecimal digits: '$FF' gives 255,
// '-0x10' gives -16. It returns false for anything else and sets out only on success, so callers
// must not read it after a failure.
bool ParseInt(std::string_view s0, std::int64_t& out) {
  std::string_view s = TrimView(s0, true, true);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::uint64_t v = 0;
  int base = 10;
  if (s.front() == '$') {
    base = 16;
    // from_chars knows no prefix, so it is removed here. A bare '$' then fails as empty, and a
    // bare '0x' is too short for the next branch and fails as decimal at the 'x'.
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The second test refuses trailing characters, so '12abc' is an error and not 12.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (neg) {
    // The magnitude may be one larger for a negative number, since the lowest 64-bit value is
    // -9223372036854775808. Subtracting from 0 in unsigned arithmetic reaches it without signed
    // overflow.
    if (v > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
    out = static_cast<std::int64_t>(0 - v);
  } else {
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = static_cast<std::int64_t>(v);
  }
  return true;
}

// Spreads the argument list of Format: an array gives one entry per item, an empty value none, and
// any other value a list of one.
std::vector<plat::Variant> VariantList(const Value& v) {
  std::vector<plat::Variant> out;
  if (v.kind() == Kind::Array) {
    for (const auto& item : v.Arr().Items) out.push_back(item.ToVariant());
  } else if (!v.IsEmpty()) {
    out.push_back(v.ToVariant());
  }
  return out;
}

// Characters: text positions count from 1 in characters.
std::size_t Chars(const Value& s) {
  return CodePointCount(s.Text(), s.TextIsAscii());
}
// Byte offset of the character at a zero-based index, so callers subtract 1 from a script
// position. In 'aéb' index 2 is byte 3, because 'é' takes two bytes. An index equal to the length
// gives the end of the text.
std::size_t ByteAt(const Value& s, std::size_t index) {
  return CodePointOffset(s.Text(), s.TextIsAscii(), index);
}

double Now() {
  using namespace std::chrono;
  // The whole part of the result counts days and the fraction is the time of day: 43'200'000 ms
  // after the start of 1970 gives 25569.5, noon of that day.
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // 1970-01-01 is day 25569 of the date-time numbers.
  return 25569.0 + static_cast<double>(ms) / 86'400'000.0;
}

// ---- Conversions ------------------------------------------------------------------

Value IntToStr(Runtime&, Args a) {
  return Value(std::to_string(a[0].ToInt()));
}
Value StrToInt(Runtime&, Args a) {
  const std::string s = Str(a[0]);
  std::int64_t v;
  if (!ParseInt(s, v)) Convert("'" + s + "' is not a valid integer value");
  return Value(v);
}
// The default is converted only when the text is no number, so an unusable default goes unnoticed
// until then.
Value StrToIntDef(Runtime&, Args a) {
  std::int64_t v;
  if (!ParseInt(Str(a[0]), v)) return Value(a[1].ToInt());
  return Value(v);
}
Value IntToHex(Runtime& rt, Args a) {
  // A negative number is shown as its 64-bit two's complement, so -1 gives sixteen F digits.
  const auto v = static_cast<std::uint64_t>(a[0].ToInt());
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s = AsciiUpper(std::string(buf, r.ptr));
  const std::int64_t digits = a.size() > 1 ? a[1].ToInt() : 0;
  if (digits > 64) Convert("Too many digits for IntToHex");
  // Pads but never cuts: 255 with 4 digits gives '00FF', and 4096 with 2 stays '1000'. The size is
  // compared as a signed number, so a negative digit count adds nothing.
  if (static_cast<std::int64_t>(s.size()) < digits)
    s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return Text(rt, std::move(s));
}
Value FloatToStr(Runtime&, Args a) {
  return Value(plat::FloatToStr(a[0].ToDouble()));
}
Value StrToFloat(Runtime&, Args a) {
  return Value(plat::StrToFloat(Str(a[0])));
}
Value StrToFloatDef(Runtime&, Args a) {
  double v;
  if (!plat::TryStrToFloat(Str(a[0]), v)) return Value(a[1].ToDouble());
  return Value(v);
}
Value VarToStr(Runtime&, Args a) {
  return Value(a[0].ToString());
}
// The most bytes plat::Format can make of a pattern and its arguments: the
// pattern's own text, and for each conversion its width and precision (each
// at most 4096; taken as that when they come from an argument), the digits
// of a number and all of a text argument's bytes.
std::uint64_t FormatBound(std::string_view pattern, const std::vector<plat::Variant>& args) {
  constexpr std::uint64_t kMaxField = 4096;
  constexpr std::uint64_t kDigits = 512;  // a number's own characters
  std::uint64_t bound = pattern.size();
  std::vector<std::size_t> textBytes(args.size());
  // Only texts are measured. Other arguments are covered by the kDigits allowance in each
  // conversion.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const plat::VarType t = args[i].Type();
    if (t == plat::VarType::String || t == plat::VarType::UString || t == plat::VarType::OleStr)
      textBytes[i] = args[i].AsString().size();
  }
  std::size_t next = 0;
  // Reads digits from k on and leaves k behind them. The cap of 2^30 keeps a long run of digits
  // from overflowing, and callers cut the value to kMaxField anyway where it is a size.
  const auto number = [&](std::size_t& k) {
    std::uint64_t n = 0;
    while (k < pattern.size() && IsAsciiDigitChar(pattern[k])) {
      n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(pattern[k] - '0'), 1u << 30);
      ++k;
    }
    return n;
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // An escaped percent sign takes no argument, and its bytes are already in the pattern's size.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t k = i + 1;
    std::size_t index = next;
    const std::size_t digits = k;
    // A leading number may be an argument index or a width, and only a colon after it tells which.
    // In '%1:-8.2f' it is index 1, then width 8 and precision 2, so the field counts 8 + 2 + 512 =
    // 522 bytes plus the size of a text argument.
    const std::uint64_t first = number(k);
    std::uint64_t width = 0, precision = 0;
    if (k < pattern.size() && pattern[k] == ':' && k > digits) {
      index = static_cast<std::size_t>(first);
      ++k;
      if (k < pattern.size() && pattern[k] == '-') ++k;
      width = number(k);
    } else {
      width = first;
      // A minus directly after the percent sign, as in '%-10s', puts the width behind it.
      if (k == digits && k < pattern.size() && pattern[k] == '-') {
        ++k;
        width = number(k);
      }
    }
    if (k < pattern.size() && pattern[k] == '*') {
      width = kMaxField;
      // A star takes its number from the argument list, so the value to print is one place further
      // on.
      ++index;
      ++k;
    }
    if (k < pattern.size() && pattern[k] == '.') {
      ++k;
      if (k < pattern.size() && pattern[k] == '*') {
        precision = kMaxField;
        ++index;
        ++k;
      } else {
        precision = number(k);
      }
    }
    std::uint64_t field = std::min(width, kMaxField) + std::min(precision, kMaxField) + kDigits;
    // The size is added for each conversion, not once per argument, because '%0:s%0:s' prints the
    // same text twice. An index past the list adds nothing.
    if (index < args.size()) field += textBytes[index];
    bound += field;
    // A conversion without an index goes on from the argument after this one, even when this one
    // named its index.
    next = index + 1;
    // k stands on the conversion letter, and the loop's own increment steps over it.
    i = k;
  }
  return bound;
}

Value Format(Runtime& rt, Args a) {
  const std::vector<plat::Variant> args = VariantList(a.size() > 1 ? a[1] : Value());
  const std::string pattern = Str(a[0]);
  // Checked before formatting, so that a short pattern with large fields cannot build a huge text
  // first. The bound is generous: '%d' alone counts 514 bytes, so a result close to the limit may
  // be refused although it would fit.
  rt.CheckText(FormatBound(pattern, args));
  return Text(rt, plat::Format(pattern, std::span<const plat::Variant>(args)));
}
Value FormatFloat(Runtime& rt, Args a) {
  return Text(rt, plat::FormatFloat(Str(a[0]), a[1].ToDouble()));
}
Value FormatDateTime(Runtime& rt, Args a) {
  return Text(rt, plat::FormatDateTime(Str(a[0]), a[1].ToDouble()));
}
Value DateToStr(Runtime&, Args a) {
  return Value(plat::FormatDateTime("ddddd", a[0].ToDouble()));
}
Value TimeToStr(Runtime&, Args a) {
  return Value(plat::FormatDateTime("tt", a[0].ToDouble()));
}
Value DateTimeToStr(Runtime&, Args a) {
  return Value(plat::FormatDateTime("c", a[0].ToDouble()));
}
// This and the next two mark their result as a date, where a plain number would lose its date
// kind.
Value StrToDate(Runtime&, Args a) {
  return Value::Date(plat::StrToDate(Str(a[0])));
}
Value StrToTime(Runtime&, Args a) {
  return Value::Date(plat::StrToTime(Str(a[0])));
}
Value StrToDateTime(Runtime&, Args a) {
  return Value::Date(plat::StrToDateTime(Str(a[0])));
}
// Gives '-1' or '0' unless a second argument asks for words.
Value BoolToStr(Runtime&, Args a) {
  const bool b = a[0].ToBool();
  if (a.size() > 1 && a[1].ToBool()) return Value(b ? "True" : "False");
  return Value(b ? "-1" : "0");
}
Value Chr(Runtime&, Args a) {
  const std::int64_t c = a[0].ToInt();
  // Refuses numbers past the last Unicode character and the surrogates D800 to DFFF, which stand
  // for no character alone and have no valid UTF-8 form.
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) Convert("Invalid character code");
  std::string s;
  plat::AppendUtf8(s, static_cast<char32_t>(c));
  return Value(std::move(s));
}
Value Ord(Runtime&, Args a) {
  const Value& v = a[0];
  if (v.kind() == Kind::String) {
    const std::string& t = v.Text();
    if (t.empty()) Convert("Ord of an empty string");
    // Only the first character is converted, so a long text costs no more than a short one here.
    const std::u16string u = plat::Utf8ToUtf16(std::string_view(t).substr(0, ByteAt(v, 1)));
    char32_t cp = u.empty() ? 0 : u[0];
    // A character above FFFF arrives as two surrogates: D83D and DE00 give 10000 + F400 + 200 =
    // 1F600 in hexadecimal.
    if (u.size() == 2) cp = 0x10000 + ((u[0] - 0xD800) << 10) + (u[1] - 0xDC00);
    return Value(static_cast<std::int64_t>(cp));
  }
  if (v.kind() == Kind::Boolean) return Value(std::int64_t{v.RawBool() ? 1 : 0});
  return Value(v.ToInt());
}

// ---- Texts -------------------------------------------------------------------------

Value Copy(Runtime&, Args a) {
  // Wrapping the argument's text makes numbers and other kinds readable by Chars and ByteAt.
  const Value s = Value(a[0].ToString());
  std::int64_t from = a[1].ToInt();
  std::int64_t count = a.size() > 2 ? a[2].ToInt() : INT64_MAX;
  // A start before the text moves to 1 without shortening the count.
  if (from < 1) from = 1;
  const auto n = static_cast<std::int64_t>(Chars(s));
  if (from > n || count <= 0) return Value::EmptyString();
  // Compares with the characters left instead of adding from and count, which would overflow when
  // a missing count is INT64_MAX. Copy('abcdef', 5) has 2 left and gives 'ef'.
  if (count > n - from + 1) count = n - from + 1;
  const std::size_t b = ByteAt(s, static_cast<std::size_t>(from - 1));
  const std::size_t e = ByteAt(s, static_cast<std::size_t>(from - 1 + count));
  return Value(std::string_view(s.Text()).substr(b, e - b));
}
// Searches by bytes, which is sound in UTF-8, then counts the characters before the hit: 'b' in
// 'éb' is found at byte 2, after one character, so the result is 2. An empty or absent text gives
// 0.
Value PosFn(Runtime&, Args a) {
  const std::string sub = Str(a[0]);
  const Value s = Value(a[1].ToString());
  if (sub.empty()) return Value(std::int64_t{0});
  const std::size_t at = s.Text().find(sub);
  if (at == std::string::npos) return Value(std::int64_t{0});
  return Value(static_cast<std::int64_t>(CodePointCount(s.Text().substr(0, at), s.TextIsAscii())) +
               1);
}
Value UpperCase(Runtime&, Args a) {
  return Value(AsciiUpper(Str(a[0])));
}
Value LowerCase(Runtime&, Args a) {
  return Value(plat::AsciiLower(Str(a[0])));
}
Value AnsiUpperCase(Runtime& rt, Args a) {
  // Unlike the ASCII functions above, mapping other letters can change the number of bytes, so the
  // result is checked.
  return Text(rt, plat::UpperCase(Str(a[0])));
}
Value AnsiLowerCase(Runtime& rt, Args a) {
  return Text(rt, plat::LowerCase(Str(a[0])));
}
// The temporary text from Str lives until the whole expression ends, so the trimmed view is still
// valid when the Value is built.
Value Trim(Runtime&, Args a) {
  return Value(TrimView(Str(a[0]), true, true));
}
Value TrimLeft(Runtime&, Args a) {
  return Value(TrimView(Str(a[0]), true, false));
}
Value TrimRight(Runtime&, Args a) {
  return Value(TrimView(Str(a[0]), false, true));
}

// The two flags are separate bits, so a script may combine them. FindBuiltinConstant hands out the
// same constants by name.
constexpr std::int64_t kReplaceAll = 1;
constexpr std::int64_t kIgnoreCase = 2;

// Joins a list of flags into one number: both flags in an array give 1 | 2 = 3. An empty value
// means no flags, and a plain number is taken as it is.
std::int64_t Flags(const Value& v) {
  if (v.kind() != Kind::Array) return v.IsEmpty() ? 0 : v.ToInt();
  std::int64_t f = 0;
  for (const auto& item : v.Arr().Items) f |= item.ToInt();
  return f;
}

Value StringReplace(Runtime& rt, Args a) {
  const std::string s = Str(a[0]);
  const std::string from = Str(a[1]);
  const std::string to = Str(a[2]);
  const std::int64_t flags = a.size() > 3 ? Flags(a[3]) : 0;
  // An empty search text would match at every turn without moving forward, so it returns early.
  if (from.empty()) return a[0].kind() == Kind::String ? a[0] : Value(s);
  // The search runs on a lowered copy while the output is cut from s. That works because lowering
  // ASCII letters keeps every byte offset.
  const std::string hay = (flags & kIgnoreCase) ? plat::AsciiLower(s) : s;
  const std::string needle = (flags & kIgnoreCase) ? plat::AsciiLower(from) : from;
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t hit = hay.find(needle, at);
    if (hit == std::string::npos) break;
    out.append(s, at, hit - at);
    out += to;
    // Checked at every hit, since many replacements by a long text could outgrow the limit well
    // before the end.
    rt.CheckText(out.size());
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // 'aa' to 'b' in 'aaa' gives 'ba'.
    at = hit + needle.size();
    if (!(flags & kReplaceAll)) break;
  }
  out.append(s, at, std::string::npos);
  return Text(rt, std::move(out));
}
Value StringOfChar(Runtime& rt, Args a) {
  const std::string c = Str(a[0]);
  const std::int64_t n = a[1].ToInt();
  if (n <= 0 || c.empty()) return Value::EmptyString();
  // Only the first character is repeated, and it may take several bytes.
  const std::string one = c.substr(0, ByteAt(Value(c), 1));
  std::uint64_t bytes;
  // A product too large for 64 bits becomes the largest number, so it does not wrap to a small one
  // that would pass the check. The check precedes the reserve below.
  if (__builtin_mul_overflow(one.size(), static_cast<std::uint64_t>(n), &bytes)) bytes = UINT64_MAX;
  rt.CheckText(bytes);
  std::string out;
  out.reserve(one.size() * static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out += one;
  return Value(std::move(out));
}
Value Delete(Runtime&, Args a) {
  const Value s = Value(a[0].ToString());
  std::int64_t from = a[1].ToInt();
  const std::int64_t count = a[2].ToInt();
  const auto n = static_cast<std::int64_t>(Chars(s));
  // A range that touches nothing leaves the variable as it is.
  if (from < 1 || from > n || count <= 0) return Value();
  // The end is found without adding a huge count to the start. Deleting 2 from position 3 of
  // 'abcdef' gives last = 4, so bytes 2 to 4 go and 'abef' remains.
  const std::int64_t last = count > n - (from - 1) ? n : from - 1 + count;
  const std::size_t b = ByteAt(s, static_cast<std::size_t>(from - 1));
  const std::size_t e = ByteAt(s, static_cast<std::size_t>(last));
  std::string t = s.Text();
  t.erase(b, e - b);
  a[0] = Value(std::move(t));
  return Value();
}
Value Insert(Runtime& rt, Args a) {
  const std::string sub = Str(a[0]);
  const Value s = Value(a[1].ToString());
  std::int64_t at = a[2].ToInt();
  const auto n = static_cast<std::int64_t>(Chars(s));
  // Positions outside the text are moved to its ends: 0 inserts at the front and n + 1 or more
  // appends.
  if (at < 1) at = 1;
  if (at > n + 1) at = n + 1;
  std::string t = s.Text();
  rt.CheckText(t.size() + sub.size());
  t.insert(ByteAt(s, static_cast<std::size_t>(at - 1)), sub);
  a[1] = Value(std::move(t));
  return Value();
}
Value CompareStr(Runtime&, Args a) {
  // Compares byte by byte as unsigned values, which for UTF-8 is the order of the character codes.
  // Only the sign is kept, as compare promises no fixed size of result.
  const int c = Str(a[0]).compare(Str(a[1]));
  return Value(std::int64_t{c < 0 ? -1 : (c > 0 ? 1 : 0)});
}
Value CompareText(Runtime&, Args a) {
  const int c = plat::AsciiLower(Str(a[0])).compare(plat::AsciiLower(Str(a[1])));
  return Value(std::int64_t{c < 0 ? -1 : (c > 0 ? 1 : 0)});
}
Value SameText(Runtime&, Args a) {
  return Value(plat::SameTextAscii(Str(a[0]), Str(a[1])));
}
// Differs from AnsiCompareStr only in the flag passed to plat::CompareText.
Value AnsiCompareText(Runtime&, Args a) {
  return Value(std::int64_t{plat::CompareText(Str(a[0]), Str(a[1]), true)});
}
Value AnsiCompareStr(Runtime&, Args a) {
  return Value(std::int64_t{plat::CompareText(Str(a[0]), Str(a[1]), false)});
}
// Doubles each quote inside, so it's becomes 'it''s'.
Value QuotedStr(Runtime& rt, Args a) {
  std::string out = "'";
  for (const char c : Str(a[0])) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return Text(rt, std::move(out));
}
Value LengthFn(Runtime&, Args a) {
  const Value& v = a[0];
  if (v.kind() == Kind::Array) return Value(static_cast<std::int64_t>(v.Arr().Items.size()));
  // Other kinds are measured by their text, so Length(123) is 3. Nothing is known about that new
  // text, so it is not claimed to be ASCII.
  return Value(static_cast<std::int64_t>(CodePointCount(v.ToString(), false)));
}
Value SetLength(Runtime& rt, Args a) {
  const std::int64_t n = a[1].ToInt();
  if (n < 0) Convert("SetLength with a negative length");
  Value& v = a[0];
  if (v.kind() == Kind::String) {
    rt.CheckText(static_cast<std::uint64_t>(n));
    const std::size_t chars = Chars(v);
    std::string t = v.Text();
    if (static_cast<std::size_t>(n) <= chars) {
      // Cuts at a character boundary, so a character of several bytes is never split. A longer
      // length is filled with blanks instead.
      t.resize(ByteAt(v, static_cast<std::size_t>(n)));
    } else {
      t.append(static_cast<std::size_t>(n) - chars, ' ');
    }
    v = Value(std::move(t));
    return Value();
  }
  // The check must come first, before the array takes memory for its new items.
  rt.CheckArray(static_cast<std::uint64_t>(n));
  v.ResizeArray(static_cast<std::size_t>(n));
  return Value();
}
// Arrays answer with their own bounds, which need not start at 0. Texts run from 1 to their
// length, so an empty text has High 0 below Low 1 and a loop between them does not run.
Value HighLow(const Value& v, bool high) {
  if (v.kind() == Kind::Array) {
    const auto& a = v.Arr();
    return Value(high ? detail::HighBound(a) : a.Low);
  }
  return Value(high ? static_cast<std::int64_t>(Chars(v)) : std::int64_t{1});
}
Value High(Runtime&, Args a) {
  return HighLow(a[0], true);
}
Value Low(Runtime&, Args a) {
  return HighLow(a[0], false);
}

// ---- Arithmetic -------------------------------------------------------------------

double Num(const Value& v) {
  return v.ToDouble();
}
// f(x) or f(x, y) as a script value, checked as the operators check theirs.
Value Finite(double r, double x, double y = 0) {
  return Value(CheckedFloat(r, x, y));
}
Value Abs(Runtime&, Args a) {
  if (a[0].kind() == Kind::Integer)
    return Value(a[0].RawInt() < 0 ? CheckedSub(0, a[0].RawInt()) : a[0].RawInt());
  if (a[0].IsNull()) return a[0];
  return Value(std::fabs(Num(a[0])));
}
std::int64_t ToInt64(double d) {
  // Written as a negated range test so that NaN, which fails every comparison, is refused too. The
  // upper bound is exclusive because 2^63 is a double but no longer fits, and casting it would be
  // undefined.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    throw plat::EMathError("Invalid floating point operation");
  return static_cast<std::int64_t>(d);
}
Value Round(Runtime&, Args a) {
  // Integers skip the way through double, which would lose digits above 2^53.
  if (a[0].kind() == Kind::Integer) return a[0];
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return Value(ToInt64(std::nearbyint(Num(a[0]))));  // halves to even
}
Value Trunc(Runtime&, Args a) {
  if (a[0].kind() == Kind::Integer) return a[0];
  return Value(ToInt64(std::trunc(Num(a[0]))));
}
// Cuts toward zero like Trunc but stays a floating-point number, so values beyond the integer
// range are accepted.
Value IntFn(Runtime&, Args a) {
  return Value(std::trunc(Num(a[0])));
}
Value Frac(Runtime&, Args a) {
  const double d = Num(a[0]);
  // The sign stays with the fraction: -2.75 gives -0.75.
  return Value(d - std::trunc(d));
}
Value Sqrt(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::sqrt(x), x);
}
Value Sqr(Runtime&, Args a) {
  // An integer's square stays an integer, with overflow left to CheckedMul. The result kind thus
  // depends on the argument, and the table lists it as Variant.
  if (a[0].kind() == Kind::Integer) return Value(CheckedMul(a[0].RawInt(), a[0].RawInt()));
  const double d = Num(a[0]);
  return Finite(d * d, d);
}
Value Power(Runtime&, Args a) {
  const double x = Num(a[0]), y = Num(a[1]);
  return Finite(std::pow(x, y), x, y);
}
Value Exp(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::exp(x), x);
}
Value Ln(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::log(x), x);
}
Value Log10(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::log10(x), x);
}
Value Sin(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::sin(x), x);
}
Value Cos(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::cos(x), x);
}
Value Tan(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::tan(x), x);
}
Value ArcTan(Runtime&, Args a) {
  const double x = Num(a[0]);
  return Finite(std::atan(x), x);
}
// Rounds up where Floor rounds down: -2.7 gives -2 here and -3 there.
Value Ceil(Runtime&, Args a) {
  return Value(ToInt64(std::ceil(Num(a[0]))));
}
Value Floor(Runtime&, Args a) {
  return Value(ToInt64(std::floor(Num(a[0]))));
}
Value Odd(Runtime&, Args a) {
  // Testing the lowest bit also works for negative numbers, where a remainder would be -1 and not
  // 1.
  return Value((a[0].ToInt() & 1) != 0);
}
// Null on either side gives Null. Two integers are compared exactly and one is returned unchanged,
// while any other pair is compared as doubles, so Max(2, 1.5) gives the double 2.
Value MinMax(Args a, bool max) {
  const Value& x = a[0];
  const Value& y = a[1];
  if (x.IsNull() || y.IsNull()) return Value::Null();
  if (x.kind() == Kind::Integer && y.kind() == Kind::Integer)
    return max ? (x.RawInt() >= y.RawInt() ? x : y) : (x.RawInt() <= y.RawInt() ? x : y);
  const double dx = Num(x), dy = Num(y);
  return Value(max ? std::max(dx, dy) : std::min(dx, dy));
}
Value Min(Runtime&, Args a) {
  return MinMax(a, false);
}
Value Max(Runtime&, Args a) {
  return MinMax(a, true);
}

// ---- Dates ------------------------------------------------------------------------------

int Part(const Value& v) {
  const std::int64_t i = v.ToInt();
  // Without this test the cast would wrap, and 4294967297 would pass as 1.
  if (i < INT32_MIN || i > INT32_MAX) Convert("Date part out of range");
  return static_cast<int>(i);
}
Value NowFn(Runtime&, Args) {
  return Value::Date(Now());
}
Value DateFn(Runtime&, Args) {
  // Dropping the fraction leaves midnight of the day. TimeFn keeps just the fraction, so 0.75
  // stands for 18:00.
  return Value::Date(std::floor(Now()));
}
Value TimeFn(Runtime&, Args) {
  const double n = Now();
  return Value::Date(n - std::floor(n));
}
Value EncodeDate(Runtime&, Args a) {
  return Value::Date(plat::EncodeDate(Part(a[0]), Part(a[1]), Part(a[2])));
}
Value EncodeTime(Runtime&, Args a) {
  return Value::Date(plat::EncodeTime(Part(a[0]), Part(a[1]), Part(a[2]), Part(a[3])));
}
Value EncodeDateTime(Runtime&, Args a) {
  return Value::Date(plat::EncodeDateTime(Part(a[0]), Part(a[1]), Part(a[2]), Part(a[3]),
                                          Part(a[4]), Part(a[5]), Part(a[6])));
}
Value DecodeDate(Runtime&, Args a) {
  // Decoded in full before the first write, so a failure leaves the script's variables untouched.
  // The arguments written are those marked by V123 in the table.
  const plat::DateParts d = plat::DecodeDate(a[0].ToDouble());
  a[1] = Value(d.Year);
  a[2] = Value(d.Month);
  a[3] = Value(d.Day);
  return Value();
}
Value DecodeTime(Runtime&, Args a) {
  const plat::TimeParts t = plat::DecodeTime(a[0].ToDouble());
  a[1] = Value(t.Hour);
  a[2] = Value(t.Minute);
  a[3] = Value(t.Second);
  a[4] = Value(t.MilliSecond);
  return Value();
}
Value YearOf(Runtime&, Args a) {
  return Value(plat::DecodeDate(a[0].ToDouble()).Year);
}
Value MonthOf(Runtime&, Args a) {
  return Value(plat::DecodeDate(a[0].ToDouble()).Month);
}
Value DayOf(Runtime&, Args a) {
  return Value(plat::DecodeDate(a[0].ToDouble()).Day);
}
Value HourOf(Runtime&, Args a) {
  return Value(plat::DecodeTime(a[0].ToDouble()).Hour);
}
Value MinuteOf(Runtime&, Args a) {
  return Value(plat::DecodeTime(a[0].ToDouble()).Minute);
}
Value SecondOf(Runtime&, Args a) {
  return Value(plat::DecodeTime(a[0].ToDouble()).Second);
}
Value DayOfWeek(Runtime&, Args a) {
  return Value(plat::DayOfWeek(a[0].ToDouble()));
}
Value IsLeapYear(Runtime&, Args a) {
  return Value(plat::IsLeapYear(Part(a[0])));
}
Value DaysInAMonth(Runtime&, Args a) {
  return Value(plat::DaysInMonth(Part(a[0]), Part(a[1])));
}

// ---- Variants --------------------------------------------------------------------------

Value VarIsNull(Runtime&, Args a) {
  return Value(a[0].IsNull());
}
Value VarIsEmpty(Runtime&, Args a) {
  return Value(a[0].IsEmpty());
}
Value VarIsArray(Runtime&, Args a) {
  return Value(a[0].IsArray());
}
Value NullFn(Runtime&, Args) {
  return Value::Null();
}
Value UnassignedFn(Runtime&, Args) {
  return Value();
}
Value VarTypeFn(Runtime&, Args a) {
  // Objects are answered here, before ToVariant is asked about them.
  if (a[0].kind() == Kind::Object) return Value(std::int64_t{20});
  return Value(static_cast<std::int64_t>(a[0].ToVariant().Type()));
}
// An array is returned as it is, and a single value becomes an array of one item.
Value VarArrayOf(Runtime&, Args a) {
  if (a[0].kind() == Kind::Array) return a[0];
  return Value::Array({a[0]});
}
Value VarArrayHighBound(Runtime&, Args a) {
  // High also accepts texts, but this function treats anything except an array as an error.
  if (a[0].kind() != Kind::Array) Convert("Variant is not an array");
  return HighLow(a[0], true);
}
Value VarArrayLowBound(Runtime&, Args a) {
  if (a[0].kind() != Kind::Array) Convert("Variant is not an array");
  return HighLow(a[0], false);
}
Value Assigned(Runtime&, Args a) {
  // An object counts as assigned when its handle is not 0, and other values when they are neither
  // empty nor Null.
  if (a[0].kind() == Kind::Object) return Value(a[0].RawHandle() != 0);
  return Value(!a[0].IsEmpty() && !a[0].IsNull());
}

// Bit n marks argument n, counted from 0, as a var argument: V123 is 2 + 4 + 8 = 14. A mask must
// cover the arguments its function writes, such as a[1] in Insert.
constexpr std::uint16_t V0 = 1, V1 = 2, V123 = 2 | 4 | 8, V1234 = 2 | 4 | 8 | 16;
using TK = TypeKind;

// Each row holds the script name, the fewest and most arguments, the var mask, the result kind and
// the function. The functions read their required arguments without checking the span's size and
// test a.size() only for optional ones, so the counts here must agree with the code. Variant marks
// results whose kind depends on the arguments.
const Builtin kBuiltins[] = {
    {"IntToStr", 1, 1, 0, TK::String, IntToStr},
    {"StrToInt", 1, 1, 0, TK::Integer, StrToInt},
    {"StrToIntDef", 2, 2, 0, TK::Integer, StrToIntDef},
    {"IntToHex", 1, 2, 0, TK::String, IntToHex},
    {"FloatToStr", 1, 1, 0, TK::String, FloatToStr},
    {"StrToFloat", 1, 1, 0, TK::Double, StrToFloat},
    {"StrToFloatDef", 2, 2, 0, TK::Double, StrToFloatDef},
    {"VarToStr", 1, 1, 0, TK::String, VarToStr},
    {"Format", 1, 2, 0, TK::String, Format},
    {"FormatFloat", 2, 2, 0, TK::String, FormatFloat},
    {"FormatDateTime", 2, 2, 0, TK::String, FormatDateTime},
    {"DateToStr", 1, 1, 0, TK::String, DateToStr},
    {"TimeToStr", 1, 1, 0, TK::String, TimeToStr},
    {"DateTimeToStr", 1, 1, 0, TK::String, DateTimeToStr},
    {"StrToDate", 1, 1, 0, TK::Date, StrToDate},
    {"StrToTime", 1, 1, 0, TK::Date, StrToTime},
    {"StrToDateTime", 1, 1, 0, TK::Date, StrToDateTime},
    {"BoolToStr", 1, 2, 0, TK::String, BoolToStr},
    {"Chr", 1, 1, 0, TK::Char, Chr},
    {"Ord", 1, 1, 0, TK::Integer, Ord},
    {"Length", 1, 1, 0, TK::Integer, LengthFn},
    {"Copy", 2, 3, 0, TK::String, Copy},
    {"Pos", 2, 2, 0, TK::Integer, PosFn},
    {"UpperCase", 1, 1, 0, TK::String, UpperCase},
    {"LowerCase", 1, 1, 0, TK::String, LowerCase},
    {"AnsiUpperCase", 1, 1, 0, TK::String, AnsiUpperCase},
    {"AnsiLowerCase", 1, 1, 0, TK::String, AnsiLowerCase},
    {"Trim", 1, 1, 0, TK::String, Trim},
    {"TrimLeft", 1, 1, 0, TK::String, TrimLeft},
    {"TrimRight", 1, 1, 0, TK::String, TrimRight},
    {"StringReplace", 3, 4, 0, TK::String, StringReplace},
    {"StringOfChar", 2, 2, 0, TK::String, StringOfChar},
    {"Delete", 3, 3, V0, TK::None, Delete},
    {"Insert", 3, 3, V1, TK::None, Insert},
    {"CompareStr", 2, 2, 0, TK::Integer, CompareStr},
    {"CompareText", 2, 2, 0, TK::Integer, CompareText},
    {"SameText", 2, 2, 0, TK::Boolean, SameText},
    {"AnsiCompareText", 2, 2, 0, TK::Integer, AnsiCompareText},
    {"AnsiCompareStr", 2, 2, 0, TK::Integer, AnsiCompareStr},
    {"QuotedStr", 1, 1, 0, TK::String, QuotedStr},
    {"SetLength", 2, 2, V0, TK::None, SetLength},
    {"High", 1, 1, 0, TK::Integer, High},
    {"Low", 1, 1, 0, TK::Integer, Low},
    {"Abs", 1, 1, 0, TK::Variant, Abs},
    {"Round", 1, 1, 0, TK::Integer, Round},
    {"Trunc", 1, 1, 0, TK::Integer, Trunc},
    {"Int", 1, 1, 0, TK::Double, IntFn},
    {"Frac", 1, 1, 0, TK::Double, Frac},
    {"Sqrt", 1, 1, 0, TK::Double, Sqrt},
    {"Sqr", 1, 1, 0, TK::Variant, Sqr},
    {"Power", 2, 2, 0, TK::Double, Power},
    {"Exp", 1, 1, 0, TK::Double, Exp},
    {"Ln", 1, 1, 0, TK::Double, Ln},
    {"Log10", 1, 1, 0, TK::Double, Log10},
    {"Sin", 1, 1, 0, TK::Double, Sin},
    {"Cos", 1, 1, 0, TK::Double, Cos},
    {"Tan", 1, 1, 0, TK::Double, Tan},
    {"ArcTan", 1, 1, 0, TK::Double, ArcTan},
    {"Ceil", 1, 1, 0, TK::Integer, Ceil},
    {"Floor", 1, 1, 0, TK::Integer, Floor},
    {"Odd", 1, 1, 0, TK::Boolean, Odd},
    {"Min", 2, 2, 0, TK::Variant, Min},
    {"Max", 2, 2, 0, TK::Variant, Max},
    {"Now", 0, 0, 0, TK::Date, NowFn},
    {"Date", 0, 0, 0, TK::Date, DateFn},
    {"Time", 0, 0, 0, TK::Date, TimeFn},
    {"EncodeDate", 3, 3, 0, TK::Date, EncodeDate},
    {"EncodeTime", 4, 4, 0, TK::Date, EncodeTime},
    {"EncodeDateTime", 7, 7, 0, TK::Date, EncodeDateTime},
    {"DecodeDate", 4, 4, V123, TK::None, DecodeDate},
    {"DecodeTime", 5, 5, V1234, TK::None, DecodeTime},
    {"YearOf", 1, 1, 0, TK::Integer, YearOf},
    {"MonthOf", 1, 1, 0, TK::Integer, MonthOf},
    {"DayOf", 1, 1, 0, TK::Integer, DayOf},
    {"HourOf", 1, 1, 0, TK::Integer, HourOf},
    {"MinuteOf", 1, 1, 0, TK::Integer, MinuteOf},
    {"SecondOf", 1, 1, 0, TK::Integer, SecondOf},
    {"DayOfWeek", 1, 1, 0, TK::Integer, DayOfWeek},
    {"IsLeapYear", 1, 1, 0, TK::Boolean, IsLeapYear},
    {"DaysInAMonth", 2, 2, 0, TK::Integer, DaysInAMonth},
    {"VarIsNull", 1, 1, 0, TK::Boolean, VarIsNull},
    {"VarIsEmpty", 1, 1, 0, TK::Boolean, VarIsEmpty},
    {"VarIsClear", 1, 1, 0, TK::Boolean, VarIsEmpty},
    {"VarIsArray", 1, 1, 0, TK::Boolean, VarIsArray},
    {"VarType", 1, 1, 0, TK::Integer, VarTypeFn},
    {"VarArrayOf", 1, 1, 0, TK::Variant, VarArrayOf},
    {"VarArrayHighBound", 2, 2, 0, TK::Integer, VarArrayHighBound},
    {"VarArrayLowBound", 2, 2, 0, TK::Integer, VarArrayLowBound},
    {"Null", 0, 0, 0, TK::Variant, NullFn},
    {"Unassigned", 0, 0, 0, TK::Variant, UnassignedFn},
    {"Assigned", 1, 1, 0, TK::Boolean, Assigned},
};

}  // namespace

// Scans the table in order, ignoring ASCII case, and returns null for an unknown name. The pointer
// refers to the static table, so it stays valid and needs no freeing.
const Builtin* FindBuiltin(std::string_view name) {
  for (const auto& b : kBuiltins) {
    if (plat::SameTextAscii(b.Name, name)) return &b;
  }
  return nullptr;
}

const Type& BuiltinResultType(const Builtin& b) {
  switch (b.Result) {
    case TypeKind::Integer:
      return IntegerType();
    case TypeKind::Double:
      return DoubleType();
    case TypeKind::Boolean:
      return BooleanType();
    case TypeKind::String:
    case TypeKind::Char:
      // A single character is a text to the type checker, so Chr yields the string type.
      return StringType();
    case TypeKind::Date:
      return DateType();
    case TypeKind::None:
      return NoneType();
    default:
      // Leaves the type open until the script runs.
      return VariantType();
  }
}

// Sets value and type only when it returns true. Names match in any ASCII case.
bool FindBuiltinConstant(std::string_view name, Value& value, const Type*& type) {
  if (plat::SameTextAscii(name, "True") || plat::SameTextAscii(name, "False")) {
    value = Value(plat::SameTextAscii(name, "True"));
    type = &BooleanType();
    return true;
  }
  if (plat::SameTextAscii(name, "MaxInt")) {
    // The 32-bit maximum, 2147483647, although script integers are held in 64 bits.
    value = Value(std::int64_t{INT32_MAX});
    type = &IntegerType();
    return true;
  }
  if (plat::SameTextAscii(name, "Pi")) {
    value = Value(3.14159265358979323846);
    type = &DoubleType();
    return true;
  }
  if (plat::SameTextAscii(name, "rfReplaceAll") || plat::SameTextAscii(name, "rfIgnoreCase")) {
    // These are the bits that StringReplace tests, so changing a constant changes both sides
    // together.
    value = Value(plat::SameTextAscii(name, "rfReplaceAll") ? kReplaceAll : kIgnoreCase);
    type = &IntegerType();
    return true;
  }
  return false;
}

}  // namespace plat::script
