/*
 * Decides by unique values which rows pass. TplxUVFilter holds one TplxCubeFieldFilter per cube
 * field, these hold filters for their sub-fields, and each owns a TplxNewFilterArray with a bitmap
 * of excluded values. Counts of filtering bitmaps are passed up this tree, so a row test skips
 * branches that exclude nothing. To find the available values, StartCalcOnlyAvailable runs first,
 * then TestRecByFilterWithAvailable and SetAvailablesFlags in turn for each row, since the second
 * uses what the first left. Filters of removed fields are detached and retired, and may be taken
 * up again by a field of the same name and kind.
 */
#include "engine/cube/filters/field_filters.h"

#include <algorithm>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/ranges.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/filters/filter_cube.h"
#include "engine/cube/filters/filter_manager.h"

// ---------------------------------------------------------------- TplxNewFilterArray

TplxNewFilterArray::TplxNewFilterArray(TplxCubeFieldFilter* ACubeFieldFilter)
    : FCubeFieldFilter(ACubeFieldFilter) {
  // The value count comes from the field, so the owner must have bound its field before it makes
  // this object. The fill of 255 sets each bit: until a calculation runs, every value is
  // available.
  FOnlyAvailableSupport = ACubeFieldFilter->UVFilter()->FilterManager()->OnlyAvailableSupport();
  if (FOnlyAvailableSupport) FAvailableFlags.Make(UniqueValuesCount(), 255);
}

TplxFilterCube* TplxNewFilterArray::Cube() const {
  // A detached filter reaches no cube: it counts no values and changes nothing.
  if (Detached()) return nullptr;
  return FCubeFieldFilter->UVFilter()->FilterManager()->Cube();
}

bool TplxNewFilterArray::Detached() const {
  return FCubeFieldFilter->Field() == nullptr;
}

// Back to "everything included" without SetFilterCount, so the levels above are not told. Whoever
// detaches or attaches a filter has to correct their counts itself.
void TplxNewFilterArray::Reset() {
  FFilters.Free();
  FFilterCount = 0;
  FUVFilterType = uvft_Set;
  FUVSingleIndex = 0;
  ClearSave();
  FOnlyAvailableSupport = FCubeFieldFilter->UVFilter()->FilterManager()->OnlyAvailableSupport();
  if (FOnlyAvailableSupport)
    FAvailableFlags.Make(UniqueValuesCount(), 255);
  else
    FAvailableFlags.Free();
  FInternalSelfResult = true;
}

const TplxCubeField* TplxNewFilterArray::Field() const {
  return FCubeFieldFilter->Field();
}

std::int32_t TplxNewFilterArray::UniqueValuesCount() const {
  const TplxFilterCube* cube = Cube();
  return cube != nullptr ? cube->FieldUVCount(Field()) : 0;
}

std::int32_t TplxNewFilterArray::GetUVIndex(const plat::Variant& AValue) const {
  const TplxFilterCube* cube = Cube();
  return cube != nullptr ? cube->FieldUVIndex(Field(), AValue) : -1;
}

plat::Variant TplxNewFilterArray::GetUValue(std::int32_t AUVIndex) const {
  const TplxFilterCube* cube = Cube();
  return cube != nullptr ? cube->FieldUValue(Field(), AUVIndex) : plat::Variant();
}

bool TplxNewFilterArray::IsNull(std::int32_t AUVIndex) const {
  const TplxFilterCube* cube = Cube();
  return cube != nullptr && cube->FieldUVIsNull(Field(), AUVIndex);
}

// Opens a change that StopReport must close, so no path may return between the two.
void TplxNewFilterArray::StartReport() {
  FCubeFieldFilter->UVFilter()->FilterManager()->StartChange();
}

void TplxNewFilterArray::StopReport() {
  TplxUVFilter* uv = FCubeFieldFilter->UVFilter();
  uv->FilterManager()->StopChange(
      {uv->Active() ? chf_ActivedFilterChanged : chf_NonActivedFilterChanged});
}

// Cube() is used unchecked: the field filters call this only with a FilterCount of at least 1, and
// Reset leaves a detached filter at 0.
bool TplxNewFilterArray::TestRecByFilter(std::int32_t ARecIndex) {
  if (!FFilters.Empty() || FUVFilterType == uvft_Single)
    FInternalSelfResult = GetFilter(Cube()->UniqueValueIndex(ARecIndex, Field()));
  else
    FInternalSelfResult = true;
  return FInternalSelfResult;
}

void TplxNewFilterArray::Clear() {
  FFilters.Free();
  SetFilterCount(0);
}

void TplxNewFilterArray::ClearSave() {
  FHasSave = false;
  FSaveFilters.clear();
  FSaveFilterCount = 0;
  FSaveSingleIndex = 0;
  FSaveUVFilterType = uvft_Set;
}

// Bytes are kept only for a set with excluded values. An empty copy therefore stands for "no
// bitmap", and RestoreState frees the bitmap when it finds one.
void TplxNewFilterArray::SaveState() {
  // The copy has the bitmap's own size.
  if (FUVFilterType == uvft_Set && FFilterCount != 0)
    FSaveFilters = FFilters.Bytes();
  else
    FSaveFilters.clear();
  FSaveFilterCount = FFilterCount;
  FSaveSingleIndex = FUVSingleIndex;
  // The mode belongs to the state: a count of 1 means one value in single
  // mode but one excluded value in set mode.
  FSaveUVFilterType = FUVFilterType;
  FHasSave = true;
}

