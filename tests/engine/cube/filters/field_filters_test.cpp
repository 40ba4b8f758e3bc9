/*
 * Exercises value filtering over small cubes whose rows and dictionaries are known, so each
 * expected count can be worked out by hand. A field filter holds one include or exclude flag per
 * dictionary value; the manager turns those flags into a verdict per row and then alerts its
 * listeners, which the slice records in Heard. The fixtures attach the cube first, then the slice,
 * and then empty Heard, so a test sees just the alerts it causes. The first fixture covers one
 * flat field, the second two fields with a part under one of them.
 */
#include "engine/cube/filters/field_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/ranges.h"
#include "engine/cube/filters/filter_manager.h"
#include "tests/engine/cube/filter_fixture.h"

namespace {

using namespace filter_test;

// The number in the text equals the dictionary index: Texts(3, "b") gives b0, b1, b2, so a value's
// text tells which bit it owns.
std::vector<plat::Variant> Texts(int n, const char* prefix = "v") {
  std::vector<plat::Variant> out;
  for (int i = 0; i < n; ++i) out.emplace_back(std::string(prefix) + std::to_string(i));
  return out;
}

// One field "Colour" of 10 values; row i holds value i.
struct ValueFilter : ::testing::Test {
  // The order matters: Items(0) in FF() needs the filters that SetCube builds, and clearing Heard
  // last drops whatever arrived during the set-up.
  void SetUp() override {
    Field = Cube->AddField("Colour", plvtString, Texts(10));
    for (int i = 0; i < 10; ++i) Cube->AddRow({i});
    Manager->SetCube(Cube.get());
    Slice->Listen(Manager.get());
    Slice->Heard.clear();
  }
  TplxCubeFieldFilter& FF() { return *Manager->GetUVFilter()->CubeFieldFilters().Items(0); }
  // Reads the bitmap value by value through Filter, so it shows what the field filter lets through
  // and not what happened to the rows.
  std::set<int> Included() {
    std::set<int> s;
    for (int i = 0; i < FF().UVCount(); ++i)
      if (FF().Filter(i)) s.insert(i);
    return s;
  }

