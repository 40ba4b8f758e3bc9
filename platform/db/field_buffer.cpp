/*
 * Converts field values to the kind their field type holds and writes them as raw bytes. The two
 * steps belong in that order: CoerceValue checks ranges and normalises dates, and AppendRaw then
 * narrows numbers without checking them again. The size functions describe the same raw forms, so
 * a change to one form must be made in both places. FastIsoDayNumber stands apart as a shortcut
 * from date text straight to the ftDate number. Nothing is kept between calls; output goes to the
 * caller's vector or variable.
 */
#include "platform/db/field_buffer.h"

#include <cstring>
#include <limits>

#include "platform/rtl/text.h"

namespace plat::db {

namespace {

using enum FieldType;

// Copies the object's bytes in host order with no alignment padding, so a value may start at any
// offset in `out` and is best read back with memcpy.
template <typename T>
void AppendPod(const T& v, std::vector<std::byte>& out) {
  const auto* p = reinterpret_cast<const std::byte*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

template <typename T>
Variant CheckedInt(std::int64_t v, FieldType type) {
  // Both limits are compared as signed 64-bit numbers, which holds for the types of up to 32 bits
  // used here. For ftByte 255 passes and 256 raises instead of wrapping to 0.
  if (v < std::numeric_limits<T>::min() ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    throw EConvertError("Value " + std::to_string(v) + " is out of range for " +
                        std::string(FieldTypeName(type)));
  }
  return Variant(static_cast<T>(v));
}

// The result may carry both a date and a time of day; CoerceValue cuts off the part that the field
// type doesn't hold.
double DateOf(const Variant& value, FieldType type) {
  if (value.IsText()) {
    const std::string text = value.AsString();
    double result = 0;
    if (!TryIsoTextToDateTime(text, result)) {
      throw EConvertError("'" + text + "' is not a valid " + std::string(FieldTypeName(type)) +
                          " value");
    }
    return result;
  }
  if (value.Type() == VarType::SQLTimeStamp) return SQLTimeStampToDateTime(value.AsSQLTimeStamp());
  return value.AsDate();
}

}  // namespace

std::size_t RawFixedSize(FieldType type) {
  switch (type) {
    case ftShortint:
    case ftByte:
      return 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftLongWord:
    case ftSingle:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftExtended:
    case ftCurrency:
    case ftDateTime:
      return 8;
    // Must equal what AppendRaw writes for a Bcd: two leading bytes, then Fraction.
    case ftBCD:
    case ftFMTBcd:
      return sizeof(Bcd);
    case ftTimeStamp:
      return sizeof(SQLTimeStamp);
    // Zero also tells FieldDataSize that the type has no fixed width.
    default:
      return 0;
  }
}

bool IsTextType(FieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return true;
    default:
      return IsWideTextType(type);
  }
}

std::size_t FieldDataSize(FieldType type, int size) {
  if (const std::size_t fixed = RawFixedSize(type)) return fixed;
  // A negative size counts as 0. With size 20, ftString takes 21 bytes, ftWideString 42 and
  // ftVarBytes 22.
  const auto n = static_cast<std::size_t>(size < 0 ? 0 : size);
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return n + 1;
    case ftWideString:
    case ftFixedWideChar:
      return (n + 1) * 2;
    case ftBytes:
      return n;
    case ftVarBytes:
      return n + 2;
    default:
      return 0;
  }
}

// Empty and Null give no bytes, while a value that is neither array nor text, such as a plain
// number, raises.
std::vector<std::uint8_t> VariantToBytes(const Variant& value) {
  std::vector<std::uint8_t> out;
  if (value.IsArray()) {
    for (const Variant& item : value.AsArray()) {
      const std::int64_t b = item.AsInt64();
      // Tested on the 64-bit number, since the cast below would quietly turn 256 into 0.
      if (b < 0 || b > 255)
        throw EConvertError("Byte value " + std::to_string(b) + " out of range");
      out.push_back(static_cast<std::uint8_t>(b));
    }
  } else if (value.IsText()) {
    const std::string s = value.AsString();
    out.assign(s.begin(), s.end());
  } else if (!value.IsEmptyOrNull()) {
    throw EConvertError("Value cannot be converted to bytes");
  }
  return out;
}

// Makes one Variant per byte, so a large blob takes many times its size in memory.
Variant BytesToVariant(const std::vector<std::uint8_t>& bytes) {
  std::vector<Variant> items;
  items.reserve(bytes.size());
  for (const std::uint8_t b : bytes) items.emplace_back(b);
  return Variant(std::move(items));
}

