// Groups of a cube's fields and of their date parts, through the cube: made
// by hand, read from groups documents and kept in cube files, also while
// values come and go.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/cube_test_support.h"

namespace {

using namespace plx_cube_test;
using plat::Variant;

// Sales in the given years, with year and month parts of the order date.
struct TYearsCube : TSalesCube {
  explicit TYearsCube(const std::vector<int>& AYears) : TSalesCube(0) {
    // Must be set before Open, which makes the year and month parts of the date field.
    source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
    Add(AYears);
  }
  // Each year becomes one sale on 1 March in North. The region and the month so have a single
  // value, and only the year differs. Tests also call it after ClearRows to supply the rows of an
  // append.
  void Add(const std::vector<int>& AYears) {
    for (int y : AYears)
      facts.AppendRow({Variant(plat::EncodeDate(y, 3, 1)), Variant("North"), Variant(1.0 * y)});
  }
  TplxCommonField* Part(const char* AName) const { return Field(0)->Attribute(AName); }
  TplxCommonField* Year() const { return Part("#Year_OrderDate"); }
  // Turns grouping on before it takes the manager. The cast to a reference throws std::bad_cast if
  // the manager is of another type, so callers need no null check.
  TplxPartGroupManager& YearGroups() const {
    Year()->SetCanGroup(true);
    return dynamic_cast<TplxPartGroupManager&>(
        *static_cast<TplxCommonStdPathField*>(Year())->GroupManager());
  }
};

// Gives the captions of a group's values in the order the field lists them, so the comparisons
// check order as well as membership.
std::vector<std::string> Members(const TplxCommonField& AField, std::int32_t AGroup) {
  std::vector<std::string> r;
  for (std::int32_t n = 0; n < AField.GroupUVCount(AGroup); ++n)
    r.push_back(AField.UVCaptionInGroup(AGroup, n));
  return r;
}

// The counterpart of Members for values that are in no group.
std::vector<std::string> Ungrouped(const TplxCommonField& AField) {
  std::vector<std::string> r;
  for (std::int32_t n = 0; n < AField.NonGroupUVCount(); ++n)
    r.push_back(AField.UVCaptionInNonGroups(n));
  return r;
}

using Texts = std::vector<std::string>;

TEST(CubeGroups, DatePartsGroupAndKeepTheirGroupsInDocumentsAndFiles) {
  // The years are given out of order on purpose of the checks below, which expect the captions
  // sorted.
  TYearsCube t({2021, 2023, 2022});
  t.cube->Open();
  ASSERT_NE(t.Year(), nullptr);
  TplxPartGroupManager& years = t.YearGroups();
  EXPECT_TRUE(t.Year()->CanGroup());
  // The value is named by the year itself, not by its position. CreateGroup of a part manager
  // returns the group, whose Index is needed here, while that of a plain field returns the index
  // directly.
  years.AddUVValueInGroup(Variant(2023), years.CreateGroup("Late")->Index);
  t.Field(1)->SetCanGroup(true);
  TplxUVGroupHook* regions = t.Field(1)->GroupManager();
  regions->AddUVInGroup(0, regions->CreateGroup("All"));
  EXPECT_EQ(Members(*t.Year(), 0), Texts{"2023"});

  // A groups document with the part's groups reads back whole.
  plat::MemoryStream doc;
  t.cube->SaveGroupsToStream(doc);
  // Clearing also turns grouping off for the part, so the load below has to bring back both the
  // groups and the ability to group.
  t.cube->ClearGroups();
  EXPECT_FALSE(t.Year()->CanGroup());
  doc.SetPosition(0);
  ASSERT_TRUE(t.cube->LoadGroupsFromStream(doc));
  EXPECT_EQ(Members(*t.Year(), 0), Texts{"2023"});
  EXPECT_EQ(Ungrouped(*t.Year()), (Texts{"2021", "2022"}));
  EXPECT_EQ(Members(*t.Field(1), 0), Texts{"North"});

  // So does a cube file.
  TYearsCube read({});
  // The reading cube starts without rows, so its years and groups can come only from the copy.
  ASSERT_TRUE(CopyThroughStream(*t.cube, *read.cube));
  ASSERT_TRUE(read.Year()->CanGroup());
  EXPECT_EQ(read.Year()->GroupCaption(0), "Late");
  EXPECT_EQ(Members(*read.Year(), 0), Texts{"2023"});
}

TEST(CubeGroups, AFieldRenamesItsGroupsOnlyWhileItCanGroup) {
  TYearsCube t({2021, 2023});
  t.cube->Open();
  auto& region = *t.Field(1);
  // Without grouping there is no manager, so the caption has nowhere to go: the call is ignored
  // and creates no group.
  EXPECT_EQ(region.GetGroupManager(), nullptr);
  region.SetGroupCaption(0, "Ignored");
  EXPECT_EQ(region.GroupCount(), 0);

  region.SetCanGroup(true);
  TplxUVGroupHook* regions = region.GroupManager();
  regions->AddUVInGroup(0, regions->CreateGroup("All"));
  // The OTHER group comes after the group made by hand, so its index is 1, and it is renamed like
  // any group.
  regions->CreateOtherGroup();
  region.SetGroupCaption(0, "Every region");
  region.SetGroupCaption(1, "Rest");
  EXPECT_EQ(region.GroupCaption(0), "Every region");
  EXPECT_EQ(region.GroupCaption(1), "Rest");
  // New captions leave the members alone.
  EXPECT_EQ(Members(region, 0), Texts{"North"});

  // A date part goes through its part store's manager.
  TplxPartGroupManager& years = t.YearGroups();
  years.CreateGroup("Late");
  EXPECT_EQ(t.Year()->GetGroupManager(), &years);
  t.Year()->SetGroupCaption(0, "Recent");
  EXPECT_EQ(t.Year()->GroupCaption(0), "Recent");
}

TEST(CubeGroups, ANewPartValueJoinsTheOtherGroup) {
  TYearsCube t({2021, 2023});
  t.cube->Open();
  TplxPartGroupManager& years = t.YearGroups();
  years.AddUVValueInGroup(Variant(2023), years.CreateGroup("Late")->Index);
  t.facts.ClearRows();
  // 2022 sorts between the loaded years, so 2023 moves from position 1 to 2. The group must follow
  // the value: had it kept position 1, it would now list 2022.
  t.Add({2022, 2025});
  t.cube->AppendData();
  ASSERT_TRUE(t.cube->Active());
  EXPECT_EQ(Members(*t.Year(), 0), Texts{"2023"});
  EXPECT_EQ(Ungrouped(*t.Year()), (Texts{"2021", "2022", "2025"}));
  // Shown as a group, the OTHER group lists the same values.
  years.CreateOtherGroup();
  // Group 0 is "Late", so the OTHER group gets index 1.
  EXPECT_EQ(Members(*t.Year(), 1), (Texts{"2021", "2022", "2025"}));
}

TEST(CubeGroups, AnAppendedFileBringsTheGroupsOfItsSavedParts) {
  auto build = [](TYearsCube& c, const char* AMember) {
    c.cube->Open();
    c.Year()->SetSaved(true);  // the part's values and groups go into the file
    TplxPartGroupManager& years = c.YearGroups();
    years.AddUVValueInGroup(Variant(std::atoi(AMember)), years.CreateGroup("G")->Index);
  };
  // 2023 is in both cubes but grouped only in the first, and both cubes call their group "G".
  TYearsCube a({2021, 2023}), c({2022, 2023});
  build(a, "2023");
  build(c, "2022");
  plat::MemoryStream fileA, fileC;
  a.cube->SaveToStream(fileA, clNone);
  c.cube->SaveToStream(fileC, clNone);
  TYearsCube b({});
  fileA.SetPosition(0);
  ASSERT_TRUE(b.cube->LoadFromStream(fileA)) << b.cube->CubeFileError();
  EXPECT_EQ(Members(*b.Year(), 0), Texts{"2023"});
  fileC.SetPosition(0);
  ASSERT_TRUE(b.cube->AppendFromStream(fileC)) << b.cube->CubeFileError();
  // Groups of the same name are joined: 2023 comes from the first file and 2022 from the second.
  // That 2023 is ungrouped in the second file does not take it out, and 2021, grouped in neither,
  // stays outside.
  EXPECT_EQ(Members(*b.Year(), 0), (Texts{"2022", "2023"}));
  EXPECT_EQ(Ungrouped(*b.Year()), Texts{"2021"});
}

TEST(CubeGroups, ADocumentThatDoesNotReadLeavesTheGroupsAsTheyWere) {
  TYearsCube t({2021, 2023});
  t.cube->Open();
  t.Field(1)->SetCanGroup(true);
  TplxUVGroupHook* regions = t.Field(1)->GroupManager();
  regions->AddUVInGroup(0, regions->CreateGroup("A"));
  plat::MemoryStream doc;
  t.cube->SaveGroupsToStream(doc);
  regions->CreateGroup("B");  // not in the document
  // Cut off anywhere before its end, the document is not read at all.
  const std::string whole(doc.Bytes().begin(), doc.Bytes().end());
  // Searches from the back to find the closing tag of the root, as elements inside may bear the
  // same name. A cut at this very place leaves out just that tag.
  const std::size_t end = whole.rfind("</groups>");
  ASSERT_NE(end, std::string::npos);
  for (std::size_t cut = 2; cut <= end; ++cut) {
    plat::MemoryStream part;
    part.WriteBuffer(whole.data(), cut);
    part.SetPosition(0);
    bool read = false;
    // A cut document may be refused by a false result or by an exception. Either will do, as long
    // as the groups stay the same.
    try {
      read = t.cube->LoadGroupsFromStream(part);
    } catch (const std::exception&) {
    }
    ASSERT_FALSE(read) << "cut at " << cut;
    // Group B exists only in the cube, so a load that began to replace groups before it failed
    // would show here as a count other than 2.
    ASSERT_EQ(t.Field(1)->GroupCount(), 2) << "cut at " << cut;
    ASSERT_EQ(t.Field(1)->GroupCaption(1), "B");
    ASSERT_EQ(Members(*t.Field(1), 0), Texts{"North"});
  }

  // The root's name is read without regard to case, as every element's.
  std::string text(doc.Bytes().begin(), doc.Bytes().end());
  for (const char* from : {"<groups", "</groups"}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(from).size(), from[1] == '/' ? "</GROUPS" : "<GROUPS");
  }
  plat::MemoryStream upper;
  upper.WriteBuffer(text.data(), text.size());
  upper.SetPosition(0);
  EXPECT_TRUE(t.cube->LoadGroupsFromStream(upper));
  // A load replaces the groups instead of adding to them: B is not in the document, so 2 groups
  // become 1.
  EXPECT_EQ(t.Field(1)->GroupCount(), 1);
}

