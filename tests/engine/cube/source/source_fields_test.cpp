/*
 * Exercises the field definitions of a data source: how a reference field follows its data column,
 * how the kind of a field decides its properties, and how definitions are copied, looked up and
 * detached from data sets. Each test starts from a fresh FactsFixture, whose source reads the fact
 * set, and adds its fields through the source's collection. Most checks change one setting and
 * then read back the others that depend on it.
 */
#include "engine/cube/source/source_fields.h"

#include <gtest/gtest.h>

#include "engine/cube/source/data_source.h"
#include "platform/rtl/error.h"
#include "tests/engine/cube/data_source_support.h"

using namespace plx_ds_test;

namespace {

TEST(SourceFields, DataFieldNameAndCubeFieldName) {
  FactsFixture f;
  TplxSourceField* s = AddReference(*f.source->Fields(), "Region");
  TplxReferenceDataField* d = RefField(s);
  EXPECT_EQ(d->CubeFieldName(), "Region");
  EXPECT_EQ(d->CubeFieldDisplayLabel(), "Sales region");
  EXPECT_TRUE(d->Initialized());

  d->SetCubeFieldName("Area");
  // Only a change of column resets the cube name and label. Setting "Region" again leaves "Area"
  // alone, while moving to "Amount" replaces both with the new column's own.
  d->SetDataFieldName("Region");  // same column: the cube name stays
  EXPECT_EQ(d->CubeFieldName(), "Area");
  d->SetDataFieldName("Amount");
  EXPECT_EQ(d->CubeFieldName(), "Amount");
  EXPECT_EQ(d->CubeFieldDisplayLabel(), "Amount");

  // A column that is not there: the field reads Null and shows the name.
  d->SetDataFieldName("Nope");
  EXPECT_FALSE(d->Initialized());
  EXPECT_EQ(d->DataFieldIndex(), -1);
  EXPECT_EQ(d->CubeFieldDisplayLabel(), "Nope");
  TplxRawValue v;
  // The read succeeds although the column is missing: true comes back together with a Null value,
  // so callers cannot use the result to detect an unresolved column. Initialized() and an index of
  // -1 tell that.
  EXPECT_TRUE(d->GetData(v));
  EXPECT_TRUE(v.IsNull());
}

TEST(SourceFields, ConvertDecidesWhoSetsTheCubeType) {
  FactsFixture f;
  TplxReferenceDataField* d = RefField(AddReference(*f.source->Fields(), "Region"));
  ASSERT_FALSE(d->Convert());
  // With Convert off both setters are ignored without an error, and type and size keep following
  // the column: a string of 20, not an integer of 3.
  d->SetCubeFieldType(pldt_Integer);
  d->SetCubeFieldSize(3);
  EXPECT_EQ(d->CubeFieldType(), pldt_String);
  EXPECT_EQ(d->CubeFieldSize(), 20);

  d->SetConvert(true);
  d->SetCubeFieldType(pldt_WideString);
  d->SetCubeFieldSize(50);
  EXPECT_EQ(d->CubeFieldType(), pldt_WideString);
  EXPECT_EQ(d->DataFieldType(), pldt_String);
  // Switching Convert off drops the overrides, so the wide string of 50 falls back to the column's
  // string of 20. The data side stayed pldt_String throughout.
  d->SetConvert(false);
  EXPECT_EQ(d->CubeFieldType(), pldt_String);
  EXPECT_EQ(d->CubeFieldSize(), 20);
}

TEST(SourceFields, KindsAndTheirProperties) {
  FactsFixture f;
  // The None entries are filtered out when the list is stored, so {None, Year, Month} reads back
  // as {Year, Month}. The setter of a single field does the same below.
  f.source->SetDefaultDateSplitPaths({odt_None, odt_Year, odt_Month});
  f.source->SetDefaultTimeSplitPaths({ott_None, ott_Hour});
  EXPECT_EQ(f.source->DefaultDateSplitPaths(), (TplxDateTypes{odt_Year, odt_Month}));

  TplxSourceField* top = f.source->Fields()->Add();
  EXPECT_EQ(top->SourceFieldType(), plxsft_Custom);
  EXPECT_FALSE(top->SourceFieldProperties()->Saved());
  // A new field starts with the source's default paths; setting its own paths afterwards replaces
  // them.
  EXPECT_EQ(top->SplitProperty()->DateSplitPaths(), (TplxDateTypes{odt_Year, odt_Month}));
  EXPECT_EQ(top->SplitProperty()->TimeSplitPaths(), (TplxTimeTypes{ott_Hour}));
  top->SplitProperty()->SetDateSplitPaths({odt_None, odt_Day});
  EXPECT_EQ(top->SplitProperty()->DateSplitPaths(), (TplxDateTypes{odt_Day}));

  // Date and time kinds exist only as attributes.
  top->SetSourceFieldType(plxsft_Date);
  EXPECT_EQ(top->SourceFieldType(), plxsft_Custom);
  TplxSourceField* attr = top->SplitProperty()->Attributes()->Add();
  attr->SetSourceFieldType(plxsft_Time);
  EXPECT_EQ(attr->SourceFieldType(), plxsft_Time);
  EXPECT_EQ(attr->DataField()->CubeFieldType(), pldt_Time);
  // A time attribute has a fixed cube type, so this assignment has no effect.
  attr->DataField()->SetCubeFieldType(pldt_Integer);
  EXPECT_EQ(attr->DataField()->CubeFieldType(), pldt_Time);
  attr->DataField()->SetCubeFieldName("Hour of sale");
  EXPECT_EQ(attr->GetDisplayName(), "Hour of sale (Time)");
  EXPECT_EQ(attr->ParentComponent(), f.source.get());

  // Changing the kind replaces the properties object and the attributes under it. The attr taken
  // above belonged to the old properties, so it must be fetched again before use.
  top->SetSourceFieldType(plxsft_Reference);
  EXPECT_TRUE(top->SourceFieldProperties()->Saved());
  // A reference field stays saved whatever is asked for, unlike the custom kind, which started out
  // unsaved above.
  top->SourceFieldProperties()->SetSaved(false);
  EXPECT_TRUE(top->SourceFieldProperties()->Saved());
  EXPECT_EQ(top->SplitProperty()->Attributes()->Count(), 0);  // new properties, default settings
  attr = top->SplitProperty()->Attributes()->Add();
  attr->SetSourceFieldType(plxsft_Reference);
  EXPECT_NE(dynamic_cast<TplxReferenceAttributeSFProperties*>(attr->SourceFieldProperties()),
            nullptr);
  // An attribute of a fact column reads the fact set unless it has its own.
  EXPECT_EQ(top->SplitProperty()->Attributes()->DataSet(), f.db.get());
}

TEST(SourceFields, CopiesAreDeepAndUnlikeClassesRefuse) {
  FactsFixture f;
  auto refs = plxCreate<TplxDBDataSet>(nullptr);
  TplxSourceField* id = AddReference(*f.source->Fields(), "ID");
  id->SourceFieldProperties()->SetCaptionSourceAttribute("Code");
  TplxSourceField* code = AddReferenceAttribute(id, refs.get(), "Code");
  static_cast<TplxReferenceAttributeSFProperties*>(code->SourceFieldProperties())
      ->IdField()
      ->SetDataFieldName("ID");
  TplxSourceField* custom = f.source->Fields()->Add();
  custom->DataField()->SetCubeFieldName("Bonus");
  custom->DataField()->SetNullStr("none");
  static_cast<TplxCustomSourceFieldProperties*>(custom->SourceFieldProperties())
      ->SetCalculateAfterAll(true);

  auto other = plxCreate<TplxDataSource>(nullptr);
  // The source has two fields, ID with its Code attribute and the custom Bonus, and the copy must
  // carry both. Settings are duplicated, but the attribute's data set is a link: both copies point
  // at the same refs.
  other->SetFields(*f.source->Fields());
  ASSERT_EQ(other->Fields()->Count(), 2);
  TplxSourceField* id2 = other->Fields()->Field(0);
  EXPECT_EQ(id2->SourceFieldType(), plxsft_Reference);
  EXPECT_EQ(RefField(id2)->DataFieldName(), "ID");
  EXPECT_EQ(id2->CaptionSourceAttribute(), "Code");
  ASSERT_EQ(id2->SplitProperty()->Attributes()->Count(), 1);
  auto* code2 = static_cast<TplxReferenceAttributeSFProperties*>(
      id2->SplitProperty()->Attributes()->Field(0)->SourceFieldProperties());
  EXPECT_EQ(code2->GetDataSet(), refs.get());
  EXPECT_EQ(code2->IdField()->DataFieldName(), "ID");
  EXPECT_EQ(other->Fields()->Field(1)->DataField()->NullStr(), "none");
  EXPECT_TRUE(static_cast<TplxCustomSourceFieldProperties*>(
                  other->Fields()->Field(1)->SourceFieldProperties())
                  ->CalculateAfterAll());

  EXPECT_THROW(custom->DataField()->Assign(*id->DataField()), plat::EAssignError);
  EXPECT_THROW(custom->SourceFieldProperties()->Assign(*id->SourceFieldProperties()),
               plat::EAssignError);
}

TEST(SourceFields, FreedDataSetsAreForgotten) {
  FactsFixture f;
  auto refs = plxCreate<TplxDBDataSet>(nullptr);
  TplxSourceField* id = AddReference(*f.source->Fields(), "ID");
  TplxSourceField* code = AddReferenceAttribute(id, refs.get(), "Code");
  auto* props = static_cast<TplxReferenceAttributeSFProperties*>(code->SourceFieldProperties());
  ASSERT_EQ(props->GetDataSet(), refs.get());
  // Freeing the data set clears the pointer held by the attribute, so the data set may go before
  // the fields that use it. The same holds for the source's main set below.
  refs.reset();
  EXPECT_EQ(props->GetDataSet(), nullptr);
  f.db.reset();
  EXPECT_EQ(f.source->DataSet(), nullptr);
  std::string message;
  EXPECT_FALSE(f.source->Test(message, false));
  EXPECT_EQ(message, "Main DataSet is not assigned;\r\n");
}

TEST(SourceFields, FieldByNameIgnoresCase) {
  FactsFixture f;
  AddReference(*f.source->Fields(), "Amount");
  TplxSourceField* r = AddReference(*f.source->Fields(), "Region");
  EXPECT_EQ(f.source->Fields()->FieldByName("region"), r);
  EXPECT_EQ(f.source->Fields()->FieldByName("Other"), nullptr);
  // The index is the current position in the collection, not a fixed number: deleting field 0
  // moves Region from 1 to 0, while the pointer r stays valid.
  EXPECT_EQ(r->Index(), 1);
  f.source->Fields()->Delete(0);
  EXPECT_EQ(r->Index(), 0);
  // A position out of range throws, whereas an unknown name just gives nullptr.
  EXPECT_THROW(f.source->Fields()->Field(5), plat::EListError);
}

}  // namespace
