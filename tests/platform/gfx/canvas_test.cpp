/*
 * Draws on small in-memory bitmaps and reads the pixels back, so fills, clips, gradients, text,
 * PNG data and image lists are judged by what lands in the bitmap. A Bitmap hands out its own
 * Canvas, whose brush and font keep their settings from call to call, so a later step in a case
 * draws with what an earlier one set. Bitmaps built without a colour start white, which serves as
 * the untouched ground in the comparisons. Japanese glyphs have no fixed pixels to compare with,
 * so that case saves a PNG and lets Pillow judge it.
 */
#include "platform/gfx/canvas.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/image_list.h"
#include "platform/rtl/error.h"
#include "tests/platform/gfx/pillow_check.h"
#include "tests/platform/rtl/temp_folder.h"

namespace plat::gfx {
namespace {

// Every pixel of b inside r has colour c, and (with outside set) every pixel
// outside r has colour outside.
::testing::AssertionResult Painted(const Bitmap& b, const Rect& r, Color c,
                                   Color outside = clNone) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // Right and Bottom are exclusive: {2, 1, 6, 5} holds x 2 to 5 and y 1 to 4.
      const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
      const Color want = in ? c : outside;
      // clNone means "do not compare", so passing it as c checks only the outside. A pixel that
      // should be transparent cannot be tested through here; use Alpha or Pixel.
      if (want == clNone) continue;
      if (b.Pixel(x, y) != want)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex
                                             << b.Pixel(x, y) << " not " << want;
    }
  return ::testing::AssertionSuccess();
}

TEST(Canvas, FillsAndFramesWholePixels) {
  Bitmap b(10, 8);
  Canvas& c = b.GetCanvas();
  c.GetBrush().color = RGB(10, 20, 30);
  c.FillRect({2, 1, 6, 5});
  EXPECT_TRUE(Painted(b, {2, 1, 6, 5}, RGB(10, 20, 30), clWhite));

  Bitmap f(6, 5);
  f.GetCanvas().GetBrush().color = clRed;
  f.GetCanvas().FrameRect({0, 0, 6, 5});
  // The frame is one pixel wide and lies inside the rectangle, so its right edge is x = 5, not 6.
  EXPECT_TRUE(Painted(f, {1, 1, 5, 4}, clWhite));
  for (int x = 0; x < 6; ++x) EXPECT_EQ(f.Pixel(x, 0), clRed);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(f.Pixel(5, y), clRed);

  // A clear brush, a brush in clNone and an empty rectangle paint nothing.
  Bitmap n(4, 4);
  n.GetCanvas().GetBrush().style = BrushStyle::Clear;
  n.GetCanvas().FillRect({0, 0, 4, 4});
  // Replaces the style as well as the colour; with Clear still set, the clNone colour would not be
  // what is tested.
  n.GetCanvas().GetBrush() = {clNone, BrushStyle::Solid};
  n.GetCanvas().FillRect({0, 0, 4, 4});
  n.GetCanvas().FrameRect({0, 0, 4, 4});
  // The brush is solid and black from here on, so only the rectangle, whose Right 1 is left of its
  // Left 3, can keep the fill from showing.
  n.GetCanvas().GetBrush().color = clBlack;
  n.GetCanvas().FillRect({3, 3, 1, 1});
  EXPECT_TRUE(Painted(n, {0, 0, 4, 4}, clWhite));
}

TEST(Canvas, ClipScopesNestAndEnd) {
  Bitmap b(10, 10);
  Canvas& c = b.GetCanvas();
  c.GetBrush().color = clBlue;
  {
    Canvas::ClipScope outer(c, {2, 2, 8, 8});
    // A nested clip narrows the outer one and cannot widen it: {2, 2, 8, 8} with {5, 0, 10, 10}
    // leaves {5, 2, 8, 8}. Leaving the block ends both scopes and gives back the whole bitmap.
    Canvas::ClipScope inner(c, {5, 0, 10, 10});
    EXPECT_EQ(c.ClipRect(), (Rect{5, 2, 8, 8}));
    c.FillRect({0, 0, 10, 10});
  }
  EXPECT_TRUE(Painted(b, {5, 2, 8, 8}, clBlue, clWhite));
  EXPECT_EQ(c.ClipRect(), (Rect{0, 0, 10, 10}));
  c.FillRect({0, 0, 1, 1});
  EXPECT_EQ(b.Pixel(0, 0), clBlue);
}

