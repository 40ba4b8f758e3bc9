/*
 * Moves numbers, texts and whole nested streams between a stream and memory, strictly in the order
 * they lie there. The counted readers defined here compare a length with the bytes left before
 * they allocate or copy; when the stream cannot tell its length, the test passes and a shortfall
 * is left to the read itself. ReadOldVariant sits on top and picks one of the readers by variant
 * type. No state is kept between calls: the stream position is the only link from one value to the
 * next.
 */
#include "engine/cube/values/stream_primitives.h"

#include <algorithm>
#include <vector>

#include "engine/cube/values/stream_utils.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"

std::int64_t plxBytesLeft(plat::Stream& S) {
  try {
    // A position beyond the end counts as 0 bytes left, so a negative result can only mean that
    // the length is unknown.
    return std::max<std::int64_t>(0, S.Size() - S.Position());
  } catch (const plat::Error&) {
    return -1;
  }
}

void plxCheckBytesLeft(plat::Stream& S, std::int64_t ACount) {
  const std::int64_t left = plxBytesLeft(S);
  // An unknown length (-1) skips the comparison, but a negative ACount is refused even then.
  if (ACount < 0 || (left >= 0 && ACount > left)) throw plat::EStreamError("Stream read error");
}

std::int32_t plxReadCheckedCount(plat::Stream& S, std::int64_t AMinBytesEach) {
  const std::int32_t n = S.ReadValue<std::int32_t>();
  if (n < 0) throw plat::EStreamError("Stream read error");
  // The count is widened before the multiplication: 1,000,000,000 items of 8 bytes would overflow
  // 32 bits and could slip through the check.
  plxCheckBytesLeft(S, std::int64_t(n) * AMinBytesEach);
  return n;
}

namespace {

std::string ReadBytes(plat::Stream& S, std::size_t n) {
  // Checked before the string is made, so that a false count does not allocate first.
  plxCheckBytesLeft(S, static_cast<std::int64_t>(n));
  std::string bytes(n, '\0');
  if (n > 0) S.ReadBuffer(bytes.data(), n);
  return bytes;
}

std::u16string ReadUnits(plat::Stream& S) {
  const std::uint16_t n = S.ReadValue<std::uint16_t>();
  // n counts UTF-16 units, hence two bytes each; a surrogate pair counts as two.
  plxCheckBytesLeft(S, std::int64_t(n) * 2);
  std::u16string units(n, u'\0');
  for (auto& u : units) u = static_cast<char16_t>(S.ReadValue<std::uint16_t>());
  return units;
}

}  // namespace

std::string ReadString(plat::Stream& S) {
  // The trip through the code page and back narrows the text to characters that page can express,
  // so the result may differ from the bytes stored.
  return plat::AnsiToUtf8(plat::Utf8ToAnsi(ReadplString(S)));
}

std::string ReadOldString(plat::Stream& S) {
  const std::uint16_t n = S.ReadValue<std::uint16_t>();
  return plat::AnsiToUtf8(ReadBytes(S, n));
}

plat::Variant ReadOleString(plat::Stream& S) {
  return plat::Variant::OleStr(plat::Utf16ToUtf8(ReadUnits(S)));
}

std::int16_t ReadSmallInt(plat::Stream& S) {
  return S.ReadValue<std::int16_t>();
}
std::int32_t ReadInteger(plat::Stream& S) {
  return S.ReadValue<std::int32_t>();
}
void WriteInteger(plat::Stream& S, std::int32_t AValue) {
  S.WriteValue<std::int32_t>(AValue);
}
std::int64_t ReadInt64(plat::Stream& S) {
  return S.ReadValue<std::int64_t>();
}
float ReadSingle(plat::Stream& S) {
  return S.ReadValue<float>();
}
double ReadDouble(plat::Stream& S) {
  return S.ReadValue<double>();
}
plat::Currency ReadCurrency(plat::Stream& S) {
  // The int64 becomes the Currency's content as it stands; no scaling happens here.
  return plat::Currency{S.ReadValue<std::int64_t>()};
}
bool ReadBoolean(plat::Stream& S) {
  return S.ReadValue<std::uint8_t>() != 0;
}
std::uint8_t ReadByte(plat::Stream& S) {
  return S.ReadValue<std::uint8_t>();
}

