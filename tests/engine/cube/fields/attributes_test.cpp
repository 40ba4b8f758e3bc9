/*
 * Exercises attribute dictionaries against a master dictionary, with small classes in place of the
 * cube. An attribute has its own sorted values, and the attributes manager keeps a map per
 * attribute from master position to attribute position, with -1 for a slot not yet filled. The
 * usual order is LoadMaster, AddReference, then LoadAttributes on the master, after which Captions
 * reads every master value through the map. Tests then insert, delete, stream or group values and
 * check that the map still fits. TestMasterField records what the manager asks of its owner, and
 * CountingDataSet how often the table is walked.
 */
#include "engine/cube/fields/attributes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/fields/standalone_field.h"
#include "engine/cube/values/unique_values.h"
#include "platform/db/memory_data_set.h"

namespace {

using plat::Variant;
using plat::db::FieldType;
using plat::db::MemoryDataSet;

// The flags that a cube field would work out are plain members here, so a test chooses them
// directly.
class TestAttributeField : public TplxUVStandaloneField, public TplxAttributeFieldHook {
 public:
  TestAttributeField(TplxDataType AType, std::string AName, bool ALoadAllValues = false)
      : TplxUVStandaloneField(AType), FLoadAll(ALoadAllValues) {
    FCubeFieldName = std::move(AName);
  }
  std::string CubeFieldDisplayLabel() const override { return FLabel; }
  bool FromMasterSource() const override { return FFromMaster; }
  bool LoadAllValues() const override { return FLoadAll; }
  bool CalculateAfterAll() const override { return false; }
  std::unique_ptr<TplxUVGroupHook> NewGroupManager(TplxBaseUniqueValues& AUniqueValues) override {
    return std::make_unique<TplxUVSGroupManager>(AUniqueValues);
  }

