/*
 * Checks a table that maps keys, in any letter case, to texts, and a list of wide strings that can
 * be read from and written to streams and files. Texts enter the table singly, as "name=text"
 * lines, from the built-in array or from XML, and a later text replaces an earlier one under the
 * same key. Reading goes through Get, which answers a missing key with the key itself.
 * BuiltInLookups and NumberKeys use the shared plxResources(), so what they add stays there for
 * later tests; the other table tests make their own TplxResources.
 */
#include "engine/cube/base/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/locale/collation.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"

namespace {

// Nothing is loaded here first, so the shared table has to hold the built-in strings by the time
// plxResources() returns it.
TEST(TplxResources, BuiltInLookups) {
  struct Case {
    const char* key;
    const char* text;
  } const cases[] = {
      {"sNull", "Null"},
      {"SNULL", "Null"},  // letter case of the key is ignored
      {"strue", "True"},
      {"sDefCubeCaption", "<no caption>"},
      {"sIncorrectPrecision", "Incorrect precision [%d]. Precision should be integer value >= 0! "},
      {"STotalBy", "Total by "},
      {"SWeekNumberPrefix", "Week_number"},
      {"SQuarter_3", "Quarter 3"},
      {"sError", "??.?? %"},
      {"sCellValueNotEqual", "Cell value <> %f"},
      {"sFileLockError", "Unable to create file %s. Posible it locked by another application."},
      {"sAggregate", "Aggregate"},            // the later of two entries wins
      {"dmSelectExample", "Select Example"},  // likewise
      {"SMeasures", "Measures"},
      {"dsCantFindProc", "Could not locate the main proc"},
      {"NoSuchKey", "NoSuchKey"},   // a missing key comes back as itself
      {"!NoSuchKey", "NoSuchKey"},  // without its leading "!"
      {"", ""},
  };
  // The expected texts are plain ASCII, so Get and GetAnsi must agree on them whatever the ANSI
  // code page is.
  for (const Case& c : cases) {
    EXPECT_EQ(plxResources().Get(c.key), c.text) << c.key;
    EXPECT_EQ(plxResources().GetAnsi(c.key), c.text) << c.key;
  }
}

// The built-in array keeps its duplicate names; the choice between them is made while loading. The
// test works out the winners on its own and compares them with what a freshly filled table
// returns.
TEST(TplxResources, BuiltInTableKeepsItsOrderAndLaterEntriesWin) {
  const auto table = plxBuiltInStrings();
  // Adding or removing a built-in string means changing this count. It is an ASSERT because the
  // size() - 2 index below needs at least two entries.
  ASSERT_EQ(table.size(), 524u);
  EXPECT_STREQ(table.front().Name, "SOkBtn");
  EXPECT_STREQ(table[table.size() - 2].Name, "sChangeNullToZero");
  EXPECT_STREQ(table.back().Name, "dsCantFindProc");
  // Names are folded before they become map keys, so entries that differ in letter case share one
  // slot and the later assignment wins. The check below compares raw texts, so it would fail for a
  // winning text that starts with "!", which Get drops.
  std::map<std::string, std::string> last;
  for (const auto& e : table) last[plat::FoldCase(e.Name)] = e.Text;
  TplxResources local;
  plxAddBuiltInStrings(local);
  for (const auto& e : table) EXPECT_EQ(local.Get(e.Name), last[plat::FoldCase(e.Name)]) << e.Name;
}

// A text that must show a leading "!" has to be stored with two: "!!Text" reads as "!Text", since
// a single one is taken off.
TEST(TplxResources, BangIsDroppedOnceFromStoredTexts) {
  TplxResources r;
  r.Add("Plain", "Text");
  r.Add("Bang", "!Text");
  r.Add("TwoBangs", "!!Text");
  EXPECT_EQ(r.Get("plain"), "Text");
  EXPECT_EQ(r.Get("BANG"), "Text");
  EXPECT_EQ(r.Get("TwoBangs"), "!Text");
}

// The second AddStrings call merges into the table. "TOTAL" overwrites the entry stored as
// "Total", and "Other" stays because the new lines don't mention it.
TEST(TplxResources, LaterTextsReplaceEarlierOnesKeyByKey) {
  TplxResources r;
  r.AddStrings("Total=Total\r\nOther=Other\r\n");
  r.AddStrings("TOTAL=Summe\r\n");
  EXPECT_EQ(r.Get("total"), "Summe");
  EXPECT_EQ(r.Get("Other"), "Other");
  // AddW writes to the same entries as AddStrings, so it replaces "Other" and doesn't shadow it.
  r.AddW("Other", "Andere");
  EXPECT_EQ(r.Get("other"), "Andere");
}

TEST(TplxResources, AddStringsSkipsLinesWithoutNameOrText) {
  TplxResources r;
  // The text splits into "a=1", "=2", "b=", "c", "d=x=y" and "e=5", with U+2028 (bytes E2 80 A8)
  // as the last break. The literal is cut before "e=5" because a hex escape would take the "e" as
  // another digit.
  r.AddStrings(
      "a=1\n=2\r\nb=\rc\nd=x=y\xE2\x80\xA8"
      "e=5");
  EXPECT_EQ(r.Get("a"), "1");
  // "b=" has no text and "c" has no "=", so neither is stored and both keys come back as
  // themselves. "d=x=y" is cut at its first "=", which leaves "x=y".
  EXPECT_EQ(r.Get("b"), "b");
  EXPECT_EQ(r.Get("c"), "c");
  EXPECT_EQ(r.Get("d"), "x=y");
  EXPECT_EQ(r.Get("e"), "5");
}

// The built-in strings don't return by themselves after Clear; they have to be added again.
TEST(TplxResources, ClearDropsEverything) {
  TplxResources r;
  plxAddBuiltInStrings(r);
  ASSERT_EQ(r.Get("sNull"), "Null");
  r.Clear();
  EXPECT_EQ(r.Get("sNull"), "sNull");
}

// plxGet looks a number up by its decimal text in the shared table. No entry "-7" exists, so the
// fallback for missing keys returns the number as text.
TEST(TplxResources, NumberKeys) {
  plxResources().Add("90210", "Numbered text");
  EXPECT_EQ(plxGet(90210), "Numbered text");
  EXPECT_EQ(plxGet(-7), "-7");
}

// A language name is the file name without its extension, the first letter in upper case and the
// rest in lower case: "zz_GERMAN.xml" gives "Zz_german". The extension counts in either letter
// case.
TEST(TplxResources, LanguagesListsTableFilesOfTheProgramFolder) {
  const std::string folder = plat::ProgramFolder();
  const std::string a = folder + "zz_GERMAN.xml", b = folder + "yy_test.XML";
  // Empty files are enough, since the names alone decide what is listed.
  for (const std::string& f : {a, b}) {
    FILE* h = std::fopen(f.c_str(), "w");
    ASSERT_NE(h, nullptr);
    std::fclose(h);
  }
  // The folder has to be read while r is constructed: both files are gone before Languages() is
  // called, yet their names are expected.
  TplxResources r;
  std::filesystem::remove(a);
  std::filesystem::remove(b);
  // The program folder may hold other tables, so just the two prefixes made here are compared. The
  // files are created with "zz" first and expected with "Yy" first, so the list has to be sorted.
  std::vector<std::string> ours;
  for (const std::string& l : r.Languages())
    if (l.starts_with("Zz_") || l.starts_with("Yy_")) ours.push_back(l);
  EXPECT_EQ(ours, (std::vector<std::string>{"Yy_test", "Zz_german"}));
}

// ---------------------------------------------------------------- string tables

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

TEST(TplxResources, TablesReplaceTextsKeyByKey) {
  TplxResources r;
  plxAddBuiltInStrings(r);
  // StrRes elements alone carry texts, so the one named Other leaves sGrandTotal at its built-in
  // value. The Umlaut literal is split so that the "e" isn't read as part of the escape \x9F.
  r.AddXML(std::string(kHeader) +
           "<Resources CodePage=\"1252\">"
           "<StrRes Name=\"stotal\" Text=\"Summe\"/>"
           "<Other Name=\"sGrandTotal\" Text=\"ignored\"/>"
           "<StrRes Name=\"Less\" Text=\"&#60;&lt;\"/>"
           "<StrRes Name=\"Twice\" Text=\"a &#38;#62; b\"/>"
           "<StrRes Name=\"Umlaut\" Text=\"Gr\xC3\xBC\xC3\x9F"
           "e\"/>"
           "<StrRes Name=\"Ansi\" Text=\"caf\xE9\"/>"
           "</Resources>");
  EXPECT_EQ(r.CodePage(), 1252u);
  EXPECT_EQ(r.Get("STotal"), "Summe");
  EXPECT_EQ(r.Get("sGrandTotal"), "Grand total");
  // Numbered and named references mix freely. For "Twice" the first pass turns "&#38;#62;" into
  // "&#62;" and the second turns that into ">".
  EXPECT_EQ(r.Get("Less"), "<<");
  EXPECT_EQ(r.Get("Twice"), "a > b");  // unescaped twice
  EXPECT_EQ(r.Get("Umlaut"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");                           // the bytes are UTF-8
  EXPECT_EQ(r.Get("Ansi"), "caf\xC3\xA9");  // bytes that are no UTF-8 stay ANSI text

  // The second table has another code page and one text. It replaces STotal, while "Less" from the
  // first table stays.
  r.AddXML(std::string(kHeader) +
           "<Resources CodePage=\"65001\"><StrRes Name=\"STOTAL\" Text=\"Gesamt\"/></Resources>");
  EXPECT_EQ(r.Get("sTotal"), "Gesamt");
  EXPECT_EQ(r.Get("Less"), "<<");
}

TEST(TplxResources, TablesWithAStandaloneHeaderKeepTheirTexts) {
  TplxResources r;
  r.AddXML(
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
      "<Resources CodePage=\"65001\"><StrRes Name=\"k\" Text=\"\xE2\x82\xAC 5\"/></Resources>");
  EXPECT_EQ(r.Get("k"), "\xE2\x82\xAC 5");
}

// The root name is compared with letter case, so "resources" is passed over without an error.
// Under the right root, a CodePage that is missing, empty or not a whole number raises before a
// text is stored, which is why "a" still reads as its key.
TEST(TplxResources, OtherRootsAndBadCodePages) {
  TplxResources r;
  r.AddXML(std::string(kHeader) +
           "<resources CodePage=\"1\"><StrRes Name=\"a\" Text=\"b\"/></resources>");
  EXPECT_EQ(r.Get("a"), "a");
  for (const char* cp : {"", " CodePage=\"\"", " CodePage=\"12x\""}) {
    EXPECT_THROW(r.AddXML(std::string(kHeader) + "<Resources" + cp +
                          "><StrRes Name=\"a\" Text=\"b\"/></Resources>"),
                 plat::EConvertError)
        << cp;
    EXPECT_EQ(r.Get("a"), "a");
  }
}

TEST(TplxResources, LoadFromFile) {
  const std::string folder = plat::CreateUniqueTempFolder("", "plxres");
  TplxResources r;
  // A missing table file is no error here, whereas TplxWideStrings::LoadFromFile raises EFileError
  // for one.
  r.LoadFromFile(folder + "missing.xml");  // nothing happens
  const std::string file = folder + "Grid_de.xml";
  {
    FILE* h = std::fopen(file.c_str(), "wb");
    ASSERT_NE(h, nullptr);
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Resources CodePage=\"65001\">\r\n"
        "  <StrRes Name=\"sOther\" Text=\"Andere\"/>\r\n</Resources>\r\n",
        h);
    std::fclose(h);
  }
  r.LoadFromFile(file);
  EXPECT_EQ(r.Get("sother"), "Andere");
  plat::DeleteFolder(folder);
}

// ---------------------------------------------------------------- TplxWideStrings

TEST(TplxWideStrings, InsertReplacesAppendsOrRefuses) {
  // Insert doesn't shift items. An index below Count overwrites, an index equal to Count appends,
  // and others raise.
  TplxWideStrings w;
  w.Add("one");
  w.Insert(0, "uno");
  EXPECT_EQ(w.Count(), 1);
  EXPECT_EQ(w.Get(0), "uno");
  w.Insert(1, "dos");
  EXPECT_EQ(w.Count(), 2);
  EXPECT_EQ(w.Get(1), "dos");
  // With two items, index 2 would still append, so 3 is the first one refused at the upper end.
  for (int bad : {3, -1}) {
    try {
      w.Insert(bad, "x");
      ADD_FAILURE() << bad;
    } catch (const plat::Error& e) {
      EXPECT_EQ(e.Message(), "Wide String Out of Bounds");
    }
  }
  EXPECT_THROW(w.Put(4, "x"), plat::Error);  // Put is Insert
  EXPECT_EQ(w.Count(), 2);
}

// Reads outside the range give "" or nullptr, and PutObject there does nothing and doesn't grow
// the list. Delete is strict and raises.
TEST(TplxWideStrings, OutOfRangeReadsAreEmptyAndDeleteRaises) {
  TplxWideStrings w;
  int tag = 0;
  w.AddObject("a", &tag);
  EXPECT_EQ(w.GetObject(0), &tag);
  EXPECT_EQ(w.Get(1), "");
  EXPECT_EQ(w.Get(-1), "");
  EXPECT_EQ(w.GetObject(5), nullptr);
  w.PutObject(5, &tag);
  EXPECT_EQ(w.Count(), 1);
  EXPECT_THROW(w.Delete(1), plat::EListError);
  w.Delete(0);
  EXPECT_EQ(w.Count(), 0);
}

// Unlike the resource keys, list items are matched with their letter case, so "Alpha" at index 0
// is passed over.
TEST(TplxWideStrings, IndexOfCountsLetterCase) {
  TplxWideStrings w;
  w.Add("Alpha");
  w.Add("alpha");
  EXPECT_EQ(w.IndexOf("alpha"), 1);
  EXPECT_EQ(w.IndexOf("ALPHA"), -1);
}

// "\r\n" counts as one break, but "\n\r\n" as two, which leaves an empty line between. A break
// ends a line and doesn't open one, so "\r\n" gives one empty line and "" gives none.
TEST(TplxWideStrings, TextSplitsAtEveryLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } const cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"x\xE2\x80\xA8y", {"x", "y"}},
  };
  for (const Case& c : cases) {
    TplxWideStrings w;
    w.SetText(c.text);
    std::vector<std::string> got;
    for (int i = 0; i < w.Count(); ++i) got.push_back(w.Get(i));
    EXPECT_EQ(got, c.lines) << c.text;
  }
  // Text() ends each line with "\r\n", the last included, so text without a final break gains one
  // on the way through.
  TplxWideStrings w;
  w.SetText("a\nb");
  EXPECT_EQ(w.Text(), "a\r\nb\r\n");
}