TEST(Canvas, GradientEndsOnItsColours) {
  const Color from = RGB(0, 0, 255), to = RGB(0, 128, 0);
  Bitmap h(5, 3);
  h.GetCanvas().GradientFill({0, 0, 5, 3}, from, to, 0);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(h.Pixel(0, y), from);
    // Colours are spread over width - 1 steps, so column 2 of 5 is 2/4 = 0.5 and the last column
    // is exactly the end colour.
    EXPECT_EQ(h.Pixel(2, y), BlendColors(from, to, 0.5));
    EXPECT_EQ(h.Pixel(4, y), to);
  }
  Bitmap v(3, 5);
  v.GetCanvas().GradientFill({0, 0, 3, 5}, from, to, 1);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(v.Pixel(x, 0), from);
    EXPECT_EQ(v.Pixel(x, 1), BlendColors(from, to, 0.25));
    EXPECT_EQ(v.Pixel(x, 4), to);
  }
  // From the middle line out; from the centre out to the corners.
  Bitmap m(5, 5);
  m.GetCanvas().GradientFill({0, 0, 5, 5}, from, to, 2);
  // Direction 2 varies with x: the middle column has the start colour and both side columns the
  // end colour.
  EXPECT_EQ(m.Pixel(2, 3), from);
  EXPECT_EQ(m.Pixel(0, 1), to);
  EXPECT_EQ(m.Pixel(4, 1), to);
  m.GetCanvas().GradientFill({0, 0, 5, 5}, from, to, 12);
  EXPECT_EQ(m.Pixel(2, 2), from);
  EXPECT_EQ(m.Pixel(4, 0), to);
  EXPECT_EQ(m.Pixel(0, 4), to);
  // Each corner variant starts at its own corner.
  const Point corners[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // Directions 8 to 11 go clockwise from the top left, in the order of corners. For 9 the start is
  // (4, 0) and the end is the opposite corner, (4 - 4, 4 - 0) = (0, 4).
  for (int d = 8; d <= 11; ++d) {
    m.GetCanvas().GradientFill({0, 0, 5, 5}, from, to, d);
    const Point p = corners[d - 8];
    EXPECT_EQ(m.Pixel(p.X, p.Y), from) << d;
    EXPECT_EQ(m.Pixel(4 - p.X, 4 - p.Y), to) << d;
  }
}

TEST(Canvas, GradientUnderClipKeepsItsPixels) {
  Bitmap whole(20, 4), part(20, 4);
  whole.GetCanvas().GradientFill({0, 0, 20, 4}, clRed, clYellow, 4);
  {
    Canvas::ClipScope clip(part.GetCanvas(), {7, 1, 13, 3});
    // The colours must be spread over the full rectangle, not over the clip; otherwise a partial
    // repaint would not match the pixels around it.
    part.GetCanvas().GradientFill({0, 0, 20, 4}, clRed, clYellow, 4);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool in = x >= 7 && x < 13 && y >= 1 && y < 3;
      EXPECT_EQ(part.Pixel(x, y), in ? whole.Pixel(x, y) : clWhite) << x << "," << y;
    }
  // An unknown direction runs left to right; an end in clNone is plain.
  Bitmap u(4, 2), h(4, 2);
  u.GetCanvas().GradientFill({0, 0, 4, 2}, clRed, clBlue, 99);
  h.GetCanvas().GradientFill({0, 0, 4, 2}, clRed, clBlue, 0);
  EXPECT_TRUE(u.SamePixels(h));
  u.GetCanvas().GradientFill({0, 0, 4, 2}, clNone, clBlue, 0);
  EXPECT_TRUE(Painted(u, {0, 0, 4, 2}, clBlue));
}

