/*
 * Keeps the pointers in a vector of FCapacity slots, of which the first FCount are in use. Add and
 * Insert grow it through the virtual DoSetCapacity, so a derived class can size its own arrays
 * along with it. Items that leave through Delete, Clear or Put pass through Notify, which frees
 * them if the list owns them; null items are not notified.
 */
#include "engine/cube/base/list.h"

#include <algorithm>

#include "platform/rtl/error.h"

TplxList::TplxList(std::int32_t AAddBy) {
  if (AAddBy > 0) fAddBy = AAddBy;
}

TplxList::~TplxList() {
  // Clear is virtual, but a derived class is gone by now: only the items
  // matter here.
  TplxList::Clear();
}

void TplxList::Error(const std::string& Msg, std::int64_t Data) const {
  std::string text = Msg;
  const auto p = text.find("%d");
  if (p != std::string::npos) text.replace(p, 2, std::to_string(Data));
  throw plat::EListError(text);
}

// With no fAddBy the capacity runs 0, 4, 8, 12, 28, 44, 60, 76, 95: small fixed steps first, then
// a quarter at a time.
void TplxList::Grow() {
  std::int32_t delta;
  if (fAddBy > 0)
    delta = fAddBy;
  else if (FCapacity > 64)
    delta = FCapacity / 4;
  else if (FCapacity > 8)
    delta = 16;
  else
    delta = 4;
  DoSetCapacity(FCapacity + delta);
}

void TplxList::DoSetCapacity(std::int32_t NewCapacity) {
  // Never below the count: that would drop items without notice.
  NewCapacity = std::max(NewCapacity, FCount);
  FList.resize(static_cast<std::size_t>(NewCapacity), nullptr);
  if (NewCapacity < FCapacity) FList.shrink_to_fit();
  FCapacity = NewCapacity;
}

void TplxList::Notify(void* Item, TplxListNotification Action) {
  if (FAutoFree && Action == lnDeleted && FDeleter) FDeleter(Item);
}

std::int32_t TplxList::Add(void* Item) {
  const std::int32_t result = FCount;
  if (result == FCapacity) Grow();
  FList[static_cast<std::size_t>(result)] = Item;
  ++FCount;
  return result;
}

void TplxList::Insert(std::int32_t Index, void* Item) {
  if (Index < 0 || Index > FCount) Error(plat::cListIndexErrorFormat, Index);
  if (FCount == FCapacity) Grow();
  // Taken after Grow, which may move the storage.
  auto* base = FList.data();
  std::move_backward(base + Index, base + FCount, base + FCount + 1);
  base[Index] = Item;
  ++FCount;
}

void TplxList::Delete(std::int32_t Index) {
  CheckIndex(Index);
  auto* base = FList.data();
  void* item = base[Index];
  std::move(base + Index + 1, base + FCount, base + Index);
  --FCount;
  base[FCount] = nullptr;
  // Comes last, so that a deleter looking at the list finds the item already gone.
  if (item) Notify(item, lnDeleted);
}

void TplxList::Clear() {
  for (std::int32_t i = FCount - 1; i >= 0; --i) {
    void* item = FList[static_cast<std::size_t>(i)];
    FList[static_cast<std::size_t>(i)] = nullptr;
    if (item) Notify(item, lnDeleted);
  }
  // Must precede DoSetCapacity, which never goes below FCount and would otherwise keep the slots.
  FCount = 0;
  DoSetCapacity(0);
}

void TplxList::Move(std::int32_t CurIndex, std::int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  void* item = FList[static_cast<std::size_t>(CurIndex)];
  // Emptied first so that Delete does not notify.
  FList[static_cast<std::size_t>(CurIndex)] = nullptr;
  Delete(CurIndex);
  // NewIndex counts in the list without the item, which is also its final place: Move(0, 2) turns
  // A B C D into B C A D.
  Insert(NewIndex, item);
}

std::int32_t TplxList::IndexOf(const void* Item) const {
  for (std::int32_t i = 0; i < FCount; ++i)
    if (FList[static_cast<std::size_t>(i)] == Item) return i;
  return -1;
}

void* TplxList::Items(std::int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)];
}

void TplxList::Put(std::int32_t Index, void* Item) {
  CheckIndex(Index);
  void* old = FList[static_cast<std::size_t>(Index)];
  FList[static_cast<std::size_t>(Index)] = Item;
  // Storing the same pointer again must not free the item still in the slot.
  if (old && old != Item) Notify(old, lnDeleted);
}
