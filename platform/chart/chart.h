#pragma once
// Draws a chart of ChartData onto a bitmap: the back colour over the whole
// picture, a white plot area with a value axis (ticks at round numbers,
// light grid lines; labels that never touch: fewer ticks, or the compact
// form of their values, where all of their digits would) and the category
// labels, the series in the colours of
// the palette, and a legend at the right naming each colour (the series;
// in a pie, the categories, those without a slice framed only) when the
// picture has room for it. Shapes and text are anti-aliased; bars are whole
// pixels, so their lengths are exact.
// A chart with nothing to draw (ChartData::IsEmpty) is the back colour with
// an empty plot area that says why in its middle (ChartStyle::EmptyText).

#include <string>

#include "platform/chart/chart_model.h"
#include "platform/chart/palette.h"
#include "platform/gfx/bitmap.h"

namespace plat::chart {

// The picture the cube service answers with.
inline constexpr int kDefaultChartWidth = 1031;
inline constexpr int kDefaultChartHeight = 656;
inline constexpr gfx::Color kDefaultBackColor = gfx::RGB(240, 240, 240);

struct ChartStyle {
  gfx::Color BackColor = kDefaultBackColor;
  int Palette = kDefaultPalette;
  // Off: no legend, the chart takes its room.
  bool ShowLegend = true;
  // What the plot of a chart with nothing to draw says.
  std::string EmptyText = "No data";
};

// Draws over the whole bitmap, whatever it held.
void DrawChart(gfx::Bitmap& target, const ChartData& data, SeriesType type,
               const ChartStyle& style = {});
// A new opaque picture of the size with the chart on it.
gfx::Bitmap RenderChart(const ChartData& data, SeriesType type, int width = kDefaultChartWidth,
                        int height = kDefaultChartHeight, const ChartStyle& style = {});

}  // namespace plat::chart