TEST(Canvas, TextStaysInItsCellAndClip) {
  Bitmap b(120, 30);
  Canvas& c = b.GetCanvas();
  c.GetFont().SetColor(clBlack);
  const int w = c.TextWidth("Example");
  const int h = c.TextHeight("Example");
  EXPECT_GT(w, 20);
  EXPECT_GT(h, 8);
  EXPECT_GT(c.TextWidth("Example Example"), w);
  c.GetFont().SetStyle(fsBold);
  EXPECT_GT(c.TextWidth("Example"), w);
  // Back to the regular style, because w was measured with it and bounds the ink below.
  c.GetFont().SetStyle(0);

  c.GetBrush().style = BrushStyle::Clear;
  c.TextOut(5, 5, "Example");
  int inked = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != clWhite) {
        // Ink may reach one column past the measured width, but not left of the start or outside
        // the text's height.
        ++inked;
        EXPECT_TRUE(x >= 5 && x < 5 + w + 1 && y >= 5 && y < 5 + h) << x << "," << y;
      }
  EXPECT_GT(inked, 20);

  // Right-aligned text too long for its rectangle is cut at the rectangle.
  Bitmap r(60, 20);
  r.GetCanvas().GetBrush().style = BrushStyle::Clear;
  r.GetCanvas().GetFont().SetColor(clBlack);
  r.GetCanvas().TextRect({10, 2, 40, 18}, "A rather long text", HorzAlign::Right,
                         VertAlign::Center);
  // Inside the rectangle nothing is compared, so this would also pass if no text were drawn; the
  // loop below rules that out.
  EXPECT_TRUE(Painted(r, {10, 2, 40, 18}, clNone, clWhite));
  bool any = false;
  for (int x = 10; x < 40; ++x)
    for (int y = 2; y < 18; ++y) any = any || r.Pixel(x, y) != clWhite;
  EXPECT_TRUE(any);
}

TEST(Canvas, TextOfAnyBytesAndFontsDraws) {
  Bitmap b(80, 20);
  Canvas& c = b.GetCanvas();
  c.GetFont().SetName("No Such Face At All");
  c.GetFont().SetColor(clRed);
  c.GetBrush().color = clYellow;
  c.TextOut(0, 0, std::string("ab\xff\xfe", 4));  // ill-formed UTF-8
  EXPECT_EQ(b.Pixel(1, 1), clYellow);             // the cell got the brush
  // The canvas still draws afterwards.
  c.GetBrush().color = clBlue;
  // A cairo context that has met an error ignores later drawing, so this fill shows that the bad
  // bytes left none behind.
  c.FillRect({70, 0, 80, 20});
  EXPECT_EQ(b.Pixel(75, 10), clBlue);
  // Text in clNone leaves only the background.
  Bitmap n(40, 20);
  n.GetCanvas().GetFont().SetColor(clNone);
  n.GetCanvas().GetBrush().style = BrushStyle::Clear;
  n.GetCanvas().TextOut(0, 0, "xyz");
  EXPECT_TRUE(Painted(n, {0, 0, 40, 20}, clWhite));
}

TEST(Font, SizeAndHeightFollowEachOther) {
  Font f;
  EXPECT_EQ(f.Name(), "DejaVu Sans");
  EXPECT_EQ(f.Size(), 8);
  // Height is the negative of size * 96 / 72, rounded: 8 gives 10.67, so -11, and 10 gives 13.33,
  // so -13. Backwards, 16 * 72 / 96 = 12.
  EXPECT_EQ(f.Height(), -11);
  f.SetHeight(-16);
  EXPECT_EQ(f.Size(), 12);
  f.SetSize(10);
  EXPECT_EQ(f.Height(), -13);
  f.SetStyle(0xFF);
  EXPECT_EQ(f.Style(), kAllFontStyles);
  Font g;
  g.Assign(f);
  EXPECT_EQ(g, f);
}

class BitmapFiles : public TempFolderTest {};

TEST_F(BitmapFiles, PNGKeepsEveryPixel) {
  Bitmap b(7, 5, clNone);
  b.GetCanvas().GetBrush().color = RGB(1, 2, 3);
  b.GetCanvas().FillRect({0, 0, 3, 5});
  // Columns 3 to 6 complete the three filled above, so no pixel of b stays transparent.
  b.GetCanvas().GradientFill({3, 0, 7, 5}, clRed, clAqua, 1);
  const Bitmap back = Bitmap::FromPNG(b.ToPNG());
  EXPECT_TRUE(back.SamePixels(b));
  EXPECT_EQ(back.Alpha(6, 4), 255);
  EXPECT_EQ(b.Alpha(0, 0), 255);

  b.SaveToPNGFile(Path("p.png"));
  EXPECT_TRUE(Bitmap::LoadFromPNGFile(Path("p.png")).SamePixels(b));
  Bitmap t(2, 2, clNone);
  EXPECT_EQ(Bitmap::FromPNG(t.ToPNG()).Alpha(1, 1), 0);
  // x = 7 is one past the last column; reading outside the bitmap gives clNone.
  EXPECT_EQ(b.Pixel(7, 0), clNone);
}

