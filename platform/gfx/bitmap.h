#pragma once
// An off-screen picture of 32-bit pixels with alpha, drawn on through its
// canvas and stored as PNG. Pixels read back as colour numbers, so tests
// and exporters compare what was drawn exactly.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/color.h"

typedef struct _cairo_surface cairo_surface_t;

namespace plat::gfx {

class Canvas;

class Bitmap {
 public:
  static constexpr int kMaxSide = 32767;

  // Filled with background, opaque; clNone gives a fully transparent
  // picture. Sides outside 0..kMaxSide raise plat::Error.
  Bitmap(int width, int height, Color background = clWhite);
  ~Bitmap();
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  // A copy of the pixels (not of the canvas state).
  Bitmap Clone() const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Created on first use; lives as long as the bitmap.
  Canvas& GetCanvas();

  // The colour of a pixel (alpha left out; a transparent pixel reads as
  // black) and its opacity 0..255. Outside the picture: clNone and 0.
  Color Pixel(int x, int y) const;
  int Alpha(int x, int y) const;
  // Same size and every pixel's colour and opacity equal.
  bool SamePixels(const Bitmap& other) const;

  std::vector<std::uint8_t> ToPNG() const;
  // Replaces the file as a whole; a failure leaves the old file as it was.
  void SaveToPNGFile(const std::string& path) const;
  // Bytes that are no PNG picture raise plat::Error "Invalid PNG image".
  static Bitmap FromPNG(std::span<const std::uint8_t> bytes);
  static Bitmap LoadFromPNGFile(const std::string& path);

  // The cairo surface behind the picture, for the drawing code.
  cairo_surface_t* Surface() const { return surface_; }

 private:
  explicit Bitmap(cairo_surface_t* surface);
  // The premultiplied pixel word at x, y (inside the picture).
  std::uint32_t Word(int x, int y) const;

  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace plat::gfx
