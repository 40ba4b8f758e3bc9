#include "platform/report/report_text.h"

#include <pango/pangocairo.h>

#include <bitset>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/gfx/font_face.h"
#include "platform/gfx/text_breaks.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8.h"

namespace plat::report {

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

// The glyphs of a font's printable ASCII characters as Pango shapes each on
// its own, and the ordered pairs of them that Pango shapes as those two
// glyphs side by side (neither kerned nor joined nor replaced).
struct SimpleGlyphs {
  static constexpr int kFirst = 0x20;
  static constexpr int kCount = 0x7F - 0x20;
  bool Usable[kCount] = {};
  unsigned Glyph[kCount] = {};
  int Advance[kCount] = {};  // Pango units
  std::bitset<kCount * kCount> Clean;

  bool PairClean(unsigned char a, unsigned char b) const {
    return Clean[static_cast<std::size_t>((a - kFirst) * kCount + (b - kFirst))];
  }
};

namespace {

// One glyph of a laid-out text with the byte of the text it stands for.
struct Shaped {
  unsigned Glyph = 0;
  int Advance = 0;
  bool Offset = false;
  PangoFont* Font = nullptr;
};

// The glyphs of a one-line layout byte by byte; false when some glyph does
// not stand for exactly one byte (a joined or split cluster).
bool ShapeBytes(PangoLayout* layout, std::size_t bytes, std::vector<Shaped>& out) {
  out.assign(bytes, {});
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  if (line == nullptr || pango_layout_get_line_count(layout) != 1) return false;
  std::size_t covered = 0;
  for (GSList* r = line->runs; r != nullptr; r = r->next) {
    const auto* run = static_cast<const PangoGlyphItem*>(r->data);
    const PangoGlyphString* glyphs = run->glyphs;
    if (run->item->length != glyphs->num_glyphs || run->item->analysis.level % 2 != 0) return false;
    for (int k = 0; k < glyphs->num_glyphs; ++k) {
      if (glyphs->log_clusters[k] != k) return false;
      const auto at = static_cast<std::size_t>(run->item->offset + k);
      if (at >= bytes) return false;
      const PangoGlyphInfo& g = glyphs->glyphs[k];
      out[at] = {g.glyph, g.geometry.width, g.geometry.x_offset != 0 || g.geometry.y_offset != 0,
                 run->item->analysis.font};
    }
    covered += static_cast<std::size_t>(glyphs->num_glyphs);
  }
  return covered == bytes;
}

// The table of the font the layout has selected.
std::unique_ptr<SimpleGlyphs> MakeSimpleGlyphs(PangoLayout* layout) {
  auto t = std::make_unique<SimpleGlyphs>();
  constexpr int n = SimpleGlyphs::kCount;
  pango_layout_set_width(layout, -1);
  PangoFont* primary = nullptr;
  std::vector<Shaped> shaped;
  for (int i = 0; i < n; ++i) {
    const char c = static_cast<char>(SimpleGlyphs::kFirst + i);
    pango_layout_set_text(layout, &c, 1);
    if (!ShapeBytes(layout, 1, shaped)) continue;
    const Shaped& g = shaped[0];
    if ((g.Glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0 || g.Glyph == PANGO_GLYPH_EMPTY || g.Offset ||
        g.Font == nullptr)
      continue;
    if (primary == nullptr) primary = g.Font;
    if (g.Font != primary) continue;
    t->Usable[i] = true;
    t->Glyph[i] = g.Glyph;
    t->Advance[i] = g.Advance;
  }
  // Whether the glyphs at a and a + 1 of a shaped text are the two
  // characters' own glyphs side by side.
  const auto side = [&](const std::string& text, std::size_t a) {
    const Shaped& x = shaped[a];
    const Shaped& y = shaped[a + 1];
    const int i = static_cast<unsigned char>(text[a]) - SimpleGlyphs::kFirst;
    const int j = static_cast<unsigned char>(text[a + 1]) - SimpleGlyphs::kFirst;
    return x.Font == primary && y.Font == primary && x.Glyph == t->Glyph[i] &&
           y.Glyph == t->Glyph[j] && x.Advance == t->Advance[i] && y.Advance == t->Advance[j] &&
           !x.Offset && !y.Offset;
  };
  // Every ordered pair once in one text, each as characters 2k and 2k + 1;
  // a pair is clean where every place it stands in is.
  std::string text;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (t->Usable[i] && t->Usable[j]) {
        text += static_cast<char>(SimpleGlyphs::kFirst + i);
        text += static_cast<char>(SimpleGlyphs::kFirst + j);
      }
  if (text.empty()) return t;
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  std::bitset<SimpleGlyphs::kCount * SimpleGlyphs::kCount> dirty;
  const auto pair = [](const std::string& s, std::size_t a) {
    return static_cast<std::size_t>((static_cast<unsigned char>(s[a]) - SimpleGlyphs::kFirst) *
                                        SimpleGlyphs::kCount +
                                    (static_cast<unsigned char>(s[a + 1]) - SimpleGlyphs::kFirst));
  };
  if (ShapeBytes(layout, text.size(), shaped)) {
    for (std::size_t a = 0; a + 1 < text.size(); ++a)
      if (!side(text, a)) dirty.set(pair(text, a));
    for (std::size_t a = 0; a + 1 < text.size(); a += 2)
      if (!dirty[pair(text, a)]) t->Clean.set(pair(text, a));
    return t;
  }
  // Some pair joins its glyphs: each pair on its own.
  for (std::size_t a = 0; a + 1 < text.size(); a += 2) {
    pango_layout_set_text(layout, text.data() + a, 2);
    if (ShapeBytes(layout, 2, shaped) && side(text.substr(a, 2), 0)) t->Clean.set(pair(text, a));
  }
  return t;
}

// The tables of the fonts reports use, made once per process; a font whose
// table could not be made has none. Bounded: past it, texts go through Pango.
constexpr std::size_t kMaxPlainFonts = 64;
std::mutex gPlainMutex;
std::vector<std::pair<TextFont, std::unique_ptr<const SimpleGlyphs>>>& PlainTables() {
  static std::vector<std::pair<TextFont, std::unique_ptr<const SimpleGlyphs>>> tables;
  return tables;
}

}  // namespace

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
}

TextEngine::~TextEngine() {
  for (const PlainFont& p : plain_)
    if (p.Face != nullptr) g_object_unref(p.Face);
  g_object_unref(layout_);
  g_object_unref(context_);
}

const TextEngine::PlainFont& TextEngine::Plain(const TextFont& font) {
  for (const PlainFont& p : plain_)
    if (p.Font == font) return p;
  PlainFont p{font, nullptr, nullptr};
  {
    std::lock_guard<std::mutex> lock(gPlainMutex);
    for (const auto& [f, table] : PlainTables())
      if (f == font) p.Glyphs = table.get();
  }
  if (p.Glyphs == nullptr) {
    Select(font);
    std::unique_ptr<const SimpleGlyphs> made = MakeSimpleGlyphs(layout_);
    std::lock_guard<std::mutex> lock(gPlainMutex);
    auto& tables = PlainTables();
    for (const auto& [f, table] : tables)
      if (f == font) p.Glyphs = table.get();
    if (p.Glyphs == nullptr && tables.size() < kMaxPlainFonts) {
      p.Glyphs = made.get();
      tables.emplace_back(font, std::move(made));
    }
  }
  if (p.Glyphs != nullptr && cr_ != nullptr) {
    // This engine's font of the glyphs: the one its layout gives the first
    // character of the table, when it draws that character's glyph.
    for (int i = 0; i < SimpleGlyphs::kCount; ++i) {
      if (!p.Glyphs->Usable[i]) continue;
      Select(font);
      const char c = static_cast<char>(SimpleGlyphs::kFirst + i);
      SetText(std::string_view(&c, 1));
      std::vector<Shaped> shaped;
      if (ShapeBytes(layout_, 1, shaped) && shaped[0].Glyph == p.Glyphs->Glyph[i] &&
          shaped[0].Advance == p.Glyphs->Advance[i] && shaped[0].Font != nullptr &&
          PANGO_IS_CAIRO_FONT(shaped[0].Font))
        p.Face = PANGO_FONT(g_object_ref(shaped[0].Font));
      break;
    }
  }
  plain_.push_back(p);
  return plain_.back();
}

bool TextEngine::PlainWidth(const PlainFont& plain, std::string_view line, long& width) const {
  const SimpleGlyphs* t = plain.Glyphs;
  if (t == nullptr || line.empty()) return false;
  long sum = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < SimpleGlyphs::kFirst || c >= SimpleGlyphs::kFirst + SimpleGlyphs::kCount ||
        !t->Usable[c - SimpleGlyphs::kFirst])
      return false;
    if (i > 0 && !t->PairClean(static_cast<unsigned char>(line[i - 1]), c)) return false;
    sum += t->Advance[c - SimpleGlyphs::kFirst];
  }
  width = sum;
  return true;
}

