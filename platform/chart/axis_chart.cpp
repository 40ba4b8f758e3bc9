// Charts with a value axis: vertical bars, lines, points and areas over
// categories from left to right, and horizontal bars over categories from
// top to bottom.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/chart/chart_painter.h"
#include "platform/chart/value_scale.h"

namespace plat::chart::detail {

namespace {

constexpr int kMaxCategoryLabel = 150;  // longer category labels are cut
constexpr double kGroupShare = 0.7;     // of a category's slot its bars fill
constexpr int kTickSpacing = 45;        // pixels between value ticks, about
constexpr int kTickLabelGap = 12;       // at least, between the labels of two ticks
constexpr double kLineWidth = 2.0;
constexpr double kMarkerRadius = 3.0;
constexpr double kPointRadius = 4.5;
constexpr double kAreaAlpha = 0.45;
// Room inside the plot beyond the ends of the value axis, so that markers
// and lines at the ends stay whole; none at an end that is zero, where bars
// stand on the frame.
constexpr int kAxisEndRoom = 8;

int Pixel(double v) {
  return static_cast<int>(gfx::Round(v));
}

// The value scale laid along a run of pixels: Low at pixel Start, High at End.
struct ValueAxis {
  // Along first..last (pixels, in either direction), leaving room at the ends.
  ValueAxis(const ValueScale& scale, int first, int last) : Scale(scale) {
    const int dir = last >= first ? 1 : -1;
    Start = first + dir * (scale.Low == 0 ? 0 : kAxisEndRoom);
    End = last - dir * (scale.High == 0 ? 0 : kAxisEndRoom);
  }
  ValueScale Scale;
  double Start = 0;
  double End = 0;
  double At(double v) const { return Start + Scale.Fraction(v) * (End - Start); }
  int PixelOf(double v) const { return Pixel(At(v)); }
};

ValueScale ScaleFor(const ChartData& d, int targetTicks) {
  double lo = 0;
  double hi = 0;
  for (std::size_t s = 0; s < d.Series.size(); ++s)
    for (std::size_t c = 0; c < d.Categories.size(); ++c)
      if (const std::optional<double> v = d.Value(s, c)) {
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
      }
  return NiceValueScale(lo, hi, targetTicks);
}

int WidestTickLabel(ChartText& text, const ValueScale& scale) {
  int w = 0;
  for (int i = 0; i < scale.TickCount(); ++i)
    w = std::max(w, text.Measure(scale.Label(scale.Tick(i))).Width);
  return w;
}

// The widest of the labels drawn, every `every`-th from the first: only
// those are measured, so thousands of categories cost no more than the
// labels that fit.
int WidestCategory(ChartText& text, const ChartData& d, int maxWidth, std::size_t every) {
  int w = 0;
  for (std::size_t c = 0; c < d.Categories.size(); c += every)
    w = std::max(w, text.Measure(d.Categories[c], maxWidth).Width);
  return w;
}

// True when every category label fits its slot lying flat; stops at the
// first that does not.
bool LabelsLieFlat(ChartText& text, const ChartData& d, double slot) {
  for (const std::string& c : d.Categories)
    if (text.Measure(c, kMaxCategoryLabel).Width > slot - 4) return false;
  return true;
}

// Every how many categories a label fits when each gets `slot` pixels
// across and a label needs `need`.
std::size_t LabelEvery(double slot, int need) {
  if (slot <= 0) return 1;
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(need / slot)));
}

void ClipTo(Painter& p, const gfx::Rect& r) {
  cairo_rectangle(p.Cairo(), r.Left, r.Top, r.Width(), r.Height());
  cairo_clip(p.Cairo());
}

// Bar s of the group in category slot c: the span across the category
// axis, from..to (exclusive), at least one pixel.
std::pair<int, int> BarSpan(double slotStart, double slot, std::size_t s, std::size_t count) {
  const double group = slot * kGroupShare;
  const double width = group / static_cast<double>(count);
  const double first = slotStart + (slot - group) / 2 + static_cast<double>(s) * width;
  const int from = Pixel(first);
  const int to = std::max(Pixel(first + width), from + 1);
  return {from, to};
}

