#pragma once
// Windows bitmap files: 24 bits per pixel, uncompressed, rows from the
// bottom up, each padded to a multiple of 4 bytes. A 14-byte file header and
// a 40-byte information header come first, so the pixels start at byte 54
// and a file is 54 + stride * height bytes (stride = width * 3 rounded up to
// 4). Resolution 96 pixels per inch. The picture is laid on white: the format
// has no alpha.

#include <cstdint>
#include <string>
#include <vector>

namespace plat::gfx {

class Bitmap;

inline constexpr std::uint32_t kBMPHeaderSize = 54;

// The bytes of one row in the file.
constexpr std::uint32_t BMPRowStride(int width) {
  return (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
}

std::vector<std::uint8_t> EncodeBMP(const Bitmap& bitmap);
// Replaces the file as a whole; a failure leaves the old file as it was.
void SaveToBMPFile(const Bitmap& bitmap, const std::string& path);

}  // namespace plat::gfx
