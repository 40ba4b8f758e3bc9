// Loading, appending and field edits of a cube that fail part way or meet
// unusual columns: whatever happens, every row has a value in every cell and
// every dictionary entry sits at its Index.

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/cube/source/source_record.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/cube_test_support.h"

namespace {

using namespace plx_cube_test;
using plat::Variant;

std::string CodedMessage(TplxError ACode, const std::string& AText) {
  try {
    RaiseplError(ACode, {AText});
  } catch (const EplError& e) {
    return e.what();
  }
  return {};
}

TEST(CubeAppend, AFailedAppendLeavesEveryPositionCurrent) {
  TSalesCube t(2);  // North, South
  t.cube->Open();
  TplxCommonUVField* region = t.Field(1);
  region->SetCanGroup(true);
  TplxUVGroupHook* groups = region->GroupManager();
  groups->AddUVInGroup(t.UV(1)->GetUVIndex(Variant("South")), groups->CreateGroup("S"));
  // West and Central come in (Central in front of North), the next row fails.
  t.facts.AppendRow({Variant(45010.0), Variant("West"), Variant(1.0)});
  t.facts.AppendRow({Variant(45011.0), Variant("Central"), Variant(2.0)});
  t.facts.AppendRow({Variant(45012.0), Variant("Aa"), Variant(3.0)});
  t.cube->OnProgress = [](TplxCube*, TplxProgressType, std::int32_t ARow) {
    if (ARow == 4) throw std::runtime_error("the source failed");
  };
  EXPECT_THROW(t.cube->AppendData(), std::runtime_error);

  ASSERT_EQ(t.cube->SourceHolder()->RecordsCount(), 2);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(t.UV(f)->Count(), 2);
    ExpectPositionsCurrent(*t.UV(f));
  }
  EXPECT_EQ(t.Cell(0, 1).AsString(), "North");
  EXPECT_EQ(t.Cell(1, 1).AsString(), "South");
  EXPECT_EQ(t.cube->SourceHolder()->GetUniqueValueCaption(1, *region), "South");
  EXPECT_EQ(t.UV(1)->GetUVIndex(Variant("South")), 1);
  ASSERT_EQ(region->GroupUVCount(0), 1);
  EXPECT_EQ(region->UVCaptionInGroup(0, 0), "South");
  EXPECT_EQ(region->NonGroupUVCount(), 1);

  // The cube goes on: the same rows append cleanly afterwards.
  t.cube->OnProgress = nullptr;
  t.cube->AppendData();
  ASSERT_TRUE(t.cube->Active());
  EXPECT_EQ(t.UV(1)->Count(), 5);
  ExpectPositionsCurrent(*t.UV(1));
}

TEST(CubeAppend, CalculatedFieldsWhoseEventFailsGoAgain) {
  TSalesCube t(4);
  t.cube->Open();
  t.cube->OnGetCalcValue = [](TplxCube*, const std::string&, TplxSourceRecord& ARecord,
                              Variant& AValue) {
    if (ARecord.RecNo() == 2) throw std::runtime_error("calculation failed");
    AValue = Variant(ARecord.RecNo());
    return true;
  };
  TplxCFieldProperties p;
  p.FieldProperties.CubeFieldName = "Seq";
  p.FieldProperties.DataType = pldt_Integer;
  p.CFieldType = plft_Event;
  t.recorder->alerts.clear();
  EXPECT_THROW(t.cube->AddCFields({p, p}), std::runtime_error);
  EXPECT_EQ(t.cube->Fields()->Count(), 3);
  EXPECT_EQ(t.cube->SourceHolder()->BaseFieldsCount(), 3);
  // The bracket is closed, not abandoned: listeners hear of it.
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Type, ccht_All);

  // The cube is whole: it saves and reads back with every value.
  TSalesCube read(0);
  ASSERT_TRUE(CopyThroughStream(*t.cube, *read.cube));
  ExpectSameRows(*read.cube, *t.cube);
}

TEST(CubeAppend, TheRowWriterRefusesACellWithoutValue) {
  TSalesCube t(2);
  t.cube->Open();
  TplxCommonUV*& cell = t.cube->SourceHolder()->GetSourceRec(1)[1];
  TplxCommonUV* const kept = cell;
  cell = nullptr;
  plat::MemoryStream file;
  EXPECT_THROW(t.cube->SaveToStream(file, clNone), EplError);
  cell = kept;
}

