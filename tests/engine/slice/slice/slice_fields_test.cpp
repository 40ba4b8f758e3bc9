// Slice fields over the fields, parts and attributes of a real cube.

#include "engine/slice/slice/slice_fields.h"

#include <gtest/gtest.h>

#include "engine/cube/fields/groups.h"
#include "engine/slice/base/slice_containers.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Reads by plain index, which is the order of insertion and does not depend on the slice's fields
// order.
std::vector<std::string> IndexOrder(const TplxSliceFields& AFields) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < AFields.Count(); ++i) names.push_back(AFields.Items(i)->FieldName());
  return names;
}

// Reads through ItemsByOrder, so the result follows the current fields order. It returns field
// names even when the order goes by caption, which lets a test change captions and still recognise
// the fields.
std::vector<std::string> DisplayOrder(const TplxSliceFields& AFields) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < AFields.Count(); ++i)
    names.push_back(AFields.ItemsByOrder(i)->FieldName());
  return names;
}

TEST(SliceFields, OneSliceFieldPerFieldPartAndAttributeOfTheCube) {
  TSliceOnDemo t;
  const TplxSliceFields& fields = *t.slice->SliceFields();
  // The parts of a date come right after the date, and an attribute right after the field it
  // belongs to: Category follows Product. Other tests rely on these positions, for example index 8
  // for Amount.
  EXPECT_EQ(IndexOrder(fields),
            (std::vector<std::string>{"OrderDate", "#Year_OrderDate", "#Month_OrderDate", "Region",
                                      "Product", "Category", "Customer", "Quantity", "Amount"}));
  struct TCase {
    const char* Name;
    bool Part;
    bool Attribute;
    // The number of distinct values, not of records: the dates have six, but they fall in two
    // years and three months.
    std::int32_t Count;
    TplxDataType Type;
  };
  const TCase cases[] = {{"OrderDate", false, false, 6, pldt_Date},
                         {"#Year_OrderDate", true, false, 2, pldt_Word},
                         {"#Month_OrderDate", true, false, 3, pldt_Word},
                         {"Region", false, false, 4, pldt_String},
                         {"Category", false, true, 2, pldt_String},
                         {"Amount", false, false, 6, pldt_Double}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* field = dynamic_cast<TplxCommonSliceCubeField*>(t.Field(c.Name));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Caption(), field->CubeField()->CubeFieldDisplayLabel());
    // The cast is compared with the flag, so a plain field that turned out to be a part or an
    // attribute fails just as a missing one does.
    EXPECT_EQ(dynamic_cast<TplxSliceDateSplitCubeField*>(field) != nullptr, c.Part);
    EXPECT_EQ(dynamic_cast<TplxSliceAttributeCubeField*>(field) != nullptr, c.Attribute);
    EXPECT_EQ(field->UVCount(), c.Count);
    EXPECT_EQ(field->DataType(), c.Type);
    EXPECT_NE(field->CubeFieldFilter(), nullptr);
  }
  auto* month = dynamic_cast<TplxSliceDateSplitCubeField*>(t.Field("#Month_OrderDate"));
  EXPECT_EQ(month->DateType(), odt_Month);
  auto* category = dynamic_cast<TplxSliceAttributeCubeField*>(t.Field("Category"));
  EXPECT_EQ(category->AttributeName(), "Category");
  EXPECT_EQ(category->AttributeIndex(), 0);

  // Parts and attributes hang below the field they belong to.
  const std::unique_ptr<TplxTree> tree = fields.BuildTree();
  // Gives an empty string both for a field without a node and for one directly below the root, so
  // a name is returned only when a real parent field exists.
  auto parentOf = [&](const char* AName) -> std::string {
    const TplxTreeNode* node = tree->FindByData(t.Field(AName));
    if (node == nullptr || node->Parent == tree->Root()) return "";
    return static_cast<TplxSliceField*>(node->Parent->Data)->FieldName();
  };
  EXPECT_EQ(parentOf("#Year_OrderDate"), "OrderDate");
  EXPECT_EQ(parentOf("#Month_OrderDate"), "OrderDate");
  EXPECT_EQ(parentOf("Category"), "Product");
  EXPECT_EQ(parentOf("Region"), "");
}