  std::string FLabel;
  bool FLoadAll;
  bool FFromMaster = false;
};

// A master field with a split manager and the cube services the attributes
// reach; brackets are recorded as text.
class TestMasterField : public TplxUVStandaloneField,
                        public TplxSplitLink,
                        public TplxAttributesLink {
 public:
  explicit TestMasterField(TplxDataType AType) : TplxUVStandaloneField(AType) {
    FCubeFieldName = "Customer";
  }

  // Passing this as the link brings the manager's later calls back to the recording methods below.
  std::unique_ptr<TplxUVSplitHook> NewSplitManager(TplxBaseUniqueValues& AUniqueValues) override {
    return std::make_unique<TplxSplitManager>(AUniqueValues, this);
  }
  TplxPathsMaster* PathsMaster(TplxBaseUniqueValues&) override { return nullptr; }
  std::unique_ptr<TplxAttributesManager> NewAttributesManager(
      TplxBaseUniqueValues& AUniqueValues) override {
    return std::make_unique<TplxAttributesManagerImpl>(AUniqueValues, *this);
  }

  // Differs from the field name "Customer", which lets the date test tell the name
  // "#Date_Customer" from the label "Date_Client".
  std::string MasterDisplayLabel() const override { return "Client"; }
  std::string SourceFieldName(TplxSourceFieldHook&) const override { return {}; }
  std::unique_ptr<TplxAttributeUniqueValues> NewAttributeField(TplxSourceFieldHook&,
                                                               TplxBaseUniqueValues&,
                                                               std::int32_t) override {
    // The tests create their attributes directly or at run time, so none has to come from a source
    // field.
    return nullptr;
  }
  std::unique_ptr<TplxAttributeUniqueValues> NewAttributeFieldInRunTime(
      const TplxFieldProperties& AProperties, TplxAttributeType AType,
      TplxBaseUniqueValues& AMaster, std::int32_t) override {
    auto field =
        std::make_unique<TestAttributeField>(AProperties.DataType, AProperties.CubeFieldName);
    field->FLabel = AProperties.CubeFieldDisplayLabel;
    field->FNullStr = AProperties.NullStr;
    field->FSaved = AProperties.Saved;
    // Numbering starts at 1: the first attribute gets 1, the number the bracket texts of the date
    // test show.
    field->FIndex = static_cast<std::int32_t>(FSubFields.size()) + 1;
    auto uv = TplxAttributeUniqueValues::CreateAttribute(field.get(), &AMaster, false, AType);
    // The values keep a plain pointer to the field, while this list owns it. Moving the unique_ptr
    // does not move the field, so the pointer stays good.
    FSubFields.push_back(std::move(field));
    return uv;
  }
  void SetAttributeIndex(TplxAttributeUniqueValues& AUniqueValues, std::int32_t AIndex) override {
    FAttributeIndexes.push_back(AUniqueValues.AttributeName() + "=" + std::to_string(AIndex));
  }
  void DeleteAttributeField(TplxAttributeUniqueValues& AUniqueValues) override {
    // Finds the field by address, not by name. The field is destroyed here, so the values must not
    // reach for it afterwards.
    std::erase_if(FSubFields, [&](const auto& f) { return f.get() == AUniqueValues.plField(); });
  }

  bool GetCustomAttributeValue(const std::string& AMaster, const std::string& AAttribute,
                               const Variant& AMasterValue, Variant& AValue) override {
    // Recorded before the answer, so the refused question for c2 is counted too.
    FQueries.push_back(AMaster + "." + AAttribute);
    if (AMasterValue.AsString() == "c2") return false;  // no handler answers for c2
    AValue = Variant("of " + AMasterValue.AsString());
    return true;
  }
  void StartChange() override { FBrackets.push_back("start"); }
  void StopChange(TplxSplitChange AChange, std::int32_t AFieldIndex) override {
    // Indexed by the enum's numeric value, so the texts must stay in the order of TplxSplitChange.
    static const char* names[] = {"None", "AddedOneSplit", "DeletingOneSplit", "DeletedOneSplit"};
    FBrackets.push_back(std::string(names[static_cast<int>(AChange)]) + " " +
                        std::to_string(AFieldIndex));
  }

  std::vector<std::unique_ptr<TestAttributeField>> FSubFields;
  std::vector<std::string> FAttributeIndexes;
  std::vector<std::string> FQueries;
  std::vector<std::string> FBrackets;
};

// Counts the walks over a platform data set.
class CountingDataSet : public TplxDBAttributeDataSet {
 public:
  using TplxDBAttributeDataSet::TplxDBAttributeDataSet;
  void First() override {
    // Every walk starts with First, so counting the rewinds counts the walks.
    ++FWalks;
    TplxDBAttributeDataSet::First();
  }
  int FWalks = 0;
};

// The members stand in the order of the table's columns: id, name, city.
struct Row {
  Variant Key;
  Variant Name;
  Variant City;
};

class ReferenceFixture {
 public:
  explicit ReferenceFixture(const std::vector<Row>& ARows, TplxDataType AMasterType = pldt_String)
      : FMasterField(AMasterType),
        FTable({{"id", FieldType::ftString, 10},
                {"name", FieldType::ftString, 20},
                {"city", FieldType::ftString, 20}}),
        FDataSet(FTable),
        FId(FDataSet, "id", pldt_String),
        FName(FDataSet, "name", pldt_String),
        FCity(FDataSet, "city", pldt_String) {
    for (const Row& r : ARows) FTable.AppendRow({r.Key, r.Name, r.City});
    FTable.Open();
    // The dictionary takes the address of FMasterField, which is already constructed at this
    // point.
    FMaster = std::make_unique<TplxBaseUniqueValues>(&FMasterField, false);
  }

  TplxAttributesManagerImpl& Manager() const {
    auto* split = dynamic_cast<TplxSplitManager*>(FMaster->SplitManager());
    // Casting to a reference throws std::bad_cast if the manager is of another class, instead of
    // returning null.
    return dynamic_cast<TplxAttributesManagerImpl&>(*split->AttributesManager());
  }