  // Members are destroyed in reverse order: the slice goes before the manager it listens to, and
  // the manager before its cube.
  TplxOwned<FxCube> Cube = plxCreate<FxCube>();
  TplxOwned<TplxFilterManager> Manager = plxCreate<TplxFilterManager>(nullptr);
  TplxOwned<FxSlice> Slice = plxCreate<FxSlice>();
  FxField* Field = nullptr;
};

// One row of the table test. Setup brings the filter into a starting state, and its alerts are
// thrown away; Op is the step being measured. Type and Kinds are compared when Alerts is 1, so
// cases expecting no alert leave them at their defaults.
struct OpCase {
  const char* Name;
  std::function<void(TplxCubeFieldFilter&)> Setup;
  std::function<void(TplxCubeFieldFilter&)> Op;
  std::set<int> Included;
  std::int32_t FilteredRows;
  int Alerts;
  TplxFiltersChangeType Type = plht_All;
  TplxChangesInFilters Kinds = {};
};

TEST_F(ValueFilter, BitmapOperations) {
  const auto none = [](TplxCubeFieldFilter&) {};
  const std::set<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const TplxChangesInFilters active = {chf_ActivedFilterChanged};
  const TplxChangesInFilters typeChanged = {chf_UVFilterTypeChanged};
  const std::vector<OpCase> cases = {
      {"exclude one",
       none,
       [](auto& f) { f.SetFilter(3, false); },
       {0, 1, 2, 4, 5, 6, 7, 8, 9},
       1,
       1,
       plht_EnabledItems,
       active},
      {"exclude the excluded again",
       [](auto& f) { f.SetFilter(3, false); },
       [](auto& f) { f.SetFilter(3, false); },
       {0, 1, 2, 4, 5, 6, 7, 8, 9},
       1,
       0},
      {"include the included", none, [](auto& f) { f.SetFilter(3, true); }, all, 0, 0},
      {"include the last excluded", [](auto& f) { f.SetFilter(3, false); },
       [](auto& f) { f.SetFilter(3, true); }, all, 0, 1, plht_EnabledItems, active},
      {"inverse of three",
       [](auto& f) {
         // Excluding 0, 1 and 2 leaves seven values included; the inverse includes just those
         // three, so the other seven rows are rejected.
         for (int i : {0, 1, 2}) f.SetFilter(i, false);
       },
       [](auto& f) { f.InverseFilter(); },
       {0, 1, 2},
       7,
       1,
       plht_EnabledItems,
       active},
      {"inverse of all", [](auto& f) { f.SetNoneFilter(); }, [](auto& f) { f.InverseFilter(); },
       all, 0, 1, plht_EnabledItems, active},
      {"none", none, [](auto& f) { f.SetNoneFilter(); }, {}, 10, 1, plht_EnabledItems, active},
      {"all", [](auto& f) { f.SetFilter(1, false); }, [](auto& f) { f.SetAllFilter(); }, all, 0, 1,
       plht_EnabledItems, active},
      {"ranges in one change",
       none,
       [](auto& f) {
         // Among v0 to v9 just v5 contains "5", so nine values are excluded in one call. The case
         // expects a single alert for that, not nine.
         TplxRanges r;
         TplxRange* c = r.Add();
         c->SetCompareObject(rcoText);
         c->SetTextCondition(rtcContains);
         c->SetText("5");
         f.SetRangeFilter(r);
       },
       {5},
       9,
       1,
       plht_EnabledItems,
       active},
      {"to single with 0 and 1 excluded",
       [](auto& f) {
         // With 0 and 1 excluded, value 2 is the first one still included, and it becomes the
         // single value. The rows of the other nine values are rejected.
         f.SetFilter(0, false);
         f.SetFilter(1, false);
       },
       [](auto& f) { f.SetUVFilterType(uvft_Single); },
       {2},
       9,
       1,
       plht_NeedRedraw,
       typeChanged},
      {"back to set mode", [](auto& f) { f.SetUVFilterType(uvft_Single); },
       [](auto& f) { f.SetUVFilterType(uvft_Set); }, all, 0, 1, plht_NeedRedraw, typeChanged},
      {"to mode none", none, [](auto& f) { f.SetUVFilterType(uvft_None); }, all, 0, 0},
      {"single index in set mode",
       none,
       [](auto& f) { f.SetUVSingleIndex(5); },
       {5},
       9,
       1,
       plht_EnabledItems,
       active},
      {"single mode picks another",
       [](auto& f) { f.SetUVFilterType(uvft_Single); },
       [](auto& f) { f.SetFilter(4, true); },
       {4},
       9,
       1,
       plht_EnabledItems,
       active},
      {"single mode cannot exclude",
       [](auto& f) { f.SetUVFilterType(uvft_Single); },
       [](auto& f) {
         // Single mode must keep exactly one value, here value 0 since nothing was excluded before
         // the switch. None of these four calls may change it, and none may send an alert.
         f.SetFilter(0, false);
         f.SetNoneFilter();
         f.InverseFilter();
         f.SetAllFilter();
       },
       {0},
       9,
       0},
      {"index outside the dictionary", none,
       [](auto& f) {
         // Valid indexes run from 0 to 9, so 10 is one past the end and -1 lies before the start.
         // Both are ignored without an exception or an alert.
         f.SetFilter(10, false);
         f.SetFilter(-1, false);
         f.SetUVSingleIndex(10);
       },
       all, 0, 0},
      {"by value",
       none,
       [](auto& f) {
         // The value is looked up in the dictionary: v7 has index 7 and is excluded, while a text
         // that is not there changes nothing. Two calls therefore give one alert.
         f.SetFilterByValue(plat::Variant("v7"), false);
         f.SetFilterByValue(plat::Variant("nope"), false);
       },
       {0, 1, 2, 3, 4, 5, 6, 8, 9},
       1,
       1,
       plht_EnabledItems,
       active},
  };
  // The cases share one fixture, so each starts by undoing what the one before it left behind.
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set mode has to come back before the reset, because a reset leaves single mode and its one
    // value in place.
    FF().SetUVFilterType(uvft_Set);
    Manager->ResetAllFilters();
    c.Setup(FF());
    // Drops the alerts of the reset and of Setup, so that the count below belongs to Op alone.
    Slice->Heard.clear();
    c.Op(FF());
    EXPECT_EQ(Included(), c.Included);
    EXPECT_EQ(Manager->FilterRecCount(), c.FilteredRows);
    EXPECT_EQ(Manager->GoodRecCount(), 10 - c.FilteredRows);
    // An ASSERT, since Heard[0] is read below and must exist; a wrong count ends the whole test at
    // this case.
    ASSERT_EQ(static_cast<int>(Slice->Heard.size()), c.Alerts);
    if (c.Alerts == 1) {
      EXPECT_EQ(Slice->Heard[0].FiltersType, c.Type);
      EXPECT_EQ(Slice->Heard[0].FiltersChanges, c.Kinds);
      // The rows were recalculated before the alert went out.
      EXPECT_EQ(Slice->Heard[0].FilterRecCount, c.FilteredRows);
    }
    // Single mode counts as filtering by its type alone; in set mode at least one of the ten
    // values has to be excluded.
    const bool filtered = FF().UVFilterType() == uvft_Single || c.Included.size() < 10;
    EXPECT_EQ(Manager->GetUVFilter()->HasFilteredValues(), filtered);
    EXPECT_EQ(FF().CountFilteredFields(), filtered ? 1 : 0);
  }
}