// The pixels a bar of value v covers along the value axis: from the value's
// pixel to the zero line, which is the axis's own.
std::pair<int, int> BarLength(const ValueAxis& axis, double v) {
  const int zero = axis.PixelOf(0);
  const int end = axis.PixelOf(v);
  if (end < zero) return {end, zero};
  if (end > zero) return {zero + 1, end + 1};
  return {zero, zero};
}

void Circle(Painter& p, double x, double y, double r, gfx::Color fill, bool outline) {
  cairo_t* cr = p.Cairo();
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  p.SetColor(fill);
  if (!outline) {
    cairo_fill(cr);
    return;
  }
  cairo_fill_preserve(cr);
  p.SetColor(Darker(fill));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

// Lines, points or areas of one series through the middle of each slot.
void DrawSeriesPath(Painter& p, const ChartData& d, std::size_t s, SeriesType type,
                    const gfx::Rect& plot, double slot, const ValueAxis& axis) {
  cairo_t* cr = p.Cairo();
  const gfx::Color color = p.SeriesColor(s);
  const std::size_t n = d.Categories.size();
  auto x = [&](std::size_t c) { return plot.Left + (static_cast<double>(c) + 0.5) * slot; };
  auto y = [&](double v) { return axis.At(v) + 0.5; };
  const double zero = y(0);
  // Runs of categories with a value, each drawn on its own.
  for (std::size_t c = 0; c < n;) {
    if (!d.Value(s, c)) {
      ++c;
      continue;
    }
    std::size_t end = c;
    while (end < n && d.Value(s, end)) ++end;
    if (type == SeriesType::Point) {
      for (std::size_t k = c; k < end; ++k)
        Circle(p, x(k), y(*d.Value(s, k)), kPointRadius, color, true);
    } else if (end - c == 1) {
      // A lone value: a marker for a line, a narrow column for an area.
      const double v = *d.Value(s, c);
      if (type == SeriesType::Area) {
        const double half = std::max(slot * 0.25, 1.0);
        cairo_rectangle(cr, x(c) - half, std::min(y(v), zero), 2 * half, std::fabs(y(v) - zero));
        p.SetColor(color, kAreaAlpha);
        cairo_fill(cr);
      }
      Circle(p, x(c), y(v), kMarkerRadius, color, false);
    } else {
      if (type == SeriesType::Area) {
        cairo_move_to(cr, x(c), zero);
        for (std::size_t k = c; k < end; ++k) cairo_line_to(cr, x(k), y(*d.Value(s, k)));
        cairo_line_to(cr, x(end - 1), zero);
        cairo_close_path(cr);
        p.SetColor(color, kAreaAlpha);
        cairo_fill(cr);
      }
      for (std::size_t k = c; k < end; ++k) {
        const double yk = y(*d.Value(s, k));
        if (k == c)
          cairo_move_to(cr, x(k), yk);
        else
          cairo_line_to(cr, x(k), yk);
      }
      p.SetColor(color);
      cairo_set_line_width(cr, kLineWidth);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
      if (type == SeriesType::Line && slot >= 12)
        for (std::size_t k = c; k < end; ++k)
          Circle(p, x(k), y(*d.Value(s, k)), kMarkerRadius, color, false);
    }
    c = end;
  }
}

void DrawVertical(Painter& p, const ChartData& d, SeriesType type, const gfx::Rect& area) {
  ChartText& text = p.Text();
  const int line = text.LineHeight();
  const std::size_t n = d.Categories.size();
  const int target = std::clamp((area.Height() - 2 * line - 3 * kGap) / kTickSpacing, 2, 10);
  const ValueScale scale = ScaleFor(d, target);
  gfx::Rect plot{area.Left + WidestTickLabel(text, scale) + kGap, area.Top + line / 2, area.Right,
                 area.Bottom};
  const double slot = static_cast<double>(plot.Width()) / static_cast<double>(n);
  // Category labels lie flat when each fits its slot, else they stand up
  // and only every so many are shown.
  const bool upright = !LabelsLieFlat(text, d, slot);
  const std::size_t every = upright ? LabelEvery(slot, line + 2) : 1;
  plot.Bottom =
      area.Bottom - (upright ? WidestCategory(text, d, kMaxCategoryLabel, every) : line) - kGap;
  if (plot.Width() < 3 || plot.Height() < 3) {
    DrawPlotArea(p, area);
    return;
  }
  DrawPlotArea(p, plot);
  const ValueAxis axis(scale, plot.Bottom - 1, plot.Top);
  for (int i = 0; i < scale.TickCount(); ++i) {
    const double t = scale.Tick(i);
    const int row = axis.PixelOf(t);
    if (row > plot.Top && row < plot.Bottom - 1)
      p.HLine(plot.Left + 1, plot.Right - 1, row, kGridColor);
    text.Draw(plot.Left - kGap, row + 0.5, scale.Label(t), Anchor::End, Anchor::Middle, kTextColor);
  }
  for (std::size_t c = 0; c < n; c += every) {
    const double x = plot.Left + (static_cast<double>(c) + 0.5) * slot;
    if (upright)
      text.Draw(x, plot.Bottom + kGap, d.Categories[c], Anchor::End, Anchor::Middle, kTextColor,
                kMaxCategoryLabel, true);
    else
      text.Draw(x, plot.Bottom + kGap, d.Categories[c], Anchor::Middle, Anchor::Start, kTextColor,
                kMaxCategoryLabel);
  }
  cairo_save(p.Cairo());
  ClipTo(p, plot);
  const std::size_t count = d.Series.size();
  for (std::size_t s = 0; s < count; ++s) {
    if (type != SeriesType::Bar) {
      DrawSeriesPath(p, d, s, type, plot, slot, axis);
      continue;
    }
    for (std::size_t c = 0; c < n; ++c) {
      const std::optional<double> v = d.Value(s, c);
      if (!v) continue;
      const auto [x0, x1] = BarSpan(plot.Left + static_cast<double>(c) * slot, slot, s, count);
      const auto [y0, y1] = BarLength(axis, *v);
      p.FillRect({x0, y0, x1, y1}, p.SeriesColor(s));
    }
  }
  cairo_restore(p.Cairo());
  // The axes over the series: a value on the zero line still shows where zero is.
  p.VLine(plot.Left, plot.Top, plot.Bottom, kAxisColor);
  p.HLine(plot.Left, plot.Right, axis.PixelOf(0), kAxisColor);
}

// The columns each tick label of a horizontal value axis covers, centred
// on its tick: left..right (exclusive).
std::vector<std::pair<int, int>> TickLabelSpans(ChartText& text, const ValueScale& scale,
                                                const ValueAxis& axis) {
  std::vector<std::pair<int, int>> spans;
  for (int i = 0; i < scale.TickCount(); ++i) {
    const double t = scale.Tick(i);
    const int width = text.Measure(scale.Label(t)).Width;
    const int left = static_cast<int>(std::round(axis.PixelOf(t) + 0.5 - width / 2.0));
    spans.emplace_back(left, left + width);
  }
  return spans;
}

// True when the labels stand inside the area with room between neighbours.
bool TickLabelsApart(const std::vector<std::pair<int, int>>& spans, const gfx::Rect& area) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].first < area.Left || spans[i].second > area.Right) return false;
    if (i > 0 && spans[i].first < spans[i - 1].second + kTickLabelGap) return false;
  }
  return true;
}

