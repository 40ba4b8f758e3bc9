/*
 * Runs the list logic of TplxFields against a fake list and a fake field that record what the base
 * class asks of them. FakeList supplies the creation and comparison hooks, so adding a field or
 * reading an XML list enters through the base class and comes back through NewStreamField or
 * NewCField. A field made by NewStreamField owns a further FakeList, which lets the tests follow
 * calls down into sub-lists. The expectations then read the counters and copied properties kept in
 * the fakes.
 */
#include "engine/cube/fields/fields.h"

#include <gtest/gtest.h>

#include "engine/cube/base/xml.h"

namespace {

// Declared ahead because the two types refer to each other: a field owns a sub-list, and the list
// casts its items back to FakeItem.
class FakeList;

// A field that writes its name and data type and may carry a sub-field list.
class FakeItem : public TplxFieldListItem {
 public:
  explicit FakeItem(TplxFieldProperties p, bool calc = false) : FProps(std::move(p)), FCalc(calc) {}
  std::string CubeFieldName() const override { return FProps.CubeFieldName; }
  void SetIndex(std::int32_t i) override { FIndex = i; }
  bool Saved() const override { return FProps.Saved; }
  TplxFields* SubFieldList() const override;
  void DeleteLoader() override { ++FLoadersDeleted; }
  // Writes the index the list assigned, so the number read back shows which item's data arrived
  // here.
  void SaveUVsToStream(plat::Stream& s) override { s.WriteValue<std::int32_t>(FIndex); }
  void LoadUVsFromStream(plat::Stream& s) override { FRead = s.ReadValue<std::int32_t>(); }
  // Adds to FRead where LoadUVsFromStream replaces it, so the two calls leave different traces.
  void AppendUVsFromStream(plat::Stream& s) override { FRead += s.ReadValue<std::int32_t>(); }
  void SaveToXMLItem(TplxXMLItem& AItem) const override {
    AItem.SetName("Field");
    AItem.SetProp("CubeFieldName", FProps.CubeFieldName);
    // Any type but pldt_Date is written as pldt_String, so only these two survive a save and load
    // through the fake.
    AItem.SetProp("DataType", FProps.DataType == pldt_Date ? "pldt_Date" : "pldt_String");
    AItem.SetBoolProp("Saved", FProps.Saved);
  }
  void LoadFromXMLItem(const TplxXMLItem&) override { ++FStep1; }
  // Records whether the sub-list existed by the second step: 2 if it did, 1 if not.
  void LoadFromXMLItemStep2(const TplxXMLItem&) override { FStep2 = FSub != nullptr ? 2 : 1; }

  TplxFieldProperties FProps;
  bool FCalc;
  std::int32_t FIndex = -1, FRead = 0, FStep1 = 0, FStep2 = 0;
  int FLoadersDeleted = 0;
  std::unique_ptr<FakeList> FSub;
};

class FakeList : public TplxFields {
 public:
  FakeList() : TplxFields(nullptr) {}
  // The unchecked cast holds because both creation hooks below return FakeItem objects.
  FakeItem* At(std::int32_t i) const { return static_cast<FakeItem*>(GetItem(i)); }
  // Goes through AddStreamField instead of building the item here, so the base class does its own
  // creation and numbering. The returned pointer belongs to the list and dies with the field.
  FakeItem* Append(const char* name, TplxDataType t = pldt_String, bool saved = true) {
    TplxFieldProperties p;
    p.CubeFieldName = name;
    p.DataType = t;
    p.Saved = saved;
    return At(AddStreamField(p));
  }

 protected:
  std::unique_ptr<TplxFieldListItem> NewStreamField(const TplxFieldProperties& p) override {
    auto f = std::make_unique<FakeItem>(p);
    f->FSub = std::make_unique<FakeList>();  // every field can take sub-fields
    return f;
  }
  // Keeps the full calculated properties in the list, since the item stores just the general part.
  // No sub-list is made, so SubFieldList gives null for such a field.
  std::unique_ptr<TplxFieldListItem> NewCField(const TplxCFieldProperties& p) override {
    FLastCalc = p;
    return std::make_unique<FakeItem>(p.FieldProperties, true);
  }
  // Matches on the calculated flag and the exact name; the data type plays no part.
  bool CheckCField(const TplxCFieldProperties& p, std::int32_t i) override {
    return At(i)->FCalc && At(i)->FProps.CubeFieldName == p.FieldProperties.CubeFieldName;
  }
  // Also compares the data type, but not Saved, so two fields that differ only in Saved still
  // match.
  bool CheckStreamField(const TplxFieldProperties& p, std::int32_t i) override {
    return !At(i)->FCalc && At(i)->FProps.CubeFieldName == p.CubeFieldName &&
           At(i)->FProps.DataType == p.DataType;
  }

 public:
  TplxCFieldProperties FLastCalc;
};

// Defined after FakeList because converting its pointer to TplxFields needs the complete type.
TplxFields* FakeItem::SubFieldList() const {
  return FSub.get();
}

TEST(Fields, NumberingAndLookups) {
  FakeList l;
  l.Append("Alpha");
  l.Append("straße");
  l.Append("ALPHA");
  // Names are compared without regard to case, and of the two matches at 0 and 2 the first wins.
  EXPECT_EQ(l.FieldIndex("alpha"), 0);
  EXPECT_EQ(l.FieldIndex("STRAßE"), 1);
  EXPECT_EQ(l.FieldIndex("Beta"), -1);
  EXPECT_EQ(l.GetItemAtName("Beta"), nullptr);
  EXPECT_EQ(l.GetItemAtName("aLpHa"), l.GetItem(0));
  // Deleting renumbers the rest: "ALPHA" moves from 2 to 1 and becomes the match for "alpha".
  l.DeleteField(0);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.At(0)->FIndex, 0);
  EXPECT_EQ(l.At(1)->FIndex, 1);
  EXPECT_EQ(l.FieldIndex("alpha"), 1);
  // An index past the end is ignored.
  l.DeleteField(7);
  EXPECT_EQ(l.Count(), 2);
}