void TplxNewFilterArray::RestoreState() {
  // A bitmap made after the transaction began has nothing to go back to.
  if (!FHasSave) return;
  if (FSaveFilters.empty())
    FFilters.Free();
  else
    FFilters.SetBytes(FSaveFilters);
  FUVFilterType = FSaveUVFilterType;
  // Goes through SetFilterCount so that the tree's counts follow. Going back from 3 excluded
  // values to 0 takes one filtering bitmap off each level above.
  SetFilterCount(FSaveFilterCount);
  FUVSingleIndex = FSaveSingleIndex;
  // Uses up the saved state, so a second restore changes nothing.
  ClearSave();
}

bool TplxNewFilterArray::EndUpdate() {
  ClearSave();
  return true;
}

void TplxNewFilterArray::RollBack() {
  RestoreState();
}

// Starts a transaction for this one field. The Updating flag belongs to the filter manager, so a
// transaction on any other field of the same manager makes this raise. The StartChange stays open
// until EndUpdateField or RollBackField closes it.
void TplxNewFilterArray::BeginUpdateField() {
  if (Detached()) return;
  TplxFilterManager* fm = FCubeFieldFilter->UVFilter()->FilterManager();
  if (fm->Updating()) RaiseplError(explTransactionAlreadyStarted);
  fm->StartChange();
  fm->SetUpdating(true);
  fm->SetFieldTransaction(this);
  SaveState();
}

bool TplxNewFilterArray::OwnsTransaction() const {
  const TplxFilterManager* fm = FCubeFieldFilter->UVFilter()->FilterManager();
  return fm->Updating() && fm->FieldTransaction() == this;
}

bool TplxNewFilterArray::EndUpdateField() {
  // Only the field that began the transaction ends it; one ended for it (by
  // a reopen of the cube) is gone.
  if (!OwnsTransaction()) return false;
  TplxFilterManager* fm = FCubeFieldFilter->UVFilter()->FilterManager();
  // Dropping the saved state is what makes the edits final; the bitmap already holds them.
  ClearSave();
  fm->SetUpdating(false);
  fm->SetFieldTransaction(nullptr);
  fm->StopChange({});
  return true;
}

void TplxNewFilterArray::RollBackField() {
  if (!OwnsTransaction()) return;
  TplxFilterManager* fm = FCubeFieldFilter->UVFilter()->FilterManager();
  RestoreState();
  fm->SetUpdating(false);
  fm->SetFieldTransaction(nullptr);
  // The edits are undone, so their flags are taken out before the closing StopChange.
  fm->RemoveChanges({chf_Changed, chf_ActivedFilterChanged, chf_NonActivedFilterChanged});
  fm->StopChange({});
}

// A set bit means excluded. Without a bitmap each value passes; with only bit 3 set, value 3 is
// refused and the others pass. Single mode ignores the bitmap and compares the index. The index is
// not checked here.
bool TplxNewFilterArray::GetFilter(std::int32_t AUVIndex) const {
  if (FUVFilterType == uvft_Single) return AUVIndex == FUVSingleIndex;
  if (FFilters.Empty()) return true;
  return !FFilters.Bit(AUVIndex);
}

// Includes or excludes one value. In set mode the bitmap is made at the first exclusion, and
// FFilterCount follows the number of set bits. In single mode including another value moves the
// choice to it, and excluding is ignored, so one value stays chosen.
void TplxNewFilterArray::SetFilter(std::int32_t AUVIndex, bool Value) {
  if (Detached() || !InRange(AUVIndex)) return;
  if (FUVFilterType != uvft_Single && !Value && FFilters.Empty())
    FFilters.Make(UniqueValuesCount(), 0);
  // A value already in the wanted state is left without reporting a change.
  if (Value == GetFilter(AUVIndex)) return;
  if (FUVFilterType == uvft_Single && (AUVIndex == FUVSingleIndex || !Value)) return;
  StartReport();
  if (FUVFilterType == uvft_Single) {
    FUVSingleIndex = AUVIndex;
  } else if (Value) {
    FFilters.Clear(AUVIndex);
    // When the last excluded value comes back, the bitmap goes too, so that "no bitmap" and a
    // count of 0 stay together.
    if (FFilterCount - 1 == 0) FFilters.Free();
    SetFilterCount(FFilterCount - 1);
  } else {
    FFilters.Set(AUVIndex);
    SetFilterCount(FFilterCount + 1);
  }
  StopReport();
}

bool TplxNewFilterArray::GetFilterByValue(const plat::Variant& AValue) const {
  const std::int32_t i = GetUVIndex(AValue);
  // A value that is not in the dictionary counts as not included, whatever the bitmap holds.
  if (i < 0 || i >= UniqueValuesCount()) return false;
  return GetFilter(i);
}

void TplxNewFilterArray::SetFilterByValue(const plat::Variant& AValue, bool AInclude) {
  const std::int32_t i = GetUVIndex(AValue);
  // Values missing from the dictionary are ignored, so a stored filter can name values the cube no
  // longer has.
  if (i < 0 || i >= UniqueValuesCount()) return;
  SetFilter(i, AInclude);
}

