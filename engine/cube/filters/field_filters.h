#pragma once
// The unique-values filter: for every cube field, and for every date part,
// time part and attribute under it, a bitmap over the field's dictionary
// entries telling which values are excluded, either as a set of excluded
// values or as one chosen value. While the manager calculates it can also
// work out which values still occur in rows that the other fields let
// through ("available" values).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/list.h"
#include "engine/cube/base/types.h"
#include "engine/cube/filters/filter_cube.h"
#include "engine/cube/filters/filters.h"
#include "engine/cube/filters/row_bitmap.h"
#include "platform/rtl/variant.h"

class TplxCubeField;
class TplxCubeFieldFilter;
class TplxFilterCube;
class TplxRanges;
class TplxUVFilter;

// A filter value stored in a document attribute, read as the kind of value
// the field's values are.
plat::Variant plxXMLFilterValue(const TplxXMLItem& AItem, std::string_view AName,
                                TplxVarType AVarType);

// The value bitmap of one field.
class TplxNewFilterArray {
 public:
  explicit TplxNewFilterArray(TplxCubeFieldFilter* ACubeFieldFilter);
  TplxNewFilterArray(const TplxNewFilterArray&) = delete;
  TplxNewFilterArray& operator=(const TplxNewFilterArray&) = delete;

  // The row's own test; the result is kept as InternalSelfResult.
  bool TestRecByFilter(std::int32_t ARecIndex);
  void Clear();
  void ClearSave();
  void BeginUpdate() { SaveState(); }
  bool EndUpdate();
  void RollBack();
  void BeginUpdateField();
  bool EndUpdateField();
  void RollBackField();

  // The field's dictionary.
  std::int32_t UniqueValuesCount() const;
  std::int32_t GetUVIndex(const plat::Variant& AValue) const;
  plat::Variant GetUValue(std::int32_t AUVIndex) const;
  bool IsNull(std::int32_t AUVIndex) const;

  void ResetFilter() { SetAllFilter(); }
  void SaveToXML(TplxXMLItem& AFieldItem) const;
  // The "values" element of a "field" element.
  void LoadFromXML(const TplxXMLItem& AFieldItem, const TplxXMLItem& AValuesItem);

  // True when the value is included.
  bool GetFilter(std::int32_t AUVIndex) const;
  // Entries outside the dictionary are ignored.
  void SetFilter(std::int32_t AUVIndex, bool Value);
  bool GetFilterByValue(const plat::Variant& AValue) const;
  void SetFilterByValue(const plat::Variant& AValue, bool AInclude);
  void SetAllFilter();
  void SetNoneFilter();
  void InverseFilter();
  void SetRangeFilter(const TplxRanges& ARanges);
  TplxUVFilterType UVFilterType() const { return FUVFilterType; }
  void SetUVFilterType(TplxUVFilterType Value);
  std::int32_t UVSingleIndex() const { return FUVSingleIndex; }
  void SetUVSingleIndex(std::int32_t Value);
  std::int32_t FilterCount() const { return FFilterCount; }
  void SetFilterCount(std::int32_t Value);

  // Availability.
  bool OnlyAvailableSupport() const { return FOnlyAvailableSupport; }
  void SetOnlyAvailableSupport(bool Value);
  bool Available(std::int32_t AUVIndex) const;
  void StartCalcOnlyAvailable(bool ANoFilters);
  // Marks the row's entry as available; true when it was not marked yet.
  bool MarkAvailable(std::int32_t ARecIndex);
  bool InternalSelfResult() const { return FInternalSelfResult; }

  bool HasBitmap() const { return !FFilters.Empty(); }
  TplxCubeFieldFilter* CubeFieldFilter() const { return FCubeFieldFilter; }
  // The field filter left the tree: no values, and every change is ignored.
  bool Detached() const;
  // Back to a new bitmap (set mode, nothing excluded) without telling the
  // counts up the tree; for a filter that joins a tree again.
  void Reset();

 private:
  // This bitmap began the field transaction that is open.
  bool OwnsTransaction() const;
  bool InRange(std::int32_t AUVIndex) const {
    return AUVIndex >= 0 && AUVIndex < UniqueValuesCount() &&
           (FFilters.Empty() || FFilters.InRange(AUVIndex));
  }
  void SaveState();
  void RestoreState();
  // "Reported": inside the manager's bracket, closed by the kind that fits
  // the unique-values filter's state.
  void StartReport();
  void StopReport();
  TplxFilterCube* Cube() const;
  const TplxCubeField* Field() const;

  TplxCubeFieldFilter* FCubeFieldFilter;
  TplxBitmap FFilters;  // bit set = excluded; empty = nothing excluded
  bool FOnlyAvailableSupport = false;
  TplxBitmap FAvailableFlags;  // bit set = available
  std::int32_t FFilterCount = 0;
  TplxUVFilterType FUVFilterType = uvft_Set;
  bool FHasSave = false;
  std::vector<std::uint8_t> FSaveFilters;
  std::int32_t FSaveFilterCount = 0;
  std::int32_t FSaveSingleIndex = 0;
  TplxUVFilterType FSaveUVFilterType = uvft_Set;
  std::int32_t FUVSingleIndex = 0;
  bool FInternalSelfResult = true;
};