TEST(SliceFields, DisplayOrderFollowsTheFieldsOrder) {
  TSliceOnDemo t;
  const TplxSliceFields& fields = *t.slice->SliceFields();
  // Taken before any caption or order is changed, as the reference for the two modes that must
  // give back the insertion order.
  const std::vector<std::string> byIndex = IndexOrder(fields);
  // By caption (the default), ignoring case.
  t.Field("Quantity")->SetCaption("amount, count");
  // Quantity moves up to second place: its new caption begins with "amount" and is longer, so it
  // follows Amount once case is ignored. The month part stands between Customer and OrderDate
  // because its caption is compared; by its name, with the leading "#", it would come first.
  EXPECT_EQ(
      DisplayOrder(fields),
      (std::vector<std::string>{"Amount", "Quantity", "Category", "Customer", "#Month_OrderDate",
                                "OrderDate", "Product", "Region", "#Year_OrderDate"}));
  t.slice->SetFieldsOrder(plfloByFieldName);
  // Names count here, so both parts lead the list, as "#" sorts before letters, and the caption
  // given to Quantity no longer matters.
  EXPECT_EQ(DisplayOrder(fields),
            (std::vector<std::string>{"#Month_OrderDate", "#Year_OrderDate", "Amount", "Category",
                                      "Customer", "OrderDate", "Product", "Quantity", "Region"}));
  t.slice->SetFieldsOrder(plfloByDataSet);
  EXPECT_EQ(DisplayOrder(fields), byIndex);
  // Custom without a comparison keeps the insertion order; with one, it rules.
  t.slice->SetFieldsOrder(plfloCustom);
  EXPECT_EQ(DisplayOrder(fields), byIndex);
  // The arguments are swapped inside, so the comparison yields descending order. That makes its
  // effect easy to tell from every order checked before.
  t.slice->OnFieldsListSortCompare = [](const std::string& A, const std::string& B) {
    return B.compare(A);
  };
  // The mode is already custom, and assigning the comparison is not expected to sort by itself.
  // Going to another order and back makes the list sort again with the comparison in place.
  t.slice->SetFieldsOrder(plfloByDataSet);
  t.slice->SetFieldsOrder(plfloCustom);
  EXPECT_EQ(DisplayOrder(fields).front(), "Region");
  EXPECT_EQ(DisplayOrder(fields).back(), "#Month_OrderDate");
}

TEST(SliceFields, LookUps) {
  TSliceOnDemo t;
  const TplxSliceFields& fields = *t.slice->SliceFields();
  EXPECT_EQ(fields.ItemByName("REGION"), t.Field("Region"));
  EXPECT_EQ(fields.IndexOfField("Nowhere"), -1);
  EXPECT_EQ(fields.ItemByName("Nowhere"), nullptr);
  // Starts at -1, a value that is no valid position, so the 8 checked below can only have been
  // written by Find.
  std::int32_t index = -1;
  EXPECT_TRUE(fields.Find("amount", index));
  // Amount is the ninth and last field of the insertion order, hence index 8. Lower case in the
  // request makes no difference.
  EXPECT_EQ(index, 8);
  EXPECT_EQ(fields.ItemByCaption("customer"), t.Field("Customer"));
  auto* region = dynamic_cast<TplxCommonSliceCubeField*>(t.Field("Region"));
  EXPECT_EQ(fields.ItemByCubeField(region->CubeField()), region);
  EXPECT_EQ(fields.ItemByCubeField(nullptr), nullptr);
}

