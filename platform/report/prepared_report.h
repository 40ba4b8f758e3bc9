#pragma once
// A prepared report: its pages with every object placed, its texts laid out
// in lines. Everything an output needs is here, so the PDF, the page images
// and the HTML draw the same pages with the same lines, and a prepared
// report outlives the template, the slice and the script that made it.
//
// Coordinates are report pixels (96 per inch) from the page's top-left
// corner.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/color.h"
#include "platform/report/report_text.h"

namespace plat::report {

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Center, Bottom };

struct Box {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  double Right() const { return X + Width; }
  double Bottom() const { return Y + Height; }
};

// What a placed object stands for (the HTML export names it as a class).
enum class ObjectKind : std::uint8_t {
  Memo,
  Corner,        // a corner slot of a cross view
  ColumnHeader,  // a column header cell (or the part of it on this page)
  RowHeader,     // a row header cell (or the part of it on this page)
  Data,          // a data cell
};

// One placed object: a rectangle with an optional fill and frame and its
// text in lines. The text is clipped to the rectangle less the padding.
struct PageObject {
  ObjectKind Kind = ObjectKind::Memo;
  // The memo's name; empty for cells.
  std::string Name;
  Box Bounds;
  gfx::Color Fill = gfx::clNone;   // RGB; clNone: none
  gfx::Color Frame = gfx::clNone;  // a one-pixel line on the edges
  TextFont Font;
  gfx::Color TextColor = gfx::clBlack;
  HAlign Align = HAlign::Left;
  double Padding = 0;
  std::vector<std::string> Lines;
  std::vector<double> LineWidths;
  // Offset of the first line's top from the rectangle's top, the distance
  // of consecutive lines, and of a line's baseline from its top.
  double TextTop = 0;
  double LineHeight = 0;
  double Ascent = 0;
  // A total or grand total cell.
  bool Total = false;
  // What the highlight rules of a data cell draw into it (a bar, an icon),
  // one pixel inside the rectangle, under the text; none when nothing is.
  // Left-aligned text starts Indent pixels further right, past the icon.
  std::shared_ptr<const gfx::Bitmap> Picture;
  double Indent = 0;

  // The left end of a line, by the alignment.
  double LineX(std::size_t line) const;
};

struct PreparedPage {
  double Width = 0;
  double Height = 0;
  std::vector<PageObject> Objects;
};

struct PreparedReport {
  std::vector<PreparedPage> Pages;
  // Every object's texts, page by page, for searching and tests.
  std::vector<std::string> Texts(std::size_t page) const;
};

}  // namespace plat::report
