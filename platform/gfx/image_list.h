#pragma once
// A list of equally sized images, usually cut from one horizontal strip,
// drawn by index at their size or scaled.

#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/geometry.h"

namespace plat::gfx {

class Canvas;

class ImageList {
 public:
  // Sides of 1..Bitmap::kMaxSide; others raise plat::Error.
  ImageList(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  // The image at index; outside the list raises plat::EListError.
  const Bitmap& Image(int index) const;

  // Cuts the strip into images from left to right and appends them. The
  // strip must be as high as the images and a whole number of them wide
  // (plat::Error otherwise).
  void AddStrip(const Bitmap& strip);

  // The image with its top-left corner at x, y, blended by its alpha. An
  // index outside the list draws nothing: rules read from documents may
  // name images the list lacks.
  void Draw(Canvas& canvas, int x, int y, int index) const;
  // The image scaled into dest.
  void DrawScaled(Canvas& canvas, const Rect& dest, int index) const;

 private:
  int width_;
  int height_;
  std::vector<Bitmap> images_;
};

}  // namespace plat::gfx
