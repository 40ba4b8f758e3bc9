// The grid as an HTML table.

#include "views/grid/html_export.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <vector>

#include "engine/slice/cells/measure_cell.h"
#include "engine/slice/rules/highlight_images.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/rules/theme_style.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/image_list.h"
#include "platform/rtl/call_limits.h"
#include "platform/xml/markup_text.h"
#include "views/grid/pivot_grid.h"

namespace views::grid {

using plat::xml::KindOf;
using plat::xml::MachineText;
using plat::xml::MarkupWriter;
using plat::xml::ValueKind;

namespace {

constexpr std::string_view kStyle =
    "table.pivot{border-collapse:collapse;font-family:\"DejaVu Sans\",Arial,sans-serif;"
    "font-size:10pt}\n"
    "table.pivot th,table.pivot td{border:1px solid #b0b0b0;padding:2px 6px;"
    "white-space:nowrap}\n"
    "table.pivot th{background:#eef1f5;font-weight:normal;text-align:left;vertical-align:top}\n"
    "table.pivot th.wrap{white-space:normal;overflow-wrap:anywhere;min-width:12em;"
    "max-width:24em}\n"
    "table.pivot th.caption{background:#dde3ea;font-style:italic}\n"
    "table.pivot th.measure{font-weight:bold}\n"
    "table.pivot .total{font-weight:bold;background:#f4f4f4}\n"
    "table.pivot .grand{font-weight:bold;background:#e2e2e2}\n"
    "table.pivot .left{text-align:left}\n"
    "table.pivot .center{text-align:center}\n"
    "table.pivot .right,table.pivot .num{text-align:right}\n"
    "table.pivot td.empty{font-style:italic;white-space:normal}\n";

// Nothing is fetched and no script runs, whatever a caption holds.
constexpr std::string_view kPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'\">\n";

// Header texts longer than this many characters wrap within the width the
// style sheet gives them; shorter ones stay on one line, as values do.
constexpr std::size_t kWrapLength = 32;

bool Wraps(std::string_view AText) {
  std::size_t characters = 0;
  for (const char c : AText)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > kWrapLength) return true;
  return false;
}

std::string_view AlignmentClass(TAlignment AAlignment) {
  switch (AAlignment) {
    case taRightJustify:
      return "right";
    case taCenter:
      return "center";
    default:
      return "left";
  }
}

// ---- the highlight rules as the page's styles: what the report draws, in
// CSS the content policy lets through (inline styles and classes, no
// pictures fetched: images are drawn by box shadows)

// "#rrggbb" of a colour, system colours resolved.
std::string Hex(plat::gfx::Color AColor) {
  const plat::gfx::Color c = plat::gfx::ColorToRGB(AColor);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (const int v : {plat::gfx::GetRValue(c), plat::gfx::GetGValue(c), plat::gfx::GetBValue(c)}) {
    out += kDigits[(v >> 4) & 15];
    out += kDigits[v & 15];
  }
  return out;
}

// A number of 0 to 1000 with three decimals, '.' whatever the locale.
std::string Fixed(double AValue) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::clamp(AValue, 0.0, 1000.0),
                                          std::chars_format::fixed, 3);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

// A share of the cell's width as a percentage.
std::string Percent(double AShare) {
  return Fixed(AShare * 100) + "%";
}

// The image list holds the image.
bool HasImage(std::int32_t AIndex) {
  const plat::gfx::ImageList* images = GetContinuousHighlightsImages();
  return images != nullptr && AIndex >= 0 && AIndex < images->Count();
}

