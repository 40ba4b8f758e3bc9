#pragma once
// Raw buffer forms of field values and the conversion of values to a field's
// type. Drivers and readers of raw buffers both follow this one table, so the
// bytes a field hands out always mean the same thing.
//
// Raw forms (host byte order, which is little-endian on every target):
//   ftSmallint            int16
//   ftInteger, ftAutoInc  int32
//   ftWord                uint16
//   ftByte                uint8
//   ftShortint            int8
//   ftLongWord            uint32
//   ftLargeint            int64
//   ftBoolean             int16: 0 is False, -1 (all bits set) is True
//   ftFloat, ftExtended   double
//   ftCurrency            double (the amount, not the 1/10,000 units)
//   ftSingle              float
//   ftBCD, ftFMTBcd       plat::Bcd, 34 bytes
//   ftDate                int32 day number: 0001-01-01 is day 1
//   ftTime                int32 milliseconds since midnight
//   ftDateTime            double: the time stamp in milliseconds, i.e.
//                         TimeStamp.Date * 86,400,000 + TimeStamp.Time
//                         (platform/rtl/datetime.h); not the date-time number,
//                         readers that want one convert
//   ftTimeStamp           plat::SQLTimeStamp, 16 bytes (Fractions in milliseconds)
//   ftString, ftFixedChar, ftGuid, ftMemo, ftFmtMemo, ftOraClob
//                         UTF-8 text followed by one zero byte
//   ftWideString, ftFixedWideChar, ftWideMemo
//                         UTF-16 code units followed by one zero unit
//   ftBytes, ftBlob and the other binary types
//                         the bytes as they stand
//   ftVarBytes            uint16 byte count, then the bytes
// Texts and bytes have no fixed length: a raw read always hands out the whole
// value, never a cut one.
//
// Variant kinds of field values (Field::Value):
//   ftString family: String (single-byte text kind); wide family: OleStr;
//   integer types: the kind of their width; ftBoolean: Boolean; ftFloat and
//   ftExtended: Double; ftSingle: Single; ftCurrency: Currency; ftBCD and
//   ftFMTBcd: FMTBcd; ftDate, ftTime, ftDateTime: Date (ftDate without time of
//   day, ftTime without date); ftTimeStamp: SQLTimeStamp; binary types: an
//   array of Byte values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field_type.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace plat::db {

// Byte size of a fixed-width raw form; 0 for texts and bytes.
std::size_t RawFixedSize(FieldType type);

// Declared size of a field's raw form: the fixed width, or for texts the room
// for Size characters and the terminator, for ftBytes Size bytes, for
// ftVarBytes Size + 2, and 0 for blob and memo types (their data is no part of
// the record).
std::size_t FieldDataSize(FieldType type, int size);

// Types whose values are bytes rather than text or numbers.
// Asked for every value a row reader reads, hence inline.
inline bool IsBinaryType(FieldType type) {
  using enum FieldType;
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
// Types of text values.
bool IsTextType(FieldType type);
inline bool IsWideTextType(FieldType type) {
  using enum FieldType;
  return type == ftWideString || type == ftFixedWideChar || type == ftWideMemo;
}
// Types of date and time values: dates, times, both, time stamps.
inline bool IsDateTimeType(FieldType type) {
  using enum FieldType;
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// Converts a value to the kind a field of `type` holds (table above). Empty
// and Null give Null. Dates may also be given as ISO text (IsoTextToDateTime).
// Raises EConvertError when the value does not fit (a number out of the
// type's range, text that is no number or date).
Variant CoerceValue(FieldType type, const Variant& value);

// The bytes of a binary value: an array of Byte values or a text's bytes.
std::vector<std::uint8_t> VariantToBytes(const Variant& value);
Variant BytesToVariant(const std::vector<std::uint8_t>& bytes);

// The ftDate raw form (day number) of text of exactly the form "YYYY-MM-DD"
// naming a real day of years 1 to 9999, read without the general parser.
// False for any other text: the caller then takes the general way, which
// gives the same day for every text this accepts.
bool FastIsoDayNumber(std::string_view text, std::int32_t& day);

// Appends the raw form of `value` (already of the field's kind, not Null) to `out`.
void AppendRaw(FieldType type, const Variant& value, std::vector<std::byte>& out);

}  // namespace plat::db
