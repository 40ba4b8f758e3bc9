#pragma once
// The load-time hash of a dictionary: finds whether a value is already an
// entry while the entries are still in order of first appearance.
//
// Buckets are chosen by the processor's Hash, which is the only hash that
// agrees with the processor's equality (collation, -0.0, BCD forms). Inside a
// bucket the positions are kept in value order. Small buckets are sorted
// arrays; a bucket that grows large (a time-stamp field puts every value of
// one day into one of 251 buckets) turns into a balanced tree, so loading
// stays O(n log n) whatever the spread of the values.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <set>
#include <vector>

#include "engine/cube/data_type_processor.h"

class TplxUVHash {
 public:
  // AList: the dictionary's list of nodes, indexed by the positions stored.
  TplxUVHash(const TplxDataTypeProcessor* ATypeProcessor, const std::vector<TplxCommonUV*>* AList);
  ~TplxUVHash();
  TplxUVHash(const TplxUVHash&) = delete;
  TplxUVHash& operator=(const TplxUVHash&) = delete;

  void CreateHash();
  void ClearHash();
  bool Active() const { return !FBuckets.empty(); }

  // Where a value that was not found goes.
  struct TInsertPoint {
    std::int32_t Bucket = 0;
    std::int32_t Lo = 0;  // array buckets
    bool InTree = false;
  };

  // The position of an entry equal to AValue (not Null), or -1 and the insertion point.
  std::int32_t Find(const TplxRawValue& AValue, TInsertPoint& APoint);
  // Records the entry at APosition (already in the list) at the insertion point.
  void Add(const TInsertPoint& APoint, std::int32_t APosition);

  // Entries of one bucket (for tests and statistics).
  std::int32_t BucketCount(std::int32_t ABucket) const;
  // A bucket with more entries than this becomes a tree.
  static constexpr std::int32_t cTreeThreshold = 64;

 private:
  struct TRawKey {
    const TplxRawValue* Value;
  };
  struct TLess {
    using is_transparent = void;
    const TplxUVHash* Hash;
    bool operator()(std::int32_t A, std::int32_t B) const;
    bool operator()(std::int32_t A, TRawKey B) const;
    bool operator()(TRawKey A, std::int32_t B) const;
  };
  using TTree = std::pmr::set<std::int32_t, TLess>;
  // 16 bytes, as there are up to 65521 of them per field. A negative
  // Capacity marks a tree: FTrees[-Capacity - 1].
  struct TBucket {
    std::unique_ptr<std::int32_t[]> Data;
    std::int32_t Count = 0;
    std::int32_t Capacity = 0;
  };

  const TplxCommonUV* Node(std::int32_t APosition) const { return (*FList)[APosition]; }
  void MakeTree(TBucket& ABucket);

  const TplxDataTypeProcessor* FTypeProcessor;
  const std::vector<TplxCommonUV*>* FList;
  std::vector<TBucket> FBuckets;
  std::vector<std::unique_ptr<TTree>> FTrees;
  std::unique_ptr<std::pmr::monotonic_buffer_resource> FTreeMemory;
  // The value being looked up, for the tree's insertion hint.
  TTree::iterator FHint;
};