TEST(Fields, NotSavedLoadersAndStreams) {
  FakeList l;
  l.Append("A");
  FakeItem* b = l.Append("B");
  // The unsaved field sits in B's sub-list. ExistsNotSaved misses it with true and finds it with
  // false, so the argument decides whether sub-lists count.
  b->FSub->Append("B1", pldt_String, false);
  EXPECT_FALSE(l.ExistsNotSaved(true));
  EXPECT_TRUE(l.ExistsNotSaved(false));
  l.DeleteLoaders();
  EXPECT_EQ(l.At(0)->FLoadersDeleted, 1);
  EXPECT_EQ(b->FSub->At(0)->FLoadersDeleted, 1);

  plat::MemoryStream s;
  l.SaveUVsToStream(s);
  // Without the rewind the load would start at the end of what was just written.
  s.SetPosition(0);
  l.LoadUVsFromStream(s);
  EXPECT_EQ(l.At(1)->FRead, 1);
}

TEST(Fields, SchemaList) {
  // An empty list leaves no "Fields" item.
  TplxXMLItem root;
  FakeList empty;
  // The item is added to root before the call, so a count of 0 means that saving took it out of
  // its parent again.
  empty.SaveToXMLItem(*root.Add());
  EXPECT_EQ(root.Count(), 0);

  FakeList l;
  l.Append("A");
  FakeItem* b = l.Append("B", pldt_Date);
  b->FSub->Append("B1");
  l.SaveToXMLItem(*root.Add());
  ASSERT_EQ(root.Count(), 1);
  const TplxXMLItem* list = root.Items(0);
  EXPECT_EQ(list->Name(), "Fields");
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Items(0)->Count(), 0);  // no sub-fields: no nested list
  ASSERT_EQ(list->Items(1)->Count(), 1);
  EXPECT_EQ(list->Items(1)->Items(0)->Name(), "Fields");
  EXPECT_EQ(list->Items(1)->Items(0)->Items(0)->Prop("CubeFieldName"), "B1");

  FakeList back;
  back.LoadFromXMLItem(*list);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(1)->FProps.DataType, pldt_Date);
  EXPECT_EQ(back.At(1)->FSub->Count(), 1);
  EXPECT_EQ(back.At(1)->FStep1, 1);
  // The value 2 shows that B already had its sub-list when the second step ran.
  EXPECT_EQ(back.At(1)->FStep2, 2);
  EXPECT_TRUE(l.CheckFromXMLItem(*list));

  // One field more, one less, another order: each fails.
  FakeList more;
  more.Append("A");
  more.Append("B", pldt_Date)->FSub->Append("B1");
  more.Append("C");
  EXPECT_FALSE(more.CheckFromXMLItem(*list));
  FakeList less;
  less.Append("A");
  EXPECT_FALSE(less.CheckFromXMLItem(*list));
  FakeList swapped;
  swapped.Append("B", pldt_Date)->FSub->Append("B1");
  swapped.Append("A");
  EXPECT_FALSE(swapped.CheckFromXMLItem(*list));
  // Both top-level fields match here; B's lack of a sub-field alone makes the check fail.
  FakeList noSub;
  noSub.Append("A");
  noSub.Append("B", pldt_Date);
  EXPECT_FALSE(noSub.CheckFromXMLItem(*list));
}

TEST(Fields, ElementProperties) {
  TplxXMLItem e;
  e.SetProp("CubeFieldName", "X");
  e.SetProp("SaseSensitive", "0");
  e.SetProp("DataType", "pldt_TimeStamp");
  // Attributes that are not set take defaults: Saved is true and CalculateAfterAll false.
  // "SaseSensitive" is still understood when the correct spelling is absent.
  TplxFieldProperties p = plReadFieldProperties(e);
  EXPECT_FALSE(p.CaseSensitive);
  EXPECT_EQ(p.DataType, pldt_TimeStamp);
  EXPECT_TRUE(p.Saved);
  EXPECT_FALSE(p.CalculateAfterAll);
  e.SetProp("CaseSensitive", "-1");  // wins over the old spelling
  e.SetProp("Saved", "0");
  // An unknown type name yields pldt_Error instead of an exception.
  e.SetProp("DataType", "nonsense");
  p = plReadFieldProperties(e);
  EXPECT_TRUE(p.CaseSensitive);
  EXPECT_FALSE(p.Saved);
  EXPECT_EQ(p.DataType, pldt_Error);

  // "CalcType" makes a calculated field.
  TplxXMLItem list;
  TplxXMLItem* f = list.Add("Field");
  f->SetProp("CubeFieldName", "C");
  f->SetProp("CalcType", "plft_Event");
  f->SetProp("SystemText", "x + 1");
  FakeList l;
  // "CalcType" sends the element through NewCField, and "SystemText" arrives there as CalcString.
  l.LoadFromXMLItem(list);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_TRUE(l.At(0)->FCalc);
  EXPECT_EQ(l.FLastCalc.CFieldType, plft_Event);
  EXPECT_EQ(l.FLastCalc.CalcString, "x + 1");
  EXPECT_TRUE(l.CheckFromXMLItem(list));
  FakeList plain;
  // The name agrees, but CheckCField also demands a calculated field, so this one is refused.
  plain.Append("C");
  EXPECT_FALSE(plain.CheckFromXMLItem(list));
}

}  // namespace
