/*
 * Checks an XML tree together with its reader and writer. An item keeps its attributes as one
 * escaped text that the Prop methods search and rewrite, and it owns its child items; a document
 * holds the root. Saving writes typed values in fixed text forms, and loading builds the tree
 * again, accepting some irregular input and raising TplxInvalidXMLException for the rest. Items
 * marked unloadable can leave their children in a file until LoadItem fetches them. Loading starts
 * at the stream's current position, hence the SetPosition(0) between saving and loading.
 */
#include "engine/cube/base/xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const plat::MemoryStream& s) {
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// The bytes are taken over as they are, so a test can feed text that isn't valid UTF-8.
plat::MemoryStream StreamOf(const std::string& text) {
  return plat::MemoryStream(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The line break belongs to the constant: the writer puts it there even without indenting, and the
// stream position checks count it.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n";

// 5 March 2021 and 14:07:09.250 of that day.
constexpr double kDay = 44260.0;
// 14 hours, 7 minutes and 9.250 seconds are 50400000 + 420000 + 9250 ms, given as a fraction of a
// day. Dates count days from 30.12.1899, the time being the fraction.
constexpr double kTime = 50829250.0 / 86400000.0;

// Builds the tree that both golden texts and the round trip rely on. The round trip reaches the
// five children by index, so their order matters: field, nums, dates, grp, text.
void BuildSample(TplxXMLDocument& doc) {
  TplxXMLItem* root = doc.Root();
  root->SetName("cube");
  root->SetProp("Caption", "A&B");
  root->SetIntProp("Version", 2);
  TplxXMLItem* field = root->Add("field");
  field->SetProp("Name", "x");
  field->SetFloatProp("F", 0.25);
  TplxXMLItem* nums = root->Add("nums");
  nums->SetFloatProp("Big", 1e20);
  nums->SetFloatProp("Small", 1e-5);
  nums->SetFloatProp("Neg", -1.5);
  nums->SetFloatProp("Inf", HUGE_VAL);
  nums->SetFloatProp("NInf", -HUGE_VAL);
  nums->SetFloatProp("Nan", std::nan(""));
  TplxXMLItem* dates = root->Add("dates");
  dates->SetDateProp("D", kDay);
  dates->SetDateProp("T", kDay + kTime);
  dates->SetBoolProp("Yes", true);
  dates->SetBoolProp("No", false);
  root->Add("grp")->Add("leaf");
  root->Add("text")->SetValue("hello");
}

// Compares the output byte for byte, so it fixes the file format. True is written as -1,
// infinities as INF and -INF, and a date without a time part as the date alone. Indenting adds two
// blanks per level, while an element with a text value stays on one line so that the value gains
// no blanks.
TEST(XMLWriter, GoldenDocumentWithIndent) {
  TplxXMLDocument doc;
  doc.SetAutoIndent(true);
  BuildSample(doc);
  plat::MemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(Bytes(out),
            kHeader +
                "<cube Caption=\"A&#38;B\" Version=\"2\">\r\n"
                "  <field Name=\"x\" F=\"0.25\"/>\r\n"
                "  <nums Big=\"1E20\" Small=\"1E-5\" Neg=\"-1.5\" Inf=\"INF\" NInf=\"-INF\" "
                "Nan=\"NAN\"/>\r\n"
                "  <dates D=\"05.03.2021\" T=\"05.03.2021 14:07:09:250\" Yes=\"-1\" No=\"0\"/>\r\n"
                "  <grp>\r\n"
                "    <leaf/>\r\n"
                "  </grp>\r\n"
                "  <text>hello</text>\r\n"
                "</cube>\r\n");
}

TEST(XMLWriter, GoldenDocumentWithoutIndentIsOneLine) {
  TplxXMLDocument doc;
  BuildSample(doc);
  plat::MemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(Bytes(out),
            kHeader +
                "<cube Caption=\"A&#38;B\" Version=\"2\"><field Name=\"x\" F=\"0.25\"/>"
                "<nums Big=\"1E20\" Small=\"1E-5\" Neg=\"-1.5\" Inf=\"INF\" NInf=\"-INF\" "
                "Nan=\"NAN\"/><dates D=\"05.03.2021\" T=\"05.03.2021 14:07:09:250\" Yes=\"-1\" "
                "No=\"0\"/><grp><leaf/></grp><text>hello</text></cube>");
}

// The items add up to about 31,000 bytes. Reading the last one back shows that the end of the
// output was written too.
TEST(XMLWriter, LargeDocumentGoesThroughTheBuffer) {
  TplxXMLDocument doc;
  doc.Root()->SetName("r");
  for (int i = 0; i < 2000; ++i) doc.Root()->Add("item")->SetIntProp("i", i);
  plat::MemoryStream out;
  doc.SaveToStream(out);
  out.SetPosition(0);
  TplxXMLDocument back;
  back.LoadFromStream(out);
  ASSERT_EQ(back.Root()->Count(), 2000);
  EXPECT_EQ(back.Root()->Items(1999)->IntProp("i"), 1999);
}

TEST(XMLDocument, RoundTripReadsEveryTypedValueBack) {
  // Both layouts have to load as the same tree. With indenting, the line breaks and blanks between
  // elements must not turn into values or extra children.
  for (bool indent : {false, true}) {
    TplxXMLDocument doc;
    doc.SetAutoIndent(indent);
    BuildSample(doc);
    plat::MemoryStream out;
    doc.SaveToStream(out);
    out.SetPosition(0);
    TplxXMLDocument back;
    back.LoadFromStream(out);
    EXPECT_FALSE(back.Truncated());
    EXPECT_FALSE(back.OldVersion());
    TplxXMLItem* root = back.Root();
    EXPECT_EQ(root->Name(), "cube");
    EXPECT_EQ(root->Prop("caption"), "A&B");
    EXPECT_EQ(root->IntProp("Version"), 2);
    ASSERT_EQ(root->Count(), 5);
    EXPECT_EQ(root->Items(0)->FloatProp("F"), 0.25);
    TplxXMLItem* nums = root->Items(1);
    EXPECT_EQ(nums->FloatProp("Big"), 1e20);
    EXPECT_EQ(nums->FloatProp("Small"), 1e-5);
    EXPECT_EQ(nums->FloatProp("Inf"), HUGE_VAL);
    EXPECT_EQ(nums->FloatProp("NInf"), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(nums->FloatProp("Nan")));
    TplxXMLItem* dates = root->Items(2);
    EXPECT_EQ(dates->DateProp("D"), kDay);
    // The time is rebuilt from whole milliseconds, so it is compared with a tolerance and not for
    // equality.
    EXPECT_NEAR(dates->DateProp("T"), kDay + kTime, 1e-9);
    EXPECT_TRUE(dates->BoolProp("Yes"));
    EXPECT_FALSE(dates->BoolProp("No"));
    EXPECT_EQ(root->Items(3)->Items(0)->Name(), "leaf");
    EXPECT_EQ(root->Items(4)->Value(), "hello");
  }
}

// Quotes, "&", "<", ">" and line breaks become decimal references; apostrophes, tabs and non-ASCII
// bytes stay. An "&quot;" in the input counts as a quote already escaped, so it doesn't come back
// as the same six characters but as a plain quote.
TEST(XMLText, EscapesRoundTrip) {
  const std::string value = "a\"b&c<d>e\nf\rg'h\ti\xC3\xA9";
  EXPECT_EQ(plStrToXML(value), "a&#34;b&#38;c&#60;d&#62;e&#10;f&#13;g'h\ti\xC3\xA9");
  EXPECT_EQ(plXMLToStr(plStrToXML(value)), value);
  EXPECT_EQ(plStrToXML("say &quot;hi&quot;"), "say &#34;hi&#34;");
  TplxXMLItem item;
  item.SetProp("V", "say &quot;hi&quot;");
  EXPECT_EQ(item.Prop("V"), "say \"hi\"");
  // Decoding is a single pass, so "&#38;#60;" stops at "&#60;". The references 55357 and 56832 are
  // a surrogate pair and join into one character, and "&apos;" isn't a known name and stays as it
  // is.
  EXPECT_EQ(plXMLToStr("&quot;&amp;&lt;&gt;&apos;&#233;&#8364;&#55357;&#56832;&#38;#60;"),
            "\"&<>&apos;\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&#60;");
  EXPECT_EQ(plXMLToStr("a&#12"), "a&#12");  // no ';': left as it stands
  // Just decimal numbers are accepted between "&#" and ";", so a hexadecimal or an empty reference
  // raises.
  EXPECT_THROW(plXMLToStr("&#x41;"), plat::EConvertError);
  EXPECT_THROW(plXMLToStr("&#;"), plat::EConvertError);
  EXPECT_EQ(Dup(3), "   ");
}

// "Xcaption" ends in "caption", so the lookup has to compare the whole name and not search for a
// piece of text.
TEST(XMLItem, AttributeLookupAndOrder) {
  TplxXMLItem item;
  item.SetProp("Xcaption", "no");
  EXPECT_EQ(item.Prop("caption"), "");
  EXPECT_FALSE(item.PropExists("Caption"));
  item.SetProp("Caption", "yes");
  item.SetProp("Other", "1");
  EXPECT_EQ(item.Prop("CAPTION"), "yes");
  item.SetProp("caption", "again");  // keeps its place, takes the new spelling
  EXPECT_EQ(item.Text(), "Xcaption=\"no\" caption=\"again\" Other=\"1\"");
  // An attribute goes together with the blank after it. The last one has none, so removing it
  // leaves the blank in front, and the next SetProp uses that one instead of adding another.
  item.DeleteProp("Caption");
  EXPECT_EQ(item.Text(), "Xcaption=\"no\" Other=\"1\"");
  item.DeleteProp("Other");
  EXPECT_EQ(item.Text(), "Xcaption=\"no\" ");
  item.SetProp("Z", "2");
  EXPECT_EQ(item.Text(), "Xcaption=\"no\" Z=\"2\"");
  item.DeleteProp("missing");
  // Upper-casing is ASCII only: a non-ASCII text before the name keeps positions.
  TplxXMLItem u;
  u.SetText("N=\"\xC3\xA9\xC3\x9F\" \xC3\xA9t\xC3\xA9=\"1\" K=\"v\"");
  EXPECT_EQ(u.Prop("k"), "v");
  // The "t" matches in either case, but the accented letters have to match byte for byte.
  EXPECT_EQ(u.Prop("\xC3\xA9T\xC3\xA9"), "1");
  u.SetProp("K", "w");
  EXPECT_EQ(u.Text(), "N=\"\xC3\xA9\xC3\x9F\" \xC3\xA9t\xC3\xA9=\"1\" K=\"w\"");
  // Any white space separates attributes; an unterminated value reads empty.
  TplxXMLItem t;
  t.SetText("A=\"1\"\tB=\"2\" C=\"3");
  // The search for C finds no closing quote, so the value reads as empty. SetProp then replaces
  // everything from C to the end of the text.
  EXPECT_EQ(t.Prop("B"), "2");
  EXPECT_EQ(t.Prop("C"), "");
  t.SetProp("C", "4");
  EXPECT_EQ(t.Text(), "A=\"1\"\tB=\"2\" C=\"4\"");
}

// A value may hold something that looks like an attribute, such as "big kind=", so the search has
// to step over quoted values.
TEST(XMLItem, AttributesAreFoundByNameNeverInsideAnotherValue) {
  TplxXMLItem item;
  item.SetProp("caption", "big kind=");
  item.SetProp("kind", "real");
  EXPECT_EQ(item.Prop("kind"), "real");
  item.SetText("caption=\"a kind=\"x\" kind=\"b\"");  // as a file may hold it
  // The value of caption ends at the next quote, after "a kind=". The leftover x and its quote are
  // skipped, and the real kind follows. Setting or deleting kind leaves that leftover in place.
  EXPECT_EQ(item.Prop("caption"), "a kind=");
  EXPECT_EQ(item.Prop("kind"), "b");
  item.SetProp("kind", "c");
  EXPECT_EQ(item.Text(), "caption=\"a kind=\"x\" kind=\"c\"");
  item.DeleteProp("kind");
  EXPECT_EQ(item.Prop("caption"), "a kind=");
  EXPECT_FALSE(item.PropExists("kind"));
  // A partial-loading flag inside a value is not the flag.
  TplxXMLDocument doc;
  // The value holds ld="0" in escaped form, the same flag the writer puts on unloadable elements.
  // The element has to load in the ordinary way, with its child.
  plat::MemoryStream in = StreamOf(kHeader + "<r><e a=\"x ld=&#34;0&#34;\"><c/></e></r>");
  doc.LoadFromStream(in);
  EXPECT_FALSE(doc.Root()->Items(0)->Unloadable());
  EXPECT_EQ(doc.Root()->Items(0)->Count(), 1);
}

// A parent owns its children, so an item placed below itself would form a ring that nobody outside
// owns. The check covers ancestors at any distance, since b is two levels below root. The pointer
// is emptied just when the call succeeds, so after an exception the caller still owns the item.
TEST(XMLItem, AnItemIsNeverAddedBelowItself) {
  auto root = std::make_unique<TplxXMLItem>();
  TplxXMLItem* a = root->Add("a");
  TplxXMLItem* b = a->Add("b");
  EXPECT_THROW(b->AddItem(std::move(root)), plat::EListError);
  ASSERT_TRUE(root);  // still the caller's
  std::unique_ptr<TplxXMLItem> owned = a->Extract();
  EXPECT_THROW(b->AddItem(std::move(owned)), plat::EListError);
  ASSERT_TRUE(owned);
  EXPECT_THROW(b->InsertItem(0, std::move(owned)), plat::EListError);
  EXPECT_THROW(root->Extract(), plat::EListError);  // a root belongs to whoever made it
  // Adding a under root again is allowed, because a is no ancestor of root. Its child b comes
  // along, and b->Root() follows the new chain of parents.
  root->AddItem(std::move(owned));
  EXPECT_EQ(root->Count(), 1);
  EXPECT_EQ(b->Root(), root.get());
}

TEST(XMLDocument, DeepTreesAreFreedAndReadWithoutRecursion) {
  {
    // Built in memory: freeing must not walk the depth on the call stack.
    auto root = std::make_unique<TplxXMLItem>();
    TplxXMLItem* at = root.get();
    for (int i = 0; i < 200000; ++i) at = at->Add("a");
    root.reset();
  }
  std::string deep = kHeader;
  // This nesting is deeper than cplMaxDepth, so the reader has to give up with its own exception
  // and not run out of call stack. The document must stay usable afterwards, as the later loads
  // show.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  TplxXMLDocument doc;
  plat::MemoryStream in = StreamOf(deep);
  EXPECT_THROW(doc.LoadFromStream(in), TplxInvalidXMLException);
  doc.Clear();
  // Just inside the limit the document loads (cut short, as it ends early).
  std::string limit = kHeader;
  for (std::size_t i = 0; i < TplxXMLReader::cplMaxDepth; ++i) limit += "<a>";
  plat::MemoryStream ok = StreamOf(limit);
  doc.LoadFromStream(ok);
  EXPECT_TRUE(doc.Truncated());
  // One more level than cplMaxDepth is the first depth refused.
  limit += "<a>";
  plat::MemoryStream over = StreamOf(limit);
  EXPECT_THROW(doc.LoadFromStream(over), TplxInvalidXMLException);
}

// Typed reads don't raise: text that can't be read gives 0 or false, so a caller can't tell a bad
// value from a real zero.
TEST(XMLItem, TypedReads) {
  struct IntCase {
    const char* text;
    std::int32_t value;
  };
  // Reading skips leading blanks and stops at the first character that doesn't fit, so "  -12abc"
  // is -12. The prefixes "$", "0x" and "X" mean hexadecimal, where $FFFFFFFF fills all 32 bits and
  // gives -1. A decimal number too large for 32 bits gives 0 and isn't cut down.
  for (const IntCase& c : {IntCase{"42", 42},
                           {"  -12abc", -12},
                           {"$1F", 31},
                           {"0x1f", 31},
                           {"X10", 16},
                           {"$FFFFFFFF", -1},
                           {"", 0},
                           {"abc", 0},
                           {"+7", 7},
                           {"99999999999", 0}}) {
    EXPECT_EQ(plxXMLStrToInt(c.text), c.value) << c.text;
  }
  struct BoolCase {
    const char* text;
    bool value;
  };
  // True is the word "true" in any letter case or a number other than zero, which includes the -1
  // that SetBoolProp writes. Other words, "yes" among them, are false.
  for (const BoolCase& c : {BoolCase{"1", true},
                            {"-1", true},
                            {"TRUE", true},
                            {"true", true},
                            {"2.5", true},
                            {"0", false},
                            {"0.0", false},
                            {"False", false},
                            {"yes", false},
                            {"", false}}) {
    EXPECT_EQ(plxXMLStrToBool(c.text), c.value) << c.text;
  }
  struct FloatCase {
    const char* text;
    double value;
  };
  // Unlike the integer reader, this one needs the whole text to be a number, apart from blanks
  // around it: "1 000" and "1E" give 0, not 1. A comma is no decimal point, and a value beyond the
  // range of double gives 0.
  for (const FloatCase& c : {FloatCase{" 2.5 ", 2.5},
                             {"-1e3", -1000},
                             {"1E-5", 1e-5},
                             {".5", 0.5},
                             {"1.", 1},
                             {"1,5", 0},
                             {"1 000", 0},
                             {"1E", 0},
                             {"", 0},
                             {"abc", 0},
                             {"1E999", 0}}) {
    EXPECT_EQ(plxXMLStrToFloat(c.text), c.value) << c.text;
  }
  struct DateCase {
    const char* text;
    double value;
  };
  // The order is day, month, year; leading zeros and the seconds may be missing. Before day 0 the
  // time counts away from zero: 29.12.1899 is day -1, and 06:00 is a quarter day, which makes
  // -1.25. "30.12.1899" is really 0, the same result as for an unreadable date.
  for (const DateCase& c : {DateCase{"05.03.2021", kDay},
                            {"5.3.2021", kDay},
                            {" 05.03.2021  14:07:09 ", kDay + 50829.0 / 86400},
                            {"05.03.2021 14:07", kDay + 50820.0 / 86400},
                            {"30.12.1899", 0},
                            {"29.12.1899 06:00:00", -1.25},
                            {"31.02.2021", 0},
                            {"05.03.2021 25:00:00", 0},
                            {"2021-03-05", 0},
                            {"", 0},
                            {"05.03.2021x", 0}}) {
    EXPECT_NEAR(plxXMLStrToDate(c.text), c.value, 1e-9) << c.text;
  }
  EXPECT_EQ(plxXMLDateToStr(-1.25), "29.12.1899 06:00:00:000");
  EXPECT_EQ(plxXMLDateToStr(0), "30.12.1899");
  EXPECT_EQ(plxXMLDateToStr(1e9), "");  // past 9999: no text, reads back as 0
}

// Texts hold up to 15 significant digits without trailing zeros. The exponent form starts at 1E15,
// where the plain form would need 16 digits, and for values below 0.0001, so 1e-4 is still plain
// and 1e-5 is not.
TEST(XMLItem, FloatTexts) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{0.25, "0.25"},
                        {1e20, "1E20"},
                        {1e-5, "1E-5"},
                        {1e-4, "0.0001"},
                        {0, "0"},
                        {-2, "-2"},
                        {123456789012345.0, "123456789012345"},
                        {1e15, "1E15"},
                        {0.1, "0.1"},
                        {1.0 / 3, "0.333333333333333"},
                        {2.5e-7, "2.5E-7"},
                        {-1234.5678, "-1234.5678"}}) {
    EXPECT_EQ(plxXMLFloatToStr(c.value), c.text);
  }
}

