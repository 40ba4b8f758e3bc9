/*
 * Implements a tagged value that converts, compares and calculates across its kinds. type_ says
 * where the value lives: scalars in eight shared bytes, text in text_, and time stamps, BCD
 * numbers and arrays in rec_, whose const content is shared between copies. Conversions switch on
 * type_ and raise EConvertError when the kind has no such value or it does not fit. Compare ranks
 * the kinds into classes and brings numbers to a NumKey, while the four operators meet in Arith,
 * which builds on the conversions. The decimal separator for parsing is process-wide state.
 */
#include "platform/rtl/variant.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/ascii.h"
#include "platform/rtl/decimal.h"
#include "platform/rtl/text.h"

namespace plat {
namespace {

using detail::Decimal;

// ParseText loads this on every call, so a change affects later conversions in all threads.
// Relaxed order is enough because no other data is published together with the character.
// FormatFloat does not consult it and writes '.'.
std::atomic<char> g_separator{'.'};

// The names end up in exception messages and do not always match the enumerator: UString reads
// "UnicodeString". A tag outside the list gives "Unknown" instead of running off the end.
const char* KindName(VarType t) {
  switch (t) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::SmallInt:
      return "SmallInt";
    case VarType::Integer:
      return "Integer";
    case VarType::Single:
      return "Single";
    case VarType::Double:
      return "Double";
    case VarType::Currency:
      return "Currency";
    case VarType::Date:
      return "Date";
    case VarType::OleStr:
      return "OleStr";
    case VarType::Error:
      return "Error";
    case VarType::Boolean:
      return "Boolean";
    case VarType::ShortInt:
      return "ShortInt";
    case VarType::Byte:
      return "Byte";
    case VarType::Word:
      return "Word";
    case VarType::LongWord:
      return "LongWord";
    case VarType::Int64:
      return "Int64";
    case VarType::String:
      return "String";
    case VarType::UString:
      return "UnicodeString";
    case VarType::SQLTimeStamp:
      return "SQLTimeStamp";
    case VarType::FMTBcd:
      return "FMTBcd";
    case VarType::Array:
      return "Array";
  }
  return "Unknown";
}

// Being noreturn lets the conversions end a switch branch with this call and no return value. This
// one means the kind or text has no such value; RaiseOverflow means there is a value but the
// target cannot hold it.
[[noreturn]] void RaiseConvert(VarType from, VarType to) {
  throw EConvertError(std::string("Could not convert variant of type (") + KindName(from) +
                      ") into type (" + KindName(to) + ")");
}

[[noreturn]] void RaiseOverflow(VarType from, VarType to) {
  throw EConvertError(std::string("Overflow while converting variant of type (") + KindName(from) +
                      ") into type (" + KindName(to) + ")");
}

bool IsTextKind(VarType t) {
  return t == VarType::String || t == VarType::UString || t == VarType::OleStr;
}

// Round to nearest, halves to even; false for NaN or outside int64.
bool RoundToInt64(double d, std::int64_t& out) {
  // The negated test also rejects NaN, for which every comparison is false. The upper bound is
  // exclusive because 2^63 itself is a double but not an int64; casting it would be undefined.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  out = static_cast<std::int64_t>(std::nearbyint(d));
  return true;
}

// Float text with `precision` significant digits: fixed notation unless the
// exponent reaches the precision or the value is below 1E-5.
std::string FormatFloat(double d, int precision) {
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
  if (d == 0) return "0";
  char buf[64];
  // Scientific notation puts one digit before the point, so precision - 1 decimals give exactly
  // `precision` significant digits, already rounded. The rest of the function only rearranges
  // those digits.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, d);
  const char* p = buf;
  std::string sign;
  if (*p == '-') sign = "-", ++p;
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  // The exponent is taken after rounding: 9.9999999 at 7 digits prints as 1.000000e+01, so exp is
  // 1 and the result is "10".
  const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string s = sign;
  // With 15 digits, 1E15 has exp 15 and stays scientific, since fixed notation would show more
  // digits than are known.
  if (exp >= precision || exp < -5) {
    s += digits[0];
    if (digits.size() > 1) s += "." + digits.substr(1);
    s += "E" + std::to_string(exp);
  } else if (exp < 0) {
    // Example: 0.0012 has digits "12" and exp -3, so two zeros go between the point and the
    // digits.
    s += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  } else {
    // Example: 1234.5 has exp 3, so four digits stand before the point. For 1200 the digits were
    // trimmed to "12" and two zeros are put back.
    const auto intLen = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      s += digits + std::string(intLen - digits.size(), '0');
    } else {
      s += digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
  }
  return s;
}

bool ParseText(std::string_view text, Decimal& d) {
  return detail::ParseDecimal(text, g_separator.load(std::memory_order_relaxed), d);
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return SameTextAscii(a, b);
}

// ---- Comparison of numbers -------------------------------------------------

struct NumKey {
  enum Kind { Nan, Int, Flt, Cur, Dec } kind = Nan;
  std::int64_t i = 0;  // Int: value; Cur: units of 1/10,000
  double d = 0;
  Decimal dec;
};

// Brings unlike keys to one form for CompareKeys. Nan keys must be dealt with before, as they
// would fall into the default branch and yield an unset decimal.
Decimal KeyToDecimal(const NumKey& k) {
  switch (k.kind) {
    case NumKey::Int:
      return detail::DecimalFromInt(k.i);
    case NumKey::Cur:
      return detail::DecimalFromInt(k.i, -4);
    case NumKey::Flt:
      return detail::DecimalFromDoubleExact(k.d);
    default:
      return k.dec;
  }
}

int Sign(long double v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Compares without turning i into a double, which would drop low digits above 2^53:
// 9007199254740993 against 9007199254740992.0 gives 1, not 0. d must not be NaN. The two range
// checks come first because the cast of a larger value would be undefined.
int CompareIntDouble(std::int64_t i, double d) {
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  const double t = std::trunc(d);
  const auto ti = static_cast<std::int64_t>(t);
  if (i != ti) return i < ti ? -1 : 1;
  // The whole parts are equal, so the fraction decides: 2 against 2.5 gives -1, and -2 against
  // -2.5 gives 1.
  return -Sign(d - t);
}

// An integer against currency units, without overflow.
int CompareIntCurrency(std::int64_t i, std::int64_t units) {
  std::int64_t q = units / 10000;
  const std::int64_t r = units % 10000;
  // Example: -15000 units (-1.5) divide to q = -1, r = -5000, and q becomes -2. Then -2 equals q
  // with a rest and is smaller, while -1 is greater. Scaling i by 10,000 instead could overflow.
  if (r < 0) --q;  // floor, so the rest is >= 0
  if (i != q) return i < q ? -1 : 1;
  return r != 0 ? -1 : 0;
}

// NaN equals NaN and sorts below every other number, which keeps the order total; plain
// floating-point comparison would make NaN neither smaller nor greater than anything. Integer
// pairs with doubles or currency have their own exact routines, and the remaining mixed pairs meet
// as Decimal.
int CompareKeys(const NumKey& a, const NumKey& b) {
  if (a.kind == NumKey::Nan || b.kind == NumKey::Nan) {
    return a.kind == b.kind ? 0 : (a.kind == NumKey::Nan ? -1 : 1);
  }
  if (a.kind == b.kind) {
    switch (a.kind) {
      case NumKey::Int:
      case NumKey::Cur:
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
      case NumKey::Flt:
        return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
      default:
        return detail::CompareDecimal(a.dec, b.dec);
    }
  }
  if (a.kind == NumKey::Int && b.kind == NumKey::Flt) return CompareIntDouble(a.i, b.d);
  if (a.kind == NumKey::Flt && b.kind == NumKey::Int) return -CompareIntDouble(b.i, a.d);
  if (a.kind == NumKey::Int && b.kind == NumKey::Cur) return CompareIntCurrency(a.i, b.i);
  if (a.kind == NumKey::Cur && b.kind == NumKey::Int) return -CompareIntCurrency(b.i, a.i);
  return detail::CompareDecimal(KeyToDecimal(a), KeyToDecimal(b));
}

// The order between unlike kinds: Empty, Null, numbers with Booleans and dates, text, error codes,
// arrays. Compare relies on the numbers 0 to 5 in its switch, so a change here must be made there
// too.
int ClassRank(VarType t) {
  if (t == VarType::Empty) return 0;
  if (t == VarType::Null) return 1;
  if (IsTextKind(t)) return 3;
  if (t == VarType::Error) return 4;
  if (t == VarType::Array) return 5;
  return 2;
}

}  // namespace

void SetConversionDecimalSeparator(char separator) {
  g_separator.store(separator, std::memory_order_relaxed);
}
char ConversionDecimalSeparator() {
  return g_separator.load(std::memory_order_relaxed);
}

// ---- Life cycle -------------------------------------------------------------

Variant::Variant(const Variant& other) {
  CopyFrom(other);
}

// The eight bytes are copied raw because the scalar members share them and any of them may be the
// live one. Reset then leaves the source Empty, so its tag never points at content that has moved
// away.
Variant::Variant(Variant&& other) noexcept
    : type_(other.type_), text_(std::move(other.text_)), rec_(std::move(other.rec_)) {
  std::memcpy(&i64_, &other.i64_, sizeof i64_);
  other.Reset();
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // Copying first leaves *this unchanged if the copy throws. It also covers assigning an element
    // of this variant's own array, which must be copied before the array is released.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    type_ = other.type_;
    std::memcpy(&i64_, &other.i64_, sizeof i64_);
    text_ = std::move(other.text_);
    rec_ = std::move(other.rec_);
    other.Reset();
  }
  return *this;
}

