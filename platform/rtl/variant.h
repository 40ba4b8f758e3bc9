#pragma once
// The tagged value type that values cross interfaces in. Kind codes are the
// platform's numbers and are stored in cube files: never renumber them.
//
// Texts are UTF-8 inside the program in both text kinds; the kinds stay apart
// because callers need to know whether a value came as single-byte ("ANSI")
// text or as wide text. Conversion to bytes of a code page happens at file
// and wire boundaries (platform/rtl/text.h).
//
// Conversion rules in short (each failure raises EConvertError):
// - Text to number: blanks around the text are ignored; the decimal separator
//   is '.' or the conversion separator below; an exponent is allowed; a text
//   that is an integer converts exactly, otherwise through double.
// - Double (and Single, Date) to an integer kind: rounded, halves to even;
//   NaN and values outside the target's range fail.
// - Boolean as a number is -1 (True) or 0 (False); a number is True when it is
//   not 0; the texts "True" and "False" (any case) and numeric texts convert to
//   Boolean.
// - Number to text uses '.' and no grouping (15 significant digits for Double,
//   7 for Single, up to 4 places for Currency); Boolean gives "True"/"False";
//   Date and SQLTimeStamp give the fixed form of DateTimeToIsoText. Display
//   formatting is the locale layer's job.
// - Text to Date reads the fixed form (IsoTextToDateTime).
// - Error and Array convert to nothing but themselves (Array from Empty gives
//   an empty array).

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/error.h"

