/*
 * Finds the dictionary node equal to a raw value, or the place for a new one. KeyOf picks one of
 * two schemes at construction: an open-addressing slot table for types whose equality fits a
 * 64-bit key, otherwise buckets chosen by the processor, each a sorted array that MakeTree turns
 * into a tree once large. CreateHash must run before Find. A miss fills an insertion point for
 * Add, which must follow directly, since another Add can take or move the place and another Find
 * can replace the tree hint.
 */
#include "engine/cube/uv_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

std::uint64_t Mix(std::uint64_t x) {
  // splitmix64 finaliser: every input bit reaches every output bit.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

// Normalised bit patterns: two raw values the processor of the type calls
// equal give the same pattern. Floats: 0.0 and -0.0 are equal (NaN is equal
// to nothing, so its pattern does not matter); booleans: all non-zero is True.
template <typename T>
std::uint64_t IntegerKey(const TplxRawValue& v) {
  return static_cast<std::uint64_t>(v.As<T>());
}
std::uint64_t DoubleKey(const TplxRawValue& v) {
  double d = v.As<double>();
  // -0.0 also compares equal to 0, so its sign bit is dropped; otherwise the two zeros would hash
  // apart and be stored twice.
  if (d == 0) d = 0.0;
  return std::bit_cast<std::uint64_t>(d);
}
std::uint64_t SingleKey(const TplxRawValue& v) {
  float f = v.As<float>();
  if (f == 0) f = 0.0f;
  return std::bit_cast<std::uint32_t>(f);
}
std::uint64_t BooleanKey(const TplxRawValue& v) {
  return v.As<std::uint16_t>() != 0 ? 1 : 0;
}
std::uint64_t TimeStampKey(const TplxRawValue& v) {
  const auto t = v.As<plat::SQLTimeStamp>();
  const std::uint64_t date = (std::uint64_t(static_cast<std::uint16_t>(t.Year)) << 32) |
                             (std::uint64_t(t.Month) << 16) | t.Day;
  const std::uint64_t time = (std::uint64_t(t.Hour) << 48) | (std::uint64_t(t.Minute) << 40) |
                             (std::uint64_t(t.Second) << 32) | t.Fractions;
  // The date is mixed first because both halves use the low bits. With a plain xor, day 2 with
  // Fractions 1 and day 3 with Fractions 0 would both give 3 there.
  return Mix(date) ^ time;
}

// Only the processors of the standard classes have the equality above.
std::uint64_t (*KeyOf(const TplxDataTypeProcessor& p))(const TplxRawValue&) {
  const TplxDataType t = p.DataType();
  // A nullptr result sends the caller to the buckets, where the processor's own Hash and
  // comparison decide.
  if (&p.ClassType() != &cplProcessorMap(t)) return nullptr;
  switch (t) {
    case pldt_Integer:
    case pldt_Date:
    case pldt_Time:
      return IntegerKey<std::uint32_t>;
    case pldt_Byte:
      return IntegerKey<std::uint8_t>;
    case pldt_ShortInteger:
      return IntegerKey<std::uint8_t>;
    case pldt_Word:
    case pldt_SmallInteger:
      return IntegerKey<std::uint16_t>;
    case pldt_LargeInteger:
      return IntegerKey<std::uint64_t>;
    case pldt_Double:
    case pldt_DateTime:
    case pldt_Currency:
      return DoubleKey;
    case pldt_Single:
      return SingleKey;
    case pldt_Boolean:
      return BooleanKey;
    case pldt_TimeStamp:
      return TimeStampKey;
    default:
      return nullptr;  // texts (collation), packed decimals (numeric), not-implemented kinds
  }
}

// Must be a power of two, as Find and GrowSlots use size - 1 as a bit mask; doubling keeps it one.
constexpr std::size_t cFirstSlots = 1024;

}  // namespace