void TplxNewFilterArray::SetAllFilter() {
  if (Detached() || FUVFilterType == uvft_Single) return;
  StartReport();
  FFilters.Free();
  SetFilterCount(0);
  StopReport();
}

// Excludes each value by setting all bits, with the count equal to the number of values. An empty
// dictionary gets no bitmap and a count of 0. Single mode is left alone, as it needs a chosen
// value.
void TplxNewFilterArray::SetNoneFilter() {
  if (Detached() || FUVFilterType == uvft_Single) return;
  StartReport();
  const std::int32_t n = UniqueValuesCount();
  if (n > 0)
    FFilters.Make(n, 255);
  else
    FFilters.Free();
  SetFilterCount(n);
  StopReport();
}

// Swaps included and excluded values: of 10 values with 3 excluded, 7 are excluded afterwards.
// With nothing excluded, all 10 become excluded.
void TplxNewFilterArray::InverseFilter() {
  if (Detached() || FUVFilterType == uvft_Single) return;
  StartReport();
  const std::int32_t n = UniqueValuesCount();
  // With everything excluded, or no values at all, the result is "all included", which is kept as
  // no bitmap rather than one full of zeros.
  if (FFilterCount >= n) {
    FFilters.Free();
    SetFilterCount(0);
  } else {
    if (FFilters.Empty())
      FFilters.Make(n, 255);
    else
      FFilters.Invert();
    SetFilterCount(n - FFilterCount);
  }
  StopReport();
}

// Sets each value by whether it matches, so earlier choices in the bitmap are replaced, not
// combined. The pairs of StartReport and StopReport inside SetFilter run within the outer one.
void TplxNewFilterArray::SetRangeFilter(const TplxRanges& ARanges) {
  if (Detached() || FUVFilterType == uvft_Single) return;
  StartReport();
  const std::int32_t n = UniqueValuesCount();
  // The dictionary in one pass: a list of many ranges costs its values
  // once, not once per range.
  std::vector<plat::Variant> values;
  values.reserve(static_cast<std::size_t>(std::max(0, n)));
  for (std::int32_t i = 0; i < n; ++i) values.push_back(GetUValue(i));
  const std::vector<bool> match = ARanges.MatchAll(values);
  for (std::int32_t i = 0; i < n; ++i) SetFilter(i, match[static_cast<std::size_t>(i)]);
  StopReport();
}

// Going to single mode keeps one included value; going back to set mode includes everything and
// forgets the choice. The new type is set before SetFilterCount tells the tree.
void TplxNewFilterArray::SetUVFilterType(TplxUVFilterType Value) {
  if (Detached() || Value == FUVFilterType || Value == uvft_None) return;
  TplxFilterManager* fm = FCubeFieldFilter->UVFilter()->FilterManager();
  fm->StartChange();
  if (Value == uvft_Single) {
    if (FFilterCount == 0) {
      FUVSingleIndex = 0;
    } else {
      const std::int32_t n = UniqueValuesCount();
      // Takes the first value that is not excluded: with 0 and 1 excluded the choice becomes 2.
      // The scan needs the bitmap, which is therefore freed only afterwards.
      for (std::int32_t i = 0; i < n; ++i)
        if (!FFilters.Bit(i)) {
          FUVSingleIndex = i;
          break;
        }
    }
    FFilters.Free();
    FUVFilterType = uvft_Single;
    // Single mode counts as one filtering bitmap even when the dictionary has just one value.
    SetFilterCount(1);
  } else {
    FUVFilterType = Value;
    FFilters.Free();
    SetFilterCount(0);
    FUVSingleIndex = -1;
  }
  fm->StopChange({chf_UVFilterTypeChanged});
}

// In set mode this excludes all values and includes one again: with 5 values the count goes to 5
// and then 4. The outer StartChange and StopChange enclose both steps.
void TplxNewFilterArray::SetUVSingleIndex(std::int32_t Value) {
  if (!InRange(Value)) return;
  if (FUVFilterType == uvft_Single) {
    SetFilter(Value, true);
    return;
  }
  TplxFilterManager* fm = FCubeFieldFilter->UVFilter()->FilterManager();
  fm->StartChange();
  SetNoneFilter();
  SetFilter(Value, true);
  fm->StopChange({});
}

// Tells the tree only when the count leaves or reaches zero, because the levels above count
// filtering bitmaps, not values. Going from 0 to 3 adds one, 3 to 5 adds nothing, 5 to 0 takes one
// off. A direct write to FFilterCount would leave those counts wrong.
void TplxNewFilterArray::SetFilterCount(std::int32_t Value) {
  const std::int32_t old = FFilterCount;
  FFilterCount = Value;
  if (old == 0 && Value != 0)
    FCubeFieldFilter->ChangeCount(1);
  else if (old != 0 && Value == 0)
    FCubeFieldFilter->ChangeCount(-1);
}

void TplxNewFilterArray::SetOnlyAvailableSupport(bool Value) {
  if (Value == FOnlyAvailableSupport) return;
  FOnlyAvailableSupport = Value;
  if (Value)
    FAvailableFlags.Make(UniqueValuesCount(), 255);
  else
    FAvailableFlags.Free();
}

