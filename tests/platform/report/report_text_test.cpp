// The text engine against Pango itself: a line of printable ASCII whose
// neighbours Pango neither kerns nor joins is measured and drawn from the
// font's glyph table; its width and its pixels must be those of Pango's own
// layout of it, and every other line must still reach Pango. A paragraph
// measured once breaks into the lines Pango's own wrapping gives, and cut
// to a number of lines ends in an ellipsis.

#include "platform/report/report_text.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>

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

namespace {

// Pango's own wrapping of a paragraph (word, then character boundaries),
// blanks where it broke dropped, as the engine's lines are.
std::vector<std::string> PangoLines(const TextFont& AFont, const std::string& AText,
                                    double AWidth) {
  plat::gfx::Bitmap bitmap(1, 1, plat::gfx::clWhite);
  cairo_t* cr = cairo_create(bitmap.Surface());
  PangoLayout* layout = PangoLine(cr, AFont, AText.c_str());
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(layout, static_cast<int>(AWidth * PANGO_SCALE));
  // No hyphen where a word is broken: the engine's lines show none.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  std::vector<std::string> lines;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(l->data);
    std::string part = AText.substr(static_cast<std::size_t>(line->start_index),
                                    static_cast<std::size_t>(line->length));
    if (l->next != nullptr)
      while (!part.empty() && part.back() == ' ') part.pop_back();
    lines.push_back(part);
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  return lines;
}

TEST(TextEngine, LinesBreakWherePangoBreaksMeasuringEachParagraphOnce) {
  // Words, a word wider than the width, blanks in a row, Chinese (breaks
  // between any two), Arabic (right to left, joined), accents.
  const std::string texts[] = {
      "Customer 00002 of the northern sales district, which takes in the whole valley",
      "Supercalifragilisticexpialidocious-and-more-words-joined",
      "\xE6\xBC\xA2\xE5\xAD\x97\xE8\xA1\xA8\xE7\xA4\xBA\xE6\xBC\xA2\xE5\xAD\x97\xE8\xA1\xA8\xE7"
      "\xA4\xBA\xE6\xBC\xA2\xE5\xAD\x97 North \xE8\xA1\xA8\xE7\xA4\xBA",
      "\xD8\xA7\xD9\x84\xD9\x85\xD9\x86\xD8\xB7\xD9\x82\xD8\xA9 \xD8\xA7\xD9\x84\xD8\xB4\xD9\x85"
      "\xD8\xA7\xD9\x84\xD9\x8A\xD8\xA9 \xD9\x84\xD9\x84\xD9\x85\xD8\xA8\xD9\x8A\xD8\xB9\xD8\xA7"
      "\xD8\xAA",
      "Z\xC3\xBCrich & Co, G\xC3\xB6teborg, \xC3\x85rhus and Li\xC3\xA8ge",
  };
  TextEngine engine;
  for (const TextFont& font : kFonts)
    for (const std::string& text : texts)
      for (const double width : {30.0, 75.0, 140.0, 400.0}) {
        SCOPED_TRACE(font.Family + " " + std::to_string(font.Size) + " at " +
                     std::to_string(width) + ": " + text);
        EXPECT_EQ(engine.Lines(font, text, width), PangoLines(font, text, width));
      }
  // Where Pango makes lines of nothing but blanks out of blanks in a row,
  // the engine lets them stand past the line's end: every line holds a word.
  const std::string blanks = "two  blanks   three    four";
  for (const TextFont& font : kFonts)
    for (const double width : {30.0, 75.0, 140.0}) {
      SCOPED_TRACE(font.Family + " at " + std::to_string(width));
      std::string words;
      for (const std::string& line : engine.Lines(font, blanks, width)) {
        EXPECT_NE(line.find_first_not_of(' '), std::string::npos);
        EXPECT_LE(engine.Width(font, line), width) << line;
        words += line;
      }
      const auto squeezed = [](std::string AText) {
        AText.erase(std::remove(AText.begin(), AText.end(), ' '), AText.end());
        return AText;
      };
      EXPECT_EQ(squeezed(words), squeezed(blanks));
    }
}

TEST(TextEngine, LinesBeyondTheirNumberEndInAnEllipsis) {
  const TextFont font = kFonts[0];
  TextEngine engine;
  std::string long_word;
  for (int i = 0; i < 4000; ++i) long_word += "Longmember";
  struct TCase {
    std::string Text;
    std::size_t Most;
    std::size_t Lines;
    bool Cut;
  };
  const TCase cases[] = {
      {long_word, 5, 5, true},
      {"one two three four five six seven", 2, 2, true},
      // It ends where the lines do: nothing is cut.
      {"one two", 1, 1, false},
      {"one two   ", 1, 1, false},
      // A second paragraph past the last line.
      {"one\ntwo", 1, 1, true},
      {"one\ntwo", 2, 2, false},
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 40) + " in " + std::to_string(c.Most));
    const std::vector<std::string> lines = engine.Lines(font, c.Text, 60, c.Most);
    ASSERT_EQ(lines.size(), c.Lines);
    EXPECT_EQ(lines.back().size() >= ellipsis.size() &&
                  lines.back().compare(lines.back().size() - ellipsis.size(), ellipsis.size(),
                                       ellipsis) == 0,
              c.Cut)
        << lines.back();
    for (const std::string& line : lines) EXPECT_LE(engine.Width(font, line), 60.0) << line;
  }
  // The whole word breaks into lines of whole characters that fit, in
  // order; cut to one line it is its start and the ellipsis.
  const std::vector<std::string> all = engine.Lines(font, long_word, 60);
  std::string joined;
  for (const std::string& line : all) {
    EXPECT_LE(engine.Width(font, line), 60.0);
    joined += line;
  }
  EXPECT_EQ(joined, long_word);
  const std::string one = engine.Fit(font, long_word, 60);
  EXPECT_EQ(one, all[0].substr(0, one.size() - ellipsis.size()) + ellipsis);
  EXPECT_LE(engine.Width(font, one), 60.0);
}

}  // namespace