Variant::~Variant() = default;

void Variant::Reset() noexcept {
  type_ = VarType::Empty;
  i64_ = 0;
  text_.clear();
  rec_.reset();
}

// rec_ is shared, not cloned: copying a large array costs one reference count. That holds only as
// long as nobody modifies the content behind rec_.
void Variant::CopyFrom(const Variant& other) {
  type_ = other.type_;
  std::memcpy(&i64_, &other.i64_, sizeof i64_);
  text_ = other.text_;
  rec_ = other.rec_;
}

Variant::Variant(bool v) : type_(VarType::Boolean) {
  bool_ = v;
}
// Signed values are widened into all of i64_ and unsigned ones into all of u64_, so ConvertToInt64
// can read the full eight bytes whatever the original width.
Variant::Variant(std::int8_t v) : type_(VarType::ShortInt), i64_(v) {}
Variant::Variant(std::uint8_t v) : type_(VarType::Byte) {
  u64_ = v;
}
Variant::Variant(std::int16_t v) : type_(VarType::SmallInt), i64_(v) {}
Variant::Variant(std::uint16_t v) : type_(VarType::Word) {
  u64_ = v;
}
Variant::Variant(std::int32_t v) : type_(VarType::Integer), i64_(v) {}
Variant::Variant(std::uint32_t v) : type_(VarType::LongWord) {
  u64_ = v;
}
Variant::Variant(std::int64_t v) : type_(VarType::Int64), i64_(v) {}
Variant::Variant(float v) : type_(VarType::Single) {
  sgl_ = v;
}
Variant::Variant(double v) : type_(VarType::Double) {
  dbl_ = v;
}
Variant::Variant(Currency v) : type_(VarType::Currency), i64_(v.Units) {}
// rec_ carries no type of its own, so type_ must always match what is stored: the readers cast
// rec_ by the tag alone.
Variant::Variant(const SQLTimeStamp& v)
    : type_(VarType::SQLTimeStamp), rec_(std::make_shared<const SQLTimeStamp>(v)) {}
