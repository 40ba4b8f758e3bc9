/*
 * Flattens one row of a premultiplied 32-bit bitmap onto white, writing three bytes a pixel in the
 * requested order.
 */
#include "platform/gfx/picture_rows.h"

#include <cairo.h>

#include <cstring>

#include "platform/gfx/bitmap.h"

namespace plat::gfx::detail {

void RowOnWhite(const Bitmap& bitmap, int y, ByteOrder order, std::uint8_t* out) {
  cairo_surface_t* s = bitmap.Surface();
  // Finishes pending cairo drawing, so the bytes read below are current.
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) +
                             static_cast<std::size_t>(y) * cairo_image_surface_get_stride(s);
  for (int x = 0; x < bitmap.Width(); ++x) {
    std::uint32_t w;
    std::memcpy(&w, row + static_cast<std::size_t>(x) * 4, 4);
    // Premultiplied channels: on white each is c * a + 255 * (1 - a).
    const unsigned white = 255 - (w >> 24);
    // A premultiplied channel does not exceed its alpha, so the sum stays within 255:
    // half-transparent red (alpha 128, red 128) has white 127 and gives 255, 127, 127.
    const auto r = static_cast<std::uint8_t>(((w >> 16) & 0xFF) + white);
    const auto g = static_cast<std::uint8_t>(((w >> 8) & 0xFF) + white);
    const auto b = static_cast<std::uint8_t>((w & 0xFF) + white);
    std::uint8_t* p = out + static_cast<std::size_t>(x) * 3;
    p[0] = order == ByteOrder::RGB ? r : b;
    p[1] = g;
    p[2] = order == ByteOrder::RGB ? b : r;
  }
}

}  // namespace plat::gfx::detail
