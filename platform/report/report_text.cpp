#include "platform/report/report_text.h"

#include <pango/pangocairo.h>

#include "platform/gfx/font_face.h"
#include "platform/locale/utf8_scan.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/text.h"

namespace plat::report {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace

std::string FamilyFor(std::string_view name) {
  if (name.empty() || plat::SameTextAscii(name, "Tahoma")) return "DejaVu Sans";
  if (plat::SameTextAscii(name, "Arial Narrow")) return "Liberation Sans Narrow";
  return std::string(name);
}

TextFont TextFontOf(const gfx::Font& font) {
  TextFont out;
  out.Family = FamilyFor(font.Name());
  // The em size of the face that draws the name (the mapped one).
  gfx::Font mapped = font;
  mapped.SetName(out.Family);
  out.Size = gfx::detail::FontPixelSize(mapped);
  out.Bold = (font.Style() & gfx::fsBold) != 0;
  out.Italic = (font.Style() & gfx::fsItalic) != 0;
  return out;
}

std::string PrintableText(std::string_view text) {
  const std::string formed = plat::WellFormedUtf8(text);
  std::string out;
  out.reserve(formed.size());
  const std::string_view mark = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < formed.size(); ++i) {
    const auto b = static_cast<unsigned char>(formed[i]);
    const auto next = i + 1 < formed.size() ? static_cast<unsigned char>(formed[i + 1]) : 0;
    if (b == '\t') {
      out += ' ';
    } else if ((b < 0x20 && b != '\n' && b != '\r') || b == 0x7F) {
      out += mark;
    } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // A C1 control character.
      out += mark;
      ++i;
    } else if (b == 0xEF && next == 0xBF && i + 2 < formed.size() &&
               (formed[i + 2] == '\xBE' || formed[i + 2] == '\xBF')) {
      // U+FFFE and U+FFFF, which no document may carry.
      out += mark;
      i += 2;
    } else {
      out += formed[i];
    }
  }
  return out;
}

namespace detail {

TextEngine::TextEngine()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
  Init();
}

TextEngine::TextEngine(cairo_t* cr) : cr_(cr), context_(pango_cairo_create_context(cr)) {
  Init();
}

void TextEngine::Init() {
  // Unhinted metrics and unrounded positions: widths do not depend on the
  // scale a page is drawn at.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
  layout_ = pango_layout_new(context_);
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
}

TextEngine::~TextEngine() {
  g_object_unref(layout_);
  g_object_unref(context_);
}

void TextEngine::Select(const TextFont& font) {
  if (selected_ && font == font_) return;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.Family.c_str());
  pango_font_description_set_absolute_size(d, font.Size * PANGO_SCALE);
  pango_font_description_set_weight(d, font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout_, d);
  pango_font_description_free(d);
  font_ = font;
  selected_ = true;
}

void TextEngine::SetText(std::string_view text, double width) {
  pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
  pango_layout_set_width(layout_, width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1);
}

TextEngine::Metrics TextEngine::FontMetrics(const TextFont& font) {
  for (const auto& [f, m] : metrics_)
    if (f == font) return m;
  Select(font);
  PangoFontMetrics* pm =
      pango_context_get_metrics(context_, pango_layout_get_font_description(layout_), nullptr);
  Metrics m;
  m.Ascent = static_cast<double>(pango_font_metrics_get_ascent(pm)) / PANGO_SCALE;
  m.Descent = static_cast<double>(pango_font_metrics_get_descent(pm)) / PANGO_SCALE;
  pango_font_metrics_unref(pm);
  metrics_.emplace_back(font, m);
  return m;
}

double TextEngine::Width(const TextFont& font, std::string_view line) {
  if (line.empty()) return 0;
  Select(font);
  SetText(line, -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

std::vector<std::string> TextEngine::Lines(const TextFont& font, std::string_view text,
                                           double width) {
  std::vector<std::string> lines;
  Select(font);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view paragraph = text.substr(start, end - start);
    if (paragraph.empty() || width <= 0) {
      lines.emplace_back(paragraph);
    } else {
      SetText(paragraph, width);
      for (GSList* l = pango_layout_get_lines_readonly(layout_); l != nullptr; l = l->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(l->data);
        std::string_view part = paragraph.substr(static_cast<std::size_t>(line->start_index),
                                                 static_cast<std::size_t>(line->length));
        if (l->next != nullptr)
          while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        lines.emplace_back(part);
      }
    }
    if (end >= text.size()) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string TextEngine::Fit(const TextFont& font, std::string_view line, double width,
                            double* advance) {
  const double whole = Width(font, line);
  if (whole <= width) {
    if (advance != nullptr) *advance = whole;
    return std::string(line);
  }
  const auto with = [&](std::size_t n) {
    std::string_view head = line.substr(0, plat::utf8::PrefixBytes(line, n));
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    return std::string(head) + std::string(kEllipsis);
  };
  // The longest beginning (in characters) that fits with the ellipsis.
  std::size_t lo = 0, hi = plat::utf8::Length(line);
  double fitted = Width(font, kEllipsis);
  if (fitted > width) {
    if (advance != nullptr) *advance = 0;
    return {};
  }
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    const double w = Width(font, with(mid));
    if (w <= width) {
      lo = mid;
      fitted = w;
    } else {
      hi = mid - 1;
    }
  }
  if (advance != nullptr) *advance = fitted;
  return with(lo);
}

void TextEngine::Draw(const TextFont& font, std::string_view line, double x, double baseline) {
  if (cr_ == nullptr || line.empty()) return;
  Select(font);
  SetText(line, -1);
  const double top =
      baseline - static_cast<double>(pango_layout_get_baseline(layout_)) / PANGO_SCALE;
  cairo_move_to(cr_, x, top);
  pango_cairo_show_layout(cr_, layout_);
}

}  // namespace detail

}  // namespace plat::report
