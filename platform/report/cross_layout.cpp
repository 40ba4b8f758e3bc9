// A cross view cut into pages: strips of columns that fit the page's width,
// each cut into chunks of rows that fit the pages' heights; all chunks of
// the first strip, then those of the next. Every strip is cut at the same
// rows, so the pages of one chunk line up across the strips.
//
// A text is never cut where the page has room for it. The grid's sizes are
// the least a column or row gets: a data column is as wide as its widest
// value needs (values never wrap) and as its header texts need up to
// kHeaderEms of the font, beyond which a header text wraps; the row header
// columns are as wide as their labels and corner captions need, together up
// to kRowHeaderShare of the page's width, beyond which labels wrap; header
// rows and data rows grow to the lines of their wrapped texts.
//
// Every value and header stands whole on a page: the row headers leave the
// first data column its width beside them (narrowed where the grid's own
// widths would take more, their labels wrapping), a column header block
// taller than kColumnHeaderShare of the page's height widens the columns
// its texts wrap in (up to the page's width), and it takes more than that
// share only where the tallest data row leaves it room; no data row is
// taller than the page leaves under the column headers. Only what even that
// cannot hold is cut, with "…": a value wider than the page, the lines of a
// header beyond what the page leaves it.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

#include "platform/gfx/color.h"
#include "platform/report/grid_provider.h"
#include "platform/report/report_builder.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/utf8.h"

namespace plat::report::detail {

namespace {

constexpr double kCellPadding = 2;
// The height of the note of a grid without header rows.
constexpr double kNoteHeight = 20;
// The widest a header text makes its column, in ems of the cross view's
// font (as the grid's HTML wraps header texts).
constexpr double kHeaderEms = 24;
// The share of the page's width the row header columns grow to at most, and
// the share of its height the column header block takes at most.
constexpr double kRowHeaderShare = 0.4;
constexpr double kColumnHeaderShare = 0.5;
// The characters of a cell's text that are laid out: more than any page can
// show, so that a member of millions of characters costs what this many do.
constexpr std::size_t kMaxCellCharacters = 65536;

// Sizes as the grid gives them; a negative one is none.
double Size(std::int32_t AValue) {
  return AValue > 0 ? AValue : 0;
}

std::int32_t Count(std::int32_t AValue) {
  return std::max<std::int32_t>(AValue, 0);
}

gfx::Color Rgb(gfx::Color c) {
  return c == gfx::clNone ? c : gfx::ColorToRGB(c);
}

double Sum(const std::vector<double>& AValues, std::size_t AFrom, std::size_t ATo) {
  return std::accumulate(AValues.begin() + static_cast<std::ptrdiff_t>(AFrom),
                         AValues.begin() + static_cast<std::ptrdiff_t>(ATo), 0.0);
}

// Columns [C0, C1), after the row headers in the first strip.
struct Strip {
  bool Headers = false;
  std::int32_t C0 = 0, C1 = 0;
};
// Rows [R0, R1), under the column headers in the first chunk.
struct Chunk {
  bool Headers = false;
  std::int32_t R0 = 0, R1 = 0;
};

// The strips of columns: the row headers and the columns that fit beside
// them, then the columns that fit a page each; every strip takes at least
// one column.
std::vector<Strip> CutStrips(const std::vector<double>& AHeaderCols,
                             const std::vector<double>& ACols, double ARoom) {
  std::vector<Strip> strips;
  Strip strip{true, 0, 0};
  double w = Sum(AHeaderCols, 0, AHeaderCols.size());
  const auto cols = static_cast<std::int32_t>(ACols.size());
  for (std::int32_t c = 0; c < cols; ++c) {
    const double cw = ACols[static_cast<std::size_t>(c)];
    if (strip.C1 > strip.C0 && w + cw > ARoom) {
      strips.push_back(strip);
      strip = {false, c, c};
      w = 0;
    }
    w += cw;
    strip.C1 = c + 1;
  }
  strips.push_back(strip);
  return strips;
}

// Makes the cells of a cross view in its style.
class CellMaker {
 public:
  CellMaker(const CrossView& ACross, TextEngine& AText) : FText(AText) {
    FNormal = TextFontOf(ACross.Font);
    FBold = FNormal;
    FBold.Bold = true;
    FHeaderFill = Rgb(ACross.HeaderFill);
    FDataFill = Rgb(ACross.DataFill);
    FFrame = Rgb(ACross.Frame);
    FTextColor = Rgb(ACross.Font.GetColor());
  }

