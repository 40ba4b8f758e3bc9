/*
 * Drives plat::StringList through its text form, its index-based edits, its sorted mode and its
 * name=value lookup. A list is filled by SetText, which splits a text into lines, or edit by edit,
 * and Lines() or Text() shows the outcome. The hook set by SetOnChange counts the edits that
 * succeed.
 */
#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include "platform/rtl/error.h"

namespace {

TEST(StringList, TextSplitsOnEveryLineBreakAndJoinsWithCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // CR LF is one break. A break at the very end closes the last line without opening another, so
  // "a\r\n" is one line and "\r\n" is one empty line.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb\n\n", {"a", "", "b", ""}},
      {"a\n\r", {"a", ""}},  // LF then CR: two breaks
      {"\xC3\xA4\xC3\xB6\r\n", {"\xC3\xA4\xC3\xB6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    plat::StringList l;
    l.SetText(c.text);
    EXPECT_EQ(l.Lines(), c.lines);
    // Round trip: joining gives CR LF after every line, and splitting that gives the lines back.
    std::string joined;
    for (const auto& s : c.lines) joined += s + "\r\n";
    EXPECT_EQ(l.Text(), joined);
    plat::StringList again;
    again.SetText(l.Text());
    EXPECT_EQ(again.Lines(), c.lines);
  }
}

TEST(StringList, EditingIndexErrorsAndTheChangeHook) {
  plat::StringList l;
  int changes = 0;
  l.SetOnChange([&] { ++changes; });
  EXPECT_EQ(l.Add("Alpha"), 0);
  EXPECT_EQ(l.Add("beta"), 1);
  l.Insert(2, "Gamma");  // at Count: appends
  l.Insert(0, "zero");
  l.Put(0, "Zero");
  l.Delete(1);
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"Zero", "beta", "Gamma"}));
  // Two Adds, two Inserts, one Put and one Delete, each reported once.
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(l.IndexOf("GAMMA"), 2);
  EXPECT_EQ(l.IndexOf("gamm"), -1);

  try {
    l.Insert(4, "x");
    FAIL();
  } catch (const plat::EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (4)");
  }
  EXPECT_THROW(l.Get(-1), plat::EListError);
  EXPECT_THROW(l.Delete(3), plat::EListError);
  EXPECT_THROW(l.Put(3, "x"), plat::EListError);
  EXPECT_EQ(changes, 6);  // failed edits change nothing
  EXPECT_EQ(l.Count(), 3);

  l.SetText("x\ny");
  l.Clear();
  // SetText reports once for both lines, Clear once more: 6 + 2.
  EXPECT_EQ(changes, 8);
}

TEST(StringList, SortedListsKeepOrderIgnoringCase) {
  plat::StringList l;
  l.SetText("delta\nBravo\nalpha\nbravo\nCharlie");
  l.SetSorted(true);
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"alpha", "Bravo", "bravo", "Charlie", "delta"}));
  EXPECT_EQ(l.Add("BRAVO"), 3);  // after the equal ones
  EXPECT_EQ(l.Add("Echo"), 6);
  EXPECT_EQ(l.Add(""), 0);
  // The empty line now sits at 0, so the first of the equal lines moved from 1 to 2.
  EXPECT_EQ(l.IndexOf("bRaVo"), 2);
  EXPECT_EQ(l.IndexOf("brav"), -1);
  // Both let the caller choose the position, which could break the order.
  EXPECT_THROW(l.Insert(0, "x"), plat::EListError);
  EXPECT_THROW(l.Put(0, "x"), plat::EListError);
  l.SetText("b\na");
  EXPECT_EQ(l.Text(), "a\r\nb\r\n");
}

TEST(StringList, NamesAndValues) {
  plat::StringList l;
  l.SetText("Server=db1\nport=5432\nempty=\nnovalue\nPORTS=1");
  EXPECT_EQ(l.Value("server"), "db1");
  EXPECT_EQ(l.Value("PORT"), "5432");
  EXPECT_EQ(l.IndexOfName("empty"), 2);
  EXPECT_EQ(l.Value("empty"), "");
  EXPECT_EQ(l.IndexOfName("novalue"), -1);
  // The whole name has to match: "port" and "ports" find different lines.
  EXPECT_EQ(l.IndexOfName("ports"), 4);
}

}  // namespace
