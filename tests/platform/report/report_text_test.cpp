// The text engine's plain lines against Pango itself: a line of printable
// ASCII whose neighbours Pango neither kerns nor joins is measured and drawn
// from the font's glyph table; its width and its pixels must be those of
// Pango's own layout of it, and every other line must still reach Pango.

#include "platform/report/report_text.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include "platform/gfx/bitmap.h"

namespace {

using plat::report::TextFont;
using plat::report::detail::PlacedGlyph;
using plat::report::detail::TextEngine;

// Lines of every kind a report prints: numbers, labels, kerned pairs (AV,
// To, "Te", "r."), ligatures where a face has them (fi, ffl), accents and
// other scripts, blanks at the ends.
const char* const kLines[] = {
    "2,577,498,522.23",
    "-194,997,822.50",
    "4.990871512",
    "(12.5%)",
    "Customer 00001",
    "AVATAR Toyota Tea r. y, W.",
    "office waffle fjord",
    "Z\xC3\xBCrich & Co",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E 12",
    "  padded  ",
    "Grand total",
    "Quantity mtMaximum",
};

const TextFont kFonts[] = {
    {"DejaVu Sans", 11, false, false},
    {"DejaVu Sans", 11, true, false},
    {"DejaVu Sans", 14.5, false, true},
    {"Liberation Sans Narrow", 11, true, true},
};

// Pango's layout of a line in the font, unhinted as the engine lays it out.
PangoLayout* PangoLine(cairo_t* cr, const TextFont& AFont, const char* ALine) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(pango_layout_get_context(layout), FALSE);
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, AFont.Family.c_str());
  pango_font_description_set_absolute_size(d, AFont.Size * PANGO_SCALE);
  pango_font_description_set_weight(d, AFont.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, AFont.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, ALine, -1);
  return layout;
}

TEST(TextEngine, PlainLinesMeasureAndDrawAsPangoLaysThemOut) {
  int plain = 0;
  for (const TextFont& font : kFonts)
    for (const char* line : kLines) {
      SCOPED_TRACE(font.Family + " " + std::to_string(font.Size) + (font.Bold ? " bold" : "") +
                   (font.Italic ? " italic" : "") + ": " + line);
      plat::gfx::Bitmap ours(300, 40, plat::gfx::clWhite), theirs(300, 40, plat::gfx::clWhite);
      cairo_t* cr = cairo_create(ours.Surface());
      cairo_scale(cr, 1.25, 1.25);
      cairo_set_source_rgb(cr, 0, 0, 0);
      double width = 0;
      {
        TextEngine engine(cr);
        width = engine.Width(font, line);
        std::vector<PlacedGlyph> glyphs;
        if (engine.PlainGlyphs(font, line, 3.5, 20.25, glyphs) != nullptr) ++plain;
        engine.Draw(font, line, 3.5, 20.25);
      }
      cairo_destroy(cr);

      cr = cairo_create(theirs.Surface());
      cairo_scale(cr, 1.25, 1.25);
      cairo_set_source_rgb(cr, 0, 0, 0);
      PangoLayout* layout = PangoLine(cr, font, line);
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      EXPECT_DOUBLE_EQ(width, static_cast<double>(logical.width) / PANGO_SCALE);
      cairo_move_to(cr, 3.5,
                    20.25 - static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
      cairo_destroy(cr);
      // The same glyphs at the same places; a rounding of the baseline's
      // place may move a pixel's shade a little.
      int off = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) {
          const plat::gfx::Color a = ours.Pixel(x, y), b = theirs.Pixel(x, y);
          off += std::abs(static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF)) > 2;
        }
      EXPECT_EQ(off, 0);
    }
  // The numbers and most labels take the table.
  EXPECT_GE(plain, 20);
}

}  // namespace
