// Drawing a prepared page. Memos are drawn one by one in their order (they
// may lie over each other). The cells of a cross view never overlap, so a
// run of them is drawn in four passes, each with few drawing calls however
// many cells there are: the fills (cells of one colour side by side as one
// rectangle), the pictures of the highlight rules, the texts (the plain
// lines of each font and colour in one call; a line that would leave its
// cell is drawn clipped to it), and the frames as the lines of the grid
// they make. What a page shows is what drawing the cells one by one would
// show; a PDF of a long grid is written many times faster.

#include "platform/report/page_render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/rtl/error.h"

namespace plat::report {

namespace {

void SetColor(cairo_t* cr, gfx::Color c) {
  cairo_set_source_rgb(cr, gfx::GetRValue(c) / 255.0, gfx::GetGValue(c) / 255.0,
                       gfx::GetBValue(c) / 255.0);
}

double Baseline(const PageObject& o, std::size_t line) {
  return o.Bounds.Y + o.TextTop + static_cast<double>(line) * o.LineHeight + o.Ascent;
}

void DrawPicture(cairo_t* cr, const PageObject& o) {
  const Box& b = o.Bounds;
  cairo_save(cr);
  cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
  cairo_clip(cr);
  // On whole device pixels, so that the picture is not resampled.
  double x = b.X + 1, y = b.Y + 1;
  cairo_user_to_device(cr, &x, &y);
  x = std::round(x);
  y = std::round(y);
  cairo_device_to_user(cr, &x, &y);
  cairo_set_source_surface(cr, o.Picture->Surface(), x, y);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The lines of an object's text clipped to its rectangle.
void DrawClippedText(cairo_t* cr, detail::TextEngine& text, const PageObject& o) {
  const Box& b = o.Bounds;
  cairo_save(cr);
  cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
  cairo_clip(cr);
  SetColor(cr, o.TextColor);
  for (std::size_t i = 0; i < o.Lines.size(); ++i)
    text.Draw(o.Font, o.Lines[i], o.LineX(i), Baseline(o, i));
  cairo_restore(cr);
}

void DrawFrame(cairo_t* cr, const PageObject& o) {
  // On the edges, so that neighbouring cells share one line.
  const Box& b = o.Bounds;
  SetColor(cr, o.Frame);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
  cairo_stroke(cr);
}

void DrawMemo(cairo_t* cr, detail::TextEngine& text, const PageObject& o) {
  const Box& b = o.Bounds;
  if (o.Fill != gfx::clNone) {
    SetColor(cr, o.Fill);
    cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
    cairo_fill(cr);
  }
  if (o.Picture != nullptr) DrawPicture(cr, o);
  if (!o.Lines.empty()) DrawClippedText(cr, text, o);
  if (o.Frame != gfx::clNone) DrawFrame(cr, o);
}

// Every line of the text inside the rectangle, so that no clip is needed.
bool TextInside(const PageObject& o) {
  constexpr double eps = 1e-6;
  const Box& b = o.Bounds;
  if (o.TextTop < -eps ||
      o.TextTop + static_cast<double>(o.Lines.size()) * o.LineHeight > b.Height + eps)
    return false;
  for (std::size_t i = 0; i < o.Lines.size(); ++i) {
    const double x = o.LineX(i);
    const double w = i < o.LineWidths.size() ? o.LineWidths[i] : 0;
    if (x < b.X - eps || x + w > b.Right() + eps) return false;
  }
  return true;
}

// Coordinates that differ by less than this are the same edge.
constexpr double kSame = 1e-6;

// Rectangles of one colour: those side by side in one row of equal height
// become one, then those of equal width stacked in one column.
std::vector<Box> MergeBoxes(std::vector<Box> boxes) {
  const auto near = [](double a, double b) { return std::abs(a - b) < kSame; };
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
    return std::tie(a.Y, a.Height, a.X) < std::tie(b.Y, b.Height, b.X);
  });
  std::vector<Box> rows;
  for (const Box& b : boxes) {
    if (!rows.empty()) {
      Box& last = rows.back();
      if (near(last.Y, b.Y) && near(last.Height, b.Height) && near(last.Right(), b.X)) {
        last.Width = b.Right() - last.X;
        continue;
      }
    }
    rows.push_back(b);
  }
  std::sort(rows.begin(), rows.end(), [](const Box& a, const Box& b) {
    return std::tie(a.X, a.Width, a.Y) < std::tie(b.X, b.Width, b.Y);
  });
  std::vector<Box> out;
  for (const Box& b : rows) {
    if (!out.empty()) {
      Box& last = out.back();
      if (near(last.X, b.X) && near(last.Width, b.Width) && near(last.Bottom(), b.Y)) {
        last.Height = b.Bottom() - last.Y;
        continue;
      }
    }
    out.push_back(b);
  }
  return out;
}

// An edge of a cell: at Along = a fixed coordinate, from From to To.
struct Edge {
  double Along, From, To;
};

// Edges on one line that meet or overlap become one.
std::vector<Edge> MergeEdges(std::vector<Edge> edges) {
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return std::tie(a.Along, a.From) < std::tie(b.Along, b.From);
  });
  std::vector<Edge> out;
  for (const Edge& e : edges) {
    if (!out.empty()) {
      Edge& last = out.back();
      if (std::abs(last.Along - e.Along) < kSame && e.From <= last.To + kSame) {
        last.To = std::max(last.To, e.To);
        continue;
      }
    }
    out.push_back(e);
  }
  return out;
}