TplxUVHash::TplxUVHash(const TplxDataTypeProcessor* ATypeProcessor, bool AAllowExact)
    : FTypeProcessor(ATypeProcessor), FKeyOf(AAllowExact ? KeyOf(*ATypeProcessor) : nullptr) {}

TplxUVHash::~TplxUVHash() {
  ClearHash();
}

void TplxUVHash::CreateHash() {
  ClearHash();
  // Zero buckets become one, because Find takes a remainder by the bucket count.
  if (FKeyOf)
    FSlots.resize(cFirstSlots);
  else
    FBuckets.resize(FTypeProcessor->HashBucketSize() ? FTypeProcessor->HashBucketSize() : 1);
  FActive = true;
}

void TplxUVHash::ClearHash() {
  // Trees first: their nodes live in FTreeMemory.
  FTrees.clear();
  FTrees.shrink_to_fit();
  FBuckets.clear();
  FBuckets.shrink_to_fit();
  FTreeMemory.reset();
  FSlots.clear();
  FSlots.shrink_to_fit();
  FUsed = 0;
  FActive = false;
}

// The mixed overloads below let a tree be searched by raw value without building a node. Compare
// and CompareForInsert must order values alike, or searches would miss entries.
bool TplxUVHash::TLess::operator()(const TplxCommonUV* A, const TplxCommonUV* B) const {
  return Processor->Compare(A, B) < 0;
}
bool TplxUVHash::TLess::operator()(const TplxCommonUV* A, TRawKey B) const {
  return Processor->CompareForInsert(A, *B.Value) < 0;
}
bool TplxUVHash::TLess::operator()(TRawKey A, const TplxCommonUV* B) const {
  // The operands are swapped, so the sign is too: A is less than B when B compares greater than A.
  return Processor->CompareForInsert(B, *A.Value) > 0;
}

TplxCommonUV* TplxUVHash::Find(const TplxRawValue& AValue, TInsertPoint& APoint) {
  if (FKeyOf) {
    const std::uint64_t h = Mix(FKeyOf(AValue));
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = static_cast<std::size_t>(h) & mask;
    // Linear probing that wraps at the end. It stops because Add keeps at least half the slots
    // empty.
    for (;; i = (i + 1) & mask) {
      const TSlot& s = FSlots[i];
      if (s.Node == nullptr) break;
      // The stored hash is tested first to spare most comparisons; the comparison still decides,
      // since different values can share a hash.
      if (s.Hash == h && FTypeProcessor->CompareForInsert(s.Node, AValue) == 0) return s.Node;
    }
    APoint.Hash = h;
    // In this scheme Lo holds the free slot where the probe ended.
    APoint.Lo = static_cast<std::int32_t>(i);
    return nullptr;
  }

  std::int32_t b = FTypeProcessor->Hash(AValue);
  // A processor gives buckets below its bucket count; keep a stray one inside.
  if (b < 0 || b >= static_cast<std::int32_t>(FBuckets.size()))
    b = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) % FBuckets.size());
  APoint.Bucket = b;
  TBucket& bucket = FBuckets[static_cast<std::size_t>(b)];

  if (bucket.Capacity < 0) {
    TTree& tree = *FTrees[static_cast<std::size_t>(-bucket.Capacity - 1)];
    APoint.InTree = true;
    // The first entry not less than the value is either the equal one or the spot just after the
    // new entry, so it also serves as the hint for Add.
    FHint = tree.lower_bound(TRawKey{&AValue});
    if (FHint != tree.end() && FTypeProcessor->CompareForInsert(*FHint, AValue) == 0) return *FHint;
    return nullptr;
  }

  APoint.InTree = false;
  TplxCommonUV* const* s = bucket.Data.get();
  std::int32_t lo = 0, hi = bucket.Count - 1;
  // Entries before lo are smaller and those after hi larger, so on a miss lo is the insertion
  // index. Looking for 25 in 10, 20, 30 moves lo to 2, then hi to 1.
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t c = FTypeProcessor->CompareForInsert(s[mid], AValue);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid - 1;
    else
      return s[mid];
  }
  APoint.Lo = lo;
  return nullptr;
}

