// What the measures container derives from the finished cells of a measure:
// the dense rank of every cell among its siblings along each axis, and for
// every parent cell the minimum, maximum and percentiles of its children.
// Each result is computed over the whole matrix at once into tables of its
// own, which take the measure's place only when complete.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "engine/cube/base/index.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "platform/rtl/error.h"

namespace {

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// One cell of a level pair: its base node, its second node, its position in
// the base node's cell array and its record.
struct TGroupCell {
  std::int32_t Base = 0;
  std::int32_t Second = 0;
  std::int32_t Position = 0;
  PplxMeasureValue Cell = nullptr;
};
using TGroup = std::span<const TGroupCell>;

// The cell's value as a number: what the standard conversion reads (Empty is
// 0); Null, texts that are no number and NaN give none, so that such a cell
// takes part in no extreme or percentile instead of failing the whole matrix.
bool CellNumber(const TplxCellValue& AValue, double& ANumber) {
  if (AValue.IsDouble()) {
    ANumber = AValue.Double();
  } else if (AValue.IsInteger()) {
    ANumber = static_cast<double>(AValue.Integer());
  } else if (AValue.IsEmpty()) {
    ANumber = 0;
  } else if (AValue.Type() == plat::VarType::Null) {
    return false;
  } else {
    try {
      ANumber = AValue.AsVariant().AsDouble();
    } catch (const plat::Error&) {
      return false;
    }
  }
  return !std::isnan(ANumber);
}

// The sibling groups of one measure's cells on a level pair. Along the
// second axis a group is the cells of one base node whose second nodes share
// a parent; along the base axis the cells of one second node whose base
// nodes share a parent. Children of one parent are consecutive in their
// level, so each group is one run in node order. The buffers are reused from
// group to group and from level pair to level pair.
class TSiblingGroups {
 public:
  TSiblingGroups(const TplxMeasuresContainer& AContainer, const TplxMeasureField& AMeasure)
      : C(AContainer), M(AMeasure) {}

  // AGroup(base node, parent second node, cells) for each group along the
  // second axis, the cells in second node order.
  template <class F>
  void SecondAxis(std::int16_t b, std::int16_t s, F AGroup) {
    const _plxAxisTreeLevel& seconds = C.SecondContainer()->AxisTree(s);
    const auto& rows = M.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      FGroup.clear();
      std::int32_t parent = -2;
      Row(b, s, static_cast<std::int32_t>(i), [&](const TGroupCell& ACell) {
        const std::int32_t p = seconds.Nodes[ToIndex(ACell.Second)].IndParent;
        if (p != parent && !FGroup.empty()) {
          AGroup(ACell.Base, parent, TGroup(FGroup));
          FGroup.clear();
        }
        parent = p;
        FGroup.push_back(ACell);
      });
      if (!FGroup.empty()) AGroup(static_cast<std::int32_t>(i), parent, TGroup(FGroup));
    }
  }

