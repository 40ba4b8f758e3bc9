#include "engine/cube/values/uv_hash.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/cube/values/large_block.h"
#include "platform/locale/collation.h"
#include "platform/rtl/ascii.h"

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

constexpr std::uint64_t cHigh = 0x8080808080808080ull;

// ASCII capitals of a word of ASCII bytes become small letters.
std::uint64_t LowerAscii(std::uint64_t w) {
  const std::uint64_t atLeastA = w + 0x3F3F3F3F3F3F3F3Full;  // high bit: byte >= 'A'
  const std::uint64_t aboveZ = w + 0x2525252525252525ull;    // high bit: byte > 'Z'
  return w | (((atLeastA & ~aboveZ) & cHigh) >> 2);
}

std::uint64_t Step(std::uint64_t h, std::uint64_t w) {
  h ^= w;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// Up to 8 bytes as one little-endian word, missing bytes zero.
std::uint64_t Word(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, n < 8 ? n : 8);
  return w;
}

// Hash of a byte string; with ALower its ASCII capitals count as small
// letters, which fails (false) at the first byte outside ASCII.
template <bool ALower>
bool HashBytes(std::string_view s, std::uint64_t& AHash) {
  std::uint64_t h = s.size();
  const char* p = s.data();
  for (std::size_t left = s.size(); left > 0;) {
    const std::size_t n = left < 8 ? left : 8;
    std::uint64_t w = Word(p, n);
    if constexpr (ALower) {
      if (w & cHigh) return false;
      w = LowerAscii(w);
    }
    h = Step(h, w);
    p += n;
    left -= n;
  }
  AHash = Mix(h);
  return true;
}

// The bits of a float's one form: -0.0 is 0.0, every NaN the quiet NaN.
std::uint64_t Bits(double d) {
  if (d != d) d = std::numeric_limits<double>::quiet_NaN();
  if (d == 0) d = 0.0;
  return std::bit_cast<std::uint64_t>(d);
}

// The exact form of a processor; only the standard classes have the
// equality it relies on.
// (TKind order: Ordered, Int8, Int16, Int32, Int64, Double, Single, Boolean,
// TimeStamp, Text.)
int ExactKindOf(const TplxDataTypeProcessor& p) {
  const TplxDataType t = p.DataType();
  if (&p.ClassType() != &cplProcessorMap(t)) return 0;
  switch (t) {
    case pldt_Byte:
    case pldt_ShortInteger:
      return 1;
    case pldt_Word:
    case pldt_SmallInteger:
      return 2;
    case pldt_Integer:
    case pldt_Date:
    case pldt_Time:
      return 3;
    case pldt_LargeInteger:
      return 4;
    case pldt_Double:
    case pldt_DateTime:
    case pldt_Currency:
      return 5;
    case pldt_Single:
      return 6;
    case pldt_Boolean:
      return 7;
    case pldt_TimeStamp:
      return 8;
    case pldt_String:
    case pldt_WideString:
      return 9;
    default:
      return 0;  // packed decimals (numeric equality), not-implemented kinds
  }
}

constexpr std::size_t cFirstSlots = 1024;

}  // namespace

std::uint64_t plHashBytes(std::string_view ABytes) {
  std::uint64_t h = 0;
  HashBytes<false>(ABytes, h);
  return h;
}

TplxUVHash::TplxUVHash(const TplxDataTypeProcessor* ATypeProcessor, bool AAllowExact)
    : FTypeProcessor(ATypeProcessor),
      FExactKind(AAllowExact ? static_cast<TKind>(ExactKindOf(*ATypeProcessor)) : TKind::Ordered),
      FKind(FExactKind) {}

TplxUVHash::~TplxUVHash() {
  ClearHash();
}

void TplxUVHash::CreateHash() {
  ClearHash();
  FKind = FExactKind;
  FIgnoreCase = FTypeProcessor->Owner() != nullptr && FTypeProcessor->Owner()->IgnoreCase();
  if (FKind == TKind::Text) {
    FTextSlots = NewTextSlots(cFirstSlots);
    FSlotCount = cFirstSlots;
  } else if (FKind != TKind::Ordered) {
    FSlots = NewSlots(cFirstSlots);
    FSlotCount = cFirstSlots;
  } else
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
  FSlots.reset();
  FTextSlots.reset();
  FSlotCount = 0;
  FUsed = 0;
  FActive = false;
  FFoldA = std::string();
  FFoldB = std::string();
}

void* TplxUVHash::SlotMemory() const {
  if (FTextSlots) return FTextSlots.get();
  return FSlots.get();
}

std::size_t TplxUVHash::SlotBytes() const {
  if (FTextSlots) return FSlotCount * sizeof(TTextSlot);
  return FSlots ? FSlotCount * sizeof(TSlot) : 0;
}

bool TplxUVHash::TLess::operator()(const TplxCommonUV* A, const TplxCommonUV* B) const {
  return Processor->Compare(A, B) < 0;
}
bool TplxUVHash::TLess::operator()(const TplxCommonUV* A, TRawKey B) const {
  return Processor->CompareForInsert(A, *B.Value) < 0;
}
bool TplxUVHash::TLess::operator()(TRawKey A, const TplxCommonUV* B) const {
  return Processor->CompareForInsert(B, *A.Value) > 0;
}

