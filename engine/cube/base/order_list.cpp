/*
 * Keeps two arrays that are each other's inverse: FIndex[FOrder[i]] == i for each list index i
 * below FCount. Each change goes to the base list first, then the list indexes in FIndex are
 * renumbered, the entry is placed by binary search if AutoSort is on, and RewriteOrder derives the
 * touched part of FOrder from FIndex. Without AutoSort the arrays stay a permutation, but FSorted
 * is cleared and access by order raises an error until ReIndex.
 */
#include "engine/cube/base/order_list.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/cube/base/qsort.h"

TplxOrderList::TplxOrderList(bool AAutoSort) : TplxOrderList() {
  FAutoSort = AAutoSort;
  // An empty list is in order, so AutoSort can build on it without a first ReIndex.
  FSorted = true;
}

// Reduces the result to -1 or 1, and falls back to the list indexes on a tie or when no FCompare
// is set. Without FCompare the sorted order is thus the list order.
int TplxOrderList::InternalCompare(std::int32_t A, std::int32_t B) const {
  if (FCompare) {
    const int r = FCompare(A, B);
    if (r != 0) return r < 0 ? -1 : 1;
  }
  return plxIntCompare(A, B);
}

std::int32_t TplxOrderList::FindPlace(std::int32_t Index, std::int32_t Skip) const {
  // Binary search over the sorted positions with Skip taken out.
  std::int32_t lo = 0;
  // FCount already includes the item being placed, so FCount - 1 others are searched.
  std::int32_t hi = FCount - 2;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    // Steps over the skipped position: with FCount 5 and Skip 2, the values 0, 1, 2, 3 of mid
    // stand for positions 0, 1, 3, 4.
    const std::int32_t pos = (Skip >= 0 && mid >= Skip) ? mid + 1 : mid;
    const int c = InternalCompare(FIndex[static_cast<std::size_t>(pos)], Index);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid - 1;
    else
      return mid;
  }
  return lo;
}

// Call it after FIndex has changed in From..To (inclusive); an empty range, such as 0..-1, does
// nothing.
void TplxOrderList::RewriteOrder(std::int32_t From, std::int32_t To) {
  for (std::int32_t p = From; p <= To; ++p)
    FOrder[static_cast<std::size_t>(FIndex[static_cast<std::size_t>(p)])] = p;
}

void TplxOrderList::DoSetCapacity(std::int32_t NewCapacity) {
  TplxList::DoSetCapacity(NewCapacity);
  // Uses FCapacity, not NewCapacity, because the base may have raised the request to the count.
  FIndex.resize(static_cast<std::size_t>(FCapacity), 0);
  FOrder.resize(static_cast<std::size_t>(FCapacity), 0);
}

std::int32_t TplxOrderList::Add(void* Item) {
  // If this grows the list, the override of DoSetCapacity has enlarged both arrays by the time it
  // returns.
  const std::int32_t index = TplxList::Add(Item);
  if (FMoving) return index;
  if (!FAutoSort) {
    FIndex[static_cast<std::size_t>(index)] = index;
    FOrder[static_cast<std::size_t>(index)] = index;
    FSorted = false;
    return index;
  }
  const std::int32_t place = FindPlace(index, -1);
  auto* idx = FIndex.data();
  // Opens a gap at place: with FIndex 1 0 and new index 2 going to place 1, the result is 1 2 0,
  // and only positions 1 and 2 need their FOrder rewritten.
  std::move_backward(idx + place, idx + FCount - 1, idx + FCount);
  idx[place] = index;
  RewriteOrder(place, FCount - 1);
  return index;
}

void TplxOrderList::Insert(std::int32_t Index, void* Item) {
  TplxList::Insert(Index, Item);
  if (FMoving) return;
  auto* idx = FIndex.data();
  auto* ord = FOrder.data();
  if (!FAutoSort) {
    // Keep the arrays a permutation; the order itself is stale until ReIndex.
    for (std::int32_t p = 0; p < FCount - 1; ++p)
      if (idx[p] >= Index) ++idx[p];
    idx[FCount - 1] = Index;
    std::move_backward(ord + Index, ord + FCount - 1, ord + FCount);
    ord[Index] = FCount - 1;
    FSorted = false;
    return;
  }
  for (std::int32_t p = 0; p < FCount - 1; ++p)
    if (idx[p] >= Index) ++idx[p];
  std::move_backward(ord + Index, ord + FCount - 1, ord + FCount);
  // The search must follow the renumbering above, since InternalCompare gets list indexes and the
  // base list has already shifted its items.
  const std::int32_t place = FindPlace(Index, -1);
  std::move_backward(idx + place, idx + FCount - 1, idx + FCount);
  idx[place] = Index;
  RewriteOrder(place, FCount - 1);
}

void TplxOrderList::Delete(std::int32_t Index) {
  // Checked here because FOrder is read with Index before the base Delete makes its own check.
  CheckIndex(Index);
  if (FMoving) {
    TplxList::Delete(Index);
    return;
  }
  const std::int32_t p = FOrder[static_cast<std::size_t>(Index)];
  // The list goes first; its notification may free the item, which the
  // arrays never look at.
  TplxList::Delete(Index);
  auto* idx = FIndex.data();
  auto* ord = FOrder.data();
  const std::int32_t n = FCount;  // new count
  for (std::int32_t q = 0; q <= n; ++q)
    if (idx[q] > Index) --idx[q];
  // Both gaps are closed, one at the list index and one at the sorted position. Deleting index 0
  // from FIndex 2 0 1 (p is 1) renumbers it to 1 0 0 and leaves 1 0; FOrder then becomes 1 0.
  std::move(ord + Index + 1, ord + n + 1, ord + Index);
  std::move(idx + p + 1, idx + n + 1, idx + p);
  RewriteOrder(p, n - 1);
  if (!FAutoSort) FSorted = false;
}