Variant::Variant(const Bcd& v) : type_(VarType::FMTBcd), rec_(std::make_shared<const Bcd>(v)) {}
// A null pointer gives an empty text of kind UString, not an Empty variant.
Variant::Variant(const char* utf8) : type_(VarType::UString), text_(utf8 ? utf8 : "") {}
Variant::Variant(std::string utf8) : type_(VarType::UString), text_(std::move(utf8)) {}
Variant::Variant(std::vector<Variant> items)
    : type_(VarType::Array), rec_(std::make_shared<const std::vector<Variant>>(std::move(items))) {}

Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::Null;
  return v;
}

// The double constructor stores the number and only the tag changes, so Date and Double share
// dbl_. The text factories below retag in the same way and do not alter the characters.
Variant Variant::Date(double dateTime) {
  Variant v(dateTime);
  v.type_ = VarType::Date;
  return v;
}

Variant Variant::AnsiString(std::string utf8) {
  Variant v(std::move(utf8));
  v.type_ = VarType::String;
  return v;
}

Variant Variant::OleStr(std::string utf8) {
  Variant v(std::move(utf8));
  v.type_ = VarType::OleStr;
  return v;
}

Variant Variant::ErrorCode(std::int32_t code) {
  Variant v;
  v.type_ = VarType::Error;
  v.i64_ = code;
  return v;
}

