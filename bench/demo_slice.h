#pragma once
// Helpers of the benchmarks that lay out a slice on the demo cube.

#include <benchmark/benchmark.h>
#include <time.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/demo_data.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace plx_bench {

// Processor time of this thread: the machine may be shared, and ratios
// should not depend on what else runs.
inline double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A field of the demo cube in the slice; a missing one ends the run.
inline TplxCommonSliceCubeField* DemoField(const TplxSlice& ASlice, const std::string& AName) {
  auto* field = dynamic_cast<TplxCommonSliceCubeField*>(ASlice.SliceFieldByName(AName));
  if (field == nullptr) throw std::runtime_error("the demo cube has no field " + AName);
  return field;
}

// The three steps of a rebuild that make an axis's trees.
inline void BuildAxisTrees(TplxAxisContainer& AAxis) {
  AAxis.AxisSourceTree()->FillSourceTree();
  AAxis.AxisSourceTree()->FillSourceOrderIndexes(false);
  AAxis.CreateAxisTree(false);
}

// The demo cube with year and quarter parts of the order date, and a slice on
// it with the given fields on the row and column axes; AMore lays out more in
// the same update.
struct TDemoSlice {
  TDemoSlice(const std::vector<std::string>& ARows, const std::vector<std::string>& AColumns,
             const std::function<void(TDemoSlice&)>& AMore = {}) {
    slice->SetCube(cube.get());
    slice->BeginUpdate();
    std::int16_t i = 0;
    for (const std::string& name : ARows)
      slice->YAxisContainer()->InsertField(Field(name), i++, "", "", true);
    i = 0;
    for (const std::string& name : AColumns)
      slice->XAxisContainer()->InsertField(Field(name), i++, "", "", true);
    if (AMore) AMore(*this);
    slice->EndUpdate();
  }
  TplxCommonSliceCubeField* Field(const std::string& AName) const {
    return DemoField(*slice, AName);
  }

  TplxOwned<TplxCube> cube = OpenDemoCube({odt_Year, odt_Quarter});
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
};

// One pass over the row store per iteration that reads the fields'
// dictionary positions, and the values of AValueField when it is given; the
// mean seconds of a pass by the clock ANow (seconds).
template <class ANow>
double RowStorePass(benchmark::State& AState, const TDemoSlice& ADemo,
                    const std::vector<std::string>& AFields, const char* AValueField,
                    ANow ANowSeconds) {
  const TplxSourceHolder& rows = *ADemo.cube->SourceHolder();
  std::vector<const TplxRowStoreField*> fields;
  for (const std::string& name : AFields) fields.push_back(ADemo.Field(name)->CubeField());
  const TplxRowStoreField* values = AValueField ? ADemo.Field(AValueField)->CubeField() : nullptr;
  const std::int32_t n = rows.RecordsCount();
  double total = 0;
  for (auto _ : AState) {
    const double start = ANowSeconds();
    std::int64_t sum = 0;
    double amounts = 0;
    for (std::int32_t r = 0; r < n; ++r) {
      for (const TplxRowStoreField* field : fields) sum += rows.GetUniqueValueIndex(r, *field);
      if (!values) continue;
      const plat::Variant value = rows.GetUniqueValueAsVariant(r, *values);
      if (!value.IsEmptyOrNull()) amounts += value.AsDouble();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(amounts);
    total += ANowSeconds() - start;
  }
  AState.counters["rows"] = n;
  return total / static_cast<double>(AState.iterations());
}

}  // namespace plx_bench