// The exact form uses as many digits as it takes to read back the same double. 0.1 + 0.2 needs 17,
// while 0.3 needs one; the 15-digit form would write both as 0.3.
TEST(XMLItem, ExactNumbersReadBackAsTheSameValue) {
  struct FloatCase {
    double value;
    const char* text;
  };
  for (const FloatCase& c : {FloatCase{0.1 + 0.2, "0.30000000000000004"},
                             {0.3, "0.3"},
                             {123456789012.3456, "123456789012.3456"},
                             {1.0 / 3, "0.3333333333333333"},
                             {1e20, "1E20"},
                             {-2.5e-7, "-2.5E-7"},
                             {5e-324, "5E-324"}}) {
    EXPECT_EQ(plxXMLFloatToExactStr(c.value), c.text);
    EXPECT_EQ(plxXMLStrToFloat(plxXMLFloatToExactStr(c.value)), c.value) << c.text;
  }
  struct IntCase {
    const char* text;
    std::int64_t value;
  };
  // The limits of 64 bits are read exactly, and one more than the largest value gives 0. Sixteen
  // hexadecimal F digits set every bit and give -1.
  for (const IntCase& c : {IntCase{"5000000000", 5000000000LL},
                           {"-9223372036854775808", INT64_MIN},
                           {"9223372036854775807", INT64_MAX},
                           {"9223372036854775808", 0},
                           {"$FFFFFFFFFFFFFFFF", -1},
                           {" 12x", 12},
                           {"x", 0}}) {
    EXPECT_EQ(plxXMLStrToInt64(c.text), c.value) << c.text;
  }
  TplxXMLItem item;
  item.SetInt64Prop("v", -3000000000LL);
  EXPECT_EQ(item.Int64Prop("v"), -3000000000LL);
  EXPECT_EQ(item.IntProp("v"), 0);  // no 32-bit value
}