// The plot of a horizontal value axis within `labelled` (right of the
// category labels), narrowed so that the labels of its end ticks, centred
// on them, stay inside the area.
gfx::Rect TickLabelledPlot(ChartText& text, const ValueScale& scale, const gfx::Rect& labelled,
                           const gfx::Rect& area) {
  gfx::Rect plot = labelled;
  plot.Left = std::max(plot.Left, area.Left + (text.Measure(scale.Label(scale.Low)).Width + 1) / 2);
  plot.Right = area.Right - text.Measure(scale.Label(scale.High)).Width / 2 - 1;
  return plot;
}

void DrawHorizontal(Painter& p, const ChartData& d, const gfx::Rect& area) {
  ChartText& text = p.Text();
  const int line = text.LineHeight();
  const std::size_t n = d.Categories.size();
  const int labelLimit = std::max(40, area.Width() * 3 / 10);
  const int bottom = area.Bottom - line - kGap;
  const double slot = static_cast<double>(bottom - area.Top) / static_cast<double>(n);
  const std::size_t every = LabelEvery(slot, line + 2);
  const gfx::Rect labelled{area.Left + WidestCategory(text, d, labelLimit, every) + kGap, area.Top,
                           area.Right, bottom};
  // The value axis: as many ticks as leave their labels apart, in the
  // compact form where even the fewest would touch in full.
  ValueScale scale;
  gfx::Rect plot;
  bool apart = false;
  for (const bool compact : {false, true}) {
    for (int target = std::clamp(labelled.Width() / 90, 2, 10); target >= 1 && !apart; --target) {
      scale = ScaleFor(d, target);
      scale.Compact = compact;
      plot = TickLabelledPlot(text, scale, labelled, area);
      apart = plot.Width() >= 3 &&
              TickLabelsApart(
                  TickLabelSpans(text, scale, ValueAxis(scale, plot.Left, plot.Right - 1)), area);
    }
    if (apart) break;
  }
  if (plot.Width() < 3 || plot.Height() < 3) {
    DrawPlotArea(p, area);
    return;
  }
  DrawPlotArea(p, plot);
  const ValueAxis axis(scale, plot.Left, plot.Right - 1);
  // A label that would still touch the one before it, or leave the area,
  // is left out (a picture too narrow for any two).
  const std::vector<std::pair<int, int>> spans = TickLabelSpans(text, scale, axis);
  int drawnRight = std::numeric_limits<int>::min() / 2;
  for (int i = 0; i < scale.TickCount(); ++i) {
    const double t = scale.Tick(i);
    const int col = axis.PixelOf(t);
    if (col > plot.Left && col < plot.Right - 1)
      p.VLine(col, plot.Top + 1, plot.Bottom - 1, kGridColor);
    const auto [left, right] = spans[static_cast<std::size_t>(i)];
    if (left < drawnRight + kTickLabelGap || left < area.Left || right > area.Right) continue;
    text.Draw(left, plot.Bottom + kGap, scale.Label(t), Anchor::Start, Anchor::Start, kTextColor);
    drawnRight = right;
  }
  for (std::size_t c = 0; c < n; c += every)
    text.Draw(plot.Left - kGap, plot.Top + (static_cast<double>(c) + 0.5) * slot, d.Categories[c],
              Anchor::End, Anchor::Middle, kTextColor, labelLimit);
  cairo_save(p.Cairo());
  ClipTo(p, plot);
  const std::size_t count = d.Series.size();
  for (std::size_t s = 0; s < count; ++s)
    for (std::size_t c = 0; c < n; ++c) {
      const std::optional<double> v = d.Value(s, c);
      if (!v) continue;
      const auto [y0, y1] = BarSpan(plot.Top + static_cast<double>(c) * slot, slot, s, count);
      const auto [x0, x1] = BarLength(axis, *v);
      p.FillRect({x0, y0, x1, y1}, p.SeriesColor(s));
    }
  cairo_restore(p.Cairo());
  p.HLine(plot.Left, plot.Right, plot.Bottom - 1, kAxisColor);
  p.VLine(axis.PixelOf(0), plot.Top, plot.Bottom, kAxisColor);
}

}  // namespace

void DrawAxisChart(Painter& p, const ChartData& d, SeriesType type, const gfx::Rect& area) {
  std::vector<LegendEntry> legend;
  for (std::size_t s = 0; s < d.Series.size(); ++s)
    legend.push_back({d.Series[s].Name, p.SeriesColor(s), true, {}});
  const gfx::Rect rest = DrawLegend(p, legend, area);
  if (type == SeriesType::HorizBar)
    DrawHorizontal(p, d, rest);
  else
    DrawVertical(p, d, type, rest);
}

}  // namespace plat::chart::detail
