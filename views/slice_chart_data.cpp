/*
 * Builds chart data from a slice: DefaultChartParam picks the axes, and SliceChartData runs the
 * slice's chart query and collects its callbacks into categories and series. The callback's
 * arguments mean different things for each data type, so each case fills the result in its own
 * way. The cases rely on the order of the calls, since categories and series are appended as they
 * arrive.
 */
#include "views/slice_chart_data.h"

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace views {

namespace {

// Joins a path's captions, so "North" and "Oslo" give "North / Oslo"; an empty path gives an empty
// string.
std::string Caption(const std::vector<std::string>& APath) {
  std::string out;
  for (std::size_t i = 0; i < APath.size(); ++i) {
    if (i > 0) out += " / ";
    out += APath[i];
  }
  return out;
}

// A value that is neither number nor date becomes an empty point, not a zero.
std::optional<double> Number(const plat::Variant& AValue) {
  if (AValue.IsNumeric() || AValue.Type() == plat::VarType::Date) return AValue.AsDouble();
  return std::nullopt;
}

}  // namespace

TplxChartParam DefaultChartParam(TplxSlice& ASlice) {
  const std::int32_t columns = ASlice.XAxisContainer()->GetLevelCount();
  const std::int32_t rows = ASlice.YAxisContainer()->GetLevelCount();
  // Rows are the categories unless only the columns have levels: with 0 row and 2 column levels,
  // the columns give the categories and the series field count is 0.
  const bool byColumns = rows == 0 && columns > 0;
  TplxChartParam param;
  param.CategoriesAxis = byColumns ? ar_ColAxis : ar_RowAxis;
  param.CategoriesFieldCount = byColumns ? columns : rows;
  param.SeriesAxis = byColumns ? ar_RowAxis : ar_ColAxis;
  param.SeriesFieldCount = byColumns ? rows : columns;
  param.MeasureFieldIndex = 0;
  param.TypeChartData =
      ASlice.MeasuresContainer()->GetVisibleCount() > 1 ? tcd_ByAxisMeasures : tcd_ByAxisAxis;
  return param;
}

plat::chart::ChartData SliceChartData(TplxSlice& ASlice, const TplxChartParam& AParam) {
  plat::chart::ChartData data;
  ASlice.GetChartData(
      AParam, [&](TplxSlice*, TplxTypeChartData AType, const std::vector<std::string>& AData1,
                  const std::vector<std::string>& AData2, const std::vector<plat::Variant>& AValues,
                  std::int32_t ASerIndex) {
        switch (AType) {
          case tcd_ByAxisAxis:
            // First one announcement per series, then the values category by
            // category, series by series.
            if (ASerIndex < 0) {
              data.Series.push_back({Caption(AData2), {}});
              return;
            }
            // The empty check also keeps size() - 1 below from wrapping around when the first
            // value is not of series 0.
            if (ASerIndex == 0 || data.Categories.empty())
              data.Categories.push_back(Caption(AData1));
            if (static_cast<std::size_t>(ASerIndex) < data.Series.size()) {
              std::vector<std::optional<double>>& values =
                  data.Series[static_cast<std::size_t>(ASerIndex)].Values;
              // Pads the series up to the current category: at the third category, a series
              // holding one value grows to two, the second empty, before the third is added. A
              // repeated value for one category replaces the earlier one.
              values.resize(data.Categories.size() - 1);
              values.push_back(AValues.empty() ? std::nullopt : Number(AValues[0]));
            }
            return;
          case tcd_ByAxisMeasures:
            // One call per category, one value per measure.
            if (data.Series.empty())
              for (const std::string& measure : AData2) data.Series.push_back({measure, {}});
            data.Categories.push_back(Caption(AData1));
            // Measures without a value get an empty point, which keeps every series as long as the
            // category list.
            for (std::size_t m = 0; m < data.Series.size(); ++m)
              data.Series[m].Values.push_back(m < AValues.size() ? Number(AValues[m])
                                                                 : std::nullopt);
            return;
          case tcd_ByMeasuresAxis:
            // One call per series, one value per measure.
            if (data.Categories.empty()) data.Categories = AData1;
            data.Series.push_back({Caption(AData2), {}});
            for (const plat::Variant& v : AValues) data.Series.back().Values.push_back(Number(v));
            return;
        }
      });
  // Without series fields the one series of a measure is its grand total,
  // which the legend names after the measure.
  if (AParam.TypeChartData == tcd_ByAxisAxis && AParam.SeriesFieldCount == 0 &&
      data.Series.size() == 1) {
    const TplxMeasuresContainer& measures = *ASlice.MeasuresContainer();
    std::int32_t visible = 0;
    for (std::int16_t m = 0; m < measures.GetCount(); ++m) {
      if (!measures.GetMeasure(m)->Visible()) continue;
      // The index counts visible measures only: with the first of three hidden, index 1 names the
      // third. If none matches, the series keeps its name.
      if (visible++ == AParam.MeasureFieldIndex) {
        data.Series[0].Name = measures.GetMeasure(m)->GetCaption();
        break;
      }
    }
  }
  return data;
}

}  // namespace views
