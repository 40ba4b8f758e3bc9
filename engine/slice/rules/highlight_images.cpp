/*
 * Decodes the built-in PNG strip into one shared image list on the first request; a failed decode
 * is kept as null and not tried again.
 */
#include "engine/slice/rules/highlight_images.h"

#include <memory>

#include "platform/rtl/error.h"

extern const unsigned char plxHighlightImagesPNG[];
extern const std::size_t plxHighlightImagesPNGSize;

namespace {

std::unique_ptr<plat::gfx::ImageList> Decode() {
  try {
    auto List =
        std::make_unique<plat::gfx::ImageList>(cplHighlightImageSize, cplHighlightImageSize);
    List->AddStrip(plat::gfx::Bitmap::FromPNG({plxHighlightImagesPNG, plxHighlightImagesPNGSize}));
    // Icons are addressed by fixed index, so a strip of another length is refused.
    if (List->Count() != cplHighlightImageCount) return nullptr;
    return List;
  } catch (const plat::Error&) {
    return nullptr;
  }
}

}  // namespace

const plat::gfx::ImageList* GetContinuousHighlightsImages() {
  static const std::unique_ptr<plat::gfx::ImageList> Images = Decode();
  return Images.get();
}