// A leading FF FE marks little-endian UTF-16; without it the bytes are read as Windows-1252. Each
// load replaces the earlier lines.
TEST(TplxWideStrings, StreamsReadMarkedUtf16OrSingleByteText) {
  TplxWideStrings w;
  plat::MemoryStream utf16({0xFF, 0xFE, 'G', 0, 0xFC, 0, '\r', 0, '\n', 0, 0xAC, 0x20});
  w.LoadFromStream(utf16);
  ASSERT_EQ(w.Count(), 2);
  EXPECT_EQ(w.Get(0), "G\xC3\xBC");
  EXPECT_EQ(w.Get(1), "\xE2\x82\xAC");

  // Byte 80 is the euro sign in Windows-1252. Byte 81 has no character there and passes through as
  // U+0081, which is C2 81 in UTF-8.
  plat::MemoryStream ansi({'c', 'a', 'f', 0xE9, '\n', 0x80, 0x81});
  w.LoadFromStream(ansi);
  ASSERT_EQ(w.Count(), 2);
  EXPECT_EQ(w.Get(0), "caf\xC3\xA9");
  EXPECT_EQ(w.Get(1), "\xE2\x82\xAC\xC2\x81");

  // Only from the current position on.
  plat::MemoryStream tail({'x', 'y', '\n', 'z'});
  tail.SetPosition(3);
  w.LoadFromStream(tail);
  ASSERT_EQ(w.Count(), 1);
  EXPECT_EQ(w.Get(0), "z");
}

