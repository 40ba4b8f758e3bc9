// Escaping and machine forms of values for the exporters.

#include "platform/xml/markup_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/rtl/datetime.h"
#include "platform/rtl/utf8.h"

namespace plat::xml {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool XmlCanCarry(char32_t ACode) {
  if (ACode < 0x20) return ACode == '\t' || ACode == '\n' || ACode == '\r';
  return ACode != 0xFFFE && ACode != 0xFFFF;
}

}  // namespace

void AppendEscaped(std::string& AOut, std::string_view AText) {
  AOut.reserve(AOut.size() + AText.size());
  std::size_t i = 0;
  while (i < AText.size()) {
    const char c = AText[i];
    // Testing single bytes is enough: all bytes of a longer UTF-8 sequence are 0x80 or above, so
    // none can be mistaken for one of these five.
    switch (c) {
      case '&':
        AOut += "&amp;";
        ++i;
        continue;
      case '<':
        AOut += "&lt;";
        ++i;
        continue;
      case '>':
        AOut += "&gt;";
        ++i;
        continue;
      case '"':
        AOut += "&quot;";
        ++i;
        continue;
      case '\'':
        // The numeric form is known to HTML 4 as well as XML; the named one is not.
        AOut += "&#39;";
        ++i;
        continue;
      default:
        break;
    }
    std::size_t len = 1;
    bool ok = true;
    const char32_t code = utf8::Decode(AText, i, len, ok);
    // A valid character is copied byte for byte. A control byte such as 0x01 comes out as U+FFFD,
    // the three bytes EF BF BD.
    if (ok && XmlCanCarry(code))
      AOut.append(AText.substr(i, len));
    else
      utf8::Append(AOut, kReplacement);
    i += len;
  }
}

std::string Escaped(std::string_view AText) {
  std::string out;
  AppendEscaped(out, AText);
  return out;
}

ValueKind KindOf(const Variant& AValue) {
  if (AValue.IsEmptyOrNull()) return ValueKind::None;
  const VarType type = AValue.Type();
  // The specific types are asked before IsNumeric, so Float is left with only the numeric types
  // that none of them claimed.
  if (IsIntegerKind(type)) return ValueKind::Integer;
  if (type == VarType::Boolean) return ValueKind::Boolean;
  if (type == VarType::Date || type == VarType::SQLTimeStamp) return ValueKind::Date;
  if (AValue.IsNumeric()) return ValueKind::Float;
  return ValueKind::Text;
}

std::string MachineText(const Variant& AValue) {
  switch (KindOf(AValue)) {
    case ValueKind::None:
      return {};
    case ValueKind::Integer:
      return std::to_string(AValue.AsInt64());
    case ValueKind::Float: {
      const double value = AValue.AsDouble();
      if (std::isnan(value)) return "NaN";
      if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
      // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
      // so the result code needs no check. to_chars writes no terminating zero; the end comes from
      // result.ptr.
      char text[32];
      const auto result = std::to_chars(text, text + sizeof(text), value);
      return std::string(text, result.ptr);
    }
    case ValueKind::Boolean:
      return AValue.AsBoolean() ? "true" : "false";
    case ValueKind::Date: {
      DateTimeParts t;
      try {
        t = DecodeDateTime(AValue.AsDate());
      } catch (const EConvertError&) {
        return {};  // outside the calendar: no machine form
      }
      char text[40];
      std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day,
                    t.Hour, t.Minute, t.Second);
      return text;
    }
    case ValueKind::Text:
      return AValue.AsString();
  }
  return {};
}

// The class has no destructor that flushes, so the caller must call this after the last write or
// lose up to one piece.
void MarkupWriter::Flush() {
  if (FBuffer.empty()) return;
  FStream.WriteBuffer(FBuffer.data(), FBuffer.size());
  // Cleared only after the write, so the bytes are still held when the stream raises.
  FBuffer.clear();
}

}  // namespace plat::xml