// A user data set's event gives a value of the column; with Convert on the
// cube stores it in its own type, converted once.
TEST(CubeAppend, AUserDataSetColumnIsConvertedOnce) {
  const std::vector<Variant> values{Variant(5), Variant(12), Variant()};
  std::size_t row = 0;
  TplxOwned<TplxUserDataSet> user = plxCreate<TplxUserDataSet>(nullptr);
  user->Fields().Add("N");
  bool open = false;
  user->OnOpen = [&](TplxUserDataSet*) { open = true; };
  user->OnClose = [&](TplxUserDataSet*) { open = false; };
  user->OnFirst = [&](TplxUserDataSet*) { row = 0; };
  user->OnNext = [&](TplxUserDataSet*) { ++row; };
  user->OnEof = [&](TplxUserDataSet*) { return row >= values.size(); };
  user->OnActive = [&](TplxUserDataSet*) { return open; };
  user->OnDataFieldAt = [](TplxUserDataSet*, std::int32_t, TplxDataFieldPropery& p) {
    p.FieldName = "N";
    p.FieldType = FieldType::ftInteger;
  };
  user->OnGetVarData = [&](TplxUserDataSet*, std::int32_t, Variant& AValue) {
    if (values[row].IsEmpty()) return false;
    AValue = values[row];
    return true;
  };
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(user.get());
  TplxReferenceDataField* n = RefField(AddReference(*source, "N"));
  n->SetConvert(true);
  n->SetCubeFieldType(pldt_String);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  cube->SetDataSource(source.get());
  cube->SetCubeSource(plcs_DataSource);
  cube->Open();
  ASSERT_TRUE(cube->Active());
  auto* field = dynamic_cast<TplxCommonUVField*>(plxField(*cube->Fields(), 0));
  ASSERT_EQ(field->DataType(), pldt_String);
  const TplxSourceHolder& rows = *cube->SourceHolder();
  EXPECT_EQ(rows.GetUniqueValueAsVariant(0, *field).AsString(), "5");
  EXPECT_EQ(rows.GetUniqueValueAsVariant(1, *field).AsString(), "12");
  EXPECT_TRUE(rows.GetUniqueValueAsVariant(2, *field).IsNull());
}

// A column whose cube type is pldt_Error makes a field of Null only, which
// every reader can read and which goes through the cube file and back.
TEST(CubeAppend, AFieldWithoutTypeHoldsNullOnly) {
  TSalesCube t(3);
  AddReference(*t.source, "Region");
  TplxReferenceDataField* amount = RefField(AddReference(*t.source, "Amount"));
  amount->SetConvert(true);
  amount->SetCubeFieldType(pldt_Error);
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  ASSERT_EQ(t.cube->Fields()->Count(), 2);
  ASSERT_EQ(t.Field(1)->DataType(), pldt_Error);
  ASSERT_NE(t.UV(1), nullptr);
  EXPECT_EQ(t.UV(1)->Count(), 1);
  for (std::int32_t r = 0; r < 3; ++r) {
    ASSERT_NE(t.cube->SourceHolder()->GetSourceRec(r)[1], nullptr) << r;
    EXPECT_TRUE(t.Cell(r, 1).IsNull()) << r;
  }
  plat::MemoryStream file;
  t.cube->SaveToStream(file, clNone);
  TSalesCube read(0);
  file.SetPosition(0);
  ASSERT_TRUE(read.cube->LoadFromStream(file)) << read.cube->CubeFileError();
  ExpectSameRows(*read.cube, *t.cube);
  EXPECT_EQ(read.Field(1)->DataType(), pldt_Error);
  // An append meets the same field again.
  file.SetPosition(0);
  ASSERT_TRUE(read.cube->AppendFromStream(file)) << read.cube->CubeFileError();
  EXPECT_EQ(read.UV(1)->Count(), 1);
}

