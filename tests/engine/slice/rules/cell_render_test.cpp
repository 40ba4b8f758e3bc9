// Cells drawn the way the grid and the reports draw highlighted cells:
// the cell's style with the rule's style laid over it, its background,
// frame, and the bar or icon drawn inside. The pixels are compared with a
// golden picture (written again with PLX_UPDATE_GOLDEN=1 in the
// environment); text is checked only for where it lands.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/slice/rules/continuous_rule.h"
#include "engine/slice/rules/highlight_images.h"
#include "engine/slice/rules/theme_style.h"
#include "platform/gfx/bitmap.h"

namespace {

using namespace plat::gfx;

constexpr int kCellWidth = 80;
constexpr int kCellHeight = 20;

const std::string kGolden = std::string(PLX_FIXTURES) + "/engine/slice/highlight_cells.png";

// The cell's own look, the rule's style merged over it, the background and
// a grey frame; the rectangle inside the frame for the rule to draw in.
Rect PaintCell(Canvas& C, int Row, const TplxCustomThemeStyle* RuleStyle) {
  const Rect Cell{0, Row * kCellHeight, kCellWidth, (Row + 1) * kCellHeight};
  TplxCustomThemeStyle Style;
  Style.SetFillColor(clWindow);
  Style.SetTextColor(clWindowText);
  if (RuleStyle) Style.MergeWith(*RuleStyle);
  Style.DrawBackground(C, Cell);
  C.GetBrush() = {clSilver, BrushStyle::Solid};
  C.FrameRect(Cell);
  return Cell.Deflated(1);
}

Bitmap RenderCells() {
  Bitmap B(kCellWidth, kCellHeight * 7);
  Canvas& C = B.GetCanvas();

  // 0: two-colour scale, 50 between 0 and 100.
  TplxContinuousHighlightSettings Scale;
  TplxCustomThemeStyle RuleStyle;
  RuleStyle.SetFillColor(Scale.ScaleColor(50, 0, 100, [] { return 50.0; }));
  PaintCell(C, 0, &RuleStyle);

  // 1: three-colour scale at 25 of 0..100, middle 50.
  Scale.SetKind(chkThreeColorScale);
  RuleStyle.SetFillColor(Scale.ScaleColor(25, 0, 100, [] { return 50.0; }));
  PaintCell(C, 1, &RuleStyle);

  // 2: a style with a horizontal gradient.
  TplxCustomThemeStyle Gradient;
  Gradient.SetFillColor(clYellow);
  Gradient.SetGradientColor(clAqua);
  Gradient.SetGradientDirection(tgdHorizontal);
  PaintCell(C, 2, &Gradient);

  // 3: a data bar, 50 of 0..200.
  TplxContinuousHighlightSettings Bar;
  Bar.SetKind(chkBarChart);
  Bar.DrawDataBar(C, PaintCell(C, 3, nullptr), 50, 0, 200);

  // 4: an icon, 70 of a row from 0 to 100: the green arrow.
  TplxContinuousHighlightSettings Icons;
  Icons.SetKind(chkIconSet);
  Rect R = PaintCell(C, 4, nullptr);
  const std::int32_t Icon =
      Icons.ChooseIcon(70, [&](std::int32_t i) { return Icons.ImageValue(i); });
  Icons.DrawIcon(C, 100, R, Icon);

  // 5 and 6: the editor's pictures of a three-colour scale and of set 13.
  Scale.DrawPreview(C, PaintCell(C, 5, nullptr));
  TplxContinuousHighlightSettings::DrawIconSet(C, PaintCell(C, 6, nullptr), 13);
  return B;
}

TEST(HighlightCells, MatchTheGoldenPicture) {
  ASSERT_NE(GetContinuousHighlightsImages(), nullptr);
  const Bitmap Cells = RenderCells();
  if (std::getenv("PLX_UPDATE_GOLDEN")) Cells.SaveToPNGFile(kGolden);
  const Bitmap Golden = Bitmap::LoadFromPNGFile(kGolden);
  ASSERT_EQ(Golden.Width(), Cells.Width());
  ASSERT_EQ(Golden.Height(), Cells.Height());
  int Differ = 0;
  for (int y = 0; y < Cells.Height(); ++y)
    for (int x = 0; x < Cells.Width(); ++x)
      if (Cells.Pixel(x, y) != Golden.Pixel(x, y) && ++Differ <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << Cells.Pixel(x, y)
                      << " instead of " << Golden.Pixel(x, y);
  EXPECT_EQ(Differ, 0);
  // Spot checks that do not depend on the golden file.
  EXPECT_EQ(Cells.Pixel(40, 10), 0x00407F);
  EXPECT_EQ(Cells.Pixel(0, 10), clSilver);
  EXPECT_EQ(Cells.Pixel(1, 3 * kCellHeight + 5), clRed);  // the bar's frame
}

TEST(HighlightCells, TextFollowsTheIcon) {
  Bitmap B(kCellWidth, kCellHeight);
  Canvas& C = B.GetCanvas();
  TplxContinuousHighlightSettings Icons;
  Icons.SetKind(chkIconSet);
  Rect R = PaintCell(C, 0, nullptr);
  Icons.DrawIcon(C, 100, R, 2);
  bool CanDrawImage = true, CanDrawText = true;
  Icons.LimitCellDrawing(CanDrawImage, CanDrawText);
  ASSERT_TRUE(CanDrawText);
  const Bitmap Before = B.Clone();
  C.GetBrush().style = BrushStyle::Clear;
  C.GetFont().SetColor(clBlack);
  C.TextRect(R, "70", HorzAlign::Right, VertAlign::Center);
  int Inked = 0;
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x)
      if (B.Pixel(x, y) != Before.Pixel(x, y)) {
        ++Inked;
        EXPECT_GE(x, R.Left);
        EXPECT_LT(x, R.Right);
        EXPECT_GT(x, R.Right - 20);  // right-aligned
      }
  EXPECT_GT(Inked, 10);
}

}  // namespace