// Dates and texts do not count, although both may convert to a number.
bool Variant::IsNumeric() const {
  return IsIntegerKind(type_) || type_ == VarType::Single || type_ == VarType::Double ||
         type_ == VarType::Currency || type_ == VarType::FMTBcd;
}

bool Variant::IsText() const {
  return IsTextKind(type_);
}

// ---- Conversions ------------------------------------------------------------

bool Variant::AsBoolean() const {
  switch (type_) {
    case VarType::Empty:
      return false;
    case VarType::Boolean:
      return bool_;
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr: {
      // The words true and false are tried first, in any letter case and without surrounding
      // blanks. Other text must parse as a number, so "0.00" is false, "2" is true and "yes"
      // raises.
      const std::string t = Trimmed(text_);
      if (EqualsIgnoreCase(t, "true")) return true;
      if (EqualsIgnoreCase(t, "false")) return false;
      Decimal d;
      if (!ParseText(t, d)) RaiseConvert(type_, VarType::Boolean);
      return !d.IsZero();
    }
    case VarType::Currency:
      return i64_ != 0;
    case VarType::FMTBcd:
      return BcdToDouble(*static_cast<const Bcd*>(rec_.get())) != 0;
    default:
      if (IsIntegerKind(type_)) return AsInt64() != 0;
      if (type_ == VarType::Single || type_ == VarType::Double || type_ == VarType::Date ||
          type_ == VarType::SQLTimeStamp)
        return AsDouble() != 0;
      RaiseConvert(type_, VarType::Boolean);
  }
}

std::int32_t Variant::AsInteger() const {
  // Going through AsInt64 gives rounding and parsing in one place; only the narrower range is
  // checked here.
  const std::int64_t v = AsInt64();
  if (v < INT32_MIN || v > INT32_MAX) RaiseOverflow(type_, VarType::Integer);
  return static_cast<std::int32_t>(v);
}

std::int64_t Variant::ConvertToInt64() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Boolean:
      // True counts as -1 as a number, which carries over to ConvertToDouble, comparison and
      // arithmetic.
      return bool_ ? -1 : 0;
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Int64:
      return i64_;
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
      return static_cast<std::int64_t>(u64_);
    case VarType::Currency: {
      std::int64_t r;
      // The result flag can be ignored: a 64-bit unit count divided by 10,000 always fits into 64
      // bits.
      detail::DecimalToInt64(detail::DecimalFromInt(i64_, -4), 0, r);
      return r;
    }
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::SQLTimeStamp: {
      const double d = AsDouble();
      std::int64_t r;
      if (!RoundToInt64(d, r)) RaiseOverflow(type_, VarType::Int64);
      return r;
    }
    case VarType::FMTBcd:
      return BcdToInt64(*static_cast<const Bcd*>(rec_.get()));
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr: {
      // Text goes to an integer through Decimal and not through double, so a long number such as
      // "9007199254740993" keeps its last digit.
      Decimal d;
      if (!ParseText(text_, d)) RaiseConvert(type_, VarType::Int64);
      std::int64_t r;
      if (!detail::DecimalToInt64(std::move(d), 0, r)) RaiseOverflow(type_, VarType::Int64);
      return r;
    }
    default:
      RaiseConvert(type_, VarType::Int64);
  }
}