TEST(SliceFields, ReadCubeRecordsThroughTheRowStore) {
  TSliceOnDemo t;
  // Row 3: 2024-01-05, East, Bolt (Hardware), Cid, 5, 50.
  struct TCase {
    const char* Name;
    const char* Caption;
  };
  const TCase cases[] = {{"Region", "East"},  {"Product", "Bolt"}, {"Category", "Hardware"},
                         {"Customer", "Cid"}, {"Quantity", "5"},   {"#Year_OrderDate", "2024"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TplxSliceField* field = t.Field(c.Name);
    Variant value;
    // One call delivers both the index and the value. The checks below hold it against the
    // separate readers, so all ways of reading a record must agree for a plain field, an attribute
    // and a date part alike.
    const std::int32_t index = field->GetUVIndexAndVariantFromRec(3, value);
    EXPECT_EQ(index, field->GetUVIndexFromRec(3));
    EXPECT_EQ(field->GetUVCaption(index), field->GetUVCaptionFromRec(3));
    EXPECT_EQ(value, field->GetUVValueFromRec(3));
    EXPECT_EQ(field->GetUVCaptionFromRec(3), c.Caption);
  }
  // The record formula scripts read; none for -1.
  TplxSliceField* region = t.Field("Region");
  // The row is set on the shared list, not on a field, so each field that reads its current value
  // takes it from the same record.
  t.slice->SliceFields()->FRow = 3;
  EXPECT_EQ(region->GetCurrentCaption(), "East");
  EXPECT_EQ(region->GetCurrentValue().AsString(), "East");
  t.slice->SliceFields()->FRow = -1;
  // With no current record the value is an empty variant and the caption an empty string; the
  // readers do not throw.
  EXPECT_TRUE(region->GetCurrentValue().IsEmpty());
  EXPECT_EQ(region->GetCurrentCaption(), "");
}

TEST(SliceFields, ACaptionChangeReachesTheAxisFieldsThatStillShowTheOldOne) {
  TSliceOnDemo t;
  TplxSliceField* region = t.Field("Region");
  TplxSliceField* product = t.Field("Product");
  t.X()->InsertField(region, 0, "", "", true);
  t.Y()->InsertField(product, 0, "", "", true);
  t.Y()->Fields()->Items(0)->SetCaption("Goods");  // the user's own caption
  t.probe->Reset();
  region->SetCaption("Area");
  product->SetCaption("Item");
  EXPECT_EQ(t.X()->Fields()->Items(0)->Caption(), "Area");
  // The axis caption was changed by hand before, so it no longer equals the old caption of the
  // slice field and is left alone when that one changes.
  EXPECT_EQ(t.Y()->Fields()->Items(0)->Caption(), "Goods");
  EXPECT_EQ(product->Caption(), "Item");
  // Only the axis field that followed is redrawn.
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  // Two captions were set but one alert came. Product's new caption reached no axis field, so Y
  // had nothing to redraw.
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_XAxis});
  // An empty caption shows the field name.
  region->SetCaption("");
  EXPECT_EQ(region->Caption(), "Region");

  // A label the cube gives reaches a caption that still is the cube's.
  auto* amount = dynamic_cast<TplxCommonSliceCubeField*>(t.Field("Amount"));
  // Amount never got a caption of its own, so it takes the new label at once. Product below has
  // one and keeps it.
  amount->CubeField()->SetCubeFieldDisplayLabel("Sales");
  EXPECT_EQ(amount->Caption(), "Sales");
  product->SetCaption("Item");
  dynamic_cast<TplxCommonSliceCubeField*>(product)->CubeField()->SetCubeFieldDisplayLabel("Art");
  EXPECT_EQ(product->Caption(), "Item");
  // Gives up the captions set by hand: Product drops "Item" and shows the label "Art" that the
  // cube field received meanwhile.
  t.slice->ResetDisplayLabelOfFields();
  EXPECT_EQ(product->Caption(), "Art");
}