TEST(CubeAppend, AFailedDataSourceTestOfAnAppendGivesTheCodedMessage) {
  TSalesCube t(2);
  AddReference(*t.source, "Region");
  t.cube->Open();
  AddReference(*t.source, "NoSuchColumn");
  std::string message;
  t.source->Open();
  t.source->Test(message, false);
  t.source->Close();
  ASSERT_FALSE(message.empty());
  try {
    t.cube->AppendData();
    FAIL() << "no error";
  } catch (const EplError& e) {
    EXPECT_EQ(e.ErrorCode(), explError);
    EXPECT_EQ(std::string(e.what()), CodedMessage(explError, message));
  }
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 2);
}

TEST(CubeAppend, ACloseThatFailsStillClosesAndTellsListeners) {
  TSalesCube t;
  t.cube->Open();
  bool afterClose = false;
  t.cube->BeforeClose = [](TplxCube*) { throw std::runtime_error("refused"); };
  t.cube->AfterClose = [&](TplxCube*) { afterClose = true; };
  t.recorder->alerts.clear();
  EXPECT_THROW(t.cube->Close(), std::runtime_error);
  EXPECT_EQ(t.cube->CubeState(), plst_NotActive);
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, TplxChangesInCube({chc_AfterClose}));
  EXPECT_TRUE(afterClose);
  // The next open starts afresh.
  t.cube->BeforeClose = nullptr;
  t.cube->Open();
  EXPECT_TRUE(t.cube->Active());
  EXPECT_EQ(t.cube->Fields()->Count(), 3);
}

// Many new values appended between the old ones: the appended cube shows
// exactly what a cube loaded with all rows at once shows, and groups,
// custom captions and date parts stay with their values.
TEST(CubeAppend, ManyNewValuesLandWhereAFreshLoadPutsThem) {
  auto row = [](int k) {
    char region[16];
    std::snprintf(region, sizeof region, "R%03d", k);
    return std::vector<Variant>{Variant(43831.0 + 7 * k), Variant(region), Variant(k % 7 * 1.5)};
  };
  auto makeCube = [](TSalesCube& c) {
    c.source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
    AddReference(*c.source, "OrderDate");
    AddReference(*c.source, "Region")->SourceFieldProperties()->SetWithCustomCaption(true);
    AddReference(*c.source, "Amount");
  };
  TSalesCube t(0), fresh(0);
  makeCube(t);
  makeCube(fresh);
  for (int k = 0; k < 400; k += 2) t.facts.AppendRow(row(k));
  for (int k = 0; k < 400; k += 2) fresh.facts.AppendRow(row(k));
  for (int k = 399; k > 0; k -= 2) fresh.facts.AppendRow(row(k));
  t.cube->Open();
  fresh.cube->Open();

  TplxBaseUniqueValues* regions = t.UV(1);
  regions->SetCaption(regions->GetUVIndex(Variant("R010")), "ten");
  t.Field(1)->SetCanGroup(true);
  TplxUVGroupHook* groups = t.Field(1)->GroupManager();
  const std::int32_t g = groups->CreateGroup("G");
  for (const char* v : {"R020", "R300"}) groups->AddUVInGroup(regions->GetUVIndex(Variant(v)), g);

  t.facts.ClearRows();
  for (int k = 399; k > 0; k -= 2) t.facts.AppendRow(row(k));
  t.cube->AppendData();
  ASSERT_TRUE(t.cube->Active());
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(t.UV(f)->Count(), fresh.UV(f)->Count());
    ExpectPositionsCurrent(*t.UV(f));
    for (std::int32_t i = 0; i < t.UV(f)->Count(); ++i)
      ASSERT_EQ(Text(t.UV(f)->ValueAsVariantByIndex(i)),
                Text(fresh.UV(f)->ValueAsVariantByIndex(i)))
          << i;
  }
  // The caption stays on its value; the other rows read as the fresh cube's.
  const std::int32_t ten = regions->GetUVIndex(Variant("R010"));
  EXPECT_EQ(regions->GetCaption(ten), "ten");
  regions->SetCaption(ten, "R010");
  ExpectSameRows(*t.cube, *fresh.cube);
  ASSERT_EQ(t.Field(1)->GroupUVCount(0), 2);
  EXPECT_EQ(t.Field(1)->UVCaptionInGroup(0, 0), "R020");
  EXPECT_EQ(t.Field(1)->UVCaptionInGroup(0, 1), "R300");
  EXPECT_EQ(t.Field(1)->NonGroupUVCount(), 398);
}

}  // namespace