double Variant::ConvertToDouble() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Single:
      return sgl_;
    case VarType::Double:
    case VarType::Date:
      return dbl_;
    case VarType::Currency:
      return static_cast<double>(i64_) / 10000.0;
    case VarType::SQLTimeStamp:
      return SQLTimeStampToDateTime(*static_cast<const SQLTimeStamp*>(rec_.get()));
    case VarType::FMTBcd:
      return BcdToDouble(*static_cast<const Bcd*>(rec_.get()));
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr: {
      Decimal d;
      if (!ParseText(text_, d)) RaiseConvert(type_, VarType::Double);
      const double r = detail::DecimalToDouble(d);
      // Text may spell a number beyond the range of double; that raises here and does not become
      // infinity.
      if (std::isinf(r)) RaiseOverflow(type_, VarType::Double);
      return r;
    }
    default:
      if (IsIntegerKind(type_) || type_ == VarType::Boolean) return static_cast<double>(AsInt64());
      RaiseConvert(type_, VarType::Double);
  }
}

Currency Variant::AsCurrency() const {
  Currency c;
  switch (type_) {
    case VarType::Currency:
      c.Units = i64_;
      return c;
    case VarType::FMTBcd:
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr: {
      Decimal d;
      if (type_ == VarType::FMTBcd) {
        if (!ParseText(BcdToStr(*static_cast<const Bcd*>(rec_.get())), d))
          RaiseConvert(type_, VarType::Currency);
      } else if (!ParseText(text_, d)) {
        RaiseConvert(type_, VarType::Currency);
      }
      // The exponent -4 asks for units of 1/10,000, so the text "1.5" gives 15000 units without a
      // detour through binary fractions.
      if (!detail::DecimalToInt64(std::move(d), -4, c.Units))
        RaiseOverflow(type_, VarType::Currency);
      return c;
    }
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::SQLTimeStamp:
      // Scaling comes before rounding, so four decimals survive: 1.5 becomes 15000.
      if (!RoundToInt64(AsDouble() * 10000.0, c.Units)) RaiseOverflow(type_, VarType::Currency);
      return c;
    default: {
      const std::int64_t v = AsInt64();  // raises for the kinds with no number
      // Scaling can overflow for large integers: 10^15 fits into Int64, but its 10^19 units do
      // not.
      if (__builtin_mul_overflow(v, std::int64_t{10000}, &c.Units))
        RaiseOverflow(type_, VarType::Currency);
      return c;
    }
  }
}

double Variant::AsDate() const {
  // Text is read as an ISO date, not as a number of days, so it must not reach AsDouble.
  if (IsText()) {
    double r;
    if (!TryIsoTextToDateTime(text_, r)) RaiseConvert(type_, VarType::Date);
    return r;
  }
  // ConvertToDouble refuses these kinds as well, but its message would name Double as the target.
  // Empty is let through and gives 0.
  if (type_ == VarType::Error || type_ == VarType::Array || type_ == VarType::Null)
    RaiseConvert(type_, VarType::Date);
  return AsDouble();
}

std::string Variant::AsString() const {
  switch (type_) {
    case VarType::Empty:
      return "";
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr:
      return text_;
    case VarType::Boolean:
      return bool_ ? "True" : "False";
    case VarType::Single:
      // Seven and fifteen digits hide binary noise: 0.1f shows as "0.1" and the double 0.1 + 0.2
      // as "0.3". The text therefore need not read back to the identical value.
      return FormatFloat(sgl_, 7);
    case VarType::Double:
      return FormatFloat(dbl_, 15);
    case VarType::Currency:
      return detail::DecimalToText(detail::DecimalFromInt(i64_, -4));
    case VarType::Date:
      return DateTimeToIsoText(dbl_);
    case VarType::SQLTimeStamp:
      return DateTimeToIsoText(AsDouble());
    case VarType::FMTBcd:
      return BcdToStr(*static_cast<const Bcd*>(rec_.get()));
    default:
      if (IsIntegerKind(type_)) return std::to_string(AsInt64());
      RaiseConvert(type_, VarType::UString);
  }
}