TEST(SliceFields, SizesAtTheSliceDefaultAreStoredAsZero) {
  TSliceOnDemo t;
  TplxSliceField* region = t.Field("Region");
  // Read from the slice instead of written as numbers, so the test holds whatever the defaults
  // are. The cast matches the 16-bit type in which the field returns its sizes.
  const auto width = static_cast<std::int16_t>(t.slice->DefaultColWidth());
  const auto height = static_cast<std::int16_t>(t.slice->DefaultRowHeight());
  struct TCase {
    std::function<void()> Set;
    std::int16_t Stored;
    std::size_t Alerts;
  };
  // The cases run in order on the same field, each starting from the size the one before left: 0
  // to 0, 0 to 40, 40 to 40, 40 to 0. An alert is due only when the stored number changes.
  const TCase cases[] = {
      {[&] { region->SetWidth(width); }, 0, 0},  // already 0: nothing sent
      {[&] { region->SetWidth(40); }, 40, 1},
      {[&] { region->SetWidth(40); }, 40, 0},
      {[&] { region->SetWidth(width); }, 0, 1},
  };
  for (const TCase& c : cases) {
    t.probe->Reset();
    c.Set();
    EXPECT_EQ(region->Width(), c.Stored);
    ASSERT_EQ(t.probe->Heard.size(), c.Alerts);
    if (c.Alerts > 0) {
      EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_YWidth});
    }
  }
  t.probe->Reset();
  // The default height is stored as 0, which the field has already, so this call sends nothing.
  // The single alert checked below comes from the subgroup height.
  region->SetHeight(height);
  region->SetHeightSubGroup(25);
  EXPECT_EQ(region->Height(), 0);
  EXPECT_EQ(region->HeightSubGroup(), 25);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_XHeight});
  // No popup width was set on the field, so the slice's default is returned.
  EXPECT_EQ(region->PopupWidth(), t.slice->PopupWidthDefault());
}

TEST(SliceFields, ShowAllValuesAndCollapseActOnAnAxisOnly) {
  TSliceOnDemo t;
  TplxSliceField* region = t.Field("Region");
  TplxSliceField* product = t.Field("Product");
  // Region goes on the page and Product on Y, so the same two setters can be compared on a field
  // outside the axes and on one that lies on an axis.
  t.Page()->AddFilterField(region, "", "");
  t.Y()->InsertField(product, 0, "", "", true);
  t.probe->Reset();
  region->SetShowAllValues(true);
  EXPECT_TRUE(region->ShowAllValues());
  // The flag is kept although nothing is redrawn: on the page there is no axis level that could
  // show the additional values.
  EXPECT_TRUE(t.probe->Heard.empty());
  product->SetShowAllValues(true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_CapYAxis});

  // Collapsing a field folds its level on an axis; on the page only the flag changes.
  t.probe->Reset();
  region->SetCollapsed(true);
  EXPECT_TRUE(region->Collapsed());
  EXPECT_TRUE(t.probe->Heard.empty());
  product->SetCollapsed(true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  // Folding a level is an expansion change, so only the visible part of Y is made again. Showing
  // all values, by contrast, counts as a change of the fields of the axis.
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_ExpandYNode});
  EXPECT_EQ(t.probe->Heard[0].Steps, "visible Y");
}

