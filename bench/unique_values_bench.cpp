// Loading 1 million values into a dictionary, at low (100) and high
// (1 million) cardinality, next to a std::unordered_map doing the same
// de-duplication in the same run. Reports values per second ("items_per_second").
//
// The dictionary's figure includes what a cube load pays per row: the raw
// value buffer made for each value, the load-time hash, the node of each new
// value and the one sort at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/cube/values/unique_values.h"

namespace {

constexpr std::int32_t kRows = 1000000;

std::vector<std::int32_t> Keys(std::int32_t cardinality) {
  // Every key of 0..cardinality-1 appears; order shuffled.
  std::vector<std::int32_t> keys(kRows);
  for (std::int32_t i = 0; i < kRows; ++i) keys[static_cast<std::size_t>(i)] = i % cardinality;
  std::mt19937 rng(42);
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

// A time stamp per key: consecutive milliseconds from one morning on, the
// case where a field holds millions of distinct points in time.
plat::SQLTimeStamp StampOf(std::int32_t key) {
  plat::SQLTimeStamp t;
  std::int64_t ms = key;
  t.Year = 2024;
  t.Month = 3;
  t.Day = static_cast<std::uint16_t>(1 + ms / 86400000);
  ms %= 86400000;
  t.Hour = static_cast<std::uint16_t>(ms / 3600000);
  t.Minute = static_cast<std::uint16_t>(ms / 60000 % 60);
  t.Second = static_cast<std::uint16_t>(ms / 1000 % 60);
  t.Fractions = static_cast<std::uint32_t>(ms % 1000);
  return t;
}

std::string TextOf(std::int32_t key) {
  return "customer " + std::to_string(key * 7919 % 10000019);
}

template <typename MakeRaw>
void LoadDictionary(benchmark::State& state, TplxDataType type, MakeRaw makeRaw) {
  const auto keys = Keys(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    TplxUVStandaloneField field(type);
    TplxBaseUniqueValues uv(&field, false);
    uv.SetLoading(true);
    TplxCommonUV* node = nullptr;
    for (std::int32_t k : keys) uv.AddNewValue(makeRaw(k), node);
    uv.Sort(true);
    uv.SetIndex();
    uv.SetLoading(false);
    uv.Recapacity();
    benchmark::DoNotOptimize(uv.Count());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

template <typename Key, typename MakeKey>
void LoadUnorderedMap(benchmark::State& state, MakeKey makeKey) {
  const auto keys = Keys(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<Key, std::int32_t> map;
    for (std::int32_t k : keys) map.try_emplace(makeKey(k), static_cast<std::int32_t>(map.size()));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Dictionary_Integer(benchmark::State& state) {
  LoadDictionary(state, pldt_Integer,
                 [](std::int32_t k) { return TplxRawValue::Of(k * 2654435761u); });
}
void BM_UnorderedMap_Integer(benchmark::State& state) {
  LoadUnorderedMap<std::uint32_t>(state,
                                  [](std::int32_t k) { return std::uint32_t(k * 2654435761u); });
}

void BM_Dictionary_TimeStamp(benchmark::State& state) {
  LoadDictionary(state, pldt_TimeStamp,
                 [](std::int32_t k) { return TplxRawValue::Of(StampOf(k)); });
}
void BM_UnorderedMap_TimeStamp(benchmark::State& state) {
  LoadUnorderedMap<std::uint64_t>(state, [](std::int32_t k) {
    const plat::SQLTimeStamp t = StampOf(k);
    return (std::uint64_t(t.Day) << 40) | (std::uint64_t(t.Hour) << 32) |
           (std::uint64_t(t.Minute) << 24) | (std::uint64_t(t.Second) << 16) | t.Fractions;
  });
}

void BM_Dictionary_String(benchmark::State& state) {
  LoadDictionary(state, pldt_String,
                 [](std::int32_t k) { return TplxRawValue::OfText(TextOf(k)); });
}
void BM_UnorderedMap_String(benchmark::State& state) {
  LoadUnorderedMap<std::string>(state, [](std::int32_t k) { return TextOf(k); });
}

#define PLX_CARDINALITIES ->Arg(100)->Arg(kRows)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Dictionary_Integer) PLX_CARDINALITIES;
BENCHMARK(BM_UnorderedMap_Integer) PLX_CARDINALITIES;
BENCHMARK(BM_Dictionary_TimeStamp) PLX_CARDINALITIES;
BENCHMARK(BM_UnorderedMap_TimeStamp) PLX_CARDINALITIES;
BENCHMARK(BM_Dictionary_String) PLX_CARDINALITIES;
BENCHMARK(BM_UnorderedMap_String) PLX_CARDINALITIES;

}  // namespace
