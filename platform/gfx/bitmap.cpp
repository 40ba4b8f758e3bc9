/*
 * Holds a picture in a cairo ARGB32 image surface, reads its pixels back and turns it into PNG
 * bytes and back again. Sized constructors and copies get their surface from one checked factory,
 * while PNG decoding may adopt the surface cairo returns. The bitmap owns that surface, and its
 * lazily made canvas draws straight onto it, so readers flush pending drawing before they look at
 * the memory. File methods wrap the in-memory PNG methods.
 */
#include "platform/gfx/bitmap.h"

#include <cairo.h>

#include <cstring>

#include "platform/gfx/canvas.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"

namespace plat::gfx {

namespace {

// The caller owns the returned surface. A side of 0 is accepted. Cairo reports failure through a
// surface in an error state rather than a null pointer, so the status is checked and that surface
// is released before throwing.
cairo_surface_t* NewSurface(int width, int height) {
  if (width < 0 || height < 0 || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide)
    throw plat::Error("Invalid bitmap size " + std::to_string(width) + " x " +
                      std::to_string(height));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw plat::Error("Out of memory for a bitmap of " + std::to_string(width) + " x " +
                      std::to_string(height));
  }
  return s;
}

// Copies src over a new ARGB32 surface of the same size.
cairo_surface_t* CopySurface(cairo_surface_t* src) {
  cairo_surface_t* dst =
      NewSurface(cairo_image_surface_get_width(src), cairo_image_surface_get_height(src));
  cairo_t* cr = cairo_create(dst);
  // SOURCE replaces the target pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return dst;
}

// Read position over borrowed bytes, which must outlive the decoding call. pos never passes
// bytes.size(), so the subtraction in ReadPng cannot wrap.
struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // A short read is an error, not a partial copy: with 10 bytes, pos 8 and length 4, only 2 remain
  // and decoding stops.
  if (r->bytes.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bitmap::Bitmap(int width, int height, Color background)
    : surface_(NewSurface(width, height)), width_(width), height_(height) {
  // clNone has to be caught before ColorToRGB, which would turn it into an ordinary colour.
  if (background == clNone) return;  // new surfaces are transparent
  const Color c = ColorToRGB(background);
  cairo_t* cr = cairo_create(surface_);
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Takes ownership of the surface. It must be ARGB32, because Word reads 4 bytes per pixel with
// alpha on top.
Bitmap::Bitmap(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

Bitmap::~Bitmap() {
  // The canvas's cairo context holds its own reference to the surface, so it goes first and the
  // bitmap's reference is released after it.
  canvas_.reset();
  if (surface_) cairo_surface_destroy(surface_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : surface_(other.surface_),
      width_(other.width_),
      height_(other.height_),
      canvas_(std::move(other.canvas_)) {
  // The emptied source has size 0 x 0, so Pixel and Alpha on it return their outside values
  // without touching the null surface.
  other.surface_ = nullptr;
  other.width_ = other.height_ = 0;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    canvas_.reset();
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
    width_ = other.width_;
    height_ = other.height_;
    canvas_ = std::move(other.canvas_);
    other.surface_ = nullptr;
    other.width_ = other.height_ = 0;
  }
  return *this;
}

Bitmap Bitmap::Clone() const {
  cairo_surface_flush(surface_);
  return Bitmap(CopySurface(surface_));
}

Canvas& Bitmap::GetCanvas() {
  if (!canvas_) canvas_ = std::make_unique<Canvas>(surface_);
  return *canvas_;
}

std::uint32_t Bitmap::Word(int x, int y) const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  std::uint32_t w;
  // Rows are stride bytes apart. ARGB32 pixels are native-endian 32-bit words, so copying into an
  // integer puts alpha in the top byte on any byte order.
  std::memcpy(&w, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
  return w;
}

Color Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clNone;
  const std::uint32_t w = Word(x, y);
  const unsigned a = w >> 24;
  if (a == 0) return clBlack;
  // Undoes the premultiplication, rounding to nearest: a stored 64 at alpha 128 gives (64 * 255 +
  // 64) / 128 = 128. Alpha 0 has returned already, so the division is defined.
  auto un = [a](unsigned v) { return static_cast<int>((v * 255 + a / 2) / a); };
  return RGB(un((w >> 16) & 0xFF), un((w >> 8) & 0xFF), un(w & 0xFF));
}

int Bitmap::Alpha(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return static_cast<int>(Word(x, y) >> 24);
}

// Compares the premultiplied words directly, so no rounding from Pixel enters the result. Two
// pictures of equal size without pixels count as the same.
bool Bitmap::SamePixels(const Bitmap& other) const {
  if (width_ != other.width_ || height_ != other.height_) return false;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (Word(x, y) != other.Word(x, y)) return false;
  return true;
}

std::vector<std::uint8_t> Bitmap::ToPNG() const {
  std::vector<std::uint8_t> out;
  cairo_surface_flush(surface_);
  if (cairo_surface_write_to_png_stream(surface_, WritePng, &out) != CAIRO_STATUS_SUCCESS)
    throw plat::Error("Could not encode a PNG image");
  return out;
}

void Bitmap::SaveToPNGFile(const std::string& path) const {
  // Encoding comes before ReplaceFile, so an encoding error is thrown before the file is involved.
  const std::vector<std::uint8_t> bytes = ToPNG();
  plat::ReplaceFile(path, [&](plat::Stream& s) { s.WriteBuffer(bytes.data(), bytes.size()); });
}

Bitmap Bitmap::FromPNG(std::span<const std::uint8_t> bytes) {
  PngReader reader{bytes};
  cairo_surface_t* loaded = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(loaded);
    throw plat::Error("Invalid PNG image");
  }
  // Cairo decodes PNGs without alpha into other formats such as RGB24. Those are redrawn into
  // ARGB32; an ARGB32 result is adopted without a copy.
  if (cairo_image_surface_get_format(loaded) == CAIRO_FORMAT_ARGB32) return Bitmap(loaded);
  cairo_surface_t* copy = nullptr;
  try {
    copy = CopySurface(loaded);
  } catch (...) {
    // CopySurface can throw on size or memory, and nothing else owns the decoded surface at this
    // point.
    cairo_surface_destroy(loaded);
    throw;
  }
  cairo_surface_destroy(loaded);
  return Bitmap(copy);
}

Bitmap Bitmap::LoadFromPNGFile(const std::string& path) {
  plat::FileStream f(path, plat::FileMode::OpenRead);
  const std::int64_t size = f.Size();
  // The size is checked before the buffer is allocated; exactly 1 GiB still passes.
  if (size > (std::int64_t{1} << 30)) throw plat::Error("Invalid PNG image");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  f.ReadBuffer(bytes.data(), bytes.size());
  return FromPNG(bytes);
}

}  // namespace plat::gfx