TEST(XMLItem, ChildrenOwnershipAndSearch) {
  auto root = std::make_unique<TplxXMLItem>();
  TplxXMLItem* a = root->Add("A");
  TplxXMLItem* b = root->Add("b");
  TplxXMLItem* c = a->Add("c");
  EXPECT_EQ(root->Find("B"), 1);
  EXPECT_EQ(root->Find("x"), -1);
  EXPECT_EQ(root->FindItem("a"), a);
  // FindItem creates the child when the name is missing, so the count rises to 3; Find reports -1
  // and adds nothing.
  TplxXMLItem* x = root->FindItem("x");
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(c->Root(), root.get());
  // Extract takes the item off its parent and hands over ownership, which AddItem passes on. The
  // order under root is now A, b, x, c; the next moves make it b, x, c, A and then x, b, c, A.
  root->AddItem(c->Extract());  // moves from a to root
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(root->IndexOf(c), 3);
  EXPECT_EQ(c->Parent(), root.get());
  root->AddItem(a->Extract());  // re-adding a child moves it to the end
  EXPECT_EQ(root->IndexOf(a), 3);
  root->InsertItem(0, x->Extract());
  EXPECT_EQ(root->Items(0), x);
  EXPECT_THROW(root->Items(4), plat::EListError);
  std::unique_ptr<TplxXMLItem> taken = x->Extract();
  // After x is taken out root has three children, so 0 to 3 are valid places and 5 is refused.
  EXPECT_THROW(root->InsertItem(5, std::move(taken)), plat::EListError);
  ASSERT_TRUE(taken);  // a refused insert leaves the item with the caller
  root->InsertItem(0, std::move(taken));
  EXPECT_EQ(root->IndexOf(x), 0);
  // The destructor has to take the item out of its parent's list, otherwise root would later free
  // it a second time.
  delete b;  // leaves its parent's list
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(root->IndexOf(b), -1);
  root->SetUnloadable(true);
  root->Clear();
  EXPECT_EQ(root->Count(), 0);
  // Clearing an unloadable item marks it as not loaded: its empty child list no longer means that
  // it has no children.
  EXPECT_FALSE(root->Loaded());
}

