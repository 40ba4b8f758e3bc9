// Escaped texts and machine forms of values, as every exporter writes them.

#include "platform/xml/markup_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/datetime.h"

namespace {

using plat::Variant;
using plat::xml::Escaped;
using plat::xml::MachineText;

// Text that looks escaped is escaped again, so "&amp;" becomes "&amp;amp;" and reads back as it
// was. Ill-formed input is replaced byte by byte: the three bytes of an encoded surrogate, ED A0
// 80, give three U+FFFD. Tabs and line ends stay as they are.
TEST(MarkupText, EscapingKeepsTextsTextAndDropsWhatXmlCannotCarry) {
  // The text with control characters is given its length, 7, because it contains a zero byte;
  // without it the string would end after the "c".
  const std::pair<std::string, std::string> cases[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a & b \"c\" 'd'", "a &amp; b &quot;c&quot; &#39;d&#39;"},
      {"&amp;", "&amp;amp;"},
      {"Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
       "Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      // Control characters, U+FFFE and ill-formed bytes become U+FFFD.
      {std::string("a\x01"
                   "b\x1F"
                   "c\0d",
                   7),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD"
       "d"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xFF<", "\xEF\xBF\xBD&lt;"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(Escaped(text), escaped) << text;
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so the row fails if integers pass
// through one. Currency counts ten-thousandths: 12345 gives 1.2345. Empty and null values both
// give an empty text.
TEST(MarkupText, MachineFormsOfValues) {
  const std::pair<Variant, std::string> cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(std::int32_t{-42}), "-42"},
      {Variant(std::int64_t{9007199254740993}), "9007199254740993"},
      {Variant(0.1), "0.1"},
      {Variant(1234.5), "1234.5"},
      {Variant(1e308), "1e+308"},
      {Variant(-0.0), "-0"},
      {Variant(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {Variant(-std::numeric_limits<double>::infinity()), "-INF"},
      {Variant(plat::Currency{12345}), "1.2345"},
      {Variant(true), "true"},
      {Variant::Date(plat::EncodeDateTime(2024, 3, 1, 13, 5, 9, 0)), "2024-03-01T13:05:09"},
      {Variant::Date(1e9), ""},
      {Variant("Nut"), "Nut"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(MachineText(value), text) << text;
}

}  // namespace
