#pragma once
// The load-time hash of a dictionary: finds whether a value is already an
// entry while the entries are still in order of first appearance.
//
// Two forms, both exact about equality (a value is found only when the
// processor compares it equal to an entry):
// - Types of the standard processors whose equality is equality of one
//   normalised form use an open-addressing table, grown by doubling: O(1)
//   per value however many values there are. Fixed-width types (integers,
//   dates, times, floats, booleans) keep that bit pattern itself in the slot,
//   so a probe never reads a node; time stamps keep a hash of it. Texts keep
//   a 64-bit hash of their folded form (the form the collation calls equal
//   without regard to case; the bytes themselves with case), computed
//   without the collation: ASCII texts are folded on the fly.
// - Other types (packed decimals, processors of other classes) use the
//   processor's Hash, the only hash that agrees with its equality, as bucket
//   number. Inside a bucket the entries are kept in value order: a sorted
//   array while small, a balanced tree once large, so crowded buckets still
//   cost O(log n) per value.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/values/data_type_processor.h"

// The hash the load-time hash gives a byte string (with case), for others
// that need a quick hash of raw bytes.
std::uint64_t plHashBytes(std::string_view ABytes);

class TplxUVHash {
 public:
  // AAllowExact false keeps to the processor's buckets whatever the type.
  explicit TplxUVHash(const TplxDataTypeProcessor* ATypeProcessor, bool AAllowExact = true);
  ~TplxUVHash();
  TplxUVHash(const TplxUVHash&) = delete;
  TplxUVHash& operator=(const TplxUVHash&) = delete;

  void CreateHash();
  void ClearHash();
  bool Active() const { return FActive; }
  // The memory of the slots (null when there are none) and its size: once the
  // hash is done with, the sort at the end of the load uses it, and the hash
  // is cleared afterwards.
  void* SlotMemory() const;
  std::size_t SlotBytes() const;
  // True when the table on normalised bit patterns is in use.
  bool Exact() const { return FKind != TKind::Ordered; }

  // Where a value that was not found goes; valid until the next call.
  struct TInsertPoint {
    std::uint64_t Hash = 0;
    std::int32_t Bucket = 0;
    std::int32_t Lo = 0;
    bool InTree = false;
  };

  // What Prefetch worked out for a value (a text's hash), for Find of the
  // same unchanged value to use instead of working it out again.
  struct TKnownKey {
    std::uint64_t Key = 0;
    bool Valid = false;
  };

  // The entry equal to AValue (not Null), or nullptr and the insertion point.
  TplxCommonUV* Find(const TplxRawValue& AValue, TInsertPoint& APoint, TKnownKey AKnown);
  TplxCommonUV* Find(const TplxRawValue& AValue, TInsertPoint& APoint) {
    return Find(AValue, APoint, TKnownKey());
  }
  // Starts fetching the slot where Find of AValue begins, so that the
  // lookups of one row's columns wait for memory at the same time.
  TKnownKey Prefetch(const TplxRawValue& AValue);
  // Records a new entry (built from the value just looked up) at the insertion point.
  void Add(const TInsertPoint& APoint, TplxCommonUV* AUValue);

  // Entries of one processor bucket (ordered form only).
  std::int32_t BucketCount(std::int32_t ABucket) const;
  // A bucket with more entries than this becomes a tree.
  static constexpr std::int32_t cTreeThreshold = 64;

 private:
  // The exact forms; Ordered is the processor's buckets.
  enum class TKind : std::uint8_t {
    Ordered,
    Int8,
    Int16,
    Int32,
    Int64,
    Double,
    Single,
    Boolean,
    TimeStamp,
    Text
  };

  struct TRawKey {
    const TplxRawValue* Value;
  };
  struct TLess {
    using is_transparent = void;
    const TplxDataTypeProcessor* Processor;
    bool operator()(const TplxCommonUV* A, const TplxCommonUV* B) const;
    bool operator()(const TplxCommonUV* A, TRawKey B) const;
    bool operator()(TRawKey A, const TplxCommonUV* B) const;
  };
  using TTree = std::pmr::set<TplxCommonUV*, TLess>;
  // 16 bytes, as there are up to 65521 of them per field. A negative
  // Capacity marks a tree: FTrees[-Capacity - 1].
  struct TBucket {
    std::unique_ptr<TplxCommonUV*[]> Data;
    std::int32_t Count = 0;
    std::int32_t Capacity = 0;
  };
  struct TSlot {
    std::uint64_t Hash = 0;
    TplxCommonUV* Node = nullptr;
  };
  // Texts: short ones are kept in the slot as well, so that a probe that
  // meets the value compares it there instead of waiting for the node and
  // then for its text. Length cNotInline: the text is only in the node.
  static constexpr std::size_t cInlineText = 15;
  static constexpr std::uint8_t cNotInline = 0xFF;
  struct TTextSlot {
    std::uint64_t Hash = 0;
    TplxCommonUV* Node = nullptr;
    char Inline[cInlineText];
    std::uint8_t Length;
  };
  // Zero-filled slots; a large table asks for huge pages, as its probes
  // land at random and would otherwise miss the TLB on nearly every value.
  struct TSlotsFree {
    void operator()(TSlot* ASlots) const;
  };
  using TSlots = std::unique_ptr<TSlot[], TSlotsFree>;
  struct TTextSlotsFree {
    void operator()(TTextSlot* ASlots) const;
  };
  using TTextSlots = std::unique_ptr<TTextSlot[], TTextSlotsFree>;
  static void* NewSlotMemory(std::size_t ABytes);
  static TSlots NewSlots(std::size_t ACount);
  static TTextSlots NewTextSlots(std::size_t ACount);

  void MakeTree(TBucket& ABucket);
  void GrowSlots();
  TplxCommonUV* FindText(const TplxRawValue& AValue, TInsertPoint& APoint, TKnownKey AKnown);
  TplxCommonUV* FindOrdered(const TplxRawValue& AValue, TInsertPoint& APoint);
  // Slot key of a fixed-width value.
  std::uint64_t KeyOf(const TplxRawValue& AValue) const;
  // Slot position of a key.
  std::uint64_t PlaceOf(std::uint64_t AKey) const;
  std::uint64_t TextHash(std::string_view AText);
  bool SameText(std::string_view ANode, std::string_view AValue);

  const TplxDataTypeProcessor* FTypeProcessor;
  TKind FExactKind = TKind::Ordered;  // the exact form the type allows
  TKind FKind = TKind::Ordered;       // the form in use
  bool FIgnoreCase = false;           // texts: fixed when the load starts
  std::string FFoldA, FFoldB;         // folded texts off the ASCII path
  bool FActive = false;
  // Ordered form.
  std::vector<TBucket> FBuckets;
  std::vector<std::unique_ptr<TTree>> FTrees;
  std::unique_ptr<std::pmr::monotonic_buffer_resource> FTreeMemory;
  TTree::iterator FHint;
  // Exact form: FTextSlots for texts, FSlots for the other types.
  TSlots FSlots;
  TTextSlots FTextSlots;
  std::size_t FSlotCount = 0;  // a power of 2
  std::size_t FUsed = 0;
};
