// The memory a calculation of the slice takes at most besides its cell
// matrix, from sizes known before it starts: the cube's records, the value
// and group counts of the axis fields, the measures and the aggregates of
// the additional totals.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/base/pass_plan.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

using TBytes = std::uint64_t;

// Sums and products that stop at a bound far above any memory instead of
// wrapping.
constexpr TBytes cMost = TBytes{1} << 62;

TBytes Add(TBytes A, TBytes B) {
  return A >= cMost - std::min(B, cMost) ? cMost : A + B;
}

TBytes Mul(TBytes A, TBytes B) {
  if (A == 0 || B == 0) return 0;
  return A > cMost / B ? cMost : A * B;
}

// What each node of an axis's trees takes: the source tree's node, its
// counts, order and child index, the axis tree's positions, the sort tree's
// node and the visible lists; then per level of the other axis (and its
// grand total) the matrix's list of the node's cells and its detail
// records; then per state and size slot (each measure, total and additional
// total of the node) a byte of state and two of size.
constexpr TBytes cNodeBytes = 64;
constexpr TBytes cNodeCrossBytes = 80;
constexpr TBytes cNodeSlotBytes = 3;
// What each node takes while a fill on several threads makes it in each
// thread's build (one per thread that meets it, at most one per record).
constexpr TBytes cBuildNodeBytes = 24;
// What each record takes: its leaves, index and position in the matrix's
// lists and the detail records, the per-thread lists the records are
// sorted into while they are fed; and per level of either axis the record
// lists of the axis's trees (its leaf, source and sort order, coordinate,
// the values read ahead, the direct child tables of the threads' builds).
constexpr TBytes cRecordBytes = 56;
constexpr TBytes cLevelRecordBytes = 12;
// What each record takes at most in the unique-value and median tables of a
// measure that has them, at each pair of levels whose cell it is counted in.
constexpr TBytes cFinalRecordBytes = 24;

struct TAxisSize {
  TBytes Nodes = 1;  // the grand total
  TBytes BuildNodes = 0;
  TBytes Levels = 0;
  TBytes Slots = 4;    // per node: the grand total's own and its totals'
  bool Final = false;  // an additional total takes unique values or a median
};

TAxisSize AxisSize(const TplxAxisContainer& AAxis, TBytes ARecords, TBytes AMeasures,
                   TBytes AThreads) {
  TAxisSize size;
  TBytes parents = 1;
  bool showAll = false;
  const TplxAxisFields& fields = *AAxis.Fields();
  for (std::int32_t k = 0; k < fields.Count(); ++k) {
    const TplxAxisField* field = fields.Items(k);
    const TplxSliceField* slice = field->SliceField();
    const auto values = static_cast<TBytes>(std::max(0, slice ? slice->GetUVCount() : 0));
    const bool groups = slice != nullptr && slice->HasGroups();
    const auto groupCount = static_cast<TBytes>(std::max(0, groups ? slice->GetGroupCount() : 0));
    // The keys a node can have below one parent: every value, an others
    // node and an empty one; under groups every group and the empty-value
    // nodes of the level below them.
    TBytes keys = Add(values, 2);
    if (groups) keys = Add(keys, Add(groupCount, std::max(values, groupCount)));
    showAll = showAll || (slice != nullptr && slice->ShowAllValues() && !groups);
    // A field with groups makes a level of its groups and one of its values.
    for (int level = 0; level < (groups ? 2 : 1); ++level) {
      parents = Mul(parents, keys);
      // Without a level that shows every value, a node owns a record.
      if (!showAll) parents = std::min(parents, Add(ARecords, 1));
      size.Nodes = Add(size.Nodes, parents);
      size.BuildNodes = Add(size.BuildNodes, std::min(ARecords, Mul(parents, AThreads)));
      ++size.Levels;
    }
    const auto additional = static_cast<TBytes>(field->CountAdditionalTotalFunctions());
    size.Slots = Add(size.Slots, Mul(Add(4, Mul(4, additional)), AMeasures));
    for (std::int32_t a = 0; a < field->CountAdditionalTotalFunctions(); ++a)
      size.Final = size.Final || FinalFuncs.Contains(field->AdditionalTotalFunction(a));
  }
  return size;
}

// The bytes of an axis's nodes, as wide as the other axis is deep.
TBytes NodeBytes(const TAxisSize& AAxis, const TAxisSize& AOther) {
  const TBytes node = Add(Add(cNodeBytes, Mul(cNodeCrossBytes, AOther.Levels + 1)),
                          Mul(cNodeSlotBytes, AAxis.Slots));
  return Add(Mul(AAxis.Nodes, node), Mul(AAxis.BuildNodes, cBuildNodeBytes));
}

}  // namespace

std::uint64_t TplxSlice::CalculationBytes() const {
  if (!Active()) return 0;
  const auto records = static_cast<TBytes>(std::max(0, FCube->CubeRecordsCount()));
  const TplxMeasuresContainer& measures = *FMeasuresContainer;
  const auto count = static_cast<TBytes>(std::max<std::int32_t>(1, measures.Count()));
  const auto threads =
      static_cast<TBytes>(TplxPassPlan(*this, static_cast<std::int64_t>(records)).Threads());
  const TAxisSize x = AxisSize(*FXAxisContainer, records, count, threads);
  const TAxisSize y = AxisSize(*FYAxisContainer, records, count, threads);
  TBytes bytes = Add(NodeBytes(x, y), NodeBytes(y, x));
  bytes = Add(bytes, Mul(records, Add(cRecordBytes, Mul(cLevelRecordBytes, x.Levels + y.Levels))));
  // The measures with unique-value or median tables: every measure when an
  // additional total has them.
  TBytes final = 0;
  for (std::int16_t m = 0; m < measures.Count(); ++m) {
    const TplxMeasureField* measure = measures.GetMeasure(m);
    if (x.Final || y.Final || FinalFuncs.Contains(measure->AgrFunc()) || measure->Distinct())
      ++final;
  }
  const TBytes pairs = Mul(x.Levels + 1, y.Levels + 1);
  return Add(bytes, Mul(Mul(records, cFinalRecordBytes), Mul(pairs, final)));
}

void TplxSlice::TakeCalculationMemory() {
  FCalculationMemory.Take(CalculationBytes());
}
