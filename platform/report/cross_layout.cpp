// A cross view cut into pages: strips of columns that fit the page's width,
// each cut into chunks of rows that fit the pages' heights; all chunks of
// the first strip, then those of the next. Every strip is cut at the same
// rows, so the pages of one chunk line up across the strips.

#include <algorithm>
#include <numeric>

#include "platform/gfx/color.h"
#include "platform/report/grid_provider.h"
#include "platform/report/report_builder.h"

namespace plat::report::detail {

namespace {

constexpr double kCellPadding = 2;
// The height of the note of a grid without header rows.
constexpr double kNoteHeight = 20;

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

struct Sizes {
  std::vector<double> HeaderCols, Cols, HeaderRows, Rows;
  // The line under the headers in place of the data (NoDataNote), else 0.
  double Note = 0;

  explicit Sizes(const GridProvider& g) {
    for (std::int32_t k = 0; k < Count(g.HeaderCols()); ++k)
      HeaderCols.push_back(Size(g.HeaderColWidth(k)));
    for (std::int32_t c = 0; c < Count(g.ColCount()); ++c) Cols.push_back(Size(g.ColWidth(c)));
    for (std::int32_t l = 0; l < Count(g.HeaderRows()); ++l)
      HeaderRows.push_back(Size(g.HeaderRowHeight(l)));
    for (std::int32_t r = 0; r < Count(g.RowCount()); ++r) Rows.push_back(Size(g.RowHeight(r)));
    if (!g.NoDataNote().empty()) Note = HeaderRows.empty() ? kNoteHeight : HeaderRows.back();
  }
};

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

  // A cell with one line of text, centred in the first textHeight pixels.
  // ABold and AItalic add to the cross view's font, as a rule's style does.
  PageObject Make(ObjectKind AKind, const Box& ABox, double ATextHeight, std::string_view AText,
                  HAlign AAlign, bool ATotal, bool ABold = false, bool AItalic = false) {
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
      std::string line = PrintableText(AText);
      std::replace(line.begin(), line.end(), '\n', ' ');
      std::replace(line.begin(), line.end(), '\r', ' ');
      double advance = 0;
      line = FText.Fit(o.Font, line, ABox.Width - 2 * o.Padding, &advance);
      if (!line.empty()) {
        o.LineWidths.push_back(advance);
        o.Lines.push_back(std::move(line));
      }
    }
    return o;
  }

  // The width of a line of text in the cross view's font.
  double TextWidth(std::string_view AText) { return FText.Width(FNormal, AText); }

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
  TextEngine& FText;
  TextFont FNormal, FBold;
  gfx::Color FHeaderFill, FDataFill, FFrame, FTextColor;
};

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
  void Add(ObjectKind AKind, const Box& ABox, double ATextHeight, std::string_view AText,
           HAlign AAlign, bool ATotal) {
    if (ABox.Width <= 0 || ABox.Height <= 0) return;
    FOut.push_back(FMaker.Make(AKind, ABox, ATextHeight, AText, AAlign, ATotal));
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

double Builder::CrossHeight(const CrossView& cross) {
  if (cross.Provider == nullptr) return 0;
  const Sizes sizes(*cross.Provider);
  return Sum(sizes.HeaderRows, 0, sizes.HeaderRows.size()) + Sum(sizes.Rows, 0, sizes.Rows.size()) +
         sizes.Note;
}

double Builder::PlaceCross(const CrossView& cross, double bandTop) {
  if (cross.Provider == nullptr)
    throw ReportError("Cross view " + (cross.Name.empty() ? std::string("") : cross.Name + " ") +
                      "has no grid");
  const GridProvider& grid = *cross.Provider;
  const Sizes sizes(grid);
  const double x0 = std::clamp(cross.Left, 0.0, width_ - 1);
  const double room = width_ - x0;

  // Strips: the row headers and the columns that fit beside them, then the
  // columns that fit a page each; every strip takes at least one column.
  std::vector<Strip> strips;
  {
    Strip strip{true, 0, 0};
    double w = Sum(sizes.HeaderCols, 0, sizes.HeaderCols.size());
    const auto cols = static_cast<std::int32_t>(sizes.Cols.size());
    for (std::int32_t c = 0; c < cols; ++c) {
      const double cw = sizes.Cols[static_cast<std::size_t>(c)];
      if (strip.C1 > strip.C0 && w + cw > room) {
        strips.push_back(strip);
        strip = {false, c, c};
        w = 0;
      }
      w += cw;
      strip.C1 = c + 1;
    }
    strips.push_back(strip);
  }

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
