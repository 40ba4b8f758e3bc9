// Chart data of a computed slice and the charts element of its layout.

#include "engine/slice/cells/chart_data.h"

#include <algorithm>
#include <string_view>

#include "engine/cube/base/component.h"
#include "engine/cube/base/index.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/locale/date_format.h"
#include "platform/rtl/datetime.h"

namespace {

// Written by SaveToXMLItem and compared by LoadFromXMLItem. Raising it sends layouts saved with
// the present number down the branch that picks out chart elements by name.
constexpr std::int32_t cplChartsVersion = 2;
// The caption of an axis charted without levels.
constexpr std::string_view cplTotalCaption = "Total";

// A node of a chart axis: tree level and index in the level.
struct TChartNode {
  // The defaults address the grand total, which is why TChartNode{} serves as "the whole other
  // axis".
  std::int16_t Level = -1;
  std::int32_t Index = 0;
};

// A level with no field behind it counts as ascending, and each sort direction other than plsd_Asc
// counts as descending.
bool Descending(const TplxAxisContainer& AAxis, std::int16_t ALevel) {
  const std::int16_t index = AAxis.AxisSourceTree()->FieldIndexOfLevel(ALevel);
  return index >= 0 && index < AAxis.Fields()->Count() &&
         AAxis.Fields()->Items(index)->SortDirection() != plsd_Asc;
}

// Walks the sort tree below N to depth ADepth in display order, every node
// included (hidden and collapsed ones too): each node's caption goes into
// APath at its level, and ALeaf runs at every node of level ADepth - 1.
template <class TLeaf>
void WalkToDepth(const TplxAxisContainer& AAxis, const _plxSTNode* N, std::int16_t ADepth,
                 std::vector<std::string>& APath, TLeaf& ALeaf) {
  if (N->Count <= 0) return;
  const auto level = static_cast<std::int16_t>(N->FLevel + 1);
  const bool desc = Descending(AAxis, level);
  for (std::int32_t i = 0; i < N->Count; ++i) {
    // The child order in the tree is left alone and read backwards for a descending level: with 4
    // children, i = 0 takes Nodes[3] and i = 3 takes Nodes[0].
    const _plxSTNode* C = N->Nodes[desc ? N->Count - 1 - i : i];
    // One path buffer serves the whole walk. Each level is rewritten before the leaves under it
    // are reported, so the path is right during ALeaf, but a callee that wants to keep it must
    // copy it.
    APath[ToIndex(level)] = AAxis.GetDisplayValueLI(C->FLevel, C->FIndex);
    // A branch that ends before the wanted depth reports nothing.
    if (level == ADepth - 1)
      ALeaf(TChartNode{C->FLevel, C->FIndex});
    else
      WalkToDepth(AAxis, C, ADepth, APath, ALeaf);
  }
}

// Every node of the last charted level with its path; with ADepth 0 the
// grand total, captioned "Total".
template <class TLeaf>
void WalkChartAxis(const TplxAxisContainer& AAxis, std::int32_t ADepth,
                   std::vector<std::string>& APath, TLeaf&& ALeaf) {
  if (ADepth <= 0) {
    APath.assign(1, std::string(cplTotalCaption));
    ALeaf(TChartNode{});
    return;
  }
  // WalkToDepth writes into the path by level and does not grow it, so it must have one entry per
  // charted level beforehand.
  APath.assign(ToIndex(ADepth), std::string());
  WalkToDepth(AAxis, AAxis.AxisSortTree()->RootNode(), static_cast<std::int16_t>(ADepth), APath,
              ALeaf);
}

// The visible measures in order: their indexes in the measure list and captions.
void VisibleMeasures(const TplxMeasuresContainer& AMeasures, std::vector<std::int16_t>& AIndexes,
                     std::vector<std::string>& ACaptions) {
  // The two lists are appended in step, so entry i of both describes the same measure. With
  // measure 1 of 4 hidden, AIndexes becomes 0, 2, 3.
  for (std::int16_t m = 0; m < AMeasures.GetCount(); ++m) {
    const TplxMeasureField& measure = *AMeasures.GetMeasure(m);
    if (!measure.Visible()) continue;
    AIndexes.push_back(m);
    ACaptions.push_back(measure.GetCaption());
  }
}

}  // namespace

// ---------------------------------------------------------------- chart data

