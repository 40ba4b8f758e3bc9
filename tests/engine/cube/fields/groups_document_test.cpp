/*
 * Saves value groups as XML and reads them back into dictionaries that may hold other values,
 * other fields or groups of their own. Documents work on pointers to dictionaries owned by the
 * tests, and members are matched by value, while the expectations speak of positions in sorted
 * order. Two forms are covered: the group file, whose groups replace those present, and the block
 * inside a cube file, which carries just the fields that are not saved and leaves other groups
 * alone. One golden text serves both as the expected output and as input for the reading tests.
 */
#include "engine/cube/fields/groups_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cube/base/xml.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/groups_test_support.h"

using namespace groups_test;

namespace {

// Takes the whole buffer, wherever the stream position stands.
std::string Text(const plat::MemoryStream& s) {
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// Rewinds after writing, so a reader starts at the first byte.
[[maybe_unused]] plat::MemoryStream Bytes(const std::string& text) {
  plat::MemoryStream s;
  s.WriteBuffer(text.data(), text.size());
  s.SetPosition(0);
  return s;
}

// Fixes the clock so that the timestamp in the output is constant: 14:07:09 on 5 March 2024
// becomes "3/5/2024 2:07:09 PM". The document holds plain pointers, so the dictionaries must
// outlive it.
TplxGroupsDocument Document(std::vector<TplxBaseUniqueValues*> fields) {
  TplxGroupsDocument doc(std::move(fields));
  doc.SetClock([] { return plat::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
  return doc;
}

// Positions index the sorted values, not the order in which a test lists them. The group index
// comes from the returned group, because a caption already in use gives the existing group.
void Add(TplxUVSGroupManager& m, const std::string& caption,
         std::initializer_list<std::int32_t> positions) {
  const std::int32_t g = m.TplxCommonGroupManager::CreateGroup(caption)->Index;
  for (auto p : positions) m.AddUVInGroup(p, g);
}

// Amount: 10 .. 50 with Low = {10, 20}, High = {50} and the OTHER group shown as "Rest";
// Name: texts with a Null, grouped {Null, "b"}; Plain: no groups.
struct Cube {
  // Sorted, the values 10 to 50 take positions 0 to 4, so {0, 1} means 10 and 20, and {4} means
  // 50.
  Dict amount{pldt_Integer, Ints({30, 10, 50, 20, 40}), "Amount"};
  Dict name{
      pldt_String, {plat::Variant("b"), plat::Variant::Null(), plat::Variant("a & <c>")}, "Name"};
  Dict plain{pldt_Integer, Ints({1, 2}), "Plain"};
  Cube() {
    auto& a = amount.Groups();
    Add(a, "Low", {0, 1});
    Add(a, "High", {4});
    a.CreateOtherGroup();
    a.SetOtherCaption("Rest");
    // The Null sorts first and "a & <c>" second, so these two are the members and "b" stays
    // outside.
    Add(name.Groups(), "Some", {0, 1});
    // No group is added here, and the saved text accordingly has no Field element for Plain.
    plain.Groups();
  }
  std::vector<TplxBaseUniqueValues*> Fields() {
    return {amount.uv.get(), name.uv.get(), plain.uv.get()};
  }
};

}  // namespace

// Flags are written as -1 and 0, lines end in CR LF, and markup characters become numeric
// references, such as &#38; for an ampersand. "Rest" has no member elements although 30 and 40
// belong to it: what no other group lists falls to OTHER. The comparison is exact, so a change in
// indentation or attribute order fails the test.
const char* const cGolden =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
    "<groups version=\"2\" timestamp=\"3/5/2024 2:07:09 PM\">\r\n"
    "  <Field name=\"Amount\" ExistsOther=\"-1\" OtherCaption=\"Rest\" "
    "plxVarType=\"plvtOrdinal\">\r\n"
    "    <groups>\r\n"
    "      <group name=\"Low\">\r\n"
    "        <member value=\"10\"/>\r\n"
    "        <member value=\"20\"/>\r\n"
    "      </group>\r\n"
    "      <group name=\"High\">\r\n"
    "        <member value=\"50\"/>\r\n"
    "      </group>\r\n"
    "      <group name=\"Rest\"/>\r\n"
    "    </groups>\r\n"
    "  </Field>\r\n"
    "  <Field name=\"Name\" ExistsOther=\"0\" OtherCaption=\"Other\" plxVarType=\"plvtString\">\r\n"
    "    <groups>\r\n"
    "      <group name=\"Some\">\r\n"
    "        <member nullvalue=\"\"/>\r\n"
    "        <member value=\"a &#38; &#60;c&#62;\"/>\r\n"
    "      </group>\r\n"
    "    </groups>\r\n"
    "  </Field>\r\n"
    "</groups>\r\n";

TEST(GroupsDocument, Golden) {
  Cube c;
  plat::MemoryStream s;
  Document(c.Fields()).SaveGroupsToStream(s);
  EXPECT_EQ(Text(s), cGolden);
}

TEST(GroupsDocument, ReadsBackWithOtherShownAndItsCaption) {
  Cube target;
  // Cleared so that the groups found afterwards can come only from the document.
  for (Dict* d : {&target.amount, &target.name, &target.plain}) d->uv->ClearGroups();
  auto s = Bytes(cGolden);
  EXPECT_TRUE(Document(target.Fields()).LoadGroupsFromStream(s));
  auto& a = target.amount.Groups();
  EXPECT_EQ(a.GroupCount(), 3);
  EXPECT_EQ(a.OtherGroupIndex(), 2);
  EXPECT_EQ(a.OtherCaption(), "Rest");
  EXPECT_EQ(Members(a, 0), (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(Members(a, 1), (std::vector<std::int32_t>{4}));
  // Positions 2 and 3, the values 30 and 40, were listed nowhere and so land in OTHER.
  EXPECT_EQ(Members(a, 2), (std::vector<std::int32_t>{2, 3}));
  auto& n = target.name.Groups();
  EXPECT_EQ(n.GroupCount(), 1);
  EXPECT_EQ(Members(n, 0), (std::vector<std::int32_t>{0, 1}));
  EXPECT_FALSE(target.plain->WithGroup());
}

TEST(GroupsDocument, SkipsMembersAndFieldsThatNoLongerExist) {
  // 20 is gone from Amount, and there is no Name field.
  Dict amount(pldt_Integer, Ints({10, 30, 40, 50}), "Amount");
  auto s = Bytes(cGolden);
  EXPECT_TRUE(Document({amount.uv.get()}).LoadGroupsFromStream(s));
  auto& a = amount.Groups();
  EXPECT_EQ(a.Caption(0), "Low");
  EXPECT_EQ(Members(a, 0), (std::vector<std::int32_t>{0}));
  // The value 50 now sits at position 3 instead of 4, which shows that members are found by value.
  EXPECT_EQ(Members(a, 1), (std::vector<std::int32_t>{3}));
  // Counts 10 and 50; the members of the shown OTHER group are left out.
  EXPECT_EQ(a.CountInAllGroups(), 2);
}

TEST(GroupsDocument, ToleratesWhatItCannotPlace) {
  // Members listed under the OTHER group, texts that are no integer and an
  // unknown root.
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
      "<groups version=\"2\">\n"
      "  <Field name=\"amount\" ExistsOther=\"-1\" OtherCaption=\"Rest\" "
      "plxVarType=\"plvtOrdinal\">\n"
      "    <groups>\n"
      "      <group name=\"Rest\"><member value=\"10\"/></group>\n"
      "      <group name=\"G\"><member value=\"x\"/><member value=\" 30 \"/><member/></group>\n"
      "    </groups>\n"
      "  </Field>\n"
      "</groups>\n";
  Dict amount(pldt_Integer, Ints({10, 30}), "Amount");
  auto s = Bytes(doc);
  // The field name "amount" matches "Amount" regardless of case. In group G only " 30 " finds its
  // value, since surrounding blanks are dropped; "x" and the empty member are passed over without
  // an error.
  EXPECT_TRUE(Document({amount.uv.get()}).LoadGroupsFromStream(s));
  auto& a = amount.Groups();
  ASSERT_EQ(a.GroupCount(), 2);
  // The OTHER group, shown first, stays last.
  EXPECT_EQ(a.OtherGroupIndex(), 1);
  EXPECT_EQ(Members(a, 0), (std::vector<std::int32_t>{1}));
  // The value 10 is in OTHER because no user group claims it, not because the document lists it
  // there.
  EXPECT_EQ(Members(a, 1), (std::vector<std::int32_t>{0}));

  auto other = Bytes("<?xml version=\"1.0\"?>\n<filters/>\n");
  EXPECT_FALSE(Document({amount.uv.get()}).LoadGroupsFromStream(other));
  // A refused root leaves the earlier groups in place, so nothing is cleared before the root has
  // been accepted.
  EXPECT_EQ(a.GroupCount(), 2);
}

TEST(GroupsDocument, ReadingAGroupFileClearsFirstAndNeedsItsHeader) {
  Dict amount(pldt_Integer, Ints({10, 20}), "Amount");
  Add(amount.Groups(), "Keep", {0});
  auto notXml = Bytes("PK\x03\x04");
  EXPECT_FALSE(Document({amount.uv.get()}).LoadGroupsFromStream(notXml));
  auto tooShort = Bytes("<");
  EXPECT_FALSE(Document({amount.uv.get()}).LoadGroupsFromStream(tooShort));
  // Both refusals happen before any clearing, so "Keep" is still there; the accepted read further
  // down removes it.
  EXPECT_EQ(amount.Groups().Caption(0), "Keep");
  auto s = Bytes(cGolden);
  EXPECT_TRUE(Document({amount.uv.get()}).LoadGroupsFromStream(s));
  EXPECT_EQ(amount.Groups().GroupIndex("Keep"), -1);
  EXPECT_EQ(amount.Groups().GroupIndex("Low"), 0);
}

TEST(GroupsDocument, MembersKeepTheirFullValue) {
  // Written short (32 bits, 15 digits, no milliseconds), each first value
  // would read back as its neighbour.
  struct Case {
    TplxDataType type;
    plat::Variant grouped, neighbour;
  };
  const double day = plat::EncodeDate(2024, 5, 6);
  // Cut to 32 bits, 4294967297 (2^32 + 1) would become 1 and the smallest 64-bit integer 0. At 15
  // digits 0.1 + 0.2 prints as 0.3. The smallest integer is written as a subtraction because its
  // positive counterpart does not fit a signed 64-bit literal.
  const std::vector<Case> cases = {
      {pldt_LargeInteger, plat::Variant(std::int64_t(4294967297)), plat::Variant(std::int64_t(1))},
      {pldt_LargeInteger, plat::Variant(std::int64_t(-9223372036854775807 - 1)),
       plat::Variant(std::int64_t(0))},
      {pldt_Double, plat::Variant(0.1 + 0.2), plat::Variant(0.3)},
      {pldt_Double, plat::Variant(1e300 * 1.0000000000000002), plat::Variant(1e300)},
      {pldt_DateTime, plat::Variant::Date(day + plat::EncodeTime(7, 8, 9, 2)),
       plat::Variant::Date(day + plat::EncodeTime(7, 8, 9, 1))},
      {pldt_Date, plat::Variant::Date(day), plat::Variant::Date(day + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grouped.AsString());
    Dict source(c.type, {c.neighbour, c.grouped}, "V");
    // Looked up, since the order within a pair varies: 4294967297 sorts after its neighbour, the
    // smallest integer before.
    const std::int32_t at = source->UVIndex(c.grouped);
    Add(source.Groups(), "G", {at});
    plat::MemoryStream s;
    Document({source.uv.get()}).SaveGroupsToStream(s);
    s.SetPosition(0);
    // Both values exist in the target, so a shortened text would put the neighbour in the group
    // and give the other position.
    Dict target(c.type, {c.neighbour, c.grouped}, "V");
    EXPECT_TRUE(Document({target.uv.get()}).LoadGroupsFromStream(s));
    EXPECT_EQ(Members(target.Groups(), 0), (std::vector<std::int32_t>{at})) << Text(s);
  }
}

TEST(GroupsDocument, CubeFileFormHoldsOnlyNotSavedFields) {
  Cube c;
  plat::MemoryStream none;
  Document(c.Fields()).SaveNotSavedGroupsToStream(none);
  // With nothing to store, the block is a single zero byte.
  EXPECT_EQ(none.Bytes(), (std::vector<std::uint8_t>{0}));

  c.name.field->FSaved = false;
  plat::MemoryStream s;
  Document(c.Fields()).SaveNotSavedGroupsToStream(s);
  s.SetPosition(0);
  ASSERT_EQ(s.ReadValue<std::uint8_t>(), 1);
  const auto length = s.ReadValue<std::int32_t>();
  // The block is a one-byte flag, a four-byte length and then the text, hence the 5 bytes taken
  // off.
  EXPECT_EQ(length, s.Size() - 5);
  const std::string text(s.Bytes().begin() + 5, s.Bytes().end());
  EXPECT_EQ(text.find("Amount"), std::string::npos);
  EXPECT_NE(text.find("<Field name=\"Name\""), std::string::npos);
  EXPECT_EQ(text.find("\n  "), std::string::npos);  // not indented

  // Read into a cube whose groups stay: nothing is cleared first.
  Dict amount(pldt_Integer, Ints({10}), "Amount");
  Add(amount.Groups(), "Keep", {0});
  Dict name(pldt_String, {plat::Variant("b"), plat::Variant::Null(), plat::Variant("a & <c>")},
            "Name");
  // Back to the flag byte, which the reader expects to read itself.
  s.SetPosition(0);
  Document({amount.uv.get(), name.uv.get()}).LoadNotSavedGroupsFromStream(s);
  // Reading must end exactly behind the text, or whatever follows the block in a cube file would
  // be misread.
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(amount.Groups().Caption(0), "Keep");
  EXPECT_EQ(Members(name.Groups(), 0), (std::vector<std::int32_t>{0, 1}));

  // A length beyond the stream is a read error.
  plat::MemoryStream bad;
  bad.WriteValue<std::uint8_t>(1);
  // Announces 1000 bytes where none follow.
  bad.WriteValue<std::int32_t>(1000);
  bad.SetPosition(0);
  EXPECT_NE(ErrorOf([&] { Document({}).LoadNotSavedGroupsFromStream(bad); }).first, -1);
}
