/*
 * Tests a data source from its description to the reading of rows: which mistakes Test reports,
 * when fields are bound, which data sets are opened and closed, and how values arrive. The usual
 * path is SetDataSet, fields added by hand or by AddFields, Open, Test, InitFields, then First,
 * Eof and Next with GetData on the fields. InitFields(false) relies on the outcome of the last
 * Test for reference fields, so the order of these two matters.
 */
#include "engine/cube/source/data_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/field_class.h"
#include "platform/db/memory_data_set.h"
#include "platform/db/sqlite.h"
#include "tests/engine/cube/data_source_support.h"

using namespace plx_ds_test;

namespace {

// describe spoils or completes a fresh fixture before Test runs. message is the whole expected
// text, in which each complaint ends in a semicolon and a line break, and it is empty when Test
// succeeds.
struct MessageCase {
  const char* what;
  std::function<void(FactsFixture&)> describe;
  bool skip;
  bool result;
  std::string message;
};

TEST(DataSource, TestMessages) {
  const std::vector<MessageCase> cases = {
      {"no fact data set", [](FactsFixture& f) { f.source->SetDataSet(nullptr); }, false, false,
       "Main DataSet is not assigned;\r\n"},
      {"fact data set without platform data set",
       [](FactsFixture& f) { f.db->SetDataSet(nullptr); }, false, false,
       "Main DataSet is not assigned;\r\n"},
      {"user data set with one event unassigned",
       [](FactsFixture& f) {
         // Static because the source goes on using the set after this lambda has returned; a local
         // would be gone before Test runs.
         static TplxOwned<TplxUserDataSet> user;
         user = plxCreate<TplxUserDataSet>(nullptr);
         user->Fields().Add("ID");
         user->OnOpen = user->OnClose = user->OnFirst = user->OnNext = [](TplxUserDataSet*) {};
         user->OnEof = user->OnActive = [](TplxUserDataSet*) { return false; };
         user->OnDataFieldAt = [](TplxUserDataSet*, std::int32_t, TplxDataFieldPropery&) {};
         f.source->SetDataSet(user.get());  // OnGetVarData is missing
       },
       false, false, "Main DataSet is not assigned;\r\n"},
      {"every reference attribute without data set is reported",
       [](FactsFixture& f) {
         // Both attributes hang on the field ID and lack a data set, so the same line is expected
         // twice: equal messages are not merged.
         TplxSourceField* id = AddReference(*f.source->Fields(), "ID");
         AddReferenceAttribute(id, nullptr, "Code");
         AddReferenceAttribute(id, nullptr, "Text");
       },
       false, false,
       "Reference DataSet for field ID is not assigned;\r\n"
       "Reference DataSet for field ID is not assigned;\r\n"},
      {"cube field names differing in letter case",
       [](FactsFixture& f) {
         // Names are compared without regard to case, and the message quotes the later field's
         // spelling.
         AddReference(*f.source->Fields(), "Region");
         RefField(AddReference(*f.source->Fields(), "ID"))->SetCubeFieldName("REGION");
       },
       false, false, "Duplicate Field Name: REGION;\r\n"},
      {"equal display labels",
       [](FactsFixture& f) {
         // The names ID and Amount differ, so only the label is reported.
         AddReference(*f.source->Fields(), "ID")->DataField()->SetCubeFieldDisplayLabel("Total");
         AddReference(*f.source->Fields(), "Amount")
             ->DataField()
             ->SetCubeFieldDisplayLabel("TOTAL");
       },
       false, false, "Duplicate Field Label: TOTAL;\r\n"},
      {"column missing in the data set",
       [](FactsFixture& f) { AddReference(*f.source->Fields(), "Nope"); }, false, false,
       "Field Nope not exists in DataSet Facts;\r\n"},
      {"column missing, fields with errors skipped",
       [](FactsFixture& f) { AddReference(*f.source->Fields(), "Nope"); }, true, true, ""},
      {"empty cube field name",
       [](FactsFixture& f) {
         RefField(AddReference(*f.source->Fields(), "ID"))->SetCubeFieldName("");
       },
       false, false, "CubeFieldName is empty;\r\n"},
      {"a sound description",
       [](FactsFixture& f) {
         AddReference(*f.source->Fields(), "ID");
         AddReference(*f.source->Fields(), "Region");
         // Added without a source column; only its cube name is set, and Test must not report a
         // missing column for it.
         f.source->Fields()->Add()->DataField()->SetCubeFieldName("Computed");
       },
       false, true, ""},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    FactsFixture f;
    c.describe(f);
    // Filled beforehand to show that Test replaces the text, also when it has nothing to report.
    std::string message = "left over";
    EXPECT_EQ(f.source->Test(message, c.skip), c.result);
    EXPECT_EQ(message, c.message);
  }
}

TEST(DataSource, NameCheckWithTwoDuplicatesReportsNameAndLabel) {
  FactsFixture f;
  // Without labels of their own, the labels are the names and clash too.
  AddReference(*f.source->Fields(), "Amount");
  AddReference(*f.source->Fields(), "ID")->DataField()->SetCubeFieldName("AMOUNT");
  std::string message;
  EXPECT_FALSE(f.source->Test(message, false));
  EXPECT_EQ(message, "Duplicate Field Name: AMOUNT;\r\nDuplicate Field Label: AMOUNT;\r\n");
}

// The outcome of Test is kept per field and steers the InitFields(false) after it. Skipping fields
// with errors binds Amount and leaves Nope out; a failing Test withdraws the good outcome of
// Amount too, and after the next InitFields(false) it is no longer bound.
TEST(DataSource, FailedTestUnbindsAndSkippedFieldsStayOut) {
  FactsFixture f;
  TplxSourceField* good = AddReference(*f.source->Fields(), "Amount");
  TplxSourceField* bad = AddReference(*f.source->Fields(), "Nope");
  std::string message;
  ASSERT_TRUE(f.source->Test(message, true));
  f.source->InitFields(false);
  EXPECT_TRUE(good->DataField()->Initialized());
  EXPECT_FALSE(bad->DataField()->Initialized());

  // Without skipping, the failure leaves no reference field usable.
  ASSERT_FALSE(f.source->Test(message, false));
  EXPECT_FALSE(RefField(good)->TestOk());
  f.source->InitFields(false);
  EXPECT_FALSE(good->DataField()->Initialized());
  // The end of component loading binds them whatever the last test said.
  f.source->Loaded();
  EXPECT_TRUE(good->DataField()->Initialized());
}

// ---------------------------------------------------------------- open and close

TEST(DataSource, OpenAndCloseRestoreOnlyWhatTheyOpened) {
  // The state of both data sets before Open, which Close must bring back. With factOpen false and
  // referenceOpen true, the facts are closed again while codes stays open.
  struct Case {
    bool factOpen;
    bool referenceOpen;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.factOpen << c.referenceOpen);
    FactsFixture f;
    plat::db::MemoryDataSet codes({{"Code", FieldType::ftInteger}});
    auto refs = plxCreate<TplxDBDataSet>(nullptr);
    refs->SetDataSet(&codes);
    TplxSourceField* id = AddReference(*f.source->Fields(), "ID");
    AddReferenceAttribute(id, refs.get(), "Code");
    // The fact set again as a reference: its second appearance is left alone.
    AddReferenceAttribute(id, f.db.get(), "ID");
    f.facts.SetActive(c.factOpen);
    codes.SetActive(c.referenceOpen);

    ASSERT_TRUE(f.source->Open());
    EXPECT_TRUE(f.facts.Active());
    EXPECT_TRUE(codes.Active());
    f.source->Close();
    // The facts appear twice, and at the second appearance they are already open through the
    // first; taking that for the caller's own state would leave them open here when factOpen is
    // false.
    EXPECT_EQ(f.facts.Active(), c.factOpen);
    EXPECT_EQ(codes.Active(), c.referenceOpen);
  }
}

