// Cube fields, their lists, the record view of a row and calculated values.

#include "engine/cube/fields/cube_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/source/source_holder.h"
#include "engine/cube/source/source_record.h"

namespace {

// A cube that records what its fields tell it.
struct RecordingCube : TplxCubeHook {
  // Declared before the rows, so it is destroyed after them: the cells of a row point to nodes in
  // the dictionaries of these fields.
  TplxMasterFields fields{this};
  std::unique_ptr<TplxSourceHolder> rows;
  std::vector<std::string> log;
  // A plain function pointer, so a test can assign a lambda only if it captures nothing.
  bool (*calc)(const std::string&, TplxSourceRecord&, plat::Variant&) = nullptr;

  // Inside a const method the address of the list is a pointer to const, while the hook hands out
  // a mutable list, hence the cast.
  TplxMasterFields* Fields() const override { return const_cast<TplxMasterFields*>(&fields); }
  // Null until a test creates a holder; the fields can be built and asked for their settings
  // without one.
  TplxSourceHolder* SourceHolder() const override { return rows.get(); }
  void StartChange() override { log.push_back("start"); }
  void UpdateDisplayLabel(TplxCommonField* AField, const std::string& ALabel) override {
    log.push_back("label " + AField->CubeFieldName() + "=" + ALabel);
  }
  void StopChange() override { log.push_back("stop"); }
  bool GetCalcValue(const std::string& AName, TplxSourceRecord& ARecord,
                    plat::Variant& AValue) override {
    // The short circuit makes a cube without a handler answer like a handler that declines: false,
    // with AValue left as it came in.
    return calc && calc(AName, ARecord, AValue);
  }
};

// A data-source column.
struct SourceField : TplxSourceFieldHook {
  // The defaults describe a plain integer column, so a test sets only the properties it is about.
  TplxDataType type = pldt_Integer;
  std::string name = "Qty";
  TplxCaseSensitive caseSensitive = cs_Default;
  std::string nullStr;
  bool custom = false, afterAll = false, saved = true, reference = false, loadAll = false;
  // Used as an identity only: the tests put the address of a local variable here, and nothing in
  // this struct looks behind it.
  const void* dataSet = nullptr;

  TplxDataType CubeFieldType() const override { return type; }
  std::string CubeFieldName() const override { return name; }
  std::string DisplayLabel() const override { return name + " label"; }
  TplxCaseSensitive CaseSensitive() const override { return caseSensitive; }
  std::string NullStr() const override { return nullStr; }
  bool HasCustomProperties() const override { return custom; }
  bool CalculateAfterAll() const override { return afterAll; }
  bool Saved() const override { return saved; }
  bool IsReferenceDataField() const override { return reference; }
  bool LoadAllValues() const override { return loadAll; }
  const void* DataSet() const override { return dataSet; }
};

// Properties not set here keep the defaults of TplxFieldProperties, so tests that need another
// value change the returned copy before adding the field.
TplxFieldProperties Props(const std::string& AName, TplxDataType AType) {
  TplxFieldProperties p;
  p.CubeFieldName = AName;
  p.DataType = AType;
  return p;
}

// The cast is unchecked: the index must be valid and the field there must really be a
// TplxCommonUVField.
TplxCommonUVField* UV(TplxFields& AFields, std::int32_t i) {
  return static_cast<TplxCommonUVField*>(plxField(AFields, i));
}

}  // namespace

