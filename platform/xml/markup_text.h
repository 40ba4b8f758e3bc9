#pragma once
// What the exporters share to write markup (HTML, XML for Analysis, the
// spreadsheet's XML parts): escaped texts, the machine form of values, and
// a writer that hands a stream its bytes in large pieces.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace plat::xml {

// Appends AText as markup text or attribute value: '&', '<', '>', '"' and
// '\'' become references, and what XML cannot carry (control characters
// other than tab, line feed and carriage return, U+FFFE and U+FFFF,
// ill-formed UTF-8) becomes U+FFFD. A caption therefore never turns into
// markup, in HTML or in XML.
void AppendEscaped(std::string& AOut, std::string_view AText);
std::string Escaped(std::string_view AText);

// The kind of a value as the machine forms below see it.
enum class ValueKind { None, Integer, Float, Boolean, Date, Text };
ValueKind KindOf(const Variant& AValue);

// The machine form of a value: integers in decimal, floats as the shortest
// text that reads back to the same double ('.' as decimal point; "INF",
// "-INF", "NaN" for the others), Booleans "true"/"false", dates as ISO 8601
// ("2024-03-01T00:00:00"), texts as they are; "" for Empty and Null.
std::string MachineText(const Variant& AValue);

// Collects bytes and writes them to the stream in pieces of about 64 KiB;
// Flush writes the rest. A stream that cannot take them raises.
class MarkupWriter {
 public:
  explicit MarkupWriter(Stream& AStream) : FStream(AStream) {}
  MarkupWriter(const MarkupWriter&) = delete;
  MarkupWriter& operator=(const MarkupWriter&) = delete;

  MarkupWriter& operator<<(std::string_view ABytes) {
    FBuffer.append(ABytes);
    if (FBuffer.size() >= kPiece) Flush();
    return *this;
  }
  // The text escaped.
  MarkupWriter& Text(std::string_view AText) {
    AppendEscaped(FBuffer, AText);
    if (FBuffer.size() >= kPiece) Flush();
    return *this;
  }
  void Flush();

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  Stream& FStream;
  std::string FBuffer;
};

}  // namespace plat::xml