  // AGroup(parent base node, second node, cells) for each group along the
  // base axis, the cells in base node order.
  template <class F>
  void BaseAxis(std::int16_t b, std::int16_t s, F AGroup) {
    const _plxAxisTreeLevel& bases = C.BaseContainer()->AxisTree(b);
    const auto& rows = M.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)];
    // The cells by second node, each bucket in base node order.
    const std::int32_t seconds = C.SecondContainer()->AxisTree(s).Count;
    FStart.assign(ToIndex(seconds) + 1, 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
      Row(b, s, static_cast<std::int32_t>(i),
          [&](const TGroupCell& ACell) { ++FStart[ToIndex(ACell.Second) + 1]; });
    for (std::size_t j = 0; j < ToIndex(seconds); ++j) FStart[j + 1] += FStart[j];
    FCells.resize(ToIndex(FStart.back()));
    FNext.assign(FStart.begin(), FStart.end() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
      Row(b, s, static_cast<std::int32_t>(i), [&](const TGroupCell& ACell) {
        FCells[ToIndex(FNext[ToIndex(ACell.Second)]++)] = ACell;
      });
    for (std::int32_t j = 0; j < seconds; ++j) {
      const TGroupCell* first = FCells.data() + FStart[ToIndex(j)];
      const TGroupCell* end = FCells.data() + FStart[ToIndex(j) + 1];
      while (first != end) {
        const std::int32_t parent = bases.Nodes[ToIndex(first->Base)].IndParent;
        const TGroupCell* last = first + 1;
        while (last != end && bases.Nodes[ToIndex(last->Base)].IndParent == parent) ++last;
        AGroup(parent, j, TGroup(first, last));
        first = last;
      }
    }
  }

 private:
  // The existing cells of base node i in position order.
  template <class F>
  void Row(std::int16_t b, std::int16_t s, std::int32_t i, F AVisit) const {
    const std::vector<PplxMeasureValue>& cells =
        M.FMeasureCells[ToIndex(b + 1)][ToIndex(s + 1)][ToIndex(i)];
    const _plxLevelInCellList& list = C.LevelsProp(b, s, i);
    const bool dense = list.Simple || M.PropInLevels(b, s).CreateAllCells;
    const std::int32_t seconds = C.SecondContainer()->AxisTree(s).Count;
    for (std::size_t p = 0; p < cells.size(); ++p) {
      if (cells[p] == nullptr) continue;
      const std::int32_t j = dense ? static_cast<std::int32_t>(p)
                                   : (p < list.IndexList.size() ? list.IndexList[p] : -1);
      if (j < 0 || j >= seconds) continue;
      AVisit(TGroupCell{i, j, static_cast<std::int32_t>(p), cells[p]});
    }
  }

  const TplxMeasuresContainer& C;
  const TplxMeasureField& M;
  std::vector<TGroupCell> FGroup;
  std::vector<TGroupCell> FCells;
  std::vector<std::int32_t> FStart;
  std::vector<std::int32_t> FNext;
};

// A zero-filled table of the shape of the measure's cells; the deepest level
// pair too when AWithDeepest (its cells have no children).
template <class T>
TplxMeasureCellTable<T> ShapedLike(const TplxMeasureCellTable<PplxMeasureValue>& ACells,
                                   bool AWithDeepest) {
  TplxMeasureCellTable<T> table(ACells.size());
  for (std::size_t b = 0; b < ACells.size(); ++b) {
    table[b].resize(ACells[b].size());
    for (std::size_t s = 0; s < ACells[b].size(); ++s) {
      if (!AWithDeepest && b + 1 == ACells.size() && s + 1 == ACells[b].size()) continue;
      table[b][s].resize(ACells[b][s].size());
      for (std::size_t i = 0; i < ACells[b][s].size(); ++i)
        table[b][s][i].assign(ACells[b][s][i].size(), T{});
    }
  }
  return table;
}

// The numbers of a group, ascending.
void SortedNumbers(TGroup AGroup, std::vector<double>& ANumbers) {
  ANumbers.clear();
  double v = 0;
  for (const TGroupCell& cell : AGroup)
    if (CellNumber(cell.Cell->Value, v)) ANumbers.push_back(v);
  std::sort(ANumbers.begin(), ANumbers.end());
}

// The percentile P (0 to 1) of ascending numbers: between two middle values
// where n × P falls exactly on a value boundary, else the value it falls in.
double PercentileOf(const std::vector<double>& ANumbers, double P) {
  const std::size_t n = ANumbers.size();
  if (n == 0) return kNoNumber;
  if (n < 2) return ANumbers[0];
  const double h = static_cast<double>(n) * P;
  const double whole = std::trunc(h);
  if (h == 0 || h != whole) return ANumbers[std::min(n - 1, static_cast<std::size_t>(whole))];
  const auto k = static_cast<std::size_t>(whole);
  if (k < n) return (ANumbers[k - 1] + ANumbers[k]) / 2;
  return ANumbers[n - 1];
}

