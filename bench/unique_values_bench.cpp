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
//
// The sort at the end of loading alone (BM_LoadEndSort_*), for the two large
// fields of the demo cube: 100,000 distinct customer names (a text field that
// ignores case) and 500,000 distinct amounts (doubles with two decimals).
// Arg 0 is the dictionary's sort (Sort(true) and SetIndex); arg 1 the same
// sort run without what the load phase prepared (the keys made at sorting, as
// for the index list and appends); arg 2 a quicksort over the node pointers,
// as the sort was before, kept here as the reference. "prepared_bytes" is the
// memory the load phase held per value for the sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/cube/base/qsort.h"
#include "engine/cube/fields/standalone_field.h"
#include "engine/cube/values/unique_values.h"
#include "engine/cube/values/uv_sort.h"
#include "platform/locale/collation.h"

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

// A dictionary in its load phase holding the values, in the order given.
template <typename MakeRaw>
std::unique_ptr<TplxBaseUniqueValues> Loading(TplxUVStandaloneField& AField, std::int32_t ACount,
                                              MakeRaw AMakeRaw) {
  auto uv = std::make_unique<TplxBaseUniqueValues>(&AField, false);
  uv->SetLoading(true);
  TplxCommonUV* node = nullptr;
  for (std::int32_t i = 0; i < ACount; ++i) uv->AddNewValue(AMakeRaw(i), node);
  return uv;
}

// The quicksort over node pointers that the end of loading used before: text
// keys made at sorting, found through each node's borrowed Index.
void ReferenceTextSort(TplxCommonUV** ANodes, std::int32_t ACount, bool AIgnoreCase) {
  const auto textOf = [](const TplxCommonUV* n) {
    return static_cast<const TplxWideStringUV*>(n)->Text();
  };
  plat::TextSortKeys keys(AIgnoreCase, static_cast<std::size_t>(ACount));
  for (std::int32_t i = 0; i < ACount; ++i) {
    ANodes[i]->Index = i;
    keys.Add(textOf(ANodes[i]));
  }
  TplxQSStack stack;
  SortNoRecurseGlobalStack<TplxCommonUV*>(
      ANodes, 0, ACount - 1,
      [&](const TplxCommonUV* a, const TplxCommonUV* b) {
        return keys.Compare(static_cast<std::size_t>(a->Index), static_cast<std::size_t>(b->Index),
                            textOf(a), textOf(b));
      },
      stack);
}

void ReferenceDoubleSort(TplxCommonUV** ANodes, std::int32_t ACount) {
  TplxQSStack stack;
  SortNoRecurseGlobalStack<TplxCommonUV*>(
      ANodes, 0, ACount - 1,
      [](const TplxCommonUV* a, const TplxCommonUV* b) {
        const double x = static_cast<const TplxDoubleUV*>(a)->Value;
        const double y = static_cast<const TplxDoubleUV*>(b)->Value;
        return x < y ? -1 : (x > y ? 1 : 0);  // no NaN among these values
      },
      stack);
}

template <typename MakeRaw, typename Reference>
void SortAtLoadEnd(benchmark::State& state, TplxDataType AType, std::int32_t ACount,
                   MakeRaw AMakeRaw, Reference AReference) {
  const auto way = state.range(0);
  double preparedBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TplxUVStandaloneField field(AType);
    auto uv = Loading(field, ACount, AMakeRaw);
    preparedBytes = static_cast<double>(uv->SortPreparationBytes()) / uv->Count();
    std::vector<TplxCommonUV*> nodes;
    for (std::int32_t i = 0; way != 0 && i < uv->Count(); ++i) nodes.push_back(uv->UValue(i));
    state.ResumeTiming();
    if (way == 0) {
      uv->Sort(true);
      uv->SetIndex();
    } else if (way == 1) {
      SortUniqueList(0, uv->Count() - 1, nodes.data(), *uv->DataTypeProcessor(), nullptr, nullptr,
                     0, -1);
    } else {
      AReference(nodes.data(), uv->Count(), !field.CaseSensitive());
    }
    benchmark::DoNotOptimize(nodes.data());
    state.PauseTiming();
    uv.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * ACount);
  state.counters["prepared_bytes"] = preparedBytes;
}

void BM_LoadEndSort_Text(benchmark::State& state) {
  // "Customer 012345" as in the demo data, in no order.
  constexpr std::int32_t kCount = 100000;
  std::vector<std::int32_t> ids(kCount);
  for (std::int32_t i = 0; i < kCount; ++i) ids[static_cast<std::size_t>(i)] = i;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
  SortAtLoadEnd(
      state, pldt_WideString, kCount,
      [&ids](std::int32_t i) {
        char text[32];
        std::snprintf(text, sizeof text, "Customer %06d", ids[static_cast<std::size_t>(i)]);
        return TplxRawValue::OfText(text);
      },
      ReferenceTextSort);
}

void BM_LoadEndSort_Double(benchmark::State& state) {
  // Distinct amounts with two decimals, in no order.
  constexpr std::int32_t kCount = 500000;
  std::vector<std::int64_t> cents(kCount);
  std::mt19937_64 rng(5);
  for (std::int32_t i = 0; i < kCount; ++i)
    cents[static_cast<std::size_t>(i)] = std::int64_t(i) * 2 + 100 + std::int64_t(rng() % 2);
  std::shuffle(cents.begin(), cents.end(), rng);
  SortAtLoadEnd(
      state, pldt_Double, kCount,
      [&cents](std::int32_t i) {
        return TplxRawValue::Of(static_cast<double>(cents[static_cast<std::size_t>(i)]) / 100.0);
      },
      [](TplxCommonUV** ANodes, std::int32_t ACount, bool) {
        ReferenceDoubleSort(ANodes, ACount);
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
BENCHMARK(BM_LoadEndSort_Text)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEndSort_Double)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