// The style's gradient as a CSS image over the cell, in the directions the
// canvas draws them: linear along the cell or its diagonals (the centre
// kinds from the middle out), elliptical from a corner or the centre; an
// end without a colour takes the other's.
std::string GradientImage(const TplxCustomThemeStyle& AStyle) {
  plat::gfx::Color from = AStyle.FillColor(), to = AStyle.GradientColor();
  if (from == plat::gfx::clNone) from = to;
  if (to == plat::gfx::clNone) to = from;
  if (from == plat::gfx::clNone) return {};
  const std::string a = Hex(from), b = Hex(to);
  const auto linear = [&](std::string_view AWay) {
    return "linear-gradient(" + std::string(AWay) + "," + a + "," + b + ")";
  };
  const auto centre = [&](std::string_view AWay) {
    return "linear-gradient(" + std::string(AWay) + "," + b + "," + a + "," + b + ")";
  };
  const auto corner = [&](std::string_view AAt) {
    return "radial-gradient(farthest-corner at " + std::string(AAt) + "," + a + "," + b + ")";
  };
  switch (AStyle.GradientDirection()) {
    case tgdNone:
      return {};
    case tgdHorizontal:
      return linear("to right");
    case tgdVertical:
      return linear("to bottom");
    case tgdHorizontalCenter:
      return centre("to right");
    case tgdVerticalCenter:
      return centre("to bottom");
    case tgdDiagonal1:
      return linear("to bottom right");
    case tgdDiagonal2:
      return linear("to bottom left");
    case tgdDiagonal1Center:
      return centre("to bottom right");
    case tgdDiagonal2Center:
      return centre("to top right");
    case tgdCorner1:
      return corner("left top");
    case tgdCorner2:
      return corner("right top");
    case tgdCorner3:
      return corner("right bottom");
    case tgdCorner4:
      return corner("left bottom");
    case tgdCenter:
      return corner("center");
  }
  return {};
}

// A data bar as background layers, topmost first: from the cell's left
// edge across its share of the width, its fill inside its frame.
std::string BarLayers(const TplxHighlightMark& ABar) {
  const std::string width = Percent(ABar.Share);
  const std::string fill =
      ABar.EndColor == plat::gfx::clNone
          ? "linear-gradient(" + Hex(ABar.Color) + "," + Hex(ABar.Color) + ")"
          : "linear-gradient(to right," + Hex(ABar.Color) + "," + Hex(ABar.EndColor) + ")";
  if (ABar.FrameColor == plat::gfx::clNone) return fill + " 0 0/" + width + " 100% no-repeat";
  const std::string frame = Hex(ABar.FrameColor);
  return fill + " 1px 1px/calc(" + width + " - 2px) calc(100% - 2px) no-repeat," +
         "linear-gradient(" + frame + "," + frame + ") 0 0/" + width + " 100% no-repeat";
}

// The inline style of a data cell under its rules: the merged style's fill,
// gradient, text colour and font styles, the bars of the drawing rules over
// them (a later rule's on top); empty where the rules change nothing.
std::string CellStyle(const TplxCustomThemeStyle& AStyle,
                      const std::vector<TplxHighlightMark>& AMarks) {
  std::vector<std::string> layers;
  for (auto m = AMarks.rbegin(); m != AMarks.rend(); ++m)
    if (m->Kind == TplxHighlightMark::hmkBar) layers.push_back(BarLayers(*m));
  if (std::string gradient = GradientImage(AStyle); !gradient.empty())
    layers.push_back(std::move(gradient));
  std::string css;
  if (!layers.empty() || AStyle.FillColor() != plat::gfx::clNone) {
    css += "background:";
    for (std::size_t i = 0; i < layers.size(); ++i) css += (i > 0 ? "," : "") + layers[i];
    if (AStyle.FillColor() != plat::gfx::clNone)
      css += (layers.empty() ? "" : " ") + Hex(AStyle.FillColor());
    css += ";";
  }
  if (AStyle.TextColor() != plat::gfx::clNone) css += "color:" + Hex(AStyle.TextColor()) + ";";
  const plat::gfx::FontStyles styles = AStyle.Font().Style();
  if (styles & plat::gfx::fsBold) css += "font-weight:bold;";
  if (styles & plat::gfx::fsItalic) css += "font-style:italic;";
  if (styles & (plat::gfx::fsUnderline | plat::gfx::fsStrikeOut))
    css += std::string("text-decoration:") + (styles & plat::gfx::fsUnderline ? "underline " : "") +
           (styles & plat::gfx::fsStrikeOut ? "line-through" : "") + ";";
  return css;
}

