#pragma once
// The engine's pointer list. With AutoFree the list owns its items and frees
// them (through the deleter given with SetOwnsItems) when they leave it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/error.h"

enum TplxListNotification : std::uint8_t { lnAdded, lnExtracted, lnDeleted };

class TplxList {
 public:
  using TplxItemDeleter = void (*)(void*);

  TplxList() = default;
  explicit TplxList(std::int32_t AAddBy);
  virtual ~TplxList();
  TplxList(const TplxList&) = delete;
  TplxList& operator=(const TplxList&) = delete;

  virtual std::int32_t Add(void* Item);
  virtual void Insert(std::int32_t Index, void* Item);
  virtual void Delete(std::int32_t Index);
  virtual void Clear();
  virtual void Move(std::int32_t CurIndex, std::int32_t NewIndex);
  std::int32_t IndexOf(const void* Item) const;

  void* Items(std::int32_t Index) const;
  void SetItems(std::int32_t Index, void* Item) { Put(Index, Item); }
  void* operator[](std::int32_t Index) const { return Items(Index); }

  std::int32_t Count() const { return FCount; }
  std::int32_t Capacity() const { return FCapacity; }
  void SetCapacity(std::int32_t NewCapacity) { DoSetCapacity(NewCapacity); }
  // Capacity down to the count.
  void ReCapacity() { DoSetCapacity(FCount); }
  void* const* List() const { return FList.data(); }

  bool AutoFree() const { return FAutoFree; }
  // Without a deleter AutoFree frees nothing; use SetOwnsItems<T>.
  void SetAutoFree(bool Value) { FAutoFree = Value; }
  template <typename T>
  void SetOwnsItems() {
    FAutoFree = true;
    FDeleter = [](void* p) { delete static_cast<T*>(p); };
  }
  void SetDeleter(TplxItemDeleter Deleter) { FDeleter = Deleter; }

  // Raises the platform's list error with the message, %d replaced by Data.
  [[noreturn]] virtual void Error(const std::string& Msg, std::int64_t Data) const;

 protected:
  virtual void Put(std::int32_t Index, void* Item);
  virtual void DoSetCapacity(std::int32_t NewCapacity);
  virtual void Notify(void* Item, TplxListNotification Action);
  void Grow();
  void CheckIndex(std::int32_t Index) const {
    if (Index < 0 || Index >= FCount) Error(plat::cListIndexErrorFormat, Index);
  }

  std::vector<void*> FList;  // FCapacity slots, the first FCount in use
  std::int32_t FCount = 0;
  std::int32_t FCapacity = 0;
  std::int32_t fAddBy = 0;
  bool FAutoFree = false;
  TplxItemDeleter FDeleter = nullptr;
};
