#include "platform/db/field_buffer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace plat::db {

namespace {

using enum FieldType;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

const std::int64_t kDay1 = DaysFromCivil(1, 1, 1) - 1;  // so 0001-01-01 is day 1

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

template <typename T>
void AppendPod(const T& v, std::vector<std::byte>& out) {
  const auto* p = reinterpret_cast<const std::byte*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

template <typename T>
Variant CheckedInt(std::int64_t v, FieldType type) {
  if (v < std::numeric_limits<T>::min() || v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    throw EConvertError("Value " + std::to_string(v) + " is out of range for " +
                        std::string(FieldTypeName(type)));
  }
  return Variant(static_cast<T>(v));
}

double DateOf(const Variant& value, FieldType type) {
  if (value.IsText()) {
    SQLTimeStamp ts;
    const std::string text = value.AsString();
    if (!ParseIsoDateTime(text, ts)) {
      throw EConvertError("'" + text + "' is not a valid " + std::string(FieldTypeName(type)) +
                          " value");
    }
    const std::int32_t day = ts.Year == 0 ? kDateDelta : CivilToDayNumber(ts.Year, ts.Month, ts.Day);
    const std::int32_t ms = ((ts.Hour * 60 + ts.Minute) * 60 + ts.Second) * 1000 +
                            static_cast<std::int32_t>(ts.Fractions);
    return JoinDateTime(day, ms);
  }
  if (value.Type() == VarType::SQLTimeStamp) {
    const SQLTimeStamp ts = value.AsSQLTimeStamp();
    return JoinDateTime(CivilToDayNumber(ts.Year, ts.Month, ts.Day),
                        ((ts.Hour * 60 + ts.Minute) * 60 + ts.Second) * 1000 +
                            static_cast<std::int32_t>(ts.Fractions));
  }
  return value.AsDate();
}

SQLTimeStamp TimeStampOf(double dateTime) {
  std::int32_t day = 0;
  std::int32_t ms = 0;
  SplitDateTime(dateTime, day, ms);
  int y = 0, m = 0, d = 0;
  DayNumberToCivil(day, y, m, d);
  SQLTimeStamp ts;
  ts.Year = static_cast<std::int16_t>(y);
  ts.Month = static_cast<std::uint16_t>(m);
  ts.Day = static_cast<std::uint16_t>(d);
  ts.Hour = static_cast<std::uint16_t>(ms / 3'600'000);
  ts.Minute = static_cast<std::uint16_t>(ms / 60'000 % 60);
  ts.Second = static_cast<std::uint16_t>(ms / 1000 % 60);
  ts.Fractions = static_cast<std::uint32_t>(ms % 1000);
  return ts;
}

// Reads up to `width` digits; false when there are fewer than `minWidth`.
bool Digits(std::string_view s, std::size_t& pos, std::size_t minWidth, std::size_t width, int& out) {
  out = 0;
  std::size_t n = 0;
  while (n < width && pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    out = out * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  return n >= minWidth;
}

bool ParseTime(std::string_view s, std::size_t& pos, SQLTimeStamp& ts) {
  int h = 0, mi = 0, sec = 0;
  if (!Digits(s, pos, 2, 2, h) || pos >= s.size() || s[pos] != ':') return false;
  ++pos;
  if (!Digits(s, pos, 2, 2, mi)) return false;
  std::uint32_t frac = 0;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!Digits(s, pos, 2, 2, sec)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      // Milliseconds: the first three digits, further digits are dropped.
      std::size_t n = 0;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (n < 3) frac = frac * 10 + static_cast<std::uint32_t>(s[pos] - '0');
        ++n;
        ++pos;
      }
      if (n == 0) return false;
      for (; n < 3; ++n) frac *= 10;
    }
  }
  if (h > 23 || mi > 59 || sec > 59) return false;
  ts.Hour = static_cast<std::uint16_t>(h);
  ts.Minute = static_cast<std::uint16_t>(mi);
  ts.Second = static_cast<std::uint16_t>(sec);
  ts.Fractions = frac;
  return true;
}

}  // namespace

std::int32_t CivilToDayNumber(int year, int month, int day) {
  return static_cast<std::int32_t>(DaysFromCivil(year, month, day) - kDay1);
}

void DayNumberToCivil(std::int32_t dayNumber, int& year, int& month, int& day) {
  std::int64_t y = 0;
  CivilFromDays(dayNumber + kDay1, y, month, day);
  year = static_cast<int>(y);
}

void SplitDateTime(double dateTime, std::int32_t& dayNumber, std::int32_t& msOfDay) {
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3e6) {
    throw EConvertError("Invalid date-time value");
  }
  const double whole = std::trunc(dateTime);
  std::int64_t ms = std::llround(std::fabs(dateTime - whole) * kMSecsPerDay);
  std::int64_t day = kDateDelta + static_cast<std::int64_t>(whole);
  if (ms >= kMSecsPerDay) {  // rounding reached the next midnight
    ms -= kMSecsPerDay;
    day += dateTime < 0 ? -1 : 1;
  }
  dayNumber = static_cast<std::int32_t>(day);
  msOfDay = static_cast<std::int32_t>(ms);
}

double JoinDateTime(std::int32_t dayNumber, std::int32_t msOfDay) {
  const double days = static_cast<double>(dayNumber) - kDateDelta;
  const double frac = static_cast<double>(msOfDay) / kMSecsPerDay;
  return days < 0 ? days - frac : days + frac;
}

