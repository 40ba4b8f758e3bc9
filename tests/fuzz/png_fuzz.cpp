// Feeds arbitrary bytes to the PNG reader of the bitmaps, and writes what it
// read again; any outcome but a crash, a leak or a huge allocation is fine.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "platform/gfx/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const plat::gfx::Bitmap picture = plat::gfx::Bitmap::FromPNG(std::span(data, size));
    picture.Pixel(0, 0);
    picture.Alpha(picture.Width() - 1, picture.Height() - 1);
    picture.ToPNG();
  } catch (const std::exception&) {
  }
  return 0;
}
