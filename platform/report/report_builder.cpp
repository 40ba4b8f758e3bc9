// Bands laid out and placed page by page.

#include "platform/report/report_builder.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/color.h"
#include "platform/rtl/call_limits.h"

namespace plat::report::detail {

namespace {

constexpr double kMemoPadding = 2;

// clNone marks a missing fill and must come through unconverted.
gfx::Color Rgb(gfx::Color c) {
  return c == gfx::clNone ? c : gfx::ColorToRGB(c);
}

const CrossView* CrossOf(const Band& band) {
  for (const auto& object : band.Objects)
    if (const auto* cross = dynamic_cast<const CrossView*>(object.get())) return cross;
  return nullptr;
}

// The lines that fit into a height, where text is laid out from the top.
void FinishText(PageObject& o, double height, bool grow, VAlign align) {
  o.Bounds.Height = height;
  // A memo that grows already has the height for its lines. For the others, 40 pixels with padding
  // 2 and lines of 15 leave room for 36 / 15, so 2 lines; one line stays however low the memo is.
  // The 1e-6 keeps rounding from losing a line that fits exactly.
  if (!grow && o.LineHeight > 0) {
    const double room = height - 2 * o.Padding;
    const auto fit =
        static_cast<std::size_t>(std::max(1.0, std::floor(room / o.LineHeight + 1e-6)));
    if (o.Lines.size() > fit) {
      o.Lines.resize(fit);
      o.LineWidths.resize(fit);
    }
  }
  const double block = static_cast<double>(o.Lines.size()) * o.LineHeight;
  switch (align) {
    case VAlign::Top:
      o.TextTop = o.Padding;
      break;
    case VAlign::Center:
      // A block taller than the memo starts at its top edge, not above it.
      o.TextTop = std::max(0.0, (height - block) / 2);
      break;
    case VAlign::Bottom:
      o.TextTop = std::max(0.0, height - o.Padding - block);
      break;
  }
}

}  // namespace

Builder::Builder(const Report& report) : report_(report), script_(report) {
  const PageSettings& p = report.Page();
  pageWidth_ = p.WidthMm * kPixelsPerMm;
  pageHeight_ = p.HeightMm * kPixelsPerMm;
  left_ = p.LeftMm * kPixelsPerMm;
  top_ = p.TopMm * kPixelsPerMm;
  width_ = pageWidth_ - left_ - p.RightMm * kPixelsPerMm;
  bottom_ = pageHeight_ - p.BottomMm * kPixelsPerMm;
  // Written as a negated condition so that NaN sizes, which fail every comparison, are refused
  // too.
  if (!(left_ >= 0 && top_ >= 0 && width_ >= 1 && bottom_ - top_ >= 1) || pageWidth_ > 1e5 ||
      pageHeight_ > 1e5)
    throw ReportError("Invalid page format");
  for (const auto& band : report.Bands())
    if (band->Kind == BandKind::PageFooter) footers_.push_back(band.get());
}

// The first NewPage must come before any band, as it sets the position and the limit that
// PrintBand works with. The bands are walked once per kind, so the kind decides the order before
// the order of adding does. A record count of 0 or less prints nothing, and the closing FinishPage
// places the last page's footer.
PreparedReport Builder::Run() {
  NewPage();
  for (const BandKind kind : {BandKind::ReportTitle, BandKind::Header}) {
    for (const auto& band : report_.Bands())
      if (band->Kind == kind) PrintBand(*band);
  }
  for (const auto& band : report_.Bands())
    if (band->Kind == BandKind::MasterData)
      for (std::int32_t record = 0; record < band->RecordCount; ++record) PrintBand(*band);
  for (const auto& band : report_.Bands())
    if (band->Kind == BandKind::ReportSummary) PrintBand(*band);
  FinishPage();
  return std::move(out_);
}

// One pass from left to right; inserted values go straight to the output and are not searched for
// brackets. On page 3 "[a b] [Page#]" becomes "[a b] 3". From a bracket that is not closed, the
// rest is copied as it is.
std::string Builder::Expand(const Memo& memo, const std::string& text) const {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('[', i);
    const std::size_t close = open == std::string::npos ? open : text.find(']', open + 1);
    if (close == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, open - i);
    const std::string inner = text.substr(open + 1, close - open - 1);
    if (inner == "Page#") {
      out += std::to_string(pageNo_);
    } else if (IsIdentifier(inner)) {
      if (!script_.HasVariable(inner))
        throw ReportError("Unknown variable [" + inner + "] in " +
                          (memo.Name.empty() ? std::string("a memo") : memo.Name));
      out += script_.VariableText(inner);
    } else {
      // Not a name: the bracket is text.
      out += '[';
      // Steps past the bracket alone, so a name further inside is still found: "[[x]" gives "["
      // and the value of x.
      i = open + 1;
      continue;
    }
    i = close + 1;
  }
  return out;
}

