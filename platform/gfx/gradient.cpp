// Gradient fills, computed pixel by pixel so that the same rectangle and
// colours always give the same pixels.

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "platform/gfx/canvas.h"

namespace plat::gfx {

namespace {

// Where a pixel lies between the start colour (0) and the end colour (1);
// u and v run from 0 at the left or top pixel to 1 at the right or bottom one.
double GradientPlace(int direction, double u, double v) {
  constexpr double kSqrt2 = 1.4142135623730951;
  switch (direction) {
    case 1:
      return v;
    case 2:
      return std::fabs(2 * u - 1);
    case 3:
      return std::fabs(2 * v - 1);
    case 4:
      return (u + v) / 2;
    case 5:
      return ((1 - u) + v) / 2;
    case 6:
      return std::fabs(u + v - 1);
    case 7:
      return std::fabs(v - u);
    case 8:
      return std::hypot(u, v) / kSqrt2;
    case 9:
      return std::hypot(1 - u, v) / kSqrt2;
    case 10:
      return std::hypot(1 - u, 1 - v) / kSqrt2;
    case 11:
      return std::hypot(u, 1 - v) / kSqrt2;
    case 12:
      return std::hypot(2 * u - 1, 2 * v - 1) / kSqrt2;
    default:
      return u;
  }
}

}  // namespace

void Canvas::GradientFill(const Rect& r, Color from, Color to, int direction) {
  if (from == clNone && to == clNone) return;
  if (from == clNone) from = to;
  if (to == clNone) to = from;
  from = ColorToRGB(from);
  to = ColorToRGB(to);
  const Rect visible = r.Intersect(ClipRect());
  if (visible.IsEmpty()) return;

  cairo_surface_t* tile =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, visible.Width(), visible.Height());
  if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(tile);
    return;
  }
  cairo_surface_flush(tile);
  unsigned char* data = cairo_image_surface_get_data(tile);
  const int stride = cairo_image_surface_get_stride(tile);
  const double du = r.Width() > 1 ? 1.0 / (r.Width() - 1) : 0;
  const double dv = r.Height() > 1 ? 1.0 / (r.Height() - 1) : 0;
  for (int y = visible.Top; y < visible.Bottom; ++y) {
    unsigned char* row = data + static_cast<std::size_t>(y - visible.Top) * stride;
    const double v = (y - r.Top) * dv;
    for (int x = visible.Left; x < visible.Right; ++x) {
      const Color c = BlendColors(from, to, GradientPlace(direction, (x - r.Left) * du, v));
      const std::uint32_t word = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
                                 (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
                                 static_cast<std::uint32_t>(GetBValue(c));
      std::memcpy(row + static_cast<std::size_t>(x - visible.Left) * 4, &word, 4);
    }
  }
  cairo_surface_mark_dirty(tile);
  cairo_set_source_surface(cr_, tile, visible.Left, visible.Top);
  cairo_rectangle(cr_, visible.Left, visible.Top, visible.Width(), visible.Height());
  cairo_fill(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);  // lets go of the tile
  cairo_surface_destroy(tile);
}

}  // namespace plat::gfx