SQLTimeStamp Variant::AsSQLTimeStamp() const {
  if (type_ == VarType::SQLTimeStamp) return *static_cast<const SQLTimeStamp*>(rec_.get());
  if (type_ == VarType::Empty) return SQLTimeStamp{};
  if (type_ == VarType::Error || type_ == VarType::Array || type_ == VarType::Null)
    RaiseConvert(type_, VarType::SQLTimeStamp);
  // AsDate supplies the shared rules: text must be an ISO date and plain numbers count as date
  // values.
  return DateTimeToSQLTimeStamp(AsDate());
}

Bcd Variant::AsBcd() const {
  switch (type_) {
    case VarType::FMTBcd:
      return *static_cast<const Bcd*>(rec_.get());
    case VarType::Empty:
      return Bcd{};
    case VarType::Currency:
      // The decimal text keeps all four places of the currency exactly, which a double might not.
      return StrToBcd(detail::DecimalToText(detail::DecimalFromInt(i64_, -4)));
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr: {
      Bcd b;
      if (!TryStrToBcd(text_, b)) RaiseConvert(type_, VarType::FMTBcd);
      return b;
    }
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::SQLTimeStamp:
      return DoubleToBcd(AsDouble());
    default:
      if (IsIntegerKind(type_) || type_ == VarType::Boolean) return Int64ToBcd(AsInt64());
      RaiseConvert(type_, VarType::FMTBcd);
  }
}

// The reference points into rec_ and stays valid only while this variant or a copy sharing the
// content still holds the array.
const std::vector<Variant>& Variant::AsArray() const {
  if (type_ != VarType::Array) RaiseConvert(type_, VarType::Array);
  return *static_cast<const std::vector<Variant>*>(rec_.get());
}

std::int32_t Variant::AsErrorCode() const {
  if (type_ != VarType::Error) RaiseConvert(type_, VarType::Error);
  return static_cast<std::int32_t>(i64_);
}

// Builds a new variant and leaves this one alone. The early returns depend on their order: an
// equal kind is copied unconverted, then Null wins on either side, so Null to Integer gives Null
// where AsInteger would raise, and Null to Empty stays Null.
Variant Variant::ChangeType(VarType target) const {
  if (type_ == target) return *this;
  if (target == VarType::Null || type_ == VarType::Null) return Null();
  if (target == VarType::Empty) return Variant();
  // Checks the range before the narrowing casts below, which would silently wrap: the text "300"
  // to Byte raises an overflow and does not become 44.
  const auto ranged = [this, target](std::int64_t lo, std::int64_t hi) {
    const std::int64_t v = AsInt64();
    if (v < lo || v > hi) RaiseOverflow(type_, target);
    return v;
  };
  switch (target) {
    case VarType::SmallInt:
      return Variant(static_cast<std::int16_t>(ranged(INT16_MIN, INT16_MAX)));
    case VarType::Integer:
      return Variant(AsInteger());
    case VarType::ShortInt:
      return Variant(static_cast<std::int8_t>(ranged(INT8_MIN, INT8_MAX)));
    case VarType::Byte:
      return Variant(static_cast<std::uint8_t>(ranged(0, UINT8_MAX)));
    case VarType::Word:
      return Variant(static_cast<std::uint16_t>(ranged(0, UINT16_MAX)));
    case VarType::LongWord:
      return Variant(static_cast<std::uint32_t>(ranged(0, UINT32_MAX)));
    case VarType::Int64:
      return Variant(AsInt64());
    case VarType::Single: {
      const double d = AsDouble();
      // The limit is the largest finite float; casting a finite double beyond it is undefined.
      // Infinity and NaN skip the check and carry over.
      if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) RaiseOverflow(type_, target);
      return Variant(static_cast<float>(d));
    }
    case VarType::Double:
      return Variant(AsDouble());
    case VarType::Currency:
      return Variant(AsCurrency());
    case VarType::Date:
      return Date(AsDate());
    case VarType::Boolean:
      return Variant(AsBoolean());
    case VarType::String:
      // The round trip through the code page replaces what it cannot hold: a euro sign survives, a
      // Cyrillic letter becomes '?'. The stored text is UTF-8 again afterwards.
      return AnsiString(AnsiToUtf8(Utf8ToAnsi(AsString())));
    case VarType::UString:
      return Variant(AsString());
    case VarType::OleStr:
      return OleStr(AsString());
    case VarType::SQLTimeStamp:
      return Variant(AsSQLTimeStamp());
    case VarType::FMTBcd:
      return Variant(AsBcd());
    case VarType::Error:
      if (type_ == VarType::Empty) return ErrorCode(0);
      RaiseConvert(type_, target);
    case VarType::Array:
      // Empty is the only other kind that turns into an array, one without elements; a single
      // value is not wrapped.
      if (type_ == VarType::Empty) return Variant(std::vector<Variant>{});
      RaiseConvert(type_, target);
    default:
      RaiseConvert(type_, target);
  }
}

