/*
 * Paints a whole chart picture: DrawChart puts a Painter over the bitmap, fills the back, then
 * either writes the empty text on a blank plot or hands the area within the margins to the pie or
 * axis drawing. The Painter owns the cairo context and the text helper that the drawing code
 * shares, and flushes the surface when destroyed, so the bitmap's pixels may be incomplete until
 * then. DrawLegend returns the area left for the chart, which the drawing must use from there on.
 */
#include "platform/chart/chart.h"

#include <cairo.h>

#include <algorithm>

#include "platform/chart/chart_painter.h"

namespace plat::chart {

namespace detail {

Painter::Painter(gfx::Bitmap& target, const ChartStyle& style)
    : cr_(cairo_create(target.Surface())),
      width_(target.Width()),
      height_(target.Height()),
      back_(gfx::ColorToRGB(style.BackColor)),
      palette_(style.Palette),
      legend_(style.ShowLegend) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
  text_ = std::make_unique<ChartText>(cr_, kFontPixels);
}

Painter::~Painter() {
  // The text helper was built on cr_, so it goes before the context does.
  text_.reset();
  cairo_surface_flush(cairo_get_target(cr_));
  cairo_destroy(cr_);
}

void Painter::SetColor(gfx::Color c, double alpha) {
  cairo_set_source_rgba(cr_, gfx::GetRValue(c) / 255.0, gfx::GetGValue(c) / 255.0,
                        gfx::GetBValue(c) / 255.0, alpha);
}

void Painter::FillRect(const gfx::Rect& r, gfx::Color c) {
  if (r.IsEmpty()) return;
  SetColor(c);
  cairo_rectangle(cr_, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(cr_);
}

void Painter::FrameRect(const gfx::Rect& r, gfx::Color c) {
  if (r.IsEmpty()) return;
  HLine(r.Left, r.Right, r.Top, c);
  // Right and Bottom are exclusive, so the last row and column of the frame lie one pixel inside
  // them.
  HLine(r.Left, r.Right, r.Bottom - 1, c);
  VLine(r.Left, r.Top, r.Bottom, c);
  VLine(r.Right - 1, r.Top, r.Bottom, c);
}

void Painter::HLine(int x0, int x1, int y, gfx::Color c) {
  // The ends may come in either order; the larger one is not painted.
  FillRect({std::min(x0, x1), y, std::max(x0, x1), y + 1}, c);
}

void Painter::VLine(int x, int y0, int y1, gfx::Color c) {
  FillRect({x, std::min(y0, y1), x + 1, std::max(y0, y1)}, c);
}

gfx::Color Darker(gfx::Color c) {
  // Multiplying first keeps the integer division exact enough: 255 gives 178, where 7 / 10 on its
  // own would be 0.
  return gfx::RGB(gfx::GetRValue(c) * 7 / 10, gfx::GetGValue(c) * 7 / 10,
                  gfx::GetBValue(c) * 7 / 10);
}

void DrawPlotArea(Painter& p, const gfx::Rect& plot) {
  p.FillRect(plot, kPlotColor);
  p.FrameRect(plot, kFrameColor);
}

gfx::Rect DrawLegend(Painter& p, const std::vector<LegendEntry>& entries, const gfx::Rect& area) {
  if (entries.empty() || !p.ShowLegend()) return area;
  constexpr int kPad = 8;
  constexpr int kSwatch = 12;
  ChartText& text = p.Text();
  const int row = std::max(text.LineHeight(), kSwatch) + 4;
  // Names are cut at a quarter of the picture.
  const int maxText = std::max(40, area.Width() / 4 - kSwatch - kGap - 2 * kPad);
  // The last row needs no 4-pixel gap below it, hence the + 4. With a height of 200 and rows of
  // 20, 9 rows fit; 12 entries then show 8 names and "and 4 more" in the ninth.
  const int fit = std::max(1, (area.Height() - 2 * kPad + 4) / row);
  const std::size_t shown = entries.size() <= static_cast<std::size_t>(fit)
                                ? entries.size()
                                : static_cast<std::size_t>(std::max(fit - 1, 0));
  const std::string more =
      shown < entries.size() ? "and " + std::to_string(entries.size() - shown) + " more" : "";
  // The width of an entry's name as it is shown, cut before its mark.
  const auto nameRoom = [&](const LegendEntry& e) {
    // The mark is kept whole and the name gives way to it, down to one pixel.
    return e.Mark.empty() ? maxText : std::max(1, maxText - text.Measure(e.Mark).Width);
  };
  int textWidth = more.empty() ? 0 : text.Measure(more, maxText).Width;
  for (std::size_t i = 0; i < shown; ++i) {
    const LegendEntry& e = entries[i];
    int w = text.Measure(e.Name, nameRoom(e)).Width;
    if (!e.Mark.empty()) w += text.Measure(e.Mark).Width;
    textWidth = std::max(textWidth, w);
  }
  const int rows = static_cast<int>(shown) + (more.empty() ? 0 : 1);
  const int width = kPad + kSwatch + kGap + textWidth + kPad;
  const int height = 2 * kPad + rows * row - 4;
  // A small picture keeps its room for the chart.
  if (width > area.Width() / 3 || height > area.Height()) return area;
  // Bottom is a placeholder until the next line derives it from Top.
  gfx::Rect box{area.Right - width, area.Top + (area.Height() - height) / 2, area.Right, 0};
  box.Bottom = box.Top + height;
  p.FillRect(box, kPlotColor);
  p.FrameRect(box, kFrameColor);
  int y = box.Top + kPad;
  for (std::size_t i = 0; i < shown; ++i, y += row) {
    const int mid = y + (row - 4) / 2;
    const gfx::Rect swatch{box.Left + kPad, mid - kSwatch / 2, box.Left + kPad + kSwatch,
                           mid - kSwatch / 2 + kSwatch};
    if (entries[i].Drawn) {
      p.FillRect(swatch, entries[i].Color);
      p.FrameRect(swatch, Darker(entries[i].Color));
    } else {
      p.FrameRect(swatch, entries[i].Color);
      // A second frame one pixel further in makes the outline of an undrawn entry two pixels
      // thick.
      p.FrameRect({swatch.Left + 1, swatch.Top + 1, swatch.Right - 1, swatch.Bottom - 1},
                  entries[i].Color);
    }
    const LegendEntry& e = entries[i];
    const int room = nameRoom(e);
    text.Draw(swatch.Right + kGap, mid, e.Name, Anchor::Start, Anchor::Middle, kTextColor, room);
    if (!e.Mark.empty())
      text.Draw(swatch.Right + kGap + text.Measure(e.Name, room).Width, mid, e.Mark, Anchor::Start,
                Anchor::Middle, kTextColor);
  }
  if (!more.empty())
    text.Draw(box.Left + kPad, y + (row - 4) / 2, more, Anchor::Start, Anchor::Middle, kTextColor,
              maxText);
  return {area.Left, area.Top, box.Left - kMargin, area.Bottom};
}

}  // namespace detail

void DrawChart(gfx::Bitmap& target, const ChartData& data, SeriesType type,
               const ChartStyle& style) {
  detail::Painter p(target, style);
  cairo_t* cr = p.Cairo();
  cairo_save(cr);
  // SOURCE replaces the pixels, alpha included; under the default OVER a transparent back would
  // leave the old picture showing. The restore below brings the default back for the drawing that
  // follows.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (style.BackColor == gfx::clNone)
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  else
    p.SetColor(p.BackColor());
  cairo_paint(cr);
  cairo_restore(cr);
  const gfx::Rect area{detail::kMargin, detail::kMargin, p.Width() - detail::kMargin,
                       p.Height() - detail::kMargin};
  // Checked after the paint, so a picture too small for its margins still gets its back colour.
  if (area.IsEmpty()) return;
  if (data.IsEmpty()) {
    detail::DrawPlotArea(p, area);
    p.Text().Draw((area.Left + area.Right) / 2.0, (area.Top + area.Bottom) / 2.0, style.EmptyText,
                  detail::Anchor::Middle, detail::Anchor::Middle, detail::kTextColor,
                  std::max(1, area.Width() - 2 * detail::kMargin));
    return;
  }
  if (type == SeriesType::Pie)
    detail::DrawPieChart(p, data, area);
  else
    detail::DrawAxisChart(p, data, type, area);
}

gfx::Bitmap RenderChart(const ChartData& data, SeriesType type, int width, int height,
                        const ChartStyle& style) {
  gfx::Bitmap picture(width, height, style.BackColor);
  // The painter lives inside this call, so its flush has happened before the picture is returned.
  DrawChart(picture, data, type, style);
  return picture;
}

}  // namespace plat::chart