TEST(CubeFields, NewFieldDefaults) {
  RecordingCube cube;
  // Default properties carry the data type pldt_Error, which the last checks of this test rely on.
  TplxCalcField f(&cube, TplxCFieldProperties{});
  TplxUVField plain(&cube, nullptr);  // no source field: nothing to feed from
  EXPECT_EQ(plain.Level(), 0);
  EXPECT_TRUE(plain.MasterFieldsMap().empty());
  EXPECT_EQ(plain.MasterField(), nullptr);
  EXPECT_EQ(plain.DataType(), pldt_Error);
  EXPECT_TRUE(plain.CaseSensitive());
  EXPECT_EQ(plain.NullStr(), "Null");
  // With no source there is neither a loader nor a dictionary, so callers must expect null from
  // UniqueValues() on such a field.
  EXPECT_EQ(plain.DataLoaderType(), dlt_None);
  EXPECT_EQ(plain.UniqueValues(), nullptr);
  EXPECT_TRUE(plain.Saved());  // made for a source column
  // A pldt_Error field gets a sub-field list and a dictionary that holds only Null.
  EXPECT_NE(f.Fields(), nullptr);
  ASSERT_NE(f.UniqueValues(), nullptr);
  TplxCommonUV* node = nullptr;
  // The dictionary cannot store 5, so instead of a new node the caller gets the existing Null node
  // back.
  f.UniqueValues()->AddNewValue(TplxRawValue::Of(std::int32_t(5)), node);
  EXPECT_EQ(node, f.UniqueValues()->NullValue());
}

TEST(CubeFields, VarTypeOfEveryDataType) {
  // Indexed by the numeric value of TplxDataType, so the entries must stand in the order of the
  // enumerators. If cplDataTypeCount grows without a new entry here, the tail is filled with the
  // zero enumerator and still compiles.
  const TplxVarType expected[cplDataTypeCount] = {
      plvtString,  plvtString,  plvtOrdinal, plvtOrdinal, plvtOrdinal, plvtDate,   plvtDate,
      plvtDate,    plvtOrdinal, plvtOrdinal, plvtFloat,   plvtFloat,   plvtString, plvtString,
      plvtOrdinal, plvtFloat,   plvtDate,    plvtFloat,   plvtOrdinal};
  for (int t = 0; t < cplDataTypeCount; ++t)
    EXPECT_EQ(plxVarTypeOf(static_cast<TplxDataType>(t)), expected[t])
        << EnumToName(static_cast<TplxDataType>(t));
}

TEST(CubeFields, DisplayLabelChangeIsOneBracket) {
  RecordingCube cube;
  // Adding returns the position in the list, and plxField turns that position into the field.
  TplxCommonField* f = plxField(cube.fields, cube.fields.AddStreamField(Props("A", pldt_String)));
  f->SetCubeFieldDisplayLabel("");  // the current label
  EXPECT_TRUE(cube.log.empty());
  f->SetCubeFieldDisplayLabel("Alpha");
  // Comparing the whole log checks the order as well as the content: the label update has to fall
  // between one start and one stop.
  EXPECT_EQ(cube.log, (std::vector<std::string>{"start", "label A=Alpha", "stop"}));
  EXPECT_EQ(f->CubeFieldDisplayLabel(), "Alpha");
}

TEST(CubeFields, SourceFieldSettings) {
  RecordingCube cube;
  SourceField src;
  src.caseSensitive = cs_InSensitive;
  src.custom = true;
  src.afterAll = true;
  // The field keeps this pointer, as the SourceField() check below shows, so the source object
  // must stay alive while the field uses it.
  cube.fields.AddDataSourceField(&src);
  SourceField src2;
  src2.name = "Name";
  src2.type = pldt_String;
  src2.nullStr = "-";
  src2.afterAll = true;  // ignored without custom properties
  cube.fields.AddDataSourceField(&src2);

  auto* a = UV(cube.fields, 0);
  EXPECT_EQ(a->DataLoaderType(), dlt_DataSource);
  EXPECT_EQ(a->SourceField(), &src);
  EXPECT_EQ(a->CubeFieldName(), "Qty");
  EXPECT_EQ(a->CubeFieldDisplayLabel(), "Qty label");
  // cs_InSensitive is taken over as false, while the second source's cs_Default ends up as true.
  EXPECT_FALSE(a->CaseSensitive());
  EXPECT_TRUE(a->CalculateAfterAll());
  // The first source sets no null caption, so the field falls back to "Null"; the second one's "-"
  // is kept.
  EXPECT_EQ(a->NullStr(), "Null");
  EXPECT_TRUE(a->Saved());
  EXPECT_NE(a->UniqueValues(), nullptr);
  auto* b = UV(cube.fields, 1);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_TRUE(b->CaseSensitive());
  // Both sources ask for calculation after all, but only the first also reports custom properties,
  // so the second request is dropped.
  EXPECT_FALSE(b->CalculateAfterAll());
  EXPECT_EQ(b->NullStr(), "-");
}