// Read field by field rather than as one block, so padding in the struct does not matter. The
// stream form takes 2 + 5 * 2 + 4 = 16 bytes.
plat::SQLTimeStamp ReadSQLTimeStamp(plat::Stream& S) {
  plat::SQLTimeStamp t;
  t.Year = S.ReadValue<std::int16_t>();
  t.Month = S.ReadValue<std::uint16_t>();
  t.Day = S.ReadValue<std::uint16_t>();
  t.Hour = S.ReadValue<std::uint16_t>();
  t.Minute = S.ReadValue<std::uint16_t>();
  t.Second = S.ReadValue<std::uint16_t>();
  t.Fractions = S.ReadValue<std::uint32_t>();
  return t;
}

plat::Bcd ReadFMTBcd(plat::Stream& S) {
  plat::Bcd b;
  b.Precision = S.ReadValue<std::uint8_t>();
  b.SignSpecialPlaces = S.ReadValue<std::uint8_t>();
  S.ReadBuffer(b.Fraction, sizeof b.Fraction);
  return b;
}

void WriteStream(plat::Stream& S, plat::Stream& ASource) {
  const std::int64_t size = ASource.Size();
  // Tested before the count is written, so a source too large for an int32 leaves S untouched.
  if (size > INT32_MAX) throw plat::EStreamError("Stream write error");
  S.WriteValue<std::int32_t>(static_cast<std::int32_t>(size));
  std::vector<std::uint8_t> chunk(8192);
  // The count is the whole size of ASource while copying begins at its current position, so the
  // source must stand at 0. A source of 20,000 bytes goes over as 8192, 8192 and 3616.
  std::int64_t left = size;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, 8192));
    ASource.ReadBuffer(chunk.data(), n);
    S.WriteBuffer(chunk.data(), n);
    left -= static_cast<std::int64_t>(n);
  }
}

void ReadStream(plat::Stream& S, plat::Stream& ATarget) {
  const std::int32_t n = plxReadCheckedCount(S, 1);
  std::vector<std::uint8_t> chunk(8192);
  std::int64_t left = n;
  while (left > 0) {
    const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(left, 8192));
    S.ReadBuffer(chunk.data(), k);
    // Written from wherever ATarget stands, and older content beyond the copied bytes is not cut
    // off.
    ATarget.WriteBuffer(chunk.data(), k);
    left -= static_cast<std::int64_t>(k);
  }
  ATarget.SetPosition(0);
}

void ReadStreamFromPosition(plat::Stream& S, plat::Stream& ATarget) {
  std::vector<std::uint8_t> chunk(8192);
  for (;;) {
    // There is no count here, so a block that is not full is taken as the end. With exactly 16,384
    // bytes left, the third read returns 0 and ends the loop.
    const std::size_t n = S.Read(chunk.data(), chunk.size());
    if (n > 0) ATarget.WriteBuffer(chunk.data(), n);
    if (n < chunk.size()) break;
  }
  ATarget.SetPosition(0);
}

plat::Variant ReadOldVariant(plat::Stream& S, plat::VarType AVarType) {
  using plat::VarType;
  switch (AVarType) {
    case VarType::SmallInt:
      return plat::Variant(ReadSmallInt(S));
    case VarType::Integer:
      return plat::Variant(ReadInteger(S));
    case VarType::Single:
      return plat::Variant(ReadSingle(S));
    case VarType::Double:
      return plat::Variant(ReadDouble(S));
    case VarType::Currency:
      return plat::Variant(ReadCurrency(S));
    case VarType::Date:
      // A date takes the same eight bytes as a Double; only the type of the variant differs.
      return plat::Variant::Date(ReadDouble(S));
    case VarType::OleStr:
      return ReadOleString(S);
    case VarType::Boolean:
      return plat::Variant(ReadBoolean(S));
    case VarType::Byte:
      return plat::Variant(ReadByte(S));
    case VarType::Int64:
      return plat::Variant(ReadInt64(S));
    case VarType::String:
      return plat::Variant::AnsiString(ReadOldString(S));
    case VarType::SQLTimeStamp:
      return plat::Variant(ReadSQLTimeStamp(S));
    case VarType::FMTBcd:
      return plat::Variant(ReadFMTBcd(S));
    default:
      // Other types consume nothing from the stream, so the next read starts at the same position.
      return plat::Variant::Null();
  }
}
