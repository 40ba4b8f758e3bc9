#pragma once
// Labels of a chart through Pango on a cairo context: one font (the
// program's sans-serif face at a pixel size), measured and drawn in whole
// pixels, optionally cut to a width with an ellipsis, optionally turned a
// quarter to read upwards. Ill-formed UTF-8 shows as replacement marks.

#include <string_view>

#include "platform/gfx/color.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace plat::chart::detail {

enum class Anchor : std::uint8_t { Start, Middle, End };

struct TextSize {
  int Width = 0;
  int Height = 0;
};

class ChartText {
 public:
  ChartText(cairo_t* cr, int pixelSize);
  ~ChartText();
  ChartText(const ChartText&) = delete;
  ChartText& operator=(const ChartText&) = delete;

  // The height of one line of text.
  int LineHeight() const { return line_height_; }
  // The size of the text on one line, cut to maxWidth (no limit when < 0).
  TextSize Measure(std::string_view text, int maxWidth = -1);
  // Draws the text so that its box's anchor points lie at x (horizontally)
  // and y (vertically). Upright text turned a quarter anticlockwise, with
  // the anchors taken along and across the turned line.
  void Draw(double x, double y, std::string_view text, Anchor horz, Anchor vert, gfx::Color color,
            int maxWidth = -1, bool upright = false);

 private:
  void Set(std::string_view text, int maxWidth);

  cairo_t* cr_;
  PangoLayout* layout_;
  int line_height_ = 0;
};

}  // namespace plat::chart::detail
