// Attributes of cube fields loaded from a data source, and the alerts that
// attribute and group changes of cube fields send.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/cube/base/xml.h"
#include "engine/cube/cube_loaders.h"
#include "engine/cube/fields/groups.h"
#include "tests/engine/cube/cube_test_support.h"

namespace {

using namespace plx_cube_test;
using plat::Variant;

// Builds the expected change set, so that EXPECT_EQ compares whole sets: a change missing from the
// alert, or one too many in it, fails the test.
TplxChangesInCube S(std::initializer_list<TplxChangeInCube> k) {
  return TplxChangesInCube(k);
}

// Expected attribute values by customer id, not by position. An empty Variant stands for a
// customer whose attribute is Null: customer 3 is in the facts but gets no name.
const std::map<int, Variant> cNames{{1, Variant("Ann")}, {2, Variant("Bob")}, {3, Variant()}};
const std::map<int, Variant> cCities{
    {1, Variant("Oslo")}, {2, Variant("Rome")}, {3, Variant("Lyon")}};
// These values also serve for the attribute Grade, which a later test adds to the open cube.
const std::map<int, Variant> cTiers{{1, Variant("T1")}, {2, Variant("T2")}, {3, Variant()}};

TEST(CubeAttributes, LoadGivesAttributeFieldsAlignedWithTheMaster) {
  TCustomerCube t;
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  ASSERT_EQ(t.cube->Fields()->Count(), 3);  // attributes are sub-fields, not columns

  const TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(t.Customer());
  ASSERT_NE(attributes, nullptr);
  ASSERT_EQ(attributes->AttributesCount(), 3);
  // The order of the cases matters: the loop takes the place in this list as the expected
  // AttributeIndex, so Name must be 0, City 1 and Tier 2.
  const struct {
    const char* Name;
    TplxAttributeType Type;
    bool FromMasterSource;
  } cases[] = {{"Name", plxsft_Reference, false},
               {"City", plxsft_Reference, true},
               {"Tier", plxsft_Custom, false}};
  for (int i = 0; i < 3; ++i) {
    TplxAttributeField* a = t.Attribute(cases[i].Name);
    ASSERT_NE(a, nullptr) << cases[i].Name;
    EXPECT_EQ(a->AttributeIndex(), i);
    EXPECT_EQ(a->AttributeType(), cases[i].Type);
    EXPECT_EQ(a->FromMasterSource(), cases[i].FromMasterSource) << cases[i].Name;
    // Compares pointers: the attribute field and the manager of the master must share one store of
    // values, not hold equal copies.
    EXPECT_EQ(a->UniqueValues(), attributes->AttributeAt(i));
    // Sorted, positions current.
    for (std::int32_t k = 0; k < a->UniqueValues()->Count(); ++k)
      EXPECT_EQ(a->UniqueValues()->UValue(k)->Index, k);
  }
  t.ExpectAligned("Name", cNames);
  t.ExpectAligned("City", cCities);
  t.ExpectAligned("Tier", cTiers);
  // Only matched reference values are kept: Bob (old) was overwritten, Zoe matches no customer.
  EXPECT_EQ(t.Attribute("Name")->UniqueValues()->GetUVIndex(Variant("Zoe")), -1);
  // One custom query per master value.
  EXPECT_EQ(t.queries.size(), 3u);
  // The query names the attribute by its master field and its own name, joined by a dot.
  EXPECT_EQ(t.queries.front(), "CustomerID.Tier");
}

TEST(CubeAttributes, AppendKeepsAttributesAligned) {
  TCustomerCube t;
  t.cube->Open();
  // The append reads whatever the facts hold, so the loaded rows are taken out first. The 4 rows
  // in the cube plus the 3 new ones make the 7 records checked below.
  t.facts.ClearRows();
  t.AddSale(4, "Oslo", 1);  // a new customer with a reference row
  t.AddSale(2, "Rome", 2);
  t.AddSale(5, "Lyon", 3);  // a new customer without one
  t.names.AppendRow({Variant(4), Variant("Dan")});
  // Open has sent alerts of its own; without this clear, index 0 would not be the alert of the
  // append.
  t.recorder->alerts.clear();
  t.cube->AppendData();
  ASSERT_TRUE(t.cube->Active());
  ASSERT_EQ(t.cube->SourceHolder()->RecordsCount(), 7);
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_AppendedData}));

  // Copies that grow by the new customers. The entries 1 to 3 stay in them, so the check also
  // shows that an append leaves the attributes of earlier customers as they were.
  auto names = cNames, cities = cCities, tiers = cTiers;
  names[4] = Variant("Dan");
  names[5] = Variant();
  cities[4] = Variant("Oslo");
  cities[5] = Variant("Lyon");
  tiers[4] = Variant("T4");
  tiers[5] = Variant("T5");
  t.ExpectAligned("Name", names);
  t.ExpectAligned("City", cities);
  t.ExpectAligned("Tier", tiers);
}