// Switching the value filter off keeps its bitmap but takes it out of the row verdict. Later edits
// are still announced, under the kind for inactive filters, and leave the rows alone.
TEST_F(ValueFilter, InactiveValueFilterAlertsWithoutRecalculating) {
  FF().SetFilter(2, false);
  ASSERT_EQ(Manager->FilterRecCount(), 1);
  Slice->Heard.clear();
  Manager->GetUVFilter()->SetActive(false);
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Slice->Heard[0].FiltersChanges, TplxChangesInFilters{chf_Changed});
  EXPECT_EQ(Manager->FilterRecCount(), 0);
  // With no row rejected, the position among the good rows is the row number itself.
  for (int r = 0; r < 10; ++r) EXPECT_EQ(Manager->GetGoodIndex(r), r);

  Slice->Heard.clear();
  FF().SetFilter(3, false);
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Slice->Heard[0].FiltersType, plht_DisabledItems);
  EXPECT_EQ(Slice->Heard[0].FiltersChanges, TplxChangesInFilters{chf_NonActivedFilterChanged});
  EXPECT_EQ(Manager->FilterRecCount(), 0);
  // Excluding a value in an inactive filter must not build row maps, as no row can be rejected by
  // it.
  EXPECT_FALSE(Manager->HasRowMaps());
}