struct LoadCase {
  const char* what;
  std::string text;
  std::string dump;  // name[attrs]{children} of the loaded root
  bool truncated = false;
  bool old = false;
};

// Writes a tree on one line so that a whole load can be compared as text: r with the children x
// and y, x having a="1", becomes r{x[a="1"],y}. The attribute text is shown unparsed, so a stray
// blank in it is visible.
std::string Dump(const TplxXMLItem* item) {
  std::string s = item->Name();
  if (!item->Text().empty()) s += "[" + item->Text() + "]";
  if (!item->Value().empty()) s += "=" + item->Value();
  if (item->Count()) {
    s += "{";
    for (int i = 0; i < item->Count(); ++i) s += (i ? "," : "") + Dump(item->Items(i));
    s += "}";
  }
  return s;
}

TEST(XMLReader, Tolerances) {
  const std::string h = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>";
  const LoadCase cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + h + "<r/>", "r"},
      {"comments", h + "<!-- a <b> - c --><r><!----><x/><!-- --></r><!-- after -->", "r{x}"},
      {"line breaks and indent", h + "\r\n<r>\r\n  <x a=\"1\"/>\n\t<y/>\r\n</r>\r\n",
       "r{x[a=\"1\"],y}"},
      {"blank before >", h + "<r ><x a=\"1\" ></x></r>", "r{x[a=\"1\"]}"},
      {"end tag case", h + "<Root></ROOT>", "Root"},
      {"empty element with blank", h + "<r a=\"1\" />", "r[a=\"1\" ]"},
      {"text content", h + "<r><v>some text</v></r>", "r{v=some text}"},
      {"truncated", h + "<r><a><b/>", "r{a{b}}", true},
      {"header only", h, "", true},
      {"old header, ANSI attributes", "<?xml version=\"1.0\"?><r n=\"caf\xE9 \x80\"/>",
       "r[n=\"caf\xC3\xA9 \xE2\x82\xAC\"]", false, true},
      {"version 1.0 with standalone",
       "<?xml version=\"1.0\" standalone=\"no\"?><r n=\"\xC3\xA9\"/>", "r[n=\"\xC3\xA9\"]"},
  };
  // Input that ends between tags is accepted: open elements are closed and Truncated() is set. A
  // header without standalone marks an old file whose attribute bytes are read as Windows-1252, so
  // E9 becomes an accented e and 80 the euro sign. With standalone, whatever its value, they are
  // read as UTF-8.
  for (const LoadCase& c : cases) {
    auto s = StreamOf(c.text);
    TplxXMLDocument doc;
    ASSERT_NO_THROW(doc.LoadFromStream(s)) << c.what;
    EXPECT_EQ(Dump(doc.Root()), c.dump) << c.what;
    EXPECT_EQ(doc.Truncated(), c.truncated) << c.what;
    EXPECT_EQ(doc.OldVersion(), c.old) << c.what;
  }
}