TEST(CubeAttributes, RemoveAttributeAlertsAndKeepsTheRestAligned) {
  TCustomerCube t;
  // Set on the source field before Open, which hands the name on to the unique values of the
  // opened field.
  t.customer->SourceFieldProperties()->SetCaptionSourceAttribute("Name");
  t.cube->Open();
  TplxCommonUVField* customer = t.Customer();
  TplxBaseUniqueValues* uv = customer->UniqueValues();
  ASSERT_EQ(uv->CaptionSourceAttribute(), "Name");
  // GetUVIndex turns the customer id into its position first, as captions are asked for by
  // position. Id 1 then shows its name instead of its number.
  EXPECT_EQ(uv->GetCaption(uv->GetUVIndex(Variant(1))), "Ann");

  t.recorder->alerts.clear();
  t.cube->RemoveAttribute(customer, "nAME");  // names compare without case
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  // A reference into the recorder's vector, so it may be used only up to the next clear of the
  // alerts.
  const TAlert& a = t.recorder->alerts[0];
  EXPECT_TRUE(a.Splits);
  EXPECT_EQ(a.Set, S({chc_ChangedSplits}));
  EXPECT_EQ(a.Type, ccht_FieldList);
  // The position of the customer field in the cube; the alert names the master field, and its
  // SplitIndex stays -1.
  EXPECT_EQ(a.FieldIndex, 1);
  EXPECT_EQ(a.Master, plxCubeFieldOf(customer));
  EXPECT_EQ(a.SplitIndex, -1);

  EXPECT_EQ(t.Attribute("Name"), nullptr);
  // With one of three attributes gone, the later ones move down: City goes from 1 to 0 and Tier
  // from 2 to 1. The mapping of master values has to move along with them, which the ExpectAligned
  // calls check.
  EXPECT_EQ(customer->Fields()->Count(), 2);
  EXPECT_EQ(t.Attribute("City")->AttributeIndex(), 0);
  EXPECT_EQ(t.Attribute("Tier")->AttributeIndex(), 1);
  t.ExpectAligned("City", cCities);
  t.ExpectAligned("Tier", cTiers);
  // The caption source named the removed attribute: captions are the values again.
  EXPECT_EQ(uv->CaptionSourceAttribute(), "");
  EXPECT_EQ(uv->GetCaption(uv->GetUVIndex(Variant(1))), "1");

  t.recorder->alerts.clear();
  // Neither call finds anything to remove: the name is gone already, and index 2 is past the end
  // now that only 0 and 1 are left. Both must return without an alert.
  t.cube->RemoveAttribute(customer, "Name");
  t.cube->RemoveAttribute(customer, 2);
  EXPECT_TRUE(t.recorder->alerts.empty());
}

TEST(CubeAttributes, AddAttributeMakesACustomAttributeOnce) {
  TCustomerCube t;
  t.cube->Open();
  TplxCommonUVField* customer = t.Customer();
  // Only the names and the data type are given, with no source field to read from, so the values
  // have to come from custom queries.
  TplxFieldProperties p;
  p.CubeFieldName = "Grade";
  p.CubeFieldDisplayLabel = "Grade";
  p.DataType = pldt_String;
  t.recorder->alerts.clear();
  t.cube->AddAttribute(customer, p);
  t.cube->AddAttribute(customer, p);  // exists: nothing
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  const TAlert& a = t.recorder->alerts[0];
  EXPECT_EQ(a.Set, S({chc_AddedOneSplit}));
  EXPECT_EQ(a.Type, ccht_OneSplit);
  EXPECT_EQ(a.FieldIndex, 1);
  // Unlike the alert of a removal, this one carries no master field; the field index alone tells
  // where the attribute was added.
  EXPECT_EQ(a.Master, nullptr);
  EXPECT_EQ(a.SplitIndex, -1);
  ASSERT_NE(t.Attribute("Grade"), nullptr);
  // A new attribute goes to the end: after 0, 1 and 2 it gets 3, and the others keep their
  // indexes.
  EXPECT_EQ(t.Attribute("Grade")->AttributeIndex(), 3);
  // The attribute is filled for customers that were loaded before it existed, and its values are
  // those expected for Tier.
  t.ExpectAligned("Grade", cTiers);
}