TEST_F(BitmapFiles, BadBytesAreRefused) {
  const std::vector<std::uint8_t> good = Bitmap(3, 3).ToPNG();
  const std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5};
  const std::vector<std::uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  EXPECT_THROW(Bitmap::FromPNG(junk), plat::Error);
  EXPECT_THROW(Bitmap::FromPNG(cut), plat::Error);
  EXPECT_THROW(Bitmap::FromPNG({}), plat::Error);
  EXPECT_THROW(Bitmap(-1, 4), plat::Error);
  EXPECT_THROW(Bitmap(4, Bitmap::kMaxSide + 1), plat::Error);
  EXPECT_THROW(Bitmap::LoadFromPNGFile(Path("none.png")), plat::Error);
}

// The file of the face fontconfig gives Japanese text.
std::string JapaneseFace() {
  return plx_pillow::FontFile(":lang=ja");
}

TEST_F(BitmapFiles, CharactersTheFontLacksAreDrawnInAFaceThatHasThem) {
  // DejaVu Sans has no Japanese: the text still shows its glyphs, as
  // Pillow draws them in the installed face that has them.
  Bitmap b(160, 40);
  Canvas& c = b.GetCanvas();
  c.GetFont().SetHeight(-24);
  c.GetFont().SetColor(clBlack);
  c.GetBrush().style = BrushStyle::Clear;
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
  c.TextOut(4, 4, text);
  // Three characters in nine bytes; at a height of 24 they take about 72 pixels if each is full
  // width.
  EXPECT_GT(c.TextWidth(text), 60);
  b.SaveToPNGFile(Path("japanese.png"));
  EXPECT_TRUE(plx_pillow::PillowCheck(
      {"glyphs", Path("japanese.png"), "0,0,160,40", text, JapaneseFace()}));
}

TEST(ImageList, CutsStripsAndDrawsByIndex) {
  Bitmap strip(12, 4, clNone);
  strip.GetCanvas().GetBrush().color = clRed;
  strip.GetCanvas().FillRect({0, 0, 4, 4});
  strip.GetCanvas().GetBrush().color = clLime;
  strip.GetCanvas().FillRect({5, 1, 7, 3});  // image 1: a dot on transparency
  ImageList list(4, 4);
  // The strip is cut every 4 pixels, 12 / 4 = 3 images. The dot at x 5 to 6 thus becomes x 1 to 2
  // of image 1.
  list.AddStrip(strip);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Image(1).Pixel(1, 1), clLime);
  EXPECT_EQ(list.Image(1).Alpha(0, 0), 0);
  EXPECT_THROW(list.Image(3), plat::EListError);

  Bitmap b(10, 10);
  list.Draw(b.GetCanvas(), 3, 3, 1);
  // Drawn at (3, 3), the dot at (1, 1) lands on (4, 4); the transparent pixels around it leave the
  // white alone.
  EXPECT_TRUE(Painted(b, {4, 4, 6, 6}, clLime, clWhite));
  list.Draw(b.GetCanvas(), 0, 0, 7);  // no such image: nothing
  list.Draw(b.GetCanvas(), 0, 0, -1);
  EXPECT_TRUE(Painted(b, {4, 4, 6, 6}, clLime, clWhite));

  Bitmap s(10, 10);
  list.DrawScaled(s.GetCanvas(), {1, 1, 9, 9}, 0);
  EXPECT_TRUE(Painted(s, {1, 1, 9, 9}, clRed, clWhite));

  // A strip must be as high as the list's images and a whole number of them wide: 10 is no
  // multiple of 4, and 5 is not 4. A refused strip adds nothing, so the count stays 3.
  EXPECT_THROW(list.AddStrip(Bitmap(10, 4)), plat::Error);
  EXPECT_THROW(list.AddStrip(Bitmap(8, 5)), plat::Error);
  EXPECT_THROW(ImageList(0, 16), plat::Error);
  EXPECT_EQ(list.Count(), 3);
}

}  // namespace
}  // namespace plat::gfx