  // A cell with its text, centred in the first textHeight pixels: one line
  // fitted to the width, or with AWrap the lines it breaks into there.
  // ABold and AItalic add to the cross view's font, as a rule's style does.
  PageObject Make(ObjectKind AKind, const Box& ABox, double ATextHeight, std::string_view AText,
                  HAlign AAlign, bool ATotal, bool ABold = false, bool AItalic = false,
                  bool AWrap = false) {
    PageObject o;
    o.Kind = AKind;
    o.Bounds = ABox;
    o.Fill = AKind == ObjectKind::Data ? FDataFill : FHeaderFill;
    o.Frame = FFrame;
    o.Font = ATotal || ABold ? FBold : FNormal;
    o.Font.Italic = o.Font.Italic || AItalic;
    o.TextColor = FTextColor;
    o.Align = AAlign;
    o.Padding = kCellPadding;
    o.Total = ATotal;
    const TextEngine::Metrics metrics = FText.FontMetrics(o.Font);
    o.LineHeight = metrics.LineHeight();
    o.Ascent = metrics.Ascent;
    o.TextTop = std::max(0.0, (std::min(ATextHeight, ABox.Height) - o.LineHeight) / 2);
    if (!AText.empty()) {
      const std::string line = OneLine(AText);
      if (AWrap) {
        // As many lines as the cell holds; where the text needs more (only
        // one too long for its share of the page), the last ends in "…".
        const auto room = static_cast<std::size_t>(
            std::max(1.0, std::floor((ABox.Height - 2 * o.Padding) / o.LineHeight + 1e-6)));
        for (std::string& part : FText.Lines(o.Font, line, ABox.Width - 2 * o.Padding, room)) {
          o.LineWidths.push_back(FText.Width(o.Font, part));
          o.Lines.push_back(std::move(part));
        }
        // Several lines stand in the cell from its top, as far as they need.
        const double block = static_cast<double>(o.Lines.size()) * o.LineHeight;
        const double height = std::min(std::max(ATextHeight, block + 2 * o.Padding), ABox.Height);
        o.TextTop = std::max(0.0, (height - block) / 2);
      } else {
        double advance = 0;
        std::string fitted = FText.Fit(o.Font, line, ABox.Width - 2 * o.Padding, &advance);
        if (!fitted.empty()) {
          o.LineWidths.push_back(advance);
          o.Lines.push_back(std::move(fitted));
        }
      }
    }
    return o;
  }

  // The width of a line of text in the cross view's font.
  double TextWidth(std::string_view AText) { return FText.Width(FNormal, AText); }

  // The width a cell needs for its text on one line: the text, the padding
  // on both sides, the frame and any indent, in whole pixels.
  double Need(std::string_view AText, bool ABold, bool AItalic = false, double AIndent = 0) {
    if (AText.empty()) return 0;
    TextFont font = ABold ? FBold : FNormal;
    font.Italic = font.Italic || AItalic;
    return std::ceil(FText.Width(font, OneLine(AText)) + 2 * kCellPadding + 1 + AIndent - 1e-9);
  }

  // The height a cell of the width needs for its text wrapped to it, of
  // AMost lines at most.
  double WrappedHeight(std::string_view AText, bool ABold, double AWidth, std::size_t AMost) {
    if (AText.empty()) return 0;
    const TextFont& font = ABold ? FBold : FNormal;
    const std::size_t lines =
        FText.Lines(font, OneLine(AText), AWidth - 2 * kCellPadding, AMost).size();
    return std::ceil(static_cast<double>(lines) * FText.FontMetrics(font).LineHeight() +
                     2 * kCellPadding - 1e-9);
  }

  // The height of a line of the cross view's bold font (its tallest).
  double LineHeight() {
    return std::max(FText.FontMetrics(FNormal).LineHeight(), FText.FontMetrics(FBold).LineHeight());
  }