TEST(XMLReader, MalformedInputsFail) {
  const std::string h = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>";
  const std::pair<const char*, std::string> cases[] = {
      {"empty stream", ""},
      {"no header", "<r/>"},
      {"other processing instruction", "<?xsl x?><r/>"},
      {"< inside a tag", h + "<r a=\"<\"/>"},
      {"end inside a tag", h + "<r><x a=\"1\""},
      {"end inside a comment", h + "<r><!-- x"},
      {"wrong end tag", h + "<r><x></y></r>"},
      {"end tag first", h + "</r>"},
      {"empty tag", h + "<r><></r>"},
  };
  // Ending inside a tag or a comment is an error, unlike ending between tags. All cases raise the
  // same type with the same text, so a caller learns that the file is bad but not where.
  for (const auto& [what, text] : cases) {
    auto s = StreamOf(text);
    TplxXMLDocument doc;
    try {
      doc.LoadFromStream(s);
      ADD_FAILURE() << what;
    } catch (const TplxInvalidXMLException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format") << what;
    }
  }
}

TEST(XMLReader, StreamStopsAfterTheRootElement) {
  auto s = StreamOf(kHeader + "<r><x/></r>TAIL");
  TplxXMLDocument doc;
  doc.LoadFromStream(s);
  // The root element "<r><x/></r>" is 11 bytes long. The position has to be right behind it, even
  // if the reader fetched more, so that the owner of the stream can go on reading at "TAIL".
  EXPECT_EQ(s.Position(), static_cast<std::int64_t>(kHeader.size() + 11));
  // A document embedded in a larger stream.
  auto s2 = StreamOf("XYZ" + kHeader + "<r/>rest");
  s2.SetPosition(3);
  doc.LoadFromStream(s2);
  EXPECT_EQ(doc.Root()->Name(), "r");
  EXPECT_EQ(s2.Position(), static_cast<std::int64_t>(3 + kHeader.size() + 4));
}

class XMLFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = plat::CreateUniqueTempFolder("", "plx"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(XMLFiles, SaveReplacesTheFileAndLoadsPartially) {
  const std::string file = dir_ + "doc.xml";
  // An older file is in the way on purpose. The new content goes through a ".tmp" file, which must
  // be gone once the save is done.
  std::ofstream(file) << "old";
  TplxXMLDocument doc;
  doc.SetAutoIndent(true);
  doc.Root()->SetName("r");
  TplxXMLItem* big = doc.Root()->Add("big");
  big->SetProp("id", "1");
  // The mark makes the writer add ld="0" to the element, which tells a later partial load to leave
  // its children in the file.
  big->SetUnloadable(true);
  for (int i = 0; i < 3; ++i) big->Add("v")->SetIntProp("i", i);
  doc.Root()->Add("small")->SetProp("k", "v");
  doc.SaveToFile(file);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("<big id=\"1\" ld=\"0\">"), std::string::npos);
  }
  // The save loaded the file again, partially.
  big = doc.Root()->Items(0);
  // The item was fetched again because the reload built a new tree; pointers taken before
  // SaveToFile don't belong to it.
  EXPECT_TRUE(big->Unloadable());
  EXPECT_FALSE(big->Loaded());
  EXPECT_EQ(big->Count(), 0);
  // The ld flag belongs to the file format, so it is taken out of the attribute text on loading
  // and put back on saving.
  EXPECT_EQ(big->Text(), "id=\"1\"");
  EXPECT_EQ(doc.Root()->Items(1)->Prop("k"), "v");
  // Saving again writes the unloaded element from the backing file.
  plat::MemoryStream copy;
  doc.SaveToStream(copy);
  EXPECT_NE(Bytes(copy).find("<v i=\"2\"/>"), std::string::npos);
  // Streaming the document copied the children without loading them into the tree.
  EXPECT_FALSE(big->Loaded());
  doc.LoadItem(big);
  EXPECT_TRUE(big->Loaded());
  ASSERT_EQ(big->Count(), 3);
  EXPECT_EQ(big->Items(2)->IntProp("i"), 2);
  EXPECT_EQ(big->Text(), "id=\"1\"");
  doc.SaveToFile(file);  // replacing the file the document reads from
  EXPECT_EQ(doc.Root()->Count(), 2);
  // This save ended in a partial load as well, so the children have to be fetched again, now from
  // the new file.
  doc.LoadItem(doc.Root()->Items(0));
  EXPECT_EQ(doc.Root()->Items(0)->Count(), 3);
}

