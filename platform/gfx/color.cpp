/*
 * Resolves system colour numbers to RGB, converts between RGB and an integer hue, luminance and
 * saturation scale, and blends two colours. The conversions use integer arithmetic on a scale of 0
 * to kHLSMax, adding half the divisor before dividing so results round to nearest. Only ColorToRGB
 * looks at the palette; the other functions read the channels directly and expect plain RGB
 * values.
 */
#include "platform/gfx/color.h"

#include <algorithm>
#include <iterator>

#include "platform/gfx/geometry.h"

namespace plat::gfx {

namespace {

// A plain light theme: white windows, black text, grey faces, blue selection.
constexpr Color kSystemPalette[] = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 0, 0),        // desktop
    RGB(153, 180, 209),  // active caption
    RGB(191, 205, 219),  // inactive caption
    RGB(240, 240, 240),  // menu
    RGB(255, 255, 255),  // window
    RGB(100, 100, 100),  // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(0, 0, 0),        // caption text
    RGB(180, 180, 180),  // active border
    RGB(244, 247, 252),  // inactive border
    RGB(171, 171, 171),  // application work space
    RGB(0, 120, 215),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(240, 240, 240),  // button face
    RGB(160, 160, 160),  // button shadow
    RGB(109, 109, 109),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(105, 105, 105),  // 3D dark shadow
    RGB(227, 227, 227),  // 3D light
    RGB(0, 0, 0),        // tool-tip text
    RGB(255, 255, 225),  // tool-tip background
};

// One channel as a function of hue: it climbs from n1 to n2 over the first sixth of the circle,
// holds n2 up to the half, falls back by two thirds and stays at n1. Callers shift the hue by at
// most a third, so a single wrap at either end is enough.
int HueToRGB(int n1, int n2, int hue) {
  if (hue < 0) hue += kHLSMax;
  if (hue > kHLSMax) hue -= kHLSMax;
  if (hue < kHLSMax / 6) return n1 + ((n2 - n1) * hue + kHLSMax / 12) / (kHLSMax / 6);
  if (hue < kHLSMax / 2) return n2;
  if (hue < kHLSMax * 2 / 3)
    return n1 + ((n2 - n1) * (kHLSMax * 2 / 3 - hue) + kHLSMax / 12) / (kHLSMax / 6);
  return n1;
}

int ClampByte(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, 0, 255));
}

}  // namespace

// A negative number marks a system colour whose low byte indexes kSystemPalette, so the order of
// that table matters: low byte 5 gives the white window colour. Indexes past the table give black.
Color ColorToRGB(Color c) {
  if (c >= 0) return c;
  const int index = c & 0xFF;
  if (index < static_cast<int>(std::size(kSystemPalette))) return kSystemPalette[index];
  return clBlack;
}

void ColorRGBToHLS(Color rgb, int& hue, int& luminance, int& saturation) {
  constexpr int kRGBMax = 255;
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int cmax = std::max({r, g, b});
  const int cmin = std::min({r, g, b});
  luminance = ((cmax + cmin) * kHLSMax + kRGBMax) / (2 * kRGBMax);
  // Greys have no hue, so a fixed one is returned. Leaving here also keeps delta, the divisor
  // below, from being zero.
  if (cmax == cmin) {
    saturation = 0;
    hue = kHLSMax * 2 / 3;
    return;
  }
  const int delta = cmax - cmin;
  if (luminance <= kHLSMax / 2)
    saturation = (delta * kHLSMax + (cmax + cmin) / 2) / (cmax + cmin);
  else
    saturation = (delta * kHLSMax + (2 * kRGBMax - cmax - cmin) / 2) / (2 * kRGBMax - cmax - cmin);
  // How far each channel lies below the largest one, scaled so that the full spread is a sixth of
  // the circle. The largest channel gets 0.
  const int rd = ((cmax - r) * (kHLSMax / 6) + delta / 2) / delta;
  const int gd = ((cmax - g) * (kHLSMax / 6) + delta / 2) / delta;
  const int bd = ((cmax - b) * (kHLSMax / 6) + delta / 2) / delta;
  // The largest channel picks the third of the circle, and the other two shift the hue within it.
  // Pure green gives kHLSMax / 3; red with some blue goes negative and is wrapped below.
  if (r == cmax)
    hue = bd - gd;
  else if (g == cmax)
    hue = kHLSMax / 3 + rd - bd;
  else
    hue = kHLSMax * 2 / 3 + gd - rd;
  if (hue < 0) hue += kHLSMax;
  if (hue >= kHLSMax) hue -= kHLSMax;
}

Color ColorHLSToRGB(int hue, int luminance, int saturation) {
  constexpr int kRGBMax = 255;
  hue = std::clamp(hue, 0, kHLSMax);
  luminance = std::clamp(luminance, 0, kHLSMax);
  saturation = std::clamp(saturation, 0, kHLSMax);
  if (saturation == 0) {
    const int v = (luminance * kRGBMax + kHLSMax / 2) / kHLSMax;
    return RGB(v, v, v);
  }
  // m2 is the high and m1 the low channel level, with luminance midway between them. Full
  // saturation at half luminance gives kHLSMax and 0, so hue 0 comes out as RGB(255, 0, 0).
  const int m2 = luminance <= kHLSMax / 2
                     ? (luminance * (kHLSMax + saturation) + kHLSMax / 2) / kHLSMax
                     : luminance + saturation - (luminance * saturation + kHLSMax / 2) / kHLSMax;
  const int m1 = 2 * luminance - m2;
  auto channel = [&](int h) {
    return ClampByte((HueToRGB(m1, m2, h) * kRGBMax + kHLSMax / 2) / kHLSMax);
  };
  return RGB(channel(hue + kHLSMax / 3), channel(hue), channel(hue - kHLSMax / 3));
}

// t is not limited to 0..1, but each channel is: 0 to 200 at t = 1.5 gives 300, stored as 255.
Color BlendColors(Color from, Color to, double t) {
  auto mix = [t](int a, int b) { return ClampByte(a + Round((b - a) * t)); };
  return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
             mix(GetBValue(from), GetBValue(to)));
}

}  // namespace plat::gfx
