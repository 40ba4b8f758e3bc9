#include "engine/cube/uv_hash.h"

#include <algorithm>

TplxUVHash::TplxUVHash(const TplxDataTypeProcessor* ATypeProcessor,
                       const std::vector<TplxCommonUV*>* AList)
    : FTypeProcessor(ATypeProcessor), FList(AList) {}

TplxUVHash::~TplxUVHash() { ClearHash(); }

void TplxUVHash::CreateHash() {
  ClearHash();
  FBuckets.resize(FTypeProcessor->HashBucketSize());
}

void TplxUVHash::ClearHash() {
  // Trees first: their nodes live in FTreeMemory.
  FTrees.clear();
  FTrees.shrink_to_fit();
  FBuckets.clear();
  FBuckets.shrink_to_fit();
  FTreeMemory.reset();
}

bool TplxUVHash::TLess::operator()(std::int32_t A, std::int32_t B) const {
  return Hash->FTypeProcessor->Compare(Hash->Node(A), Hash->Node(B)) < 0;
}
bool TplxUVHash::TLess::operator()(std::int32_t A, TRawKey B) const {
  return Hash->FTypeProcessor->CompareForInsert(Hash->Node(A), *B.Value) < 0;
}
bool TplxUVHash::TLess::operator()(TRawKey A, std::int32_t B) const {
  return Hash->FTypeProcessor->CompareForInsert(Hash->Node(B), *A.Value) > 0;
}

std::int32_t TplxUVHash::Find(const TplxRawValue& AValue, TInsertPoint& APoint) {
  std::int32_t b = FTypeProcessor->Hash(AValue);
  // A processor gives buckets below its bucket count; keep a stray one inside.
  if (b < 0 || b >= static_cast<std::int32_t>(FBuckets.size()))
    b = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) % FBuckets.size());
  APoint.Bucket = b;
  TBucket& bucket = FBuckets[static_cast<std::size_t>(b)];

  if (bucket.Capacity < 0) {
    TTree& tree = *FTrees[static_cast<std::size_t>(-bucket.Capacity - 1)];
    APoint.InTree = true;
    FHint = tree.lower_bound(TRawKey{&AValue});
    if (FHint != tree.end() && FTypeProcessor->CompareForInsert(Node(*FHint), AValue) == 0)
      return *FHint;
    return -1;
  }

  APoint.InTree = false;
  const std::int32_t* s = bucket.Data.get();
  std::int32_t lo = 0, hi = bucket.Count - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t c = FTypeProcessor->CompareForInsert(Node(s[mid]), AValue);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid - 1;
    else
      return s[mid];
  }
  APoint.Lo = lo;
  return -1;
}

void TplxUVHash::Add(const TInsertPoint& APoint, std::int32_t APosition) {
  TBucket& bucket = FBuckets[static_cast<std::size_t>(APoint.Bucket)];
  if (APoint.InTree) {
    FTrees[static_cast<std::size_t>(-bucket.Capacity - 1)]->emplace_hint(FHint, APosition);
    return;
  }
  if (bucket.Count == bucket.Capacity) {
    // Grows by half, not by one: a bucket is rewritten O(log n) times, not n.
    const std::int32_t capacity = bucket.Capacity < 4 ? 4 : bucket.Capacity + bucket.Capacity / 2;
    auto data = std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(capacity));
    std::copy(bucket.Data.get(), bucket.Data.get() + bucket.Count, data.get());
    bucket.Data = std::move(data);
    bucket.Capacity = capacity;
  }
  std::int32_t* d = bucket.Data.get();
  std::copy_backward(d + APoint.Lo, d + bucket.Count, d + bucket.Count + 1);
  d[APoint.Lo] = APosition;
  ++bucket.Count;
  if (bucket.Count > cTreeThreshold) MakeTree(bucket);
}

void TplxUVHash::MakeTree(TBucket& ABucket) {
  if (!FTreeMemory) FTreeMemory = std::make_unique<std::pmr::monotonic_buffer_resource>(1 << 16);
  auto tree = std::make_unique<TTree>(TLess{this}, FTreeMemory.get());
  // Already in order: each entry goes in at the end.
  for (std::int32_t k = 0; k < ABucket.Count; ++k) tree->emplace_hint(tree->end(), ABucket.Data[k]);
  FTrees.push_back(std::move(tree));
  ABucket.Data.reset();
  ABucket.Count = 0;
  ABucket.Capacity = -static_cast<std::int32_t>(FTrees.size());
}

std::int32_t TplxUVHash::BucketCount(std::int32_t ABucket) const {
  if (ABucket < 0 || ABucket >= static_cast<std::int32_t>(FBuckets.size())) return 0;
  const TBucket& b = FBuckets[static_cast<std::size_t>(ABucket)];
  if (b.Capacity < 0) return static_cast<std::int32_t>(FTrees[static_cast<std::size_t>(-b.Capacity - 1)]->size());
  return b.Count;
}
