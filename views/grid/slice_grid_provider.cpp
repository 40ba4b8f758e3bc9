/*
 * Turns a pivot grid's header and data cells into the plain records a report's cross view draws.
 * Header cells are addressed by index in their block's cell list: HeaderCellAt finds the index for
 * a level and position, and HeaderCell copies the cell there. Data cells are built anew on each
 * DataCell call, from the grid's value and the highlight rules that apply to it.
 */
#include "views/grid/slice_grid_provider.h"

#include <algorithm>
#include <memory>

#include "engine/slice/rules/highlights.h"
#include "engine/slice/rules/theme_style.h"

namespace views::grid {

namespace {

using plat::report::GridBlock;
using plat::report::GridDataCell;
using plat::report::HAlign;

HAlign AlignOf(TAlignment AAlignment) {
  switch (AAlignment) {
    case taRightJustify:
      return HAlign::Right;
    case taCenter:
      return HAlign::Center;
    default:
      return HAlign::Left;
  }
}

// clNone passes through unconverted, so that "no colour" can still be told from a real one.
plat::gfx::Color Rgb(plat::gfx::Color c) {
  return c == plat::gfx::clNone ? c : plat::gfx::ColorToRGB(c);
}

}  // namespace

std::int32_t SliceGridProvider::HeaderCellCount(GridBlock ABlock) const {
  return static_cast<std::int32_t>(Block(ABlock).Cells().size());
}

plat::report::GridHeaderCell SliceGridProvider::HeaderCell(GridBlock ABlock,
                                                           std::int32_t AIndex) const {
  // at() throws on an index out of range; the -1 of HeaderCellAt becomes a huge unsigned number
  // and throws too.
  const grid::HeaderCell& cell = Block(ABlock).Cells().at(static_cast<std::size_t>(AIndex));
  plat::report::GridHeaderCell out;
  out.Level = cell.Level;
  out.LevelSpan = cell.LevelSpan;
  out.Position = cell.Position;
  out.PositionSpan = cell.PositionSpan;
  out.Text = cell.Text;
  out.Align = AlignOf(cell.Alignment);
  out.Total = cell.IsTotal();
  return out;
}

std::int32_t SliceGridProvider::HeaderCellAt(GridBlock ABlock, std::int32_t ALevel,
                                             std::int32_t APosition) const {
  const HeaderBlock& block = Block(ABlock);
  const grid::HeaderCell* cell = block.CellAt(ALevel, APosition);
  // The pointer difference is an index only because the found cell lies inside the block's own
  // vector.
  return cell == nullptr ? -1 : static_cast<std::int32_t>(cell - block.Cells().data());
}

// The rules' styles merged over the cross view's look, then a gradient of
// the merged style and what the drawing rules paint into the cell (one
// pixel inside it), and the cell's text to the right of it, unless a rule
// hides the text.
GridDataCell SliceGridProvider::DataCell(std::int32_t ACol, std::int32_t ARow, double AWidth,
                                         double AHeight, plat::gfx::Color ADataFill) const {
  const TplxMeasureCell cell = FGrid.DataCell(ACol, ARow);
  GridDataCell out;
  out.Align = AlignOf(cell.Alignment);
  out.Total = cell.IsTotal || cell.IsGrandTotal;
  out.Fill = ADataFill;
  TplxCustomThemeStyle style;
  bool hide = false;
  // This call also fills style and hide, so it must come before anything that reads them.
  const std::vector<TplxGraphicHighlight*> drawing = FGrid.Highlights(cell, style, hide);
  bool canDrawImage = true, canDrawText = true;
  if (style.FillColor() != plat::gfx::clNone) out.Fill = Rgb(style.FillColor());
  // A cell 80 by 20 gets a picture of 78 by 18; one under 3 pixels either way gets none.
  const int w = static_cast<int>(AWidth) - 2, h = static_cast<int>(AHeight) - 2;
  const bool gradient = style.GradientDirection() != tgdNone;
  // A gradient is painted even in an empty cell, while drawing rules need a value.
  if ((gradient || (!drawing.empty() && !cell.Value.IsEmptyOrNull())) && w > 0 && h > 0) {
    auto picture = std::make_shared<plat::gfx::Bitmap>(
        w, h, out.Fill != plat::gfx::clNone ? out.Fill : plat::gfx::clWhite);
    plat::gfx::Rect inner{0, 0, w, h};
    if (gradient) style.DrawBackground(picture->GetCanvas(), inner);
    // Reports have no zoom: rules draw at 100 percent.
    plxDrawHighlights(drawing, picture->GetCanvas(), 100, inner, cell, canDrawImage, canDrawText);
    // Left starts at 0, so what it has grown to is the room the text must leave.
    out.Indent = std::max(0, inner.Left);
    out.Picture = std::move(picture);
  }
  if (!hide && canDrawText) out.Text = cell.StrValue;
  const plat::gfx::FontStyles styles = style.Font().Style();
  out.Bold = (styles & plat::gfx::fsBold) != 0;
  out.Italic = (styles & plat::gfx::fsItalic) != 0;
  out.TextColor = Rgb(style.TextColor());
  return out;
}

}  // namespace views::grid
