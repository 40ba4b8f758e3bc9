/*
 * Describes changes as enumerators packed into bit sets, and wraps such a set, with a summary type
 * and some position data, in a small alert object. One template supplies the set operations for
 * every enumeration, and each alias picks an integer wide enough for its kinds. Cube, filters and
 * slice follow the same pattern: a kind enum, a change type enum, a table of sets with one entry
 * per type, a function from set to type, and an alert class. The base alert carries a tag that
 * tells a listener which family it has received.
 */
#pragma once
// Change kinds, the alerts that carry them from a component to its listeners,
// and the rules that turn a set of kinds into one change type.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

// A forward declaration is enough, because only a pointer to the class is stored and returned
// here.
class TplxCubeField;

// A set of enumeration values kept as bits (bit n is the value of ordinal n).
template <class E, class TBits>
class TplxKindSet {
  // With an unsigned type the top bit is an ordinary member and no sign bit gets in the way. The
  // width is not checked against the enumeration: each ordinal must be smaller than the number of
  // bits in TBits.
  static_assert(std::is_unsigned_v<TBits>);

 public:
  constexpr TplxKindSet() = default;
  constexpr TplxKindSet(std::initializer_list<E> AItems) {
    // Bits are OR-ed in, so an item listed twice counts once and the order does not matter.
    for (E e : AItems) FBits |= Bit(e);
  }
  // Takes the bits as they are, including ones that match no enumerator. It is the inverse of
  // Bits().
  static constexpr TplxKindSet FromBits(TBits ABits) {
    TplxKindSet s;
    s.FBits = ABits;
    return s;
  }