bool TplxNewFilterArray::Available(std::int32_t AUVIndex) const {
  // No flags means that availability is not tracked, and then nothing is reported as unavailable.
  if (FAvailableFlags.Empty()) return true;
  return FAvailableFlags.Bit(AUVIndex);
}

// Without filters all flags start set and the rows have nothing left to mark; otherwise they start
// clear and MarkAvailable sets them row by row.
void TplxNewFilterArray::StartCalcOnlyAvailable(bool ANoFilters) {
  if (FOnlyAvailableSupport) {
    // The dictionary may have grown since the flags were made.
    FAvailableFlags.Make(UniqueValuesCount(), ANoFilters ? 255 : 0);
  }
  FInternalSelfResult = true;
}

// True only the first time a value is marked. The caller adds one to its count for each true, so a
// value found in many rows is counted once.
bool TplxNewFilterArray::MarkAvailable(std::int32_t ARecIndex) {
  if (FAvailableFlags.Empty() || Detached()) return false;
  const std::int32_t i = Cube()->UniqueValueIndex(ARecIndex, Field());
  if (!FAvailableFlags.InRange(i) || FAvailableFlags.Bit(i)) return false;
  FAvailableFlags.Set(i);
  return true;
}

void TplxNewFilterArray::SaveToXML(TplxXMLItem& AFieldItem) const {
  const TplxFilterCube* cube = Cube();
  if (cube == nullptr) return;
  const TplxVarType varType = cube->FieldVarType(Field());
  const bool storeEnabled = FCubeFieldFilter->UVFilter()->FilterManager()->StoreEnabledValues();
  AFieldItem.SetProp("plxVarType", EnumToName(varType));
  AFieldItem.SetBoolProp("StoreEnabledValues", storeEnabled);
  // Returning without a "values" child is what lets the owning field filter recognise an element
  // with nothing to store and delete it.
  if (FFilterCount <= 0) return;
  TplxXMLItem* values = AFieldItem.Add("values");
  const std::int32_t n = UniqueValuesCount();
  for (std::int32_t i = 0; i < n; ++i) {
    // Lists the included values when StoreEnabledValues is set, else the excluded ones. With 2 of
    // 100 values excluded that is 98 elements against 2.
    if (GetFilter(i) != storeEnabled) continue;
    TplxXMLItem* value = values->Add("value");
    // Null has no text of its own, so the presence of "nullvalue" marks it; the loader tests for
    // that before it reads "value".
    if (IsNull(i)) {
      value->SetProp("nullvalue", "");
      continue;
    }
    const plat::Variant v = GetUValue(i);
    // Written so that they read back as the same dictionary entry: integers
    // at full width, floats (currency included) with all the digits they need.
    switch (varType) {
      case plvtOrdinal:
        value->SetInt64Prop("value", v.AsInt64());
        break;
      case plvtFloat:
        value->SetExactFloatProp("value", v.AsDouble());
        break;
      case plvtDate:
        value->SetDateProp("value", v.AsDate());
        break;
      default:
        value->SetProp("value", v.AsString());
        break;
    }
  }
}

// Expects everything to be included on entry. The listed values are then included or excluded one
// by one, with the type and the StoreEnabledValues setting written in the file, not the manager's
// current one.
void TplxNewFilterArray::LoadFromXML(const TplxXMLItem& AFieldItem,
                                     const TplxXMLItem& AValuesItem) {
  if (Detached()) return;
  const TplxVarType varType = NameToEnum<TplxVarType>(AFieldItem.Prop("plxVarType"), plvtString);
  const bool storeEnabled = AFieldItem.BoolProp("StoreEnabledValues");
  // After the reset that precedes a load everything is included; listing
  // included values starts from nothing.
  if (storeEnabled) InverseFilter();
  for (std::int32_t k = 0; k < AValuesItem.Count(); ++k) {
    const TplxXMLItem* item = AValuesItem.Items(k);
    if (item->Name() != "value") continue;
    plat::Variant v;
    if (item->PropExists("nullvalue")) {
      v = plat::Variant::Null();
    } else {
      v = plxXMLFilterValue(*item, "value", varType);
    }
    SetFilterByValue(v, storeEnabled);
  }
}

// Counterpart of the switch in TplxNewFilterArray::SaveToXML. Both must pair the same types with
// the same property forms, or a stored value would no longer find its dictionary entry.
plat::Variant plxXMLFilterValue(const TplxXMLItem& AItem, std::string_view AName,
                                TplxVarType AVarType) {
  switch (AVarType) {
    case plvtOrdinal:
      return plat::Variant(AItem.Int64Prop(AName));
    case plvtFloat:
      return plat::Variant(AItem.FloatProp(AName));
    case plvtDate:
      return plat::Variant::Date(AItem.DateProp(AName));
    default:
      return plat::Variant(AItem.Prop(AName));
  }
}

// ---------------------------------------------------------------- TplxCubeFieldFilters

std::int32_t TplxCubeFieldFilters::FieldIndex(const std::string& AFieldName,
                                              const std::string& AType) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TplxCubeFieldFilter* ff = Items(i);
    const TplxFilterCube* cube = ff->UVFilter()->FilterManager()->Cube();
    // Without a cube there are no names to compare, so the search ends as not found.
    if (cube == nullptr) return -1;
    if (cube->FieldName(ff->Field()) == AFieldName &&
        plxFilterFieldKindName(cube->FieldKind(ff->Field())) == AType)
      return i;
  }
  return -1;
}