  // The widest a header text makes its column.
  double HeaderCap() const { return kHeaderEms * FNormal.Size; }

  // A data cell as the grid draws it, over the cross view's look.
  PageObject MakeData(const Box& ABox, const GridDataCell& ACell) {
    PageObject o =
        Make(ObjectKind::Data, Box{ABox.X, ABox.Y, ABox.Width - ACell.Indent, ABox.Height},
             ABox.Height, ACell.Text, ACell.Align, ACell.Total, ACell.Bold, ACell.Italic);
    o.Bounds = ABox;
    o.Indent = ACell.Indent;
    o.Fill = ACell.Fill;
    if (ACell.TextColor != gfx::clNone) o.TextColor = ACell.TextColor;
    o.Picture = ACell.Picture;
    return o;
  }

  gfx::Color DataFill() const { return FDataFill; }

 private:
  // Line breaks inside a cell's text read as blanks where it stands on one
  // line, and before it wraps.
  static std::string OneLine(std::string_view AText) {
    std::string line =
        PrintableText(AText.substr(0, plat::utf8::PrefixBytes(AText, kMaxCellCharacters)));
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
  }

  TextEngine& FText;
  TextFont FNormal, FBold;
  gfx::Color FHeaderFill, FDataFill, FFrame, FTextColor;
};

}  // namespace

// The sizes of a cross view as it is printed (see the top of the file), on
// pages ARoom wide with APageHeight for it from the top of a page.
struct CrossSizes {
  std::vector<double> HeaderCols, Cols, HeaderRows, Rows;
  // The line under the headers in place of the data (NoDataNote), else 0.
  double Note = 0;

  CrossSizes(const GridProvider& g, CellMaker& AMaker, double ARoom, double APageHeight);

 private:
  // The widths the values of each data column need.
  std::vector<double> ValueWidths(const GridProvider& g, CellMaker& AMaker, double ARoom) const;
  // The widths the row header labels and the corner captions need.
  std::vector<double> RowHeaderNeeds(const GridProvider& g, CellMaker& AMaker) const;
  void FitColumnHeaders(const GridProvider& g, CellMaker& AMaker, double ACap);
  void FitRowHeaders(const std::vector<double>& ANeed, double AFirstValues, double ARoom);
  // Grows the header rows (not ARows) or the data rows (ARows) to the
  // wrapped texts of the corner and column headers, or of the row headers;
  // no text is measured past AMost lines. A column header over columns of
  // several strips is whole in its widest part.
  void FitHeights(const GridProvider& g, CellMaker& AMaker, bool ARows, double AMost, double ARoom);
};

namespace {

using Sizes = CrossSizes;

// Grows the sizes [AFrom, ATo) so that together they are at least ANeed:
// the last one takes what is missing.
void GrowSpan(std::vector<double>& ASizes, std::int32_t AFrom, std::int32_t ATo, double ANeed) {
  if (AFrom < 0 || ATo <= AFrom || static_cast<std::size_t>(ATo) > ASizes.size()) return;
  const double have = Sum(ASizes, static_cast<std::size_t>(AFrom), static_cast<std::size_t>(ATo));
  if (have < ANeed) ASizes[static_cast<std::size_t>(ATo - 1)] += ANeed - have;
}

// The widest each of the sizes may be for them to take AShare at most
// together: a common width, found by halving (none where they fit).
double CommonCap(const std::function<double(double)>& ATotal, double AWidest, double AShare) {
  if (ATotal(AWidest) <= AShare) return std::numeric_limits<double>::infinity();
  double lo = 0, hi = AWidest;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (ATotal(mid) <= AShare ? lo : hi) = mid;
  }
  return std::floor(lo);
}

// The sizes of columns (or rows) that need ANeed each but get at most
// AShare together, never less than AOwn, their own, and together never more
// than ALimit, even where their own are: the widest are narrowed to one
// common size.
std::vector<double> ShareOut(const std::vector<double>& AOwn, const std::vector<double>& ANeed,
                             double AShare, double ALimit) {
  std::vector<double> out(AOwn.size());
  if (out.empty()) return out;
  const double widest = std::max(*std::max_element(ANeed.begin(), ANeed.end()),
                                 *std::max_element(AOwn.begin(), AOwn.end()));
  const double cap = CommonCap(
      [&](double ACap) {
        double sum = 0;
        for (std::size_t k = 0; k < AOwn.size(); ++k)
          sum += std::max(AOwn[k], std::min(ANeed[k], ACap));
        return sum;
      },
      widest, AShare);
  for (std::size_t k = 0; k < AOwn.size(); ++k) out[k] = std::max(AOwn[k], std::min(ANeed[k], cap));
  const double limit = CommonCap(
      [&](double ACap) {
        double sum = 0;
        for (const double v : out) sum += std::min(v, ACap);
        return sum;
      },
      widest, std::max(0.0, ALimit));
  for (double& v : out) v = std::min(v, limit);
  return out;
}

}  // namespace