// The class of an image of the continuous rules' image list: an element of
// the image's size at the cell's left, the text after it, whose one-pixel
// child casts a shadow for every pixel the image covers.
std::string ImageClass(std::int32_t AIndex) {
  if (!HasImage(AIndex)) return {};
  const plat::gfx::Bitmap& image = GetContinuousHighlightsImages()->Image(AIndex);
  const std::string name = "table.pivot .image" + std::to_string(AIndex);
  std::string shadows;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const int alpha = image.Alpha(x, y);
      if (alpha == 0) continue;
      // The child stands one pixel up and left: no shadow falls under it.
      if (!shadows.empty()) shadows += ",";
      shadows += std::to_string(x + 1) + "px " + std::to_string(y + 1) + "px ";
      const plat::gfx::Color c = image.Pixel(x, y);
      if (alpha == 255)
        shadows += Hex(c);
      else
        shadows += "rgba(" + std::to_string(plat::gfx::GetRValue(c)) + "," +
                   std::to_string(plat::gfx::GetGValue(c)) + "," +
                   std::to_string(plat::gfx::GetBValue(c)) + "," + Fixed(alpha / 255.0) + ")";
    }
  return name + "{float:left;position:relative;width:" + std::to_string(image.Width()) +
         "px;height:" + std::to_string(image.Height()) + "px}\n" + name +
         "::before{content:\"\";position:absolute;left:-1px;top:-1px;width:1px;height:1px;"
         "box-shadow:" +
         shadows + "}\n";
}

class HtmlWriter {
 public:
  HtmlWriter(const PivotGrid& AGrid, plat::Stream& AStream, bool AExcel, bool ARepeat)
      : FGrid(AGrid), FOut(AStream), FExcel(AExcel), FRepeat(ARepeat) {}

  void Document(const std::string& ATitle) {
    if (FExcel)
      FOut << "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
              "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
              "xmlns=\"http://www.w3.org/TR/REC-html40\">\n<head>\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
    else
      FOut << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    FOut << kPolicy << "<title>";
    FOut.Text(ATitle);
    FOut << "</title>\n<style>\n" << kStyle << "</style>\n</head>\n<body>\n";
    Table();
    // The images the rules put into cells, known once the cells are written.
    if (!FImages.empty()) {
      FOut << "<style>\n";
      for (const std::int32_t image : FImages) FOut << ImageClass(image);
      FOut << "</style>\n";
    }
    FOut << "</body>\n</html>\n";
    FOut.Flush();
  }

 private:
  void Table() {
    const HeaderBlock& x = FGrid.ColumnHeader();
    const HeaderBlock& y = FGrid.RowHeader();
    FOut << (FExcel ? "<table class=\"pivot\" border=\"1\">\n" : "<table class=\"pivot\">\n");
    if (FGrid.HeaderRows() > 0) {
      FOut << "<thead>\n";
      for (std::int32_t l = 0; l < FGrid.HeaderRows(); ++l) {
        FOut << "<tr>";
        for (std::int32_t k = 0; k < FGrid.HeaderCols(); ++k) {
          // Level captions above the last row stand next to their headers.
          const std::string caption = FGrid.CornerCaption(l, k);
          FOut << (l < FGrid.HeaderRows() - 1 ? "<th class=\"caption right" : "<th class=\"caption")
               << (Wraps(caption) ? " wrap\"" : "\"") << (FExcel ? " x:str>" : ">");
          FOut.Text(caption);
          FOut << "</th>";
        }
        for (std::int32_t p = 0; p < FGrid.ColCount(); ++p) Header(x, l, p, true);
        FOut << "</tr>\n";
      }
      FOut << "</thead>\n";
    }
    FOut << "<tbody>\n";
    for (std::int32_t r = 0; r < FGrid.RowCount(); ++r) {
      if (r % 256 == 0) plat::CheckCancelled();
      FOut << "<tr>";
      for (std::int32_t l = 0; l < FGrid.HeaderCols(); ++l) Header(y, l, r, false);
      for (std::int32_t c = 0; c < FGrid.ColCount(); ++c) Data(c, r);
      FOut << "</tr>\n";
    }
    if (!FGrid.RecordsPass()) {
      const std::int32_t span = std::max(1, FGrid.HeaderCols() + FGrid.ColCount());
      FOut << "<tr><td class=\"empty\"";
      if (span > 1) FOut << " colspan=\"" << std::to_string(span) << "\"";
      FOut << ">";
      FOut.Text(kNoRecordText);
      FOut << "</td></tr>\n";
    }
    FOut << "</tbody>\n</table>\n";
  }

