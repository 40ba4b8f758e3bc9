/*
 * Cuts a horizontal strip into equally sized bitmaps and draws them by index. The constructor
 * keeps both sides at least 1, which the remainder and the loop step in AddStrip rely on. Drawing
 * skips a bad index, while Image raises an error for it.
 */
#include "platform/gfx/image_list.h"

#include <string>

#include "platform/gfx/canvas.h"
#include "platform/rtl/error.h"

namespace plat::gfx {

ImageList::ImageList(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1 || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide)
    throw plat::Error("Invalid image list size " + std::to_string(width) + " x " +
                      std::to_string(height));
}

const Bitmap& ImageList::Image(int index) const {
  if (index < 0 || index >= Count()) plat::RaiseListIndexError(index);
  return images_[static_cast<std::size_t>(index)];
}

void ImageList::AddStrip(const Bitmap& strip) {
  if (strip.Height() != height_ || strip.Width() % width_ != 0)
    throw plat::Error("An image strip of " + std::to_string(strip.Width()) + " x " +
                      std::to_string(strip.Height()) + " does not hold images of " +
                      std::to_string(width_) + " x " + std::to_string(height_));
  // Cut aside first, so an error while drawing a piece leaves the list unchanged.
  std::vector<Bitmap> cut;
  for (int x = 0; x < strip.Width(); x += width_) {
    Bitmap image(width_, height_, clNone);
    // The negative offset moves the wanted piece to the origin: at x = 96 with width 48, strip
    // columns 96 to 143 land on 0 to 47.
    image.GetCanvas().Draw(-x, 0, strip);
    cut.push_back(std::move(image));
  }
  for (Bitmap& image : cut) images_.push_back(std::move(image));
}

void ImageList::Draw(Canvas& canvas, int x, int y, int index) const {
  if (index < 0 || index >= Count()) return;
  canvas.Draw(x, y, images_[static_cast<std::size_t>(index)]);
}

void ImageList::DrawScaled(Canvas& canvas, const Rect& dest, int index) const {
  if (index < 0 || index >= Count()) return;
  canvas.StretchDraw(dest, images_[static_cast<std::size_t>(index)]);
}

}  // namespace plat::gfx
