#include "platform/report/page_render.h"

#include <cairo.h>

#include <cmath>

#include "platform/rtl/error.h"

namespace plat::report {

namespace {

void SetColor(cairo_t* cr, gfx::Color c) {
  cairo_set_source_rgb(cr, gfx::GetRValue(c) / 255.0, gfx::GetGValue(c) / 255.0,
                       gfx::GetBValue(c) / 255.0);
}

}  // namespace

void DrawPage(const PreparedPage& page, cairo_t* cr) {
  cairo_save(cr);
  detail::TextEngine text(cr);
  for (const PageObject& o : page.Objects) {
    const Box& b = o.Bounds;
    if (o.Fill != gfx::clNone) {
      SetColor(cr, o.Fill);
      cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
      cairo_fill(cr);
    }
    if (o.Picture != nullptr) {
      cairo_save(cr);
      cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
      cairo_clip(cr);
      // On whole device pixels, so that the picture is not resampled.
      double x = b.X + 1, y = b.Y + 1;
      cairo_user_to_device(cr, &x, &y);
      x = std::round(x);
      y = std::round(y);
      cairo_device_to_user(cr, &x, &y);
      cairo_set_source_surface(cr, o.Picture->Surface(), x, y);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    if (!o.Lines.empty()) {
      cairo_save(cr);
      cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
      cairo_clip(cr);
      SetColor(cr, o.TextColor);
      for (std::size_t i = 0; i < o.Lines.size(); ++i)
        text.Draw(o.Font, o.Lines[i], o.LineX(i),
                  b.Y + o.TextTop + static_cast<double>(i) * o.LineHeight + o.Ascent);
      cairo_restore(cr);
    }
    if (o.Frame != gfx::clNone) {
      // On the edges, so that neighbouring cells share one line.
      SetColor(cr, o.Frame);
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

gfx::Bitmap PageImage(const PreparedReport& report, std::size_t page, double zoom) {
  if (page >= report.Pages.size())
    throw plat::Error("Page " + std::to_string(page + 1) + " is not in the report");
  const PreparedPage& p = report.Pages[page];
  // A Letter page is 816 by 1056 pixels, give or take a rounding error.
  const double w = std::ceil(p.Width * zoom - 1e-6), h = std::ceil(p.Height * zoom - 1e-6);
  if (!(zoom > 0) || w > gfx::Bitmap::kMaxSide || h > gfx::Bitmap::kMaxSide)
    throw plat::Error("Invalid zoom for a page image");
  gfx::Bitmap image(static_cast<int>(w), static_cast<int>(h), gfx::clWhite);
  cairo_t* cr = cairo_create(image.Surface());
  cairo_scale(cr, zoom, zoom);
  DrawPage(p, cr);
  cairo_destroy(cr);
  return image;
}

}  // namespace plat::report
