#pragma once
// Where a paragraph breaks into lines of a width, and how much of it fits a
// width, from one measurement of the whole paragraph: time linear in its
// length. (Pango's own wrapping shapes the rest of a paragraph again at
// every line it breaks, which grows with the square of the length: a
// paragraph of 40,000 characters without a blank takes seconds.)
//
// The paragraph is laid out once as one line of a Pango layout, in the
// layout's font and context; the advance of every character comes from that
// line's glyphs, and the places a line may break from Pango's break rules.
// A line of the paragraph measured on its own may differ from its part of
// the whole by the kerning or joining across its ends: a fraction of a
// glyph.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoLayout PangoLayout;

namespace plat::gfx {

class MeasuredParagraph {
 public:
  // Lays text (well-formed UTF-8 without line breaks) out on the layout, with
  // no width; the layout keeps the text.
  MeasuredParagraph(PangoLayout* layout, std::string_view text);

  // Byte offsets into the text and advances in Pango units.
  struct Line {
    std::size_t Begin = 0;
    std::size_t End = 0;
  };

  // The advance of the whole paragraph, and of the bytes [begin, end)
  // between two character boundaries.
  std::int64_t Width() const { return Width(0, size_); }
  std::int64_t Width(std::size_t begin, std::size_t end) const;

  // The lines the paragraph breaks into at a width (> 0), at most maxLines
  // (> 0) of them: each broken after its last break opportunity (a blank,
  // a hyphen, ...) that fits, or, where one word alone is wider, after its
  // last character that fits (always after one at least). Blanks where a
  // line is broken end that line and are left out of it. The lines cover
  // the paragraph up to the last one's end; past maxLines, what follows is
  // not broken.
  std::vector<Line> Break(std::int64_t width,
                          std::size_t maxLines = std::numeric_limits<std::size_t>::max()) const;

  // The end of the longest run of whole characters from begin (a character
  // boundary) that fits into width; begin itself where not one fits.
  std::size_t FitEnd(std::size_t begin, std::int64_t width) const;

  // The end of the run [begin, end) without the blanks it ends with.
  std::size_t TrimEnd(std::size_t begin, std::size_t end) const;

 private:
  // The index of the boundary at a byte (the last one at or before it).
  std::size_t StopAt(std::size_t byte) const;

  std::size_t size_ = 0;
  // Every character boundary (a grapheme's start) in order, the end of the
  // text last: its byte, the advance before it, whether a line may break
  // there and whether the character after it is a blank.
  std::vector<std::uint32_t> bytes_;
  std::vector<std::int64_t> x_;
  std::vector<std::uint8_t> flags_;
};

// The text (well-formed UTF-8 without line breaks) as it fits into width
// (Pango units) on the layout: itself where it fits, else its longest
// beginning of whole characters that fits with "…" after it, blanks before
// the "…" left out (just "…", or nothing, where not even that fits). With
// AAlwaysCut the "…" stands even where the text fits (what it stands for
// follows elsewhere). The text is measured once; the layout is left with
// the answer's text.
std::string FitToWidth(PangoLayout* layout, std::string_view text, std::int64_t width,
                       bool AAlwaysCut = false);
// The same for the run from the boundary from to the end of a paragraph
// measured already.
std::string FitToWidth(PangoLayout* layout, const MeasuredParagraph& measured,
                       std::string_view paragraph, std::size_t from, std::int64_t width,
                       bool AAlwaysCut);

}  // namespace plat::gfx
