// Flat record views over a cube loaded from a data set: the columns follow
// the cube's fields, the sort keys follow the visible columns, and the order
// of the rows is checked against a brute-force sort of the fact table's own
// values.

#include "engine/cube/source/ordered_record_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cube/base/errors.h"
#include "platform/rtl/datetime.h"
#include "tests/engine/cube/cube_test_support.h"

namespace {

using namespace plx_cube_test;
using plat::Variant;

// One fact row as the test made it; nullopt is Null.
struct TFact {
  std::optional<int> Year, Month;  // of the order date (both or neither)
  std::optional<std::string> Region;
  int Customer = 0;
  double Amount = 0;
};

const char* const cCities[] = {"Lyon", "Oslo", "Rome"};
std::optional<std::string> CityOf(int ACustomer) {
  if (ACustomer % 4 == 3) return std::nullopt;  // no city in the facts
  return cCities[ACustomer % 4];
}

// A value of one column of a fact, comparable across facts: Null first, then
// numbers or texts ascending.
struct TValue {
  std::optional<double> Number;
  std::optional<std::string> Text;
  bool IsNull() const { return !Number && !Text; }
};

int CompareValues(const TValue& a, const TValue& b) {
  if (a.IsNull() || b.IsNull()) return int(!a.IsNull()) - int(!b.IsNull());
  if (a.Number) return (*a.Number > *b.Number) - (*a.Number < *b.Number);
  return a.Text->compare(*b.Text) < 0 ? -1 : a.Text->compare(*b.Text) > 0;
}

using TKeys = std::vector<std::pair<std::string, TplxSortDirection>>;

// Sales with an order date (year and month parts), a region, a customer with
// a city attribute taken from the sales rows, and an amount. Dates, regions
// and cities are Null now and then.
struct TFlatCube {
  explicit TFlatCube(int ARows = 240) {
    const char* regions[] = {"East", "North", "South", "West"};
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t AMod) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % AMod;
    };
    for (int i = 0; i < ARows; ++i) {
      TFact f;
      if (next(9) != 0) {
        f.Year = 2019 + static_cast<int>(next(4));
        f.Month = 1 + static_cast<int>(next(12));
      }
      if (next(7) != 0) f.Region = regions[next(4)];
      f.Customer = 1 + static_cast<int>(next(100));
      f.Amount = 0.25 * static_cast<double>(next(4000));
      facts.push_back(f);
      const std::optional<std::string> city = CityOf(f.Customer);
      table.AppendRow(
          {f.Year ? Variant(plat::EncodeDate(*f.Year, *f.Month, 1 + i % 28)) : Variant(),
           f.Region ? Variant(*f.Region) : Variant(), Variant(f.Customer),
           city ? Variant(*city) : Variant(), Variant(f.Amount)});
    }
    db->SetDataSet(&table);
    source->SetDataSet(db.get());
    source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
    AddReference(*source, "OrderDate");
    AddReference(*source, "Region");
    TplxSourceField* customer = AddReference(*source, "CustomerID");
    TplxSourceField* city = customer->SplitProperty()->Attributes()->Add();
    city->SetSourceFieldType(plxsft_Reference);
    auto* p = static_cast<TplxReferenceAttributeSFProperties*>(city->SourceFieldProperties());
    p->SetDataSet(db.get());
    p->IdField()->SetDataFieldName("CustomerID");
    RefField(city)->SetDataFieldName("City");
    AddReference(*source, "Amount");
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->Open();
  }

  // A master field, or a part or attribute of one, by name.
  TplxCommonField* Field(const std::string& AName) const {
    const TplxMasterFields& masters = *cube->Fields();
    if (masters.FieldIndex(AName) >= 0) return plxField(masters, masters.FieldIndex(AName));
    for (std::int32_t i = 0; i < masters.Count(); ++i)
      if (TplxCommonField* f = plxField(masters, i)->Attribute(AName)) return f;
    return nullptr;
  }
  TplxCubeDataColumn& Column(TplxCubeOrderedRecordSetProvider& AView, const std::string& AName) {
    TplxCubeDataColumn* c = AView.Columns().FieldItems(Field(AName));
    if (!c) throw std::runtime_error("no column " + AName);
    return *c;
  }
  // Key k of AKeys becomes sort index k of its column.
  void SetKeys(TplxCubeOrderedRecordSetProvider& AView, const TKeys& AKeys) {
    for (std::size_t k = 0; k < AKeys.size(); ++k) {
      TplxCubeDataColumn& c = Column(AView, AKeys[k].first);
      c.SortIndex = static_cast<std::int32_t>(k);
      c.SortDirection = AKeys[k].second;
    }
  }

  // The column's value in fact r, from the test's own data.
  TValue Value(const std::string& AColumn, int r) const {
    const TFact& f = facts[static_cast<std::size_t>(r)];
    auto number = [](std::optional<int> v) { return v ? TValue{double(*v), {}} : TValue{}; };
    if (AColumn == "OrderDate")
      return f.Year ? TValue{double(*f.Year * 10000 + *f.Month * 100 + 1 + r % 28), {}} : TValue{};
    if (AColumn == "#Year_OrderDate") return number(f.Year);
    if (AColumn == "#Month_OrderDate") return number(f.Month);
    if (AColumn == "Region") return f.Region ? TValue{{}, *f.Region} : TValue{};
    if (AColumn == "CustomerID") return TValue{double(f.Customer), {}};
    if (AColumn == "City") {
      const auto city = CityOf(f.Customer);
      return city ? TValue{{}, *city} : TValue{};
    }
    if (AColumn == "Amount") return TValue{f.Amount, {}};
    throw std::runtime_error("no column " + AColumn);
  }

  // Row numbers sorted by the keys, equal rows in row order.
  std::vector<std::int32_t> BruteForce(const TKeys& AKeys) const {
    std::vector<std::int32_t> rows(facts.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](std::int32_t a, std::int32_t b) {
      for (const auto& [column, direction] : AKeys) {
        const int c = CompareValues(Value(column, a), Value(column, b));
        if (c != 0) return direction == plsd_Asc ? c < 0 : c > 0;
      }
      return false;
    });
    return rows;
  }

  std::vector<TFact> facts;
  plat::db::MemoryDataSet table{{{"OrderDate", FieldType::ftDate},
                                 {"Region", FieldType::ftString, 20},
                                 {"CustomerID", FieldType::ftInteger},
                                 {"City", FieldType::ftString, 20},
                                 {"Amount", FieldType::ftFloat}}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
};

