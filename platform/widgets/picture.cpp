/*
 * Copies a cairo image surface into a QImage that owns its pixels.
 */
#include "platform/widgets/picture.h"

#include <cairo.h>

#include "platform/gfx/bitmap.h"

namespace plat::widgets {

QImage ToImage(const gfx::Bitmap& ABitmap) {
  cairo_surface_t* surface = ABitmap.Surface();
  // Cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(surface);
  const QImage view(cairo_image_surface_get_data(surface), ABitmap.Width(), ABitmap.Height(),
                    cairo_image_surface_get_stride(surface), QImage::Format_ARGB32_Premultiplied);
  // The view merely borrows the surface's memory; the copy does not depend on it.
  return view.copy();
}

}  // namespace plat::widgets
