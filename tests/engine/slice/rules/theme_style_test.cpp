/*
 * Exercises the theme style both standing alone and as a member of a style set, from its unset
 * state through setters, comparison, assignment, merging, XML and drawing. Most tests change a
 * style and then count the notifications, because one operation should raise at most one change
 * and an ineffective one should raise none. A change travels from the style's own handler to the
 * handler of the set that holds it, so the two counters are expected to move together. Font colour
 * runs through the tests as the exception: it is carried along with a font but does not count as a
 * difference.
 */
#include "engine/slice/rules/theme_style.h"

#include <gtest/gtest.h>

#include "engine/cube/base/xml.h"
#include "platform/gfx/bitmap.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"

namespace {

using namespace plat::gfx;

// Counts the changes a style reports, itself and through its owner set.
struct Watched {
  // Both handlers installed below capture this, so a Watched has to stay where it was built; a
  // copy or move would leave them counting into the old object.
  TplxCustomThemeStyles Set;
  TplxCustomThemeStyle* Style;
  int Changes = 0;
  int SetChanges = 0;
  explicit Watched(const Font* ComponentFont = nullptr) : Set(ComponentFont) {
    Style = Set.Add();
    Style->OnChange = [this](TplxCustomThemeStyle*) { ++Changes; };
    Set.OnChange = [this](TplxCustomThemeStyles*, TplxCustomThemeStyle* S) {
      EXPECT_EQ(S, Style);
      ++SetChanges;
    };
  }
};

// A style outside a set has index -1, while members are numbered from 0 in the order added. With
// two members the valid indexes are 0 and 1, so asking for 2 raises the list error.
TEST(ThemeStyle, NewStyleSetsNothing) {
  TplxCustomThemeStyle S;
  EXPECT_EQ(S.FillColor(), clNone);
  EXPECT_EQ(S.GradientColor(), clNone);
  EXPECT_EQ(S.TextColor(), clNone);
  EXPECT_EQ(S.GradientDirection(), tgdNone);
  EXPECT_EQ(S.Index(), -1);
  EXPECT_EQ(S.Font(), Font());
  TplxCustomThemeStyles Set;
  Set.Add();
  EXPECT_EQ(Set.Add()->Index(), 1);
  EXPECT_THROW(Set.Items(2), plat::EListError);
}

TEST(ThemeStyle, SettersReportOnlyDifferences) {
  Watched W;
  W.Style->SetFillColor(clNone);
  W.Style->SetTextColor(clNone);
  W.Style->SetGradientColor(clNone);
  W.Style->SetGradientDirection(tgdNone);
  W.Style->SetFont(Font());
  EXPECT_EQ(W.Changes, 0);
  W.Style->SetFillColor(clRed);
  W.Style->SetTextColor(clBlue);
  W.Style->SetGradientColor(clWhite);
  W.Style->SetGradientDirection(tgdCenter);
  EXPECT_EQ(W.Changes, 4);
  EXPECT_EQ(W.SetChanges, 4);

  // Only the colour differs: the same font, nothing happens.
  Font F;
  F.SetColor(clRed);
  W.Style->SetFont(F);
  EXPECT_EQ(W.Changes, 4);
  // The set counts as using the parent font until a member receives a font that really differs, so
  // the ignored colour-only assignment leaves the flag alone.
  EXPECT_TRUE(W.Set.ParentFont());
  F.SetStyle(fsItalic);
  W.Style->SetFont(F);
  EXPECT_EQ(W.Changes, 5);
  EXPECT_FALSE(W.Set.ParentFont());
  // Once the italic style makes the font different, the whole font is taken over, including the
  // red that was ignored on its own.
  EXPECT_EQ(W.Style->Font().GetColor(), clRed);
}

TEST(ThemeStyle, SameStyleComparesLooksButNotFontColour) {
  TplxCustomThemeStyle A, B;
  EXPECT_TRUE(A.SameStyle(B));
  B.Font().SetColor(clRed);
  EXPECT_TRUE(A.SameStyle(B));
  // Each entry changes a single property, so a property left out of the comparison fails by
  // itself. Fill colour 0 is black, which is a set value and must differ from clNone.
  const std::function<void(TplxCustomThemeStyle&)> Changes[] = {
      [](TplxCustomThemeStyle& S) { S.SetFillColor(0); },
      [](TplxCustomThemeStyle& S) { S.SetTextColor(clRed); },
      [](TplxCustomThemeStyle& S) { S.SetGradientColor(clRed); },
      [](TplxCustomThemeStyle& S) { S.SetGradientDirection(tgdVertical); },
      [](TplxCustomThemeStyle& S) { S.Font().SetName("Other"); },
      [](TplxCustomThemeStyle& S) { S.Font().SetSize(20); },
      [](TplxCustomThemeStyle& S) { S.Font().SetStyle(fsBold); },
      [](TplxCustomThemeStyle& S) { S.Font().SetPitch(FontPitch::Fixed); },
      [](TplxCustomThemeStyle& S) { S.Font().SetCharset(0); },
  };
  for (const auto& Change : Changes) {
    TplxCustomThemeStyle C;
    Change(C);
    EXPECT_FALSE(A.SameStyle(C));
  }
}

TEST(ThemeStyle, AssignCopiesEverythingWithOneChange) {
  TplxCustomThemeStyle Source;
  Source.SetFillColor(clYellow);
  Source.SetTextColor(clNavy);
  Source.SetGradientColor(clGreen);
  Source.SetGradientDirection(tgdDiagonal2);
  Source.Font().SetName("DejaVu Sans Mono");
  Source.Font().SetColor(clMaroon);
  Watched W;
  W.Style->Assign(Source);
  EXPECT_TRUE(W.Style->SameStyle(Source));
  // SameStyle ignores the font colour, so the copy of it needs its own check.
  EXPECT_EQ(W.Style->Font().GetColor(), clMaroon);
  EXPECT_EQ(W.Changes, 1);
  EXPECT_EQ(W.SetChanges, 1);
}

TEST(ThemeStyle, MergeLaysSetValuesOver) {
  Watched W;
  W.Style->SetFillColor(clWhite);
  W.Style->Font().SetStyle(fsItalic);
  // The setup above has already raised changes; starting again from zero makes the later counts
  // belong to merging alone.
  W.Changes = 0;

  TplxCustomThemeStyle Rule;
  Rule.SetTextColor(clRed);
  W.Style->MergeWith(Rule);
  EXPECT_EQ(W.Style->FillColor(), clWhite);
  EXPECT_EQ(W.Style->TextColor(), clRed);
  EXPECT_EQ(W.Changes, 1);

  // Setting nothing, or only what is already there, raises nothing.
  W.Style->MergeWith(TplxCustomThemeStyle());
  W.Style->MergeWith(Rule);
  EXPECT_EQ(W.Changes, 1);

  TplxCustomThemeStyle Bold;
  Bold.Font().SetStyle(fsBold);
  Bold.Font().SetName("Other");
  Bold.Font().SetSize(30);
  Bold.Font().SetColor(clRed);
  Bold.SetGradientColor(clBlue);
  Bold.SetGradientDirection(tgdVertical);
  W.Style->MergeWith(Bold);
  // Merging joins the font styles, bold added to italic, but takes neither name, size nor colour
  // from the other font. Gradient colour and direction do come over, and the red text stays
  // because Bold sets no text colour.
  EXPECT_EQ(W.Style->Font().Style(), fsBold | fsItalic);
  EXPECT_EQ(W.Style->Font().Name(), Font::kDefaultName);
  EXPECT_EQ(W.Style->Font().Size(), Font::kDefaultSize);
  EXPECT_NE(W.Style->Font().GetColor(), clRed);
  EXPECT_EQ(W.Style->GradientColor(), clBlue);
  EXPECT_EQ(W.Style->GradientDirection(), tgdVertical);
  EXPECT_EQ(W.Style->TextColor(), clRed);
  EXPECT_EQ(W.Changes, 2);

  // A later style without a direction keeps the gradient.
  W.Style->MergeWith(Rule);
  EXPECT_EQ(W.Style->GradientDirection(), tgdVertical);
}

// Writes the style as a child of a root named "rule" and returns the whole document as text, so
// the caller can search it or load it again.
std::string Saved(const TplxCustomThemeStyle& S, TplxXMLDocument& Doc) {
  Doc.Root()->SetName("rule");
  S.SaveToXML(Doc.Root()->Add());
  plat::MemoryStream Out;
  Doc.SaveToStream(Out);
  return std::string(Out.Bytes().begin(), Out.Bytes().end());
}

TEST(ThemeStyle, StyleElementRoundTrip) {
  TplxCustomThemeStyle S;
  S.SetFillColor(RGB(1, 2, 3));
  S.SetTextColor(clWhite);
  S.SetGradientDirection(tgdCorner3);
  S.Font().SetName("DejaVu Serif");
  S.Font().SetSize(14);
  S.Font().SetStyle(fsBold | fsStrikeOut);
  S.Font().SetPitch(FontPitch::Variable);
  S.Font().SetCharset(204);
  S.Font().SetColor(clGreen);

  TplxXMLDocument Doc;
  const std::string Text = Saved(S, Doc);
  // Colours are stored as decimal integers with red in the lowest byte: RGB(1, 2, 3) is 1 + 2*256
  // + 3*65536 = 197121. The gradient colour was never set, so its number is that of clNone. Style
  // 9 is bold (1) plus strikeout (8).
  EXPECT_NE(Text.find("<STYLE TextColor=\"16777215\" FillColor=\"197121\" "
                      "GradientColor=\"536870911\" GradientDirection=\"11\"><FONT "
                      "Charset=\"204\" Color=\"32768\" Height=\"-19\" Name=\"DejaVu Serif\" "
                      "Pitch=\"1\" Size=\"14\" Style=\"9\"/></STYLE>"),
            std::string::npos)
      << Text;

  plat::MemoryStream In(std::vector<std::uint8_t>(Text.begin(), Text.end()));
  TplxXMLDocument Back;
  Back.LoadFromStream(In);
  TplxCustomThemeStyle L;
  int Changes = 0;
  L.OnChange = [&](TplxCustomThemeStyle*) { ++Changes; };
  L.LoadFromXML(Back.Root()->Items(0));
  EXPECT_TRUE(L.SameStyle(S));
  EXPECT_EQ(L.Font(), S.Font());
  EXPECT_EQ(Changes, 3);  // text, fill and direction differed; the font is set quietly
}

TEST(ThemeStyle, LoadReadsOnlyItsOwnElement) {
  TplxXMLItem Item;
  Item.SetName("style");  // not exactly "STYLE"
  Item.SetIntProp("FillColor", 255);
  TplxCustomThemeStyle S;
  S.LoadFromXML(&Item);
  EXPECT_TRUE(S.SameStyle(TplxCustomThemeStyle()));

  // Absent attributes read as 0: a black fill, not clNone; an absent FONT
  // child is an empty font, and the element is left without one.
  TplxXMLItem Bare;
  Bare.SetName("STYLE");
  S.LoadFromXML(&Bare);
  EXPECT_EQ(S.FillColor(), 0);
  EXPECT_EQ(S.TextColor(), 0);
  EXPECT_EQ(S.Font().Name(), "");
  EXPECT_EQ(S.Font().Size(), 0);
  EXPECT_EQ(S.Font().Height(), 0);
  EXPECT_EQ(Bare.Count(), 0);

  // The size is read after the height and decides it; values out of range
  // fall back to defaults.
  TplxXMLItem* F = Bare.Add("FONT");
  F->SetIntProp("Height", -40);
  F->SetIntProp("Size", 8);
  F->SetIntProp("Pitch", 7);
  F->SetIntProp("Charset", 300);
  // Unlike the pitch and charset above, an oversized style mask does not fall back to a default:
  // the known styles are kept and the extra bit is dropped.
  F->SetIntProp("Style", 0x1F);
  Bare.SetIntProp("GradientDirection", 14);
  S.LoadFromXML(&Bare);
  // Size 8 gives 8*96/72 = 10.67, rounded to 11 and stored negative; the height of -40 read before
  // it is overwritten.
  EXPECT_EQ(S.Font().Height(), -11);
  EXPECT_EQ(S.Font().Pitch(), FontPitch::Default);
  EXPECT_EQ(S.Font().Charset(), Font::kDefaultCharset);
  EXPECT_EQ(S.Font().Style(), kAllFontStyles);
  EXPECT_EQ(S.GradientDirection(), tgdNone);

  // A child found ignoring case but not named exactly "FONT" is not read.
  TplxXMLItem Lower;
  Lower.SetName("STYLE");
  Lower.Add("font")->SetProp("Name", "Elsewhere");
  S.LoadFromXML(&Lower);
  EXPECT_EQ(S.Font().Name(), "");
}

TEST(ThemeStyle, UpdateInstallsLooksQuietly) {
  Font Component;
  Component.SetName("DejaVu Sans Mono");
  Watched W(&Component);
  // The colours go in as fill, gradient, text. The last argument chooses whether the font is taken
  // from the component font given to the set.
  W.Style->Update(clRed, clBlue, clWhite, tgdVertical, false);
  EXPECT_EQ(W.Style->FillColor(), clRed);
  EXPECT_EQ(W.Style->GradientColor(), clBlue);
  EXPECT_EQ(W.Style->TextColor(), clWhite);
  EXPECT_EQ(W.Style->GradientDirection(), tgdVertical);
  EXPECT_EQ(W.Style->Font().Name(), Font::kDefaultName);
  W.Style->Update(clRed, clBlue, clWhite, tgdVertical, true);
  EXPECT_EQ(W.Style->Font().Name(), "DejaVu Sans Mono");
  EXPECT_EQ(W.Changes + W.SetChanges, 0);

  // A style without a set has no component font to take, so asking for it leaves the default font.
  TplxCustomThemeStyle Free;
  Free.Update(clRed, clNone, clNone, tgdNone, true);
  EXPECT_EQ(Free.Font().Name(), Font::kDefaultName);
}

TEST(ThemeStyle, DrawBackgroundFillsOrShades) {
  Bitmap B(8, 3);
  Canvas& C = B.GetCanvas();
  // An unusual brush is selected first so that the checks after drawing can show it was put back.
  C.GetBrush() = {clAqua, BrushStyle::Clear};
  TplxCustomThemeStyle S;
  S.SetFillColor(clMaroon);
  // The right edge is exclusive: columns 1 to 6 are filled, while 0 and 7 keep the bitmap's white.
  S.DrawBackground(C, {1, 0, 7, 3});
  EXPECT_EQ(B.Pixel(0, 1), clWhite);
  for (int x = 1; x < 7; ++x) EXPECT_EQ(B.Pixel(x, 1), clMaroon);
  EXPECT_EQ(B.Pixel(7, 1), clWhite);
  EXPECT_EQ(C.GetBrush().color, clAqua);
  EXPECT_EQ(C.GetBrush().style, BrushStyle::Clear);

  S.SetGradientColor(clWindow);  // a system colour, drawn as its palette colour
  S.SetGradientDirection(tgdHorizontal);
  S.DrawBackground(C, {0, 0, 8, 3});
  EXPECT_EQ(B.Pixel(0, 2), clMaroon);
  EXPECT_EQ(B.Pixel(7, 2), clWhite);
  // The first and last columns show the pure end colours, so eight columns make seven steps and
  // column 4 is blended at 4/7.
  EXPECT_EQ(B.Pixel(4, 2), BlendColors(clMaroon, clWhite, 4.0 / 7));
}

}  // namespace