// A member whose text is no value of the field's type names no value: it is
// skipped, and neither the Null value nor the value 0 joins the group.
TEST(CubeGroups, MembersThatDoNotConvertAreSkipped) {
  // The first row puts Null or zero at position 0 of each field, and the second puts the good
  // value at position 1. A bad text taken for Null or 0 would therefore find a value to join.
  plat::db::MemoryDataSet facts{{{"Num", FieldType::ftInteger},
                                 {"Amount", FieldType::ftFloat},
                                 {"Day", FieldType::ftDateTime}}};
  facts.AppendRow({Variant(), Variant(0.0), Variant::Date(0)});
  facts.AppendRow({Variant(7), Variant(2.5), Variant::Date(plat::EncodeDate(2020, 2, 1))});
  // The data set, its wrapper, the source and the cube are linked by plain pointers. Declared in
  // this order, they are destroyed in reverse, the cube first.
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  db->SetDataSet(&facts);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(db.get());
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  cube->SetDataSource(source.get());
  cube->SetCubeSource(plcs_DataSource);
  cube->Open();
  ASSERT_TRUE(cube->Active());

  // Each bad text fails in its own way: letters for an integer, a number with a stray letter at
  // its end, and a day that February does not have.
  const struct {
    const char* Field;
    const char* Kind;
    const char* Bad;
    const char* Good;
  } cases[] = {
      {"Num", "plvtString", "abc", "7"},
      {"Amount", "plvtFloat", "2,5x", "2.5"},
      {"Day", "plvtDate", "31.02.2020", "01.02.2020"},
  };
  TplxXMLDocument doc;
  doc.Root()->SetName("groups");
  for (const auto& c : cases) {
    TplxXMLItem* field = doc.Root()->Add("Field");
    field->SetProp("name", c.Field);
    // No OTHER group is asked for, so group 0 is the only one in each field.
    field->SetBoolProp("ExistsOther", false);
    field->SetProp("OtherCaption", "Other");
    field->SetProp("plxVarType", c.Kind);
    TplxXMLItem* group = field->Add("groups")->Add("group");
    group->SetProp("name", "G");
    group->Add("member")->SetProp("value", c.Bad);
    group->Add("member")->SetProp("value", c.Good);
  }
  // Bad members do not make the load fail; the good ones beside them still count.
  ASSERT_TRUE(cube->LoadGroupsFromXML(doc));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].Field);
    const TplxCommonField* field = plxField(*cube->Fields(), i);
    ASSERT_EQ(field->GroupUVCount(0), 1);
    EXPECT_EQ(field->GroupUVIndexByOrder(0, 0), 1);  // the good one; the first is Null or 0
  }
}

