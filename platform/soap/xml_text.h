#pragma once
// Text and attribute values as the writers of this folder put them into XML
// and HTML: markup characters escaped, and characters that XML 1.0 cannot
// carry (control characters other than tab, line feed and carriage return,
// ill-formed UTF-8) replaced by U+FFFD. Carriage returns and, in attributes,
// tabs and line feeds go as character references so that a reader's line-end
// and attribute normalisation gives back the same text.

#include <string>
#include <string_view>

namespace plat::soap {

void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttribute(std::string& out, std::string_view text);

inline std::string EscapeText(std::string_view text) {
  std::string out;
  AppendEscapedText(out, text);
  return out;
}

}  // namespace plat::soap