TEST(CubeFields, LinkDataSourceField) {
  RecordingCube cube;
  // The only field that the sources below can be linked to; name and data type both have to fit.
  cube.fields.AddStreamField(Props("Qty", pldt_Integer));
  TplxCFieldProperties cp;
  cp.FieldProperties = Props("Calc", pldt_Error);
  cube.fields.AddCField(cp);

  SourceField other;
  other.type = pldt_Double;  // right name, other type
  // A refused link returns -1 and must leave the field as it was, so its loader is still the
  // stream one.
  EXPECT_EQ(cube.fields.LinkDataSourceField(&other), -1);
  EXPECT_EQ(plxField(cube.fields, 0)->DataLoaderType(), dlt_Stream);

  SourceField unknown;
  unknown.name = "Nope";
  EXPECT_EQ(cube.fields.LinkDataSourceField(&unknown), -1);

  SourceField same;
  same.name = "QTY";  // names are compared without regard to case
  // The type matches because SourceField defaults to pldt_Integer. The result is the position of
  // the linked field, whose loader switches to the data source and whose source pointer is set.
  EXPECT_EQ(cube.fields.LinkDataSourceField(&same), 0);
  EXPECT_EQ(plxField(cube.fields, 0)->DataLoaderType(), dlt_DataSource);
  EXPECT_EQ(UV(cube.fields, 0)->SourceField(), &same);
}

TEST(CubeFields, SavedFlags) {
  RecordingCube cube;
  auto* m = UV(cube.fields, cube.fields.AddStreamField(Props("M", pldt_String)));
  TplxFieldProperties p = Props("X", pldt_String);
  p.Saved = false;
  // Both sub-fields get the same properties, even the same name, so the attribute type is the only
  // thing that can make them behave differently.
  TplxAttributeFields& sub = *m->Fields();
  auto* custom = plxField(sub, sub.AddAttributeStreamField(p, plxsft_Custom));
  auto* reference = plxField(sub, sub.AddAttributeStreamField(p, plxsft_Reference));
  EXPECT_FALSE(custom->Saved());
  EXPECT_FALSE(reference->Saved());  // constructors take what they are given
  // The setter, unlike the constructor, applies a rule: only a custom attribute can be set to not
  // saved. For a reference attribute the same call with false turns the flag on.
  reference->SetSaved(false);
  custom->SetSaved(false);
  EXPECT_TRUE(reference->Saved());
  EXPECT_FALSE(custom->Saved());
  custom->SetSaved(true);
  EXPECT_TRUE(custom->Saved());
  TplxFieldProperties q = Props("Q", pldt_String);
  q.Saved = false;
  TplxCommonField* plain = plxField(cube.fields, cube.fields.AddStreamField(q));
  plain->SetSaved(false);  // every other field becomes saved
  EXPECT_TRUE(plain->Saved());
}