namespace {

// One GetChartData run over a computed slice.
class TChartData {
 public:
  // Keeps references to its arguments, so the object must not outlive the call that made it;
  // GetChartData uses it as a local.
  TChartData(TplxSlice& ASlice, const TplxChartParam& AParam, const TplxChartDataProc& AProc)
      : FSlice(ASlice), FMeasures(*ASlice.MeasuresContainer()), FParam(AParam), FProc(AProc) {}

  void WithMeasure();
  void WithoutMeasure();

 private:
  TplxAxisContainer& AxisOf(TplxAxisRegion ARegion) const {
    return ARegion == ar_ColAxis ? *FSlice.XAxisContainer() : *FSlice.YAxisContainer();
  }
  // The value of a measure at a node of AAxis against a node of the other axis.
  plat::Variant Value(const TplxAxisContainer& AAxis, TChartNode ANode, TChartNode AOther,
                      std::int16_t AMeasure) const {
    // Both sides are yes-or-no answers, and equality covers the four cases: an X node with the
    // base on X, or a Y node with the base on Y, is the base part of the address; otherwise the
    // two nodes change places.
    const bool axisIsBase = (&AAxis == FSlice.XAxisContainer()) == FMeasures.BaseAxisIsX();
    const TChartNode base = axisIsBase ? ANode : AOther;
    const TChartNode second = axisIsBase ? AOther : ANode;
    return FSlice.GetMeasureValueBS(base.Level, second.Level, base.Index, second.Index, AMeasure,
                                    -1, -1);
  }

  TplxSlice& FSlice;
  const TplxMeasuresContainer& FMeasures;
  const TplxChartParam& FParam;
  const TplxChartDataProc& FProc;
};

// Charts one axis against the visible measures. The callback runs once per node of the charted
// level with the values of all those measures, each taken at the grand total of the other axis.
void TChartData::WithMeasure() {
  const bool byAxis = FParam.TypeChartData == tcd_ByAxisMeasures;
  const TplxAxisContainer& axis = AxisOf(byAxis ? FParam.CategoriesAxis : FParam.SeriesAxis);
  const std::int32_t depth = byAxis ? FParam.CategoriesFieldCount : FParam.SeriesFieldCount;
  std::vector<std::int16_t> measures;
  std::vector<std::string> captions;
  VisibleMeasures(FMeasures, measures, captions);
  // Asking for more levels than the axis has yields no calls at all, instead of a shallower chart.
  if (axis.GetLevelCount() < depth) return;
  std::vector<std::string> path;
  // Reused for each node, so the callback sees the current values only while it runs.
  std::vector<plat::Variant> values(measures.size());
  WalkChartAxis(axis, depth, path, [&](TChartNode ANode) {
    for (std::size_t m = 0; m < measures.size(); ++m)
      values[m] = Value(axis, ANode, TChartNode{}, measures[m]);
    // Category captions go first and series captions second, so the path and the measure captions
    // change places with the chart type.
    if (byAxis)
      FProc(&FSlice, FParam.TypeChartData, path, captions, values, -1);
    else
      FProc(&FSlice, FParam.TypeChartData, captions, path, values, -1);
  });
}

void TChartData::WithoutMeasure() {
  // Crossing needs two different axes, since each value combines a node of one with a node of the
  // other.
  if (FParam.SeriesAxis == FParam.CategoriesAxis) return;
  // The index counts visible measures, not the whole list; the lookup further down translates it.
  // With visible measures 0, 2 and 3, index 1 means measure 2.
  if (FParam.MeasureFieldIndex < 0 || FParam.MeasureFieldIndex >= FMeasures.GetVisibleCount())
    return;
  const TplxAxisContainer& series = AxisOf(FParam.SeriesAxis);
  const TplxAxisContainer& categories = AxisOf(FParam.CategoriesAxis);
  if (series.GetLevelCount() < FParam.SeriesFieldCount ||
      categories.GetLevelCount() < FParam.CategoriesFieldCount)
    return;
  std::vector<std::int16_t> measures;
  std::vector<std::string> captions;
  VisibleMeasures(FMeasures, measures, captions);
  const std::int16_t measure = measures[ToIndex(FParam.MeasureFieldIndex)];

  // The series pass sends blank categories, already as long as a real category path. The minimum
  // of 1 matches the single "Total" entry of an axis charted without levels.
  std::vector<std::string> data1(ToIndex(std::max(FParam.CategoriesFieldCount, 1)));
  std::vector<std::string> data2;
  std::vector<plat::Variant> value(1);
  std::vector<TChartNode> seriesList;
  // The first pass announces each series by its captions with index -1 and an unassigned value.
  // The order of seriesList sets the numbers used in the second pass.
  WalkChartAxis(series, FParam.SeriesFieldCount, data2, [&](TChartNode ANode) {
    seriesList.push_back(ANode);
    FProc(&FSlice, tcd_ByAxisAxis, data1, data2, value, -1);
  });
  // From here on a series is named by its number alone. With 2 series and 3 categories the
  // callback gets 2 calls with -1, then 6 calls with 0 and 1 alternating.
  data2.clear();
  WalkChartAxis(categories, FParam.CategoriesFieldCount, data1, [&](TChartNode ANode) {
    for (std::size_t i = 0; i < seriesList.size(); ++i) {
      value[0] = Value(categories, ANode, seriesList[i], measure);
      FProc(&FSlice, tcd_ByAxisAxis, data1, data2, value, static_cast<std::int32_t>(i));
    }
  });
}

}  // namespace

