/*
 * Draws fills, frames, text and pictures on an image surface through one cairo context and one
 * reusable Pango layout. Shapes and text set their own source colour from the brush or font just
 * before painting, so no colour needs to survive between calls. Text is measured by loading font
 * and string into the shared layout, which TextOut then paints. Clip scopes push onto cairo's
 * saved state and a parallel list of rectangles together, so they must close in reverse order of
 * opening.
 */
#include "platform/gfx/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/font_face.h"
#include "platform/rtl/text.h"

namespace plat::gfx {

Canvas::Canvas(cairo_surface_t* target) : cr_(cairo_create(target)) {
  // The whole surface is the bottom entry, so ClipRect and the first ClipScope find a rectangle to
  // work from.
  clips_.push_back(
      {0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)});
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr_, options);
  // Text goes through Pango, which finds a face for the characters the
  // font's own face lacks.
  layout_ = pango_cairo_create_layout(cr_);
  // Pango keeps font options of its own, so the same ones are given to its context as well,
  // keeping measuring and painting in agreement. Both setters copy, so the options can be freed
  // below.
  pango_cairo_context_set_font_options(pango_layout_get_context(layout_), options);
  // Keeps line breaks in the text from starting new paragraphs, in line with TextHeight, which
  // counts a single cell.
  pango_layout_set_single_paragraph_mode(layout_, TRUE);
  cairo_font_options_destroy(options);
}

Canvas::~Canvas() {
  g_object_unref(layout_);
  cairo_destroy(cr_);
}

