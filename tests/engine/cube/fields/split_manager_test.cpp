/*
 * Exercises a split manager over a hand-built dictionary of dates, with no cube behind it.
 * DateField plays the field that owns the dictionary: it hands itself out as paths master and
 * creates PartField objects on request, and each of those owns a store of date-part values that
 * asks the dictionary for its size through the master. DateDict wires these together in the order
 * the code needs: values first, then sorting and indexing, then the split and its year part. The
 * test follows an inserted value, a group saved to XML and the switching off of the split through
 * to the parts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/xml.h"
#include "platform/rtl/datetime.h"
#include "tests/engine/cube/groups_test_support.h"

using namespace groups_test;

namespace {

class DateField;

// A part field of the date field below; its store groups through the part
// group managers.
class PartField : public TplxPathPartField, public TplxPathFieldLink {
 public:
  PartField(const DateField& AMaster, TplxFieldProperties AProps, TplxDateType AKind);
  std::int32_t Index() const override { return 1; }
  bool Saved() const override { return FProps.Saved; }
  TplxStandardPathUniqueValues& PathUniqueValues() override { return *FStore; }
  std::string CubeFieldName() const override { return FProps.CubeFieldName; }
  std::string NullStr() const override { return FProps.NullStr; }
  std::int32_t MasterCount() const override;
  std::int32_t MasterCapacity() const override;
  std::int32_t MasterAppendedCount() const override { return 0; }
  TplxDateTimeConsts DateTimeConsts() const override { return {true, true}; }
  std::string FormatDatePath(std::uint16_t v, TplxDateType,
                             const TplxDateTimeConsts&) const override {
    return std::to_string(v);
  }
  std::string FormatTimePath(std::uint16_t v, TplxTimeType) const override {
    return std::to_string(v);
  }

  // Refers back to the field that owns this part through FParts, so the master outlives it.
  const DateField& FMaster;
  TplxFieldProperties FProps;
  std::unique_ptr<TplxDatePathUniqueValues> FStore;
};

// A date field in a cube: its split manager makes date parts over it.
class DateField : public GroupsField, public TplxSplitLink, public TplxPathsMaster {
 public:
  explicit DateField(std::string AName) : GroupsField(pldt_Date, std::move(AName)) {}
  // TplxSplitLink
  TplxPathsMaster* PathsMaster(TplxBaseUniqueValues& AUniqueValues) override {
    FUniqueValues = &AUniqueValues;
    return this;
  }
  std::unique_ptr<TplxAttributesManager> NewAttributesManager(TplxBaseUniqueValues&) override {
    return nullptr;
  }
  // TplxPathsMaster
  TplxDataType DataType() const override { return pldt_Date; }
  const TplxCommonUV* NullValue() const override { return FUniqueValues->NullValue(); }
  std::string NullCaption() const override { return "none"; }
  TplxDateTimeConsts DateTimeConsts() const override { return {true, true}; }
  std::string CubeFieldName() const override { return FCubeFieldName; }
  std::string CubeFieldDisplayLabel() const override { return FCubeFieldName; }
  bool CaseSensitive() const override { return false; }
  std::string EngineText(std::string_view n) const override { return std::string(n); }
  // The caller gets a plain pointer while FParts keeps ownership. Growth of the vector moves only
  // the unique_ptrs, so earlier pointers stay valid until DeletePathField().
  TplxPathPartField* AddDatePathField(const TplxFieldProperties& p, TplxDateType d) override {
    FParts.push_back(std::make_unique<PartField>(*this, p, d));
    return FParts.back().get();
  }
  TplxPathPartField* AddTimePathField(const TplxFieldProperties&, TplxTimeType) override {
    return nullptr;
  }
  // Erasing the entry destroys the part and its store; a pointer not in the list changes nothing.
  void DeletePathField(TplxPathPartField* f) override {
    std::erase_if(FParts, [f](const auto& p) { return p.get() == f; });
  }

  // Not owned, and null until PathsMaster() is called; NullValue() and the parts' MasterCount()
  // and MasterCapacity() dereference it unchecked.
  TplxBaseUniqueValues* FUniqueValues = nullptr;
  std::vector<std::unique_ptr<PartField>> FParts;
};

// Defined here because the members below need the complete DateField. FStore is declared last, so
// FMaster and FProps are already set when the store receives this.
PartField::PartField(const DateField& AMaster, TplxFieldProperties AProps, TplxDateType AKind)
    : FMaster(AMaster),
      FProps(std::move(AProps)),
      FStore(std::make_unique<TplxDatePathUniqueValues>(this, AKind, plNewPathGroupManager)) {}
std::int32_t PartField::MasterCount() const {
  return FMaster.FUniqueValues->Count();
}
std::int32_t PartField::MasterCapacity() const {
  return FMaster.FUniqueValues->Capacity();
}

struct DateDict {
  // Declared before uv so that it is destroyed after it: the dictionary holds a pointer to this
  // field.
  std::unique_ptr<DateField> field = std::make_unique<DateField>("D");
  std::unique_ptr<TplxBaseUniqueValues> uv;
  TplxSplitManager* split = nullptr;
  DateDict() {
    uv = std::make_unique<TplxBaseUniqueValues>(field.get(), false);
    uv->SetLoading(true);
    for (double d : {plat::EncodeDate(2021, 1, 15), plat::EncodeDate(2022, 7, 4),
                     plat::EncodeDate(2021, 3, 1)}) {
      TplxCommonUV* node = nullptr;
      uv->AddNewVarValue(plat::Variant::Date(d), node);
    }
    uv->Sort(true);
    uv->SetIndex();
    uv->SetLoading(false);
    split = static_cast<TplxSplitManager*>(uv->SplitManager());
    split->SetUseDateSplit(true);
    // Ends in DateField::AddDatePathField(), which puts the part in FParts that Years() reads.
    split->DatePathsManager()->AddDatePath(odt_Year);
    uv->LoadAddons();
  }
  TplxStandardPathUniqueValues& Years() { return field->FParts.at(0)->PathUniqueValues(); }
};

}  // namespace

TEST(SplitManager, ForwardsValuesAndGroupsToTheDateParts) {
  DateDict d;
  auto* years = d.Years().DataTypeProcessor();
  // Three dates give two years, since 2021 occurs twice.
  ASSERT_EQ(years->CountUV(), 2);
  EXPECT_EQ(d.split->DatePathsCount(), 1);
  EXPECT_TRUE(d.split->AnySubFieldNotSaved());

  // A value inserted later reaches the part.
  d.uv->Insert(TplxRawValue::Of(plat::DateTimeToDayNumber(plat::EncodeDate(2023, 2, 1))), 3);
  // The first three dates take base indexes 0 to 2, so the new one sits at 3.
  EXPECT_EQ(years->GetValueAtBaseUVIndex(3), 2023);

  // The part's groups go out under "DatePaths" and come back through the split manager.
  d.Years().SetWithGroup(true);
  auto& g = *dynamic_cast<TplxCommonGroupManager*>(d.Years().GetGroupManager());
  g.AddUVValueInGroup(plat::Variant(std::int32_t(2021)), g.CreateGroup("Old")->Index);
  TplxXMLItem root;
  d.uv->SaveGroupsToXML(&root, false);
  ASSERT_EQ(root.Count(), 1);
  const TplxXMLItem& paths = *root.Items(0)->Items(0);
  EXPECT_EQ(paths.Name(), "DatePaths");
  EXPECT_EQ(paths.Items(0)->Prop("DateType"), "odt_Year");

  // Built from the same three dates, without the 2023 one, so 2021 is again the first year.
  DateDict e;
  e.uv->LoadGroupsFromXML(root.Items(0));
  ASSERT_TRUE(e.Years().WithGroup());
  auto& h = *dynamic_cast<TplxCommonGroupManager*>(e.Years().GetGroupManager());
  EXPECT_EQ(h.Caption(0), "Old");
  // The group was filled by value, 2021, and comes back as that year's index, 0.
  EXPECT_EQ(Members(h, 0), (std::vector<std::int32_t>{0}));

  d.split->SetUseDateSplit(false);
  EXPECT_EQ(d.split->DatePathsCount(), 0);
}