void TplxUVHash::Add(const TInsertPoint& APoint, TplxCommonUV* AUValue) {
  if (FKeyOf) {
    FSlots[static_cast<std::size_t>(APoint.Lo)] = {APoint.Hash, AUValue};
    // At most half full keeps the probe runs short.
    if (++FUsed * 2 > FSlots.size()) GrowSlots();
    return;
  }

  TBucket& bucket = FBuckets[static_cast<std::size_t>(APoint.Bucket)];
  if (APoint.InTree) {
    FTrees[static_cast<std::size_t>(-bucket.Capacity - 1)]->emplace_hint(FHint, AUValue);
    return;
  }
  if (bucket.Count == bucket.Capacity) {
    // Grows by half, not by one: a bucket is rewritten O(log n) times, not n.
    const std::int32_t capacity = bucket.Capacity < 4 ? 4 : bucket.Capacity + bucket.Capacity / 2;
    auto data = std::make_unique_for_overwrite<TplxCommonUV*[]>(static_cast<std::size_t>(capacity));
    std::copy(bucket.Data.get(), bucket.Data.get() + bucket.Count, data.get());
    bucket.Data = std::move(data);
    bucket.Capacity = capacity;
  }
  TplxCommonUV** d = bucket.Data.get();
  // Opens a gap at Lo. Copying from the back is needed because source and target overlap; the
  // growth step above has made sure of one free place.
  std::copy_backward(d + APoint.Lo, d + bucket.Count, d + bucket.Count + 1);
  d[APoint.Lo] = AUValue;
  ++bucket.Count;
  // The 65th entry triggers the change, after it has been put in order.
  if (bucket.Count > cTreeThreshold) MakeTree(bucket);
}

void TplxUVHash::GrowSlots() {
  std::vector<TSlot> old(FSlots.size() * 2);
  // After the swap, old holds the filled table and FSlots the empty one of twice the size.
  old.swap(FSlots);
  const std::size_t mask = FSlots.size() - 1;
  for (const TSlot& s : old) {
    if (s.Node == nullptr) continue;
    // The kept hash gives the new place without reading the node. Entries are known to differ, so
    // the first free slot will do.
    std::size_t i = static_cast<std::size_t>(s.Hash) & mask;
    while (FSlots[i].Node != nullptr) i = (i + 1) & mask;
    FSlots[i] = s;
  }
}

void TplxUVHash::MakeTree(TBucket& ABucket) {
  // One buffer serves the trees of all buckets and gives its memory back only as a whole, in
  // ClearHash.
  if (!FTreeMemory) FTreeMemory = std::make_unique<std::pmr::monotonic_buffer_resource>(1 << 16);
  auto tree = std::make_unique<TTree>(TLess{FTypeProcessor}, FTreeMemory.get());
  // Already in order: each entry goes in at the end.
  for (std::int32_t k = 0; k < ABucket.Count; ++k) tree->emplace_hint(tree->end(), ABucket.Data[k]);
  FTrees.push_back(std::move(tree));
  ABucket.Data.reset();
  ABucket.Count = 0;
  // Set after the push, so the first tree gives -1, which readers turn back into index 0.
  ABucket.Capacity = -static_cast<std::int32_t>(FTrees.size());
}

// An unknown bucket counts as empty, and so does every bucket while the slot table is in use.
std::int32_t TplxUVHash::BucketCount(std::int32_t ABucket) const {
  if (ABucket < 0 || ABucket >= static_cast<std::int32_t>(FBuckets.size())) return 0;
  const TBucket& b = FBuckets[static_cast<std::size_t>(ABucket)];
  if (b.Capacity < 0)
    return static_cast<std::int32_t>(FTrees[static_cast<std::size_t>(-b.Capacity - 1)]->size());
  return b.Count;
}