// A run of cells that do not overlap.
void DrawCells(cairo_t* cr, detail::TextEngine& text, const PageObject* first,
               const PageObject* last) {
  std::map<gfx::Color, std::vector<Box>> fills;
  struct Lines {
    std::vector<Edge> Across, Down;
  };
  std::map<gfx::Color, Lines> frames;
  for (const PageObject* o = first; o != last; ++o) {
    const Box& b = o->Bounds;
    if (o->Fill != gfx::clNone) fills[o->Fill].push_back(b);
    if (o->Frame != gfx::clNone) {
      Lines& l = frames[o->Frame];
      l.Across.push_back({b.Y, b.X, b.Right()});
      l.Across.push_back({b.Bottom(), b.X, b.Right()});
      l.Down.push_back({b.X, b.Y, b.Bottom()});
      l.Down.push_back({b.Right(), b.Y, b.Bottom()});
    }
  }
  for (auto& [color, boxes] : fills) {
    SetColor(cr, color);
    for (const Box& b : MergeBoxes(std::move(boxes)))
      cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
    cairo_fill(cr);
  }
  for (const PageObject* o = first; o != last; ++o)
    if (o->Picture != nullptr) DrawPicture(cr, *o);

  // The plain lines by font and colour, with their text; the others at once.
  struct Glyphs {
    std::string Text;
    std::vector<detail::PlacedGlyph> Placed;
  };
  std::map<std::pair<cairo_scaled_font_t*, gfx::Color>, Glyphs> plain;
  for (const PageObject* o = first; o != last; ++o) {
    if (o->Lines.empty()) continue;
    if (!TextInside(*o)) {
      DrawClippedText(cr, text, *o);
      continue;
    }
    for (std::size_t i = 0; i < o->Lines.size(); ++i) {
      const std::string& line = o->Lines[i];
      if (line.empty()) continue;
      std::vector<detail::PlacedGlyph> placed;
      cairo_scaled_font_t* face =
          text.PlainGlyphs(o->Font, line, o->LineX(i), Baseline(*o, i), placed);
      if (face == nullptr) {
        SetColor(cr, o->TextColor);
        text.Draw(o->Font, line, o->LineX(i), Baseline(*o, i));
        continue;
      }
      Glyphs& g = plain[{face, o->TextColor}];
      g.Text += line;
      g.Placed.insert(g.Placed.end(), placed.begin(), placed.end());
    }
  }
  for (const auto& [key, g] : plain) {
    SetColor(cr, key.second);
    detail::ShowPlainGlyphs(cr, key.first, g.Text, g.Placed);
  }

  // One-pixel lines on the cells' edges; square ends fill the corners as
  // the frame of a rectangle does.
  cairo_save(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  for (auto& [color, lines] : frames) {
    SetColor(cr, color);
    for (const Edge& e : MergeEdges(std::move(lines.Across))) {
      cairo_move_to(cr, e.From, e.Along);
      cairo_line_to(cr, e.To, e.Along);
    }
    for (const Edge& e : MergeEdges(std::move(lines.Down))) {
      cairo_move_to(cr, e.Along, e.From);
      cairo_line_to(cr, e.Along, e.To);
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace

void DrawPage(const PreparedPage& page, cairo_t* cr) {
  cairo_save(cr);
  detail::TextEngine text(cr);
  const std::vector<PageObject>& objects = page.Objects;
  for (std::size_t i = 0; i < objects.size();) {
    if (objects[i].Kind == ObjectKind::Memo) {
      DrawMemo(cr, text, objects[i]);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < objects.size() && objects[end].Kind != ObjectKind::Memo) ++end;
    DrawCells(cr, text, objects.data() + i, objects.data() + end);
    i = end;
  }
  cairo_restore(cr);
}

gfx::Bitmap PageImage(const PreparedReport& report, std::size_t page, double zoom) {
  if (page >= report.Pages.size())
    throw plat::Error("Page " + std::to_string(page + 1) + " is not in the report");
  const PreparedPage& p = report.Pages[page];
  // A Letter page is 816 by 1056 pixels, give or take a rounding error.
  const double w = std::ceil(p.Width * zoom - 1e-6), h = std::ceil(p.Height * zoom - 1e-6);
  if (!(zoom > 0) || w > gfx::Bitmap::kMaxSide || h > gfx::Bitmap::kMaxSide)
    throw plat::Error("Invalid zoom for a page image");
  gfx::Bitmap image(static_cast<int>(w), static_cast<int>(h), gfx::clWhite);
  cairo_t* cr = cairo_create(image.Surface());
  cairo_scale(cr, zoom, zoom);
  DrawPage(p, cr);
  cairo_destroy(cr);
  return image;
}

}  // namespace plat::report