TEST(DataSource, OpenFailsWithoutUsableDataSet) {
  FactsFixture f;
  f.db->SetDataSet(nullptr);
  EXPECT_FALSE(f.source->Open());
  f.source->Close();
}

// The second Open must not mistake the facts, opened by the first, for a set the caller had
// opened; one Close at the end then closes them.
TEST(DataSource, OpenAgainClosesFirst) {
  FactsFixture f;
  ASSERT_TRUE(f.source->Open());
  ASSERT_TRUE(f.source->Open());
  f.source->Close();
  EXPECT_FALSE(f.facts.Active());
}

// The programs using the engine rely on seeing the database's own message.
TEST(DataSource, SqlErrorOnOpenReachesTheCallerAndOpenedSetsCloseAgain) {
  FactsFixture f;
  // A new in-memory database has no tables, so opening the query raises the error; the message is
  // expected to name the table.
  plat::db::SqliteConnection connection(":memory:");
  plat::db::Query query(&connection, "SELECT Code FROM missing_table");
  auto refs = plxCreate<TplxDBDataSet>(nullptr);
  refs->SetDataSet(&query);
  AddReferenceAttribute(AddReference(*f.source->Fields(), "ID"), refs.get(), "Code");

  // Written out instead of using EXPECT_THROW because the text of the error is checked too; FAIL
  // ends the test when Open returns normally.
  try {
    f.source->Open();
    FAIL() << "no error";
  } catch (const plat::db::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("missing_table"), std::string::npos) << e.what();
  }
  // The failing Open has closed the facts itself, before Close is called.
  EXPECT_FALSE(f.facts.Active());
  f.source->Close();  // nothing left to close
  EXPECT_FALSE(f.facts.Active());
}