void TplxOrderList::Put(std::int32_t Index, void* Item) {
  // Stored first, so that the search below compares the new item and not the old one.
  TplxList::Put(Index, Item);
  if (!FAutoSort) {
    FSorted = false;
    return;
  }
  const std::int32_t oldPos = FOrder[static_cast<std::size_t>(Index)];
  // The item's own stale entry is left out of the search.
  const std::int32_t newPos = FindPlace(Index, oldPos);
  if (newPos == oldPos) return;
  auto* idx = FIndex.data();
  // The entries between the two positions slide by one towards oldPos; positions outside that span
  // keep their entries, so FOrder is rewritten only within it.
  if (newPos < oldPos) {
    std::move_backward(idx + newPos, idx + oldPos, idx + oldPos + 1);
    idx[newPos] = Index;
    RewriteOrder(newPos, oldPos);
  } else {
    std::move(idx + oldPos + 1, idx + newPos + 1, idx + oldPos);
    idx[newPos] = Index;
    RewriteOrder(oldPos, newPos);
  }
}

void TplxOrderList::Move(std::int32_t CurIndex, std::int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  // The base Move calls the virtual Delete and Insert. The flag makes them change the list alone,
  // so the item's sorted position is not lost; it has to be reset on an exception too, or later
  // changes would skip the arrays.
  FMoving = true;
  try {
    TplxList::Move(CurIndex, NewIndex);
  } catch (...) {
    FMoving = false;
    throw;
  }
  FMoving = false;
  // The arrays stay a permutation either way: FOrder rotates with the items.
  if (!FAutoSort) FSorted = false;
  auto* ord = FOrder.data();
  if (CurIndex < NewIndex)
    std::rotate(ord + CurIndex, ord + CurIndex + 1, ord + NewIndex + 1);
  else
    std::rotate(ord + NewIndex, ord + CurIndex, ord + CurIndex + 1);
  const std::int32_t lo = std::min(CurIndex, NewIndex);
  const std::int32_t hi = std::max(CurIndex, NewIndex);
  // Only list indexes lo..hi changed, so only their entries in FIndex need renewal.
  for (std::int32_t i = lo; i <= hi; ++i) FIndex[static_cast<std::size_t>(ord[i])] = i;
  if (!FAutoSort) return;
  // Items keep their sorted places, but items that Compare finds equal are
  // ordered by list index, and those indexes just changed: one insertion pass
  // (linear on an ordered array) restores the order among them.
  auto* idx = FIndex.data();
  // For example, two equal items at 0 and 1 have FIndex 0 1. After Move(0, 1) it reads 1 0, which
  // breaks the tie rule, and the pass puts it back to 0 1.
  bool moved = false;
  for (std::int32_t i = 1; i < FCount; ++i) {
    const std::int32_t v = idx[i];
    std::int32_t j = i - 1;
    while (j >= 0 && InternalCompare(idx[j], v) > 0) {
      idx[j + 1] = idx[j];
      --j;
      moved = true;
    }
    idx[j + 1] = v;
  }
  if (moved) RewriteOrder(0, FCount - 1);
}

void TplxOrderList::ReIndex() {
  auto* idx = FIndex.data();
  // Starts from the plain list order, so nothing of the former FIndex is needed.
  for (std::int32_t p = 0; p < FCount; ++p) idx[p] = p;
  TplxQSStack stack(cplQSStackGrowth);
  auto cmp = [this](std::int32_t a, std::int32_t b) { return InternalCompare(a, b); };
  if (FUseRandomMiddle) {
    std::minstd_rand rng(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Picks from left to right - 1. The sort asks for a pivot only in ranges of more than 13
    // items, so the divisor is not zero.
    auto pivot = [&rng](std::int32_t left, std::int32_t right) {
      return left + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(right - left));
    };
    SortNoRecurseGlobalStack(idx, 0, FCount - 1, cmp, stack, pivot);
  } else {
    SortNoRecurseGlobalStack(idx, 0, FCount - 1, cmp, stack);
  }
  RewriteOrder(0, FCount - 1);
  FSorted = true;
}

// Does not ask for a sorted list: while FSorted is false, this and BaseIndex report places in the
// permutation as it stands.
std::int32_t TplxOrderList::Order(std::int32_t Index) const {
  CheckIndex(Index);
  return FOrder[static_cast<std::size_t>(Index)];
}

std::int32_t TplxOrderList::BaseIndex(std::int32_t Position) const {
  CheckPosition(Position);
  return FIndex[static_cast<std::size_t>(Position)];
}

void* TplxOrderList::ItemsByOrder(std::int32_t Position) const {
  if (!FSorted) Error("Operation not allowed with nonsorted list", 0);
  CheckPosition(Position);
  return FList[static_cast<std::size_t>(FIndex[static_cast<std::size_t>(Position)])];
}

void TplxOrderList::SetItemsByOrder(std::int32_t Position, void* Item) {
  if (!FSorted) Error("Operation not allowed with nonsorted list", 0);
  CheckPosition(Position);
  // With AutoSort, Put may carry the item to another sorted position. Without it, Put clears
  // FSorted, so a second call raises an error until ReIndex.
  Put(FIndex[static_cast<std::size_t>(Position)], Item);
}

void TplxOrderList::SetAutoSort(bool Value) {
  FAutoSort = Value;
  if (FAutoSort && !FSorted) ReIndex();
}

void TplxOrderList::SetCompare(TplxIntegerCompare Value) {
  FCompare = std::move(Value);
  // Another comparison makes the present order meaningless, so it is sorted anew at once or marked
  // stale.
  if (FAutoSort)
    ReIndex();
  else
    FSorted = false;
}
