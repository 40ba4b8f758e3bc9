/*
 * Converts font sizes between points and pixels, and turns a font description into a cairo face
 * and an em size for drawing. Faces are matched through fontconfig once per combination of name,
 * bold, italic and fixed pitch, then kept in one process-wide cache behind a mutex. A positive
 * height also needs the face's ratio of ascent plus descent to em size, which is measured once and
 * cached beside it.
 */
#include "platform/gfx/font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/gfx/font_face.h"
#include "platform/gfx/geometry.h"
#include "platform/rtl/error.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig 2.14 loses a few bytes of its own while it parses its
// configuration files; every program that draws text would report them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace plat::gfx {

Font::Font() : name_(kDefaultName) {
  SetSize(kDefaultSize);
}

int Font::Size() const {
  return -MulDiv(height_, 72, kPixelsPerInch);
}

void Font::SetSize(int size) {
  // Points become a negative height, the character height in pixels: 8 points give 8 * 96 / 72 =
  // 10.67, stored as -11, which Size() turns back into 8.
  height_ = -MulDiv(size, kPixelsPerInch, 72);
}

namespace detail {

namespace {

using FaceKey = std::tuple<std::string, bool, bool, bool>;  // name, bold, italic, fixed

// The mutex guards both maps. Each entry of faces owns one cairo reference, released at the end;
// cell_ratio only borrows those pointers as keys, so a face must not leave faces while its ratio
// remains.
struct FaceCache {
  std::mutex mutex;
  std::map<FaceKey, cairo_font_face_t*> faces;
  // Ascent plus descent of a face at one pixel, for positive heights.
  std::map<cairo_font_face_t*, double> cell_ratio;

  ~FaceCache() {
    for (auto& [key, face] : faces) cairo_font_face_destroy(face);
  }
};

FaceCache& Cache() {
  static FaceCache cache;
  return cache;
}

cairo_font_face_t* MatchFace(const FaceKey& key) {
  const auto& [name, bold, italic, fixed] = key;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) throw plat::Error("Out of memory matching a font");
  const std::string family = name.empty() ? std::string("sans-serif") : name;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (fixed) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  // Both substitutions must run before FcFontMatch: they apply the configured aliases and fill in
  // properties left unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  cairo_font_face_t* face = nullptr;
  if (match) {
    face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  }
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    // No font file at all: cairo's built-in toy face still draws something.
    if (face) cairo_font_face_destroy(face);
    face = cairo_toy_font_face_create("sans-serif",
                                      italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  return face;
}

double CellRatio(cairo_font_face_t* face) {
  cairo_matrix_t size, identity;
  // Measured at 1000 pixels so that metrics rounded to whole pixels hardly distort the ratio.
  cairo_matrix_init_scale(&size, 1000, 1000);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_font_extents_t extents{};
  cairo_scaled_font_extents(scaled, &extents);
  cairo_scaled_font_destroy(scaled);
  cairo_font_options_destroy(options);
  const double ratio = (extents.ascent + extents.descent) / 1000;
  return ratio > 0 ? ratio : 1;
}

}  // namespace

cairo_font_face_t* FontFaceFor(const Font& font) {
  FaceKey key{font.Name(), (font.Style() & fsBold) != 0, (font.Style() & fsItalic) != 0,
              font.Pitch() == FontPitch::Fixed};
  FaceCache& cache = Cache();
  // Held through the match, so two threads asking for the same new face cannot both create it and
  // lose one.
  std::lock_guard lock(cache.mutex);
  auto it = cache.faces.find(key);
  if (it != cache.faces.end()) return it->second;
  cairo_font_face_t* face = MatchFace(key);
  cache.faces.emplace(std::move(key), face);
  return face;
}

double FontPixelSize(const Font& font) {
  int height = font.Height();
  if (height == 0) height = -MulDiv(Font::kDefaultSize, Font::kPixelsPerInch, 72);
  if (height < 0) return -height;
  // Looked up before locking: FontFaceFor takes the same mutex, which is not recursive.
  cairo_font_face_t* face = FontFaceFor(font);
  FaceCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.cell_ratio.find(face);
  if (it == cache.cell_ratio.end()) it = cache.cell_ratio.emplace(face, CellRatio(face)).first;
  // A cell height of 23 with a ratio of 1.15 gives an em of 20 pixels.
  return height / it->second;
}

}  // namespace detail

}  // namespace plat::gfx