bool ParseIsoDateTime(std::string_view s, SQLTimeStamp& out) {
  SQLTimeStamp ts;
  std::size_t pos = 0;
  while (pos < s.size() && s[pos] == ' ') ++pos;
  std::size_t end = s.size();
  while (end > pos && s[end - 1] == ' ') --end;
  s = s.substr(0, end);
  if (s.size() - pos >= 5 && s[pos + 2] == ':') {
    if (!ParseTime(s, pos, ts)) return false;
  } else {
    int y = 0, m = 0, d = 0;
    if (!Digits(s, pos, 4, 4, y) || pos >= s.size() || s[pos++] != '-') return false;
    if (!Digits(s, pos, 2, 2, m) || pos >= s.size() || s[pos++] != '-') return false;
    if (!Digits(s, pos, 2, 2, d)) return false;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    ts.Year = static_cast<std::int16_t>(y);
    ts.Month = static_cast<std::uint16_t>(m);
    ts.Day = static_cast<std::uint16_t>(d);
    if (pos < s.size()) {
      if (s[pos] != ' ' && s[pos] != 'T') return false;
      ++pos;
      if (!ParseTime(s, pos, ts)) return false;
    }
  }
  if (pos != s.size()) return false;
  out = ts;
  return true;
}

std::string FormatIsoDateTime(double dateTime) {
  std::int32_t day = 0;
  std::int32_t ms = 0;
  SplitDateTime(dateTime, day, ms);
  int y = 0, m = 0, d = 0;
  DayNumberToCivil(day, y, m, d);
  char buf[40];
  if (ms == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  } else if (ms % 1000 == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, ms / 3'600'000,
                  ms / 60'000 % 60, ms / 1000 % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, ms / 3'600'000,
                  ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
  }
  return buf;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    std::size_t need = 0;
    char32_t min = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0) {
      need = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c < 0xF0) {
      need = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c < 0xF5) {
      need = 3, cp = c & 0x07, min = 0x10000;
    }
    if (need > 0) {
      bool ok = true;
      for (std::size_t k = 1; ok && k <= need; ++k) {
        if (i + k >= s.size()) {
          ok = false;
          break;
        }
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
      if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        len = need + 1;
      } else {
        cp = 0xFFFD;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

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
    case ftBCD:
    case ftFMTBcd:
      return sizeof(Bcd);
    case ftTimeStamp:
      return sizeof(SQLTimeStamp);
    default:
      return 0;
  }
}

bool IsWideTextType(FieldType type) {
  return type == ftWideString || type == ftFixedWideChar || type == ftWideMemo;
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

bool IsBinaryType(FieldType type) {
  switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return true;
    default:
      return false;
  }
}

std::size_t FieldDataSize(FieldType type, int size) {
  if (const std::size_t fixed = RawFixedSize(type)) return fixed;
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

std::vector<std::uint8_t> VariantToBytes(const Variant& value) {
  std::vector<std::uint8_t> out;
  if (value.IsArray()) {
    for (const Variant& item : value.AsArray()) {
      const std::int64_t b = item.AsInt64();
      if (b < 0 || b > 255) throw EConvertError("Byte value " + std::to_string(b) + " out of range");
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
      return value.Type() == VarType::FMTBcd ? value : Variant(value.AsBcd());
    case ftDate: {
      std::int32_t day = 0, ms = 0;
      SplitDateTime(DateOf(value, type), day, ms);
      return Variant::Date(JoinDateTime(day, 0));
    }
    case ftTime: {
      std::int32_t day = 0, ms = 0;
      SplitDateTime(DateOf(value, type), day, ms);
      return Variant::Date(JoinDateTime(kDateDelta, ms));
    }
    case ftDateTime:
      return Variant::Date(DateOf(value, type));
    case ftTimeStamp:
      if (value.Type() == VarType::SQLTimeStamp) return value;
      if (value.IsText()) {
        SQLTimeStamp ts;
        if (!ParseIsoDateTime(value.AsString(), ts) || ts.Year == 0) {
          throw EConvertError("'" + value.AsString() + "' is not a valid ftTimeStamp value");
        }
        return Variant(ts);
      }
      return Variant(TimeStampOf(value.AsDate()));
    default:
      break;
  }
  if (IsWideTextType(type)) return Variant::OleStr(value.AsString());
  if (IsTextType(type)) return Variant::AnsiString(value.AsString());
  if (IsBinaryType(type)) return BytesToVariant(VariantToBytes(value));
  throw EConvertError("Values of type " + std::string(FieldTypeName(type)) + " are not supported");
}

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
      std::int32_t day = 0, ms = 0;
      SplitDateTime(value.AsDate(), day, ms);
      if (type == ftDate) return AppendPod(day, out);
      if (type == ftTime) return AppendPod(ms, out);
      return AppendPod(static_cast<double>(day) * kMSecsPerDay + ms, out);
    }
    case ftTimeStamp: {
      const SQLTimeStamp ts = value.AsSQLTimeStamp();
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
    for (const char16_t u : w) AppendPod(u, out);
    AppendPod(char16_t{0}, out);
  } else if (IsTextType(type)) {
    const std::string s = value.AsString();
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    out.insert(out.end(), p, p + s.size());
    out.push_back(std::byte{0});
  } else if (IsBinaryType(type)) {
    const std::vector<std::uint8_t> bytes = VariantToBytes(value);
    if (type == ftVarBytes) {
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
