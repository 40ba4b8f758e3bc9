#include "platform/gfx/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/font_face.h"
#include "platform/rtl/text.h"

namespace plat::gfx {

Canvas::Canvas(cairo_surface_t* target) : cr_(cairo_create(target)) {
  clips_.push_back(
      {0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)});
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
}

void Canvas::SetSourceColor(Color c) {
  const Color rgb = ColorToRGB(c);
  cairo_set_source_rgb(cr_, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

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
  FillPixels({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1});
  FillPixels({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1});
}

void Canvas::SelectFont() {
  cairo_set_font_face(cr_, detail::FontFaceFor(font_));
  cairo_set_font_size(cr_, detail::FontPixelSize(font_));
}

int Canvas::TextWidth(std::string_view text) {
  SelectFont();
  const std::string s = plat::WellFormedUtf8(text);
  cairo_text_extents_t e{};
  cairo_text_extents(cr_, s.c_str(), &e);
  return static_cast<int>(Round(e.x_advance));
}

int Canvas::TextHeight(std::string_view) {
  SelectFont();
  cairo_font_extents_t e{};
  cairo_font_extents(cr_, &e);
  return static_cast<int>(Round(e.ascent + e.descent));
}

void Canvas::DecorationLine(double x, double y, double width, double thickness) {
  cairo_rectangle(cr_, x, y, width, thickness);
  cairo_fill(cr_);
}

void Canvas::TextOut(int x, int y, std::string_view text) {
  const std::string s = plat::WellFormedUtf8(text);
  const int width = TextWidth(s);  // selects the font
  cairo_font_extents_t fe{};
  cairo_font_extents(cr_, &fe);
  if (brush_.style == BrushStyle::Solid && brush_.color != clNone) {
    SetSourceColor(brush_.color);
    FillPixels({x, y, x + width, y + static_cast<int>(Round(fe.ascent + fe.descent))});
  }
  if (font_.GetColor() == clNone || s.empty()) return;
  SetSourceColor(font_.GetColor());
  const double baseline = y + fe.ascent;
  cairo_move_to(cr_, x, baseline);
  cairo_show_text(cr_, s.c_str());
  cairo_new_path(cr_);
  const double size = detail::FontPixelSize(font_);
  const double thickness = std::max(1.0, static_cast<double>(Round(size / 14)));
  if (font_.Style() & fsUnderline)
    DecorationLine(x, static_cast<double>(Round(baseline + size / 10)), width, thickness);
  if (font_.Style() & fsStrikeOut)
    DecorationLine(x, static_cast<double>(Round(baseline - size * 0.3)), width, thickness);
}

void Canvas::TextRect(const Rect& r, std::string_view text, HorzAlign horz, VertAlign vert) {
  if (r.IsEmpty()) return;
  ClipScope clip(*this, r);
  const int w = TextWidth(text);
  const int h = TextHeight(text);
  int x = r.Left, y = r.Top;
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
  if (dest.Width() == src.Width() && dest.Height() == src.Height()) {
    Draw(dest.Left, dest.Top, image, src);
    return;
  }
  cairo_save(cr_);
  cairo_rectangle(cr_, dest.Left, dest.Top, dest.Width(), dest.Height());
  cairo_clip(cr_);
  cairo_translate(cr_, dest.Left, dest.Top);
  cairo_scale(cr_, static_cast<double>(dest.Width()) / src.Width(),
              static_cast<double>(dest.Height()) / src.Height());
  cairo_set_source_surface(cr_, image.Surface(), -src.Left, -src.Top);
  cairo_pattern_t* pattern = cairo_get_source(cr_);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, src.Width(), src.Height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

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