TEST(CubeGroups, APartsOwnDisplayFormatCaptionsItsValues) {
  TYearsCube t({2021});
  t.cube->Open();
  TplxCommonField* month = t.Part("#Month_OrderDate");
  ASSERT_NE(month, nullptr);
  // Taken before the format changes, to have the default caption to compare with.
  const std::string longName = month->CaptionValueAtIndex(0);
  ASSERT_NE(month->DisplayFormat(), nullptr);
  // Works on a copy; the part sees the change only when SetDisplayFormat is called.
  TplxFormat format(*month->DisplayFormat());
  format.DatePathFormat().SetMonthDisplayFormat(mdf_Short);
  // Formats month 3, the month of all rows here, with the cube's own names, so the expected text
  // is not tied to a language.
  const std::string shortName = format.FormatDatePath(3, odt_Month, t.cube->DateTimeConsts());
  // If both forms were the same, the checks below would pass without showing anything.
  ASSERT_NE(shortName, longName);
  month->SetDisplayFormat(format);
  EXPECT_EQ(month->CaptionValueAtIndex(0), shortName);
  // Asks by row instead of by position, so both ways to a caption must use the new format.
  EXPECT_EQ(t.cube->SourceHolder()->GetUniqueValueCaption(0, *month), shortName);
  // The year part keeps the cube's default.
  EXPECT_EQ(t.Year()->CaptionValueAtIndex(0), "2021");
}

}  // namespace
