/*
 * Describes what changed in a cube, a filter manager or a slice, in a form that listeners can
 * receive through one base class. A sender collects kinds in a set, may reduce the set to a change
 * type with the functions here, and builds the alert from both. The alert's constructor fixes the
 * tag that tells a receiver which family it holds. The alerts have no setters, so a receiver reads
 * the values the sender passed in.
 */
#pragma once
// Change kinds, the alerts that carry them from a component to its listeners,
// and the rules that turn a set of kinds into one change type.

#include <cstdint>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/types.h"

class TplxCubeField;

PLX_ENUM(TplxAlertType, std::uint8_t, at_Cube, at_Filters, at_Slice);

// A kind's number is its bit in the set, so moving a kind changes what Bits returns for it.
PLX_ENUM(TplxChangeInCube, std::uint8_t, chc_BeforeOpen, chc_AfterOpen, chc_BeforeClose,
         chc_AfterClose, chc_FieldsList, chc_AddedFields, chc_DeletedField, chc_GroupsChanged,
         chc_ChangedSplits, chc_AddedOneSplit, chc_DeletingOneSplit, chc_DeletedOneSplit,
         chc_AppendedData, chc_Caption);
using TplxChangesInCube = plxSet<TplxChangeInCube>;

// The number of a type is its row in ChangesInCubeChangeType, so a new type needs a row at the
// same place.
PLX_ENUM(TplxCubeChangeType, std::uint8_t, ccht_All, ccht_FieldList, ccht_Field, ccht_NeedRedraw,
         ccht_OneSplit, ccht_ChangesInData, ccht_Nothing);

PLX_ENUM(TplxChangeInFilters, std::uint8_t, chf_SetCube, chf_Changed, chf_ActivedFilterChanged,
         chf_NonActivedFilterChanged, chf_UVFilterTypeChanged, chf_Captions, chf_ResetAllFilters);
using TplxChangesInFilters = plxSet<TplxChangeInFilters>;

PLX_ENUM(TplxFiltersChangeType, std::uint8_t, plht_All, plht_EnabledItems, plht_DisabledItems,
         plht_NeedRedraw);

// Order matters: the kinds from chs_ChangeAxis to chs_YAxisType form the range from which the
// scht_Region row is built. The last kind has number 40, which fits the 64 bits of plxSet but
// would not fit a 32-bit mask.
PLX_ENUM(TplxChangeInSlice, std::uint8_t, chs_None, chs_SetCube, chs_SetFilterManager,
         chs_CubeChanged, chs_FilterManagerChanged, chs_FiltersChanged, chs_ChangeAxis,
         chs_CapXAxis, chs_CapYAxis, chs_CapPage, chs_CapMeasures, chs_MeasuresFieldPosition,
         chs_NeedFillVisibleX, chs_NeedFillVisibleY, chs_XAxis, chs_YAxis, chs_Page, chs_Fact,
         chs_ExpandXGroup, chs_ExpandYGroup, chs_ExpandXNode, chs_ExpandYNode, chs_ColWidth,
         chs_RowHeight, chs_XHeight, chs_YWidth, chs_CapXWidth, chs_CapYWidth, chs_CapPageWidth,
         chs_XSortDirection, chs_YSortDirection, chs_XTotalPosition, chs_YTotalPosition,
         chs_XTypeSort, chs_YTypeSort, chs_XAxisType, chs_YAxisType, chs_Load, chs_TopNChanged,
         chs_DefaultColWidth, chs_DefaultRowHeight);
using TplxChangesInSlice = plxSet<TplxChangeInSlice>;

PLX_ENUM(TplxSliceChangeType, std::uint8_t, scht_All, scht_Size, scht_Region, scht_Scroll);

// One set of kinds per change type, in type order.
extern const TplxChangesInCube ChangesInCubeChangeType[7];
extern const TplxChangesInFilters ChangesInFiltersChangeType[4];
// The scht_Scroll row is empty, so SliceChangeTypeOfChanges does not return that type; a sender
// that wants it must name it.
extern const TplxChangesInSlice ChangesInSliceChangeType[4];

// An empty set gives ccht_All, not ccht_Nothing, because a set that meets no row falls back to
// type 0.
TplxCubeChangeType CubeChangeTypeOfChanges(TplxChangesInCube AChanges);
TplxFiltersChangeType FiltersChangeTypeOfChanges(TplxChangesInFilters AChanges);
TplxSliceChangeType SliceChangeTypeOfChanges(TplxChangesInSlice AChanges);

