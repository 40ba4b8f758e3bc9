/*
 * Decodes the icon strip built into the program once into a shared image list, from which single
 * icons are painted on white and encoded as JPEG.
 */
#include "platform/gfx/cube_icons.h"

#include <memory>

#include "platform/gfx/canvas.h"
#include "platform/gfx/jpeg.h"
#include "platform/rtl/error.h"

extern const unsigned char plxCubeIconsPNG[];
extern const std::size_t plxCubeIconsPNGSize;

namespace plat::gfx {

namespace {

std::unique_ptr<ImageList> Decode() {
  try {
    auto list = std::make_unique<ImageList>(kCubeIconSize, kCubeIconSize);
    list->AddStrip(Bitmap::FromPNG({plxCubeIconsPNG, plxCubeIconsPNGSize}));
    if (list->Count() != kCubeIconCount) return nullptr;
    return list;
  } catch (const plat::Error&) {
    return nullptr;
  }
}

}  // namespace

const ImageList* CubeIcons() {
  // Initialised on the first call, once even with several threads; a null result is kept too, so a
  // failed decode is not tried again.
  static const std::unique_ptr<ImageList> icons = Decode();
  return icons.get();
}

std::vector<std::uint8_t> CubeIconJPEG(int index) {
  const ImageList* icons = CubeIcons();
  if (icons == nullptr || index < 0 || index >= icons->Count()) return {};
  Bitmap picture(kCubeIconSize, kCubeIconSize, clWhite);
  icons->Draw(picture.GetCanvas(), 0, 0, index);
  return EncodeJPEG(picture);
}

}  // namespace plat::gfx