// Takes a filter out of the list without destroying it: automatic freeing is off just for the
// Delete. The caller then owns the filter and has to add it to another list or retire it.
TplxCubeFieldFilter* TplxCubeFieldFilters::Extract(std::int32_t Index) {
  TplxCubeFieldFilter* filter = Items(Index);
  SetAutoFree(false);
  Delete(Index);
  SetAutoFree(true);
  return filter;
}

// Looks for a filter that lost its field, by the name and kind it had. ATopLevel keeps cube fields
// and sub-fields apart, so a sub-field's filter is not taken for a cube field of the same name.
std::int32_t TplxCubeFieldFilters::FindDetached(const std::string& AFieldName,
                                                TplxFilterFieldKind AKind, bool ATopLevel) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TplxCubeFieldFilter* ff = Items(i);
    if (ff->Detached() && ff->FieldName() == AFieldName && ff->FieldKind() == AKind &&
        (ff->MasterCubeFieldFilter() == nullptr) == ATopLevel)
      return i;
  }
  return -1;
}

// ---------------------------------------------------------------- TplxCubeFieldFilter

TplxCubeFieldFilter::TplxCubeFieldFilter(TplxUVFilter* AUVFilter,
                                         TplxCubeFieldFilter* AMasterCubeFieldFilter,
                                         TplxCubeField* AField)
    : FUVFilter(AUVFilter), FMasterCubeFieldFilter(AMasterCubeFieldFilter), FField(nullptr) {
  // The order matters: the filter array asks for the field's value count, so the field comes
  // first. The sub-filters are built last and get this object as their master.
  BindField(AField);
  FNewFilterArray = std::make_unique<TplxNewFilterArray>(this);
  BuildSubFilters(nullptr);
}

TplxCubeFieldFilter::~TplxCubeFieldFilter() = default;

// Keeps copies of the field's name and kind. They outlast the field and are what FindDetached
// matches once the filter is detached.
void TplxCubeFieldFilter::BindField(TplxCubeField* AField) {
  FField = AField;
  const TplxFilterCube* cube = FUVFilter->FilterManager()->Cube();
  if (cube == nullptr || AField == nullptr) return;
  FFieldName = cube->FieldName(AField);
  FFieldKind = cube->FieldKind(AField);
}

// Gives each sub-field a filter, in the cube's order. A matching detached filter from APool is
// used again, else a new one is made; what remains in the pool is retired. The constructor passes
// no pool, so there all are new.
void TplxCubeFieldFilter::BuildSubFilters(TplxCubeFieldFilters* APool) {
  const TplxFilterCube* cube = FUVFilter->FilterManager()->Cube();
  if (cube != nullptr && FField != nullptr) {
    const std::int32_t n = cube->SubFieldCount(FField);
    for (std::int32_t i = 0; i < n; ++i) {
      TplxCubeField* sub = cube->SubField(FField, i);
      if (sub == nullptr) continue;
      const std::int32_t k =
          APool ? APool->FindDetached(cube->FieldName(sub), cube->FieldKind(sub), false) : -1;
      if (k < 0) {
        FCubeFieldFilters.Add(new TplxCubeFieldFilter(FUVFilter, this, sub));
        continue;
      }
      TplxCubeFieldFilter* taken = APool->Extract(k);
      FCubeFieldFilters.Add(taken);
      taken->Attach(sub, this);
    }
  }
  while (APool && APool->Count() > 0) FUVFilter->Retire(APool->Extract(APool->Count() - 1));
}

// Rebuilds the list while keeping the filter objects of sub-fields that still exist. If the
// sub-fields change from Year and Month to Month and Day, Month keeps its object, Year's is
// retired and Day gets a new one.
void TplxCubeFieldFilter::RebuildSubFilters() {
  TplxCubeFieldFilters pool;
  while (FCubeFieldFilters.Count() > 0) {
    TplxCubeFieldFilter* sub = FCubeFieldFilters.Extract(0);
    sub->Detach();
    pool.Add(sub);
  }
  BuildSubFilters(&pool);
}

// Lets go of the field and empties the filters of the whole branch. The sub-filters stay in the
// list, where a later Attach finds them. The count is zeroed without telling the levels above, so
// callers subtract it from them first.
void TplxCubeFieldFilter::Detach() {
  FField = nullptr;
  FNewFilterArray->Reset();
  FCountFilteredFields = 0;
  FUVAvailableCount = 0;
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i) FCubeFieldFilters.Items(i)->Detach();
}

void TplxCubeFieldFilter::Attach(TplxCubeField* AField,
                                 TplxCubeFieldFilter* AMasterCubeFieldFilter) {
  FMasterCubeFieldFilter = AMasterCubeFieldFilter;
  // Bound before Reset, which sizes the available flags by the new field's values, and before the
  // sub-filters are rebuilt from its sub-fields.
  BindField(AField);
  FNewFilterArray->Reset();
  FCountFilteredFields = 0;
  FUVAvailableCount = 0;
  RebuildSubFilters();
}

