/*
 * Lays out each label in one Pango layout that all calls share, then reports its box or paints it.
 * Measuring and drawing both go through Set, which replaces the layout's text and limits and
 * returns the pixel box. Show paints whatever the layout holds at that moment, so it must directly
 * follow the Set whose box it is given.
 */
#include "platform/chart/chart_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/gfx/font.h"
#include "platform/gfx/text_breaks.h"
#include "platform/rtl/text.h"

namespace plat::chart::detail {

namespace {

// For an extent of 25 this gives 0, 12.5 or 25; Show rounds the half away.
double Offset(Anchor a, int extent) {
  return a == Anchor::Start ? 0.0 : (a == Anchor::Middle ? extent / 2.0 : extent);
}

}  // namespace

ChartText::ChartText(cairo_t* cr, int pixelSize) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout_), options);
  cairo_font_options_destroy(options);
  PangoFontDescription* font = pango_font_description_from_string(gfx::Font::kDefaultName);
  // An absolute size counts in PANGO_SCALE units per pixel, so the font does not depend on a
  // screen resolution as a size in points would.
  pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  pango_layout_set_single_paragraph_mode(layout_, TRUE);
  pango_layout_context_changed(layout_);
  // Measured last, since the height depends on the font and the options set above.
  line_height_ = Measure("Ag").Height;
}

ChartText::~ChartText() {
  g_object_unref(layout_);
}

// Sets every limit anew on each call, so that none is left over from the text before.
ChartText::Box ChartText::Set(std::string_view text, int maxWidth, int lines) {
  std::string s = plat::WellFormedUtf8(text);
  // A line wider than maxWidth is cut from one measurement of it, as the
  // reports cut theirs, however long it is.
  if (maxWidth >= 0 && lines <= 1)
    s = gfx::FitToWidth(layout_, s, static_cast<std::int64_t>(maxWidth) * PANGO_SCALE);
  pango_layout_set_text(layout_, s.data(), static_cast<int>(s.size()));
  pango_layout_set_width(layout_, maxWidth < 0 ? -1 : maxWidth * PANGO_SCALE);
  pango_layout_set_ellipsize(layout_, maxWidth < 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
  // A negative height is a count of lines; -1 keeps one.
  pango_layout_set_height(layout_, -std::max(1, lines));
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout_, lines > 1 ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  return {logical.x, logical.y, logical.width, logical.height};
}

TextSize ChartText::Measure(std::string_view text, int maxWidth) {
  const Box box = Set(text, maxWidth);
  return {box.Width, box.Height};
}

// A width below 1 becomes 1, because Set reads a negative one as no limit.
TextSize ChartText::MeasureWrapped(std::string_view text, int width, int maxLines) {
  const Box box = Set(text, std::max(1, width), maxLines);
  return {box.Width, box.Height};
}

void ChartText::Draw(double x, double y, std::string_view text, Anchor horz, Anchor vert,
                     gfx::Color color, int maxWidth, bool upright) {
  Show(Set(text, maxWidth), x, y, horz, vert, color, upright);
}

void ChartText::DrawWrapped(double x, double y, std::string_view text, Anchor horz, Anchor vert,
                            gfx::Color color, int width, int maxLines) {
  Show(Set(text, std::max(1, width), maxLines), x, y, horz, vert, color, false);
}

void ChartText::Show(const Box& box, double x, double y, Anchor horz, Anchor vert, gfx::Color color,
                     bool upright) {
  // Whole pixels keep the glyphs as sharp as the hinting made them.
  cairo_save(cr_);
  // Moving to the anchor before turning makes the anchor the centre of the turn.
  cairo_translate(cr_, std::round(x), std::round(y));
  if (upright) cairo_rotate(cr_, -std::numbers::pi / 2);
  // With X = 20, Width = 60 and a middle anchor the layout starts at -20 - 30 = -50, which puts
  // the middle of the box at 0.
  cairo_move_to(cr_, -box.X - std::round(Offset(horz, box.Width)),
                -box.Y - std::round(Offset(vert, box.Height)));
  cairo_set_source_rgb(cr_, gfx::GetRValue(color) / 255.0, gfx::GetGValue(color) / 255.0,
                       gfx::GetBValue(color) / 255.0);
  // The layout has to learn of the transformation just set before it is shown.
  pango_cairo_update_layout(cr_, layout_);
  pango_cairo_show_layout(cr_, layout_);
  cairo_restore(cr_);
}

}  // namespace plat::chart::detail
