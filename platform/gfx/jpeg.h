#pragma once
// JPEG pictures through libjpeg-turbo: baseline (one sequential scan, SOF0),
// Huffman coding with the standard tables, the standard quantisation tables
// scaled for the quality, 2 x 2 chroma subsampling, a JFIF header. The
// picture is laid on white: the format has no alpha.

#include <cstdint>
#include <vector>

namespace plat::gfx {

class Bitmap;

inline constexpr int kDefaultJPEGQuality = 90;

// Quality 1..100 (others are taken as the nearest end). An empty picture
// (a side of 0) raises plat::Error: the format needs a pixel.
std::vector<std::uint8_t> EncodeJPEG(const Bitmap& bitmap, int quality = kDefaultJPEGQuality);

}  // namespace plat::gfx
