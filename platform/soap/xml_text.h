#pragma once
// Text and attribute values as the writers of this folder put them into XML
// and HTML: markup characters escaped, and characters that XML 1.0 cannot
// carry (control characters other than tab, line feed and carriage return,
// U+FFFE, U+FFFF, ill-formed UTF-8) replaced by U+FFFD. Carriage returns and, in attributes,
// tabs and line feeds go as character references so that a reader's line-end
// and attribute normalisation gives back the same text.

#include <string>
#include <string_view>

namespace plat::soap {

// Whether an XML 1.0 document may hold the character: tab, line feed,
// carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF.
constexpr bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The first character of a UTF-8 text that XML 1.0 does not allow, named
// for a message ("U+FFFE", or "the ill-formed byte 0xFF"); empty when every
// character is allowed.
std::string NonXmlCharacter(std::string_view text);
// Raises a server Fault, "The answer holds <character>, which XML 1.0 does
// not allow; it is not sent", for a text of an answer that NonXmlCharacter
// finds fault with.
void RequireAnswerText(std::string_view text);

void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttribute(std::string& out, std::string_view text);

inline std::string EscapeText(std::string_view text) {
  std::string out;
  AppendEscapedText(out, text);
  return out;
}

}  // namespace plat::soap
