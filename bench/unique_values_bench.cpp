// Loading 1 million values into a dictionary, at low (100) and high
// (1 million) cardinality, next to a std::unordered_map doing the same
// de-duplication in the same run. Reports values per second ("items_per_second").
//
// Appending 250,000 new values to a dictionary of 1,000,000 outside its load
// phase, as a cube append does, against loading all 1,250,000 fresh in the
// same run ("x_fresh_load": the append's time over the fresh load's).
//
// The dictionary's figure includes what a cube load pays per row: the raw
// value buffer made for each value, the load-time hash, the node of each new
// value and the one sort at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/cube/fields/standalone_field.h"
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

// Loads AKeys as a cube load does: the load phase, one sort, positions set.
template <typename MakeRaw>
void LoadAll(TplxBaseUniqueValues& AUV, const std::vector<std::int32_t>& AKeys, MakeRaw AMakeRaw) {
  AUV.SetLoading(true);
  TplxCommonUV* node = nullptr;
  for (std::int32_t k : AKeys) AUV.AddNewValue(AMakeRaw(k), node);
  AUV.Sort(true);
  AUV.SetIndex();
  AUV.SetLoading(false);
  AUV.Recapacity();
}

template <typename MakeRaw>
void AppendToDictionary(benchmark::State& state, TplxDataType type, MakeRaw makeRaw) {
  constexpr std::int32_t kBase = 1000000, kAdded = 250000;
  // The new values fall between the old ones, in no order.
  std::vector<std::int32_t> base(kBase), added(kAdded), all;
  for (std::int32_t i = 0; i < kBase; ++i) base[static_cast<std::size_t>(i)] = 2 * i;
  for (std::int32_t i = 0; i < kAdded; ++i) added[static_cast<std::size_t>(i)] = 8 * i + 1;
  std::mt19937 rng(7);
  std::shuffle(base.begin(), base.end(), rng);
  std::shuffle(added.begin(), added.end(), rng);
  all = base;
  all.insert(all.end(), added.begin(), added.end());
  double appendSeconds = 0, freshSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TplxUVStandaloneField field(type);
    TplxBaseUniqueValues uv(&field, false);
    LoadAll(uv, base, makeRaw);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    uv.StartAppend();
    TplxCommonUV* node = nullptr;
    for (std::int32_t k : added) uv.AddNewValue(makeRaw(k), node);
    uv.StopAppend();
    uv.Recapacity();
    appendSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (uv.Count() != kBase + kAdded) state.SkipWithError("values lost");
    TplxUVStandaloneField freshField(type);
    TplxBaseUniqueValues fresh(&freshField, false);
    const auto freshStart = std::chrono::steady_clock::now();
    LoadAll(fresh, all, makeRaw);
    freshSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - freshStart).count();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAdded);
  if (freshSeconds > 0) state.counters["x_fresh_load"] = appendSeconds / freshSeconds;
}

void BM_DictionaryAppend_Integer(benchmark::State& state) {
  AppendToDictionary(state, pldt_Integer, [](std::int32_t k) { return TplxRawValue::Of(k); });
}
void BM_DictionaryAppend_String(benchmark::State& state) {
  AppendToDictionary(state, pldt_String, [](std::int32_t k) {
    return TplxRawValue::OfText("customer " + std::to_string(k));
  });
}

#define PLX_CARDINALITIES ->Arg(100)->Arg(kRows)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Dictionary_Integer) PLX_CARDINALITIES;
BENCHMARK(BM_UnorderedMap_Integer) PLX_CARDINALITIES;
BENCHMARK(BM_Dictionary_TimeStamp) PLX_CARDINALITIES;
BENCHMARK(BM_UnorderedMap_TimeStamp) PLX_CARDINALITIES;
BENCHMARK(BM_Dictionary_String) PLX_CARDINALITIES;
BENCHMARK(BM_UnorderedMap_String) PLX_CARDINALITIES;
BENCHMARK(BM_DictionaryAppend_Integer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DictionaryAppend_String)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
