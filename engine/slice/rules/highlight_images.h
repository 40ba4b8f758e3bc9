#pragma once
// The icons that icon-set highlight rules draw: 52 images of 16 x 16 pixels
// cut from the strip in assets/highlight_images.png, which is built into
// the program and decoded on first use. By index: 0 green arrow up, 1 red
// arrow down, 2 yellow arrow right, 3 yellow arrow up-right, 4 yellow arrow
// down-right; 5 to 9 the same arrows in grey; 10 red, 11 pink, 12 light
// grey, 13 dark grey ball; 14 to 17 a circle filled three quarters, half, a
// quarter, not at all; 18 to 22 a signal of four to no bars; 23 to 27 four
// squares with four to none filled; 28 green, 29 yellow, 30 red, 31 black
// dot; 32 yellow triangle, 33 red diamond; 34 green, 35 yellow, 36 red flag;
// 37 green, 38 yellow, 39 red light in a dark frame; 40 green tick,
// 41 yellow exclamation mark, 42 red cross in a circle; 43 to 45 the same
// without circle; 46 full, 47 half, 48 empty star; 49 green triangle up,
// 50 yellow dash, 51 red triangle down.

#include "platform/gfx/image_list.h"

inline constexpr int cplHighlightImageCount = 52;
inline constexpr int cplHighlightImageSize = 16;

// The shared list, read-only; null only when the built-in strip cannot be
// decoded, and then drawing leaves the icons out.
const plat::gfx::ImageList* GetContinuousHighlightsImages();
