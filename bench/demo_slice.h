#pragma once
// Helpers of the benchmarks that lay out a slice on the demo cube.

#include <time.h>

#include <stdexcept>
#include <string>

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

}  // namespace plx_bench