// A field transaction holds back alerts until it ends. Beginning saves the bitmap, rolling back
// restores it, and ending returns whether there was something to commit.
TEST_F(ValueFilter, FieldTransactionRollsBackAndRefusesASecondBegin) {
  // Eight values: the bitmap is exactly one byte, and so is its saved copy.
  Field->Values = Texts(8);
  // Values was replaced directly on the field, so this alert is what makes the manager take up the
  // dictionary of eight.
  Cube->Send(ccht_All, {chc_AfterOpen});
  FF().SetFilter(7, false);
  Slice->Heard.clear();

  FF().BeginUpdateField();
  EXPECT_THROW(FF().BeginUpdateField(), EplError);
  // A transaction of the whole manager is refused as well while one of its fields has its own
  // open.
  EXPECT_THROW(Manager->BeginUpdate(), EplError);
  // The edits touch both ends of the byte: bit 7 is set again and bits 0 and 1 are cleared. The
  // roll-back must bring back all three.
  FF().SetFilter(7, true);
  FF().SetFilter(0, false);
  FF().SetFilter(1, false);
  EXPECT_TRUE(Slice->Heard.empty());
  FF().RollBackField();
  EXPECT_TRUE(Slice->Heard.empty()) << "a roll-back with nothing left to report sends nothing";
  EXPECT_EQ(Included(), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(FF().FilteredValuesCount(), 1);
  EXPECT_EQ(Manager->FilterRecCount(), 1);
  // The roll-back already closed the transaction, so there is nothing to end and the result is
  // false.
  EXPECT_FALSE(FF().EndUpdateField());

  FF().BeginUpdateField();
  FF().SetFilter(0, false);
  FF().SetFilter(1, false);
  EXPECT_TRUE(FF().EndUpdateField());
  ASSERT_EQ(Slice->Heard.size(), 1u);
  // Value 7 was still excluded from before, and 0 and 1 join it: three rows rejected.
  EXPECT_EQ(Manager->FilterRecCount(), 3);
}

// The same rules at the level of the manager: no second begin, one alert for all edits at the end,
// and silence after a roll-back.
TEST_F(ValueFilter, ManagerTransaction) {
  Manager->BeginUpdate();
  EXPECT_THROW(Manager->BeginUpdate(), EplError);
  FF().SetFilter(1, false);
  FF().SetFilter(2, false);
  EXPECT_TRUE(Slice->Heard.empty());
  Manager->EndUpdate();
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Manager->FilterRecCount(), 2);

  Slice->Heard.clear();
  Manager->BeginUpdate();
  // Including everything and then excluding 9 would leave one rejected row. The roll-back returns
  // to 1 and 2 excluded, so two rows stay rejected.
  FF().SetAllFilter();
  FF().SetFilter(9, false);
  Manager->RollBack();
  EXPECT_TRUE(Slice->Heard.empty());
  EXPECT_EQ(Included(), (std::set<int>{0, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Manager->GetUVFilter()->CountFilteredFields(), 1);
  EXPECT_EQ(Manager->FilterRecCount(), 2);
  EXPECT_FALSE(Manager->Updating());
}

// Two fields, with a part under the first: every combination of values.
struct ValueFilterTree : ::testing::Test {
  // The part maps A's values to years: 10 and 11 belong to 2000 (index 0), 12 to 2001 (index 1).
  // Rows are added with a outermost, so row r holds A value r / 3 and B value r % 3.
  void SetUp() override {
    A = Cube->AddField("A", plvtOrdinal, {plat::Variant(10), plat::Variant(11), plat::Variant(12)});
    Part = A->AddSub("#Year_A", ffk_DatePathField, {plat::Variant(2000), plat::Variant(2001)},
                     {0, 0, 1});
    B = Cube->AddField("B", plvtString, Texts(3, "b"));
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) Cube->AddRow({a, b});
    Manager->SetCube(Cube.get());
    Slice->Listen(Manager.get());
    Slice->Heard.clear();
  }
  TplxUVFilter& UV() { return *Manager->GetUVFilter(); }
  // The filter is looked up at each call rather than kept, so the accessors stay usable after the
  // tree of filters has been rebuilt.
  TplxCubeFieldFilter& FA() { return *UV().CubeFieldFilter(H(A)); }
  TplxCubeFieldFilter& FB() { return *UV().CubeFieldFilter(H(B)); }
  TplxCubeFieldFilter& FPart() { return *UV().CubeFieldFilter(H(Part)); }

  TplxOwned<FxCube> Cube = plxCreate<FxCube>();
  TplxOwned<TplxFilterManager> Manager = plxCreate<TplxFilterManager>(nullptr);
  TplxOwned<FxSlice> Slice = plxCreate<FxSlice>();
  FxField* A = nullptr;
  FxField* Part = nullptr;
  FxField* B = nullptr;
};

// A's own bitmap stays full (FilteredValuesCount is 0), yet A counts as a filtered field because
// its part excludes a value. Value 12 fills rows 6, 7 and 8, the rows where r / 3 is 2.
TEST_F(ValueFilterTree, PartFilterRejectsRowsItsMasterLetsThrough) {
  FPart().SetFilter(1, false);  // year 2001: value 12 of A
  EXPECT_EQ(FA().CountFilteredFields(), 1);
  EXPECT_EQ(FA().FilteredValuesCount(), 0);
  EXPECT_EQ(UV().CountFilteredFields(), 1);
  EXPECT_EQ(Manager->FilterRecCount(), 3);
  for (int r = 0; r < 9; ++r) EXPECT_EQ(Manager->GetRecFilter(r), r / 3 == 2) << r;
  EXPECT_EQ(UV().FilterRecCount(), 3);
}

// A value is available when some row holding it is rejected by no other filter; its own filter
// does not count against it.
TEST_F(ValueFilterTree, AvailabilityOfTwoFilteredFields) {
  // (10, b0) fails A and B, (11, b2) fails only A, (12, b1) passes.
  Cube->Rows = {{0, 0}, {1, 2}, {2, 1}};
  Cube->Send(ccht_ChangesInData, {chc_AppendedData});
  FA().SetFilter(0, false);
  FA().SetFilter(1, false);
  FB().SetFilter(0, false);
  ASSERT_EQ(Manager->FilterRecCount(), 2);
  const auto available = [](TplxCubeFieldFilter& f) {
    std::set<int> s;
    for (int i = 0; i < f.UVCount(); ++i)
      if (f.Available(i)) s.insert(i);
    return s;
  };
  // A row rejected only by A makes its A value available and no B value.
  EXPECT_EQ(available(FA()), (std::set<int>{1, 2}));
  EXPECT_EQ(available(FB()), (std::set<int>{1}));
  // Year 2000 occurs in the first two rows, and A rejects both. A is another filter from the
  // part's point of view, so just 2001 stays available.
  EXPECT_EQ(available(FPart()), (std::set<int>{1}));
  EXPECT_EQ(FA().UVAvailableCount(), 2);
  EXPECT_EQ(FB().UVAvailableCount(), 1);
}

// Brute force: a value of a bitmap is available when some row holding it
// passes every other bitmap; the verdict of a row is that it passes all.
TEST_F(ValueFilterTree, AvailabilityMatchesTheOracle) {
  // A fixed seed gives the same 60 rounds on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  std::vector<TplxCubeFieldFilter*> filters = {&FA(), &FPart(), &FB()};
  std::vector<FxField*> fields = {A, Part, B};
  for (int round = 0; round < 60; ++round) {
    Manager->BeginUpdate();
    // Each value is excluded when the number divides by 3, about one time in three. The
    // transaction makes a round one change instead of eight.
    for (TplxCubeFieldFilter* f : filters)
      for (int i = 0; i < f->UVCount(); ++i) f->SetFilter(i, rng() % 3 != 0);
    Manager->EndUpdate();
    // Tests row r against the filters, leaving out the one at index except. With 99 none is left
    // out, which gives the full verdict of the row.
    const auto passes = [&](int r, std::size_t except) {
      for (std::size_t k = 0; k < filters.size(); ++k)
        if (k != except && !filters[k]->Filter(Cube->UniqueValueIndex(r, H(fields[k]))))
          return false;
      return true;
    };
    for (int r = 0; r < 9; ++r) EXPECT_EQ(Manager->GetRecFilter(r), !passes(r, 99)) << r;
    for (std::size_t k = 0; k < filters.size(); ++k) {
      // If year 2001 were the only exclusion, leaving out A's filter would still reject rows 6 to
      // 8 through the part, so the expected set for A would be {0, 1}.
      std::set<int> expected;
      for (int r = 0; r < 9; ++r)
        if (passes(r, k)) expected.insert(Cube->UniqueValueIndex(r, H(fields[k])));
      // When a round excludes nothing, every value must be reported available, and the count is
      // not compared.
      const bool anyFilter = UV().HasFilteredValues();
      for (int i = 0; i < filters[k]->UVCount(); ++i)
        EXPECT_EQ(filters[k]->Available(i), !anyFilter || expected.count(i) != 0)
            << "round " << round << " field " << k << " value " << i;
      if (anyFilter) {
        EXPECT_EQ(filters[k]->UVAvailableCount(), static_cast<std::int32_t>(expected.size()));
      }
    }
  }
}

TEST_F(ValueFilterTree, AvailabilitySwitch) {
  FA().SetFilter(0, false);
  FB().SetFilter(0, false);
  Manager->SetOnlyAvailableSupport(false);
  EXPECT_TRUE(FA().Available(1));
  EXPECT_EQ(FA().UVAvailableCount(), 3);
  // Three rows hold A value 0 and three hold B value 0, with one row in both: 3 + 3 - 1 = 5.
  // Switching availability off leaves the verdict of the rows alone.
  EXPECT_EQ(Manager->FilterRecCount(), 5);
  FA().SetFilter(1, false);
  FA().SetFilter(2, false);
  Slice->Heard.clear();
  // Switching it on again brings availability up to date for edits made meanwhile, without an
  // alert, since no filter changed.
  Manager->SetOnlyAvailableSupport(true);
  EXPECT_TRUE(Slice->Heard.empty());
  // Every A value is excluded: B's values occur only in rows A rejects.
  EXPECT_FALSE(FB().Available(1));
  EXPECT_EQ(FB().UVAvailableCount(), 0);
  EXPECT_TRUE(FA().Available(1)) << "(11, b1) fails only A";
  EXPECT_FALSE(FA().Available(3)) << "outside the dictionary";
}

// The field filters mirror the cube's fields and parts. Adding or removing one must move the
// matching filter, keep the exclusions of the others, and recalculate rows when a filter with
// exclusions disappears.
TEST_F(ValueFilterTree, TreeFollowsTheCubesFieldList) {
  FPart().SetFilter(0, false);
  FB().SetFilter(1, false);
  ASSERT_EQ(UV().CountFilteredFields(), 2);
  Slice->Heard.clear();

  // A part added to A, then the part removed again.
  auto* quarter =
      A->AddSub("#Quarter_A", ffk_DatePathField, {plat::Variant(1), plat::Variant(2)}, {0, 1, 1});
  Cube->SendSplits(ccht_OneSplit, {chc_AddedOneSplit}, 0, A, 1);
  ASSERT_EQ(FA().CubeFieldFilters().Count(), 2);
  EXPECT_EQ(UV().CubeFieldFilter(H(quarter)), FA().CubeFieldFilters().Items(1));
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Slice->Heard[0].AlertType, at_Cube) << "passed on as it came";

  // This alert announces a removal that is still to come, so both filters must remain; the next
  // one, sent after the erase, drops the filter.
  Cube->SendSplits(ccht_OneSplit, {chc_DeletingOneSplit}, 0, A, 0);
  EXPECT_EQ(FA().CubeFieldFilters().Count(), 2);
  A->Subs.erase(A->Subs.begin());
  Cube->SendSplits(ccht_OneSplit, {chc_DeletedOneSplit}, 0, A, 0);
  EXPECT_EQ(FA().CubeFieldFilters().Count(), 1);
  EXPECT_EQ(FA().CountFilteredFields(), 0);
  EXPECT_EQ(UV().CountFilteredFields(), 1);
  EXPECT_EQ(Manager->FilterRecCount(), 3) << "rows the removed part excluded pass again";

  // Parts replaced: a split alert of the field-list kind rebuilds A's sub-filters.
  A->Subs.clear();
  Slice->Heard.clear();
  Cube->SendSplits(ccht_FieldList, {chc_ChangedSplits}, 0, A, -1);
  EXPECT_EQ(FA().CubeFieldFilters().Count(), 0);
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Slice->Heard[0].AlertType, at_Filters);
  EXPECT_EQ(Slice->Heard[0].FiltersChanges, TplxChangesInFilters{chf_Changed});

  // A split alert of another kind is neither handled nor passed on.
  Slice->Heard.clear();
  Cube->SendSplits(ccht_All, {}, -1, nullptr, -1);
  EXPECT_TRUE(Slice->Heard.empty());
  EXPECT_EQ(UV().CountFilteredFields(), 1);

  // A field added, then field B deleted.
  Cube->AddField("C", plvtString, Texts(1, "c"));
  // A row holds one index per top-level field, so each row needs a 0 for the only value of C.
  for (auto& row : Cube->Rows) row.push_back(0);
  Cube->Send(ccht_FieldList, {chc_AddedFields}, -1);
  EXPECT_EQ(UV().CubeFieldFilters().Count(), 3);
  EXPECT_EQ(Manager->FieldCount(), 3);
  // The alert names position 1, the place of B, while B is still in the list. Its excluded value
  // goes with it, and no row stays rejected.
  Cube->Send(ccht_FieldList, {chc_DeletedField}, 1);
  Cube->Fields.erase(Cube->Fields.begin() + 1);
  EXPECT_EQ(UV().CubeFieldFilters().Count(), 2);
  EXPECT_EQ(UV().CountFilteredFields(), 0);
  EXPECT_FALSE(UV().HasFilteredValues());
  EXPECT_EQ(Manager->FilterRecCount(), 0);
}

}  // namespace
