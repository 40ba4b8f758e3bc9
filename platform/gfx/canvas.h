#pragma once
// Drawing on a bitmap with the state a cell painter needs: a brush for fills
// and frames, a font (its colour is the text colour) and a clipping
// rectangle. Fills and frames of whole pixels are exact; text is
// anti-aliased. Colours in clNone paint nothing.

#include <string_view>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;

namespace plat::gfx {

class Bitmap;

enum class BrushStyle : std::uint8_t { Solid, Clear };

struct Brush {
  Color color = clWhite;
  BrushStyle style = BrushStyle::Solid;
};

enum class HorzAlign : std::uint8_t { Left, Center, Right };
enum class VertAlign : std::uint8_t { Top, Center, Bottom };

class Canvas {
 public:
  explicit Canvas(cairo_surface_t* target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Brush& GetBrush() { return brush_; }
  Font& GetFont() { return font_; }
  const Font& GetFont() const { return font_; }

  // The rectangle in the brush colour (nothing with a clear brush).
  void FillRect(const Rect& r);
  // A one-pixel frame along the inside of r in the brush colour.
  void FrameRect(const Rect& r);
  // A gradient from one colour to another across r. Directions:
  // 0 left to right, 1 top to bottom, 2 and 3 from the vertical or the
  // horizontal middle line out to both edges, 4 top-left to bottom-right,
  // 5 top-right to bottom-left, 6 and 7 from the middle line across those
  // diagonals out to their corners, 8 to 11 from the top-left, top-right,
  // bottom-right or bottom-left corner outwards, 12 from the centre out to
  // the corners. The first colour sits exactly on the start, the second on
  // the end; channels are blended with halves rounded to even. Another
  // direction number draws as 0; an end in clNone takes the other end's
  // colour.
  void GradientFill(const Rect& r, Color from, Color to, int direction);

  // Text with its cell's top-left corner at x, y in the font and its colour;
  // with a solid brush the cell is filled first. Characters the font's face
  // lacks are drawn in an installed face that has them. Ill-formed UTF-8
  // bytes show as replacement characters.
  void TextOut(int x, int y, std::string_view text);
  // The advance of the text, and the font's cell height (ascent + descent),
  // in whole pixels.
  int TextWidth(std::string_view text);
  int TextHeight(std::string_view text);
  // Text placed inside r by the alignments and clipped to r.
  void TextRect(const Rect& r, std::string_view text, HorzAlign horz, VertAlign vert);

  // A picture at its size with its top-left corner at x, y, blended by its
  // alpha; source picks a part of it.
  void Draw(int x, int y, const Bitmap& image);
  void Draw(int x, int y, const Bitmap& image, const Rect& source);
  // A picture (or part) scaled into dest.
  void StretchDraw(const Rect& dest, const Bitmap& image);
  void StretchDraw(const Rect& dest, const Bitmap& image, const Rect& source);

  // Drawing is limited to the intersection of the clip rectangles of all
  // open scopes (the whole bitmap without one).
  class ClipScope {
   public:
    ClipScope(Canvas& canvas, const Rect& r);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

   private:
    Canvas& canvas_;
  };
  Rect ClipRect() const { return clips_.back(); }

 private:
  void SetSourceColor(Color c);
  void FillPixels(const Rect& r);
  // The layout with the font and the text set.
  PangoLayout* Layout(std::string_view text);
  // The font's ascent and descent in pixels.
  void FontExtents(double& ascent, double& descent);
  void DecorationLine(double x, double y, double width, double thickness);

  cairo_t* cr_ = nullptr;
  PangoLayout* layout_ = nullptr;
  Brush brush_;
  Font font_;
  std::vector<Rect> clips_;
};

}  // namespace plat::gfx