TEST(SliceFields, ValueFiltersAndGroupsGoToTheCubeFieldAndTheFilterManager) {
  TSliceOnDemo t;
  auto* region = dynamic_cast<TplxCommonSliceCubeField*>(t.Field("Region"));
  t.X()->InsertField(region, 0, "", "", true);
  // Regions in order: East, North, South, West; group "N+S" holds North and South.
  region->SetCanGroup(true);
  TplxCommonGroupManager* groups = region->GetGroupManager();
  ASSERT_NE(groups, nullptr);
  t.probe->Reset();
  // The group's index is kept because the membership, filter and caption calls below address the
  // group by it.
  const std::int32_t ns = groups->CreateGroup("N+S")->Index;
  groups->AddUVInGroup(1, ns);
  groups->AddUVInGroup(2, ns);
  // A group change of a field on X rebuilds X.
  ASSERT_FALSE(t.probe->Heard.empty());
  EXPECT_TRUE(t.probe->Heard.back().Changes.Contains(chs_CapXAxis));
  ASSERT_TRUE(region->HasGroups());
  EXPECT_EQ(region->GetGroupCaption(ns), "N+S");
  EXPECT_EQ(region->GetGroupUVCount(ns), 2);
  // Four regions less the two in the group leaves East and West.
  EXPECT_EQ(region->GetNonGroupUVCount(), 2);
  EXPECT_EQ(region->GetUVFilterStateOfGroup(ns), csChecked);

  t.probe->Reset();
  region->SetUVFilterOf(1, false);
  EXPECT_EQ(region->GetUVFilteredValuesCount(), 1);
  // Value 1 is North. With North filtered out and South still passing, the group is neither fully
  // on nor fully off.
  EXPECT_EQ(region->GetUVFilterStateOfGroup(ns), csGrayed);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_FiltersChanged});
  EXPECT_EQ(t.probe->Heard[0].Type, scht_All);

  t.probe->Reset();
  // Grayed only describes a mixed group and cannot be asked for: the call leaves the filters as
  // they are and sends no alert.
  region->SetUVFilterStateOfGroup(ns, csGrayed);  // changes nothing
  EXPECT_TRUE(t.probe->Heard.empty());
  region->SetUVFilterStateOfGroup(ns, csUnchecked);
  EXPECT_EQ(region->GetUVFilterStateOfGroup(ns), csUnchecked);
  // North was already filtered out, so this adds only South, and the count goes from 1 to 2.
  EXPECT_EQ(region->GetUVFilteredValuesCount(), 2);
  EXPECT_EQ(t.probe->Heard.size(), 1u);  // one filters alert for the whole group
  region->SetUVFilterStateOfGroup(ns, csChecked);
  EXPECT_EQ(region->GetUVFilteredValuesCount(), 0);

  // Only the group's values pass.
  region->SetUVGroupSingleIndex(ns);
  // The two filtered values are now the ones outside the group, East and West, so the count is 2
  // again but for the opposite set.
  EXPECT_EQ(region->GetUVFilteredValuesCount(), 2);
  EXPECT_TRUE(region->GetUVFilterOf(1));
  EXPECT_FALSE(region->GetUVFilterOf(0));

  // The pop-up tree: the group with its members, then the values in no group.
  const std::unique_ptr<TplxTree> tree = region->BuildUVTree(false);
  const TplxTreeNode* group = tree->First();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Tag, cplUVTreeGroupTag);
  // On a group node the index is that of the group, not of a value, so the tag has to be checked
  // before the index is used.
  EXPECT_EQ(plxTreeNodeIndex(group), ns);
  ASSERT_NE(group->FirstChild, nullptr);
  EXPECT_EQ(group->FirstChild->Tag, cplUVTreeGroupValueTag);
  ASSERT_NE(group->NextSibling, nullptr);
  EXPECT_EQ(group->NextSibling->Tag, cplUVTreeNonGroupValueTag);
}

TEST(SliceFields, ThePopUpTreeListsValuesInOrderOrOnlyTheAvailableOnes) {
  TSliceOnDemo t;
  TplxSliceField* region = t.Field("Region");
  TplxSliceField* customer = t.Field("Customer");
  // Walks the top level only, which suffices because these fields have no groups. The tag check
  // makes a group node fail the test instead of being read as a value.
  auto values = [](const TplxTree& ATree) {
    std::vector<std::int32_t> out;
    for (const TplxTreeNode* n = ATree.First(); n != nullptr; n = n->NextSibling) {
      EXPECT_EQ(n->Tag, cplUVTreeValueTag);
      out.push_back(plxTreeNodeIndex(n));
    }
    return out;
  };
  // The tree lives only until the end of this statement. That is enough, as the lambda copies the
  // indexes out and keeps no node.
  EXPECT_EQ(values(*region->BuildUVTree(false)), (std::vector<std::int32_t>{0, 1, 2, 3}));
  // Customers Ann, Bob, Cid, Dora; only Ann buys in North.
  region->SetNoneFilter();
  // After all values were switched off, this lets North alone pass, so the records left are those
  // of one region.
  region->SetUVFilterOf(1, true);
  // Index 0 is Ann. The filter sits on Region, yet it narrows the list of Customer, whereas the
  // call with false below still lists all four.
  EXPECT_EQ(values(*customer->BuildUVTree(true)), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(values(*customer->BuildUVTree(false)).size(), 4u);
}

}  // namespace