const std::vector<std::string> cColumns{
    "OrderDate", "#Year_OrderDate", "#Month_OrderDate", "Region", "CustomerID", "City", "Amount"};

TEST(FlatView, ColumnsFollowTheFieldTreeDepthFirstWithNewColumnDefaults) {
  TFlatCube t;
  ASSERT_TRUE(t.cube->Active());
  TplxCubeOrderedRecordSetProvider view(t.cube.get());
  view.SetCube(t.cube.get());
  const TplxCubeDataColumns& columns = view.Columns();
  ASSERT_EQ(columns.Count(), static_cast<std::int32_t>(cColumns.size()));
  for (std::int32_t i = 0; i < columns.Count(); ++i) {
    const TplxCubeDataColumn& c = columns.AbsItems(i);
    EXPECT_EQ(c.Field, t.Field(cColumns[static_cast<std::size_t>(i)])) << cColumns[i];
    EXPECT_TRUE(c.Visible);
    EXPECT_EQ(c.Width, 0);
    EXPECT_EQ(c.SortIndex, -1);
    EXPECT_EQ(c.SortDirection, plsd_Asc);
  }
  // No sort column: every display position is its own row, and no index.
  EXPECT_FALSE(view.HasRecordIndex());
  EXPECT_EQ(view.RecordCount(), 240);
  EXPECT_EQ(view.GetRowIndex(17), 17);
}

