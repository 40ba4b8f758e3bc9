#pragma once
// The cube icons a user picks for a cube, shared by both programs: 55
// images of 48 x 48 pixels with alpha, cut from assets/cube_icons.png
// (drawn by scripts/make_cube_icons.py), which is built into the program
// and decoded on first use. Icon i shows motif i / 5 in colour i % 5:
// motifs cube, bar chart, pie chart, line chart, database, globe, report,
// people, coins, calendar, parcel; colours blue, green, orange, red,
// purple. Icon 0 (the blue cube) is the icon of a new cube.

#include <cstdint>
#include <vector>

#include "platform/gfx/image_list.h"

namespace plat::gfx {

inline constexpr int kCubeIconCount = 55;
inline constexpr int kCubeIconSize = 48;

// The shared list, read-only; null only when the built-in strip cannot be
// decoded.
const ImageList* CubeIcons();

// Icon index drawn on a white 48 x 48 picture, as a JPEG of the default
// quality. Empty for an index outside the list.
std::vector<std::uint8_t> CubeIconJPEG(int index);

}  // namespace plat::gfx
