/*
 * Escapes text on its way into markup and checks text that must not be altered. Both paths decode
 * UTF-8 and apply IsXmlChar but differ on a bad character: the Append functions put U+FFFD in its
 * place and go on, while RequireAnswerText raises a Fault. Code that must not lose characters
 * therefore calls RequireAnswerText first, as the envelope writer does for string values.
 */
#include "platform/soap/xml_text.h"

#include <cstdio>

#include "platform/rtl/utf8.h"
#include "platform/soap/fault.h"

namespace plat::soap {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

void Append(std::string& out, std::string_view text, bool attribute) {
  out.reserve(out.size() + text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up belong to longer sequences or are ill-formed; a valid two-byte character
    // is copied in one piece and skipped by its `len` of 2.
    if (c >= 0x80) {
      std::size_t len = 1;
      bool ok = true;
      const char32_t cp = utf8::Decode(text, i, len, ok);
      if (ok && IsXmlChar(cp)) {
        out.append(text.substr(i, len));
      } else {
        out += kReplacement;
      }
      i += len;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        // A quote would end an attribute, which the writers delimit with double quotes; in text it
        // is harmless.
        out += attribute ? "&quot;" : "\"";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        // Tab, line feed and carriage return have their own cases above, so what remains below
        // 0x20 is not allowed in XML 1.0.
        if (c < 0x20) {
          out += kReplacement;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
}

}  // namespace

std::string NonXmlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    bool ok = true;
    const char32_t cp = utf8::Decode(text, i, len, ok);
    char name[32];
    if (!ok) {
      std::snprintf(name, sizeof name, "the ill-formed byte 0x%02X",
                    static_cast<unsigned char>(text[i]));
      return name;
    }
    if (!IsXmlChar(cp)) {
      // Pads to at least four digits: character 1 is named U+0001.
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      return name;
    }
    i += len;
  }
  return {};
}

void RequireAnswerText(std::string_view text) {
  const std::string bad = NonXmlCharacter(text);
  if (!bad.empty()) {
    throw Fault(FaultCode::Server,
                "The answer holds " + bad + ", which XML 1.0 does not allow; it is not sent");
  }
}

void AppendEscapedText(std::string& out, std::string_view text) {
  Append(out, text, false);
}
void AppendEscapedAttribute(std::string& out, std::string_view text) {
  Append(out, text, true);
}

}  // namespace plat::soap
