#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Finds the child of a parent by its key code among the nodes one build of
// an axis's value tree makes on one level: through a direct table when
// parents times key codes stay within a bound proportional to the records,
// through a hash table for the rest.
class TplxChildIndex {
 public:
  void Init(std::int64_t AParents, std::int64_t AKeys, std::int64_t ALimit) {
    if (AParents > 0 && AKeys > 0 && AParents <= ALimit / AKeys) {
      FParents = AParents;
      FKeys = AKeys;
      FDirect.assign(static_cast<std::size_t>(AParents * AKeys), 0);
    }
  }

  std::int32_t Find(std::int32_t AParent, std::int64_t ACode) const {
    if (Direct(AParent, ACode)) return FDirect[Slot(AParent, ACode)] - 1;
    if (FHash.empty()) return -1;
    for (std::size_t i = Hash(AParent, ACode) & FMask;; i = (i + 1) & FMask) {
      const TEntry& e = FHash[i];
      if (e.Id < 0) return -1;
      if (e.Parent == AParent && e.Code == ACode) return e.Id;
    }
  }

  // Starts loading the entry of a key, for a Find soon after.
  void Prefetch(std::int32_t AParent, std::int64_t ACode) const {
    if (Direct(AParent, ACode))
      __builtin_prefetch(&FDirect[Slot(AParent, ACode)]);
    else if (!FHash.empty())
      __builtin_prefetch(&FHash[Hash(AParent, ACode) & FMask]);
  }

  void Add(std::int32_t AParent, std::int64_t ACode, std::int32_t AId) {
    if (Direct(AParent, ACode)) {
      FDirect[Slot(AParent, ACode)] = AId + 1;
      return;
    }
    if (2 * (FUsed + 1) > FHash.size()) Grow();
    Put(AParent, ACode, AId);
    ++FUsed;
  }

 private:
  struct TEntry {
    std::int64_t Code = 0;
    std::int32_t Parent = 0;
    std::int32_t Id = -1;
  };

  bool Direct(std::int32_t AParent, std::int64_t ACode) const {
    return AParent >= 0 && AParent < FParents && ACode >= 0 && ACode < FKeys;
  }
  std::size_t Slot(std::int32_t AParent, std::int64_t ACode) const {
    return static_cast<std::size_t>(AParent * FKeys + ACode);
  }
  static std::size_t Hash(std::int32_t AParent, std::int64_t ACode) {
    std::uint64_t h = static_cast<std::uint64_t>(ACode) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint32_t>(AParent) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
  }
  void Put(std::int32_t AParent, std::int64_t ACode, std::int32_t AId) {
    std::size_t i = Hash(AParent, ACode) & FMask;
    while (FHash[i].Id >= 0) i = (i + 1) & FMask;
    FHash[i] = {ACode, AParent, AId};
  }
  void Grow() {
    std::vector<TEntry> old = std::move(FHash);
    FHash.assign(old.empty() ? 64 : old.size() * 2, TEntry{});
    FMask = FHash.size() - 1;
    for (const TEntry& e : old)
      if (e.Id >= 0) Put(e.Parent, e.Code, e.Id);
  }

  std::int64_t FParents = 0;
  std::int64_t FKeys = 0;
  std::vector<std::int32_t> FDirect;  // id + 1; 0 = none
  std::vector<TEntry> FHash;
  std::size_t FMask = 0;
  std::size_t FUsed = 0;
};
