// A pie of the first series: one slice per category with a positive value,
// clockwise from twelve o'clock, each labelled with its share of their sum.
// Negative and zero values have no slice: the legend names them with what
// they are, a line at the foot of the plot counts them, and a pie with no
// positive value says so in the middle of its plot. The other series are
// named at the foot, their names wrapped over as many lines as they need.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/chart/chart_painter.h"
#include "platform/locale/number_format.h"

namespace plat::chart::detail {

namespace {

constexpr double kLabelDistance = 8;  // from the rim to a share label

bool Overlap(const gfx::Rect& a, const gfx::Rect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// "1 negative value", "6 negative values".
std::string Count(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? " value" : " values");
}

}  // namespace

void DrawPieChart(Painter& p, const ChartData& d, const gfx::Rect& area) {
  struct Slice {
    std::size_t Category;
    double Value;
  };
  // A pie shows shares of a whole: only positive values have a slice. The
  // others are named in the legend without a slice and counted on the plot.
  std::vector<Slice> slices;
  std::vector<LegendEntry> legend;
  std::size_t negative = 0, zero = 0;
  double total = 0;
  for (std::size_t c = 0; c < d.Categories.size(); ++c) {
    const std::optional<double> v = d.Value(0, c);
    if (!v) continue;
    if (*v > 0) {
      slices.push_back({c, *v});
      total += *v;
      legend.push_back({d.Categories[c], p.SeriesColor(c), true, {}});
    } else {
      ++(*v < 0 ? negative : zero);
      legend.push_back(
          {d.Categories[c], p.SeriesColor(c), false, *v < 0 ? " (negative)" : " (zero)"});
    }
  }
  const gfx::Rect plot = DrawLegend(p, legend, area);
  DrawPlotArea(p, plot);
  ChartText& text = p.Text();
  const int line = text.LineHeight();
  const int noteWidth = std::max(1, plot.Width() - 2 * kMargin);
  gfx::Rect pie = plot;
  // The series after the first have no slices: named at the foot, on as
  // many lines as their names need, up to a third of the plot.
  if (d.Series.size() > 1) {
    std::string names;
    for (std::size_t s = 1; s < d.Series.size(); ++s)
      names += (s > 1 ? ", " : "") + d.Series[s].Name;
    names = "A pie shows only its first series; not drawn: " + names;
    const int lines = std::max(1, plot.Height() / 3 / std::max(1, line));
    const int height = text.MeasureWrapped(names, noteWidth, lines).Height;
    text.DrawWrapped((plot.Left + plot.Right) / 2.0, pie.Bottom - kMargin, names, Anchor::Middle,
                     Anchor::End, kTextColor, noteWidth, lines);
    pie.Bottom -= height + kMargin;
  }
  if (slices.empty()) {
    const std::string why = negative == 0 ? "zero" : (zero == 0 ? "negative" : "negative or zero");
    const double cy = (pie.Top + pie.Bottom) / 2.0;
    text.Draw((plot.Left + plot.Right) / 2.0, cy - kGap, "Nothing to draw: every value is " + why,
              Anchor::Middle, Anchor::End, kTextColor, noteWidth);
    text.Draw((plot.Left + plot.Right) / 2.0, cy + kGap, "(a pie shows only positive values)",
              Anchor::Middle, Anchor::Start, kTextColor, noteWidth);
    return;
  }
  if (!std::isfinite(total)) return;
  // What has no slice, on a line at the foot of the plot.
  std::string note;
  if (negative > 0) note = Count(negative, "negative");
  if (zero > 0) note += (note.empty() ? "" : " and ") + Count(zero, "zero");
  if (!note.empty()) {
    note = "Not drawn: " + note + " (a pie shows only positive values)";
    text.Draw((plot.Left + plot.Right) / 2.0, pie.Bottom - kMargin, note, Anchor::Middle,
              Anchor::End, kTextColor, noteWidth);
    pie.Bottom -= line + kMargin;
  }

  const int labelWidth = text.Measure("100.0%").Width;
  const double cx = (pie.Left + pie.Right) / 2.0;
  const double cy = (pie.Top + pie.Bottom) / 2.0;
  const double radius = std::min(pie.Width() / 2.0 - labelWidth - kLabelDistance - kMargin,
                                 pie.Height() / 2.0 - line - kLabelDistance - kMargin);
  if (radius < 2) return;

  cairo_t* cr = p.Cairo();
  const double turn = 2 * std::numbers::pi;
  double start = -std::numbers::pi / 2;
  std::vector<double> starts;
  for (const Slice& s : slices) {
    starts.push_back(start);
    const double end = start + turn * (s.Value / total);
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, radius, start, end);
    cairo_close_path(cr);
    p.SetColor(p.SeriesColor(s.Category));
    cairo_fill(cr);
    start = end;
  }
  // Thin white edges between the slices, each stroked on its own (one path
  // of thousands of lines through the centre is slow to stroke); none
  // beside a slice too thin to show one.
  if (slices.size() > 1) {
    p.SetColor(gfx::clWhite);
    cairo_set_line_width(cr, 1.0);
    for (std::size_t i = 0; i < slices.size(); ++i) {
      const double before = slices[i == 0 ? slices.size() - 1 : i - 1].Value / total;
      if (radius * turn * std::min(before, slices[i].Value / total) < 3) continue;
      cairo_move_to(cr, cx, cy);
      cairo_line_to(cr, cx + radius * std::cos(starts[i]), cy + radius * std::sin(starts[i]));
      cairo_stroke(cr);
    }
  }
  // Share labels outside the rim; one that would cover another is left out.
  std::vector<gfx::Rect> placed;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const double share = slices[i].Value / total;
    const double mid = starts[i] + turn * share / 2;
    const double ux = std::cos(mid);
    const double uy = std::sin(mid);
    const double x = cx + (radius + kLabelDistance) * ux;
    const double y = cy + (radius + kLabelDistance) * uy;
    if (share < 0.0005) continue;  // would read 0.0%
    const std::string label = plat::FormatFloat("0.0", share * 100) + "%";
    const int w = text.Measure(label).Width;
    const Anchor horz = ux > 0.2 ? Anchor::Start : (ux < -0.2 ? Anchor::End : Anchor::Middle);
    const Anchor vert = uy > 0.6 ? Anchor::Start : (uy < -0.6 ? Anchor::End : Anchor::Middle);
    const int left = static_cast<int>(
        std::round(horz == Anchor::Start ? x : (horz == Anchor::End ? x - w : x - w / 2.0)));
    const int top = static_cast<int>(
        std::round(vert == Anchor::Start ? y : (vert == Anchor::End ? y - line : y - line / 2.0)));
    const gfx::Rect box{left - 1, top - 1, left + w + 1, top + line + 1};
    if (std::any_of(placed.begin(), placed.end(),
                    [&](const gfx::Rect& r) { return Overlap(r, box); }))
      continue;
    placed.push_back(box);
    text.Draw(x, y, label, horz, vert, kTextColor);
  }
}

}  // namespace plat::chart::detail