TEST(CubeFields, AttributeOfReferenceSource) {
  RecordingCube cube;
  // Two distinct addresses stand for two data sets; the values are not used.
  int dataSet = 0, otherSet = 0;
  SourceField masterSrc;
  masterSrc.reference = true;
  masterSrc.dataSet = &dataSet;
  auto* m = UV(cube.fields, cube.fields.AddDataSourceField(&masterSrc));

  SourceField attrSrc;
  attrSrc.name = "Color";
  attrSrc.type = pldt_String;
  attrSrc.dataSet = &dataSet;
  attrSrc.loadAll = true;
  attrSrc.saved = false;
  // The copy is taken after the other properties are set, so it differs from attrSrc in its data
  // set alone.
  SourceField elsewhere = attrSrc;
  elsewhere.dataSet = &otherSet;
  TplxAttributeFields& sub = *m->Fields();
  auto* same = static_cast<TplxAttributeField*>(
      plxField(sub, sub.AddAttributeField(&attrSrc, 3, plxsft_Reference)));
  auto* other = static_cast<TplxAttributeField*>(
      plxField(sub, sub.AddAttributeField(&elsewhere, 4, plxsft_Reference)));
  auto* custom = static_cast<TplxAttributeField*>(
      plxField(sub, sub.AddAttributeField(&attrSrc, 5, plxsft_Custom)));

  // Two conditions must hold together: the attribute is a reference one, and its source has the
  // same data set as the master's source. The next field fails the second condition, the custom
  // one fails the first.
  EXPECT_TRUE(same->FromMasterSource());
  EXPECT_TRUE(same->LoadAllValues());
  EXPECT_FALSE(other->FromMasterSource());
  EXPECT_FALSE(custom->FromMasterSource());
  // The source asks to load all values, but a custom attribute does not take that over.
  EXPECT_FALSE(custom->LoadAllValues());
  // AttributeIndex() returns the number passed when adding, while Index() is the place in the
  // list: the second field has 4 for the one and 1 for the other.
  EXPECT_EQ(same->AttributeIndex(), 3);
  EXPECT_EQ(other->Index(), 1);
  EXPECT_EQ(same->Level(), 1);
  EXPECT_EQ(same->MasterField(), m);
  EXPECT_FALSE(same->Saved());  // the source field's setting, last
  // The lookup ignores case. Three sub-fields are called "Color" here, and the first in list order
  // is returned.
  EXPECT_EQ(m->Attribute("color"), same);
  EXPECT_EQ(m->Attribute("none"), nullptr);

  // Removing the first entry moves the later ones down, so their indexes go from 1 and 2 to 0 and
  // 1. An index kept from before a deletion is therefore stale.
  sub.DeleteField(same);
  ASSERT_EQ(sub.Count(), 2);
  EXPECT_EQ(other->Index(), 0);
  EXPECT_EQ(custom->Index(), 1);
  // It belongs to the same cube but was not added to this list, so sharing the cube is not enough
  // to be found.
  TplxUVField stranger(&cube, Props("S", pldt_String));
  sub.DeleteField(&stranger);  // not in the list: nothing happens
  EXPECT_EQ(sub.Count(), 2);
}

TEST(CubeFields, BuildTree) {
  RecordingCube cube;
  auto* a = UV(cube.fields, cube.fields.AddStreamField(Props("A", pldt_Date)));
  cube.fields.AddStreamField(Props("B", pldt_String));
  TplxAttributeFields& sub = *a->Fields();
  auto* attr = UV(sub, sub.AddAttributeStreamField(Props("A1", pldt_String), plxsft_Custom));
  sub.AddDatePathField(Props("A2", pldt_Date), odt_Year);
  // The sub-field of a sub-field gives the tree a third level, so the walk has to recurse more
  // than once.
  attr->Fields()->AddAttributeStreamField(Props("A11", pldt_String), plxsft_Custom);

  auto tree = cube.fields.BuildTree();
  std::string shape;
  // A lambda cannot name itself, so it receives itself as an argument. The explicit return type is
  // needed because the recursive call comes before a return type could be deduced.
  auto walk = [&](auto&& self, const TplxTreeNode* n) -> void {
    // The loop runs along siblings and recursion goes down to children, so the text lists a field
    // before its sub-fields.
    for (; n; n = n->NextSibling) {
      shape += static_cast<TplxCommonField*>(n->Data)->CubeFieldName();
      if (n->FirstChild) {
        shape += "(";
        self(self, n->FirstChild);
        shape += ")";
      }
      if (n->NextSibling) shape += " ";
    }
  };
  walk(walk, tree->First());
  // A holds A1 and A2 in the order they were added, A1 holds A11, and B follows as the next
  // sibling of A.
  EXPECT_EQ(shape, "A(A1(A11) A2) B");
}

