/*
 * Exercises user-made groups over the distinct values of a date part or a time part. A fixture
 * fills a store from four master values, switches grouping on and hands out the group manager; the
 * tests then add members by index or by part value and read back membership and captions. Groups
 * also travel through an XML document or a stream into a second fixture with the same values.
 * Members are indexes into the sorted list of part values, so the fill has to come before the
 * grouping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cube/base/xml.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/fields/part_store.h"
#include "tests/engine/cube/groups_test_support.h"

using namespace groups_test;

namespace {

// A month part over a master of four values; captions are the numbers.
class MonthField : public TplxPathFieldLink {
 public:
  // This name goes into the saved document as the "name" of the field element.
  std::string CubeFieldName() const override { return "#Month_D"; }
  std::string NullStr() const override { return "(none)"; }
  // Must equal the length of the values arrays in the fixtures below, which add one part value per
  // master position.
  std::int32_t MasterCount() const override { return 4; }
  std::int32_t MasterCapacity() const override { return 4; }
  std::int32_t MasterAppendedCount() const override { return 0; }
  TplxDateTimeConsts DateTimeConsts() const override { return {}; }
  std::string FormatDatePath(std::uint16_t AValue, TplxDateType,
                             const TplxDateTimeConsts&) const override {
    return "m" + std::to_string(AValue);
  }
  // Time parts get no "m" prefix, so a caption shows which of the two formatters was called.
  std::string FormatTimePath(std::uint16_t AValue, TplxTimeType) const override {
    return std::to_string(AValue);
  }
};

// Master values Null, January, March, December: part values 0, 1, 3, 12.
struct Months {
  // Declared before the store, which keeps a pointer to it: members are built in this order and
  // destroyed in reverse.
  MonthField field;
  TplxDatePathUniqueValues store{&field, odt_Month, plNewPathGroupManager};
  Months() {
    auto* p = store.DataTypeProcessor();
    // The order matters: the array per master position must exist before values are added, and the
    // sorted list of distinct values is built from it afterwards.
    p->CreatePathValuesArray();
    const std::int32_t values[] = {0, 1, 3, 12};
    for (std::int32_t i = 0; i < 4; ++i) p->AddPathValue(values[i], i);
    p->CreatePathUVsArray();
    store.SetWithGroup(true);
  }
  TplxCommonGroupManager& Groups() {
    // The store returns the general manager interface; creating groups and adding members needs
    // this wider class.
    return *dynamic_cast<TplxCommonGroupManager*>(store.GetGroupManager());
  }
};

}  // namespace

TEST(PartGroups, MembersArePartValues) {
  Months m;
  ASSERT_NE(dynamic_cast<TplxDatePathGroupManager*>(m.store.GetGroupManager()), nullptr);
  auto& g = m.Groups();
  EXPECT_EQ(g.CountInNonGroups(), 4);
  const std::int32_t q1 = g.CreateGroup("Q1")->Index;
  // Added by index: 1 is January. The next line adds by part value, and 3 (March) is found at
  // index 2.
  g.AddUVInGroup(1, q1);
  g.AddUVValueInGroup(plat::Variant(std::int32_t(3)), q1);
  g.AddUVValueInGroup(plat::Variant(std::int32_t(7)), q1);  // not a part value
  EXPECT_EQ(Members(g, q1), (std::vector<std::int32_t>{1, 2}));
  // The second argument is a position inside the group: member 1 is index 2, which holds part
  // value 3.
  EXPECT_EQ(g.CaptionInGroup(q1, 1), "m3");
  // Null and December are still outside the group, and Null comes first.
  EXPECT_EQ(g.CaptionInNonGroups(0), "(none)");
  EXPECT_EQ(m.store.GetGroupIndexOfUV(2), q1);
  EXPECT_EQ(m.store.GetGroupIndexOfUV(3), -1);
  EXPECT_TRUE(m.store.HasGroups());
}

TEST(PartGroups, DocumentRoundTrip) {
  Months m;
  auto& g = m.Groups();
  const std::int32_t q = g.CreateGroup("Odd")->Index;
  g.AddUVInGroup(0, q);  // the Null part value
  g.AddUVInGroup(2, q);
  TplxXMLItem paths;
  m.store.DataTypeProcessor()->SaveGroupsToXML(paths);
  ASSERT_EQ(paths.Count(), 1);
  const TplxXMLItem& field = *paths.Items(0);
  EXPECT_EQ(field.Prop("name"), "#Month_D");
  EXPECT_EQ(field.Prop("DateType"), "odt_Month");
  EXPECT_EQ(field.Prop("plxVarType"), "plvtOrdinal");
  // The groups sit one level below the field element, inside a common parent.
  const TplxXMLItem& group = *field.Items(0)->Items(0);
  ASSERT_EQ(group.Count(), 2);
  EXPECT_TRUE(group.Items(0)->PropExists("nullvalue"));
  // The document stores the part value 3 and not its index 2, so it can be matched to a store
  // whose list is ordered differently.
  EXPECT_EQ(group.Items(1)->Prop("value"), "3");

  // An extra member that is no part value of the store is skipped.
  group.Items(1)->Parent()->Add("member")->SetProp("value", "5");
  Months n;
  // Grouping is off before the load, so the load itself has to switch it on and create the
  // manager.
  n.store.SetWithGroup(false);
  n.store.DataTypeProcessor()->LoadGroupsFromXML(field);
  auto& h = n.Groups();
  ASSERT_EQ(h.GroupCount(), 1);
  EXPECT_EQ(h.Caption(0), "Odd");
  EXPECT_EQ(Members(h, 0), (std::vector<std::int32_t>{0, 2}));
}

TEST(PartGroups, StreamBlock) {
  Months m;
  auto& g = m.Groups();
  g.AddUVInGroup(3, g.CreateGroup("Late")->Index);
  plat::MemoryStream s;
  g.SaveToStream(s);
  // Writing left the position at the end, so it is rewound before the other manager reads.
  s.SetPosition(0);
  Months n;
  n.Groups().LoadFromStream(s);
  EXPECT_EQ(Members(n.Groups(), 0), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(n.Groups().CountInNonGroups(), 3);
}

namespace {

// Master values Null, 00:15, 13:00, 13:30: hour values -1, 0, 13, 13.
struct Hours {
  MonthField field;
  TplxTimePathUniqueValues store{&field, ott_Hour, plNewPathGroupManager};
  Hours() {
    auto* p = store.DataTypeProcessor();
    p->CreatePathValuesArray();
    // Hour 0 is a real value, so Null needs -1 here, unlike months where 0 stands for it. The two
    // 13s share one entry, which leaves three part values: -1, 0 and 13 at indexes 0, 1 and 2.
    const std::int32_t values[] = {-1, 0, 13, 13};
    for (std::int32_t i = 0; i < 4; ++i) p->AddPathValue(values[i], i);
    p->CreatePathUVsArray();
    store.SetWithGroup(true);
  }
  TplxCommonGroupManager& Groups() {
    return *dynamic_cast<TplxCommonGroupManager*>(store.GetGroupManager());
  }
};

}  // namespace

TEST(PartGroups, TimePartMembersKeepNullApartFromHourZero) {
  Hours h;
  auto* manager = dynamic_cast<TplxTimePathGroupManager*>(h.store.GetGroupManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->TimePath(), ott_Hour);
  auto& g = h.Groups();
  EXPECT_EQ(g.CountInNonGroups(), 3);
  const std::int32_t night = g.CreateGroup("Night")->Index;
  g.AddUVValueInGroup(plat::Variant(std::int32_t(0)), night);
  g.AddUVValueInGroup(plat::Variant(std::int32_t(5)), night);  // not an hour of the store
  EXPECT_EQ(Members(g, night), (std::vector<std::int32_t>{1}));
  const std::int32_t unknown = g.CreateGroup("Unknown")->Index;
  g.AddUVValueInGroup(plat::Variant(), unknown);  // Empty stands for the Null hour
  EXPECT_EQ(Members(g, unknown), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(g.CaptionInGroup(unknown, 0), "(none)");
  // With hour 0 and Null grouped, 13 is the one value left outside.
  EXPECT_EQ(g.CaptionInNonGroups(0), "13");
  EXPECT_EQ(h.store.GetGroupIndexOfUV(1), night);

  TplxXMLItem paths;
  h.store.DataTypeProcessor()->SaveGroupsToXML(paths);
  ASSERT_EQ(paths.Count(), 1);
  EXPECT_EQ(paths.Items(0)->Prop("TimeType"), "ott_Hour");
  Hours back;
  back.store.SetWithGroup(false);
  back.store.DataTypeProcessor()->LoadGroupsFromXML(*paths.Items(0));
  // Groups come back in their saved order, Night first, and each finds its member again: hour 0 at
  // index 1, Null at index 0.
  EXPECT_EQ(Members(back.Groups(), 0), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(Members(back.Groups(), 1), (std::vector<std::int32_t>{0}));
}