CrossSizes::CrossSizes(const GridProvider& g, CellMaker& AMaker, double ARoom, double APageHeight) {
  for (std::int32_t k = 0; k < Count(g.HeaderCols()); ++k)
    HeaderCols.push_back(Size(g.HeaderColWidth(k)));
  for (std::int32_t l = 0; l < Count(g.HeaderRows()); ++l)
    HeaderRows.push_back(Size(g.HeaderRowHeight(l)));
  for (std::int32_t r = 0; r < Count(g.RowCount()); ++r) Rows.push_back(Size(g.RowHeight(r)));
  const std::vector<double> values = ValueWidths(g, AMaker, ARoom);
  const std::vector<double> rowNeeds = RowHeaderNeeds(g, AMaker);
  const std::vector<double> ownHeaderCols = HeaderCols, ownHeaderRows = HeaderRows;
  const double headerShare = kColumnHeaderShare * APageHeight;
  const double lineHeight = std::max(1.0, AMaker.LineHeight());
  // The column headers in columns as wide as their values and as the header
  // texts need up to the cap; where the block they make is taller than its
  // share of the page, in wider columns, up to the page's width.
  for (double cap = std::min(AMaker.HeaderCap(), ARoom);;
       cap = std::min(ARoom, std::max(cap * 1.5, cap + 16))) {
    Cols = values;
    HeaderCols = ownHeaderCols;
    HeaderRows = ownHeaderRows;
    FitColumnHeaders(g, AMaker, cap);
    FitRowHeaders(rowNeeds, values.empty() ? 0.0 : values[0], ARoom);
    FitHeights(g, AMaker, false, headerShare / lineHeight + 1, ARoom);
    if (Sum(HeaderRows, 0, HeaderRows.size()) <= headerShare || cap >= ARoom) break;
  }
  // The rows as their labels need; the header block then takes at most
  // its share of the page or, where that is more, what the tallest row
  // leaves; no data row is taller than what the block leaves.
  FitHeights(g, AMaker, true, APageHeight / lineHeight + 1, ARoom);
  const double tallest = Rows.empty() ? 0.0 : *std::max_element(Rows.begin(), Rows.end());
  const double headerRoom = std::max(headerShare, APageHeight - tallest);
  if (!HeaderRows.empty()) HeaderRows = ShareOut(ownHeaderRows, HeaderRows, headerRoom, headerRoom);
  const double rowRoom =
      std::max(lineHeight + 2 * kCellPadding, APageHeight - Sum(HeaderRows, 0, HeaderRows.size()));
  for (double& h : Rows) h = std::min(h, rowRoom);
  if (!g.NoDataNote().empty()) Note = HeaderRows.empty() ? kNoteHeight : HeaderRows.back();
}

std::vector<double> CrossSizes::ValueWidths(const GridProvider& g, CellMaker& AMaker,
                                            double ARoom) const {
  // Every value on one line (none wider than the page).
  std::vector<double> widths;
  const auto rows = static_cast<std::int32_t>(Rows.size());
  for (std::int32_t c = 0; c < Count(g.ColCount()); ++c) {
    double width = Size(g.ColWidth(c));
    for (std::int32_t r = 0; r < rows; ++r) {
      if (r % 4096 == 4095) plat::CheckCancelled();
      const GridDataCell cell =
          g.DataCell(c, r, width, Rows[static_cast<std::size_t>(r)], AMaker.DataFill());
      width = std::max(
          width, std::min(AMaker.Need(cell.Text, cell.Total || cell.Bold, cell.Italic, cell.Indent),
                          ARoom));
    }
    widths.push_back(width);
    if (c % 64 == 63) plat::CheckCancelled();
  }
  return widths;
}

