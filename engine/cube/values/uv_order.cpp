// The order of a dictionary: the sort that ends the load, the order of an
// order-source attribute, and the index list that keeps the value order for
// the lookups while the list is in the attribute's order.

#include "engine/cube/base/errors.h"
#include "engine/cube/values/large_block.h"
#include "engine/cube/values/unique_values.h"
#include "engine/cube/values/uv_sort.h"
#include "platform/rtl/tick.h"

bool TplxBaseUniqueValues::Sort(bool AFirstStep) {
  if (FCount == 0) return false;
  const TplxDataTypeProcessor& processor = *FTypeProcessor;
  if (AFirstStep) {
    FIndexList.clear();
    FIndexList.shrink_to_fit();
    FHasIndexList = false;
    if (!FLoading) RaiseplError(explOnlyForLoading);
    const std::uint32_t start = plat::GetTickCount();
    std::vector<TplxCommonUV**> extra = FSplitManager->AttributeMaps(true);
    {
      // The load-time hash is done with once the list is sorted: its slots,
      // already in memory, hold the sort's work lists instead of fresh pages.
      TplxLargeBlockLoan loan(FUVHash->SlotMemory(), FUVHash->SlotBytes());
      try {
        SortUniqueList(0, FCount - 1, FList.data(), processor, FNullValue, extra.data(),
                       static_cast<std::int32_t>(extra.size()), -1, FSortPreparation.get());
      } catch (...) {
        FUVHash->ClearHash();
        throw;
      }
    }
    FUVHash->ClearHash();
    DropSortPreparation();  // its keys are not needed again
    FSplitManager->SortMainReference();
    FplField->AddSortTime(plat::GetTickCount() - start);
    return false;
  }
  if (FOrderSourceAttributeIndex < 0) return false;
  StopAppend();
  const std::vector<TplxCommonUV**> maps = FSplitManager->AttributeMaps(false);
  if (static_cast<std::size_t>(FOrderSourceAttributeIndex) >= maps.size()) return false;
  // The lookups by value keep the value order.
  if (!FHasIndexList) SortIndexList();
  // A copy of the list sorted by the order attribute gives the new order;
  // Reorder then moves the list and everything kept per position.
  std::vector<TplxCommonUV*> sorted(FList.begin(), FList.begin() + FCount);
  std::vector<TplxCommonUV*> order(
      maps[static_cast<std::size_t>(FOrderSourceAttributeIndex)],
      maps[static_cast<std::size_t>(FOrderSourceAttributeIndex)] + FCount);
  TplxCommonUV** extra = order.data();
  SortUniqueList(0, FCount - 1, sorted.data(), processor, FNullValue, &extra, 1, 0);
  std::vector<std::int32_t> positions(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) positions[i] = sorted[i]->Index;
  Reorder(positions);
  return true;
}

void TplxBaseUniqueValues::SetIndex() {
  // After a sort the nodes are visited in no order of memory: fetch ahead.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t i = 0; i < FCount; ++i) {
    if (i + kAhead < FCount) __builtin_prefetch(FList[static_cast<std::size_t>(i + kAhead)], 1);
    FList[static_cast<std::size_t>(i)]->Index = i;
  }
  if (!FLoadingFromStream) FSplitManager->SetIndexMainReference();
}

void TplxBaseUniqueValues::SortIndexList() {
  StopAppend();
  FIndexList = FList;
  FHasIndexList = true;
  if (FCount == 0) return;
  SortUniqueList(0, FCount - 1, FIndexList.data(), *FTypeProcessor, FNullValue, nullptr, 0, -1);
}
