#pragma once
// Text encodings at file and wire boundaries. Inside the program text is UTF-8.
//
// Invalid input never fails and never reads past its end:
// - UTF-8 input: every byte that does not start a well-formed sequence (stray
//   continuation bytes, truncated or overlong sequences, encoded surrogates,
//   values above U+10FFFF) is replaced by U+FFFD, one per such byte.
// - UTF-16 input: an unpaired surrogate is replaced by U+FFFD.
//
// The single-byte ("ANSI") code page is Windows-1252, with its five unassigned
// bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D mapped to U+0081, U+008D, U+008F,
// U+0090 and U+009D, so that every byte value round-trips.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Appends one code point (at most U+10FFFF) to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t cp);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Bytes in the single-byte code page to UTF-8.
std::string AnsiToUtf8(std::string_view bytes);
// UTF-8 to bytes in the single-byte code page; characters the code page
// cannot hold (and invalid UTF-8 bytes) become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// The characters of a well-formed UTF-8 text (its bytes that start one).
std::size_t Utf8Length(std::string_view text);
// The text with every ill-formed byte replaced by U+FFFD, for drawing
// libraries that refuse ill-formed text.
std::string WellFormedUtf8(std::string_view text);

// A value echoed in a message or log line: the text itself when it is at
// most max_bytes long, else its first max_bytes (never a character cut in
// two) followed by "...", so that a hostile value cannot make a line of its
// own size; ill-formed UTF-8 bytes show as U+FFFD.
inline constexpr std::size_t kEchoedBytes = 100;
std::string Excerpt(std::string_view text, std::size_t max_bytes = kEchoedBytes);

}  // namespace plat

// ASCII letter case (names of the script language and of documents).
#include "platform/rtl/ascii.h"