// Sets the text, its lines and the width; Layout adds the position, and FinishText the height and
// TextTop. Expansion reads pageNo_, so the result holds for the current page.
PageObject Builder::LayoutMemo(const Memo& memo, double width) {
  PageObject o;
  o.Kind = ObjectKind::Memo;
  o.Name = memo.Name;
  const std::string text = PrintableText(script_.BeforePrint(memo, Expand(memo, memo.Text)));
  o.Font = TextFontOf(memo.Font);
  o.TextColor = Rgb(memo.Font.GetColor());
  o.Fill = Rgb(memo.Fill);
  o.Align = memo.HorzAlign;
  o.Padding = kMemoPadding;
  const TextEngine::Metrics metrics = text_.FontMetrics(o.Font);
  o.LineHeight = metrics.LineHeight();
  o.Ascent = metrics.Ascent;
  // At least 1, because a width of 0 asks the text engine for unbroken lines.
  const double inner = std::max(1.0, width - 2 * o.Padding);
  if (memo.FitWidth) {
    o.Lines = text_.Lines(o.Font, text, 0);
  } else {
    o.Lines = text_.Lines(o.Font, text, memo.WordWrap ? inner : 0);
    if (!memo.WordWrap)
      for (std::string& line : o.Lines) line = text_.Fit(o.Font, line, inner);
  }
  double widest = 0;
  for (const std::string& line : o.Lines) {
    o.LineWidths.push_back(text_.Width(o.Font, line));
    widest = std::max(widest, o.LineWidths.back());
  }
  // Rounded up to whole pixels: a widest line of 50.3 with padding 2 on both sides gives 55.
  o.Bounds.Width = memo.FitWidth ? std::ceil(widest + 2 * o.Padding) : width;
  return o;
}

// Works in band coordinates, in two passes: the first heights decide how high the band is, and
// that height then places what hangs from its foot or fills its middle. Cross views are skipped
// here and placed by PrintBand.
Builder::LaidOut Builder::Layout(const Band& band) {
  struct Item {
    const Memo* Source;
    PageObject Object;
    double Height;
  };
  std::vector<Item> items;
  double designTop = 0, designBottom = 0;
  for (const auto& object : band.Objects) {
    const auto* memo = dynamic_cast<const Memo*>(object.get());
    if (memo == nullptr) continue;
    const bool full = memo->Align == ObjectAlign::Top || memo->Align == ObjectAlign::Bottom ||
                      memo->Align == ObjectAlign::Client;
    PageObject o = LayoutMemo(*memo, full ? width_ : std::max(0.0, memo->Width));
    switch (memo->Align) {
      case ObjectAlign::Right:
        // Uses the laid-out width, so a memo fitted to its text still ends at the right margin.
        o.Bounds.X = width_ - o.Bounds.Width;
        break;
      case ObjectAlign::None:
        o.Bounds.X = memo->Left;
        break;
      default:
        o.Bounds.X = 0;
        break;
    }
    if (memo->Align == ObjectAlign::Top) designTop += memo->Height;
    if (memo->Align == ObjectAlign::Bottom) designBottom += memo->Height;
    items.push_back({memo, std::move(o), std::max(0.0, memo->Height)});
  }

  // Heights: designed, grown to the lines; then the band around them.
  double topSum = 0, bottomSum = 0, middle = 0, below = 0;
  for (Item& item : items) {
    // The designed heights count here, not the grown ones: what fills the middle starts from the
    // template's space and may grow from there.
    if (item.Source->Align == ObjectAlign::Client)
      item.Height = std::max(0.0, band.Height - designTop - designBottom);
    if (item.Source->Grow) {
      const double need = static_cast<double>(item.Object.Lines.size()) * item.Object.LineHeight +
                          2 * item.Object.Padding;
      item.Height = std::max(item.Height, need);
    }
    switch (item.Source->Align) {
      case ObjectAlign::Top:
        topSum += item.Height;
        break;
      case ObjectAlign::Bottom:
        bottomSum += item.Height;
        break;
      // In a band 20 high, a memo at Top 2 that grows from 16 to 46 moves the foot down by 30, to
      // 50, though the memo itself ends at 48.
      case ObjectAlign::None:
        // What grows pushes the band's foot down by as much.
        below = std::max({below, item.Source->Top + item.Height,
                          band.Height + std::max(0.0, item.Height - item.Source->Height)});
        break;
      default:
        middle = std::max(middle, item.Height);
        break;
    }
  }
  LaidOut out;
  out.Height = std::max({std::max(0.0, band.Height), topSum + middle + bottomSum, below});

  // Top memos stack downwards in the order they were added, Bottom memos upwards from the foot, so
  // the first Bottom memo is the lowest.
  double yTop = 0, yBottom = out.Height;
  for (Item& item : items) {
    PageObject& o = item.Object;
    double height = item.Height;
    switch (item.Source->Align) {
      case ObjectAlign::Top:
        o.Bounds.Y = yTop;
        yTop += height;
        break;
      case ObjectAlign::Bottom:
        yBottom -= height;
        o.Bounds.Y = yBottom;
        break;
      case ObjectAlign::None:
        o.Bounds.Y = item.Source->Top;
        break;
      default:
        o.Bounds.Y = topSum;
        // Left, Right and Client memos stretch over all that the edge memos leave of the final
        // band height.
        height = std::max(height, out.Height - topSum - bottomSum);
        break;
    }
    // Comes after the height is final, since centred and bottom text is placed by it.
    FinishText(o, height, item.Source->Grow, item.Source->VertAlign);
    out.Objects.push_back(std::move(o));
  }
  return out;
}