// Dense ranks of a group, the largest value first; equal values (by the
// variant order, whatever their kinds) share a rank. Groups of plain numbers
// of one kind beside Empty and Null cells, the usual case, are ordered by
// keys of their own instead of variants.
class TGroupRanker {
 public:
  // AStore(cell, rank) for every cell of the group.
  template <class F>
  void Rank(TGroup AGroup, F AStore) {
    bool doubles = true;
    bool integers = true;
    for (const TGroupCell& cell : AGroup) {
      const TplxCellValue& v = cell.Cell->Value;
      const bool plain = !v.IsFilled();
      doubles = doubles && (plain || v.IsDouble());
      integers = integers && (plain || v.IsInteger());
    }
    if (doubles) {
      // NaN sorts below every number and equals NaN, as in the variant order.
      Keyed(
          AGroup, FDoubles, AStore, [](const TplxCellValue& v) { return v.Double(); },
          [](double a, double b) {
            return std::isnan(a) ? !std::isnan(b) : !std::isnan(b) && a < b;
          });
    } else if (integers) {
      Keyed(
          AGroup, FIntegers, AStore, [](const TplxCellValue& v) { return v.Integer(); },
          [](std::int64_t a, std::int64_t b) { return a < b; });
    } else {
      FValues.clear();
      for (const TGroupCell& cell : AGroup) FValues.push_back(cell.Cell->Value.AsVariant());
      FIndexes.resize(AGroup.size());
      for (std::size_t k = 0; k < FIndexes.size(); ++k) FIndexes[k] = static_cast<std::int32_t>(k);
      Ranked(AGroup, FIndexes, AStore, [&](std::int32_t x, std::int32_t y) {
        return plat::Variant::Compare(FValues[ToIndex(x)], FValues[ToIndex(y)]) < 0;
      });
    }
  }

 private:
  // A cell's place in the variant order: Empty, then Null, then numbers.
  template <class T>
  struct TKey {
    T Value{};
    std::int32_t Index = 0;
    std::int8_t Class = 0;
  };

  template <class T, class F, class TValue, class TLess>
  void Keyed(TGroup AGroup, std::vector<TKey<T>>& AKeys, F AStore, TValue AValue, TLess ALess) {
    AKeys.resize(AGroup.size());
    for (std::size_t k = 0; k < AKeys.size(); ++k) {
      const TplxCellValue& v = AGroup[k].Cell->Value;
      const std::int8_t c = v.IsEmpty() ? 0 : (v.IsFilled() ? 2 : 1);
      AKeys[k] = {c == 2 ? AValue(v) : T{}, static_cast<std::int32_t>(k), c};
    }
    Ranked(AGroup, AKeys, AStore, [&](const TKey<T>& x, const TKey<T>& y) {
      return x.Class != y.Class ? x.Class < y.Class : ALess(x.Value, y.Value);
    });
  }

  static std::int32_t IndexOf(std::int32_t AIndex) { return AIndex; }
  template <class T>
  static std::int32_t IndexOf(const TKey<T>& AKey) {
    return AKey.Index;
  }

  // Sorts the keys largest first and hands out the ranks.
  template <class K, class F, class TLess>
  static void Ranked(TGroup AGroup, std::vector<K>& AKeys, F AStore, TLess ALess) {
    std::sort(AKeys.begin(), AKeys.end(), [&](const K& x, const K& y) { return ALess(y, x); });
    std::int32_t current = 0;
    for (std::size_t k = 0; k < AKeys.size(); ++k) {
      if (k == 0 || ALess(AKeys[k], AKeys[k - 1])) ++current;
      AStore(AGroup[ToIndex(IndexOf(AKeys[k]))], current);
    }
  }

  std::vector<TKey<double>> FDoubles;
  std::vector<TKey<std::int64_t>> FIntegers;
  std::vector<plat::Variant> FValues;
  std::vector<std::int32_t> FIndexes;
};

}  // namespace

// ---------------------------------------------------------------- ranks