// Normalised bit patterns: two raw values the processor of the type calls
// equal give the same pattern, and (but for time stamps, whose key is a
// hash) only those. Floats: 0.0 and -0.0 are equal, every NaN is one value;
// booleans: all non-zero is True.
std::uint64_t TplxUVHash::KeyOf(const TplxRawValue& v) const {
  switch (FKind) {
    case TKind::Int8:
      return v.As<std::uint8_t>();
    case TKind::Int16:
      return v.As<std::uint16_t>();
    case TKind::Int32:
      return v.As<std::uint32_t>();
    case TKind::Int64:
      return v.As<std::uint64_t>();
    case TKind::Double:
      return Bits(v.As<double>());
    case TKind::Single: {
      float f = v.As<float>();
      if (f != f) f = std::numeric_limits<float>::quiet_NaN();
      if (f == 0) f = 0.0f;
      return std::bit_cast<std::uint32_t>(f);
    }
    case TKind::Boolean:
      return v.As<std::uint16_t>() != 0 ? 1 : 0;
    case TKind::TimeStamp: {
      const auto t = v.As<plat::SQLTimeStamp>();
      const std::uint64_t date = (std::uint64_t(static_cast<std::uint16_t>(t.Year)) << 32) |
                                 (std::uint64_t(t.Month) << 16) | t.Day;
      const std::uint64_t time = (std::uint64_t(t.Hour) << 48) | (std::uint64_t(t.Minute) << 40) |
                                 (std::uint64_t(t.Second) << 32) | t.Fractions;
      return Mix(date) ^ time;
    }
    default:
      return 0;
  }
}

std::uint64_t TplxUVHash::PlaceOf(std::uint64_t AKey) const {
  // Text keys are hashes already.
  return FKind == TKind::Text ? AKey : Mix(AKey);
}

// Hash of the form that equality looks at: the bytes with case, the folded
// text without. For ASCII the folded text is the text with small letters,
// hashed as it is read; other texts are folded first. Both give the hash of
// the same bytes, so a text equal to an ASCII one hashes alike.
std::uint64_t TplxUVHash::TextHash(std::string_view AText) {
  std::uint64_t h = 0;
  if (!FIgnoreCase) {
    HashBytes<false>(AText, h);
  } else if (!HashBytes<true>(AText, h)) {
    FFoldA = plat::FoldCase(AText);
    HashBytes<false>(FFoldA, h);
  }
  return h;
}

// Equality of the collation: identical bytes with case, identical folded
// forms without.
bool TplxUVHash::SameText(std::string_view A, std::string_view B) {
  if (!FIgnoreCase) return A == B;
  const std::size_t n = A.size() < B.size() ? A.size() : B.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto a = static_cast<unsigned char>(A[i]);
    auto b = static_cast<unsigned char>(B[i]);
    if ((a | b) & 0x80) {
      // Folding outside ASCII may change byte lengths: fold both.
      FFoldA = plat::FoldCase(A.substr(i));
      FFoldB = plat::FoldCase(B.substr(i));
      return FFoldA == FFoldB;
    }
    if (plat::LowerAscii(static_cast<char>(a)) != plat::LowerAscii(static_cast<char>(b)))
      return false;
  }
  // Every code point folds to at least one byte, so a longer rest differs.
  return A.size() == B.size();
}

TplxCommonUV* TplxUVHash::FindText(const TplxRawValue& AValue, TInsertPoint& APoint,
                                   TKnownKey AKnown) {
  const std::string_view text = AValue.Text();
  const std::uint64_t key = AKnown.Valid ? AKnown.Key : TextHash(text);
  const std::size_t mask = FSlotCount - 1;
  std::size_t i = static_cast<std::size_t>(key) & mask;
  for (;; i = (i + 1) & mask) {
    const TTextSlot& s = FTextSlots[i];
    if (s.Node == nullptr) break;
    if (s.Hash != key) continue;
    const std::string_view node = s.Length != cNotInline
                                      ? std::string_view(s.Inline, s.Length)
                                      : static_cast<const TplxPointerUV*>(s.Node)->Text();
    if (SameText(node, text)) return s.Node;
  }
  APoint.Hash = key;
  APoint.Lo = static_cast<std::int32_t>(i);
  return nullptr;
}

TplxCommonUV* TplxUVHash::Find(const TplxRawValue& AValue, TInsertPoint& APoint, TKnownKey AKnown) {
  if (FKind == TKind::Ordered) return FindOrdered(AValue, APoint);
  if (FKind == TKind::Text) return FindText(AValue, APoint, AKnown);
  const std::uint64_t key = KeyOf(AValue);
  const std::size_t mask = FSlotCount - 1;
  std::size_t i = static_cast<std::size_t>(PlaceOf(key)) & mask;
  for (;; i = (i + 1) & mask) {
    const TSlot& s = FSlots[i];
    if (s.Node == nullptr) break;
    if (s.Hash != key) continue;
    if (FKind != TKind::TimeStamp || FTypeProcessor->CompareForInsert(s.Node, AValue) == 0)
      return s.Node;
  }
  APoint.Hash = key;
  APoint.Lo = static_cast<std::int32_t>(i);
  return nullptr;
}