// An owning list of field filters.
class TplxCubeFieldFilters : public TplxList {
 public:
  TplxCubeFieldFilters() { SetOwnsItems<TplxCubeFieldFilter>(); }

  TplxCubeFieldFilter* Items(std::int32_t Index) const {
    return static_cast<TplxCubeFieldFilter*>(TplxList::Items(Index));
  }
  // The first field filter whose field has exactly this name and whose kind
  // has this document type; -1 when none.
  std::int32_t FieldIndex(const std::string& AFieldName, const std::string& AType) const;
  // Takes the filter out without freeing it; the caller owns it.
  TplxCubeFieldFilter* Extract(std::int32_t Index);
  // The first detached filter last bound to a field of that name and kind; -1 when none.
  std::int32_t FindDetached(const std::string& AFieldName, TplxFilterFieldKind AKind,
                            bool ATopLevel) const;
};

// The filter of one field and of the sub-fields under it. A field filter
// lives as long as its manager: when its field leaves the cube, or the
// manager closes, it is detached (Field() is none and it ignores every
// change); a tree built again for a field of the same name and kind takes it
// back, with new empty bitmaps. So a pointer a caller keeps is never left
// dangling, only detached.
class TplxCubeFieldFilter {
 public:
  TplxCubeFieldFilter(TplxUVFilter* AUVFilter, TplxCubeFieldFilter* AMasterCubeFieldFilter,
                      TplxCubeField* AField);
  ~TplxCubeFieldFilter();
  TplxCubeFieldFilter(const TplxCubeFieldFilter&) = delete;
  TplxCubeFieldFilter& operator=(const TplxCubeFieldFilter&) = delete;

  // The plain test: the own bitmap, then the filtered sub-filters.
  bool TestRecByFilter(std::int32_t ARecIndex);
  bool GetHasFilteredValues() const { return FCountFilteredFields > 0; }
  void BeginUpdate();
  bool EndUpdate();
  void RollBack();
  void ResetFilter();
  void SaveToXML(TplxXMLItem& AItem) const;
  void LoadFromXML(const TplxXMLItem& AItem);
  void BeginUpdateField() { FNewFilterArray->BeginUpdateField(); }
  bool EndUpdateField() { return FNewFilterArray->EndUpdateField(); }
  void RollBackField() { FNewFilterArray->RollBackField(); }

  bool Filter(std::int32_t AUVIndex) const { return FNewFilterArray->GetFilter(AUVIndex); }
  void SetFilter(std::int32_t AUVIndex, bool Value) { FNewFilterArray->SetFilter(AUVIndex, Value); }
  bool FilterByValue(const plat::Variant& AValue) const {
    return FNewFilterArray->GetFilterByValue(AValue);
  }
  void SetFilterByValue(const plat::Variant& AValue, bool Value) {
    FNewFilterArray->SetFilterByValue(AValue, Value);
  }
  bool Available(std::int32_t AUVIndex) const { return FNewFilterArray->Available(AUVIndex); }
  void SetAllFilter() { FNewFilterArray->SetAllFilter(); }
  void SetNoneFilter() { FNewFilterArray->SetNoneFilter(); }
  void InverseFilter() { FNewFilterArray->InverseFilter(); }
  void SetRangeFilter(const TplxRanges& ARanges) { FNewFilterArray->SetRangeFilter(ARanges); }
  TplxUVFilterType UVFilterType() const { return FNewFilterArray->UVFilterType(); }
  void SetUVFilterType(TplxUVFilterType Value) { FNewFilterArray->SetUVFilterType(Value); }
  std::int32_t UVSingleIndex() const { return FNewFilterArray->UVSingleIndex(); }
  void SetUVSingleIndex(std::int32_t Value) { FNewFilterArray->SetUVSingleIndex(Value); }
  std::int32_t UVCount() const { return FNewFilterArray->UniqueValuesCount(); }
  std::int32_t UVAvailableCount() const;
  std::int32_t FilteredValuesCount() const { return FNewFilterArray->FilterCount(); }
  bool HasFilteredValues() const { return GetHasFilteredValues(); }

  TplxCubeField* Field() const { return FField; }
  bool Detached() const { return FField == nullptr; }
  const std::string& FieldName() const { return FFieldName; }
  TplxFilterFieldKind FieldKind() const { return FFieldKind; }
  TplxCubeFieldFilter* MasterCubeFieldFilter() const { return FMasterCubeFieldFilter; }
  TplxUVFilter* UVFilter() const { return FUVFilter; }
  std::int32_t CountFilteredFields() const { return FCountFilteredFields; }
  TplxCubeFieldFilters& CubeFieldFilters() { return FCubeFieldFilters; }
  const TplxCubeFieldFilters& CubeFieldFilters() const { return FCubeFieldFilters; }
  TplxNewFilterArray* NewFilterArray() const { return FNewFilterArray.get(); }