  constexpr TBits Bits() const { return FBits; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool Contains(E AItem) const { return (FBits & Bit(AItem)) != 0; }
  // True when the two sets have a member in common.
  constexpr bool Meets(TplxKindSet AOther) const { return (FBits & AOther.FBits) != 0; }

  // Returns the set itself so that calls can be chained; including a member that is already
  // present changes nothing.
  constexpr TplxKindSet& Include(E AItem) {
    FBits |= Bit(AItem);
    return *this;
  }
  constexpr TplxKindSet& Exclude(E AItem) {
    // The operand of ~ is promoted to int for the narrow types, so the cast cuts the result back
    // to TBits. For ordinal 1 in 8 bits the mask is 0xFD, which clears bit 1 and keeps the rest.
    FBits &= static_cast<TBits>(~Bit(AItem));
    return *this;
  }
  constexpr TplxKindSet& operator|=(TplxKindSet AOther) {
    FBits |= AOther.FBits;
    return *this;
  }
  constexpr TplxKindSet& operator&=(TplxKindSet AOther) {
    FBits &= AOther.FBits;
    return *this;
  }
  // The left operand arrives by value, so the compound operator changes a copy and the caller's
  // set stays as it was.
  friend constexpr TplxKindSet operator|(TplxKindSet a, TplxKindSet b) { return a |= b; }
  friend constexpr TplxKindSet operator&(TplxKindSet a, TplxKindSet b) { return a &= b; }
  // Members of a that are not in b.
  friend constexpr TplxKindSet operator-(TplxKindSet a, TplxKindSet b) {
    // Bits 0111 minus 0010 give 0101; members of b that a lacks have no effect.
    return FromBits(static_cast<TBits>(a.FBits & ~b.FBits));
  }
  friend constexpr bool operator==(TplxKindSet a, TplxKindSet b) = default;

 private:
  // The 1 has type TBits before the shift, which the slice kinds depend on: their last ordinal is
  // 40, too far for a 32-bit int.
  static constexpr TBits Bit(E e) { return static_cast<TBits>(TBits{1} << static_cast<int>(e)); }
  TBits FBits = 0;
};

// TEMPORARY copy of base types (regions of a slice, items stored with a slice
// layout) until the engine base types land; delete then.
enum TplxRegionOfField : std::uint8_t { rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts, rf_None };
using TplxRegionsOfField = TplxKindSet<TplxRegionOfField, std::uint8_t>;
enum TplxItemForStoreWithSlice : std::uint8_t { plxiss_Groups, plxiss_Filters, plxiss_Charts };
using TplxItemsForStoreWithSlice = TplxKindSet<TplxItemForStoreWithSlice, std::uint8_t>;
// END TEMPORARY

enum TplxAlertType : std::uint8_t { at_Cube, at_Filters, at_Slice };

// The ordinals are bit positions in TplxChangesInCube. The 14 kinds fit its 16 bits with two to
// spare; inserting one in the middle shifts the bits of those after it.
enum TplxChangeInCube : std::uint8_t {
  chc_BeforeOpen,
  chc_AfterOpen,
  chc_BeforeClose,
  chc_AfterClose,
  chc_FieldsList,
  chc_AddedFields,
  chc_DeletedField,
  chc_GroupsChanged,
  chc_ChangedSplits,
  chc_AddedOneSplit,
  chc_DeletingOneSplit,
  chc_DeletedOneSplit,
  chc_AppendedData,
  chc_Caption
};
using TplxChangesInCube = TplxKindSet<TplxChangeInCube, std::uint16_t>;

// The seven values correspond in order to the entries of ChangesInCubeChangeType, so a new type
// needs a new entry at the same position.
enum TplxCubeChangeType : std::uint8_t {
  ccht_All,
  ccht_FieldList,
  ccht_Field,
  ccht_NeedRedraw,
  ccht_OneSplit,
  ccht_ChangesInData,
  ccht_Nothing
};

// Seven kinds in an 8-bit set leave room for one more before TplxChangesInFilters needs a wider
// type.
enum TplxChangeInFilters : std::uint8_t {
  chf_SetCube,
  chf_Changed,
  chf_ActivedFilterChanged,
  chf_NonActivedFilterChanged,
  chf_UVFilterTypeChanged,
  chf_Captions,
  chf_ResetAllFilters
};
using TplxChangesInFilters = TplxKindSet<TplxChangeInFilters, std::uint8_t>;

enum TplxFiltersChangeType : std::uint8_t {
  plht_All,
  plht_EnabledItems,
  plht_DisabledItems,
  plht_NeedRedraw
};

// There are 41 kinds, hence the 64-bit set. chs_None has ordinal 0 and so a bit of its own: a set
// holding only chs_None has Bits() equal to 1 and is not Empty().
enum TplxChangeInSlice : std::uint8_t {
  chs_None,
  chs_SetCube,
  chs_SetFilterManager,
  chs_CubeChanged,
  chs_FilterManagerChanged,
  chs_FiltersChanged,
  chs_ChangeAxis,
  chs_CapXAxis,
  chs_CapYAxis,
  chs_CapPage,
  chs_CapMeasures,
  chs_MeasuresFieldPosition,
  chs_NeedFillVisibleX,
  chs_NeedFillVisibleY,
  chs_XAxis,
  chs_YAxis,
  chs_Page,
  chs_Fact,
  chs_ExpandXGroup,
  chs_ExpandYGroup,
  chs_ExpandXNode,
  chs_ExpandYNode,
  chs_ColWidth,
  chs_RowHeight,
  chs_XHeight,
  chs_YWidth,
  chs_CapXWidth,
  chs_CapYWidth,
  chs_CapPageWidth,
  chs_XSortDirection,
  chs_YSortDirection,
  chs_XTotalPosition,
  chs_YTotalPosition,
  chs_XTypeSort,
  chs_YTypeSort,
  chs_XAxisType,
  chs_YAxisType,
  chs_Load,
  chs_TopNChanged,
  chs_DefaultColWidth,
  chs_DefaultRowHeight
};
using TplxChangesInSlice = TplxKindSet<TplxChangeInSlice, std::uint64_t>;

enum TplxSliceChangeType : std::uint8_t { scht_All, scht_Size, scht_Region, scht_Scroll };

// One set of kinds per change type, in type order.
extern const TplxChangesInCube ChangesInCubeChangeType[7];
extern const TplxChangesInFilters ChangesInFiltersChangeType[4];
// Its size must match the number of TplxSliceChangeType values, since the entries follow that
// order.
extern const TplxChangesInSlice ChangesInSliceChangeType[4];

TplxCubeChangeType CubeChangeTypeOfChanges(TplxChangesInCube AChanges);
TplxFiltersChangeType FiltersChangeTypeOfChanges(TplxChangesInFilters AChanges);
TplxSliceChangeType SliceChangeTypeOfChanges(TplxChangesInSlice AChanges);

// The virtual destructor allows deletion through a base pointer. Copying a derived alert into a
// plain TplxChangeAlert keeps only the tag, so handlers should take alerts by reference or
// pointer.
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

class TplxCubeChangeAlert : public TplxChangeAlert {
 public:
  // The type and the set are stored as given, with no check that they agree; the caller can derive
  // the type with CubeChangeTypeOfChanges. An omitted field index reads as 0, the same as an
  // explicit 0.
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

// Carries the tag at_Cube like its base class, so AlertType() cannot tell the two apart; a
// listener that needs the split data has to test the dynamic type.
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
  // Stored without being dereferenced. The field must outlive every use of the pointer, including
  // uses through copies of the alert.
  TplxCubeField* FMasterField;
  std::int32_t FSplitFieldIndex;
};

class TplxFiltersChangeAlert : public TplxChangeAlert {
 public:
  // Unlike the cube alert, an omitted index reads as -1, which is distinct from index 0.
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
  // The regions have no default, so each caller must state them. An empty set differs from one
  // holding rf_None, which is ordinal 4 and gives Bits() equal to 16.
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