  void LoadMaster(const std::vector<Variant>& AValues) {
    // While loading, values are taken in arrival order; sorting and numbering follow once at the
    // end. The input c3, c1, c2, c1 ends as c1, c2, c3 at positions 0, 1 and 2, the repeated c1
    // adding nothing.
    FMaster->SetLoading(true);
    TplxCommonUV* node;
    for (const Variant& v : AValues) FMaster->AddNewVarValue(v, node);
    FMaster->Sort(true);
    // Positions are assigned after sorting, since the attribute maps are addressed by them.
    FMaster->SetIndex();
    FMaster->SetLoading(false);
  }

  TplxAttributeUniqueValues& AddReference(const std::string& AName, TplxAttributeDataField& AColumn,
                                          bool ALoadAllValues) {
    FFields.push_back(std::make_unique<TestAttributeField>(pldt_String, AName, ALoadAllValues));
    auto uv = TplxAttributeUniqueValues::CreateReferenceAttribute(FFields.back().get(), &AColumn,
                                                                  &FId, FMaster.get(), false);
    // The reference is taken before ownership passes to the manager; the object itself stays where
    // it is.
    TplxAttributeUniqueValues& result = *uv;
    Manager().AddAttributeSaved(std::move(uv));
    return result;
  }

  // The attribute caption of every master value, in master order.
  std::vector<std::string> Captions(std::int32_t AAttribute) const {
    std::vector<std::string> r;
    // Goes through the split manager, so this checks the map together with the attribute's values.
    for (std::int32_t i = 0; i < FMaster->Count(); ++i)
      r.push_back(FMaster->SplitManager()->AttributeCaption(AAttribute, i));
    return r;
  }

  // Lists the dictionary itself, including values that no master value points to.
  static std::vector<std::string> Values(const TplxBaseUniqueValues& AUniqueValues) {
    std::vector<std::string> r;
    for (std::int32_t i = 0; i < AUniqueValues.Count(); ++i)
      r.push_back(AUniqueValues.GetCaption(i));
    return r;
  }