TEST_F(XMLFiles, UnloadItemParksTheElementInATemporaryFile) {
  TplxXMLDocument doc;
  // Temporary files go to the test's own folder, where they can be counted.
  doc.SetTempDir(dir_);
  doc.Root()->SetName("r");
  TplxXMLItem* a = doc.Root()->Add("a");
  a->SetProp("n", "1");
  a->SetUnloadable(true);
  TplxXMLItem* inner = a->Add("inner");
  inner->SetProp("n", "2");
  inner->SetUnloadable(true);
  inner->Add("leaf")->SetProp("x", "y");
  // When a is unloaded, the content of inner is already parked, so it has to be read back and
  // written along with a. That still leaves a single temporary file.
  doc.UnloadItem(inner);  // first the inner element, then its parent
  doc.UnloadItem(a);
  EXPECT_FALSE(a->Loaded());
  EXPECT_EQ(a->Count(), 0);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    ++files;
    EXPECT_EQ(e.path().filename().string().rfind("fr", 0), 0u);
  }
  EXPECT_EQ(files, 1);
  plat::MemoryStream out;
  doc.SaveToStream(out);
  // Read back whole, the inner element is an ordinary one again.
  EXPECT_EQ(Bytes(out),
            kHeader + "<r><a n=\"1\" ld=\"0\"><inner n=\"2\"><leaf x=\"y\"/></inner></a></r>");
  // Loading a brings back everything below it in one go, inner and its leaf included, without a
  // second LoadItem for inner.
  doc.LoadItem(a);
  ASSERT_EQ(a->Count(), 1);
  EXPECT_EQ(a->Items(0)->Items(0)->Prop("x"), "y");
  // Clear also deletes the temporary file, since no item is left that could need it.
  doc.Clear();
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