  void Header(const HeaderBlock& ABlock, std::int32_t ALevel, std::int32_t APosition,
              bool AColumns) {
    const HeaderCell* cell = ABlock.CellAt(ALevel, APosition);
    if (cell == nullptr) {
      FOut << "<th></th>";
      return;
    }
    const bool starts = cell->Level == ALevel && cell->Position == APosition;
    if (!starts && !FRepeat) return;  // inside the span of a cell already written
    FOut << "<th class=\"" << (AColumns ? "col " : "row ") << AlignmentClass(cell->Alignment);
    if (cell->IsGrandTotal())
      FOut << " grand";
    else if (cell->IsTotal())
      FOut << " total";
    if (cell->IsMeasureCaption()) FOut << " measure";
    if (Wraps(cell->Text)) FOut << " wrap";
    FOut << "\"";
    if (!FRepeat) {
      const std::int32_t rows = AColumns ? cell->LevelSpan : cell->PositionSpan;
      const std::int32_t cols = AColumns ? cell->PositionSpan : cell->LevelSpan;
      if (rows > 1) FOut << " rowspan=\"" << std::to_string(rows) << "\"";
      if (cols > 1) FOut << " colspan=\"" << std::to_string(cols) << "\"";
    }
    FOut << (FExcel ? " x:str>" : ">");
    FOut.Text(cell->Text);
    FOut << "</th>";
  }

  // A data cell under the highlight rules of its measure, as the report
  // draws it: the rules' style, their bars behind the text and their images
  // before it, the text left out where a rule hides it.
  void Data(std::int32_t ACol, std::int32_t ARow) {
    const TplxMeasureCell cell = FGrid.DataCell(ACol, ARow);
    TplxCustomThemeStyle style;
    bool hide = false;
    const std::vector<TplxGraphicHighlight*> drawing = FGrid.Highlights(cell, style, hide);
    const std::vector<TplxHighlightMark> marks = plxHighlightMarks(drawing, cell);
    FOut << "<td class=\""
         << (cell.Alignment == taRightJustify ? std::string_view("num")
                                              : AlignmentClass(cell.Alignment));
    if (cell.IsGrandTotal)
      FOut << " grand";
    else if (cell.IsTotal)
      FOut << " total";
    FOut << "\"";
    if (const std::string css = CellStyle(style, marks); !css.empty()) {
      FOut << " style=\"";
      FOut.Text(css);
      FOut << "\"";
    }
    if (FExcel && FGrid.DisplayAsOf(cell) == da_Value) {
      const ValueKind kind = KindOf(cell.Value);
      if (kind == ValueKind::Integer || kind == ValueKind::Float)
        FOut << " x:num=\"" << MachineText(cell.Value) << "\"";
    }
    FOut << ">";
    for (const TplxHighlightMark& mark : marks)
      if (mark.Kind == TplxHighlightMark::hmkImage && HasImage(mark.ImageIndex)) {
        FImages.insert(mark.ImageIndex);
        FOut << "<span class=\"image" << std::to_string(mark.ImageIndex) << "\"></span>";
      }
    if (!hide) FOut.Text(cell.StrValue);
    FOut << "</td>";
  }

  const PivotGrid& FGrid;
  MarkupWriter FOut;
  bool FExcel;
  bool FRepeat;
  std::set<std::int32_t> FImages;
};

std::string JoinedMeasureCaptions(const PivotGrid& AGrid) {
  std::string title;
  for (const std::string& caption : AGrid.MeasureCaptions()) {
    if (!title.empty()) title += ", ";
    title += caption;
  }
  return title;
}

}  // namespace

void HtmlExporter::Export(const PivotGrid& AGrid, plat::Stream& AStream) const {
  HtmlWriter(AGrid, AStream, FFormat == hfExcel, FRepeatValues)
      .Document(FTitle.empty() ? JoinedMeasureCaptions(AGrid) : FTitle);
}

}  // namespace views::grid
