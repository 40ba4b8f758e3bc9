#pragma once
// Text of a report as Pango lays it out: the faces that stand in for the
// names a template uses, texts made printable, and a text engine that
// measures, breaks and draws lines.
//
// Report units are screen pixels (96 per inch). Metrics are unhinted and
// glyph positions unrounded, so a line measured once has the same width on
// a page image at any zoom and in a PDF: the lines a report was prepared
// with are the lines every output draws.
//
// A text engine belongs to one thread (it uses that thread's Pango font
// map); make one per preparation or rendering.
//
// Most texts of a report are plain: numbers and labels in printable ASCII
// whose glyphs Pango would place one after another at their advances, with
// no pair of neighbours kerned or joined. Such a line is measured and drawn
// from a table of the font's glyphs (SimpleGlyphs) without laying it out:
// the same glyphs at the same positions as Pango gives them. The table of a
// font is made once per process, with every pair of its characters checked
// against Pango's own layout; any other line goes through Pango.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/font.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFont PangoFont;
typedef struct _PangoLayout PangoLayout;

namespace plat::report {

// A font as the report draws it: an installed family, the em size in report
// pixels, bold and italic.
struct TextFont {
  std::string Family = "DejaVu Sans";
  double Size = 11;
  bool Bold = false;
  bool Italic = false;
  bool operator==(const TextFont&) const = default;
};

// The installed family that stands in for a face name: Tahoma (and an empty
// name) draw as DejaVu Sans, Arial Narrow as Liberation Sans Narrow; any
// other name is handed to fontconfig as it is.
std::string FamilyFor(std::string_view name);

// A font description as the report draws it (a positive cell height is
// turned into the em size of its face).
TextFont TextFontOf(const gfx::Font& font);

// The text as it can be shown and exported: ill-formed UTF-8 and control
// characters other than line breaks become U+FFFD, tabs become blanks.
std::string PrintableText(std::string_view text);

namespace detail {

struct SimpleGlyphs;

// A glyph at its place, in the units of the drawing context.
struct PlacedGlyph {
  unsigned long Index = 0;
  double X = 0;
  double Y = 0;
};

class TextEngine {
 public:
  // For measuring: a context of its own.
  TextEngine();
  // For drawing on cr, with its present matrix.
  explicit TextEngine(cairo_t* cr);
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  struct Metrics {
    double Ascent = 0;
    double Descent = 0;
    double LineHeight() const { return Ascent + Descent; }
  };
  Metrics FontMetrics(const TextFont& font);
  // The advance of one line (a text without line breaks).
  double Width(const TextFont& font, std::string_view line);
  // The lines of a text: one per paragraph (CR LF, CR or LF end one), each
  // broken at word boundaries (inside a word where one is wider) to fit
  // width; width <= 0 breaks nothing. Blanks where a line was broken are
  // dropped; empty paragraphs stay as empty lines. At most maxLines: where
  // the text goes on past them, the last one shows as much of itself as
  // fits with "…" after it. Time linear in the text's length: each
  // paragraph is measured once (platform/gfx/text_breaks.h).
  std::vector<std::string> Lines(const TextFont& font, std::string_view text, double width,
                                 std::size_t maxLines = std::numeric_limits<std::size_t>::max());
  // The line as it fits into width: itself, or its longest beginning that
  // fits with "…" after it (just "…", or nothing, where not even that fits);
  // its advance goes to *advance when given. Measured once, however long.
  std::string Fit(const TextFont& font, std::string_view line, double width,
                  double* advance = nullptr);
  // Draws a line with its left end at x and its baseline at y in the
  // cairo context's present source (drawing engines only).
  void Draw(const TextFont& font, std::string_view line, double x, double baseline);
  // The glyphs of a plain line (see above) with its left end at x and its
  // baseline at y, appended to out, and the font that draws them; nullptr
  // (out untouched) for a line that only Pango can lay out (drawing
  // engines only).
  cairo_scaled_font_t* PlainGlyphs(const TextFont& font, std::string_view line, double x,
                                   double baseline, std::vector<PlacedGlyph>& out);

 private:
  void Init();
  void Select(const TextFont& font);
  // One line of text on the layout, unbroken.
  void SetText(std::string_view text);
  // The font's glyph table and this engine's font for it (nullptr where
  // the table cannot be had).
  struct PlainFont {
    TextFont Font;
    const SimpleGlyphs* Glyphs = nullptr;
    PangoFont* Face = nullptr;
  };
  const PlainFont& Plain(const TextFont& font);
  // The width of a plain line in Pango units; false when it is not plain.
  bool PlainWidth(const PlainFont& plain, std::string_view line, long& width) const;

  cairo_t* cr_ = nullptr;
  PangoContext* context_ = nullptr;
  PangoLayout* layout_ = nullptr;
  TextFont font_;
  bool selected_ = false;
  std::vector<std::pair<TextFont, Metrics>> metrics_;
  std::vector<PlainFont> plain_;
};

// Shows the glyphs of plain text (each byte of text one glyph, in order) in
// the font at their places, in the context's present source.
void ShowPlainGlyphs(cairo_t* cr, cairo_scaled_font_t* face, std::string_view text,
                     const std::vector<PlacedGlyph>& glyphs);

}  // namespace detail

}  // namespace plat::report
