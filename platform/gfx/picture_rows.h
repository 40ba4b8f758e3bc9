#pragma once
// The rows of a bitmap as opaque 8-bit colour bytes, for the writers of
// formats without alpha (BMP, JPEG): every pixel is laid on white, so a
// transparent part comes out white and an opaque one unchanged.

#include <cstdint>

namespace plat::gfx {

class Bitmap;

namespace detail {

enum class ByteOrder : std::uint8_t { RGB, BGR };

// Writes 3 * Width() bytes of row y (0 is the top row) into out.
void RowOnWhite(const Bitmap& bitmap, int y, ByteOrder order, std::uint8_t* out);

}  // namespace detail
}  // namespace plat::gfx
