#pragma once
// The chart of a computed slice as the chart model sees it: the slice's
// chart data stream (TplxSlice::GetChartData) gathered into categories and
// series, and the chart parameters a chart bound to a slice starts with.
// What platform/chart draws knows nothing of slices; this is the one place
// where the two meet.

#include "engine/slice/cells/chart_data.h"
#include "platform/chart/chart_model.h"

namespace views {

// One measure: series from the column axis, categories from the row axis,
// each with all its levels (tcd_ByAxisAxis). Several visible measures: one
// series per measure over the row axis (tcd_ByAxisMeasures). When the row
// axis holds no field and the column axis does, the column axis gives the
// categories instead.
TplxChartParam DefaultChartParam(TplxSlice& ASlice);

// The data GetChartData streams for AParam. A path of several levels is
// captioned with its captions joined by " / "; values that are no numbers
// (and not dates) are missing. The one series of a measure without series
// fields is named after the measure. A slice that produces nothing (not active,
// no measure, no record passing the filters) gives empty data.
plat::chart::ChartData SliceChartData(TplxSlice& ASlice, const TplxChartParam& AParam);

}  // namespace views
