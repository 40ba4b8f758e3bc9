/*
 * Turns a set of change kinds into the one change type an alert carries. Three tables hold a row
 * of kinds per type, and the row index is the type's number, so table and enumeration must keep
 * the same order. Cube and slice sets share TypeOfChanges; filter sets have their own rule, where
 * a redraw kind gives way to another match. A set that fits no single type gives type 0.
 */
#include "engine/cube/base/alerts.h"

#include <cstddef>

// The extern declaration in the header gives this const array external linkage. An empty row meets
// nothing, so ccht_Nothing never comes out of the lookup.
const TplxChangesInCube ChangesInCubeChangeType[7] = {
    {chc_AfterOpen, chc_AfterClose, chc_FieldsList},                 // ccht_All
    {chc_AddedFields, chc_DeletedField, chc_ChangedSplits},          // ccht_FieldList
    {chc_GroupsChanged},                                             // ccht_Field
    {chc_Caption},                                                   // ccht_NeedRedraw
    {chc_AddedOneSplit, chc_DeletingOneSplit, chc_DeletedOneSplit},  // ccht_OneSplit
    {chc_AppendedData},                                              // ccht_ChangesInData
    {},                                                              // ccht_Nothing
};

const TplxChangesInFilters ChangesInFiltersChangeType[4] = {
    {chf_SetCube, chf_Changed},                       // plht_All
    {chf_ActivedFilterChanged, chf_ResetAllFilters},  // plht_EnabledItems
    {chf_NonActivedFilterChanged},                    // plht_DisabledItems
    {chf_UVFilterTypeChanged, chf_Captions},          // plht_NeedRedraw
};

namespace {

constexpr TplxChangesInSlice SliceRegionKinds() {
  TplxChangesInSlice s;
  // The walk goes by number, so a kind inserted between the two ends becomes a region kind unless
  // excluded below.
  for (int k = chs_ChangeAxis; k <= chs_YAxisType; ++k)
    s.Include(static_cast<TplxChangeInSlice>(k));
  s.Exclude(chs_ExpandXGroup);
  s.Exclude(chs_ExpandYGroup);
  return s;
}

// Row 0 is the all-type: it wins when met, when two other rows are met, and
// when no row is met at all.
template <class TSet, std::size_t N>
int TypeOfChanges(const TSet (&ARows)[N], TSet AChanges) {
  if (AChanges.Meets(ARows[0])) return 0;
  int found = 0;
  for (std::size_t i = 1; i < N; ++i) {
    if (!AChanges.Meets(ARows[i])) continue;
    // Example: chc_Caption with chc_AppendedData meets rows 3 and 5 and gives 0; chc_AddedFields
    // with chc_DeletedField meets row 1 only and gives 1.
    if (found != 0) return 0;
    found = static_cast<int>(i);
  }
  return found;
}

}  // namespace

const TplxChangesInSlice ChangesInSliceChangeType[4] = {
    {chs_SetCube, chs_SetFilterManager, chs_CubeChanged, chs_FilterManagerChanged, chs_Load},
    {chs_DefaultColWidth, chs_DefaultRowHeight},
    SliceRegionKinds(),
    {},
};

TplxCubeChangeType CubeChangeTypeOfChanges(TplxChangesInCube AChanges) {
  return static_cast<TplxCubeChangeType>(TypeOfChanges(ChangesInCubeChangeType, AChanges));
}

TplxSliceChangeType SliceChangeTypeOfChanges(TplxChangesInSlice AChanges) {
  return static_cast<TplxSliceChangeType>(TypeOfChanges(ChangesInSliceChangeType, AChanges));
}

TplxFiltersChangeType FiltersChangeTypeOfChanges(TplxChangesInFilters AChanges) {
  const auto& rows = ChangesInFiltersChangeType;
  if (AChanges.Meets(rows[plht_All])) return plht_All;
  // The redraw row only counts when nothing else matched.
  TplxFiltersChangeType found = plht_All;
  bool matched = false;
  for (int i = plht_EnabledItems; i <= plht_DisabledItems; ++i) {
    if (!AChanges.Meets(rows[i])) continue;
    if (matched) return plht_All;
    matched = true;
    found = static_cast<TplxFiltersChangeType>(i);
  }
  if (matched) return found;
  // Example: chf_Captions alone gives plht_NeedRedraw, but together with chf_ActivedFilterChanged
  // the function has already returned plht_EnabledItems.
  return AChanges.Meets(rows[plht_NeedRedraw]) ? plht_NeedRedraw : plht_All;
}