TEST(FlatView, SortsLikeABruteForceSortOfTheValues) {
  // Ties keep row order; parts and attributes sort like any column; Null first.
  const TKeys cases[] = {
      {{"Region", plsd_Asc}},
      {{"Region", plsd_Desc}, {"Amount", plsd_Asc}},
      {{"#Year_OrderDate", plsd_Desc}, {"#Month_OrderDate", plsd_Asc}},
      {{"City", plsd_Asc}, {"OrderDate", plsd_Desc}},
      // Keys whose positions take more than 32 bits together.
      {{"City", plsd_Desc},
       {"Region", plsd_Asc},
       {"#Year_OrderDate", plsd_Desc},
       {"#Month_OrderDate", plsd_Asc},
       {"CustomerID", plsd_Asc},
       {"Amount", plsd_Desc},
       {"OrderDate", plsd_Asc}},
  };
  TFlatCube t;
  for (const TKeys& keys : cases) {
    TplxCubeOrderedRecordSetProvider view(t.cube.get());
    view.SetCube(t.cube.get());
    t.SetKeys(view, keys);
    view.Update();
    std::string name;
    for (const auto& [column, direction] : keys)
      name += column + (direction == plsd_Asc ? "+ " : "- ");
    ASSERT_TRUE(view.HasRecordIndex()) << name;
    EXPECT_EQ(view.CubeFieldsInIndex().Count(), static_cast<std::int32_t>(keys.size()));
    EXPECT_EQ(DisplayOrder(view), t.BruteForce(keys)) << name;
  }
}

const char* const cMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

TEST(FlatView, TextsAreTheCaptionsOfTheVisibleColumns) {
  TFlatCube t(40);
  TplxCubeOrderedRecordSetProvider view(t.cube.get());
  view.SetCube(t.cube.get());
  t.Column(view, "OrderDate").Visible = false;
  t.Column(view, "Region").SortIndex = 0;
  view.Update();
  // Visible columns: Year, Month, Region, CustomerID, City, Amount.
  const std::string null = t.Field("Region")->NullStr();
  for (std::int32_t i = 0; i < view.RecordCount(); ++i) {
    const std::int32_t r = view.GetRowIndex(i);
    const TFact& f = t.facts[static_cast<std::size_t>(r)];
    EXPECT_EQ(view.Text(0, r), f.Year ? std::to_string(*f.Year) : null) << r;
    EXPECT_EQ(view.Text(1, r), f.Month ? cMonths[*f.Month - 1] : null) << r;
    EXPECT_EQ(view.Text(2, r), f.Region.value_or(null)) << r;
    EXPECT_EQ(view.Text(3, r), std::to_string(f.Customer)) << r;
    EXPECT_EQ(view.Text(4, r), CityOf(f.Customer).value_or(null)) << r;
  }
  EXPECT_EQ(view.Text(6, 0), "");  // no seventh visible column
  EXPECT_EQ(view.Text(-1, 0), "");
}

TEST(FlatView, HiddenSortColumnsDoNotSortAndRebuildsKeepTheUsersSettings) {
  TFlatCube t;
  TplxCubeOrderedRecordSetProvider view(t.cube.get());
  view.SetCube(t.cube.get());
  t.SetKeys(view, {{"Region", plsd_Asc}});
  t.Column(view, "Region").Visible = false;
  view.Update();
  EXPECT_FALSE(view.HasRecordIndex());
  EXPECT_EQ(view.CubeFieldsInIndex().Count(), 0);
  EXPECT_EQ(view.GetRowIndex(5), 5);

  t.SetKeys(view, {{"CustomerID", plsd_Asc}, {"Amount", plsd_Desc}});
  t.Column(view, "#Month_OrderDate").Visible = false;
  t.cube->DeleteField("OrderDate");  // its parts go with it
  view.SetCube(t.cube.get());
  const TplxCubeDataColumns& columns = view.Columns();
  ASSERT_EQ(columns.Count(), 4);
  EXPECT_FALSE(t.Column(view, "Region").Visible);
  EXPECT_EQ(t.Column(view, "Region").SortIndex, 0);  // kept, though hidden
  EXPECT_EQ(t.Column(view, "CustomerID").SortIndex, 0);
  EXPECT_EQ(t.Column(view, "CustomerID").SortDirection, plsd_Asc);
  EXPECT_EQ(t.Column(view, "Amount").SortIndex, 1);
  EXPECT_EQ(t.Column(view, "Amount").SortDirection, plsd_Desc);
  EXPECT_TRUE(t.Column(view, "City").Visible);
  EXPECT_EQ(view.CubeFieldsInIndex().GetFieldItemIndex(t.Field("Amount")), 1);
  EXPECT_EQ(view.CubeFieldsInIndex().GetFieldItem(t.Field("Region")), nullptr);
  EXPECT_EQ(DisplayOrder(view), t.BruteForce({{"CustomerID", plsd_Asc}, {"Amount", plsd_Desc}}));

  // Back to no keys: the index goes, and a view without a cube has no rows.
  view.Columns().Update(nullptr);
  view.Update();
  EXPECT_FALSE(view.HasRecordIndex());
  EXPECT_EQ(view.Columns().Count(), 0);
  view.SetCube(nullptr);
  EXPECT_EQ(view.RecordCount(), 0);
  EXPECT_EQ(view.Text(0, 0), "");
}

