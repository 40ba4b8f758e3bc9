#include "platform/gfx/text_breaks.h"

#include <pango/pango.h>

#include <algorithm>
#include <stdexcept>

namespace plat::gfx {

namespace {

enum : std::uint8_t { kBreak = 1, kWhite = 2, kMandatory = 4 };

constexpr std::int32_t kNoCluster = std::numeric_limits<std::int32_t>::min();

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The advance of a line laid out on its own.
std::int64_t LineWidth(PangoLayout* layout, std::string_view line) {
  pango_layout_set_width(layout, -1);
  pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return logical.width;
}

}  // namespace

MeasuredParagraph::MeasuredParagraph(PangoLayout* layout, std::string_view text)
    : size_(text.size()) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("a text too long to lay out");
  pango_layout_set_width(layout, -1);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

  // The advance of each glyph cluster at the byte that starts it.
  std::vector<std::int32_t> cluster(text.size() + 1, kNoCluster);
  for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(l->data);
    for (GSList* r = line->runs; r != nullptr; r = r->next) {
      const auto* run = static_cast<const PangoGlyphItem*>(r->data);
      const PangoGlyphString* glyphs = run->glyphs;
      for (int k = 0; k < glyphs->num_glyphs; ++k) {
        const auto at = static_cast<std::size_t>(run->item->offset + glyphs->log_clusters[k]);
        if (at >= text.size()) continue;
        if (cluster[at] == kNoCluster) cluster[at] = 0;
        cluster[at] += glyphs->glyphs[k].geometry.width;
      }
    }
  }

  int attrCount = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &attrCount);
  std::int64_t x = 0;
  int c = 0;  // the character at byte b
  bytes_.reserve(text.size() / 2 + 1);
  x_.reserve(text.size() / 2 + 1);
  flags_.reserve(text.size() / 2 + 1);
  for (std::size_t b = 0; b <= text.size(); ++b) {
    const bool start = b == text.size() || (static_cast<unsigned char>(text[b]) & 0xC0) != 0x80;
    if (start) {
      const PangoLogAttr* a = c < attrCount ? &attrs[c] : nullptr;
      // A boundary where a line can end: a grapheme's start that no glyph
      // cluster runs across.
      if (b == text.size() || (a != nullptr && a->is_cursor_position && cluster[b] != kNoCluster) ||
          b == 0) {
        std::uint8_t f = 0;
        if (a != nullptr && a->is_line_break) f |= kBreak;
        if (a != nullptr && a->is_mandatory_break) f |= kMandatory;
        if (a != nullptr && a->is_white) f |= kWhite;
        bytes_.push_back(static_cast<std::uint32_t>(b));
        x_.push_back(x);
        flags_.push_back(f);
      }
      ++c;
    }
    if (b < text.size() && cluster[b] != kNoCluster) x += cluster[b];
  }
}

std::size_t MeasuredParagraph::StopAt(std::size_t byte) const {
  const auto it = std::upper_bound(bytes_.begin(), bytes_.end(), byte);
  return it == bytes_.begin() ? 0 : static_cast<std::size_t>(it - bytes_.begin()) - 1;
}

std::int64_t MeasuredParagraph::Width(std::size_t begin, std::size_t end) const {
  return x_[StopAt(end)] - x_[StopAt(begin)];
}

std::size_t MeasuredParagraph::FitEnd(std::size_t begin, std::int64_t width) const {
  const std::size_t s = StopAt(begin);
  std::size_t j = s;
  while (j + 1 < x_.size() && x_[j + 1] - x_[s] <= width) ++j;
  return bytes_[j];
}

std::size_t MeasuredParagraph::TrimEnd(std::size_t begin, std::size_t end) const {
  const std::size_t s = StopAt(begin);
  std::size_t e = StopAt(end);
  // The blank before boundary e is the character after boundary e - 1.
  while (e > s && (flags_[e - 1] & kWhite) != 0) --e;
  return bytes_[e];
}

std::vector<MeasuredParagraph::Line> MeasuredParagraph::Break(std::int64_t width,
                                                              std::size_t maxLines) const {
  std::vector<Line> lines;
  const std::size_t last = bytes_.size() - 1;
  std::size_t s = 0;
  while (s < last && lines.size() < maxLines) {
    // The line from boundary s: the last break opportunity whose line fits
    // without its closing blanks, else as many characters as fit. Blanks
    // may stand past the width; the first other character past it ends the
    // search.
    std::size_t best = 0, fit = s, trimmed = s;
    bool found = false;
    for (std::size_t j = s + 1; j <= last; ++j) {
      const std::int64_t w = x_[j] - x_[s];
      const bool blank = (flags_[j - 1] & kWhite) != 0;
      if (w > width && !blank) break;
      if (!blank) trimmed = j;
      if (w <= width) fit = j;
      if (j == last || (flags_[j] & (kBreak | kMandatory)) != 0) {
        if (x_[trimmed] - x_[s] <= width) {
          best = j;
          found = true;
        }
        if ((flags_[j] & kMandatory) != 0 && found && best == j) break;
      }
    }
    const std::size_t end = found ? best : std::max(fit, s + 1);
    // Blanks end a broken line and are left out of it; the last line keeps
    // its own.
    std::size_t shown = end;
    if (end < last)
      while (shown > s && (flags_[shown - 1] & kWhite) != 0) --shown;
    lines.push_back({bytes_[s], bytes_[shown]});
    s = end;
  }
  return lines;
}

std::string FitToWidth(PangoLayout* layout, std::string_view text, std::int64_t width,
                       bool AAlwaysCut) {
  const MeasuredParagraph measured(layout, text);
  return FitToWidth(layout, measured, text, 0, width, AAlwaysCut);
}

std::string FitToWidth(PangoLayout* layout, const MeasuredParagraph& measured,
                       std::string_view paragraph, std::size_t from, std::int64_t width,
                       bool AAlwaysCut) {
  if (!AAlwaysCut && measured.Width(from, paragraph.size()) <= width)
    return std::string(paragraph.substr(from));
  const std::int64_t ellipsis = LineWidth(layout, kEllipsis);
  if (ellipsis > width) {
    pango_layout_set_text(layout, "", 0);
    return {};
  }
  // Where the beginning laid out on its own comes out a little wider than
  // its part of the whole (a kerning across its end), a little less.
  std::int64_t room = width - ellipsis;
  for (int round = 0;; ++round) {
    const std::size_t end =
        measured.TrimEnd(from, measured.FitEnd(from, std::max<std::int64_t>(room, 0)));
    std::string out(paragraph.substr(from, end - from));
    out += kEllipsis;
    const std::int64_t w = LineWidth(layout, out);
    if (w <= width || end == from || round == 4) return out;
    room -= w - width;
  }
}

}  // namespace plat::gfx