  // The order of these members matters: the data set wraps FTable, and the columns refer to the
  // data set. FMaster comes last and is destroyed first, while the fields that it and its
  // attributes point to still exist.
  TestMasterField FMasterField;
  MemoryDataSet FTable;
  CountingDataSet FDataSet;
  TplxDBAttributeDataField FId, FName, FCity;
  std::vector<std::unique_ptr<TestAttributeField>> FFields;
  std::unique_ptr<TplxBaseUniqueValues> FMaster;
};

using Strings = std::vector<std::string>;

// The map and the dictionary are checked separately because they can differ. In the first case c1
// is read as Ann and then as Cy: its slot ends at Cy, but Ann stays in the dictionary, giving four
// values for three master values. In the last case Nix is kept because all values are loaded,
// although no master value leads to it.
TEST(Attributes, ReferenceRowsGiveOneCaptionPerMasterValue) {
  struct Case {
    const char* What;
    std::vector<Row> Rows;
    bool LoadAllValues;
    Strings Captions;  // for c1, c2, c3
    Strings Values;    // the attribute's dictionary
  } cases[] = {
      {"later row of a key wins",
       {{"c1", "Ann", ""}, {"c2", "Bo", ""}, {"c1", "Cy", ""}, {"c3", "Di", ""}},
       false,
       {"Cy", "Bo", "Di"},
       {"Ann", "Bo", "Cy", "Di"}},
      {"unknown key is ignored",
       {{"c1", "Ann", ""}, {"c2", "Bo", ""}, {"c3", "Di", ""}, {"c9", "Zed", ""}},
       false,
       {"Ann", "Bo", "Di"},
       {"Ann", "Bo", "Di"}},
      {"unknown key kept with all values",
       {{"c1", "Ann", ""}, {"c2", "Bo", ""}, {"c3", "Di", ""}, {"c9", "Zed", ""}},
       true,
       {"Ann", "Bo", "Di"},
       {"Ann", "Bo", "Di", "Zed"}},
      {"master value without a row reads null",
       {{"c1", "Ann", ""}, {"c3", Variant::Null(), ""}},
       false,
       {"Ann", "(null)", "(null)"},
       {"(null)", "Ann"}},
      {"row without a key belongs to nobody",
       {{Variant::Null(), "Nix", ""}, {"c2", "Bo", ""}},
       true,
       {"(null)", "Bo", "(null)"},
       {"(null)", "Bo", "Nix"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ReferenceFixture f(c.Rows);
    f.LoadMaster({"c3", "c1", "c2", "c1"});
    TplxAttributeUniqueValues& name = f.AddReference("Name", f.FName, c.LoadAllValues);
    f.FMaster->LoadAttributes(false);
    EXPECT_EQ(f.Captions(0), c.Captions);
    EXPECT_EQ(ReferenceFixture::Values(name), c.Values);
    // One walk serves all master values; there is no search of the table per value.
    EXPECT_EQ(f.FDataSet.FWalks, 1);
  }
}

// The rows arrive as c3, c1, null, c3. The first c3 stores Di and c1 stores Ann; the null key
// takes the null entry, so Nix is not stored, and the second c3 is not new, so Dx is never read.
// Sorting the master puts null, c1 and c3 in order, and the slots have to move along.
TEST(Attributes, AttributeFromTheMasterRowsFollowsTheMasterSort) {
  ReferenceFixture f(
      {{"c3", "Di", ""}, {"c1", "Ann", ""}, {Variant::Null(), "Nix", ""}, {"c3", "Dx", ""}});
  f.FFields.push_back(std::make_unique<TestAttributeField>(pldt_String, "Name"));
  f.FFields.back()->FFromMaster = true;
  // No key column is given, because the value is read from the very row that supplies the master
  // value.
  auto owned = TplxAttributeUniqueValues::CreateReferenceAttribute(f.FFields.back().get(), &f.FName,
                                                                   nullptr, f.FMaster.get(), false);
  TplxAttributeUniqueValues& name = *owned;
  ASSERT_TRUE(name.FromMasterSource());
  f.Manager().AddAttributeSaved(std::move(owned));

  // The master walk: the value is read in the row where the master value is new.
  f.FMaster->SetLoading(true);
  // The loading state of the master reaches its attributes, and it ends for both together.
  ASSERT_TRUE(name.Loading());
  for (f.FDataSet.First(); !f.FDataSet.Eof(); f.FDataSet.Next()) {
    TplxRawValue key;
    f.FId.GetData(key);
    TplxCommonUV* node;
    // The data set must still stand on this row during the call, since a new key makes the
    // attribute read its column there.
    f.FMaster->AddNewValue(std::move(key), node);
  }
  f.FMaster->Sort(true);
  f.FMaster->SetIndex();
  f.FMaster->SetLoading(false);
  EXPECT_FALSE(name.Loading());
  // Null first; the master null entry maps to the attribute's null entry.
  EXPECT_EQ(f.Captions(0), (Strings{"(null)", "Ann", "Di"}));
  EXPECT_EQ(ReferenceFixture::Values(name), (Strings{"(null)", "Ann", "Di"}));

  // Loading the other attributes keeps the slots filled during the walk.
  f.FMaster->LoadAttributes(false);
  EXPECT_EQ(f.Captions(0), (Strings{"(null)", "Ann", "Di"}));
  // The one walk is the test's own loop; LoadAttributes did not start another.
  EXPECT_EQ(f.FDataSet.FWalks, 1);
}

TEST(Attributes, NullMasterValueMapsToNullEntry) {
  ReferenceFixture f({{"c1", "Ann", ""}});
  f.LoadMaster({"c1", Variant::Null()});
  TplxAttributeUniqueValues& name = f.AddReference("Name", f.FName, false);
  f.FMaster->LoadAttributes(false);
  ASSERT_TRUE(f.FMaster->IsNull(0));
  // An unfilled slot would show the same "(null)" caption, so the map is read directly: it must
  // hold the real position 0, not -1.
  EXPECT_EQ(f.Manager().AttributeUVIndex(0, 0), 0);
  EXPECT_TRUE(name.IsNull(0));
  EXPECT_EQ(f.Captions(0), (Strings{"(null)", "Ann"}));
}

TEST(Attributes, AttributesOnOneDataSetShareOneWalk) {
  ReferenceFixture f({{"c1", "Ann", "Oslo"}, {"c2", "Bo", "Rome"}});
  f.LoadMaster({"c2", "c1"});
  f.AddReference("Name", f.FName, false);
  f.AddReference("City", f.FCity, false);
  f.FMaster->LoadAttributes(false);
  // Two attributes are filled, yet the table is walked once, because both read the same data set.
  EXPECT_EQ(f.FDataSet.FWalks, 1);
  EXPECT_EQ(f.Captions(0), (Strings{"Ann", "Bo"}));
  EXPECT_EQ(f.Captions(1), (Strings{"Oslo", "Rome"}));
  // The attribute number follows the order of adding, Name 0 and City 1, and the search ignores
  // case.
  EXPECT_EQ(f.Manager().FindAttribute("CITY"), 1);
  EXPECT_EQ(f.Manager().AttributeByName("nothing"), nullptr);
}

// Row c0 is in the table from the start, but its key is unknown at the first load, so Al is not
// kept. That is why the later insert needs a second walk.
TEST(Attributes, MapsFollowMasterInsertAndDelete) {
  ReferenceFixture f({{"c1", "Ann", ""}, {"c2", "Bo", ""}, {"c3", "Di", ""}, {"c0", "Al", ""}});
  f.LoadMaster({"c1", "c2", "c3"});
  f.AddReference("Name", f.FName, false);
  f.FMaster->LoadAttributes(false);

  // A value added outside the load phase opens a slot at its sorted place.
  TplxCommonUV* node;
  ASSERT_TRUE(f.FMaster->AddNewVarValue(Variant("c0"), node));
  EXPECT_EQ(node->Index, 0);
  // The new slot is empty until the append, while the slots of c1 to c3 have moved up by one.
  EXPECT_EQ(f.Manager().AttributeUVIndex(0, 0), -1);
  EXPECT_EQ(f.Captions(0), (Strings{"(null)", "Ann", "Bo", "Di"}));
  f.FMaster->AppendAttributes(false);
  EXPECT_EQ(f.Captions(0), (Strings{"Al", "Ann", "Bo", "Di"}));
  EXPECT_EQ(f.FDataSet.FWalks, 2);

  f.FMaster->Delete(1);
  // Deleting position 1 removes c1, and its slot with it, so Bo and Di move down.
  EXPECT_EQ(f.Captions(0), (Strings{"Al", "Bo", "Di"}));
  // The map is sized by the master's capacity rather than its count, which leaves room for values
  // still to be added.
  EXPECT_GE(f.Manager().Map(0).size(), static_cast<std::size_t>(f.FMaster->Capacity()));
}

// For c1 the master field answers "of c1". For c2 it refuses, so the value becomes null and is
// shown as the NullStr "-".
TEST(Attributes, CustomAttributeAsksTheCubeAndDefaultsToNull) {
  ReferenceFixture f({});
  f.LoadMaster({"c1", "c2"});
  TplxFieldProperties p;
  p.CubeFieldName = "Remark";
  p.DataType = pldt_String;
  p.NullStr = "-";
  TplxAttributeUniqueValues* uv = f.Manager().AddAttributeInRunTime(p, plxsft_Custom);
  // Names compare without regard to case.
  p.CubeFieldName = "REMARK";
  // Adding a name that exists returns the existing attribute instead of a second one.
  EXPECT_EQ(f.Manager().AddAttributeInRunTime(p, plxsft_Custom), uv);
  EXPECT_EQ(f.Manager().AttributesCount(), 1);
  f.FMaster->LoadAttributes(false);
  EXPECT_EQ(f.Captions(0), (Strings{"of c1", "-"}));
  // One question per master value, and c2 is not asked again after the refusal.
  EXPECT_EQ(f.FMasterField.FQueries, (Strings{"Customer.Remark", "Customer.Remark"}));
  EXPECT_EQ(f.FMasterField.FAttributeIndexes, (Strings{"Remark=0"}));
}

TEST(Attributes, DateAttributeOnDemandWithItsAlerts) {
  ReferenceFixture f({}, pldt_DateTime);
  // Two times on 2 Jan 2000 and one on 3 Jan.
  f.LoadMaster({Variant::Date(36527.25), Variant::Date(36527.75), Variant::Date(36528.5)});
  TplxAttributesManagerImpl& m = f.Manager();
  TestMasterField& link = f.FMasterField;

  // The attribute is filled by this call itself; no LoadAttributes is needed, as the dates follow
  // from the master values.
  m.SetExistsDateAttribute(true);
  EXPECT_EQ(link.FBrackets, (Strings{"start", "AddedOneSplit 1"}));
  ASSERT_TRUE(m.GetExistsDateAttribute());
  EXPECT_FALSE(m.GetExistsTimeAttribute());
  TplxAttributeUniqueValues& date = *m.AttributeAt(0);
  EXPECT_EQ(date.AttributeName(), "#Date_Customer");
  EXPECT_EQ(date.AttributeDisplayLabel(), "Date_Client");
  EXPECT_EQ(date.DataType(), pldt_Date);
  EXPECT_EQ(date.AttributeType(), plxsft_Date);
  EXPECT_EQ(date.Count(), 2);
  // The whole part is the day: 36527.25 and 36527.75 both give 36527 at position 0, and 36528.5
  // gives 36528 at position 1.
  EXPECT_EQ(m.AttributeUVIndex(0, 0), 0);
  EXPECT_EQ(m.AttributeUVIndex(0, 1), 0);
  EXPECT_EQ(m.AttributeUVIndex(0, 2), 1);

  link.FBrackets.clear();
  // Asking for the state that already holds must not raise any alert.
  m.SetExistsDateAttribute(true);
  EXPECT_TRUE(link.FBrackets.empty());

  m.SetExistsDateAttribute(false);
  // Removal is announced in two brackets, one before and one after it, and both carry the index
  // the field had.
  EXPECT_EQ(link.FBrackets, (Strings{"start", "DeletingOneSplit 1", "start", "DeletedOneSplit 1"}));
  EXPECT_EQ(m.AttributesCount(), 0);
  EXPECT_TRUE(link.FSubFields.empty());
  link.FBrackets.clear();
  m.SetExistsDateAttribute(false);
  EXPECT_TRUE(link.FBrackets.empty());
}

TEST(Attributes, RemoveRenumbersTheAttributesAfterIt) {
  ReferenceFixture f({}, pldt_DateTime);
  f.LoadMaster({Variant::Date(36527.25)});
  TplxAttributesManagerImpl& m = f.Manager();
  m.SetExistsDateAttribute(true);
  m.SetExistsTimeAttribute(true);
  ASSERT_EQ(m.AttributesCount(), 2);
  EXPECT_EQ(m.AttributeAt(1)->AttributeName(), "#Time_Customer");
  // The master position comes first here and the attribute second, the reverse of
  // AttributeUVIndex. With a single master value, the 1 can only be the attribute.
  EXPECT_EQ(m.AttributeDisplayValue(0, 1), m.AttributeAt(1)->GetCaption(0));
  // Drops the entries made while adding, so that just the renumbering is left to compare.
  f.FMasterField.FAttributeIndexes.clear();
  m.SetExistsDateAttribute(false);
  // Time moves from 1 to 0 when Date goes, and the owner is told the new number. The map has to
  // move with it, as the last check shows.
  EXPECT_EQ(f.FMasterField.FAttributeIndexes, (Strings{"#Time_Customer=0"}));
  EXPECT_EQ(m.FindAttribute("#Time_Customer"), 0);
  EXPECT_EQ(m.AttributeUVIndex(0, 0), 0);
}

TEST(Attributes, MapSurvivesTheDictionaryStream) {
  ReferenceFixture f({{"c1", "Ann", ""}, {"c2", "Bo", ""}});
  f.LoadMaster({"c1", "c2", "c3"});
  TplxAttributeUniqueValues& name = f.AddReference("Name", f.FName, false);
  f.FMaster->LoadAttributes(false);
  plat::MemoryStream stream;
  name.SaveToStream(stream);
  // Point every slot elsewhere, then read the block back.
  f.Manager().SetCapacity(true, false);
  stream.SetPosition(0);
  name.LoadFromStream(stream);
  // The map travels with the attribute's values, so the captions return without another load. c3
  // has no row and reads null again.
  EXPECT_EQ(f.Captions(0), (Strings{"Ann", "Bo", "(null)"}));

  // A position beyond the attribute's values is a damaged block.
  std::vector<std::uint8_t> bytes = stream.Bytes();
  // The map has three slots of four bytes, followed by two flag bytes, so it begins 14 bytes
  // before the end.
  const std::size_t mapAt = bytes.size() - 2 - 3 * 4;  // before the caption and group flags
  // Overwrites the first byte of the slot for c1, giving a position far beyond the attribute's few
  // values.
  bytes[mapAt] = 99;
  plat::MemoryStream damaged;
  damaged.Write(bytes.data(), bytes.size());
  damaged.SetPosition(0);
  EXPECT_THROW(name.LoadFromStream(damaged), EplError);
}

TEST(Attributes, GroupsOfAttributesInTheFieldElement) {
  ReferenceFixture f({{"c1", "Ann", ""}, {"c2", "Bo", ""}});
  f.LoadMaster({"c1", "c2"});
  TplxAttributeUniqueValues& name = f.AddReference("Name", f.FName, false);
  f.FMaster->LoadAttributes(false);

  TplxXMLItem root;
  f.FMaster->SaveGroupsToXML(&root, false);
  EXPECT_EQ(root.Count(), 0);  // no groups anywhere: nothing is written

  // Grouping is switched on before the group manager is used.
  name.SetWithGroup(true);
  const std::int32_t g = name.GroupManager()->CreateGroup("Staff");
  // Position 0 is Ann; Bo at position 1 stays outside the group, which the last two checks rely
  // on.
  name.GroupManager()->AddUVInGroup(0, g);
  f.FMaster->SaveGroupsToXML(&root, false);
  // The nesting is field, then "Attributes", then one element per attribute with groups, found
  // again by its name.
  ASSERT_EQ(root.Count(), 1);
  TplxXMLItem* field = root.Items(0);
  ASSERT_EQ(field->Count(), 1);
  TplxXMLItem* attributes = field->Items(0);
  EXPECT_EQ(attributes->Name(), "Attributes");
  ASSERT_EQ(attributes->Count(), 1);
  EXPECT_EQ(attributes->Items(0)->Prop("name"), "Name");

  name.ClearGroups();
  EXPECT_FALSE(name.WithGroup());
  // An element for an attribute that does not exist must be passed over without disturbing the
  // group of Name.
  attributes->Add("Field")->SetProp("name", "Unknown");
  f.FMaster->LoadGroupsFromXML(field);
  ASSERT_TRUE(name.WithGroup());
  EXPECT_TRUE(name.UVInGroup(0));
  EXPECT_FALSE(name.UVInGroup(1));
}

}  // namespace
