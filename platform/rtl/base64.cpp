/*
 * Turns bytes into padded Base64 text and back. A table computed at compile time gives the decoder
 * one class per character, so a single lookup tells digits, padding, blanks and foreign characters
 * apart. Encoding sizes the output before filling it through a pointer; decoding collects four
 * characters into 24 bits and then emits up to three bytes.
 */
#include "platform/rtl/base64.h"

#include <array>

namespace plat {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for the alphabet, 64 for '=', 65 for white space, 66 for anything else.
constexpr std::array<std::uint8_t, 256> MakeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 66;
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = 64;
  t[' '] = t['\t'] = t['\r'] = t['\n'] = 65;
  return t;
}
constexpr auto kTable = MakeTable();

}  // namespace

std::string EncodeBase64(const std::uint8_t* data, std::size_t size) {
  std::string out;
  AppendBase64(out, data, size);
  return out;
}

void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  const std::size_t start = out.size();
  // Rounds up to whole groups: 4 bytes make 2 groups, so 8 characters, exactly as many as the code
  // below writes through o.
  out.resize(start + (size + 2) / 3 * 4);
  char* o = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  // One or two bytes are left. The single byte 0x4D becomes 0x4D0000, whose top sextets 19 and 16
  // give "TQ==".
  if (i < size) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    if (i + 1 < size) v |= std::uint32_t{data[i + 1]} << 8;
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
}

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int inGroup = 0;  // characters of the current group
  int padding = 0;  // '=' seen; only white space and '=' may follow
  for (const char c : text) {
    const std::uint8_t v = kTable[static_cast<unsigned char>(c)];
    if (v == 65) continue;
    if (v == 66) return false;
    if (v == 64) {
      // At most two, only in the last two places of a group.
      if (inGroup < 2) return false;
      ++padding;
      ++inGroup;
    } else {
      if (padding > 0) return false;
      group = (group << 6) | v;
      ++inGroup;
    }
    if (inGroup == 4) {
      // Padding brought no bits, so the shift moves the data up to its usual place: "TQ=="
      // collects 0x4D0, shifted by 12 to 0x4D0000, and yields the one byte 0x4D.
      group <<= 6 * padding;
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
      if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      inGroup = 0;
      if (padding > 0) padding = 3;  // marks the end: nothing but white space after it
    }
  }
  // An unfinished group fails, though bytes of earlier groups are already in out; empty text
  // succeeds with no bytes.
  return inGroup == 0;
}

}  // namespace plat