void TplxMeasuresContainer::CalcRank(std::int16_t AMeasureIndex) {
  if (FIsCleared || AMeasureIndex < 0 || AMeasureIndex >= FSaveCountMeasures) return;
  TplxMeasureField* measure = GetMeasure(AMeasureIndex);
  if (!measure->FBaseRanks.empty() || measure->FMeasureCells.empty()) return;
  auto baseRanks = ShapedLike<std::int32_t>(measure->FMeasureCells, true);
  auto secondRanks = ShapedLike<std::int32_t>(measure->FMeasureCells, true);

  TSiblingGroups groups(*this, *measure);
  TGroupRanker ranker;
  auto rank = [&](TGroup AGroup, TplxMeasureCellTable<std::int32_t>& ARanks, std::int16_t b,
                  std::int16_t s) {
    auto& level = ARanks[ToIndex(b + 1)][ToIndex(s + 1)];
    ranker.Rank(AGroup, [&](const TGroupCell& ACell, std::int32_t ARank) {
      level[ToIndex(ACell.Base)][ToIndex(ACell.Position)] = ARank;
    });
  };
  for (std::int16_t b = static_cast<std::int16_t>(FMatrix.BaseLevels() - 1); b >= -1; --b) {
    for (std::int16_t s = static_cast<std::int16_t>(FMatrix.SecondLevels() - 1); s >= -1; --s) {
      groups.SecondAxis(b, s, [&](std::int32_t, std::int32_t, TGroup AGroup) {
        rank(AGroup, secondRanks, b, s);
      });
      groups.BaseAxis(
          b, s, [&](std::int32_t, std::int32_t, TGroup AGroup) { rank(AGroup, baseRanks, b, s); });
    }
  }
  measure->FBaseRanks = std::move(baseRanks);
  measure->FSecondRanks = std::move(secondRanks);
}

std::int32_t TplxMeasuresContainer::GetCellRanks(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                                 std::int32_t AIndexInBaseLevel,
                                                 std::int32_t AIndexInSecondLevel,
                                                 std::int16_t AMeasureIndex, bool AXAxis) const {
  if (FIsCleared || AMeasureIndex < 0 || AMeasureIndex >= FSaveCountMeasures) return 0;
  const std::int32_t p =
      CellPosition(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, AMeasureIndex);
  if (p < 0) return 0;
  const TplxMeasureField* measure = GetMeasure(AMeasureIndex);
  const auto& ranks = AXAxis == FBaseAxisIsX ? measure->FBaseRanks : measure->FSecondRanks;
  if (ranks.empty()) return 0;
  const auto& row =
      ranks[ToIndex(ABaseLevel + 1)][ToIndex(ASecondLevel + 1)][ToIndex(AIndexInBaseLevel)];
  return ToIndex(p) < row.size() ? row[ToIndex(p)] : 0;
}

// ---------------------------------------------------------------- extremes and percentiles

void TplxMeasuresContainer::CalcMaxMins(std::int16_t AMeasureIndex) {
  if (FIsCleared || AMeasureIndex < 0 || AMeasureIndex >= FSaveCountMeasures) return;
  TplxMeasureField* measure = GetMeasure(AMeasureIndex);
  if (!measure->FCellHighlights.empty() || measure->FMeasureCells.empty()) return;
  auto records = ShapedLike<TplxMeasureCellHighlights>(measure->FMeasureCells, false);
  auto record = [&](std::int16_t b, std::int16_t s, std::int32_t i,
                    std::int32_t j) -> TplxMeasureCellHighlights* {
    const std::int32_t p = CellPosition(b, s, i, j, AMeasureIndex);
    if (p < 0) return nullptr;
    auto& row = records[ToIndex(b + 1)][ToIndex(s + 1)][ToIndex(i)];
    return ToIndex(p) < row.size() ? &row[ToIndex(p)] : nullptr;
  };
  // A group without a single number gives its parent no extremes (NaN).
  auto extremes = [](TGroup AGroup, double& AMin, double& AMax) {
    AMin = AMax = kNoNumber;
    double v = 0;
    for (const TGroupCell& cell : AGroup) {
      if (!CellNumber(cell.Cell->Value, v)) continue;
      if (std::isnan(AMin) || v < AMin) AMin = v;
      if (std::isnan(AMax) || v > AMax) AMax = v;
    }
  };

  TSiblingGroups groups(*this, *measure);
  for (std::int16_t b = static_cast<std::int16_t>(FMatrix.BaseLevels() - 1); b >= -1; --b) {
    for (std::int16_t s = static_cast<std::int16_t>(FMatrix.SecondLevels() - 1); s >= -1; --s) {
      if (s >= 0)
        groups.SecondAxis(b, s, [&](std::int32_t i, std::int32_t m, TGroup AGroup) {
          // A parent the matrix lacks (its totals always exist) gets nothing.
          if (TplxMeasureCellHighlights* parent =
                  record(b, static_cast<std::int16_t>(s - 1), i, m < 0 ? 0 : m))
            extremes(AGroup, parent->MinSecond, parent->MaxSecond);
        });
      if (b >= 0)
        groups.BaseAxis(b, s, [&](std::int32_t k, std::int32_t j, TGroup AGroup) {
          if (TplxMeasureCellHighlights* parent =
                  record(static_cast<std::int16_t>(b - 1), s, k < 0 ? 0 : k, j))
            extremes(AGroup, parent->MinBase, parent->MaxBase);
        });
    }
  }
  measure->FCellHighlights = std::move(records);
}