// FCountFilteredFields is the number of filtering bitmaps in this filter and below it. A change
// climbs to the top: the first value excluded in a sub-field adds one to the sub-filter, to its
// master and to the TplxUVFilter.
void TplxCubeFieldFilter::ChangeCount(std::int32_t ADelta) {
  if (ADelta == 0) return;
  FCountFilteredFields += ADelta;
  if (FMasterCubeFieldFilter != nullptr)
    FMasterCubeFieldFilter->ChangeCount(ADelta);
  else
    FUVFilter->ChangeCount(ADelta);
}

// A row has to pass this bitmap and those of the sub-filters. Branches with a count of zero are
// skipped, and the first refusal ends the test.
bool TplxCubeFieldFilter::TestRecByFilter(std::int32_t ARecIndex) {
  if (FNewFilterArray->FilterCount() >= 1 && !FNewFilterArray->TestRecByFilter(ARecIndex))
    return false;
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i) {
    TplxCubeFieldFilter* sub = FCubeFieldFilters.Items(i);
    if (sub->FCountFilteredFields > 0 && !sub->TestRecByFilter(ARecIndex)) return false;
  }
  return true;
}

// Unlike TestRecByFilter this goes on after a refusal, but stops at the second one, since only
// none, one or more matters later. ARejecting names the refusing bitmap and is of use only while
// ACount is 1.
void TplxCubeFieldFilter::CountRejections(std::int32_t ARecIndex, std::int32_t& ACount,
                                          TplxNewFilterArray*& ARejecting) {
  if (FNewFilterArray->FilterCount() >= 1 && !FNewFilterArray->TestRecByFilter(ARecIndex)) {
    ARejecting = FNewFilterArray.get();
    if (++ACount > 1) return;
  }
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i) {
    TplxCubeFieldFilter* sub = FCubeFieldFilters.Items(i);
    if (sub->FCountFilteredFields <= 0) continue;
    sub->CountRejections(ARecIndex, ACount, ARejecting);
    if (ACount > 1) return;
  }
}

// Visits sub-filters that exclude nothing as well, because their values also need to be marked as
// available.
void TplxCubeFieldFilter::SetAvailablesFlags(std::int32_t ARecIndex, bool APassesAll,
                                             const TplxNewFilterArray* AMark) {
  if ((APassesAll || AMark == FNewFilterArray.get()) && FNewFilterArray->MarkAvailable(ARecIndex))
    ++FUVAvailableCount;
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->SetAvailablesFlags(ARecIndex, APassesAll, AMark);
}

void TplxCubeFieldFilter::BeginUpdate() {
  FNewFilterArray->BeginUpdate();
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->BeginUpdate();
}

bool TplxCubeFieldFilter::EndUpdate() {
  bool result = FNewFilterArray->EndUpdate();
  // The call stands before "&& result", so the remaining sub-filters are ended even after one has
  // returned false.
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    result = FCubeFieldFilters.Items(i)->EndUpdate() && result;
  return result;
}

void TplxCubeFieldFilter::RollBack() {
  FNewFilterArray->RollBack();
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->RollBack();
}

void TplxCubeFieldFilter::ResetFilter() {
  FNewFilterArray->ResetFilter();
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->ResetFilter();
}

void TplxCubeFieldFilter::SetOnlyAvailableSupport(bool Value) {
  FNewFilterArray->SetOnlyAvailableSupport(Value);
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->SetOnlyAvailableSupport(Value);
}

void TplxCubeFieldFilter::StartCalcOnlyAvailable(bool ANoFilters) {
  // Matches the flags: with no filters all are set and the count starts full; otherwise it starts
  // at 0 and grows with each newly marked value.
  FUVAvailableCount = ANoFilters ? UVCount() : 0;
  FNewFilterArray->StartCalcOnlyAvailable(ANoFilters);
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->StartCalcOnlyAvailable(ANoFilters);
}

// Without availability support the counter is not used and each value counts as available.
std::int32_t TplxCubeFieldFilter::UVAvailableCount() const {
  return FUVFilter->FilterManager()->OnlyAvailableSupport() ? FUVAvailableCount : UVCount();
}

// Elements are added first and deleted again if they got no children, so a field with no filter of
// its own or below it leaves nothing. The attributes are handled first because they count as a
// child of the field.
void TplxCubeFieldFilter::SaveToXML(TplxXMLItem& AItem) const {
  const TplxFilterCube* cube = FUVFilter->FilterManager()->Cube();
  TplxXMLItem* field = AItem.Add("field");
  field->SetProp("name", cube->FieldName(FField));
  field->SetProp("type", plxFilterFieldKindName(cube->FieldKind(FField)));
  FNewFilterArray->SaveToXML(*field);
  if (FCubeFieldFilters.Count() > 0) {
    TplxXMLItem* attributes = field->Add("attributes");
    for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
      FCubeFieldFilters.Items(i)->SaveToXML(*attributes);
    if (attributes->Count() == 0) delete attributes;
  }
  if (field->Count() == 0) delete field;
}