cairo_scaled_font_t* TextEngine::PlainGlyphs(const TextFont& font, std::string_view line, double x,
                                             double baseline, std::vector<PlacedGlyph>& out) {
  if (cr_ == nullptr) return nullptr;
  const PlainFont& plain = Plain(font);
  long width = 0;
  if (plain.Face == nullptr || !PlainWidth(plain, line, width)) return nullptr;
  long at = 0;
  for (const char ch : line) {
    const int i = static_cast<unsigned char>(ch) - SimpleGlyphs::kFirst;
    out.push_back({plain.Glyphs->Glyph[i], x + static_cast<double>(at) / PANGO_SCALE, baseline});
    at += plain.Glyphs->Advance[i];
  }
  return pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(plain.Face));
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

void TextEngine::SetText(std::string_view text) {
  pango_layout_set_width(layout_, -1);
  pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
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
  long plain = 0;
  if (PlainWidth(Plain(font), line, plain)) return static_cast<double>(plain) / PANGO_SCALE;
  Select(font);
  SetText(line);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

namespace {

// Report pixels in Pango units, rounded down: a run measured within them is
// never wider than the pixels.
std::int64_t Units(double pixels) {
  return static_cast<std::int64_t>(std::floor(pixels * PANGO_SCALE));
}

}  // namespace

std::vector<std::string> TextEngine::Lines(const TextFont& font, std::string_view text,
                                           double width, std::size_t maxLines) {
  std::vector<std::string> lines;
  if (maxLines == 0) return lines;
  Select(font);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view paragraph = text.substr(start, end - start);
    // The last line's start in the paragraph, and where the lines end.
    std::size_t from = 0, shown = paragraph.size();
    std::optional<gfx::MeasuredParagraph> measured;
    long plain = 0;
    if (paragraph.empty() || width <= 0 ||
        (PlainWidth(Plain(font), paragraph, plain) &&
         static_cast<double>(plain) / PANGO_SCALE <= width)) {
      lines.emplace_back(paragraph);
    } else {
      measured.emplace(layout_, paragraph);
      for (const gfx::MeasuredParagraph::Line& part :
           measured->Break(std::max<std::int64_t>(Units(width), 1), maxLines - lines.size())) {
        lines.emplace_back(paragraph.substr(part.Begin, part.End - part.Begin));
        from = part.Begin;
        shown = part.End;
      }
    }
    if (lines.size() >= maxLines) {
      // Where the text goes on, the last line shows as much of itself as
      // fits with "…" after it.
      if (width > 0 && text.find_first_not_of(" \r\n", start + shown) != std::string_view::npos) {
        if (!measured) measured.emplace(layout_, paragraph);
        lines.back() = gfx::FitToWidth(layout_, *measured, paragraph, from, Units(width), true);
      }
      break;
    }
    if (end >= text.size()) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string TextEngine::Fit(const TextFont& font, std::string_view line, double width,
                            double* advance) {
  long plain = 0;
  if (line.empty() ||
      (PlainWidth(Plain(font), line, plain) && static_cast<double>(plain) / PANGO_SCALE <= width)) {
    if (advance != nullptr) *advance = static_cast<double>(plain) / PANGO_SCALE;
    return std::string(line);
  }
  Select(font);
  std::string fitted = gfx::FitToWidth(layout_, line, Units(width));
  if (advance != nullptr) *advance = Width(font, fitted);
  return fitted;
}

void TextEngine::Draw(const TextFont& font, std::string_view line, double x, double baseline) {
  if (cr_ == nullptr || line.empty()) return;
  std::vector<PlacedGlyph> glyphs;
  if (cairo_scaled_font_t* face = PlainGlyphs(font, line, x, baseline, glyphs)) {
    ShowPlainGlyphs(cr_, face, line, glyphs);
    return;
  }
  Select(font);
  SetText(line);
  const double top =
      baseline - static_cast<double>(pango_layout_get_baseline(layout_)) / PANGO_SCALE;
  cairo_move_to(cr_, x, top);
  pango_cairo_show_layout(cr_, layout_);
}

void ShowPlainGlyphs(cairo_t* cr, cairo_scaled_font_t* face, std::string_view text,
                     const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  std::vector<cairo_glyph_t> out(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    out[i] = {glyphs[i].Index, glyphs[i].X, glyphs[i].Y};
  cairo_set_scaled_font(cr, face);
  // With the text, as Pango shows it, where the surface keeps it (PDF).
  if (text.size() == glyphs.size() && cairo_surface_has_show_text_glyphs(cairo_get_target(cr))) {
    std::vector<cairo_text_cluster_t> clusters(glyphs.size(), cairo_text_cluster_t{1, 1});
    cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), out.data(),
                           static_cast<int>(out.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
  } else {
    cairo_show_glyphs(cr, out.data(), static_cast<int>(out.size()));
  }
}

}  // namespace detail

}  // namespace plat::report
