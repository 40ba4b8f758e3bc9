#pragma once
// What a chart reads of a slice: one stream of series, categories and values
// produced by TplxSlice::GetChartData, and the charts attached to a slice,
// whose settings travel inside the slice layout document as its "charts"
// element. A chart is a listener of the slice that implements IplxChart; the
// manager keeps no list of its own, so a chart that detaches is gone from it
// at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cube/base/enum_names.h"
#include "platform/rtl/variant.h"

class TplxSlice;
class TplxXMLItem;

// tcd_ByAxisAxis: series from one axis, categories from the other, one
// measure; tcd_ByAxisMeasures: categories from an axis, one series per
// visible measure; tcd_ByMeasuresAxis: series from an axis, one category per
// visible measure.
PLX_ENUM(TplxTypeChartData, std::uint8_t, tcd_ByAxisAxis, tcd_ByAxisMeasures, tcd_ByMeasuresAxis);
// ar_ColAxis is the X axis, ar_RowAxis the Y axis.
PLX_ENUM(TplxAxisRegion, std::uint8_t, ar_ColAxis, ar_RowAxis);

struct TplxChartParam {
  TplxTypeChartData TypeChartData = tcd_ByAxisAxis;
  TplxAxisRegion SeriesAxis = ar_ColAxis;
  // Axis levels, from the top, that make up a series / a category.
  std::int32_t SeriesFieldCount = 0;
  TplxAxisRegion CategoriesAxis = ar_RowAxis;
  std::int32_t CategoriesFieldCount = 0;
  // Among the visible measures: the one tcd_ByAxisAxis charts.
  std::int32_t MeasureFieldIndex = 0;
};

// One piece of chart data. AData1 holds category captions, AData2 series
// captions (either may be empty); the arrays live for the call only.
// ASerIndex: the series of a tcd_ByAxisAxis value, -1 otherwise.
using TplxChartDataProc = std::function<void(
    TplxSlice* Sender, TplxTypeChartData ATypeChartData, const std::vector<std::string>& AData1,
    const std::vector<std::string>& AData2, const std::vector<plat::Variant>& AValues,
    std::int32_t ASerIndex)>;

// A chart component: it writes its settings into an element the manager
// gives it and reads them back. The element's name and contents are its own.
class IplxChart {
 public:
  virtual ~IplxChart() = default;
  virtual void SaveToXMLItem(TplxXMLItem& AItem) = 0;
  virtual void LoadFromXMLItem(const TplxXMLItem& AItem) = 0;
};

// The charts of a slice: its listeners that implement IplxChart, in the
// order they joined.
class TplxChartsManager {
 public:
  // Asked to attach charts until there are AIndex of them.
  using TplxChartsManagerOnNeedChart =
      std::function<void(TplxChartsManager* Sender, std::int32_t AIndex)>;

  explicit TplxChartsManager(TplxSlice* ASlice) : FSlice(ASlice) {}
  TplxChartsManager(const TplxChartsManager&) = delete;
  TplxChartsManager& operator=(const TplxChartsManager&) = delete;

  std::int32_t GetCount() const;
  std::int32_t Count() const { return GetCount(); }
  // None when AIndex is not below the count.
  IplxChart* GetChart(std::int32_t AIndex) const;
  IplxChart* Chart(std::int32_t AIndex) const { return GetChart(AIndex); }
  // OnNeedChart(Self, AIndex) when assigned.
  void NeedChart(std::int32_t AIndex);

  // The "charts" element: version 2 and a time stamp, one child per chart.
  void SaveToXMLItem(TplxXMLItem& AItem) const;
  // False, reading nothing, unless the element is "charts". Version 2 gives
  // child k to chart k; older elements give the k-th child named "chart..."
  // to chart k. Children left over because the host attached too few charts
  // are counted in UnreadCount.
  bool LoadFromXMLItem(const TplxXMLItem& AItem);
  // The chart elements of the last load that no chart read.
  std::int32_t UnreadCount() const { return FUnreadCount; }

  TplxSlice* Slice() const { return FSlice; }
  TplxChartsManagerOnNeedChart OnNeedChart;

 private:
  TplxSlice* FSlice;
  std::int32_t FUnreadCount = 0;
};