void CrossSizes::FitColumnHeaders(const GridProvider& g, CellMaker& AMaker, double ACap) {
  // The headers over the column alone first, then those over several.
  const auto cols = static_cast<std::int32_t>(Cols.size());
  const std::int32_t columnCells = Count(g.HeaderCellCount(GridBlock::ColumnHeaders));
  for (int pass = 0; pass < 2; ++pass)
    for (std::int32_t i = 0; i < columnCells; ++i) {
      const GridHeaderCell cell = g.HeaderCell(GridBlock::ColumnHeaders, i);
      if ((cell.PositionSpan == 1) != (pass == 0)) continue;
      GrowSpan(Cols, cell.Position, std::min(cell.Position + cell.PositionSpan, cols),
               std::min(AMaker.Need(cell.Text, cell.Total), ACap));
    }
}

std::vector<double> CrossSizes::RowHeaderNeeds(const GridProvider& g, CellMaker& AMaker) const {
  // Their labels and the corner captions above them.
  std::vector<double> need(HeaderCols.size(), 0.0);
  const auto levels = static_cast<std::int32_t>(HeaderCols.size());
  for (std::int32_t k = 0; k < levels; ++k)
    for (std::int32_t l = 0; l < Count(g.HeaderRows()); ++l)
      need[static_cast<std::size_t>(k)] =
          std::max(need[static_cast<std::size_t>(k)], AMaker.Need(g.CornerText(l, k), false));
  const std::int32_t rowCells = Count(g.HeaderCellCount(GridBlock::RowHeaders));
  for (int pass = 0; pass < 2; ++pass)
    for (std::int32_t i = 0; i < rowCells; ++i) {
      const GridHeaderCell cell = g.HeaderCell(GridBlock::RowHeaders, i);
      if ((cell.LevelSpan == 1) != (pass == 0)) continue;
      GrowSpan(need, cell.Level, std::min(cell.Level + cell.LevelSpan, levels),
               AMaker.Need(cell.Text, cell.Total));
    }
  return need;
}

void CrossSizes::FitRowHeaders(const std::vector<double>& ANeed, double AFirstValues,
                               double ARoom) {
  if (HeaderCols.empty()) return;
  // Beside them the first data column keeps its width, or 1 - kRowHeaderShare
  // of the page where it is wider, and never less than its values need.
  const double first =
      Cols.empty() ? 0.0 : std::max(AFirstValues, std::min(Cols[0], (1 - kRowHeaderShare) * ARoom));
  HeaderCols = ShareOut(HeaderCols, ANeed, kRowHeaderShare * ARoom, ARoom - first);
  if (!Cols.empty())
    Cols[0] =
        std::max(AFirstValues, std::min(Cols[0], ARoom - Sum(HeaderCols, 0, HeaderCols.size())));
}

