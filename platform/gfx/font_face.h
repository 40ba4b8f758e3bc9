#pragma once
// The canvas's side of fonts: a font's face found through fontconfig, and
// the pixel size to draw it at. Faces are cached for the whole run and
// shared between threads.

#include "platform/gfx/font.h"

typedef struct _cairo_font_face cairo_font_face_t;

namespace plat::gfx::detail {

// Never null: a name fontconfig does not know gives its sans-serif match.
// The face stays valid for the whole run; callers do not release it.
cairo_font_face_t* FontFaceFor(const Font& font);

// The em size in pixels for the font's height; a zero height means the
// default size.
double FontPixelSize(const Font& font);

}  // namespace plat::gfx::detail