// The destructor is virtual because TplxAction frees alerts through a pointer to this base.
// Copying through the base type keeps the tag but loses the derived part.
class TplxChangeAlert {
 public:
  explicit TplxChangeAlert(TplxAlertType AAlertType) : FAlertType(AAlertType) {}
  virtual ~TplxChangeAlert() = default;
  TplxChangeAlert(const TplxChangeAlert&) = default;
  TplxChangeAlert& operator=(const TplxChangeAlert&) = default;

  TplxAlertType AlertType() const { return FAlertType; }

 private:
  TplxAlertType FAlertType;
};

// The type and the set are stored as given and not checked against each other; the sender keeps
// them consistent. The field index is 0 when the sender passes none.
class TplxCubeChangeAlert : public TplxChangeAlert {
 public:
  TplxCubeChangeAlert(TplxCubeChangeType ACubeChangeType, TplxChangesInCube AChangesInCube,
                      std::int32_t AFieldIndex = 0)
      : TplxChangeAlert(at_Cube),
        FCubeChangeType(ACubeChangeType),
        FChangesInCube(AChangesInCube),
        FFieldIndex(AFieldIndex) {}

  TplxCubeChangeType CubeChangeType() const { return FCubeChangeType; }
  TplxChangesInCube ChangesInCube() const { return FChangesInCube; }
  std::int32_t FieldIndex() const { return FFieldIndex; }

 private:
  TplxCubeChangeType FCubeChangeType;
  TplxChangesInCube FChangesInCube;
  std::int32_t FFieldIndex;
};

// Keeps the tag at_Cube, so AlertType cannot tell it from a plain cube alert; a receiver that
// needs the split data must test the class, for example with dynamic_cast.
class TplxCubeSplitsChangeAlert : public TplxCubeChangeAlert {
 public:
  TplxCubeSplitsChangeAlert(TplxCubeChangeType ACubeChangeType, TplxChangesInCube AChangesInCube,
                            std::int32_t AFieldIndex, TplxCubeField* AMasterField,
                            std::int32_t ASplitFieldIndex)
      : TplxCubeChangeAlert(ACubeChangeType, AChangesInCube, AFieldIndex),
        FMasterField(AMasterField),
        FSplitFieldIndex(ASplitFieldIndex) {}

  // Not owned.
  TplxCubeField* MasterField() const { return FMasterField; }
  std::int32_t SplitFieldIndex() const { return FSplitFieldIndex; }

 private:
  TplxCubeField* FMasterField;
  std::int32_t FSplitFieldIndex;
};

class TplxFiltersChangeAlert : public TplxChangeAlert {
 public:
  // The filter index is -1 when the sender names no filter, unlike the field index of a cube
  // alert, which is then 0.
  TplxFiltersChangeAlert(TplxFiltersChangeType AFiltersChangeType,
                         TplxChangesInFilters AChangesInFilters, std::int32_t AFilterIndex = -1)
      : TplxChangeAlert(at_Filters),
        FFiltersChangeType(AFiltersChangeType),
        FChangesInFilters(AChangesInFilters),
        FFilterIndex(AFilterIndex) {}

  TplxFiltersChangeType FiltersChangeType() const { return FFiltersChangeType; }
  TplxChangesInFilters ChangesInFilters() const { return FChangesInFilters; }
  std::int32_t FilterIndex() const { return FFilterIndex; }

 private:
  TplxFiltersChangeType FFiltersChangeType;
  TplxChangesInFilters FChangesInFilters;
  std::int32_t FFilterIndex;
};

class TplxSliceChangeAlert : public TplxChangeAlert {
 public:
  // The regions have no default, so a sender must state them even when the change type is
  // scht_All.
  TplxSliceChangeAlert(TplxSliceChangeType ASliceChangeType, TplxChangesInSlice AChangesInSlice,
                       TplxRegionsOfField ARegions)
      : TplxChangeAlert(at_Slice),
        FSliceChangeType(ASliceChangeType),
        FChangesInSlice(AChangesInSlice),
        FRegions(ARegions) {}

  TplxSliceChangeType SliceChangeType() const { return FSliceChangeType; }
  TplxChangesInSlice ChangesInSlice() const { return FChangesInSlice; }
  TplxRegionsOfField Regions() const { return FRegions; }

 private:
  TplxSliceChangeType FSliceChangeType;
  TplxChangesInSlice FChangesInSlice;
  TplxRegionsOfField FRegions;
};
