#pragma once
// Labels of a chart through Pango on a cairo context: one font (the
// program's sans-serif face at a pixel size), measured and drawn in whole
// pixels, optionally cut to a width with an ellipsis, optionally turned a
// quarter to read upwards, or wrapped into lines of a width. Ill-formed
// UTF-8 shows as replacement marks. A text is placed by its own box, so a
// right-to-left text given a width stands at its anchor as any other does,
// not at the far side of the width.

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
  // The text wrapped into lines of width (between words where it can), each
  // line centred, at most maxLines of them, the last cut with an ellipsis
  // when the text needs more.
  TextSize MeasureWrapped(std::string_view text, int width, int maxLines);
  void DrawWrapped(double x, double y, std::string_view text, Anchor horz, Anchor vert,
                   gfx::Color color, int width, int maxLines);

 private:
  // The box of a laid-out text in pixels, from the layout's origin: its
  // left lies inside the width where the text stands at the width's right
  // or in its middle.
  struct Box {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
  };
  // Lays the text out: cut to maxWidth on one line, or wrapped into at most
  // `lines` lines of it when lines > 1.
  Box Set(std::string_view text, int maxWidth, int lines = 1);
  // Shows the text laid out last with its box's anchor points at x and y.
  void Show(const Box& box, double x, double y, Anchor horz, Anchor vert, gfx::Color color,
            bool upright);

  cairo_t* cr_;
  PangoLayout* layout_;
  int line_height_ = 0;
};

}  // namespace plat::chart::detail
