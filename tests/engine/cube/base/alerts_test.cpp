/*
 * Checks how a set of change kinds is reduced to the one type an alert carries, separately for
 * cubes, filters and slices. Three table tests run their sets through the matching reduction
 * function, and in each the empty set gives the All type, the widest answer. The remaining tests
 * cover the bit sets these functions read and the values the alert constructors fill in.
 */
#include "engine/cube/base/alerts.h"

#include <gtest/gtest.h>

namespace {

struct CubeCase {
  TplxChangesInCube changes;
  TplxCubeChangeType expected;
};

TEST(ChangeTypeOfChanges, CubeKinds) {
  // A narrow type survives only while the kinds agree on it: chc_GroupsChanged alone gives
  // ccht_Field and chc_Caption alone ccht_NeedRedraw, but the two together give ccht_All.
  // chc_BeforeClose beside chc_Caption does not widen the result.
  const CubeCase cases[] = {
      {{}, ccht_All},
      {{chc_BeforeOpen}, ccht_All},
      {{chc_AfterOpen}, ccht_All},
      {{chc_AfterClose, chc_Caption}, ccht_All},
      {{chc_AddedOneSplit}, ccht_OneSplit},
      {{chc_AddedOneSplit, chc_DeletedOneSplit}, ccht_OneSplit},
      {{chc_AddedFields, chc_ChangedSplits}, ccht_FieldList},
      {{chc_GroupsChanged}, ccht_Field},
      {{chc_Caption}, ccht_NeedRedraw},
      {{chc_Caption, chc_BeforeClose}, ccht_NeedRedraw},
      {{chc_GroupsChanged, chc_Caption}, ccht_All},
      {{chc_AppendedData}, ccht_ChangesInData},
      {{chc_AppendedData, chc_Caption}, ccht_All},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CubeChangeTypeOfChanges(c.changes), c.expected) << c.changes.Bits();
}

struct FiltersCase {
  TplxChangesInFilters changes;
  TplxFiltersChangeType expected;
};

TEST(ChangeTypeOfChanges, FilterKinds) {
  // Changes to active and non-active filters each have their own type, and together they fall back
  // to plht_All. Captions give way to an active filter change, so that pair is still
  // plht_EnabledItems.
  const FiltersCase cases[] = {
      {{}, plht_All},
      {{chf_SetCube}, plht_All},
      {{chf_Changed, chf_Captions}, plht_All},
      {{chf_ActivedFilterChanged}, plht_EnabledItems},
      {{chf_ResetAllFilters}, plht_EnabledItems},
      {{chf_ActivedFilterChanged, chf_Captions}, plht_EnabledItems},
      {{chf_NonActivedFilterChanged}, plht_DisabledItems},
      {{chf_UVFilterTypeChanged, chf_NonActivedFilterChanged}, plht_DisabledItems},
      {{chf_Captions}, plht_NeedRedraw},
      {{chf_Captions, chf_UVFilterTypeChanged}, plht_NeedRedraw},
      {{chf_ActivedFilterChanged, chf_NonActivedFilterChanged}, plht_All},
      {{chf_ResetAllFilters, chf_NonActivedFilterChanged}, plht_All},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FiltersChangeTypeOfChanges(c.changes), c.expected) << int(c.changes.Bits());
}

struct SliceCase {
  TplxChangesInSlice changes;
  TplxSliceChangeType expected;
};

TEST(ChangeTypeOfChanges, SliceKinds) {
  // The sizing kinds are not symmetric: chs_FiltersChanged alone gives scht_All, yet beside both
  // default sizes the result is scht_Size, while chs_XAxis with chs_DefaultRowHeight gives
  // scht_All.
  const SliceCase cases[] = {
      {{}, scht_All},
      {{chs_None}, scht_All},
      {{chs_FiltersChanged}, scht_All},
      {{chs_ExpandXGroup, chs_ExpandYGroup}, scht_All},
      {{chs_TopNChanged}, scht_All},
      {{chs_Load}, scht_All},
      {{chs_SetCube, chs_ColWidth}, scht_All},
      {{chs_DefaultColWidth}, scht_Size},
      {{chs_DefaultColWidth, chs_DefaultRowHeight, chs_FiltersChanged}, scht_Size},
      {{chs_ChangeAxis}, scht_Region},
      {{chs_YAxisType, chs_ExpandXGroup}, scht_Region},
      {{chs_XAxis, chs_DefaultRowHeight}, scht_All},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SliceChangeTypeOfChanges(c.changes), c.expected) << c.changes.Bits();
}

TEST(ChangeKinds, SetBitsFollowOrdinals) {
  TplxChangesInSlice s{chs_DefaultRowHeight, chs_None};
  // One of these kinds has ordinal 40, so the set needs more than 32 bits, and the 1 must be
  // widened before the shift.
  EXPECT_EQ(s.Bits(), (std::uint64_t{1} << 40) | 1u);
  s.Exclude(chs_None);
  EXPECT_TRUE(s.Contains(chs_DefaultRowHeight));
  EXPECT_FALSE(s.Contains(chs_None));
  EXPECT_EQ((TplxChangesInCube{chc_Caption} | TplxChangesInCube{chc_BeforeOpen}).Bits(), 0x2001);
  EXPECT_EQ(TplxChangesInCube({chc_Caption, chc_AfterOpen}) - TplxChangesInCube{chc_Caption},
            TplxChangesInCube{chc_AfterOpen});
}

TEST(ChangeAlert, ConstructorsFillDefaults) {
  const TplxCubeChangeAlert cube(ccht_NeedRedraw, {chc_Caption});
  EXPECT_EQ(cube.AlertType(), at_Cube);
  EXPECT_EQ(cube.FieldIndex(), 0);
  const TplxFiltersChangeAlert filters(plht_All, {chf_Changed});
  EXPECT_EQ(filters.AlertType(), at_Filters);
  EXPECT_EQ(filters.FilterIndex(), -1);
  // A splits alert reports at_Cube too, so AlertType() alone does not tell it from a plain cube
  // alert.
  const TplxCubeSplitsChangeAlert splits(ccht_OneSplit, {chc_AddedOneSplit}, 3, nullptr, 2);
  EXPECT_EQ(splits.AlertType(), at_Cube);
  EXPECT_EQ(splits.FieldIndex(), 3);
  EXPECT_EQ(splits.SplitFieldIndex(), 2);
  const TplxSliceChangeAlert slice(scht_Region, {chs_ChangeAxis}, {rf_CapXAx, rf_CapFacts});
  EXPECT_EQ(slice.AlertType(), at_Slice);
  EXPECT_TRUE(slice.Regions().Contains(rf_CapFacts));
}

}  // namespace
