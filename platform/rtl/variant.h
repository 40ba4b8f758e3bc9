#pragma once
// The tagged value type that values cross interfaces in. Kind codes are the
// platform's numbers and are stored in cube files: never renumber them.
//
// Texts are UTF-8 inside the program in both text kinds; the kinds stay apart
// because callers need to know whether a value came as single-byte ("ANSI")
// text or as wide text. Conversion to bytes of a code page happens at file
// and wire boundaries (platform/rtl/text.h).

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The SQL time stamp record (16 bytes in files: int16 year, five uint16, uint32 fraction).
struct SQLTimeStamp {
  std::int16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint32_t Fractions = 0;  // milliseconds
  bool operator==(const SQLTimeStamp&) const = default;
};

// The packed decimal record (34 bytes in files): precision (digit count), then
// the sign bit (0x80) with the count of decimal places in the low 6 bits, then
// 32 bytes holding up to 64 digits, two per byte, high nibble first.
struct Bcd {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};
  bool operator==(const Bcd&) const = default;
};

// Currency: a fixed-point number in units of 1/10,000.
struct Currency {
  std::int64_t Units = 0;
  bool operator==(const Currency&) const = default;
};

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
  Variant(const char* utf8);        // UString
  Variant(std::string utf8);        // UString
  Variant(std::vector<Variant> items);  // Array

  static Variant Null();
  static Variant Date(double dateTime);            // days since 1899-12-30 + fraction of day
  static Variant AnsiString(std::string utf8);     // the single-byte text kind (String)
  static Variant OleStr(std::string utf8);         // the wide text kind (OleStr)
  static Variant ErrorCode(std::int32_t code);     // Error

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsNumeric() const;  // integer kinds, floats and Currency
  bool IsText() const;     // String, UString, OleStr
  bool IsArray() const { return type_ == VarType::Array; }

  // Conversions. Each raises EConvertError when the value cannot be turned into
  // the target (text that is no number, Null to a number, out of range).
  // Empty converts to 0 / "" / False; Null converts to nothing but Null.
  bool AsBoolean() const;
  std::int32_t AsInteger() const;  // floats round half to even
  std::int64_t AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  double AsDate() const;
  std::string AsString() const;  // UTF-8 text of the value
  SQLTimeStamp AsSQLTimeStamp() const;
  Bcd AsBcd() const;
  const std::vector<Variant>& AsArray() const;
  std::int32_t AsErrorCode() const;

  // The value as the given kind (Null stays Null; Empty becomes that kind's zero).
  Variant ChangeType(VarType target) const;

  // Total order: Empty < Null < everything else; numbers (including dates,
  // Booleans, Currency and BCD) compare by numeric value; texts compare with
  // each other by code points; a number and a text compare numerically when
  // the text is a number, else the number is lower; arrays compare
  // element-wise after every scalar. Returns -1, 0 or 1.
  static int Compare(const Variant& a, const Variant& b);
  bool operator==(const Variant& b) const { return Compare(*this, b) == 0; }
  std::strong_ordering operator<=>(const Variant& b) const {
    const int c = Compare(*this, b);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }

  // Variant arithmetic: Null propagates; text + text concatenates; numbers are
  // promoted (integers to Int64, else Double; a Date operand keeps the Date
  // kind for + and -). Raises EMathError (division by zero) or EConvertError.
  friend Variant operator+(const Variant& a, const Variant& b);
  friend Variant operator-(const Variant& a, const Variant& b);
  friend Variant operator*(const Variant& a, const Variant& b);
  friend Variant operator/(const Variant& a, const Variant& b);

 private:
  void Reset() noexcept;
  void CopyFrom(const Variant& other);

  VarType type_ = VarType::Empty;
  union {
    std::int64_t i64_;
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
