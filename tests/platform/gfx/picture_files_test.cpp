// BMP and JPEG files and the cube icons, read back with Pillow.

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/cube_icons.h"
#include "platform/gfx/jpeg.h"
#include "platform/rtl/error.h"
#include "tests/platform/gfx/pillow_check.h"
#include "tests/platform/rtl/temp_folder.h"

namespace plat::gfx {
namespace {

using plx_pillow::PillowCheck;

const std::string kIconStrip = std::string(PLX_SOURCE_DIR) + "/assets/cube_icons.png";

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A picture whose every pixel differs; its top-right pixel is half
// transparent red, its bottom-right one fully transparent.
Bitmap Pattern(int width, int height) {
  Bitmap b(width, height, clNone);
  cairo_t* cr = cairo_create(b.Surface());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (x == width - 1 && y == height - 1) continue;
      if (x == width - 1 && y == 0)
        cairo_set_source_rgba(cr, 200 / 255.0, 0, 0, 0.5);
      else
        cairo_set_source_rgb(cr, x * 40 % 256 / 255.0, y * 70 % 256 / 255.0,
                             (x * 13 + y * 29) % 256 / 255.0);
      cairo_rectangle(cr, x, y, 1, 1);
      cairo_fill(cr);
    }
  cairo_destroy(cr);
  cairo_surface_mark_dirty(b.Surface());
  return b;
}

class PictureFiles : public TempFolderTest {};

TEST_F(PictureFiles, BitmapFileRowsAndHeaderAsPillowReadsThem) {
  // Five pixels need 15 bytes a row, padded to 16; three rows bottom up.
  // Pixels with alpha are laid on white: the format has none.
  const Bitmap b = Pattern(5, 3);
  b.SaveToPNGFile(Path("pattern.png"));
  SaveToBMPFile(b, Path("pattern.bmp"));
  EXPECT_TRUE(PillowCheck({"bmp", Path("pattern.bmp"), "5", "3", "--like", Path("pattern.png")}));

  const std::vector<std::uint8_t> bytes = EncodeBMP(b);
  ASSERT_EQ(bytes.size(), kBMPHeaderSize + 16u * 3u);
  // Readers skip the padding; it is zero, so equal pictures give equal files.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(bytes[kBMPHeaderSize + row * 16 + 15], 0) << row;
}

TEST_F(PictureFiles, SavingIntoAMissingFolderFailsAndWritesNothing) {
  const Bitmap b(4, 4);
  EXPECT_THROW(SaveToBMPFile(b, Path("missing/chart.bmp")), plat::Error);
  EXPECT_FALSE(std::ifstream(Path("missing/chart.bmp")).good());
}

TEST_F(PictureFiles, CubeIconsAsBaselineJpegsOnWhite) {
  const ImageList* icons = CubeIcons();
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(icons->Count(), kCubeIconCount);
  EXPECT_EQ(icons->Width(), 48);
  EXPECT_EQ(icons->Height(), 48);
  for (int index : {0, 27, 54}) {
    const std::string file = Path("icon" + std::to_string(index) + ".jpg");
    const std::vector<std::uint8_t> jpeg = CubeIconJPEG(index);
    ASSERT_FALSE(jpeg.empty());
    WriteFile(file, jpeg);
    EXPECT_TRUE(PillowCheck(
        {"jpeg", file, "48", "48", "90", "--like", kIconStrip, "--index", std::to_string(index)}));
  }
  EXPECT_TRUE(CubeIconJPEG(-1).empty());
  EXPECT_TRUE(CubeIconJPEG(kCubeIconCount).empty());
}

TEST_F(PictureFiles, JpegQualityScalesTheStandardTables) {
  const Bitmap b = Pattern(37, 21);  // sides that are no multiple of a block
  b.SaveToPNGFile(Path("pattern.png"));
  for (int quality : {50, 100}) {
    WriteFile(Path("q.jpg"), EncodeJPEG(b, quality));
    EXPECT_TRUE(PillowCheck({"jpeg", Path("q.jpg"), "37", "21", std::to_string(quality)}));
  }
  EXPECT_THROW(EncodeJPEG(Bitmap(0, 5)), plat::Error);
}

}  // namespace
}  // namespace plat::gfx