Variant CoerceValue(FieldType type, const Variant& value) {
  if (value.IsEmptyOrNull()) return Variant::Null();
  switch (type) {
    case ftSmallint:
      return CheckedInt<std::int16_t>(value.AsInt64(), type);
    case ftInteger:
    case ftAutoInc:
      return CheckedInt<std::int32_t>(value.AsInt64(), type);
    case ftWord:
      return CheckedInt<std::uint16_t>(value.AsInt64(), type);
    case ftByte:
      return CheckedInt<std::uint8_t>(value.AsInt64(), type);
    case ftShortint:
      return CheckedInt<std::int8_t>(value.AsInt64(), type);
    case ftLongWord:
      return CheckedInt<std::uint32_t>(value.AsInt64(), type);
    case ftLargeint:
      return Variant(value.AsInt64());
    case ftBoolean:
      return Variant(value.AsBoolean());
    case ftFloat:
    case ftExtended:
      return Variant(value.AsDouble());
    case ftSingle:
      return Variant(static_cast<float>(value.AsDouble()));
    case ftCurrency:
      return Variant(value.AsCurrency());
    case ftBCD:
    case ftFMTBcd:
      // A value already of this kind is passed through without a conversion.
      return value.Type() == VarType::FMTBcd ? value : Variant(value.AsBcd());
    case ftDate:
      // Going through the whole day number drops the time of day: 2024-03-05 18:30 becomes
      // 2024-03-05 00:00.
      return Variant::Date(DayNumberToDateTime(DateTimeToDayNumber(DateOf(value, type))));
    case ftTime:
      // Keeps only the milliseconds since midnight, so the date part is lost.
      return Variant::Date(MSecsOfDayToDateTime(DateTimeToMSecsOfDay(DateOf(value, type))));
    case ftDateTime:
      return Variant::Date(DateOf(value, type));
    case ftTimeStamp:
      if (value.Type() == VarType::SQLTimeStamp) return value;
      return Variant(DateTimeToSQLTimeStamp(DateOf(value, type)));
    default:
      break;
  }
  // The wide test has to come first, because IsTextType is true for wide types too and would make
  // them single-byte text.
  if (IsWideTextType(type)) return Variant::OleStr(value.AsString());
  if (IsTextType(type)) return Variant::AnsiString(value.AsString());
  // The round trip checks that each array element is in 0..255 and turns text into an array of
  // bytes.
  if (IsBinaryType(type)) return BytesToVariant(VariantToBytes(value));
  throw EConvertError("Values of type " + std::string(FieldTypeName(type)) + " are not supported");
}

bool FastIsoDayNumber(std::string_view text, std::int32_t& day) {
  // Every date column value of a load passes here: the ten characters are
  // checked as two words ("YYYY-MM-" and "DD") instead of one by one.
  if (text.size() != 10) return false;
  // Copied with memcpy because the text may start at any address. `day` is written only on
  // success.
  std::uint64_t head;
  std::uint16_t tail;
  std::memcpy(&head, text.data(), 8);
  std::memcpy(&tail, text.data() + 8, 2);
  // Digits become 0..9 and the dashes 0; anything else has a byte above 9.
  constexpr std::uint64_t cBase = 0x2D30302D30303030u;  // "0000-00-", little-endian
  // XOR with the pattern turns '7' (0x37) into 7 and a dash in its place into 0.
  const std::uint64_t h = head ^ cBase;
  const std::uint16_t t = static_cast<std::uint16_t>(tail ^ 0x3030u);
  constexpr std::uint64_t cHigh = 0x8080808080808080u, cPlus = 0x7676767676767676u;
  // Adding 0x76 sets a byte's high bit from 10 up: 9 gives 0x7F, 10 gives 0x80. Bytes of 0x80 and
  // above are caught by h itself, and only those can carry into a neighbour. The second test wants
  // exact dashes at positions 4 and 7, since a ',' there would become 1 and pass as a digit.
  if (((h | (h + cPlus)) & cHigh) != 0 || (h & 0xFF0000FF00000000u) != 0) return false;
  if (((t | (t + 0x7676u)) & 0x8080u) != 0) return false;
  // The word was loaded little-endian, so byte k is character k of the text.
  const auto at = [h](int k) { return static_cast<int>((h >> (8 * k)) & 0xFF); };
  const int y = at(0) * 1000 + at(1) * 100 + at(2) * 10 + at(3);
  const int m = at(5) * 10 + at(6);
  // The low byte is the first character: "15" leaves t = 0x0501, giving 1 * 10 + 5.
  const int d = (t & 0xFF) * 10 + (t >> 8);
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // February gets its 29th day only in leap years, so 2024-02-29 passes and 2023-02-29 is refused.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  // Days of the proleptic Gregorian calendar, years counted from March so
  // that the leap day ends a year.
  const int yy = m <= 2 ? y - 1 : y;
  const int era = yy / 400;
  const int yoe = yy - era * 400;
  // Day of the year counted from March: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 =
  // 306. For 0001-01-01 yy, era and yoe are all 0, so doe is 306 and day is 306 - 305 = 1.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // era * 146097 + doe counts from 0000-03-01, which is 306 days before day 1.
  day = era * 146097 + doe - 305;
  return true;
}

