#pragma once
// The few text services the string store, ranges and script helpers need from
// the platform (case folding, case-insensitive tests, message formatting,
// code-page conversion), reached through one place so each is a single call.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One argument of a message format: "%s" takes text, "%d" an integer, "%f"
// and the other float conversions a number.
using TplxFormatArg = std::variant<std::string, std::int64_t, double>;

// Fills a message pattern. Patterns may come from translation files, so a
// conversion that does not fit its argument, or a missing argument, raises
// plat::EConvertError instead of reading anything it was not given.
std::string plxFormat(std::string_view Pattern, std::span<const TplxFormatArg> Args);
inline std::string plxFormat(std::string_view Pattern, std::initializer_list<TplxFormatArg> Args) {
  return plxFormat(Pattern, std::span<const TplxFormatArg>(Args.begin(), Args.size()));
}

// Key of a text for lookups that ignore letter case.
std::string plxFoldCase(std::string_view S);
bool plxContainsText(std::string_view Text, std::string_view Sub);
bool plxStartsText(std::string_view Text, std::string_view Prefix);
bool plxEndsText(std::string_view Text, std::string_view Suffix);

// Single-byte system code page (Windows-1252, every byte round-trips) and
// UTF-16 little-endian, both to and from UTF-8.
std::string plxAnsiTextToUtf8(std::string_view Bytes);
std::string plxUtf8ToAnsiText(std::string_view Utf8);
std::string plxUtf16LEToUtf8(std::string_view Bytes);
std::string plxUtf8ToUtf16LE(std::string_view Utf8);

// Lines of a text split at CR, LF, CR LF and U+2028; a final line break adds
// no empty line.
std::vector<std::string> plxSplitLines(std::string_view Text);

// Trim of blanks and control characters at both ends.
std::string_view plxTrim(std::string_view S);
