#pragma once
// The drawing side shared by the kinds of chart: a cairo context on the
// target bitmap with the chart's style, the label font, and fills and lines
// on whole pixels. Pixel row r covers r .. r + 1, so a one-pixel line of row
// r runs through r + 0.5.

#include <memory>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/chart_text.h"
#include "platform/gfx/geometry.h"

namespace plat::chart::detail {

inline constexpr gfx::Color kTextColor = gfx::RGB(51, 51, 51);
inline constexpr gfx::Color kAxisColor = gfx::RGB(128, 128, 128);
inline constexpr gfx::Color kGridColor = gfx::RGB(222, 222, 222);
inline constexpr gfx::Color kFrameColor = gfx::RGB(190, 190, 190);
inline constexpr gfx::Color kPlotColor = gfx::clWhite;
inline constexpr int kFontPixels = 12;
inline constexpr int kMargin = 10;  // around the picture and between its parts
inline constexpr int kGap = 5;      // between a label and what it names

class Painter {
 public:
  Painter(gfx::Bitmap& target, const ChartStyle& style);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  cairo_t* Cairo() const { return cr_; }
  ChartText& Text() { return *text_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  gfx::Color BackColor() const { return back_; }
  bool ShowLegend() const { return legend_; }
  // Colour k of the palette.
  gfx::Color SeriesColor(std::size_t k) const { return PaletteColor(palette_, k); }

  void SetColor(gfx::Color c, double alpha = 1.0);
  void FillRect(const gfx::Rect& r, gfx::Color c);
  // One pixel along the inside of r.
  void FrameRect(const gfx::Rect& r, gfx::Color c);
  // Row y from x0 to x1 - 1; column x from y0 to y1 - 1.
  void HLine(int x0, int x1, int y, gfx::Color c);
  void VLine(int x, int y0, int y1, gfx::Color c);

 private:
  cairo_t* cr_;
  std::unique_ptr<ChartText> text_;
  int width_;
  int height_;
  gfx::Color back_;
  int palette_;
  bool legend_;
};

// A darker shade of a colour, for outlines.
gfx::Color Darker(gfx::Color c);

// The white, framed plot area.
void DrawPlotArea(Painter& p, const gfx::Rect& plot);

struct LegendEntry {
  std::string Name;
  gfx::Color Color;
  // Off for what the chart does not draw: the swatch is only framed in the
  // colour.
  bool Drawn = true;
  // Said after the name, whole: a name too long for the legend is cut
  // before it.
  std::string Mark;
};
// Draws the legend at the right of area, as tall as it needs and centred
// up and down, and returns the part of area left of it.
gfx::Rect DrawLegend(Painter& p, const std::vector<LegendEntry>& entries, const gfx::Rect& area);

// The kinds of chart, each drawn into area (legend already placed).
void DrawAxisChart(Painter& p, const ChartData& data, SeriesType type, const gfx::Rect& area);
void DrawPieChart(Painter& p, const ChartData& data, const gfx::Rect& area);

}  // namespace plat::chart::detail