// The integer casts below don't check ranges; they rely on the value having passed CoerceValue for
// the same type.
void AppendRaw(FieldType type, const Variant& value, std::vector<std::byte>& out) {
  switch (type) {
    case ftSmallint:
      return AppendPod(static_cast<std::int16_t>(value.AsInteger()), out);
    case ftInteger:
    case ftAutoInc:
      return AppendPod(value.AsInteger(), out);
    case ftWord:
      return AppendPod(static_cast<std::uint16_t>(value.AsInteger()), out);
    case ftByte:
      return AppendPod(static_cast<std::uint8_t>(value.AsInteger()), out);
    case ftShortint:
      return AppendPod(static_cast<std::int8_t>(value.AsInteger()), out);
    case ftLongWord:
      // Read as 64 bits because the upper half of the range, such as 4000000000, doesn't fit a
      // signed 32-bit integer.
      return AppendPod(static_cast<std::uint32_t>(value.AsInt64()), out);
    case ftLargeint:
      return AppendPod(value.AsInt64(), out);
    case ftBoolean:
      return AppendPod(static_cast<std::int16_t>(value.AsBoolean() ? -1 : 0), out);
    case ftFloat:
    case ftExtended:
    case ftCurrency:
      return AppendPod(value.AsDouble(), out);
    case ftSingle:
      return AppendPod(static_cast<float>(value.AsDouble()), out);
    case ftBCD:
    case ftFMTBcd: {
      const Bcd bcd = value.AsBcd();
      out.push_back(static_cast<std::byte>(bcd.Precision));
      out.push_back(static_cast<std::byte>(bcd.SignSpecialPlaces));
      for (const std::uint8_t b : bcd.Fraction) out.push_back(static_cast<std::byte>(b));
      return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const TimeStamp ts = DateTimeToTimeStamp(value.AsDate());
      if (type == ftDate) return AppendPod(ts.Date, out);
      if (type == ftTime) return AppendPod(ts.Time, out);
      // The cast to double precedes the multiplication because the product outgrows 32 bits. One
      // second past midnight on day 2 gives 2 * 86,400,000 + 1,000 = 172,801,000.
      return AppendPod(static_cast<double>(ts.Date) * kMSecsPerDay + ts.Time, out);
    }
    case ftTimeStamp: {
      const SQLTimeStamp ts = value.AsSQLTimeStamp();
      // Written member by member; order and widths must keep to the layout of SQLTimeStamp, whose
      // size RawFixedSize reports.
      AppendPod(ts.Year, out);
      AppendPod(ts.Month, out);
      AppendPod(ts.Day, out);
      AppendPod(ts.Hour, out);
      AppendPod(ts.Minute, out);
      AppendPod(ts.Second, out);
      AppendPod(ts.Fractions, out);
      return;
    }
    default:
      break;
  }
  if (IsWideTextType(type)) {
    const std::u16string w = Utf8ToUtf16(value.AsString());
    // A character outside the basic plane is two UTF-16 units and so takes four bytes.
    for (const char16_t u : w) AppendPod(u, out);
    AppendPod(char16_t{0}, out);
  } else if (IsTextType(type)) {
    // A single-byte field's buffer holds text of the ANSI code page: what it
    // cannot hold is replaced, as the platform's conversion does.
    const std::string s = AnsiToUtf8(Utf8ToAnsi(value.AsString()));
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    out.insert(out.end(), p, p + s.size());
    out.push_back(std::byte{0});
  } else if (IsBinaryType(type)) {
    const std::vector<std::uint8_t> bytes = VariantToBytes(value);
    if (type == ftVarBytes) {
      // The count has only 16 bits. The check comes before the first append, so `out` is unchanged
      // when it raises.
      if (bytes.size() > 0xFFFF) throw EConvertError("Value too long for ftVarBytes");
      AppendPod(static_cast<std::uint16_t>(bytes.size()), out);
    }
    const auto* p = reinterpret_cast<const std::byte*>(bytes.data());
    out.insert(out.end(), p, p + bytes.size());
  } else {
    throw EConvertError("Values of type " + std::string(FieldTypeName(type)) + " have no raw form");
  }
}

}  // namespace plat::db