TEST(FlatView, ColumnSetsAndKeyLists) {
  TplxCubeDataColumns columns;
  columns.SetCount(5);
  columns.AbsItems(1).Visible = false;
  for (std::int32_t i = 0; i < 5; ++i) columns.AbsItems(i).Width = 10 * i;
  EXPECT_EQ(columns.VisibleCount(), 4);
  ASSERT_NE(columns.VisItems(2), nullptr);
  EXPECT_EQ(columns.VisItems(2), &columns.AbsItems(3));
  EXPECT_EQ(columns.VisItems(4), nullptr);
  EXPECT_EQ(columns.FieldItems(nullptr), nullptr);
  TplxCubeDataColumns copy;
  copy.Assign(columns);
  copy.SetCount(6);
  EXPECT_EQ(copy.AbsItems(3).Width, 30);
  EXPECT_EQ(copy.AbsItems(5).Width, 0);
  EXPECT_TRUE(copy.AbsItems(5).Visible);
  EXPECT_EQ(copy.AbsItems(5).SortIndex, -1);
  EXPECT_THROW(copy.SetCount(-1), EplError);
  EXPECT_EQ(copy.Count(), 6);

  TplxCubeFieldsInIndex keys;
  keys.SetCount(2);
  EXPECT_EQ(keys.Items(1).CubeField, nullptr);
  EXPECT_EQ(keys.Items(1).SortDirection, plsd_Asc);
  EXPECT_EQ(keys.GetFieldItemIndex(nullptr), -1);
  EXPECT_THROW(keys.SetCount(-3), EplError);
}

// A provider that compares records one pair at a time through the cube's row
// store, as a provider does whose records it cannot name as rows of a store;
// it can be told to fail in the middle of a sort.
class TPairwiseView : public TplxCubeOrderedRecordSetProvider {
 public:
  using TplxCubeOrderedRecordSetProvider::TplxCubeOrderedRecordSetProvider;
  mutable int failAfter = -1;

 protected:
  const TplxSourceHolder* RecordRows() const override { return nullptr; }
  std::int32_t CompareUVIndexes(std::int32_t a, std::int32_t b) const override {
    if (failAfter >= 0 && --failAfter < 0) throw std::runtime_error("comparison failed");
    return TplxCubeOrderedRecordSetProvider::CompareUVIndexes(a, b);
  }
};

TEST(FlatView, ComparingPairwiseGivesTheSameOrderAndAFailedSortKeepsTheOldOne) {
  TFlatCube t;
  TPairwiseView view(t.cube.get());
  view.SetCube(t.cube.get());
  t.SetKeys(view, {{"#Year_OrderDate", plsd_Desc}, {"City", plsd_Asc}});
  view.Update();
  const std::vector<std::int32_t> sorted = DisplayOrder(view);
  EXPECT_EQ(sorted, t.BruteForce({{"#Year_OrderDate", plsd_Desc}, {"City", plsd_Asc}}));

  t.Column(view, "#Year_OrderDate").SortIndex = -1;
  t.Column(view, "Region").SortIndex = 0;
  view.failAfter = 100;
  EXPECT_THROW(view.Update(), std::runtime_error);
  EXPECT_TRUE(view.HasRecordIndex());
  EXPECT_EQ(DisplayOrder(view), sorted);
  EXPECT_EQ(view.CubeFieldsInIndex().GetFieldItemIndex(t.Field("#Year_OrderDate")), 0);
  EXPECT_EQ(view.CubeFieldsInIndex().GetFieldItem(t.Field("Region")), nullptr);
}

}  // namespace