namespace plat {

enum class VarType : std::uint16_t {
  Empty = 0,
  Null = 1,
  SmallInt = 2,
  Integer = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  OleStr = 8,
  Error = 10,
  Boolean = 11,
  ShortInt = 16,
  Byte = 17,
  Word = 18,
  LongWord = 19,
  Int64 = 20,
  String = 256,
  UString = 258,
  // Custom kinds of the platform, registered at run time there; fixed here.
  SQLTimeStamp = 0x0110,
  FMTBcd = 0x0111,
  Array = 0x200C,  // array of variants
};

// The decimal separator text-to-number conversions accept besides '.'
// (default '.'). Set by the locale layer at start-up; process-wide.
void SetConversionDecimalSeparator(char separator);
char ConversionDecimalSeparator();

// Currency: a fixed-point number in units of 1/10,000.
struct Currency {
  std::int64_t Units = 0;
  bool operator==(const Currency&) const = default;
};

// SmallInt, Integer, ShortInt, Byte, Word, LongWord and Int64.
inline bool IsIntegerKind(VarType t) {
  switch (t) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
      return true;
    default:
      return false;
  }
}

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(const Variant&);
  Variant(Variant&&) noexcept;
  Variant& operator=(const Variant&);
  Variant& operator=(Variant&&) noexcept;
  ~Variant();

  Variant(bool v);
  Variant(std::int8_t v);    // ShortInt
  Variant(std::uint8_t v);   // Byte
  Variant(std::int16_t v);   // SmallInt
  Variant(std::uint16_t v);  // Word
  Variant(std::int32_t v);   // Integer
  Variant(std::uint32_t v);  // LongWord
  Variant(std::int64_t v);   // Int64
  Variant(float v);          // Single
  Variant(double v);         // Double
  Variant(Currency v);       // Currency
  Variant(const SQLTimeStamp& v);
  Variant(const Bcd& v);
  Variant(const char* utf8);            // UString (nullptr gives "")
  Variant(std::string utf8);            // UString
  Variant(std::vector<Variant> items);  // Array

  static Variant Null();
  static Variant Date(double dateTime);         // days since 1899-12-30 + fraction of day
  static Variant AnsiString(std::string utf8);  // the single-byte text kind (String)
  static Variant OleStr(std::string utf8);      // the wide text kind (OleStr)
  static Variant ErrorCode(std::int32_t code);  // Error

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsNumeric() const;  // integer kinds, floats, Currency and FMTBcd (not Boolean or Date)
  bool IsText() const;     // String, UString, OleStr
  bool IsArray() const { return type_ == VarType::Array; }

  // Conversions. Each raises EConvertError when the value cannot be turned into
  // the target (text that is no number, Null to a number, out of range).
  // Empty converts to 0 / "" / False; Null converts to nothing but Null.
  bool AsBoolean() const;
  std::int32_t AsInteger() const;  // floats round half to even
  // The kinds that need no conversion are read in place: aggregates fold
  // millions of values through these two.
  std::int64_t AsInt64() const {
    return type_ == VarType::Int64 || type_ == VarType::Integer ? i64_ : ConvertToInt64();
  }
  double AsDouble() const { return type_ == VarType::Double ? dbl_ : ConvertToDouble(); }
  Currency AsCurrency() const;
  double AsDate() const;
  std::string AsString() const;  // UTF-8 text of the value
  SQLTimeStamp AsSQLTimeStamp() const;
  Bcd AsBcd() const;
  const std::vector<Variant>& AsArray() const;
  std::int32_t AsErrorCode() const;

  // The value as the given kind (Null stays Null; Empty becomes that kind's zero).
  Variant ChangeType(VarType target) const;

  // Total order, in classes: Empty < Null < numbers < texts < Error < Array.
  // - Numbers are every numeric kind plus Boolean (-1 / 0), Date, SQLTimeStamp
  //   (as its date-time number) and FMTBcd; they compare by exact numeric
  //   value across kinds (Int64 9007199254740993 is above Double 2^53; -0.0
  //   equals 0.0). NaN, an invalid SQLTimeStamp and an invalid BCD record sort
  //   below every other number and equal each other.
  // - Texts of all three kinds compare by code points (byte order of UTF-8).
  //   A text never equals a number, even when it reads as one: that keeps the
  //   order transitive, so it is safe for sorting.
  // - Error values compare by code; arrays element by element, then by length.
  // Returns -1, 0 or 1; never raises.
  static int Compare(const Variant& a, const Variant& b);
  bool operator==(const Variant& b) const { return Compare(*this, b) == 0; }
  std::strong_ordering operator<=>(const Variant& b) const {
    const int c = Compare(*this, b);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }

  // Variant arithmetic: Null propagates; text + text concatenates (UString if
  // either is UString, else OleStr if either is OleStr, else String); Empty
  // acts as 0 (as "" beside a text). Otherwise texts are read as numbers and
  // numbers are promoted: integer kinds and Boolean to Int64 (overflow raises
  // EMathError), everything else to Double; '/' always gives Double. A Date or
  // SQLTimeStamp operand makes + and - give a Date, except Date - Date, which
  // gives the Double count of days. Division of a finite number by zero, and
  // an infinity or NaN from finite operands, raise EMathError; an infinite or
  // NaN operand gives the IEEE result; Error and Array operands raise EMathError;
  // a text that is no number raises EConvertError.
  friend Variant operator+(const Variant& a, const Variant& b);
  friend Variant operator-(const Variant& a, const Variant& b);
  friend Variant operator*(const Variant& a, const Variant& b);
  friend Variant operator/(const Variant& a, const Variant& b);

 private:
  void Reset() noexcept;
  void CopyFrom(const Variant& other);
  std::int64_t ConvertToInt64() const;
  double ConvertToDouble() const;

  VarType type_ = VarType::Empty;
  union {
    std::int64_t i64_ = 0;
    std::uint64_t u64_;
    double dbl_;
    float sgl_;
    bool bool_;
  };
  // Texts, records and arrays live outside the union.
  std::string text_;
  std::shared_ptr<const void> rec_;  // SQLTimeStamp, Bcd or std::vector<Variant>
};

// Text of a value for display and logging: Null and Empty give "".
std::string VarToStr(const Variant& v);

}  // namespace plat