// Sub-fields are found by name and kind, not by position, so those in the file that no longer
// exist are skipped.
void TplxCubeFieldFilter::LoadFromXML(const TplxXMLItem& AItem) {
  for (std::int32_t k = 0; k < AItem.Count(); ++k) {
    const TplxXMLItem* child = AItem.Items(k);
    if (child->Name() == "values") FNewFilterArray->LoadFromXML(AItem, *child);
    if (child->Name() != "attributes") continue;
    for (std::int32_t j = 0; j < child->Count(); ++j) {
      const TplxXMLItem* sub = child->Items(j);
      const std::int32_t i = FCubeFieldFilters.FieldIndex(sub->Prop("name"), sub->Prop("type"));
      if (i >= 0) FCubeFieldFilters.Items(i)->LoadFromXML(*sub);
    }
  }
}

void TplxCubeFieldFilter::SubFieldsChanged() {
  if (Detached()) return;
  // Takes the sub-filters' share off the counts while it is still known. With this bitmap and two
  // sub-filters filtering, the count is 3 and the change 1 - 3 = -2, here and above. Rebuilding
  // first would empty the sub-filters without telling anyone.
  ChangeCount((FNewFilterArray->FilterCount() != 0 ? 1 : 0) - FCountFilteredFields);
  // Parts that stay keep their filter objects (with empty bitmaps).
  RebuildSubFilters();
}

void TplxCubeFieldFilter::AddSubFilter(std::int32_t ASplitIndex) {
  const TplxFilterCube* cube = FUVFilter->FilterManager()->Cube();
  if (cube == nullptr || Detached()) return;
  TplxCubeField* sub = cube->SubField(FField, ASplitIndex);
  if (sub == nullptr) return;
  // Held within the list, so an index beyond its end appends: index 4 with two sub-filters gives
  // position 2.
  const std::int32_t at = std::min(ASplitIndex, FCubeFieldFilters.Count());
  FCubeFieldFilters.Insert(at, new TplxCubeFieldFilter(FUVFilter, this, sub));
}

void TplxCubeFieldFilter::DeleteSubFilter(std::int32_t ASplitIndex) {
  if (ASplitIndex < 0 || ASplitIndex >= FCubeFieldFilters.Count()) return;
  // Must come before Retire, which detaches the filter and sets its count to 0.
  ChangeCount(-FCubeFieldFilters.Items(ASplitIndex)->FCountFilteredFields);
  FUVFilter->Retire(FCubeFieldFilters.Extract(ASplitIndex));
}

// Searches this filter and then each branch below it, depth first.
TplxCubeFieldFilter* TplxCubeFieldFilter::FindFieldFilter(const TplxCubeField* AField) {
  if (FField == AField) return this;
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    if (TplxCubeFieldFilter* f = FCubeFieldFilters.Items(i)->FindFieldFilter(AField)) return f;
  return nullptr;
}

// ---------------------------------------------------------------- TplxUVFilter

TplxUVFilter::TplxUVFilter(TplxFilterManager* AFilterManager)
    : TplxFilter(AFilterManager, "#UVFilter", "Unique values filter") {
  FFilterType = ft_ByUniqueValue;
}

// Retires the present filters and builds the list again. FieldsAdded takes the retired ones back
// by name and kind, so a field that survives the reopening keeps its filter object, though with an
// empty filter.
void TplxUVFilter::Open() {
  Close();
  FieldsAdded(FFilterManager->FieldCount());
}

void TplxUVFilter::Close() {
  while (FCubeFieldFilters.Count() > 0)
    Retire(FCubeFieldFilters.Extract(FCubeFieldFilters.Count() - 1));
  // Set directly, since detaching the filters reported nothing and no filter remains in the list.
  FCountFilteredFields = 0;
}

// The filter is kept in FRetired instead of being deleted, so pointers held elsewhere still reach
// an object, now detached, and FieldsAdded can use it again.
void TplxUVFilter::Retire(TplxCubeFieldFilter* AFilter) {
  AFilter->Detach();
  FRetired.Add(AFilter);
}

bool TplxUVFilter::TestRecByFilter(std::int32_t ARecIndex) {
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i) {
    TplxCubeFieldFilter* ff = FCubeFieldFilters.Items(i);
    if (ff->CountFilteredFields() > 0 && !ff->TestRecByFilter(ARecIndex)) return false;
  }
  return true;
}

void TplxUVFilter::BeginUpdate() {
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->BeginUpdate();
}

bool TplxUVFilter::EndUpdate() {
  bool result = true;
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    result = FCubeFieldFilters.Items(i)->EndUpdate() && result;
  return result;
}

void TplxUVFilter::RollBack() {
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->RollBack();
}

void TplxUVFilter::ResetFilter() {
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->ResetFilter();
}

void TplxUVFilter::SaveToXML(TplxXMLItem& AItem) {
  if (!HasFilteredValues()) return;
  TplxXMLItem* filter = AItem.Add("filter");
  filter->SetProp("name", Name());
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->SaveToXML(*filter);
}

// AItem is the "filter" element itself: its children are the fields. Fields the cube no longer has
// are skipped.
void TplxUVFilter::LoadFromXML(const TplxXMLItem& AItem) {
  for (std::int32_t k = 0; k < AItem.Count(); ++k) {
    const TplxXMLItem* child = AItem.Items(k);
    const std::int32_t i = FCubeFieldFilters.FieldIndex(child->Prop("name"), child->Prop("type"));
    if (i >= 0) FCubeFieldFilters.Items(i)->LoadFromXML(*child);
  }
}