void Builder::PrintBand(const Band& band) {
  // A chain of child bands longer than the report's bands is a loop.
  std::size_t depth = 0;
  for (const Band* b = &band; b != nullptr; b = b->ChildBand) {
    if (++depth > report_.Bands().size()) throw ReportError("The child bands form a loop");
    const CrossView* cross = CrossOf(*b);
    LaidOut laid = Layout(*b);
    if (cross == nullptr) {
      // On a fresh page the band stays even when it is too tall, as another page would give no
      // more room; EmitSplit cuts it instead.
      if (y_ + laid.Height > limit_ && !fresh_) {
        NewPage();
        // Laid out again because page numbers and script results can differ on the new page, and
        // with them the height.
        laid = Layout(*b);
      }
      if (laid.Height > 0 || !laid.Objects.empty()) fresh_ = false;
      EmitSplit(std::move(laid));
      continue;
    }
    const double whole = std::max(laid.Height, cross->Top + CrossHeight(*cross));
    // Moves only if the whole band fits between the top margin and the footer; otherwise it starts
    // here and runs on.
    if (b->KeepTogether && !fresh_ && y_ + whole > limit_ && whole <= limit_ - top_) {
      NewPage();
      laid = Layout(*b);
    }
    const double bandTop = y_;
    // A changed page count after PlaceCross means the cross view ran onto further pages. bandTop
    // then belongs to an earlier page, so the next band starts at the cross view's end alone.
    const std::size_t pages = out_.Pages.size();
    Emit(std::move(laid.Objects), bandTop);
    const double end = PlaceCross(*cross, bandTop);
    y_ = out_.Pages.size() == pages ? std::max(end, bandTop + laid.Height) : end;
    fresh_ = false;
  }
}

void Builder::EmitSplit(LaidOut laid) {
  // Each round places what fits above the page's limit and moves the rest
  // up onto a new page. A memo cut between its lines goes on with its next
  // line at the new page's top: the rest of the band moves down by the blank
  // that was left under the last line that fitted (less than a line).
  for (;;) {
    const double room = limit_ - y_;
    if (laid.Height <= room) {
      Emit(std::move(laid.Objects), y_);
      y_ += laid.Height;
      return;
    }
    struct Cut {
      std::size_t Index;
      std::size_t Keep;
      double Next;  // where the first line left over starts, from the memo's top
    };
    std::vector<Cut> cuts;
    double shift = 0;
    for (std::size_t i = 0; i < laid.Objects.size(); ++i) {
      const PageObject& o = laid.Objects[i];
      // Objects wholly above or wholly below the edge are not cut.
      if (o.Bounds.Bottom() <= room || o.Bounds.Y >= room) continue;
      const double above = room - o.Bounds.Y;
      std::size_t keep = 0;
      while (keep < o.Lines.size() &&
             o.TextTop + static_cast<double>(keep + 1) * o.LineHeight <= above)
        ++keep;
      // A line taller than a whole page prints there, cut.
      if (keep == 0 && !o.Lines.empty() && y_ <= top_ && o.Bounds.Y <= 0) keep = 1;
      // With 100 pixels of room, a memo at 0 with TextTop 2 and lines of 15 keeps 6 lines. The
      // seventh would start at 92, so shift is 8; a memo 200 high goes on with 200 - 100 + 8 = 108
      // and its text at the very top.
      const double next = o.TextTop + static_cast<double>(keep) * o.LineHeight;
      if (keep < o.Lines.size()) shift = std::max(shift, above - next);
      cuts.push_back({i, keep, next});
    }
    // A shift as large as the room would leave the remaining height as it was, and the rounds
    // would not end.
    if (shift >= room) shift = 0;
    std::vector<PageObject> now, later;
    // The cuts were collected in object order, so one running index matches them.
    std::size_t c = 0;
    for (std::size_t i = 0; i < laid.Objects.size(); ++i) {
      PageObject& o = laid.Objects[i];
      if (c < cuts.size() && cuts[c].Index == i) {
        const Cut& cut = cuts[c++];
        const double above = room - o.Bounds.Y;
        PageObject rest = o;
        o.Bounds.Height = above;
        o.Lines.resize(cut.Keep);
        o.LineWidths.resize(std::min(cut.Keep, o.LineWidths.size()));
        rest.Bounds.Y = 0;
        rest.Bounds.Height = rest.Bounds.Height - above + shift;
        rest.TextTop = std::max(0.0, cut.Next - above + shift);
        const auto drop = [&](auto& v) {
          v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(cut.Keep, v.size())));
        };
        drop(rest.Lines);
        drop(rest.LineWidths);
        now.push_back(std::move(o));
        later.push_back(std::move(rest));
      } else if (o.Bounds.Bottom() <= room) {
        now.push_back(std::move(o));
      } else {
        // Moves up with the band: at room 100 and shift 8, an object at 120 lands at 28 on the
        // next page.
        o.Bounds.Y += shift - room;
        later.push_back(std::move(o));
      }
    }
    // Must come before NewPage, which closes this page and resets y_.
    Emit(std::move(now), y_);
    NewPage();
    // The rest of this band goes here, so the page no longer counts as empty for the bands that
    // follow.
    fresh_ = false;
    laid.Objects = std::move(later);
    laid.Height += shift - room;
  }
}

