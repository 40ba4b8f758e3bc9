/*
 * Keeps the chart colours in a constant table and looks them up by palette number and colour
 * number. PaletteColor goes through PaletteColors, so both treat an unknown palette number alike.
 * Neither lookup can fail: a palette number out of range falls back to the default, and a colour
 * number past the end wraps round.
 */
#include "platform/chart/palette.h"

#include <array>

namespace plat::chart {

namespace {

using gfx::RGB;

// Also the period after which colours repeat: the thirteenth series of a chart looks like its
// first.
constexpr std::size_t kColorsPerPalette = 12;
using Palette = std::array<gfx::Color, kColorsPerPalette>;

// A palette's number is its position here, so a row put in or moved changes the colours of charts
// that use the numbers after it. Within a row the order matters too, since series take colours
// from the front. The sizes are fixed by the types: a row or colour too many does not compile, but
// one too few does and leaves value-initialised entries, so kPaletteCount and the rows must change
// together.
constexpr std::array<Palette, kPaletteCount> kPalettes = {{
    // 0 bright primaries
    {RGB(255, 0, 0), RGB(0, 128, 0), RGB(255, 255, 0), RGB(0, 0, 255), RGB(255, 0, 255),
     RGB(0, 128, 128), RGB(128, 0, 0), RGB(0, 255, 0), RGB(128, 128, 0), RGB(0, 0, 128),
     RGB(128, 0, 128), RGB(0, 255, 255)},
    // 1 pastel
    {RGB(174, 198, 232), RGB(255, 187, 120), RGB(152, 223, 138), RGB(255, 152, 150),
     RGB(197, 176, 213), RGB(196, 156, 148), RGB(247, 182, 210), RGB(199, 199, 199),
     RGB(219, 219, 141), RGB(158, 218, 229), RGB(214, 226, 160), RGB(240, 210, 160)},
    // 2 greys, dark to light
    {RGB(40, 40, 40), RGB(90, 90, 90), RGB(130, 130, 130), RGB(170, 170, 170), RGB(200, 200, 200),
     RGB(65, 65, 65), RGB(110, 110, 110), RGB(150, 150, 150), RGB(185, 185, 185),
     RGB(215, 215, 215), RGB(20, 20, 20), RGB(230, 230, 230)},
    // 3 earth
    {RGB(140, 90, 50), RGB(190, 150, 80), RGB(110, 130, 60), RGB(200, 120, 60), RGB(90, 70, 50),
     RGB(170, 170, 110), RGB(120, 60, 40), RGB(220, 190, 130), RGB(80, 100, 60), RGB(160, 110, 90),
     RGB(200, 170, 60), RGB(100, 80, 80)},
    // 4 sea: blues and teals
    {RGB(20, 70, 140), RGB(40, 130, 180), RGB(30, 160, 160), RGB(90, 180, 220), RGB(20, 110, 110),
     RGB(140, 200, 230), RGB(10, 50, 90), RGB(70, 150, 140), RGB(120, 170, 200), RGB(30, 90, 170),
     RGB(160, 220, 210), RGB(60, 110, 130)},
    // 5 warm: reds, oranges and yellows
    {RGB(200, 40, 40), RGB(240, 120, 30), RGB(250, 190, 40), RGB(160, 30, 60), RGB(230, 80, 80),
     RGB(250, 150, 90), RGB(190, 100, 20), RGB(240, 210, 110), RGB(130, 20, 20), RGB(220, 130, 130),
     RGB(200, 160, 40), RGB(250, 100, 50)},
    // 6 cool: blues, greens and violets
    {RGB(50, 90, 180), RGB(60, 160, 110), RGB(120, 80, 170), RGB(40, 150, 190), RGB(100, 180, 80),
     RGB(90, 60, 130), RGB(130, 170, 220), RGB(30, 110, 80), RGB(170, 140, 210), RGB(70, 120, 150),
     RGB(150, 200, 150), RGB(40, 60, 120)},
    // 7 rainbow
    {RGB(228, 26, 28), RGB(255, 127, 0), RGB(240, 200, 0), RGB(77, 175, 74), RGB(55, 126, 184),
     RGB(152, 78, 163), RGB(240, 100, 140), RGB(166, 86, 40), RGB(0, 170, 170), RGB(100, 100, 220),
     RGB(160, 200, 40), RGB(120, 120, 120)},
    // 8 vivid
    {RGB(0, 114, 230), RGB(255, 80, 0), RGB(0, 180, 60), RGB(230, 0, 110), RGB(250, 200, 0),
     RGB(120, 0, 220), RGB(0, 200, 200), RGB(180, 90, 0), RGB(90, 200, 0), RGB(200, 0, 0),
     RGB(0, 60, 160), RGB(255, 0, 200)},
    // 9 muted
    {RGB(96, 125, 160), RGB(190, 140, 100), RGB(120, 160, 120), RGB(170, 100, 100),
     RGB(140, 120, 170), RGB(150, 150, 110), RGB(100, 150, 160), RGB(180, 130, 150),
     RGB(120, 120, 120), RGB(160, 170, 130), RGB(110, 100, 90), RGB(170, 160, 190)},
    // 10 greens
    {RGB(20, 90, 40), RGB(60, 140, 60), RGB(120, 180, 80), RGB(30, 120, 90), RGB(170, 210, 120),
     RGB(80, 110, 40), RGB(40, 160, 120), RGB(140, 160, 60), RGB(10, 60, 30), RGB(100, 200, 150),
     RGB(190, 200, 90), RGB(60, 90, 70)},
    // 11 berries
    {RGB(130, 20, 70), RGB(190, 50, 110), RGB(90, 30, 110), RGB(220, 110, 150), RGB(150, 70, 160),
     RGB(110, 10, 40), RGB(240, 160, 190), RGB(70, 20, 80), RGB(200, 80, 80), RGB(170, 120, 200),
     RGB(120, 50, 90), RGB(230, 130, 110)},
    // 12 strong contrast
    {RGB(0, 0, 0), RGB(230, 159, 0), RGB(86, 180, 233), RGB(0, 158, 115), RGB(240, 228, 66),
     RGB(0, 114, 178), RGB(213, 94, 0), RGB(204, 121, 167), RGB(128, 128, 128), RGB(150, 40, 40),
     RGB(40, 40, 150), RGB(100, 160, 40)},
    // 13 the programs' palette: clear, evenly strong colours that stay
    // apart on white and on light grey
    {RGB(45, 110, 190), RGB(235, 130, 40), RGB(60, 160, 75), RGB(210, 55, 60), RGB(130, 90, 180),
     RGB(140, 95, 80), RGB(220, 110, 170), RGB(120, 120, 120), RGB(185, 185, 40), RGB(40, 170, 190),
     RGB(25, 60, 120), RGB(240, 190, 40)},
}};

}  // namespace

// The span points into the constant table, so it stays valid for the whole run and copies no
// colours.
std::span<const gfx::Color> PaletteColors(int index) {
  // Both -1 and 14 become 13. The test comes before the cast below, which would turn a negative
  // number into a huge index.
  if (index < 0 || index >= kPaletteCount) index = kDefaultPalette;
  return kPalettes[static_cast<std::size_t>(index)];
}

// Takes any k, so callers can pass a series or category number without knowing how long a palette
// is.
gfx::Color PaletteColor(int index, std::size_t k) {
  const std::span<const gfx::Color> colors = PaletteColors(index);
  // For palette 13 and k = 14 this is 14 % 12 = 2, the third colour, RGB(60, 160, 75). The size is
  // never zero, so the division is always defined.
  return colors[k % colors.size()];
}

}  // namespace plat::chart