void CrossSizes::FitHeights(const GridProvider& g, CellMaker& AMaker, bool ARows, double AMost,
                            double ARoom) {
  const auto cols = static_cast<std::int32_t>(Cols.size());
  const auto rows = static_cast<std::int32_t>(Rows.size());
  const auto levels = static_cast<std::int32_t>(HeaderCols.size());
  const auto headerRows = static_cast<std::int32_t>(HeaderRows.size());
  const auto most = static_cast<std::size_t>(std::max(1.0, std::ceil(AMost)));
  if (!ARows)
    for (std::int32_t l = 0; l < headerRows; ++l)
      for (std::int32_t k = 0; k < levels; ++k)
        GrowSpan(HeaderRows, l, l + 1,
                 AMaker.WrappedHeight(g.CornerText(l, k), false,
                                      HeaderCols[static_cast<std::size_t>(k)], most));
  const GridBlock block = ARows ? GridBlock::RowHeaders : GridBlock::ColumnHeaders;
  const bool columns = !ARows;
  std::vector<double>& across = columns ? Cols : HeaderCols;
  std::vector<double>& down = columns ? HeaderRows : Rows;
  const std::int32_t cells = Count(g.HeaderCellCount(block));
  // The widths of the parts of a column header on the strips it reaches.
  const std::vector<Strip> strips =
      columns ? CutStrips(HeaderCols, Cols, ARoom) : std::vector<Strip>{{true, 0, levels}};
  std::vector<double> starts(across.size() + 1, 0.0);
  for (std::size_t k = 0; k < across.size(); ++k) starts[k + 1] = starts[k] + across[k];
  const auto widestPart = [&](std::int32_t a0, std::int32_t a1) {
    auto it = std::upper_bound(strips.begin(), strips.end(), a0,
                               [](std::int32_t a, const Strip& s) { return a < s.C1; });
    double widest = 0;
    for (; it != strips.end() && it->C0 < a1; ++it)
      widest = std::max(widest, starts[static_cast<std::size_t>(std::min(a1, it->C1))] -
                                    starts[static_cast<std::size_t>(std::max(a0, it->C0))]);
    return widest;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (std::int32_t i = 0; i < cells; ++i) {
      const GridHeaderCell cell = g.HeaderCell(block, i);
      // Column headers: positions across, levels down; row headers the
      // other way round.
      const std::int32_t a0 = columns ? cell.Position : cell.Level;
      const std::int32_t a1 =
          std::min(a0 + (columns ? cell.PositionSpan : cell.LevelSpan), columns ? cols : levels);
      const std::int32_t d0 = columns ? cell.Level : cell.Position;
      const std::int32_t dn = columns ? cell.LevelSpan : cell.PositionSpan;
      const std::int32_t d1 = std::min(d0 + dn, columns ? headerRows : rows);
      if ((dn == 1) != (pass == 0) || a0 < 0 || a1 <= a0) continue;
      GrowSpan(down, d0, d1, AMaker.WrappedHeight(cell.Text, cell.Total, widestPart(a0, a1), most));
    }
}

namespace {

// The cells of one page of a cross view: corner, headers and data of a
// strip and a chunk, from x (content-relative) and y (page) on.
class PagePart {
 public:
  PagePart(const GridProvider& AGrid, const Sizes& ASizes, CellMaker& AMaker,
           std::vector<PageObject>& AOut)
      : FGrid(AGrid), FSizes(ASizes), FMaker(AMaker), FOut(AOut) {}

  void Place(const Strip& AStrip, const Chunk& AChunk, double AX, double AY) {
    // Left edges of the header columns and of the strip's columns, tops of
    // the header rows and of the chunk's rows.
    double x = AX;
    if (AStrip.Headers)
      for (const double w : FSizes.HeaderCols) {
        FHeaderX.push_back(x);
        x += w;
      }
    for (std::int32_t c = AStrip.C0; c < AStrip.C1; ++c) {
      FColX.push_back(x);
      x += FSizes.Cols[static_cast<std::size_t>(c)];
    }
    double y = AY;
    if (AChunk.Headers)
      for (const double h : FSizes.HeaderRows) {
        FHeaderY.push_back(y);
        y += h;
      }
    for (std::int32_t r = AChunk.R0; r < AChunk.R1; ++r) {
      FRowY.push_back(y);
      y += FSizes.Rows[static_cast<std::size_t>(r)];
    }
    FStrip = AStrip;
    FChunk = AChunk;
    if (AStrip.Headers && AChunk.Headers) Corner();
    if (AChunk.Headers) Headers(true);
    if (AStrip.Headers) Headers(false);
    DataCells();
  }

 private:
  // A header or corner cell, its text wrapped to the cell.
  void Add(ObjectKind AKind, const Box& ABox, double ATextHeight, std::string_view AText,
           HAlign AAlign, bool ATotal) {
    if (ABox.Width <= 0 || ABox.Height <= 0) return;
    FOut.push_back(
        FMaker.Make(AKind, ABox, ATextHeight, AText, AAlign, ATotal, false, false, true));
  }

  void Corner() {
    const auto rows = static_cast<std::int32_t>(FSizes.HeaderRows.size());
    for (std::int32_t l = 0; l < rows; ++l)
      for (std::size_t k = 0; k < FSizes.HeaderCols.size(); ++k) {
        const Box box{FHeaderX[k], FHeaderY[static_cast<std::size_t>(l)], FSizes.HeaderCols[k],
                      FSizes.HeaderRows[static_cast<std::size_t>(l)]};
        // Captions of column levels stand next to their headers.
        Add(ObjectKind::Corner, box, box.Height, FGrid.CornerText(l, static_cast<std::int32_t>(k)),
            l < rows - 1 ? HAlign::Right : HAlign::Left, false);
      }
  }

  // The cells of a header block on this page: the column headers with
  // their levels down the page and the strip's columns across it, or the
  // row headers with their levels across and the chunk's rows down.
  void Headers(bool AColumns) {
    const GridBlock block = AColumns ? GridBlock::ColumnHeaders : GridBlock::RowHeaders;
    const std::vector<double>& levelSizes = AColumns ? FSizes.HeaderRows : FSizes.HeaderCols;
    const std::vector<double>& levelStarts = AColumns ? FHeaderY : FHeaderX;
    const std::vector<double>& sizes = AColumns ? FSizes.Cols : FSizes.Rows;
    const std::vector<double>& starts = AColumns ? FColX : FRowY;
    const std::int32_t first = AColumns ? FStrip.C0 : FChunk.R0;
    const std::int32_t last = AColumns ? FStrip.C1 : FChunk.R1;
    const auto levels = static_cast<std::int32_t>(levelSizes.size());
    std::vector<bool> seen(static_cast<std::size_t>(Count(FGrid.HeaderCellCount(block))));
    for (std::int32_t l = 0; l < levels; ++l)
      for (std::int32_t p = first; p < last; ++p) {
        const std::int32_t index = FGrid.HeaderCellAt(block, l, p);
        // The slots of the cell's part on this page; an empty slot alone.
        std::int32_t l0 = l, l1 = l + 1, p0 = p, p1 = p + 1;
        GridHeaderCell cell;
        if (index >= 0) {
          if (seen[static_cast<std::size_t>(index)]) continue;
          seen[static_cast<std::size_t>(index)] = true;
          cell = FGrid.HeaderCell(block, index);
          l0 = cell.Level;
          l1 = std::min(cell.Level + cell.LevelSpan, levels);
          p0 = std::max(cell.Position, first);
          p1 = std::min(cell.Position + cell.PositionSpan, last);
        }
        const double levelFrom = levelStarts[static_cast<std::size_t>(l0)];
        const double levelExtent =
            Sum(levelSizes, static_cast<std::size_t>(l0), static_cast<std::size_t>(l1));
        const double from = starts[static_cast<std::size_t>(p0 - first)];
        const double extent =
            Sum(sizes, static_cast<std::size_t>(p0), static_cast<std::size_t>(p1));
        const Box box = AColumns ? Box{from, levelFrom, extent, levelExtent}
                                 : Box{levelFrom, from, levelExtent, extent};
        // A row label of many rows stands in its first row.
        const double textHeight = AColumns ? box.Height : sizes[static_cast<std::size_t>(p0)];
        Add(AColumns ? ObjectKind::ColumnHeader : ObjectKind::RowHeader, box, textHeight, cell.Text,
            cell.Align, cell.Total);
      }
  }

  void DataCells() {
    for (std::int32_t r = FChunk.R0; r < FChunk.R1; ++r)
      for (std::int32_t c = FStrip.C0; c < FStrip.C1; ++c) {
        const Box box{ColX(c), RowY(r), FSizes.Cols[static_cast<std::size_t>(c)],
                      FSizes.Rows[static_cast<std::size_t>(r)]};
        if (box.Width <= 0 || box.Height <= 0) continue;
        FOut.push_back(
            FMaker.MakeData(box, FGrid.DataCell(c, r, box.Width, box.Height, FMaker.DataFill())));
      }
  }

  double ColX(std::int32_t c) const { return FColX[static_cast<std::size_t>(c - FStrip.C0)]; }
  double RowY(std::int32_t r) const { return FRowY[static_cast<std::size_t>(r - FChunk.R0)]; }

  const GridProvider& FGrid;
  const Sizes& FSizes;
  CellMaker& FMaker;
  std::vector<PageObject>& FOut;
  Strip FStrip;
  Chunk FChunk;
  std::vector<double> FHeaderX, FColX, FHeaderY, FRowY;
};

}  // namespace

const CrossSizes& Builder::SizesOf(const CrossView& cross) {
  for (const auto& [view, sizes] : crossSizes_)
    if (view == &cross) return *sizes;
  const double x0 = std::clamp(cross.Left, 0.0, width_ - 1);
  CellMaker maker(cross, text_);
  crossSizes_.emplace_back(
      &cross, std::make_shared<const CrossSizes>(*cross.Provider, maker, width_ - x0,
                                                 limit_ - top_ - std::max(0.0, cross.Top)));
  return *crossSizes_.back().second;
}

double Builder::CrossHeight(const CrossView& cross) {
  if (cross.Provider == nullptr) return 0;
  const Sizes& sizes = SizesOf(cross);
  return Sum(sizes.HeaderRows, 0, sizes.HeaderRows.size()) + Sum(sizes.Rows, 0, sizes.Rows.size()) +
         sizes.Note;
}

double Builder::PlaceCross(const CrossView& cross, double bandTop) {
  if (cross.Provider == nullptr)
    throw ReportError("Cross view " + (cross.Name.empty() ? std::string("") : cross.Name + " ") +
                      "has no grid");
  const GridProvider& grid = *cross.Provider;
  const Sizes& sizes = SizesOf(cross);
  const double x0 = std::clamp(cross.Left, 0.0, width_ - 1);
  const double room = width_ - x0;

  const std::vector<Strip> strips = CutStrips(sizes.HeaderCols, sizes.Cols, room);

  // Chunks: the column headers with the rows that fit under them, then the
  // rows that fit a page each; every chunk takes at least one row. The
  // headers never stand alone at the foot of a page.
  const double headers = Sum(sizes.HeaderRows, 0, sizes.HeaderRows.size());
  double start = bandTop + std::max(0.0, cross.Top);
  const double first = headers + (sizes.Rows.empty() ? 0.0 : sizes.Rows[0]);
  if (start + first > limit_ && bandTop > top_) {
    NewPage();
    start = top_ + std::max(0.0, cross.Top);
  }
  std::vector<Chunk> chunks;
  double end = start + headers;
  {
    Chunk chunk{true, 0, 0};
    const auto rows = static_cast<std::int32_t>(sizes.Rows.size());
    for (std::int32_t r = 0; r < rows; ++r) {
      const double rh = sizes.Rows[static_cast<std::size_t>(r)];
      if (r > chunk.R0 && end + rh > limit_) {
        chunks.push_back(chunk);
        chunk = {false, r, r};
        end = top_;
      }
      end += rh;
      chunk.R1 = r + 1;
    }
    chunks.push_back(chunk);
  }

  // Every page the cut makes is known before one is laid out.
  CheckPages(out_.Pages.size() + strips.size() * chunks.size() - 1);
  CellMaker maker(cross, text_);
  for (std::size_t s = 0; s < strips.size(); ++s)
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      if (s > 0 || k > 0) NewPage();
      std::vector<PageObject> cells;
      PagePart(grid, sizes, maker, cells).Place(strips[s], chunks[k], x0, k == 0 ? start : top_);
      Emit(std::move(cells), 0);
      fresh_ = false;
    }
  if (sizes.Note > 0) {
    // Under the headers, as wide as they are or as its text needs.
    const std::string text = grid.NoDataNote();
    double y = end;
    if (y + sizes.Note > limit_ && y > top_) {
      NewPage();
      y = top_;
    }
    const double w = std::clamp(std::max(Sum(sizes.HeaderCols, 0, sizes.HeaderCols.size()),
                                         maker.TextWidth(text) + 2 * kCellPadding + 2),
                                1.0, room);
    std::vector<PageObject> note{maker.Make(ObjectKind::Data, Box{x0, y, w, sizes.Note}, sizes.Note,
                                            text, HAlign::Left, false, false, true)};
    Emit(std::move(note), 0);
    fresh_ = false;
    end = y + sizes.Note;
  }
  return end;
}

}  // namespace plat::report::detail
