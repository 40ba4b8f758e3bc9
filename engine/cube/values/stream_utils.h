#pragma once
// Text forms shared by the engine's stream formats. All counts are uint16, so a
// text holds at most 65,535 bytes (or UTF-16 units); a longer text is cut at the
// last whole character that fits, and the count always equals what follows.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/cube/values/raw_value.h"
#include "platform/rtl/stream.h"

inline constexpr std::size_t cplMaxStreamTextLength = 65535;

// uint16 byte count, then that many UTF-8 bytes.
void WriteplString(plat::Stream& S, std::string_view AText);
std::string ReadplString(plat::Stream& S);

// uint16 byte count, then the bytes. Empty and absent texts both write 0, and 0
// reads back as no raw value.
void WritePChar(plat::Stream& S, std::string_view AText);
TplxRawValue ReadPChar(plat::Stream& S);

// uint16 count of UTF-16 units, then the units (little-endian). The text inside
// stays UTF-8; 0 reads back as no raw value.
void WritePWideChar(plat::Stream& S, std::string_view AText);
TplxRawValue ReadPWideChar(plat::Stream& S);

// The longest prefix of a UTF-8 text that has at most AMaxBytes bytes and ends
// on a character boundary.
std::string_view plCutUtf8(std::string_view AText, std::size_t AMaxBytes);