// NewPage asks with the count including the page it is about to add, so a page over the limit is
// not started. A MaxPages of 0 sets no bound.
void Builder::CheckPages(std::size_t pages) const {
  const Report::PageLimit& limit = report_.Limit();
  if (limit.MaxPages > 0 && pages > limit.MaxPages) {
    throw ReportError("The report needs more than " + std::to_string(limit.MaxPages) +
                      " pages, the limit " + limit.Setting);
  }
}

void Builder::NewPage() {
  plat::CheckCancelled();
  CheckPages(out_.Pages.size() + 1);
  if (!out_.Pages.empty()) FinishPage();
  out_.Pages.push_back({pageWidth_, pageHeight_, {}});
  // Set before the footers are laid out, since their texts may hold [Page#].
  pageNo_ = static_cast<std::int32_t>(out_.Pages.size());
  y_ = top_;
  fresh_ = true;
  finished_ = false;
  footer_ = {};
  for (const Band* band : footers_) {
    // The footers are laid out when the page starts, because their height fixes limit_ for the
    // bands. They wait in footer_, stacked in the order they were added, until FinishPage places
    // them.
    LaidOut laid = Layout(*band);
    for (PageObject& o : laid.Objects) {
      o.Bounds.Y += footer_.Height;
      footer_.Objects.push_back(std::move(o));
    }
    footer_.Height += laid.Height;
  }
  limit_ = bottom_ - footer_.Height;
  if (limit_ - top_ < 1) throw ReportError("The page footer leaves no room on the page");
}

void Builder::FinishPage() {
  // Keeps a second call from closing the same page twice; NewPage clears the flag.
  if (finished_) return;
  finished_ = true;
  Emit(std::move(footer_.Objects), bottom_ - footer_.Height);
  footer_ = {};
}

// Turns band coordinates into page coordinates by adding the left margin and the given top. Memory
// and document size are accounted for first, so a refusal leaves none of these objects on the
// page.
void Builder::Emit(std::vector<PageObject> objects, double top) {
  std::vector<PageObject>& page = Page().Objects;
  std::uint64_t bytes = objects.size() * sizeof(PageObject);
  for (const PageObject& o : objects)
    for (const std::string& line : o.Lines) bytes += line.size() + sizeof(double);
  plat::TakeCallMemory(bytes);
  if (const Report::PageLimit& limit = report_.Limit(); limit.DocumentBytes) {
    // The sum runs over the whole report, footers included, and is not reset between pages.
    for (const PageObject& o : objects) documentBytes_ += limit.DocumentBytes(o);
    if (limit.MaxDocumentBytes > 0 && documentBytes_ > limit.MaxDocumentBytes) {
      throw ReportError("The document would be larger than " + limit.DocumentSetting + " allows");
    }
  }
  for (PageObject& o : objects) {
    o.Bounds.X += left_;
    o.Bounds.Y += top;
    page.push_back(std::move(o));
  }
}

}  // namespace plat::report::detail
