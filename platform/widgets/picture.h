#pragma once
// Pictures drawn off-screen (platform/gfx) as Qt images.

#include <QImage>

namespace plat::gfx {
class Bitmap;
}

namespace plat::widgets {

// A deep copy of the bitmap's pixels (premultiplied ARGB, as cairo keeps them).
QImage ToImage(const gfx::Bitmap& ABitmap);

}  // namespace plat::widgets
