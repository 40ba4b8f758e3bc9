// Changing a loaded dictionary: a value inserted at its place, values
// removed, the order replaced; the managers of the values follow.

#include <algorithm>
#include <utility>

#include "engine/cube/values/unique_values.h"

TplxCommonUV* TplxBaseUniqueValues::Insert(TplxRawValue AValue, std::int32_t AUVIndex) {
  DropSortPreparation();
  TplxCommonUV* node = NewNode(std::move(AValue));
  SetCount(FCount + 1);
  std::int32_t at;
  if (FHasIndexList) {
    // The list stays in attribute order: the new value goes last there and
    // at its sorted place in the value-order copy.
    at = FCount - 1;
    node->Index = at;
    std::copy_backward(FIndexList.begin() + AUVIndex, FIndexList.begin() + (FCount - 1),
                       FIndexList.begin() + FCount);
    FIndexList[static_cast<std::size_t>(AUVIndex)] = node;
    FList[static_cast<std::size_t>(at)] = node;
  } else {
    at = AUVIndex;
    std::copy_backward(FList.begin() + AUVIndex, FList.begin() + (FCount - 1),
                       FList.begin() + FCount);
    FList[static_cast<std::size_t>(AUVIndex)] = node;
    for (std::int32_t i = AUVIndex; i < FCount; ++i) FList[static_cast<std::size_t>(i)]->Index = i;
  }
  InsertInManagers(at);
  return node;
}

void TplxBaseUniqueValues::InsertInManagers(std::int32_t AUVIndex) {
  if (FGroupManager) FGroupManager->Insert(AUVIndex);
  FSplitManager->Insert(AUVIndex);
  if (FCustomCaptionManager) FCustomCaptionManager->Insert(AUVIndex);
}

void TplxBaseUniqueValues::Delete(std::int32_t AUVIndex) {
  DeleteValues({UValue(AUVIndex)});
}

void TplxBaseUniqueValues::DeleteValues(const std::vector<TplxCommonUV*>& AUValues) {
  if (AUValues.empty()) return;
  DropSortPreparation();  // positions move and node memory is reused
  StopAppend();
  std::vector<TplxCommonUV*> gone;
  gone.reserve(AUValues.size());
  for (TplxCommonUV* node : AUValues) {
    const std::int32_t p = node ? node->Index : -1;
    if (p < 0 || p >= FCount || FList[static_cast<std::size_t>(p)] != node) continue;
    node->Index = -1;  // marks it for the managers and the index list
    gone.push_back(node);
  }
  if (gone.empty()) return;
  std::vector<std::int32_t> kept;
  kept.reserve(static_cast<std::size_t>(FCount));
  for (std::int32_t p = 0; p < FCount; ++p)
    if (FList[static_cast<std::size_t>(p)]->Index >= 0) kept.push_back(p);
  if (FHasIndexList) {
    const auto end = std::remove_if(FIndexList.begin(), FIndexList.begin() + FCount,
                                    [](const TplxCommonUV* n) { return n->Index < 0; });
    std::fill(end, FIndexList.begin() + FCount, nullptr);
  }
  Reorder(kept);
  for (TplxCommonUV* node : gone) {
    if (node == FNullValue) {
      FHasNull = false;
      FNullValue = nullptr;
    }
    FreeNode(node);
  }
  // The appended block's nodes may be among them.
  FTempList.clear();
  FTempCount = 0;
}

void TplxBaseUniqueValues::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  DropSortPreparation();
  std::vector<TplxCommonUV*> list(FList.size(), nullptr);
  for (std::size_t i = 0; i < AOldPositions.size(); ++i)
    list[i] = FList[static_cast<std::size_t>(AOldPositions[i])];
  FList.swap(list);
  FCount = static_cast<std::int32_t>(AOldPositions.size());
  for (std::int32_t i = 0; i < FCount; ++i) FList[static_cast<std::size_t>(i)]->Index = i;
  if (FGroupManager) FGroupManager->Reorder(AOldPositions);
  FSplitManager->Reorder(AOldPositions);
  if (FCustomCaptionManager) FCustomCaptionManager->Reorder(AOldPositions);
}
