// Value filters over a real cube loaded from a data set: what the filters
// document keeps of each value kind, transactions, resets and a cube that
// reopens or goes while a caller holds a field filter.

#include <gtest/gtest.h>

#include <string>

#include "engine/cube/cube.h"
#include "engine/cube/filters/field_filters.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/memory_data_set.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/cube_test_support.h"

namespace {

using plat::Variant;
using plat::db::FieldType;

// Amount (double), Price (currency), Big (64-bit) and Region, five rows.
struct TFilteredCube {
  // The values are chosen to lie close together: 0.1 + 0.2 differs from 0.3 in the last bits of a
  // double, and the two large prices differ only in the fourth decimal. The big numbers do not fit
  // in 32 bits.
  static plat::db::MemoryDataSet& Rows(plat::db::MemoryDataSet& facts) {
    const double amounts[] = {0.1 + 0.2, 0.3, 1.0, 0.3, 2.5};
    const double prices[] = {123456789012.3456, 1.5, 1.5, 2.25, 123456789012.3455};
    const std::int64_t bigs[] = {5000000000LL, 7, -3000000000LL, 7, 5000000000LL};
    const char* regions[] = {"North", "South", "East", "South", "North"};
    for (int i = 0; i < 5; ++i)
      facts.AppendRow({Variant(amounts[i]), Variant(prices[i]).ChangeType(plat::VarType::Currency),
                       Variant(bigs[i]), Variant(regions[i])});
    return facts;
  }
  TFilteredCube() { filters->SetCube(cube.get()); }
  // Detaches the manager while the cube still exists. The check allows for a test that has
  // released the manager itself.
  ~TFilteredCube() {
    if (filters) filters->SetCube(nullptr);
  }
  TplxCubeFieldFilter* Filter(int AField) const {
    return filters->GetUVFilter()->CubeFieldFilter(cube->CubeField(AField));
  }
  std::int32_t Index(int AField, const Variant& AValue) const {
    return Filter(AField)->NewFilterArray()->GetUVIndex(AValue);
  }
  std::string SaveFilters() const {
    plat::MemoryStream m;
    filters->SaveToStream(m);
    return std::string(m.Bytes().begin(), m.Bytes().end());
  }
  bool LoadFilters(const std::string& ADocument) const {
    plat::MemoryStream m(std::vector<std::uint8_t>(ADocument.begin(), ADocument.end()));
    return filters->LoadFromStream(m);
  }