// ---------------------------------------------------------------- fields from columns

TEST(DataSource, AddFieldsTakesLoadableColumns) {
  // Derived from the integer field class rather than being it, which is what separates the two
  // read categories checked for Score below.
  static const plat::db::FieldClass derivedInteger{"TMyIntegerField",
                                                   &plat::db::IntegerFieldClass()};
  plat::db::MemoryDataSet table({
      {"ID", FieldType::ftInteger},
      {"Secret", FieldType::ftInteger, 0, "", false},
      {"Notes", FieldType::ftMemo},
      {"Picture", FieldType::ftBlob},
      {"Key", FieldType::ftGuid, 38},
      {"Region", FieldType::ftString, 20, "Sales region"},
      {"Score", FieldType::ftInteger, 0, "", true, &derivedInteger},
      {"Title", FieldType::ftWideString, 30},
  });
  auto db = plxCreate<TplxDBDataSet>(nullptr);
  db->SetDataSet(&table);
  auto source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(db.get());

  auto names = [&] {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < source->Fields()->Count(); ++i)
      out.push_back(source->Fields()->Field(i)->SourceFieldName());
    return out;
  };
  source->AddFields();
  // Notes, Picture and Key are left out for their types. Secret is hidden but still taken, as
  // hidden columns count until SetUseOnlyVisibleFields is on.
  EXPECT_EQ(names(), (std::vector<std::string>{"ID", "Secret", "Region", "Score", "Title"}));
  source->SetUseOnlyVisibleFields(true);
  source->AddFields();
  // The second AddFields rebuilds the list: Secret is gone and the others appear once.
  EXPECT_EQ(names(), (std::vector<std::string>{"ID", "Region", "Score", "Title"}));

  TplxSourceField* region = source->Fields()->FieldByName("REGION");
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->SourceFieldType(), plxsft_Reference);
  EXPECT_EQ(region->DataField()->CubeFieldName(), "Region");
  EXPECT_EQ(region->DataField()->CubeFieldDisplayLabel(), "Sales region");
  EXPECT_EQ(region->DataField()->CubeFieldType(), pldt_String);
  EXPECT_EQ(region->DataField()->CubeFieldSize(), 20);
  EXPECT_EQ(region->GetDisplayName(), "Region (Reference)");
  EXPECT_EQ(RefField(source->Fields()->FieldByName("Title"))->CubeFieldType(), pldt_WideString);
  EXPECT_FALSE(RefField(source->Fields()->FieldByName("Title"))->UseNativeFormat());

  // A derived field class is read as a variant unless raw reads are allowed.
  EXPECT_EQ(db->DataFieldClassCategoryByName("Score"), plfcc_Value);
  db->SetUseGetDataInInheritedClasses(true);
  EXPECT_EQ(db->DataFieldClassCategoryByName("Score"), plfcc_GetData);
  // Allowing raw reads does not widen the accepted types: a memo column stays an error, as does an
  // unknown name.
  EXPECT_EQ(db->DataFieldClassCategoryByName("Notes"), plfcc_Error);
  EXPECT_EQ(db->DataFieldClassCategoryByName("Missing"), plfcc_Error);
  EXPECT_EQ(db->DataFieldByName("Missing").Index, -1);

  source->DeleteFields();
  EXPECT_EQ(source->Fields()->Count(), 0);
}