TplxCubeFieldFilter* TplxUVFilter::CubeFieldFilter(const TplxCubeField* AField) {
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    if (TplxCubeFieldFilter* f = FCubeFieldFilters.Items(i)->FindFieldFilter(AField)) return f;
  return nullptr;
}

void TplxUVFilter::SetOnlyAvailableSupport(bool Value) {
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->SetOnlyAvailableSupport(Value);
}

void TplxUVFilter::StartCalcOnlyAvailable(bool ANoFilters) {
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->StartCalcOnlyAvailable(ANoFilters);
  FInternalResultForRec = true;
  FInternalCountFilteredFieldsForRec = 0;
  FInternalRejecting = nullptr;
}

// Tests a row and leaves its result, the number of refusals (counted up to 2) and the refusing
// bitmap for SetAvailablesFlags. That call must follow for the same row, before the next test
// overwrites them.
bool TplxUVFilter::TestRecByFilterWithAvailable(std::int32_t ARecIndex) {
  FInternalCountFilteredFieldsForRec = 0;
  FInternalRejecting = nullptr;
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i) {
    TplxCubeFieldFilter* ff = FCubeFieldFilters.Items(i);
    if (ff->CountFilteredFields() <= 0) continue;
    ff->CountRejections(ARecIndex, FInternalCountFilteredFieldsForRec, FInternalRejecting);
    if (FInternalCountFilteredFieldsForRec > 1) break;
  }
  FInternalResultForRec = FInternalCountFilteredFieldsForRec == 0;
  return FInternalResultForRec;
}

void TplxUVFilter::SetAvailablesFlags(std::int32_t ARecIndex, bool AFilteredByOtherFilters) {
  // A value is available through this row when every other bitmap lets the
  // row through: all values when none rejects it, only the rejecting
  // bitmap's value when exactly one does, none when two or more do.
  const TplxNewFilterArray* mark = nullptr;
  if (!FInternalResultForRec) {
    // A row refused by two bitmaps, or by one here and by another filter as well, would not appear
    // if a single value were included, so it marks nothing.
    if (FInternalCountFilteredFieldsForRec != 1 || AFilteredByOtherFilters) return;
    mark = FInternalRejecting;
  }
  for (std::int32_t i = 0; i < FCubeFieldFilters.Count(); ++i)
    FCubeFieldFilters.Items(i)->SetAvailablesFlags(ARecIndex, FInternalResultForRec, mark);
}

// AFieldCount is the new total, not the number added. The loop starts at the present count, so new
// fields are expected at the end, and filter i stays the filter of cube field i. Only retired
// top-level filters are considered for reuse.
void TplxUVFilter::FieldsAdded(std::int32_t AFieldCount) {
  const TplxFilterCube* cube = FFilterManager->Cube();
  if (cube == nullptr) return;
  for (std::int32_t i = FCubeFieldFilters.Count(); i < AFieldCount; ++i) {
    TplxCubeField* field = cube->CubeField(i);
    const std::int32_t k =
        FRetired.FindDetached(cube->FieldName(field), cube->FieldKind(field), true);
    if (k < 0) {
      FCubeFieldFilters.Add(new TplxCubeFieldFilter(this, nullptr, field));
      continue;
    }
    TplxCubeFieldFilter* taken = FRetired.Extract(k);
    FCubeFieldFilters.Add(taken);
    taken->Attach(field, nullptr);
  }
}

void TplxUVFilter::FieldDeleted(std::int32_t AFieldIndex) {
  if (AFieldIndex < 0 || AFieldIndex >= FCubeFieldFilters.Count()) return;
  // Read before Retire, which would set that count to 0.
  FCountFilteredFields -= FCubeFieldFilters.Items(AFieldIndex)->CountFilteredFields();
  Retire(FCubeFieldFilters.Extract(AFieldIndex));
}

void TplxUVFilter::SubFieldsChanged(std::int32_t AFieldIndex) {
  if (AFieldIndex < 0 || AFieldIndex >= FCubeFieldFilters.Count()) return;
  FCubeFieldFilters.Items(AFieldIndex)->SubFieldsChanged();
}

void TplxUVFilter::SubFieldAdded(const TplxCubeField* AMasterField, std::int32_t ASplitIndex) {
  // Null is turned away because FindFieldFilter compares pointers and could match it to a filter
  // without a field.
  if (AMasterField == nullptr) return;
  if (TplxCubeFieldFilter* ff = CubeFieldFilter(AMasterField)) ff->AddSubFilter(ASplitIndex);
}

bool TplxUVFilter::SubFieldDeleted(const TplxCubeField* AMasterField, std::int32_t ASplitIndex) {
  if (AMasterField == nullptr) return false;
  TplxCubeFieldFilter* ff = CubeFieldFilter(AMasterField);
  if (ff == nullptr || ASplitIndex < 0 || ASplitIndex >= ff->CubeFieldFilters().Count())
    return false;
  // Noted before the deletion resets the count. The result tells the caller whether a sub-filter
  // that was restricting rows has gone.
  const bool filtered = ff->CubeFieldFilters().Items(ASplitIndex)->CountFilteredFields() > 0;
  ff->DeleteSubFilter(ASplitIndex);
  return filtered;
}
