/*
 * Checks colour arithmetic against fixed numbers: channel order, rounding, blending and the
 * conversion to hue, luminance and saturation and back. Rounding underlies the rest, since a
 * blended channel is rounded on its own. The expected values are exact, so a change of one unit in
 * a channel fails.
 */
#include "platform/gfx/color.h"

#include <gtest/gtest.h>

#include "platform/gfx/geometry.h"

namespace plat::gfx {
namespace {

TEST(Color, ChannelsSitRedLowest) {
  EXPECT_EQ(RGB(0x7F, 0x40, 0x00), 0x00407F);
  EXPECT_EQ(GetRValue(0x123456), 0x56);
  EXPECT_EQ(GetGValue(0x123456), 0x34);
  EXPECT_EQ(GetBValue(0x123456), 0x12);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(0x00407F), 0x00407F);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(Color, RoundTakesHalvesToEven) {
  struct Case {
    double in;
    std::int64_t out;
  } cases[] = {{0.5, 0},     {1.5, 2},   {2.5, 2},  {-0.5, 0},   {-127.5, -128},
               {127.5, 128}, {64.0, 64}, {0.49, 0}, {-1.51, -2}, {22.5, 22}};
  for (const Case& c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
  EXPECT_EQ(MulDiv(16, 150, 100), 24);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  // A zero divisor gives -1 instead of a fault. The next product, 4000000000, does not fit in 32
  // signed bits, so it needs a wider type before the division.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  EXPECT_EQ(MulDiv(2000000000, 2, 4), 1000000000);
}

TEST(Color, BlendRoundsEachChannel) {
  // Red to green halfway: 255 + Round(-127.5) = 127, Round(64) = 64.
  EXPECT_EQ(BlendColors(clRed, clGreen, 0.5), 0x00407F);
  EXPECT_EQ(BlendColors(clRed, clGreen, 0), clRed);
  EXPECT_EQ(BlendColors(clRed, clGreen, 1), clGreen);
  EXPECT_EQ(BlendColors(clBlack, clWhite, 2), clWhite);  // channels stay in range
}

// All three values use a scale up to 240. Greys have no hue of their own and report 160 with
// saturation 0.
TEST(Color, HLSConversions) {
  struct Case {
    Color rgb;
    int h, l, s;
  } cases[] = {
      {clRed, 0, 120, 240},     {clLime, 80, 120, 240},
      {clBlue, 160, 120, 240},  {clWhite, 160, 240, 0},
      {clBlack, 160, 0, 0},     {clGray, 160, 120, 0},
      {clYellow, 40, 120, 240}, {RGB(255, 128, 128), 0, 180, 240},
  };
  for (const Case& c : cases) {
    // Started at -1, which no case expects, so an output left unwritten shows.
    int h = -1, l = -1, s = -1;
    ColorRGBToHLS(c.rgb, h, l, s);
    EXPECT_EQ(h, c.h) << std::hex << c.rgb;
    EXPECT_EQ(l, c.l) << std::hex << c.rgb;
    EXPECT_EQ(s, c.s) << std::hex << c.rgb;
    EXPECT_EQ(ColorHLSToRGB(c.h, c.l, c.s), c.rgb) << std::hex << c.rgb;
  }
  // A luminance past the top is white whatever the hue.
  EXPECT_EQ(ColorHLSToRGB(0, 255, 240), clWhite);
  // Lightening keeps the hue: half way to white, red turns pink.
  int h, l, s;
  ColorRGBToHLS(clRed, h, l, s);
  // 180 is midway between red's luminance 120 and white's 240.
  const Color pink = ColorHLSToRGB(h, 180, s);
  EXPECT_EQ(GetRValue(pink), 255);
  EXPECT_EQ(GetGValue(pink), GetBValue(pink));
  EXPECT_GT(GetGValue(pink), 100);
}

}  // namespace
}  // namespace plat::gfx
