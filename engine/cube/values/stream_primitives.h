#pragma once
// Stream primitives of the cube file and its older forms. Every count read
// here is checked against the bytes left when the stream knows its size, so
// damaged input is a read error (EStreamError), never a huge allocation.

#include <cstdint>
#include <string>

#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

// Bytes left in the stream, or -1 when it cannot tell (a zlib stream).
std::int64_t plxBytesLeft(plat::Stream& S);
// Raises EStreamError when fewer than ACount bytes are known to be left.
void plxCheckBytesLeft(plat::Stream& S, std::int64_t ACount);
// An int32 count of items of at least AMinBytesEach bytes each: negative
// counts and counts the rest of the stream cannot hold raise EStreamError.
std::int32_t plxReadCheckedCount(plat::Stream& S, std::int64_t AMinBytesEach);

// A plString whose text goes through the single-byte code page and back.
std::string ReadString(plat::Stream& S);
// uint16 n, n bytes in the single-byte code page; given as UTF-8.
std::string ReadOldString(plat::Stream& S);
// uint16 n, n UTF-16 units, as a wide-text variant.
plat::Variant ReadOleString(plat::Stream& S);

std::int16_t ReadSmallInt(plat::Stream& S);
std::int32_t ReadInteger(plat::Stream& S);
void WriteInteger(plat::Stream& S, std::int32_t AValue);
std::int64_t ReadInt64(plat::Stream& S);
float ReadSingle(plat::Stream& S);
double ReadDouble(plat::Stream& S);
plat::Currency ReadCurrency(plat::Stream& S);
bool ReadBoolean(plat::Stream& S);
std::uint8_t ReadByte(plat::Stream& S);
plat::SQLTimeStamp ReadSQLTimeStamp(plat::Stream& S);
plat::Bcd ReadFMTBcd(plat::Stream& S);

// int32 n = the size of ASource, then n bytes from ASource's position.
void WriteStream(plat::Stream& S, plat::Stream& ASource);
// int32 n, then n bytes into ATarget, which is left at position 0.
void ReadStream(plat::Stream& S, plat::Stream& ATarget);
// Everything from S's position to its end into ATarget (left at position 0).
void ReadStreamFromPosition(plat::Stream& S, plat::Stream& ATarget);

// One value of a legacy dictionary, by the variant type of its field.
plat::Variant ReadOldVariant(plat::Stream& S, plat::VarType AVarType);
