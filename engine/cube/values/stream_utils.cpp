/*
 * Converts texts between UTF-8 in memory and counted forms in a stream, either as bytes or as
 * UTF-16 units. Writers cut the text first and derive the count from the result, so the uint16
 * cannot wrap. The raw-value readers return a zero-terminated buffer, or an empty handle for a
 * count of 0, which makes an empty text and Null the same after a round trip.
 */
#include "engine/cube/values/stream_utils.h"

#include <cstdint>
#include <vector>

#include "platform/rtl/text.h"

namespace {

void WriteBytes(plat::Stream& S, std::string_view AText) {
  const std::string_view t = plCutUtf8(AText, cplMaxStreamTextLength);
  S.WriteValue<std::uint16_t>(static_cast<std::uint16_t>(t.size()));
  if (!t.empty()) S.WriteBuffer(t.data(), t.size());
}

}  // namespace

std::string_view plCutUtf8(std::string_view AText, std::size_t AMaxBytes) {
  if (AText.size() <= AMaxBytes) return AText;
  // AText is longer than AMaxBytes here, so AText[n] exists. For the bytes 61 C3 A9 and a limit of
  // 2, A9 continues a character, n drops to 1, C3 starts one, and 61 alone is kept.
  std::size_t n = AMaxBytes;
  // Back off while the first byte left out continues a character.
  while (n > 0 && (static_cast<unsigned char>(AText[n]) & 0xC0) == 0x80) --n;
  return AText.substr(0, n);
}

void WriteplString(plat::Stream& S, std::string_view AText) {
  WriteBytes(S, AText);
}

std::string ReadplString(plat::Stream& S) {
  const std::uint16_t n = S.ReadValue<std::uint16_t>();
  std::string text(n, '\0');
  if (n > 0) S.ReadBuffer(text.data(), n);
  return text;
}

void WritePChar(plat::Stream& S, std::string_view AText) {
  WriteBytes(S, AText);
}

TplxRawValue ReadPChar(plat::Stream& S) {
  const std::uint16_t n = S.ReadValue<std::uint16_t>();
  if (n == 0) return {};
  // Allocate fills with zeros, so the extra byte already is the terminator: three letters give a
  // raw value of size 4.
  TplxRawValue raw = TplxRawValue::Allocate(std::size_t{n} + 1);
  S.ReadBuffer(raw.Data(), n);
  return raw;
}

void WritePWideChar(plat::Stream& S, std::string_view AText) {
  std::u16string units = plat::Utf8ToUtf16(AText);
  if (units.size() > cplMaxStreamTextLength) {
    // When the last unit that fits is a high surrogate, 65,534 units are written instead of
    // 65,535.
    std::size_t n = cplMaxStreamTextLength;
    // Never split a surrogate pair.
    if (units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
    units.resize(n);
  }
  S.WriteValue<std::uint16_t>(static_cast<std::uint16_t>(units.size()));
  // Low byte first by hand, so the stream form does not depend on the byte order of the machine.
  std::vector<unsigned char> bytes(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }
  if (!bytes.empty()) S.WriteBuffer(bytes.data(), bytes.size());
}

TplxRawValue ReadPWideChar(plat::Stream& S) {
  const std::uint16_t n = S.ReadValue<std::uint16_t>();
  if (n == 0) return {};
  // A dictionary holds many short texts, most of them ASCII: they are read
  // into the stack and taken as they are when every unit is below 0x80.
  unsigned char small[256];
  std::vector<unsigned char> large;
  unsigned char* bytes = small;
  // Up to 128 units fit in the stack buffer; 129 need 258 bytes and go to the heap.
  if (std::size_t{n} * 2 > sizeof small) {
    large.resize(std::size_t{n} * 2);
    bytes = large.data();
  }
  S.ReadBuffer(bytes, std::size_t{n} * 2);
  bool ascii = true;
  for (std::size_t i = 0; i < n && ascii; ++i) ascii = bytes[2 * i] < 0x80 && bytes[2 * i + 1] == 0;
  // Going forward, target i lies before source 2 * i, so no letter is overwritten before it is
  // moved: 41 00 42 00 becomes 41 42.
  if (ascii) {
    // The letters moved together in place, then copied once.
    for (std::size_t i = 1; i < n; ++i) bytes[i] = bytes[2 * i];
    TplxRawValue r;
    r.AssignText(std::string_view(reinterpret_cast<const char*>(bytes), n));
    return r;
  }
  // Each unit is put together from its low and high byte: AC 20 gives 0x20AC, which is three bytes
  // in UTF-8.
  std::u16string units(n, u'\0');
  for (std::size_t i = 0; i < n; ++i)
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return TplxRawValue::OfText(plat::Utf16ToUtf8(units));
}