// SaveToStream writes UTF-16 without a mark, so LoadFromWStream has to read it back;
// LoadFromStream would take the unmarked bytes for single-byte text.
TEST(TplxWideStrings, SaveToStreamPairsWithLoadFromWStream) {
  TplxWideStrings w;
  w.SetText(
      "Stra\xC3\x9F"
      "e\n\xF0\x9F\x98\x80");
  plat::MemoryStream s;
  w.SaveToStream(s);
  // Six units for the first word, two for its line break, two for the surrogate pair and two for
  // the final break make 12 units, or 24 bytes.
  EXPECT_EQ(s.Bytes().size(), 2u * (6 + 2 + 2 + 2));  // no mark, a surrogate pair
  EXPECT_EQ(s.Bytes()[0], 'S');
  s.SetPosition(0);
  TplxWideStrings back;
  back.LoadFromWStream(s);
  EXPECT_EQ(back.Text(), w.Text());
}

TEST(TplxWideStrings, FilesRoundTrip) {
  const std::string folder = plat::CreateUniqueTempFolder("", "plxws");
  const std::string file = folder + "lines.txt";
  TplxWideStrings w;
  w.SetText("caf\xC3\xA9\n\xE2\x82\xAC 5");
  w.SaveToFile(file);
  TplxWideStrings back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.Text(), w.Text());
  EXPECT_THROW(back.LoadFromFile(folder + "missing.txt"), plat::EFileError);
  plat::DeleteFolder(folder);
}

// Assign drops the old lines before it copies, and AssignTo does the same to its target: "old" is
// gone, and plain ends with three lines, not five.
TEST(TplxWideStrings, AssignsPlainStringLists) {
  plat::StringList plain;
  plain.SetText("a\nb");
  TplxWideStrings w;
  w.Add("old");
  w.Assign(plain);
  EXPECT_EQ(w.Text(), "a\r\nb\r\n");
  w.Add("c");
  w.AssignTo(plain);
  EXPECT_EQ(plain.Text(), "a\r\nb\r\nc\r\n");
}

}  // namespace
