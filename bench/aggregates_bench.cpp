// Aggregate processors: 10,000,000 values folded into 1,000 cells, set
// against a plain loop that adds the same doubles into 1,000 sums in the same
// run ("ratio" is ns per value of the aggregate over that of the loop).
//
// Values reach a processor as variants. "Ready" feeds variants that already
// exist (the calculation's per-record value, as the record reader leaves it);
// "Built" builds a fresh variant from the double for every value, which is
// what reading a record adds on top. The variance kinds run over the values
// twice (the mean first), as the calculation does; their figure is per value,
// both runs included. Each iteration creates the cells, feeds them, reads
// every final value and releases the cells. The median's indexes stand for
// positions in the ring; its tables read no values for them, so its figure
// is the cost of keeping and selecting the index lists. "record_bytes" is
// the size of one cell record of the aggregate.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/slice/measures/aggregates.h"

namespace {

constexpr std::size_t kValues = 10'000'000;
constexpr std::size_t kCells = 1'000;
constexpr std::size_t kRing = 4096;  // distinct values, cycled

// The values repeat with a period of kRing, so that every loop reads them
// from the same small ring (as doubles or as variants) and the figures
// compare the folding, not the memory traffic; the cells are random.
struct Data {
  std::vector<double> Ring;          // kRing doubles
  std::vector<plat::Variant> Ready;  // the same as variants
  std::vector<std::uint16_t> Cells;  // kValues, each below kCells
};

const Data& TheData() {
  static const Data data = [] {
    Data d;
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i < kRing; ++i) {
      d.Ring.push_back(std::uniform_int_distribution<int>(-100000, 100000)(rng) / 16.0);
      d.Ready.emplace_back(d.Ring.back());
    }
    std::uniform_int_distribution<int> cell(0, kCells - 1);
    d.Cells.resize(kValues);
    for (auto& c : d.Cells) c = static_cast<std::uint16_t>(cell(rng));
    return d;
  }();
  return data;
}

double gLoopNsPerValue = 0;

void SetCounters(benchmark::State& state, double ASeconds) {
  const double ns = ASeconds * 1e9 / (static_cast<double>(kValues) * state.iterations());
  state.counters["ns_per_value"] = ns;
  if (gLoopNsPerValue > 0) state.counters["ratio"] = ns / gLoopNsPerValue;
}

void BM_PlainLoop(benchmark::State& state) {
  const Data& d = TheData();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> sums(kCells, 0.0);
    const std::uint16_t* cellOf = d.Cells.data();
    const double* ring = d.Ring.data();
    for (std::size_t i = 0; i < kValues; ++i) sums[cellOf[i]] += ring[i % kRing];
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gLoopNsPerValue = seconds * 1e9 / (static_cast<double>(kValues) * state.iterations());
  SetCounters(state, seconds);
}

template <bool ABuilt>
void Run(benchmark::State& state, TplxAgrFunc AFunc) {
  const Data& d = TheData();
  const TplxMeasureProcessorClass p = cplMeasureProcessorMap[false][AFunc];
  const bool variance = VarianceFuncs.Contains(AFunc);
  const std::int32_t useIndex = AFunc == af_Median;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TplxMeasureFinalTables tables;
    tables.CreateFinalTables(static_cast<std::int32_t>(kRing));
    std::vector<PplxMeasureValue> cells(kCells);
    for (auto& c : cells) c = p->NewMeasureValue(&tables);
    auto feed = [&](std::int32_t AStep) {
      const std::uint16_t* cellOf = d.Cells.data();
      PplxMeasureValue* cell = cells.data();
      const plat::Variant* ready = d.Ready.data();
      const double* ring = d.Ring.data();
      plat::Variant built;
      for (std::size_t i = 0; i < kValues; ++i) {
        // The ring position stands for the value's dictionary index.
        const std::int32_t index = useIndex ? static_cast<std::int32_t>(i % kRing) : -1;
        if constexpr (ABuilt) {
          built = plat::Variant(ring[i % kRing]);
          p->FuncValues(cell[cellOf[i]], built, false, AStep, index, &tables);
        } else {
          p->FuncValues(cell[cellOf[i]], ready[i % kRing], false, AStep, index, &tables);
        }
      }
    };
    if (variance) {
      feed(1);
      for (auto c : cells) TplxVarianceMeasureProcessor::PrepareVariance(c);
    }
    feed(2);
    for (auto c : cells) benchmark::DoNotOptimize(p->GetItem(c));
    for (auto c : cells) p->DestroyMeasure(c);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  SetCounters(state, seconds);
  state.counters["record_bytes"] = static_cast<double>(p->GetSize());
}

// Registered in this order: the plain loop runs first, so every aggregate
// can report its ratio to it.
const bool gRegistered = [] {
  benchmark::RegisterBenchmark("PlainLoop", BM_PlainLoop)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (bool built : {false, true}) {
    for (TplxAgrFunc f : {af_Sum, af_Count, af_Avg, af_Variance, af_Median}) {
      const std::string name =
          std::string(built ? "Built/" : "Ready/") + std::string(EnumToName(f).substr(3));
      auto* b = built ? benchmark::RegisterBenchmark(name.c_str(),
                                                     [f](benchmark::State& s) { Run<true>(s, f); })
                      : benchmark::RegisterBenchmark(
                            name.c_str(), [f](benchmark::State& s) { Run<false>(s, f); });
      b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
