#pragma once
// The colour palettes of charts, by number. A chart colours series k (in a
// pie, slice k) with colour k of its palette, starting again at the first
// colour after the last. Palette 13 is the one both programs draw with.

#include <span>

#include "platform/gfx/color.h"

namespace plat::chart {

inline constexpr int kDefaultPalette = 13;
inline constexpr int kPaletteCount = 14;

// The colours of palette index; a number outside 0..kPaletteCount - 1 gives
// the default palette.
std::span<const gfx::Color> PaletteColors(int index);
// Colour k of the palette (k >= 0).
gfx::Color PaletteColor(int index, std::size_t k);

}  // namespace plat::chart