TEST(CubeFields, SourceRecordValues) {
  RecordingCube cube;
  // List position and cell position correspond: field 0 is read from row[0] and field 1 from
  // row[1].
  auto* qty = UV(cube.fields, cube.fields.AddStreamField(Props("Qty", pldt_Integer)));
  cube.fields.AddStreamField(Props("Name", pldt_String));
  cube.rows = std::make_unique<TplxSourceHolder>(nullptr, 2);
  TplxCommonUV** row = cube.rows->AddRecord();
  // The dictionary stores 42 and writes the node's address into the cell through the reference;
  // the cell itself holds no value.
  qty->UniqueValues()->AddNewVarValue(plat::Variant(std::int32_t(42)), row[0]);
  // row[1] holds no value yet

  TplxSourceRecord rec(&cube, 2);
  rec.SetRecNo(0);
  EXPECT_EQ(rec.IndexOf("NAME"), 1);
  EXPECT_EQ(rec.IndexOf("missing"), -1);
  // The whole path is used here: name to column, column to cell in the current row, cell to the
  // value in the dictionary.
  EXPECT_EQ(rec.Value("qty"), plat::Variant(std::int32_t(42)));
  // Outside the row, an unfilled cell and a missing row all give Null.
  EXPECT_TRUE(rec.ValueAt(1).IsNull());
  EXPECT_TRUE(rec.ValueAt(-1).IsNull());
  EXPECT_TRUE(rec.ValueAt(2).IsNull());
  EXPECT_TRUE(rec.Value("missing").IsNull());
  // Only one row was added, so record 1 does not exist; reading from it gives Null rather than
  // failing.
  rec.SetRecNo(1);
  EXPECT_TRUE(rec.ValueAt(0).IsNull());
  TplxSourceRecord narrow(&cube, 1);  // only the first column is a column of the record
  EXPECT_TRUE(narrow.ValueAt(1).IsNull());
}

TEST(CubeFields, CalculatedValues) {
  RecordingCube cube;
  cube.calc = [](const std::string& AName, TplxSourceRecord& ARecord, plat::Variant& AValue) {
    // Returning false means that the handler has no value for this field; the loader then stores
    // Null.
    if (AName != "Twice") return false;
    AValue = plat::Variant(std::int32_t(2 * ARecord.RecNo()));
    return true;
  };
  // Each call appends to the master fields, and a braced list is evaluated from left to right, so
  // the array below has the same order as the field list.
  auto make = [&](const char* AName, TplxCFieldType AKind) {
    TplxCFieldProperties cp;
    cp.FieldProperties = Props(AName, pldt_Integer);
    cp.CFieldType = AKind;
    return UV(cube.fields, cube.fields.AddCField(cp));
  };
  TplxCommonUVField* fields[] = {make("Twice", plft_Event), make("Other", plft_Event),
                                 make("S", plft_Script), make("E", plft_Expression),
                                 make("Simple", plft_Simple)};
  // No columns are needed, since the handler reads nothing but the record number.
  TplxSourceRecord rec(&cube, 0);
  for (std::int32_t r = 0; r < 3; ++r) {
    rec.SetRecNo(r);
    for (TplxCommonUVField* f : fields) {
      // Reset to null for every field, so the assertion proves that the loader itself filled the
      // cell, even when the value is Null.
      TplxCommonUV* cell = nullptr;
      f->DataLoader()->AddValue(cell, rec);
      ASSERT_NE(cell, nullptr);
    }
  }
  EXPECT_EQ(fields[0]->UVCount(), 3);
  // Rows 0, 1 and 2 give 2 * RecNo = 0, 2 and 4. They are added in that order, so index 2 holds 4.
  EXPECT_EQ(fields[0]->GetValueAsVariantAtIndex(2), plat::Variant(std::int32_t(4)));
  // No handler answer, scripts and expressions: only Null.
  for (int i = 1; i < 5; ++i) {
    // Three rows were loaded, yet the count is 1: a repeated Null reuses the entry that is already
    // there.
    EXPECT_EQ(fields[i]->UVCount(), 1);
    EXPECT_TRUE(fields[i]->UniqueValues()->IsNull(0));
  }
}

