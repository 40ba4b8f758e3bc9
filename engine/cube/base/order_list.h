#pragma once
// A pointer list that keeps, beside the items in insertion order, a sorted
// permutation of them. With AutoSort the permutation is brought up to date on
// every change, so sorted access never sorts again.
//
// Items are ordered by Compare (two list indexes); items that Compare finds
// equal are ordered by list index, so the order is total.

#include <cstdint>
#include <vector>

#include "engine/cube/base/list.h"
#include "engine/cube/base/types.h"

class TplxOrderList : public TplxList {
 public:
  TplxOrderList() = default;
  explicit TplxOrderList(bool AAutoSort);

  std::int32_t Add(void* Item) override;
  void Insert(std::int32_t Index, void* Item) override;
  void Delete(std::int32_t Index) override;
  void Move(std::int32_t CurIndex, std::int32_t NewIndex) override;

  // Sorts the whole list and makes it Sorted.
  virtual void ReIndex();

  // Sorted position of the item at list index Index.
  std::int32_t Order(std::int32_t Index) const;
  // List index of the item at sorted position Position.
  std::int32_t BaseIndex(std::int32_t Position) const;
  void* ItemsByOrder(std::int32_t Position) const;
  void SetItemsByOrder(std::int32_t Position, void* Item);

  bool AutoSort() const { return FAutoSort; }
  void SetAutoSort(bool Value);
  bool Sorted() const { return FSorted; }
  const TplxIntegerCompare& Compare() const { return FCompare; }
  void SetCompare(TplxIntegerCompare Value);
  bool UseRandomMiddle() const { return FUseRandomMiddle; }
  void SetUseRandomMiddle(bool Value) { FUseRandomMiddle = Value; }

 protected:
  void Put(std::int32_t Index, void* Item) override;
  void DoSetCapacity(std::int32_t NewCapacity) override;

  int InternalCompare(std::int32_t A, std::int32_t B) const;
  // Sorted position for the item at list index Index among the sorted
  // positions 0..Count-2, leaving out position Skip (-1: none).
  std::int32_t FindPlace(std::int32_t Index, std::int32_t Skip) const;
  void RewriteOrder(std::int32_t From, std::int32_t To);
  void CheckPosition(std::int32_t Position) const { CheckIndex(Position); }

  bool FAutoSort = false;
  bool FSorted = false;
  bool FMoving = false;
  bool FUseRandomMiddle = false;
  TplxIntegerCompare FCompare;
  std::vector<std::int32_t> FIndex;  // sorted position -> list index
  std::vector<std::int32_t> FOrder;  // list index -> sorted position
};
