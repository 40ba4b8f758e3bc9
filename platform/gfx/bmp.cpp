#include "platform/gfx/bmp.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/picture_rows.h"
#include "platform/rtl/atomic_file.h"

namespace plat::gfx {

namespace {

// 96 pixels per inch in pixels per metre, rounded.
constexpr std::uint32_t kPixelsPerMetre = 3780;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> EncodeBMP(const Bitmap& bitmap) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  const std::uint32_t stride = BMPRowStride(width);
  // Sides are at most Bitmap::kMaxSide, so every size fits 32 bits.
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out;
  out.reserve(kBMPHeaderSize + imageSize);
  // File header.
  out.push_back('B');
  out.push_back('M');
  Put32(out, kBMPHeaderSize + imageSize);
  Put16(out, 0);  // reserved
  Put16(out, 0);
  Put32(out, kBMPHeaderSize);  // where the pixels start
  // Information header.
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));  // positive: bottom-up rows
  Put16(out, 1);                                   // planes
  Put16(out, 24);                                  // bits per pixel
  Put32(out, 0);                                   // no compression
  Put32(out, imageSize);
  Put32(out, kPixelsPerMetre);
  Put32(out, kPixelsPerMetre);
  Put32(out, 0);  // no colour table
  Put32(out, 0);
  out.resize(kBMPHeaderSize + imageSize);  // row padding stays zero
  for (int y = 0; y < height; ++y) {
    const std::size_t row = kBMPHeaderSize + static_cast<std::size_t>(height - 1 - y) * stride;
    detail::RowOnWhite(bitmap, y, detail::ByteOrder::BGR, out.data() + row);
  }
  return out;
}

void SaveToBMPFile(const Bitmap& bitmap, const std::string& path) {
  const std::vector<std::uint8_t> bytes = EncodeBMP(bitmap);
  plat::ReplaceFile(path, [&](plat::Stream& s) { s.WriteBuffer(bytes.data(), bytes.size()); });
}

}  // namespace plat::gfx