TEST(CubeFields, GroupsOfFieldsThatCannotGroup) {
  RecordingCube cube;
  auto* f = UV(cube.fields, cube.fields.AddStreamField(Props("A", pldt_String)));
  EXPECT_FALSE(f->CanGroup());
  EXPECT_FALSE(f->HasGroups());
  // The queries stay callable on a field that cannot group: counts are 0, value indexes are -1 and
  // captions are empty, so callers need not ask CanGroup() first.
  EXPECT_EQ(f->GroupCount(), 0);
  EXPECT_EQ(f->GroupCaption(0), "");
  EXPECT_EQ(f->GroupUVCount(0), 0);
  EXPECT_EQ(f->GroupUVIndexByOrder(0, 0), -1);
  EXPECT_EQ(f->UVCaptionInGroup(0, 0), "");
  EXPECT_EQ(f->NonGroupUVCount(), 0);
  EXPECT_EQ(f->NonGroupUVIndexByOrder(0), -1);
  // Without groups an order is its own index, so 5 comes back unchanged.
  EXPECT_EQ(f->GroupIndexByOrder(5), 5);
  // The manager is the exception among these calls: asking for it throws instead of returning
  // null.
  EXPECT_THROW(f->GroupManager(), EplError);
}

TEST(CubeFields, GroupsByOrder) {
  RecordingCube cube;
  auto* f = UV(cube.fields, cube.fields.AddStreamField(Props("A", pldt_String)));
  TplxBaseUniqueValues& uv = *f->UniqueValues();
  TplxCommonUV* node = nullptr;
  // The values get the indexes 0 to 3 in this order, and the groups below refer to them by index.
  for (const char* v : {"a", "b", "c", "d"}) uv.AddNewVarValue(plat::Variant(v), node);
  // Has to come before GroupManager(), which throws while the field cannot group.
  f->SetCanGroup(true);
  const std::int32_t g = f->GroupManager()->CreateGroup("BD");
  // Value indexes come first, then the group: 1 and 3 are "b" and "d".
  f->GroupManager()->AddUVInGroup(1, g);
  f->GroupManager()->AddUVInGroup(3, g);
  EXPECT_TRUE(f->HasGroups());
  EXPECT_EQ(f->GroupCaption(g), "BD");
  EXPECT_EQ(f->GroupUVCount(g), 2);
  // The second argument is the place within the group, not a value index: place 1 in the group of
  // b and d is "d".
  EXPECT_EQ(f->UVCaptionInGroup(g, 1), "d");
  // The group has two members at orders 0 and 1, so order 2 is past its end.
  EXPECT_EQ(f->GroupUVIndexByOrder(g, 2), -1);
  EXPECT_EQ(f->NonGroupUVCount(), 2);
  // The values left outside the group are "a" and "c", so order 1 gives "c".
  EXPECT_EQ(f->UVCaptionInNonGroups(1), "c");
}

TEST(CubeFields, DataLoaderReplacement) {
  RecordingCube cube;
  TplxCommonField* f = plxField(cube.fields, cube.fields.AddStreamField(Props("A", pldt_String)));
  TplxCommonDataLoader* first = f->DataLoader();
  f->SetDataLoaderType(dlt_Stream);  // unchanged: the same loader
  // Comparing addresses shows that setting the current type again does not build a new loader, so
  // pointers to it stay usable.
  EXPECT_EQ(f->DataLoader(), first);
  f->SetDataLoaderType(dlt_Calculation);
  EXPECT_EQ(f->DataLoader()->LoaderType(), dlt_Calculation);
  f->SetDataLoaderType(dlt_None);
  // dlt_None leaves the field without a loader, so code that uses DataLoader() must allow for
  // null.
  EXPECT_EQ(f->DataLoader(), nullptr);

  auto* m = UV(cube.fields, 0);
  TplxAttributeFields& sub = *m->Fields();
  TplxCommonField* part = plxField(sub, sub.AddDatePathField(Props("Y", pldt_String), odt_Year));
  part->SetDataLoaderType(dlt_Stream);  // parts never get a loader
  EXPECT_EQ(part->DataLoaderType(), dlt_None);
}
