/*
 * Trims text and splits it into lines by scanning bytes, which works for UTF-8 without decoding
 * it.
 */
#include "engine/cube/base/text_services.h"

// Bytes are compared unsigned, so those of non-ASCII characters, 0x80 and above, are not taken for
// blanks.
std::string_view plxTrim(std::string_view S) {
  std::size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

std::vector<std::string> plxSplitLines(std::string_view Text) {
  std::vector<std::string> lines;
  std::size_t start = 0, i = 0;
  const std::size_t n = Text.size();
  while (i < n) {
    std::size_t breakLen = 0;
    if (Text[i] == '\r')
      breakLen = (i + 1 < n && Text[i + 1] == '\n') ? 2 : 1;
    else if (Text[i] == '\n')
      breakLen = 1;
    else if (Text[i] == '\xE2' && i + 2 < n && Text[i + 1] == '\x80' && Text[i + 2] == '\xA8')
      breakLen = 3;
    if (breakLen == 0) {
      ++i;
      continue;
    }
    // Two breaks in a row give an empty line: "a\n\nb" becomes "a", "" and "b".
    lines.emplace_back(Text.substr(start, i - start));
    i += breakLen;
    start = i;
  }
  if (start < n) lines.emplace_back(Text.substr(start));
  return lines;
}