  // Adds ADelta to the count and passes it up the tree.
  void ChangeCount(std::int32_t ADelta);

  // Tree-wide availability and option switches.
  void SetOnlyAvailableSupport(bool Value);
  void StartCalcOnlyAvailable(bool ANoFilters);
  // Counts the bitmaps of this subtree that reject the row, stopping once
  // the total exceeds one; ARejecting is the last rejecting bitmap.
  void CountRejections(std::int32_t ARecIndex, std::int32_t& ACount,
                       TplxNewFilterArray*& ARejecting);
  void SetAvailablesFlags(std::int32_t ARecIndex, bool APassesAll, const TplxNewFilterArray* AMark);
  void AddAvailable() { ++FUVAvailableCount; }

  // Tree maintenance.
  // Leaves the tree: the field and all state go, the sub-filters with them.
  void Detach();
  // Joins a tree again for AField, with empty bitmaps; sub-filters of the
  // same names and kinds are taken back.
  void Attach(TplxCubeField* AField, TplxCubeFieldFilter* AMasterCubeFieldFilter);
  void SubFieldsChanged();
  void AddSubFilter(std::int32_t ASplitIndex);
  void DeleteSubFilter(std::int32_t ASplitIndex);
  // Depth first: the field filter of AField in this subtree, or none.
  TplxCubeFieldFilter* FindFieldFilter(const TplxCubeField* AField);

 private:
  friend class TplxNewFilterArray;
  // Sub-filters for the field's sub-fields, taken from APool where one of
  // the same name and kind is there; what is left of APool is retired.
  void BuildSubFilters(TplxCubeFieldFilters* APool);
  // The same over the present sub-filters, which keep their objects.
  void RebuildSubFilters();
  void BindField(TplxCubeField* AField);

  TplxUVFilter* FUVFilter;
  TplxCubeFieldFilter* FMasterCubeFieldFilter;
  TplxCubeField* FField;
  std::string FFieldName;
  TplxFilterFieldKind FFieldKind = ffk_UVField;
  TplxCubeFieldFilters FCubeFieldFilters;
  std::unique_ptr<TplxNewFilterArray> FNewFilterArray;
  std::int32_t FCountFilteredFields = 0;
  std::int32_t FUVAvailableCount = 0;
};

class TplxUVFilter : public TplxFilter {
 public:
  explicit TplxUVFilter(TplxFilterManager* AFilterManager);

  void Open() override;
  void Close() override;
  bool TestRecByFilter(std::int32_t ARecIndex) override;
  void BeginUpdate() override;
  bool EndUpdate() override;
  void RollBack() override;
  std::string GetDescription() override { return "No filter"; }
  bool GetHasFilteredValues() override { return FCountFilteredFields > 0; }
  void ResetFilter() override;
  void SaveToXML(TplxXMLItem& AItem) override;
  void LoadFromXML(const TplxXMLItem& AItem) override;

  std::int32_t CountFilteredFields() const { return FCountFilteredFields; }
  bool HasFilteredValues() const { return FCountFilteredFields > 0; }
  TplxCubeFieldFilters& CubeFieldFilters() { return FCubeFieldFilters; }
  // Depth first through the whole tree; none when absent.
  TplxCubeFieldFilter* CubeFieldFilter(const TplxCubeField* AField);
  void ChangeCount(std::int32_t ADelta) { FCountFilteredFields += ADelta; }

  // Availability.
  void SetOnlyAvailableSupport(bool Value);
  void StartCalcOnlyAvailable(bool ANoFilters);
  // The availability test; true when the row passes every field.
  bool TestRecByFilterWithAvailable(std::int32_t ARecIndex);
  // True when the availability test rejects the row; the row is then counted.
  bool CalcFilterOnRecWithAvailable(std::int32_t ARecIndex) {
    if (TestRecByFilterWithAvailable(ARecIndex)) return false;
    ++FFilterRecCount;
    return true;
  }
  void SetAvailablesFlags(std::int32_t ARecIndex, bool AFilteredByOtherFilters);

  // Following the cube's field list.
  void FieldsAdded(std::int32_t AFieldCount);
  void FieldDeleted(std::int32_t AFieldIndex);
  void SubFieldsChanged(std::int32_t AFieldIndex);
  void SubFieldAdded(const TplxCubeField* AMasterField, std::int32_t ASplitIndex);
  // True when the removed sub-filter filtered something.
  bool SubFieldDeleted(const TplxCubeField* AMasterField, std::int32_t ASplitIndex);
  // Detaches a filter that left the tree and keeps it (see TplxCubeFieldFilter).
  void Retire(TplxCubeFieldFilter* AFilter);

 private:
  TplxCubeFieldFilters FCubeFieldFilters;
  // Filters that left the tree, detached; owned until the manager goes.
  TplxCubeFieldFilters FRetired;
  std::int32_t FCountFilteredFields = 0;
  // Per-row scratch of the availability calculation.
  std::int32_t FInternalCountFilteredFieldsForRec = 0;
  bool FInternalResultForRec = true;
  TplxNewFilterArray* FInternalRejecting = nullptr;
};