// ID has a plain field class and Amount a derived one, so the loop covers both a raw read and a
// read as a variant.
TEST(DataSource, ReadsValuesOfTheCurrentRow) {
  static const plat::db::FieldClass derivedFloat{"TMyFloatField", &plat::db::FloatFieldClass()};
  plat::db::MemoryDataSet table(
      {{"ID", FieldType::ftInteger}, {"Amount", FieldType::ftFloat, 0, "", true, &derivedFloat}});
  table.AppendRow({1, 2.5});
  table.AppendRow({2, plat::Variant::Null()});
  auto db = plxCreate<TplxDBDataSet>(nullptr);
  db->SetDataSet(&table);
  auto source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(db.get());
  ASSERT_TRUE(source->Open());
  source->AddFields();
  std::string message;
  ASSERT_TRUE(source->Test(message, false)) << message;
  source->InitFields(false);

  std::vector<std::int32_t> ids;
  std::vector<double> amounts;
  TplxDataField* id = source->Fields()->Field(0)->DataField();
  TplxDataField* amount = source->Fields()->Field(1)->DataField();
  for (db->First(); !db->Eof(); db->Next()) {
    TplxRawValue v;
    ASSERT_TRUE(id->GetData(v));
    ids.push_back(v.As<std::int32_t>());
    // GetData returns false for Null and leaves v null, so the second row adds an id but no
    // amount: two ids, one amount.
    if (amount->GetData(v))
      amounts.push_back(v.As<double>());
    else
      EXPECT_TRUE(v.IsNull());
  }
  source->Close();
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(amounts, (std::vector<double>{2.5}));
}

// The field has no column behind it: GetData calls the OnGetCustomValue handler with the cube
// field name. No data set is opened, and InitFields(false) binds the field without a Test before
// it.
TEST(DataSource, CustomFieldsAskTheApplication) {
  FactsFixture f;
  TplxSourceField* custom = f.source->Fields()->Add();
  custom->DataField()->SetCubeFieldName("Bonus");
  custom->DataField()->SetCubeFieldType(pldt_Integer);
  f.source->SetOnGetCustomValue(
      [](TplxDataSource*, const std::string& AName, plat::Variant& AValue) {
        if (AName != "Bonus") return false;
        AValue = plat::Variant(42);
        return true;
      });
  f.source->InitFields(false);
  TplxRawValue v;
  ASSERT_TRUE(custom->DataField()->GetData(v));
  EXPECT_EQ(v.As<std::int32_t>(), 42);
  f.source->SetOnGetCustomValue(nullptr);
  // v still holds 42 from the read above, so without a handler GetData must clear it as well as
  // return false.
  EXPECT_FALSE(custom->DataField()->GetData(v));
  EXPECT_TRUE(v.IsNull());
}

}  // namespace