// Resolves system colours to RGB. FillRect, FrameRect and TextOut rule out clNone before calling
// it.
void Canvas::SetSourceColor(Color c) {
  const Color rgb = ColorToRGB(c);
  cairo_set_source_rgb(cr_, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

// Paints with whatever source is current. Edges on whole pixels leave nothing for anti-aliasing to
// soften.
void Canvas::FillPixels(const Rect& r) {
  if (r.IsEmpty()) return;
  cairo_rectangle(cr_, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(cr_);
}

void Canvas::FillRect(const Rect& r) {
  if (brush_.style == BrushStyle::Clear || brush_.color == clNone) return;
  SetSourceColor(brush_.color);
  FillPixels(r);
}

void Canvas::FrameRect(const Rect& r) {
  if (r.IsEmpty() || brush_.style == BrushStyle::Clear || brush_.color == clNone) return;
  SetSourceColor(brush_.color);
  FillPixels({r.Left, r.Top, r.Right, r.Top + 1});
  FillPixels({r.Left, r.Bottom - 1, r.Right, r.Bottom});
  // The side strips leave out the corner rows already painted. For {0, 0, 4, 3} the top and bottom
  // take 4 pixels each and the sides 1 each, 10 in all.
  FillPixels({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1});
  FillPixels({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1});
}

namespace {

// The caller must free the result. The size is absolute, in Pango units per pixel, so it doesn't
// depend on a screen resolution: 16 pixels become 16 * 1024.
PangoFontDescription* DescriptionOf(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  std::string family = font.Name().empty() ? std::string("sans-serif") : font.Name();
  if (font.Pitch() == FontPitch::Fixed) family += ",monospace";
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_absolute_size(d, detail::FontPixelSize(font) * PANGO_SCALE);
  pango_font_description_set_weight(
      d, (font.Style() & fsBold) != 0 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      d, (font.Style() & fsItalic) != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

}  // namespace

// Overwrites the one shared layout, so the returned pointer is borrowed and its content lasts only
// until the next call. Pango copies both the description and the text, which lets the local ones
// go.
PangoLayout* Canvas::Layout(std::string_view text) {
  PangoFontDescription* d = DescriptionOf(font_);
  pango_layout_set_font_description(layout_, d);
  pango_font_description_free(d);
  const std::string s = plat::WellFormedUtf8(text);
  pango_layout_set_text(layout_, s.data(), static_cast<int>(s.size()));
  return layout_;
}

// The metrics come from the font alone, so the cell height stays the same whatever the text is.
void Canvas::FontExtents(double& ascent, double& descent) {
  PangoFontDescription* d = DescriptionOf(font_);
  PangoFontMetrics* m = pango_context_get_metrics(pango_layout_get_context(layout_), d, nullptr);
  pango_font_description_free(d);
  ascent = static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
  descent = static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
  pango_font_metrics_unref(m);
}

// Uses the logical extent, the advance, rather than the inked area, so trailing spaces count. It
// leaves text and font in layout_, which TextOut relies on.
int Canvas::TextWidth(std::string_view text) {
  PangoRectangle logical;
  pango_layout_get_extents(Layout(text), nullptr, &logical);
  return static_cast<int>(Round(static_cast<double>(logical.width) / PANGO_SCALE));
}

int Canvas::TextHeight(std::string_view) {
  double ascent = 0, descent = 0;
  FontExtents(ascent, descent);
  return static_cast<int>(Round(ascent + descent));
}

void Canvas::DecorationLine(double x, double y, double width, double thickness) {
  cairo_rectangle(cr_, x, y, width, thickness);
  cairo_fill(cr_);
}

void Canvas::TextOut(int x, int y, std::string_view text) {
  const int width = TextWidth(text);  // sets the layout
  double ascent = 0, descent = 0;
  FontExtents(ascent, descent);
  // The cell is filled even when the font colour is clNone; only the glyphs and lines are skipped
  // then.
  if (brush_.style == BrushStyle::Solid && brush_.color != clNone) {
    SetSourceColor(brush_.color);
    FillPixels({x, y, x + width, y + static_cast<int>(Round(ascent + descent))});
  }
  if (font_.GetColor() == clNone || text.empty()) return;
  SetSourceColor(font_.GetColor());
  const double baseline = y + ascent;
  // Places the layout so its own baseline meets the font's, even if a substitute face makes the
  // line taller. With y 10, ascent 12 and a layout baseline of 14, the baseline is 22 and the
  // layout starts at 8.
  cairo_move_to(cr_, x,
                baseline - static_cast<double>(pango_layout_get_baseline(layout_)) / PANGO_SCALE);
  pango_cairo_update_layout(cr_, layout_);
  pango_cairo_show_layout(cr_, layout_);
  // Drops the point left by cairo_move_to so that the decoration rectangles start from an empty
  // path.
  cairo_new_path(cr_);
  const double size = detail::FontPixelSize(font_);
  // At least one pixel: size 12 gives 1, size 40 gives 3. With baseline 22 and size 20, the
  // underline starts at 24 and the strike-out at 16.
  const double thickness = std::max(1.0, static_cast<double>(Round(size / 14)));
  if (font_.Style() & fsUnderline)
    DecorationLine(x, static_cast<double>(Round(baseline + size / 10)), width, thickness);
  if (font_.Style() & fsStrikeOut)
    DecorationLine(x, static_cast<double>(Round(baseline - size * 0.3)), width, thickness);
}

void Canvas::TextRect(const Rect& r, std::string_view text, HorzAlign horz, VertAlign vert) {
  if (r.IsEmpty()) return;
  // Opened before TextOut so that the cell's background is clipped to r along with the glyphs.
  ClipScope clip(*this, r);
  const int w = TextWidth(text);
  const int h = TextHeight(text);
  int x = r.Left, y = r.Top;
  // Text wider than r gets a negative offset and is cut on both sides: width 10 and text 15 give
  // -5 / 2 = -2, so 2 pixels are lost on the left and 3 on the right.
  if (horz == HorzAlign::Center) x = r.Left + (r.Width() - w) / 2;
  if (horz == HorzAlign::Right) x = r.Right - w;
  if (vert == VertAlign::Center) y = r.Top + (r.Height() - h) / 2;
  if (vert == VertAlign::Bottom) y = r.Bottom - h;
  TextOut(x, y, text);
}

void Canvas::Draw(int x, int y, const Bitmap& image) {
  Draw(x, y, image, {0, 0, image.Width(), image.Height()});
}

void Canvas::Draw(int x, int y, const Bitmap& image, const Rect& source) {
  const Rect src = source.Intersect({0, 0, image.Width(), image.Height()});
  if (src.IsEmpty()) return;
  // Shifts the image's origin so that src's corner lands on x, y: with x 100 and src.Left 30 the
  // origin is at 70.
  cairo_set_source_surface(cr_, image.Surface(), x - src.Left, y - src.Top);
  cairo_rectangle(cr_, x, y, src.Width(), src.Height());
  cairo_fill(cr_);
}

void Canvas::StretchDraw(const Rect& dest, const Bitmap& image) {
  StretchDraw(dest, image, {0, 0, image.Width(), image.Height()});
}

void Canvas::StretchDraw(const Rect& dest, const Bitmap& image, const Rect& source) {
  const Rect src = source.Intersect({0, 0, image.Width(), image.Height()});
  if (src.IsEmpty() || dest.IsEmpty()) return;
  // Equal sizes need no scaling, so the pixels go through Draw without the smoothing filter.
  if (dest.Width() == src.Width() && dest.Height() == src.Height()) {
    Draw(dest.Left, dest.Top, image, src);
    return;
  }
  cairo_save(cr_);
  // The clip is set in unscaled pixels, before the transform. It is undone by cairo_restore and is
  // not recorded in clips_.
  cairo_rectangle(cr_, dest.Left, dest.Top, dest.Width(), dest.Height());
  cairo_clip(cr_);
  cairo_translate(cr_, dest.Left, dest.Top);
  cairo_scale(cr_, static_cast<double>(dest.Width()) / src.Width(),
              static_cast<double>(dest.Height()) / src.Height());
  cairo_set_source_surface(cr_, image.Surface(), -src.Left, -src.Top);
  // The pattern belongs to the context and is new with each source, so filter and extend are set
  // after it. PAD repeats the image's border pixels, which keeps the outer edges from fading into
  // transparency.
  cairo_pattern_t* pattern = cairo_get_source(cr_);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, src.Width(), src.Height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// Narrows the enclosing clip, never widens it: {80, 10, 150, 40} inside {0, 0, 100, 50} leaves
// {80, 10, 100, 40}. cairo_save covers the context's state only; brush and font changes made
// inside the scope remain.
Canvas::ClipScope::ClipScope(Canvas& canvas, const Rect& r) : canvas_(canvas) {
  cairo_save(canvas_.cr_);
  const Rect clip = canvas_.clips_.back().Intersect(r);
  cairo_rectangle(canvas_.cr_, clip.Left, clip.Top, clip.Width(), clip.Height());
  cairo_clip(canvas_.cr_);
  canvas_.clips_.push_back(clip);
}

Canvas::ClipScope::~ClipScope() {
  canvas_.clips_.pop_back();
  cairo_restore(canvas_.cr_);
}

}  // namespace plat::gfx