// ---- Comparison -------------------------------------------------------------

namespace {

// Reduces any variant of class 2 to its key; other classes must not come here, since the default
// branch calls AsDouble, which raises for many of them.
NumKey KeyOf(const Variant& v) {
  NumKey k;
  switch (v.Type()) {
    case VarType::Boolean:
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Int64:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
      k.kind = NumKey::Int;
      k.i = v.AsInt64();
      return k;
    case VarType::Currency:
      k.kind = NumKey::Cur;
      k.i = v.AsCurrency().Units;
      return k;
    case VarType::FMTBcd: {
      const Bcd b = v.AsBcd();
      // An invalid BCD value leaves the key as Nan, so it sorts with the NaN values.
      if (!IsValidBcd(b)) return k;
      Decimal d;
      detail::ParseDecimal(BcdToStr(b), '.', d);
      k.kind = NumKey::Dec;
      k.dec = std::move(d);
      return k;
    }
    case VarType::SQLTimeStamp:
      // A stamp that names no real date raises on conversion. Catching that here makes it a Nan
      // key, so that comparing does not throw in the middle of a sort.
      try {
        k.d = v.AsDouble();
      } catch (const EConvertError&) {
        return k;
      }
      k.kind = NumKey::Flt;
      return k;
    default:
      k.d = v.AsDouble();  // Single, Double, Date
      if (!std::isnan(k.d)) k.kind = NumKey::Flt;
      return k;
  }
}

}  // namespace

// Gives -1, 0 or 1. Unlike classes are never converted to each other: the number 5 is below the
// text "5" and even below the text "1".
int Variant::Compare(const Variant& a, const Variant& b) {
  const int ra = ClassRank(a.type_), rb = ClassRank(b.type_);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0:
    case 1:
      return 0;
    case 2:
      return CompareKeys(KeyOf(a), KeyOf(b));
    case 3: {
      // Text compares byte by byte, so letter case matters, and the three text kinds are equal
      // when their bytes are.
      const int c = a.text_.compare(b.text_);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 4:
      return a.i64_ < b.i64_ ? -1 : (a.i64_ > b.i64_ ? 1 : 0);
    default: {
      const auto& x = a.AsArray();
      const auto& y = b.AsArray();
      // The first differing element decides, with nested arrays compared recursively. If none
      // differs the shorter array is smaller: {1, 2} comes before {1, 2, 0}.
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (const int c = Compare(x[i], y[i])) return c;
      }
      return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
  }
}

// ---- Arithmetic -------------------------------------------------------------