void TplxMeasuresContainer::CalcPercentile(std::int16_t AMeasureIndex, double APercentile) {
  if (FIsCleared || AMeasureIndex < 0 || AMeasureIndex >= FSaveCountMeasures ||
      std::isnan(APercentile))
    return;
  TplxMeasureField* measure = GetMeasure(AMeasureIndex);
  if (measure->FCellHighlights.empty()) return;
  // Outside 0..100 the nearest end: the group's minimum or maximum.
  APercentile = std::clamp(APercentile, 0.0, 100.0);
  const double P = APercentile / 100;
  const auto count = static_cast<std::size_t>(measure->FPercentilesCount) + 1;

  // The results first; the records grow only once every one is known.
  struct TResult {
    std::vector<double>* Target;
    double Value;
  };
  std::vector<TResult> results;
  std::vector<double> numbers;
  auto target = [&](std::int16_t b, std::int16_t s, std::int32_t i, std::int32_t j,
                    bool ABase) -> std::vector<double>* {
    const std::int32_t p = CellPosition(b, s, i, j, AMeasureIndex);
    if (p < 0) return nullptr;
    auto& row = measure->FCellHighlights[ToIndex(b + 1)][ToIndex(s + 1)][ToIndex(i)];
    if (ToIndex(p) >= row.size()) return nullptr;
    return ABase ? &row[ToIndex(p)].PercentilesBase : &row[ToIndex(p)].PercentilesSecond;
  };
  auto add = [&](std::vector<double>* ATarget, TGroup AGroup) {
    if (ATarget == nullptr) return;
    SortedNumbers(AGroup, numbers);
    results.push_back({ATarget, PercentileOf(numbers, P)});
  };
  TSiblingGroups groups(*this, *measure);
  for (std::int16_t b = static_cast<std::int16_t>(FMatrix.BaseLevels() - 1); b >= -1; --b) {
    for (std::int16_t s = static_cast<std::int16_t>(FMatrix.SecondLevels() - 1); s >= -1; --s) {
      if (s >= 0)
        groups.SecondAxis(b, s, [&](std::int32_t i, std::int32_t m, TGroup AGroup) {
          add(target(b, static_cast<std::int16_t>(s - 1), i, m < 0 ? 0 : m, false), AGroup);
        });
      if (b >= 0)
        groups.BaseAxis(b, s, [&](std::int32_t k, std::int32_t j, TGroup AGroup) {
          add(target(static_cast<std::int16_t>(b - 1), s, k < 0 ? 0 : k, j, true), AGroup);
        });
    }
  }
  measure->FPercentiles.reserve(count);
  for (const TResult& result : results) result.Target->reserve(count);
  // Nothing below allocates: the percentiles grow together or not at all.
  for (const TResult& result : results) {
    result.Target->resize(count, kNoNumber);
    result.Target->back() = result.Value;
  }
  measure->FPercentiles.push_back(APercentile);
  measure->FPercentilesCount = static_cast<std::int32_t>(count);
}

const TplxMeasureCellHighlights* TplxMeasuresContainer::GetCellHighlights(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex) const {
  if (FIsCleared || AMeasureIndex < 0 || AMeasureIndex >= FSaveCountMeasures) return nullptr;
  const std::int32_t p =
      CellPosition(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, AMeasureIndex);
  if (p < 0) return nullptr;
  const auto& table = GetMeasure(AMeasureIndex)->FCellHighlights;
  if (table.empty()) return nullptr;
  const auto& row = table[ToIndex(ABaseLevel + 1)][ToIndex(ASecondLevel + 1)];
  if (ToIndex(AIndexInBaseLevel) >= row.size()) return nullptr;
  const auto& records = row[ToIndex(AIndexInBaseLevel)];
  return ToIndex(p) < records.size() ? &records[ToIndex(p)] : nullptr;
}
