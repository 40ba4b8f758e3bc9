#pragma once
// Colours as 32-bit numbers in the form layouts and styles store them: red
// in the lowest byte, then green, then blue. A number with the top bit set is
// a system colour (its low byte the index of a user-interface element),
// which ColorToRGB maps to a fixed light palette, so drawing never depends on
// a desktop theme. clNone marks "no colour set"; drawing in it paints nothing.

#include <cstdint>

namespace plat::gfx {

using Color = std::int32_t;

inline constexpr Color clNone = 0x1FFFFFFF;
inline constexpr Color clDefault = 0x20000000;

inline constexpr Color clBlack = 0x000000;
inline constexpr Color clMaroon = 0x000080;
inline constexpr Color clGreen = 0x008000;
inline constexpr Color clOlive = 0x008080;
inline constexpr Color clNavy = 0x800000;
inline constexpr Color clPurple = 0x800080;
inline constexpr Color clTeal = 0x808000;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clLime = 0x00FF00;
inline constexpr Color clYellow = 0x00FFFF;
inline constexpr Color clBlue = 0xFF0000;
inline constexpr Color clFuchsia = 0xFF00FF;
inline constexpr Color clAqua = 0xFFFF00;
inline constexpr Color clWhite = 0xFFFFFF;

// System colours by element index.
constexpr Color SystemColor(int index) {
  return static_cast<Color>(0x80000000u | static_cast<std::uint32_t>(index & 0xFF));
}
inline constexpr Color clScrollBar = SystemColor(0);
inline constexpr Color clBackground = SystemColor(1);
inline constexpr Color clActiveCaption = SystemColor(2);
inline constexpr Color clInactiveCaption = SystemColor(3);
inline constexpr Color clMenu = SystemColor(4);
inline constexpr Color clWindow = SystemColor(5);
inline constexpr Color clWindowFrame = SystemColor(6);
inline constexpr Color clMenuText = SystemColor(7);
inline constexpr Color clWindowText = SystemColor(8);
inline constexpr Color clCaptionText = SystemColor(9);
inline constexpr Color clActiveBorder = SystemColor(10);
inline constexpr Color clInactiveBorder = SystemColor(11);
inline constexpr Color clAppWorkSpace = SystemColor(12);
inline constexpr Color clHighlight = SystemColor(13);
inline constexpr Color clHighlightText = SystemColor(14);
inline constexpr Color clBtnFace = SystemColor(15);
inline constexpr Color clBtnShadow = SystemColor(16);
inline constexpr Color clGrayText = SystemColor(17);
inline constexpr Color clBtnText = SystemColor(18);
inline constexpr Color clInactiveCaptionText = SystemColor(19);
inline constexpr Color clBtnHighlight = SystemColor(20);
inline constexpr Color cl3DDkShadow = SystemColor(21);
inline constexpr Color cl3DLight = SystemColor(22);
inline constexpr Color clInfoText = SystemColor(23);
inline constexpr Color clInfoBk = SystemColor(24);

constexpr Color RGB(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(Color c) {
  return c & 0xFF;
}
constexpr int GetGValue(Color c) {
  return (c >> 8) & 0xFF;
}
constexpr int GetBValue(Color c) {
  return (c >> 16) & 0xFF;
}

// A system colour as its palette colour; any other number unchanged.
Color ColorToRGB(Color c);

// Hue, luminance and saturation, each 0..kHLSMax (hue 160 for greys).
inline constexpr int kHLSMax = 240;
void ColorRGBToHLS(Color rgb, int& hue, int& luminance, int& saturation);
// Components outside 0..kHLSMax are taken as the nearest end.
Color ColorHLSToRGB(int hue, int luminance, int saturation);

// Each channel from + Round((to - from) * t), halves to even; t is not
// limited, but the channels are (0..255). Both colours must be RGB already.
Color BlendColors(Color from, Color to, double t);

}  // namespace plat::gfx