void TplxSlice::GetChartData(const TplxChartParam& AChartParam,
                             const TplxChartDataProc& ADataProc) {
  if (!ADataProc || !Active() || FMeasuresContainer->Container() == nullptr) return;
  // With no records left by the filter there is nothing to chart, and the callback is not called.
  if (FFilterManager == nullptr || FFilterManager->GoodRecCount() == 0) return;
  TChartData data(*this, AChartParam, ADataProc);
  if (AChartParam.TypeChartData == tcd_ByAxisAxis)
    data.WithoutMeasure();
  else
    data.WithMeasure();
}

// ---------------------------------------------------------------- charts manager

std::int32_t TplxChartsManager::GetCount() const {
  // Counted anew from the slice's listeners at each call, so the result changes as soon as a chart
  // is attached or removed.
  return FSlice->ListnersManager()->ListnerByInterfaceCount<IplxChart>();
}

IplxChart* TplxChartsManager::GetChart(std::int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= GetCount()) return nullptr;
  return FSlice->ListnersManager()->ListnerByInterface<IplxChart>(AIndex);
}

// Lets the host attach charts through the event; without a handler nothing happens. The loader
// passes the number of charts it needs, counted from 1, and checks GetCount again afterwards.
void TplxChartsManager::NeedChart(std::int32_t AIndex) {
  if (OnNeedChart) OnNeedChart(this, AIndex);
}

void TplxChartsManager::SaveToXMLItem(TplxXMLItem& AItem) const {
  AItem.SetName("charts");
  AItem.SetIntProp("version", cplChartsVersion);
  AItem.SetProp("timestamp", plat::FormatDateTime("", plat::Now()));
  // Charts are written in listener order and matched by position on loading, so the order carries
  // the link between element and chart.
  for (std::int32_t i = 0; i < GetCount(); ++i) GetChart(i)->SaveToXMLItem(*AItem.Add());
}

bool TplxChartsManager::LoadFromXMLItem(const TplxXMLItem& AItem) {
  // Reset before the name test, so an element that is refused does not leave the count of an
  // earlier load.
  FUnreadCount = 0;
  if (AItem.Name() != "charts") return false;
  if (AItem.IntProp("version") == cplChartsVersion) {
    const std::int32_t children = AItem.Count();
    // One request covers all missing charts. If the layout has 5 and the host ends up with 3, the
    // first 3 are read and FUnreadCount becomes 2.
    if (GetCount() < children) NeedChart(children);
    const std::int32_t read = std::min(children, GetCount());
    for (std::int32_t k = 0; k < read; ++k) GetChart(k)->LoadFromXMLItem(*AItem.Items(k));
    FUnreadCount = children - read;
    return true;
  }
  // k: the chart elements met so far; the scan stops when the host does
  // not attach a chart for the next one, the rest are only counted.
  std::int32_t k = 0;
  std::int32_t read = 0;
  bool stopped = false;
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem& child = *AItem.Items(i);
    // With another version the element may hold other children, so they are picked by the start of
    // their name and the rest are not counted.
    if (!child.Name().starts_with("chart")) continue;
    ++k;
    if (stopped) continue;
    if (GetCount() < k) NeedChart(k);
    // The count is taken again because the request may or may not have attached a chart; without
    // this test GetChart below could return nullptr.
    if (GetCount() < k) {
      stopped = true;
      continue;
    }
    GetChart(k - 1)->LoadFromXMLItem(child);
    ++read;
  }
  // With 4 chart elements and a host that stops at the third, k is 4 and read is 2, so 2 are
  // reported unread. The result is still true.
  FUnreadCount = k - read;
  return true;
}
