#pragma once
// Radix sorts for the one large sort at the end of a dictionary's load phase.
// Both give exactly the order of a comparison sort, or report that they could
// not (two items equal), so that the caller can fall back to the engine
// quicksort, whose placing of equal items the dictionary's order depends on.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/cube/values/large_block.h"

// An item under sort: its unsigned key and its number.
template <typename K>
struct TplxRadixItem {
  K Key;
  std::uint32_t Item;
};

// Below this many items a dictionary sorts with the quicksort.
inline constexpr std::int32_t cplRadixSortMin = 1024;

// Stable least-significant-digit sort of AItems[0..ACount) by their unsigned
// Key, eleven bits a pass; a digit that every key shares costs no pass.
// AScratch has ACount slots.
template <typename TItem>
void plRadixSort(TItem* AItems, TItem* AScratch, std::size_t ACount) {
  using K = decltype(TItem::Key);
  constexpr unsigned kBits = 11;
  constexpr std::size_t kBuckets = std::size_t(1) << kBits;
  constexpr std::size_t kDigits = (8 * sizeof(K) + kBits - 1) / kBits;
  if (ACount < 2) return;
  std::vector<std::uint32_t> counts(kDigits * kBuckets, 0);
  for (std::size_t i = 0; i < ACount; ++i) {
    K k = AItems[i].Key;
    for (std::size_t d = 0; d < kDigits; ++d, k >>= kBits)
      ++counts[d * kBuckets + (k & (kBuckets - 1))];
  }
  TItem* from = AItems;
  TItem* to = AScratch;
  for (std::size_t d = 0; d < kDigits; ++d) {
    std::uint32_t* c = counts.data() + d * kBuckets;
    const unsigned shift = static_cast<unsigned>(kBits * d);
    if (c[(from[0].Key >> shift) & (kBuckets - 1)] == ACount) continue;  // all alike
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t n = c[b];
      c[b] = sum;
      sum += n;
    }
    for (std::size_t i = 0; i < ACount; ++i)
      to[c[(from[i].Key >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != AItems) std::copy(from, from + ACount, AItems);
}

// Sorts ANumbers[0..ACount) by the ascending Key of the items they name
// (AKeyOf(number)). False, with ANumbers unchanged, when two keys are equal.
template <typename K, typename KeyOf>
bool plRadixSortNumbers(std::uint32_t* ANumbers, std::size_t ACount, KeyOf&& AKeyOf) {
  TplxLargeArray<TplxRadixItem<K>> items(ACount), scratch(ACount);
  for (std::size_t i = 0; i < ACount; ++i) items[i] = {AKeyOf(ANumbers[i]), ANumbers[i]};
  plRadixSort(items.data(), scratch.data(), ACount);
  for (std::size_t i = 1; i < ACount; ++i)
    if (items[i - 1].Key == items[i].Key) return false;
  for (std::size_t i = 0; i < ACount; ++i) ANumbers[i] = items[i].Item;
  return true;
}

// A byte string ordered byte by byte (a collation key): Length bytes, the
// last of them its only zero byte.
struct TplxByteKey {
  const unsigned char* Bytes = nullptr;
  std::uint32_t Length = 0;
};

namespace plx_radix_detail {

// Bytes ADepth.. of a key as a big-endian number, zeros past its end.
inline std::uint64_t Chunk(const TplxByteKey& AKey, std::uint32_t ADepth) {
  std::uint64_t v = 0;
  const std::uint32_t left = AKey.Length > ADepth ? AKey.Length - ADepth : 0;
  const unsigned char* p = AKey.Bytes + ADepth;
  if (left >= 8) {
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }
  for (std::uint32_t i = 0; i < left; ++i) v |= std::uint64_t(p[i]) << (56 - 8 * i);
  return v;
}

}  // namespace plx_radix_detail

// Sorts ANumbers[0..ACount) (numbers into AKeys) by their keys, most
// significant bytes first, eight bytes a round; keys that are the same bytes
// are ordered by ATieBreak(a, b) (-1, 0, 1 on numbers). False, with ANumbers
// unchanged, when ATieBreak calls two of them equal.
template <typename TieBreak>
bool plSortByByteKeys(const TplxByteKey* AKeys, std::uint32_t* ANumbers, std::size_t ACount,
                      TieBreak&& ATieBreak) {
  using plx_radix_detail::Chunk;
  using TItem = TplxRadixItem<std::uint64_t>;
  // Smaller ranges are not worth a radix pass.
  constexpr std::size_t kRadixRange = 256;
  if (ACount < 2) return true;
  TplxLargeArray<TItem> items(ACount), scratch(ACount);
  for (std::size_t i = 0; i < ACount; ++i) items[i] = {0, ANumbers[i]};

  // From ADepth on: memcmp of the rest, then the tie-break.
  const auto compareFrom = [&](std::uint32_t a, std::uint32_t b, std::uint32_t ADepth) {
    const TplxByteKey& x = AKeys[a];
    const TplxByteKey& y = AKeys[b];
    const std::uint32_t n = (x.Length < y.Length ? x.Length : y.Length) - ADepth;
    const int c = std::memcmp(x.Bytes + ADepth, y.Bytes + ADepth, n);
    if (c != 0) return c < 0 ? -1 : 1;
    return ATieBreak(a, b);
  };
  // A comparison sort of a smaller range; false on two equal items.
  const auto sortSmall = [&](std::size_t ALo, std::size_t AHi, std::uint32_t ADepth) {
    TItem* const first = items.data() + ALo;
    TItem* const last = items.data() + AHi;
    std::sort(first, last, [&](const TItem& a, const TItem& b) {
      return compareFrom(a.Item, b.Item, ADepth) < 0;
    });
    for (std::size_t i = ALo + 1; i < AHi; ++i)
      if (compareFrom(items[i - 1].Item, items[i].Item, ADepth) == 0) return false;
    return true;
  };

  struct TRange {
    std::size_t Lo, Hi;
    std::uint32_t Depth;
  };
  std::vector<TRange> stack{{0, ACount, 0}};
  while (!stack.empty()) {
    const TRange r = stack.back();
    stack.pop_back();
    if (r.Hi - r.Lo < kRadixRange) {
      if (!sortSmall(r.Lo, r.Hi, r.Depth)) return false;
      continue;
    }
    for (std::size_t i = r.Lo; i < r.Hi; ++i) items[i].Key = Chunk(AKeys[items[i].Item], r.Depth);
    plRadixSort(items.data() + r.Lo, scratch.data() + r.Lo, r.Hi - r.Lo);
    for (std::size_t i = r.Lo; i < r.Hi;) {
      std::size_t j = i + 1;
      while (j < r.Hi && items[j].Key == items[i].Key) ++j;
      if (j - i > 1) {
        // The run shares eight more bytes; when its keys end among them
        // they are the same key throughout.
        if (AKeys[items[i].Item].Length <= r.Depth + 8) {
          if (!sortSmall(i, j, r.Depth)) return false;
        } else {
          stack.push_back({i, j, r.Depth + 8});
        }
      }
      i = j;
    }
  }
  for (std::size_t i = 0; i < ACount; ++i) ANumbers[i] = items[i].Item;
  return true;
}