TEST(CubeAttributes, StoredFieldsBringTheirAttributesBack) {
  TCustomerCube t;
  t.cube->Open();
  plat::MemoryStream stream;
  // Fields go into the stream before their unique values, and the reading below must keep this
  // order, as the values are read into fields that exist by then.
  t.cube->Fields()->SaveFieldsToStream(stream);
  t.cube->Fields()->SaveUVsToStream(stream);

  // This cube has no data source, so what is found in it below can have come only from the stream.
  TplxOwned<TplxCube> read = plxCreate<TplxCube>(nullptr);
  stream.SetPosition(0);
  read->Fields()->LoadFieldsFromStream(stream);
  read->Fields()->LoadUVsFromStream(stream);
  auto* customer = dynamic_cast<TplxCommonUVField*>(plxField(*read->Fields(), 1));
  const TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(customer);
  ASSERT_NE(attributes, nullptr);
  ASSERT_EQ(attributes->AttributesCount(), 3);
  // The custom attribute is not saved; the reference attributes come back
  // with every master value mapped as before.
  TplxBaseUniqueValues& master = *customer->UniqueValues();
  for (const auto& [name, expected] : {std::pair{"Name", cNames}, std::pair{"City", cCities}}) {
    const std::int32_t a = attributes->FindAttribute(name);
    ASSERT_GE(a, 0) << name;
    // The field reached by name and the manager's list must agree on the index, or lookups through
    // one would read the values of another attribute.
    EXPECT_EQ(dynamic_cast<TplxAttributeField*>(customer->Attribute(name))->AttributeIndex(), a);
    for (const auto& [id, value] : expected) {
      const std::int32_t i = master.GetUVIndex(Variant(id));
      // Goes from the master's position i to the position k in the values of attribute a. A Null
      // attribute has a position too, so k must not be negative even for customer 3, who has no
      // name.
      const std::int32_t k = attributes->AttributeUVIndex(a, i);
      ASSERT_GE(k, 0) << name << " of " << id;
      EXPECT_EQ(Text(attributes->AttributeAt(a)->ValueAsVariantByIndex(k)), Text(value))
          << name << " of " << id;
    }
  }
}

TEST(CubeAttributes, GroupChangesOfAFieldReachTheCubesListeners) {
  TCustomerCube t;
  t.cube->Open();
  TplxCommonUVField* region = dynamic_cast<TplxCommonUVField*>(plxField(*t.cube->Fields(), 0));
  TplxCommonUVField* customer = t.Customer();
  // Grouping has to be on before the group manager is asked for.
  customer->SetCanGroup(true);
  auto* groups = dynamic_cast<TplxUVSGroupManager*>(customer->GroupManager());
  ASSERT_NE(groups, nullptr);

  t.recorder->alerts.clear();
  const std::int32_t g = groups->CreateGroup("Big");
  groups->AddUVInGroup(0, g);
  // The qualified name picks the SetCaption of the base class explicitly.
  groups->TplxCommonGroupManager::SetCaption(g, "Large");
  // One alert for each of the three calls. Creating a group and adding a value change the groups
  // of the field, while a new caption only asks for a redraw.
  ASSERT_EQ(t.recorder->alerts.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(t.recorder->alerts[i].Set, S({chc_GroupsChanged}));
    EXPECT_EQ(t.recorder->alerts[i].Type, ccht_Field);
    EXPECT_EQ(t.recorder->alerts[i].FieldIndex, 1);
  }
  EXPECT_EQ(t.recorder->alerts[2].Set, S({chc_Caption}));
  EXPECT_EQ(t.recorder->alerts[2].Type, ccht_NeedRedraw);

  // A whole groups document is read inside one bracket: one alert.
  region->SetCanGroup(true);
  auto* regionGroups = dynamic_cast<TplxUVSGroupManager*>(region->GroupManager());
  // Gives a second field a group, so that the document covers two fields. Alerts sent field by
  // field would then show up as more than one.
  regionGroups->AddUVInGroup(0, regionGroups->CreateGroup("R"));
  TplxXMLDocument doc;
  t.cube->SaveGroupsToXML(doc);
  t.recorder->alerts.clear();
  ASSERT_TRUE(t.cube->LoadGroupsFromXML(doc));
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_GroupsChanged}));
  // The single alert stands for all fields of the document, so it names none of them.
  EXPECT_EQ(t.recorder->alerts[0].FieldIndex, -1);
  EXPECT_EQ(customer->GroupCount(), 1);
  EXPECT_EQ(customer->GroupCaption(0), "Large");
  EXPECT_EQ(region->GroupCount(), 1);
}

}  // namespace

namespace {

TEST(CubeAttributes, ACubeFileBringsTheAttributesBackAligned) {
  TCustomerCube t;
  t.cube->Open();
  // Runs the same round trip with and without compression, each time with a new stream and a new
  // reading cube.
  for (TCompressionLevel level : {clNone, clMax}) {
    plat::MemoryStream file;
    t.cube->SaveToStream(file, level);
    TCustomerCube read;  // its data source is not used: the cube reads the stream
    file.SetPosition(0);
    read.cube->LoadFromStream(file);
    ASSERT_TRUE(read.cube->Active()) << read.cube->CubeFileError();
    ASSERT_EQ(read.cube->SourceHolder()->RecordsCount(), 4);
    read.ExpectAligned("Name", cNames);
    read.ExpectAligned("City", cCities);
    // The stream is read a second time, so it has to go back to its start.
    file.SetPosition(0);
    // Appends the file to the cube that was just loaded from it. The rows double from 4 to 8 but
    // bring no new customers, so the same expected maps must still hold.
    ASSERT_TRUE(read.cube->AppendFromStream(file)) << read.cube->CubeFileError();
    ASSERT_EQ(read.cube->SourceHolder()->RecordsCount(), 8);
    read.ExpectAligned("Name", cNames);
    read.ExpectAligned("City", cCities);
  }
}

}  // namespace