  plat::db::MemoryDataSet facts{{{"Amount", FieldType::ftFloat},
                                 {"Price", FieldType::ftCurrency},
                                 {"Big", FieldType::ftLargeint},
                                 {"Region", FieldType::ftString, 20}}};
  // Rows fills facts while this member is being initialised, so facts must be declared above it.
  // The constructor body attaches the manager after that.
  plx_cube_test::TDataSetCube open{Rows(facts)};
  TplxOwned<TplxCube>& cube = open.cube;
  TplxOwned<TplxFilterManager> filters = plxCreate<TplxFilterManager>(nullptr);
};

// These follow the column order of facts.
constexpr int kAmount = 0, kPrice = 1, kBig = 2, kRegion = 3;

TEST(CubeFilters, ExcludedValuesOfEveryNumberKindSurviveTheDocument) {
  TFilteredCube t;
  ASSERT_EQ(t.Filter(kAmount)->UVCount(), 4);  // 0.3 and 0.1 + 0.2 are two values
  struct Case {
    int field;
    Variant value;
  };
  // Row 0 fails on its amount, price and big number, row 4 on its big number and row 2 on the
  // negative one. Rows 1 and 3 remain, hence the 2 below.
  const Case excluded[] = {{kAmount, Variant(0.1 + 0.2)},
                           {kPrice, Variant(123456789012.3456)},
                           {kBig, Variant(std::int64_t{5000000000LL})},
                           {kBig, Variant(std::int64_t{-3000000000LL})}};
  for (const Case& c : excluded) t.Filter(c.field)->SetFilterByValue(c.value, false);
  ASSERT_EQ(t.filters->GoodRecCount(), 2);
  std::string document;
  ASSERT_NO_THROW(document = t.SaveFilters());
  // Goes through both ways of storing the filter. The reset in between brings back the five rows,
  // so the exclusions found later must come from the document.
  for (bool storeEnabled : {false, true}) {
    t.filters->SetStoreEnabledValues(storeEnabled);
    document = t.SaveFilters();
    t.filters->ResetAllFilters();
    ASSERT_EQ(t.filters->GoodRecCount(), 5);
    ASSERT_TRUE(t.LoadFilters(document));
    for (const Case& c : excluded)
      EXPECT_FALSE(t.Filter(c.field)->FilterByValue(c.value)) << c.value.AsString();
    // Neighbours that the old 15 digits could not tell apart stay included.
    EXPECT_TRUE(t.Filter(kAmount)->FilterByValue(Variant(0.3)));
    EXPECT_TRUE(t.Filter(kPrice)->FilterByValue(Variant(123456789012.3455)));
    EXPECT_EQ(t.Filter(kAmount)->FilteredValuesCount(), 1);
    EXPECT_EQ(t.Filter(kPrice)->FilteredValuesCount(), 1);
    EXPECT_EQ(t.Filter(kBig)->FilteredValuesCount(), 2);
    EXPECT_EQ(t.filters->GoodRecCount(), 2);
  }
}

TEST(CubeFilters, RollingBackAFieldTransactionRestoresTheMode) {
  TFilteredCube t;
  TplxCubeFieldFilter* region = t.Filter(kRegion);
  const std::int32_t south = t.Index(kRegion, Variant("South"));
  region->SetUVSingleIndex(south);  // set mode: only South passes
  region->SetUVFilterType(uvft_Single);
  ASSERT_EQ(region->UVSingleIndex(), south);
  ASSERT_EQ(t.filters->GoodRecCount(), 2);
  region->BeginUpdateField();
  region->SetUVFilterType(uvft_Set);
  region->SetFilter(0, false);
  region->RollBackField();
  EXPECT_EQ(region->UVFilterType(), uvft_Single);
  EXPECT_EQ(region->UVSingleIndex(), south);
  EXPECT_EQ(region->FilteredValuesCount(), 1);
  EXPECT_EQ(t.filters->GoodRecCount(), 2);
  // And the other way round: set mode with a bitmap comes back whole.
  region->SetUVFilterType(uvft_Set);
  region->SetFilter(south, false);
  t.filters->BeginUpdate();
  region->SetUVFilterType(uvft_Single);
  t.filters->RollBack();
  EXPECT_EQ(region->UVFilterType(), uvft_Set);
  EXPECT_FALSE(region->Filter(south));
  EXPECT_EQ(region->FilteredValuesCount(), 1);
  EXPECT_EQ(t.filters->GoodRecCount(), 3);
  region->InverseFilter();
  // Inverting leaves South as the one included region, so two of three values are excluded and the
  // two South rows pass.
  EXPECT_EQ(region->FilteredValuesCount(), region->UVCount() - 1);
  EXPECT_EQ(t.filters->GoodRecCount(), 2);
}

TEST(CubeFilters, AfterAResetTheRowVerdictAgreesWithTheFilters) {
  TFilteredCube t;
  t.Filter(kRegion)->SetUVFilterType(uvft_Single);
  t.Filter(kRegion)->SetUVSingleIndex(t.Index(kRegion, Variant("South")));
  for (int f : {kAmount, kPrice, kBig}) t.Filter(f)->SetUVFilterType(uvft_Single);
  ASSERT_EQ(t.filters->GoodRecCount(), 0);  // no South row holds every field's first value
  t.filters->ResetAllFilters();
  // Single mode ignores "include everything": the filters still hold.
  EXPECT_TRUE(t.filters->GetUVFilter()->HasFilteredValues());
  EXPECT_EQ(t.filters->GoodRecCount(), 0);
  // Region stays in single mode on South, so the next reset frees the other three fields and the
  // two South rows come back.
  for (int f : {kAmount, kPrice, kBig}) t.Filter(f)->SetUVFilterType(uvft_Set);
  t.filters->ResetAllFilters();
  EXPECT_EQ(t.filters->GoodRecCount(), 2);
  // RecFilter is true for a row that is filtered out; rows 1 and 3 are the South rows.
  for (std::int32_t r = 0; r < 5; ++r) EXPECT_EQ(t.filters->RecFilter(r), r != 1 && r != 3) << r;
}

TEST(CubeFilters, AReopenDuringAFieldTransactionRollsItBackAndKeepsTheFilter) {
  TFilteredCube t;
  TplxCubeFieldFilter* region = t.Filter(kRegion);
  // Data that changes (an append) and a whole new load.
  for (bool reload : {false, true}) {
    region->BeginUpdateField();
    region->SetFilter(0, false);
    if (reload) {
      t.cube->Close();
      t.cube->Open();
    } else {
      t.cube->AppendData();
    }
    EXPECT_FALSE(t.filters->Updating());
    // The reopen has already ended the transaction, so there is nothing to commit, and the
    // exclusion made inside it is gone.
    EXPECT_FALSE(region->EndUpdateField());
    EXPECT_EQ(t.Filter(kRegion), region);  // the same object, on the new tree
    EXPECT_EQ(region->FilteredValuesCount(), 0);
    region->SetFilter(0, false);
    // Compared with RecCount and not a fixed number, because the rows differ between the append
    // and the reload.
    EXPECT_LT(t.filters->GoodRecCount(), t.filters->RecCount());
    // Clears the exclusion so that the second round starts from the same state.
    region->SetAllFilter();
    EXPECT_NO_THROW(t.filters->BeginUpdate());
    t.filters->EndUpdate();
  }
}

TEST(CubeFilters, ACubeFreedDuringATransactionLeavesTheManagerUsable) {
  TFilteredCube t;
  TplxCubeFieldFilter* region = t.Filter(kRegion);
  region->BeginUpdateField();
  region->SetFilter(0, false);
  // This is a reference to the cube inside open, so the reset frees the real one in the middle of
  // the transaction.
  t.cube.reset();
  EXPECT_EQ(t.filters->Cube(), nullptr);
  EXPECT_FALSE(t.filters->Updating());
  // What a caller still holds is checkably detached and does nothing.
  EXPECT_EQ(region->Field(), nullptr);
  EXPECT_FALSE(region->EndUpdateField());
  region->SetFilter(0, false);
  region->RollBackField();
  EXPECT_EQ(region->UVCount(), 0);
  // A new cube of the same fields takes the manager back into use.
  TFilteredCube other;
  t.filters->SetCube(other.cube.get());
  ASSERT_TRUE(t.filters->Opened());
  // The manager hands out the same filter object again for the matching field, so the pointer
  // taken before the cube went is usable once more.
  EXPECT_EQ(t.filters->GetUVFilter()->CubeFieldFilter(other.cube->CubeField(kRegion)), region);
  EXPECT_NO_THROW(region->BeginUpdateField());
  region->SetFilterByValue(Variant("North"), false);
  EXPECT_TRUE(region->EndUpdateField());
  // Leaving out North drops rows 0 and 4 of the five.
  EXPECT_EQ(t.filters->GoodRecCount(), 3);
  // The second fixture is destroyed before the first, so this manager has to let go of its cube
  // here.
  t.filters->SetCube(nullptr);
}

}  // namespace