TplxUVHash::TKnownKey TplxUVHash::Prefetch(const TplxRawValue& AValue) {
  if (FKind == TKind::Ordered || !AValue) return {};
  std::uint64_t key;
  if (FKind == TKind::Text) {
    key = TextHash(AValue.Text());
    __builtin_prefetch(&FTextSlots[static_cast<std::size_t>(key) & (FSlotCount - 1)]);
    return {key, true};
  }
  // Fixed-width keys are cheaper to make again than to pass along.
  key = KeyOf(AValue);
  __builtin_prefetch(&FSlots[static_cast<std::size_t>(PlaceOf(key)) & (FSlotCount - 1)]);
  return {};
}

TplxCommonUV* TplxUVHash::FindOrdered(const TplxRawValue& AValue, TInsertPoint& APoint) {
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
    if (FHint != tree.end() && FTypeProcessor->CompareForInsert(*FHint, AValue) == 0) return *FHint;
    return nullptr;
  }

  APoint.InTree = false;
  TplxCommonUV* const* s = bucket.Data.get();
  std::int32_t lo = 0, hi = bucket.Count - 1;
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
  if (FKind == TKind::Text) {
    TTextSlot& s = FTextSlots[static_cast<std::size_t>(APoint.Lo)];
    s.Hash = APoint.Hash;
    s.Node = AUValue;
    const std::string_view text = static_cast<const TplxPointerUV*>(AUValue)->Text();
    if (text.size() <= cInlineText) {
      std::memcpy(s.Inline, text.data(), text.size());
      s.Length = static_cast<std::uint8_t>(text.size());
    } else {
      s.Length = cNotInline;
    }
    if (++FUsed * 2 > FSlotCount) GrowSlots();
    return;
  }
  if (FKind != TKind::Ordered) {
    FSlots[static_cast<std::size_t>(APoint.Lo)] = {APoint.Hash, AUValue};
    // At most half full keeps the probe runs short.
    if (++FUsed * 2 > FSlotCount) GrowSlots();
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
  std::copy_backward(d + APoint.Lo, d + bucket.Count, d + bucket.Count + 1);
  d[APoint.Lo] = AUValue;
  ++bucket.Count;
  if (bucket.Count > cTreeThreshold) MakeTree(bucket);
}

void* TplxUVHash::NewSlotMemory(std::size_t bytes) {
  return plNewLargeBlock(bytes, true);
}

// Zero bytes are slots with no node (both slot kinds are trivially copyable).
TplxUVHash::TSlots TplxUVHash::NewSlots(std::size_t ACount) {
  return TSlots(static_cast<TSlot*>(NewSlotMemory(ACount * sizeof(TSlot))));
}

TplxUVHash::TTextSlots TplxUVHash::NewTextSlots(std::size_t ACount) {
  static_assert(sizeof(TTextSlot) == 32);
  return TTextSlots(static_cast<TTextSlot*>(NewSlotMemory(ACount * sizeof(TTextSlot))));
}

void TplxUVHash::TSlotsFree::operator()(TSlot* ASlots) const {
  plFreeLargeBlock(ASlots);
}

void TplxUVHash::TTextSlotsFree::operator()(TTextSlot* ASlots) const {
  plFreeLargeBlock(ASlots);
}

void TplxUVHash::GrowSlots() {
  const std::size_t count = FSlotCount * 2;
  if (FKind == TKind::Text) {
    TTextSlots slots = NewTextSlots(count);
    const std::size_t mask = count - 1;
    for (std::size_t k = 0; k < FSlotCount; ++k) {
      const TTextSlot& s = FTextSlots[k];
      if (s.Node == nullptr) continue;
      std::size_t i = static_cast<std::size_t>(s.Hash) & mask;
      while (slots[i].Node != nullptr) i = (i + 1) & mask;
      slots[i] = s;
    }
    FTextSlots = std::move(slots);
    FSlotCount = count;
    return;
  }
  TSlots slots = NewSlots(count);
  const std::size_t mask = count - 1;
  for (std::size_t k = 0; k < FSlotCount; ++k) {
    const TSlot& s = FSlots[k];
    if (s.Node == nullptr) continue;
    std::size_t i = static_cast<std::size_t>(PlaceOf(s.Hash)) & mask;
    while (slots[i].Node != nullptr) i = (i + 1) & mask;
    slots[i] = s;
  }
  FSlots = std::move(slots);
  FSlotCount = count;
}

void TplxUVHash::MakeTree(TBucket& ABucket) {
  if (!FTreeMemory) FTreeMemory = std::make_unique<std::pmr::monotonic_buffer_resource>(1 << 16);
  auto tree = std::make_unique<TTree>(TLess{FTypeProcessor}, FTreeMemory.get());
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
  if (b.Capacity < 0)
    return static_cast<std::int32_t>(FTrees[static_cast<std::size_t>(-b.Capacity - 1)]->size());
  return b.Count;
}