namespace {

enum class Op { Add, Sub, Mul, Div };

bool IsDateLike(VarType t) {
  return t == VarType::Date || t == VarType::SQLTimeStamp;
}
// Empty takes part as the integer 0, so Empty + 5 is the Int64 value 5.
bool IsIntLike(VarType t) {
  return IsIntegerKind(t) || t == VarType::Boolean || t == VarType::Empty;
}

// The checks run from special to general: Null, refused kinds, joining text, integers, then
// doubles. Since Null comes first, Null with an error code gives Null and does not raise.
Variant Arith(Op op, const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  for (const Variant* v : {&a, &b}) {
    if (v->Type() == VarType::Error || v->IsArray())
      throw EMathError(std::string("Invalid variant operation on type (") + KindName(v->Type()) +
                       ")");
  }
  // Joins only if at least one side is text and the other is text or Empty. "1" + "2" is "12", but
  // "1" + 2 falls through to the numeric part and gives 3 as a Double.
  if (op == Op::Add && (a.IsText() || b.IsText()) && (a.IsText() || a.IsEmpty()) &&
      (b.IsText() || b.IsEmpty())) {
    // The result takes the widest kind present: UString before OleStr before String.
    VarType kind = VarType::String;
    if (a.Type() == VarType::UString || b.Type() == VarType::UString)
      kind = VarType::UString;
    else if (a.Type() == VarType::OleStr || b.Type() == VarType::OleStr)
      kind = VarType::OleStr;
    std::string s = a.AsString() + b.AsString();
    if (kind == VarType::UString) return Variant(std::move(s));
    return kind == VarType::OleStr ? Variant::OleStr(std::move(s))
                                   : Variant::AnsiString(std::move(s));
  }
  // Integers stay exact and give Int64 whatever their width. Division is left out, so 7 / 2 is
  // 3.5.
  if (op != Op::Div && IsIntLike(a.Type()) && IsIntLike(b.Type())) {
    const std::int64_t x = a.AsInt64(), y = b.AsInt64();
    std::int64_t r;
    const bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                          : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                          : __builtin_mul_overflow(x, y, &r);
    // Overflow raises; the result does not switch to a double, which would lose digits.
    if (overflow) throw EMathError("Integer overflow");
    return Variant(r);
  }
  // Currency and BCD operands also become doubles here, so their results are of kind Double.
  const double x = a.AsDouble(), y = b.AsDouble();
  double r;
  switch (op) {
    case Op::Add:
      r = x + y;
      break;
    case Op::Sub:
      r = x - y;
      break;
    case Op::Mul:
      r = x * y;
      break;
    default:
      // Without this check the general test below would report 1 / 0 as an overflow. An infinite
      // or NaN dividend passes and follows the IEEE rules.
      if (y == 0 && std::isfinite(x)) {
        if (x == 0) throw EMathError("Invalid floating point operation");
        throw EMathError("Division by zero");
      }
      r = x / y;
  }
  // Finite operands that overflow or give no number raise; an operand that
  // already is infinite or NaN gives the IEEE result.
  if (!std::isfinite(r) && std::isfinite(x) && std::isfinite(y)) {
    if (std::isnan(r)) throw EMathError("Invalid floating point operation");
    throw EMathError("Floating point overflow");
  }
  // A date plus or minus a number is again a date, but the difference of two dates is a plain
  // number of days. Products and quotients lose the date kind.
  const bool da = IsDateLike(a.Type()), db = IsDateLike(b.Type());
  if ((op == Op::Add || op == Op::Sub) && (da || db) && !(op == Op::Sub && da && db))
    return Variant::Date(r);
  return Variant(r);
}

}  // namespace

Variant operator+(const Variant& a, const Variant& b) {
  return Arith(Op::Add, a, b);
}
Variant operator-(const Variant& a, const Variant& b) {
  return Arith(Op::Sub, a, b);
}
Variant operator*(const Variant& a, const Variant& b) {
  return Arith(Op::Mul, a, b);
}
Variant operator/(const Variant& a, const Variant& b) {
  return Arith(Op::Div, a, b);
}

// Null needs this detour because AsString raises for it.
std::string VarToStr(const Variant& v) {
  return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

}  // namespace plat
