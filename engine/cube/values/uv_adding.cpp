// Adding values to a dictionary: in the load phase new values are appended
// in order of first appearance and found again through the load-time hash;
// an append to a loaded dictionary adds them last and merges them into the
// value order when it stops.

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/cube/values/unique_values.h"
#include "engine/cube/values/uv_sort.h"

namespace {

constexpr std::int32_t cListGrowth = 10000;  // list growth while loading

}  // namespace

void TplxBaseUniqueValues::SetLoading(bool Value) {
  if (Value != FLoading) {
    if (Value) {
      FUVHash->CreateHash();
      FSplitManager->StartMainReferenceLoad();
      // The preparation follows the list from its first entry on.
      if (FCount == 0) FSortPreparation = FTypeProcessor->NewSortPreparation();
    } else {
      DropSortPreparation();
      FSplitManager->StopMainReferenceLoad();
      FUVHash->ClearHash();
    }
  }
  FLoading = Value;
}

bool TplxBaseUniqueValues::AddNewValue(TplxRawValue AValue, TplxCommonUV*& AUValue) {
  return AddNewValueFrom(AValue, AUValue);  // a value not taken is freed here
}

bool TplxBaseUniqueValues::AddNewValueFrom(TplxRawValue& AValue, TplxCommonUV*& AUValue,
                                           TplxUVHash::TKnownKey AKnown) {
  // A field whose type is unknown has no values, only Null.
  if (FDataType == pldt_Error && AValue) AValue = TplxRawValue();
  if (FLoading && FUVHash->Active()) {
    std::int32_t position;
    if (!AValue) {
      if (FHasNull) {
        AUValue = FNullValue;
        return false;
      }
      AUValue = NewNode(TplxRawValue());
      position = AddUValue(AUValue);
      PrepareSortOf(AUValue);
      FHasNull = true;
      FNullValue = AUValue;
    } else {
      TplxUVHash::TInsertPoint point;
      if (TplxCommonUV* found = FUVHash->Find(AValue, point, AKnown)) {
        AUValue = found;
        return false;
      }
      AUValue = NewNode(std::move(AValue));
      position = AddUValue(AUValue);
      PrepareSortOf(AUValue);
      FUVHash->Add(point, AUValue);
    }
    FSplitManager->AddUValueMainReference(AUValue, position);
    return true;
  }

  if (FAppendBase >= 0) return AddAppendedValue(AValue, AUValue);
  std::int32_t position;
  if (FindUValue(AValue, AUValue, position, false)) return false;
  const bool isNull = !AValue;
  AUValue = Insert(std::move(AValue), position);
  if (isNull) {
    FHasNull = true;
    FNullValue = AUValue;
  }
  FAddedUValues = true;
  return true;
}

bool TplxBaseUniqueValues::AddAppendedValue(TplxRawValue& AValue, TplxCommonUV*& AUValue) {
  std::int32_t position;
  if (FindSorted(AValue, AUValue, position)) return false;
  const bool isNull = !AValue;
  TplxUVHash::TInsertPoint point;
  if (isNull) {
    if (FHasNull) {
      AUValue = FNullValue;
      return false;
    }
  } else if (TplxCommonUV* found = FUVHash->Find(AValue, point)) {
    AUValue = found;
    return false;
  }
  TplxCommonUV* node = NewNode(std::move(AValue));
  const std::int32_t at = FCount;
  SetCount(FCount + 1);
  FList[static_cast<std::size_t>(at)] = node;
  node->Index = at;
  if (isNull) {
    FHasNull = true;
    FNullValue = node;
  } else {
    FUVHash->Add(point, node);
  }
  InsertInManagers(at);
  FAddedUValues = true;
  AUValue = node;
  return true;
}

bool TplxBaseUniqueValues::AddNewVarValue(const plat::Variant& AVarValue, TplxCommonUV*& AUValue) {
  return AddNewValue(FTypeProcessor->ToPointer(AVarValue), AUValue);
}

std::int32_t TplxBaseUniqueValues::AddUValue(TplxCommonUV* AUValue) {
  if (FCount >= FCapacity) {
    SetCapacity(FCapacity + cListGrowth);
    FSplitManager->ChangeCapacity(FCapacity);
  }
  FList[static_cast<std::size_t>(FCount)] = AUValue;
  return FCount++;
}

void TplxBaseUniqueValues::PrepareSortOf(const TplxCommonUV* AUValue) {
  if (!FSortPreparation) return;
  try {
    FSortPreparation->Add(AUValue);
  } catch (...) {
    // Only a head start: the sort works it out itself.
    DropSortPreparation();
  }
}

void TplxBaseUniqueValues::StartAppend() {
  if (FLoading || FAppendBase >= 0) return;
  FUVHash->CreateHash();
  FAppendBase = FCount;
  FSplitManager->StartAppend();
}

void TplxBaseUniqueValues::StopAppend() {
  if (FAppendBase < 0) return;
  const std::int32_t base = FAppendBase;
  FAppendBase = -1;
  FUVHash->ClearHash();
  FSplitManager->StopAppend();
  if (FCount == base) return;
  // The new values in value order, Null (when new) first ...
  std::vector<TplxCommonUV*> added(FList.begin() + base, FList.begin() + FCount);
  SortUniqueList(0, static_cast<std::int32_t>(added.size()) - 1, added.data(), *FTypeProcessor,
                 FNullValue, nullptr, 0, -1);
  // ... merged with the values before them.
  std::vector<TplxCommonUV*>& sorted = FHasIndexList ? FIndexList : FList;
  std::vector<TplxCommonUV*> merged;
  merged.reserve(static_cast<std::size_t>(FCount));
  auto a = sorted.begin(), aEnd = sorted.begin() + base;
  auto b = added.begin();
  if (FHasNull && *b == FNullValue)
    merged.push_back(*b++);
  else if (FHasNull && a != aEnd && *a == FNullValue)
    merged.push_back(*a++);
  const TplxDataTypeProcessor& processor = *FTypeProcessor;
  std::merge(a, aEnd, b, added.end(), std::back_inserter(merged),
             [&processor](const TplxCommonUV* x, const TplxCommonUV* y) {
               return processor.Compare(x, y) < 0;
             });
  if (FHasIndexList) {
    // The list itself stays in attribute order with the new values last.
    std::copy(merged.begin(), merged.end(), FIndexList.begin());
    return;
  }
  std::vector<std::int32_t> order(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) order[i] = merged[i]->Index;
  Reorder(order);
}
