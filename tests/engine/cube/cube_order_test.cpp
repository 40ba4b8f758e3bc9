// The order of a cube field's values: by value, or by an order-source
// attribute. Lookups by value find every value in either order, and whatever
// the cube keeps per value (groups, captions, attribute maps, date parts)
// moves with the value when the order changes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/cube_test_support.h"

namespace {

using namespace plx_cube_test;
using plat::Variant;

// Every customer is found at the position that holds it.
void ExpectFound(TplxCube& ACube, const std::vector<int>& AIds) {
  auto* field = dynamic_cast<TplxCommonUVField*>(plxField(*ACube.Fields(), 1));
  TplxBaseUniqueValues& uv = *field->UniqueValues();
  ExpectPositionsCurrent(uv);
  for (int id : AIds) {
    const std::int32_t p = uv.GetUVIndex(Variant(id));
    ASSERT_GE(p, 0) << "customer " << id;
    EXPECT_EQ(uv.ValueAsVariantByIndex(p).AsInteger(), id);
    EXPECT_EQ(ACube.FieldUVIndex(ACube.CubeField(1), Variant(id)), p) << "customer " << id;
  }
}

std::vector<int> Order(const TplxBaseUniqueValues& AUV) {
  std::vector<int> ids;
  for (std::int32_t i = 0; i < AUV.Count(); ++i)
    ids.push_back(AUV.ValueAsVariantByIndex(i).AsInteger());
  return ids;
}

// Customers ordered by their city.
struct TCityOrderedCube : TCustomerCube {
  TCityOrderedCube() {
    AddSale(4, "Bergen", 50);
    AddSale(5, "Athens", 60);
    customer->SourceFieldProperties()->SetOrderSourceAttribute("City");
    customer->SourceFieldProperties()->SetWithCustomCaption(true);
  }
};

TEST(CubeOrder, ValuesInAttributeOrderAreFoundByValue) {
  TCityOrderedCube t;
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  TplxBaseUniqueValues& uv = *t.Customer()->UniqueValues();
  EXPECT_EQ(Order(uv), (std::vector<int>{5, 4, 3, 1, 2}));
  ExpectFound(*t.cube, {1, 2, 3, 4, 5});
  EXPECT_EQ(uv.GetUVIndex(Variant(6)), -1);
  // A group takes a member by its value.
  t.Customer()->SetCanGroup(true);
  auto* groups = dynamic_cast<TplxUVSGroupManager*>(t.Customer()->GroupManager());
  const std::int32_t g = groups->TplxCommonGroupManager::CreateGroup("G")->Index;
  groups->AddUVValueInGroup(Variant(3), g);
  EXPECT_EQ(t.Customer()->GroupUVCount(g), 1);

  // Read from a cube stream, the list is found by value as well.
  TCityOrderedCube read;
  ASSERT_TRUE(CopyThroughStream(*t.cube, *read.cube));
  EXPECT_EQ(Order(*read.Customer()->UniqueValues()), (std::vector<int>{5, 4, 3, 1, 2}));
  ExpectFound(*read.cube, {1, 2, 3, 4, 5});
  EXPECT_EQ(read.Customer()->GroupUVCount(0), 1);
}

TEST(CubeOrder, ReSortingAfterAnAppendCarriesGroupsCaptionsAndMaps) {
  TCityOrderedCube t;
  t.cube->Open();
  TplxCommonUVField* customer = t.Customer();
  TplxBaseUniqueValues& uv = *customer->UniqueValues();
  uv.SetCaption(uv.GetUVIndex(Variant(1)), "one");
  customer->SetCanGroup(true);
  TplxUVGroupHook* groups = customer->GroupManager();
  groups->AddUVInGroup(uv.GetUVIndex(Variant(2)), groups->CreateGroup("G"));

  // Cairo lands between Bergen and Lyon; Adana in front of everything.
  t.facts.ClearRows();
  t.AddSale(6, "Cairo", 1);
  t.AddSale(7, "Adana", 2);
  t.AddSale(2, "Rome", 3);
  t.cube->AppendData();
  ASSERT_TRUE(t.cube->Active());
  EXPECT_EQ(Order(uv), (std::vector<int>{7, 5, 4, 6, 3, 1, 2}));
  ExpectFound(*t.cube, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(uv.GetCaption(uv.GetUVIndex(Variant(1))), "one");
  EXPECT_EQ(uv.GetCaption(uv.GetUVIndex(Variant(6))), "6");
  ASSERT_EQ(customer->GroupUVCount(0), 1);
  EXPECT_EQ(customer->UVCaptionInGroup(0, 0), "2");
  EXPECT_EQ(customer->NonGroupUVCount(), 6);
  auto cities = std::map<int, Variant>{
      {1, Variant("Oslo")},   {2, Variant("Rome")},  {3, Variant("Lyon")}, {4, Variant("Bergen")},
      {5, Variant("Athens")}, {6, Variant("Cairo")}, {7, Variant("Adana")}};
  t.ExpectAligned("City", cities);
}

// Sales with a date field split into years and ordered by a rank column of
// the same rows.
struct TRankedDates {
  TRankedDates() {
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
    date = AddReference(*source, "OrderDate");
    date->SplitProperty()->SetDateSplitPaths({odt_Year, odt_Month});
    AddReferenceAttribute(date, db.get(), "Rank", "OrderDate");
    date->SourceFieldProperties()->SetOrderSourceAttribute("Rank");
    AddReference(*source, "Amount");
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
  }
  void Add(int AYear, int AMonth, int ARank) {
    facts.AppendRow(
        {Variant(plat::EncodeDate(AYear, AMonth, 1)), Variant(ARank), Variant(double(AYear))});
  }
  // Each row's parts are those of its own date.
  void ExpectPartsOfEachRow() const {
    auto* field = dynamic_cast<TplxCommonUVField*>(plxField(*cube->Fields(), 0));
    const TplxCommonField* year = field->Attribute("#Year_OrderDate");
    const TplxCommonField* month = field->Attribute("#Month_OrderDate");
    ASSERT_NE(year, nullptr);
    ASSERT_NE(month, nullptr);
    const TplxSourceHolder& rows = *cube->SourceHolder();
    for (std::int32_t r = 0; r < rows.RecordsCount(); ++r) {
      int y = 0, m = 0, d = 0;
      plat::DecodeDate(rows.GetUniqueValueAsVariant(r, *field).AsDouble(), y, m, d);
      EXPECT_EQ(rows.GetUniqueValueAsVariant(r, *year).AsInteger(), y) << "row " << r;
      EXPECT_EQ(rows.GetUniqueValueAsVariant(r, *month).AsInteger(), m) << "row " << r;
    }
  }

  plat::db::MemoryDataSet facts{{{"OrderDate", FieldType::ftDateTime},
                                 {"Rank", FieldType::ftInteger},
                                 {"Amount", FieldType::ftFloat}}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  TplxSourceField* date = nullptr;
};

TEST(CubeOrder, DatePartsStayWithTheirDatesInAttributeOrder) {
  TRankedDates t;
  t.Add(2020, 1, 3);
  t.Add(2021, 6, 1);
  t.Add(2022, 3, 2);
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  t.ExpectPartsOfEachRow();
  t.facts.ClearRows();
  t.Add(2019, 5, 0);
  t.Add(2023, 2, 9);
  t.cube->AppendData();
  ASSERT_TRUE(t.cube->Active());
  t.ExpectPartsOfEachRow();
}

// NaN is one value of a float field, after every number.
TEST(CubeOrder, EveryNaNIsOneValueAfterTheNumbers) {
  const double nan = std::nan("");
  TSalesCube t(0);
  for (double v : {3.0, nan, 1.0, 2.0, 5.0, -nan})
    t.facts.AppendRow({Variant(45000.0), Variant("North"), Variant(v)});
  t.cube->Open();
  TplxBaseUniqueValues& amounts = *t.UV(2);
  ASSERT_EQ(amounts.Count(), 5);
  const double numbers[] = {1, 2, 3, 5};
  for (std::int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(amounts.ValueAsVariantByIndex(i).AsDouble(), numbers[i]);
  EXPECT_TRUE(std::isnan(amounts.ValueAsVariantByIndex(4).AsDouble()));
  EXPECT_EQ(amounts.GetUVIndex(Variant(3.0)), 2);
  EXPECT_EQ(amounts.GetUVIndex(Variant(nan)), 4);

  t.facts.ClearRows();
  for (double v : {3.0, -nan, nan})
    t.facts.AppendRow({Variant(45000.0), Variant("North"), Variant(v)});
  t.cube->AppendData();
  EXPECT_EQ(amounts.Count(), 5);
  EXPECT_EQ(t.Cell(6, 2).AsDouble(), 3.0);

  // The file holds one NaN, which reads back as the same value.
  TSalesCube read(0);
  ASSERT_TRUE(CopyThroughStream(*t.cube, *read.cube));
  EXPECT_EQ(read.UV(2)->Count(), 5);
  EXPECT_EQ(read.UV(2)->GetUVIndex(Variant(-nan)), 4);
  ExpectSameRows(*read.cube, *t.cube);
}

}  // namespace
