/*
 * Checks how continuous highlight rules turn a value into a colour, a bar length or an icon, and
 * how their settings report changes and travel through XML. The colour, bar and icon choice tests
 * hand in a group's bounds as plain numbers or callbacks, so they need no slice, and the callbacks
 * also record when they are asked. The marks test uses the full rule with a null collection, which
 * leaves only bounds given by number usable. The XML and copy tests compare whole settings as the
 * text that saving them produces. The last tests look at the shared icon images and at the pixels
 * drawn from them.
 */
#include "engine/slice/rules/continuous_rule.h"

#include <gtest/gtest.h>

#include "engine/cube/base/xml.h"
#include "engine/slice/cells/measure_cell.h"
#include "engine/slice/rules/highlight_images.h"
#include "engine/slice/rules/icon_sets.h"
#include "platform/gfx/bitmap.h"
#include "platform/rtl/error.h"

namespace {

using namespace plat::gfx;
using B = TplxContinuousBound;

// A rule that counts the changes it reports.
struct Counted : TplxContinuousHighlightSettings {
  int Changes = 0;
  Counted() {
    // The callback holds the address of this object, so a copied Counted would go on counting into
    // the original; the tests use it in place.
    OnSettingsChange = [this] { ++Changes; };
  }
};

// A bound answered for a group whose values run from Min to Max (the
// collection's answers for percent and min/max questions).
double InGroup(const B& Bound, double Min, double Max) {
  // Percent is linear between the ends: 33 of 0 to 100 gives 0 + 33 * 100 / 100 = 33. The bound's
  // fourth field, which tells columns from rows, plays no part here.
  switch (Bound.Source) {
    case B::cbNumber:
      return Bound.Value;
    case B::cbMinMax:
      return Bound.Max ? Max : Min;
    case B::cbPercent:
      return Min + Bound.Value * (Max - Min) / 100;
    case B::cbPercentile:
      break;
  }
  // ADD_FAILURE does not leave the function, so a number still has to be returned after it.
  ADD_FAILURE() << "no percentiles here";
  return 0;
}

TEST(ContinuousRule, NewRuleDefaults) {
  TplxContinuousHighlightSettings S;
  EXPECT_EQ(S.Kind(), chkTwoColorScale);
  // Colours keep red in the lowest byte: 0x0000FF is red, 0x008000 green and 0x00FFFF yellow.
  EXPECT_EQ(S.MinValueColor(), 0x0000FF);
  EXPECT_EQ(S.MaxValueColor(), 0x008000);
  EXPECT_EQ(S.MidValueColor(), 0x00FFFF);
  EXPECT_EQ(S.FrameColor(), 0x0000FF);
  EXPECT_TRUE(S.ShowCellValue());
  EXPECT_TRUE(S.GradientDraw());
  EXPECT_EQ(S.MinBound(), (B{B::cbMinMax, 0, false, false}));
  EXPECT_EQ(S.MaxBound(), (B{B::cbMinMax, 0, true, false}));
  EXPECT_EQ(S.MidBound(), (B{B::cbPercentile, 50, false, false}));
  EXPECT_EQ(S.IconSet(), 0);
  ASSERT_EQ(S.ImageCount(), 3);
  // Icons are numbered from the lowest range up, so icon 0 starts at 0 percent and shows image 1,
  // while the top icon starts at 66 and shows image 0.
  const std::int32_t Images[] = {1, 2, 0};
  const double Values[] = {0, 33, 66};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(S.ImageIndex(i), Images[i]);
    EXPECT_EQ(S.ImageValue(i), Values[i]);
    EXPECT_EQ(S.ImageValueType(i), chvPercentByRow);
    EXPECT_TRUE(S.ImageValueGE(i));
  }
  EXPECT_FALSE(S.CustomDrawn());
  EXPECT_FALSE(S.HideValue());
  EXPECT_EQ(S.KindCaption(), "Two-color scale");
  EXPECT_EQ(TplxContinuousHighlightSettings::EditorCaption(), "Color scale");
}

TEST(ContinuousRule, BoundsByValueType) {
  // One value type gives different bounds by place. A min/max type has no meaning for the middle,
  // which falls back to the plain number, and an icon's bound has Max set for each type, so a
  // min/max threshold is the group's maximum.
  struct Case {
    TplxContinuousHighlightValue Type;
    B Min, Mid, Icon;
  } Cases[] = {
      {chvBoundByRow, {B::cbMinMax, 7, false, false}, {B::cbNumber, 7}, {B::cbMinMax, 7, true}},
      {chvBoundByCol,
       {B::cbMinMax, 7, false, true},
       {B::cbNumber, 7},
       {B::cbMinMax, 7, true, true}},
      {chvNumber, {B::cbNumber, 7}, {B::cbNumber, 7}, {B::cbNumber, 7, true}},
      {chvPercentByRow, {B::cbPercent, 7}, {B::cbPercent, 7}, {B::cbPercent, 7, true}},
      {chvPercentByCol,
       {B::cbPercent, 7, false, true},
       {B::cbPercent, 7, false, true},
       {B::cbPercent, 7, true, true}},
      {chvPercentileByRow, {B::cbPercentile, 7}, {B::cbPercentile, 7}, {B::cbPercentile, 7, true}},
      {chvPercentileByCol,
       {B::cbPercentile, 7, false, true},
       {B::cbPercentile, 7, false, true},
       {B::cbPercentile, 7, true, true}},
  };
  for (const Case& C : Cases) {
    TplxContinuousHighlightSettings S;
    S.SetMinValueType(C.Type);
    S.SetMaxValueType(C.Type);
    S.SetMidValueType(C.Type);
    S.SetMinValue(7);
    S.SetMaxValue(7);
    S.SetMidValue(7);
    // Icon 1 is used because the threshold of icon 0 is not consulted when an icon is chosen.
    S.SetImageValueType(1, C.Type);
    S.SetImageValue(1, 7);
    EXPECT_EQ(S.MinBound(), C.Min) << EnumToName(C.Type);
    // The upper bound differs from the lower one only in its Max flag, so the table has no column
    // for it.
    B Max = C.Min;
    Max.Max = true;
    EXPECT_EQ(S.MaxBound(), Max) << EnumToName(C.Type);
    EXPECT_EQ(S.MidBound(), C.Mid) << EnumToName(C.Type);
    EXPECT_EQ(S.IconBound(1), C.Icon) << EnumToName(C.Type);
  }
}

TEST(ContinuousRule, TwoColourScale) {
  TplxContinuousHighlightSettings S;
  // Counts the questions for the middle: a two-colour scale must do without it, since finding a
  // middle can mean asking for a percentile.
  int MidAsked = 0;
  auto Mid = [&] {
    ++MidAsked;
    return 50.0;
  };
  // Red to green, halfway: 255 + Round(-127.5) = 127 red, Round(64) = 64 green.
  EXPECT_EQ(S.ScaleColor(50, 0, 100, Mid), 0x00407F);
  EXPECT_EQ(S.ScaleColor(100, 0, 100, Mid), clGreen);
  EXPECT_EQ(S.ScaleColor(150, 0, 100, Mid), clGreen);
  EXPECT_EQ(S.ScaleColor(0, 0, 100, Mid), clRed);
  EXPECT_EQ(S.ScaleColor(-3, 0, 100, Mid), clRed);
  EXPECT_EQ(S.ScaleColor(5, 5, 5, Mid), clGreen);  // the upper bound is tested first
  // A quarter of the way: red 255 - 63.75 gives 191, green 128 / 4 gives 32.
  EXPECT_EQ(S.ScaleColor(25, 0, 100, Mid), RGB(191, 32, 0));
  EXPECT_EQ(MidAsked, 0);

  // System colours blend as their palette colours and stand as they are at the ends.
  S.SetMaxValueColor(clWindow);
  // The window colour resolves to white here, so green and blue go halfway from 0 to 255, and
  // 127.5 rounds to 128.
  EXPECT_EQ(S.ScaleColor(50, 0, 100, Mid), RGB(255, 128, 128));
  EXPECT_EQ(S.ScaleColor(100, 0, 100, Mid), clWindow);
  // Values that do not compare (NaN) still give a colour.
  EXPECT_EQ(S.ScaleColor(std::nan(""), 0, 100, Mid), clRed);

  S.SetKind(chkBarChart);
  // A bar is drawn inside the cell and gives it no fill, even for a value well within the bounds.
  EXPECT_EQ(S.ScaleColor(50, 0, 100, Mid), clNone);
}

TEST(ContinuousRule, ThreeColourScale) {
  TplxContinuousHighlightSettings S;
  S.SetKind(chkThreeColorScale);
  int MidAsked = 0;
  // A middle of 40 makes the halves unequal: 20 is halfway through 0..40 and 70 is halfway through
  // 40..100. With 50, a mix-up of the two spans could go unnoticed.
  auto Mid = [&] {
    ++MidAsked;
    return 40.0;
  };
  EXPECT_EQ(S.ScaleColor(40, 0, 100, Mid), clYellow);
  EXPECT_EQ(S.ScaleColor(20, 0, 100, Mid), BlendColors(clRed, clYellow, 0.5));
  EXPECT_EQ(S.ScaleColor(70, 0, 100, Mid), BlendColors(clYellow, clGreen, 0.5));
  // One question for each of the three values strictly between the ends.
  EXPECT_EQ(MidAsked, 3);
  EXPECT_EQ(S.ScaleColor(100, 0, 100, Mid), clGreen);
  EXPECT_EQ(S.ScaleColor(0, 0, 100, Mid), clRed);
  // Values at either end are settled before the middle is needed, so the count stays at 3.
  EXPECT_EQ(MidAsked, 3);
}

TEST(ContinuousRule, DataBarLength) {
  // The bar is a stub of 10 pixels plus a share of the remaining width. For 50 of 0..200 in 100
  // pixels that is 10 + Round(90 * 0.25) = 32; for 1 the share is 0.45, which rounds to 0 and
  // leaves the stub. Values outside the bounds are held to the stub or the full width.
  struct Case {
    double v;
    int Right;
  } Cases[] = {{50, 32}, {0, 10}, {-1, 10}, {200, 100}, {300, 100}, {100, 55}, {1, 10}};
  for (const Case& C : Cases)
    EXPECT_EQ(TplxContinuousHighlightSettings::DataBarRect({0, 2, 100, 20}, C.v, 0, 200),
              (Rect{0, 2, C.Right, 20}))
        << C.v;
  // Relative to the rectangle's own left edge; a narrow cell has no stub.
  EXPECT_EQ(TplxContinuousHighlightSettings::DataBarRect({30, 0, 130, 5}, 50, 0, 200).Right, 62);
  EXPECT_EQ(TplxContinuousHighlightSettings::DataBarRect({0, 0, 9, 5}, 0, 0, 200).Right, 0);
}

TEST(ContinuousRule, DataBarPixels) {
  TplxContinuousHighlightSettings S;
  S.SetKind(chkBarChart);
  Bitmap G(100, 6);
  // A colour and style the bar does not use, so that a brush left changed by the drawing would
  // show.
  G.GetCanvas().GetBrush() = {clAqua, BrushStyle::Clear};
  S.DrawDataBar(G.GetCanvas(), {0, 0, 100, 6}, 50, 0, 200);
  EXPECT_EQ(G.GetCanvas().GetBrush().color, clAqua);                  // brush left as it was
  for (int x = 0; x < 32; ++x) EXPECT_EQ(G.Pixel(x, 0), clRed) << x;  // frame
  EXPECT_EQ(G.Pixel(31, 3), clRed);
  EXPECT_EQ(G.Pixel(1, 3), clRed);             // gradient starts at the bar colour
  // Column 31 belongs to the frame, so 30 is the last one of the gradient.
  EXPECT_EQ(G.Pixel(30, 3), S.BarEndColor());  // and ends at its lightest shade
  EXPECT_EQ(S.BarEndColor(), clWhite);
  // The bar covers columns 0 to 31; column 32 keeps the white of a new bitmap.
  EXPECT_EQ(G.Pixel(32, 3), clWhite);

  S.SetGradientDraw(false);
  S.SetFrameColor(clNone);
  S.SetMinValueColor(clBlue);
  Bitmap F(100, 6);
  // The value equals the upper bound, so the bar fills all 100 columns; with no frame, row 0 shows
  // the flat bar colour too.
  S.DrawDataBar(F.GetCanvas(), {0, 0, 100, 6}, 200, 0, 200);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(F.Pixel(x, 0), clBlue) << x;
}

TEST(ContinuousRule, MarksTellWhatTheRuleDraws) {
  // Bounds by number need no collection: 0 to 200, thresholds 33 and 66.
  TplxContinuousHighlight Rule(nullptr);
  Rule.SetKind(chkBarChart);
  Rule.SetMinValueType(chvNumber);
  Rule.SetMaxValueType(chvNumber);
  Rule.SetMaxValue(200);
  TplxMeasureCell Cell;
  Cell.MeasureIndex = 0;
  for (const double v : {50.0, 0.0, -3.0, 200.0, 120.0}) {
    Cell.Value = plat::Variant(v);
    const TplxHighlightMark Bar = Rule.MarkFor(Cell);
    EXPECT_EQ(Bar.Kind, TplxHighlightMark::hmkBar);
    // The share the drawn bar takes of a wide cell.
    const Rect Drawn = TplxContinuousHighlightSettings::DataBarRect({0, 0, 1000, 4}, v, 0, 200);
    // The share includes the stub, so it is about 0.01 and not 0 at or below the minimum. The
    // tolerance covers rounding to whole pixels: for 50 the drawn bar is 10 + Round(247.5) of
    // 1000.
    EXPECT_NEAR(Bar.Share, Drawn.Right / 1000.0, 0.001) << v;
    EXPECT_EQ(Bar.Color, ColorToRGB(clRed));
    EXPECT_EQ(Bar.EndColor, Rule.BarEndColor());
    EXPECT_EQ(Bar.FrameColor, ColorToRGB(clRed));
  }
  Rule.SetGradientDraw(false);
  Rule.SetFrameColor(clNone);
  // The cell still holds 120, the last value of the loop.
  EXPECT_EQ(Rule.MarkFor(Cell).EndColor, clNone);
  EXPECT_EQ(Rule.MarkFor(Cell).FrameColor, clNone);

  Rule.SetKind(chkIconSet);
  // Starts at 1 because icon 0 is what remains when no threshold matches; its own type can stay a
  // percent.
  for (std::int32_t i = 1; i < Rule.ImageCount(); ++i) Rule.SetImageValueType(i, chvNumber);
  Cell.Value = plat::Variant(50.0);
  const TplxHighlightMark Icon = Rule.MarkFor(Cell);
  EXPECT_EQ(Icon.Kind, TplxHighlightMark::hmkImage);
  // 50 reaches 33 but not 66, so the middle icon is taken.
  EXPECT_EQ(Icon.ImageIndex, Rule.ImageIndex(1));
  // A threshold the rule cannot have (a percent with no collection): none.
  Rule.SetImageValueType(2, chvPercentByRow);
  // The top threshold is asked first and cannot be had, so there is no mark at all, although 50
  // would satisfy the threshold of icon 1.
  EXPECT_EQ(Rule.MarkFor(Cell).Kind, TplxHighlightMark::hmkNone);

  // The consumers' form: nothing for a cell without a value.
  TplxGraphicHighlight* Rules[] = {&Rule};
  // Makes the thresholds answerable again; otherwise the empty result below would not show that
  // the missing value is the cause.
  Rule.SetImageValueType(2, chvNumber);
  EXPECT_EQ(plxHighlightMarks(Rules, Cell).size(), 1u);
  Cell.Value = plat::Variant();
  EXPECT_TRUE(plxHighlightMarks(Rules, Cell).empty());
}

TEST(ContinuousRule, IconChoiceAtTheBoundaries) {
  TplxContinuousHighlightSettings S;
  S.SetKind(chkIconSet);
  EXPECT_TRUE(S.CustomDrawn());
  std::vector<int> Asked;
  auto Threshold = [&](std::int32_t i) {
    Asked.push_back(i);
    // In a group from 0 to 100 each percent equals its threshold, so the cases can be read
    // directly against 33 and 66.
    return InGroup(S.IconBound(i), 0, 100);
  };
  struct Case {
    double v;
    int Icon;
  } Cases[] = {{70, 2}, {66, 2}, {65.9, 1}, {33, 1}, {32.9, 0}, {10, 0}, {-5, 0}, {1000, 2}};
  for (const Case& C : Cases) EXPECT_EQ(S.ChooseIcon(C.v, Threshold), C.Icon) << C.v;

  // From the top icon down, until one matches; icon 0 is never asked.
  Asked.clear();
  S.ChooseIcon(70, Threshold);
  EXPECT_EQ(Asked, std::vector<int>{2});
  Asked.clear();
  S.ChooseIcon(10, Threshold);
  EXPECT_EQ(Asked, (std::vector<int>{2, 1}));

  // Strictly above, and a bound type: only values above the group's maximum.
  S.SetImageValueGE(2, false);
  // 66 is no longer above 66, so the search goes on to icon 1, where 66 >= 33 holds.
  EXPECT_EQ(S.ChooseIcon(66, Threshold), 1);
  // The threshold becomes the group's maximum, 100. With the strict comparison the maximum itself
  // falls through to icon 1; with "greater or equal" only it and values above it get the top icon.
  S.SetImageValueType(2, chvBoundByRow);
  EXPECT_EQ(S.ChooseIcon(100, Threshold), 1);
  S.SetImageValueGE(2, true);
  EXPECT_EQ(S.ChooseIcon(100, Threshold), 2);
  EXPECT_EQ(S.ChooseIcon(99.9, Threshold), 1);
}

TEST(ContinuousRule, IconSetsAndTheirRules) {
  Counted S;
  S.SetIconSet(0);
  EXPECT_EQ(S.Changes, 0);
  S.SetIconSet(15);
  // A new set replaces the index and value of each icon but is reported as one change.
  EXPECT_EQ(S.Changes, 1);
  ASSERT_EQ(S.ImageCount(), 5);
  const std::int32_t Images[] = {1, 4, 2, 3, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(S.ImageIndex(i), Images[i]);
    // Default thresholds divide 100 evenly among the icons: steps of 20 for five, 25 for four and
    // 33 for three.
    EXPECT_EQ(S.ImageValue(i), i * 20);
  }
  S.SetIconSet(12);
  EXPECT_EQ(S.ImageValue(3), 75);
  EXPECT_EQ(S.ImageIndex(3), 10);

  // Taken before the failing calls, so the later comparison shows that neither they nor setting an
  // equal value report anything.
  const int Before = S.Changes;
  try {
    S.SetIconSet(20);
    ADD_FAILURE();
  } catch (const plat::EListError& E) {
    EXPECT_STREQ(E.what(), "List index out of bounds (20)");
  }
  EXPECT_THROW(S.SetIconSet(-1), plat::EListError);
  // A refused set number leaves the current set and its four icons in place.
  EXPECT_EQ(S.IconSet(), 12);
  EXPECT_EQ(S.ImageCount(), 4);
  try {
    S.SetImageValue(4, 1);
    ADD_FAILURE();
  } catch (const plat::EListError& E) {
    EXPECT_STREQ(E.what(), "List index out of bounds (4)");
  }
  EXPECT_THROW(S.ImageValueGE(-1), plat::EListError);
  EXPECT_THROW(S.SetImageIndex(7, 0), plat::EListError);
  S.SetImageValue(3, 75);
  EXPECT_EQ(S.Changes, Before);
  S.SetImageValue(3, 80);
  EXPECT_EQ(S.Changes, Before + 1);

  // Set numbers run from 0 to 19, which is why 20 is refused above.
  EXPECT_EQ(plxRegisteredIconSets().Count(), 20);
  EXPECT_EQ(plxRegisteredIconSets().IconCount(19), 5);
  EXPECT_EQ(plxRegisteredIconSets().Items(19)[0], 27);
}

TEST(ContinuousRule, SettersReportOnlyDifferences) {
  Counted S;
  // These five calls repeat the defaults of a new rule and so must stay silent.
  S.SetKind(chkTwoColorScale);
  S.SetMidValue(50);
  S.SetMinValueColor(clRed);
  S.SetShowCellValue(true);
  S.SetFrameColor(clRed);
  EXPECT_EQ(S.Changes, 0);
  S.SetKind(chkBarChart);
  S.SetMinValue(1);
  S.SetMaxValue(2);
  S.SetMidValue(3);
  S.SetMinValueType(chvNumber);
  S.SetMaxValueType(chvNumber);
  S.SetMidValueType(chvNumber);
  S.SetMinValueColor(clBlue);
  S.SetMaxValueColor(clBlue);
  S.SetMidValueColor(clBlue);
  S.SetShowCellValue(false);
  S.SetGradientDraw(false);
  S.SetFrameColor(clNone);
  // One report for each of the thirteen setters above, as each gives a value different from the
  // current one.
  EXPECT_EQ(S.Changes, 13);
  EXPECT_TRUE(S.HideValue());

  // Both flags start as true because the call can only be seen to act by clearing them.
  bool Image = true, Text = true;
  S.LimitCellDrawing(Image, Text);
  EXPECT_FALSE(Image);
  EXPECT_FALSE(Text);
  // Zero and text count as values; only Empty and Null are refused.
  EXPECT_TRUE(TplxContinuousHighlightSettings::AcceptValue(plat::Variant(0)));
  EXPECT_TRUE(TplxContinuousHighlightSettings::AcceptValue(plat::Variant("text")));
  EXPECT_FALSE(TplxContinuousHighlightSettings::AcceptValue(plat::Variant()));
  EXPECT_FALSE(TplxContinuousHighlightSettings::AcceptValue(plat::Variant::Null()));
}

TEST(ContinuousRule, IconDescriptions) {
  TplxContinuousHighlightSettings S;
  EXPECT_EQ(S.ImageInfo(2), "Otherwise");
  // An icon is described by the threshold of the next icon up, so icon 1 shows the 66 of icon 2.
  // The sign is the opposite of that icon's comparison: "greater or equal" there reads "<" here,
  // and a strict one reads "<=".
  EXPECT_EQ(S.ImageInfo(1), "If value < 66 and");
  EXPECT_EQ(S.ImageInfo(0), "If value < 33");
  S.SetImageValueGE(2, false);
  S.SetImageValue(2, 66.5);
  EXPECT_EQ(S.ImageInfo(1), "If value <= 66.5 and");
  EXPECT_THROW(S.ImageInfo(3), plat::EListError);
}

// The saved form of the settings as one line: the rule's attributes, then those of its icon set
// and of each icon in order. It relies on the icon set being the first child element.
std::string Attributes(const TplxContinuousHighlightSettings& S) {
  TplxXMLItem Item;
  Item.SetName("TplxContinuousHighlight");
  S.SaveSettingsToXML(&Item);
  std::string Text = Item.Text();
  const TplxXMLItem* Set = Item.Items(0);
  Text += " | " + Set->Name() + " " + Set->Text();
  for (int i = 0; i < Set->Count(); ++i)
    Text += " | " + Set->Items(i)->Name() + " " + Set->Items(i)->Text();
  return Text;
}

TEST(ContinuousRule, XMLRoundTrip) {
  TplxContinuousHighlightSettings S;
  S.SetKind(chkIconSet);
  S.SetMinValue(-1.5);
  S.SetMaxValue(250);
  S.SetMidValueType(chvNumber);
  S.SetMaxValueColor(clNone);
  S.SetGradientDraw(false);
  // The set is chosen before the icons are edited, because the default set has no icon 3 and a new
  // set would overwrite edits made earlier.
  S.SetIconSet(10);
  S.SetImageValueGE(3, false);
  S.SetImageValueType(1, chvPercentileByCol);
  S.SetImageValue(1, 12.25);
  // True is written as -1 and colours as decimal numbers: yellow, 0x00FFFF, is 65535.
  EXPECT_EQ(Attributes(S),
            "Kind=\"chkIconSet\" MinValue=\"-1.5\" MaxValue=\"250\" MidValue=\"50\" "
            "MinValueType=\"chvBoundByRow\" MaxValueType=\"chvBoundByRow\" "
            "MidValueType=\"chvNumber\" MinValueColor=\"255\" MaxValueColor=\"536870911\" "
            "MidValueColor=\"65535\" GradientDraw=\"0\" FrameColor=\"255\" ShowCellValue=\"-1\""
            " | ICONSET Value=\"10\""
            " | ICON ImageIndex=\"1\" ImageValue=\"0\" ImageValueType=\"chvPercentByRow\" "
            "ImageValueGE=\"-1\""
            " | ICON ImageIndex=\"4\" ImageValue=\"12.25\" ImageValueType=\"chvPercentileByCol\" "
            "ImageValueGE=\"-1\""
            " | ICON ImageIndex=\"3\" ImageValue=\"50\" ImageValueType=\"chvPercentByRow\" "
            "ImageValueGE=\"-1\""
            " | ICON ImageIndex=\"0\" ImageValue=\"75\" ImageValueType=\"chvPercentByRow\" "
            "ImageValueGE=\"0\"");

  TplxXMLItem Item;
  S.SaveSettingsToXML(&Item);
  TplxContinuousHighlightSettings L;
  L.LoadSettingsFromXML(&Item);
  EXPECT_EQ(Attributes(L), Attributes(S));
}

TEST(ContinuousRule, XMLReadingKeepsWhatIsNotThere) {
  TplxXMLItem Item;
  // A name that is no known kind, like the empty type below, leaves the setting as it was.
  Item.SetProp("Kind", "chkSomethingNew");
  Item.SetProp("MinValueType", "");
  Item.SetFloatProp("MidValue", 50);
  Item.SetBoolProp("ShowCellValue", true);
  Item.SetBoolProp("GradientDraw", true);
  Item.SetIntProp("MinValueColor", clRed);
  Item.SetIntProp("FrameColor", clRed);
  TplxXMLItem* Set = Item.Add("ICONSET");
  Set->SetIntProp("Value", 15);
  Set->Add("icon")->SetIntProp("ImageIndex", 40);  // not exactly "ICON": skipped
  // This is the second child of the set, and its values land in icon 1: icons are matched by
  // position among all children, and the skipped one still uses up position 0.
  TplxXMLItem* Second = Set->Add("ICON");
  Second->SetIntProp("ImageIndex", 41);
  Second->SetFloatProp("ImageValue", 5);
  Second->SetProp("ImageValueType", "chvUnknown");
  // Three icons of five are missing.

  TplxContinuousHighlightSettings L;
  L.LoadSettingsFromXML(&Item);
  EXPECT_EQ(L.Kind(), chkTwoColorScale);
  EXPECT_EQ(L.MinValueType(), chvBoundByRow);
  EXPECT_EQ(L.MaxValueColor(), 0);  // absent colours read as 0, black
  EXPECT_EQ(L.IconSet(), 15);
  ASSERT_EQ(L.ImageCount(), 5);
  EXPECT_EQ(L.ImageIndex(0), 1);
  EXPECT_EQ(L.ImageIndex(1), 41);
  EXPECT_EQ(L.ImageValue(1), 5);
  EXPECT_EQ(L.ImageValueType(1), chvPercentByRow);
  // Absent from an icon that is present, this flag reads as false; an icon absent altogether keeps
  // the set's defaults, as icon 4 does below.
  EXPECT_FALSE(L.ImageValueGE(1));
  EXPECT_EQ(L.ImageIndex(4), 0);
  EXPECT_EQ(L.ImageValue(4), 80);

  // A set number outside the registry is refused.
  Set->SetIntProp("Value", 25);
  EXPECT_THROW(L.LoadSettingsFromXML(&Item), plat::EListError);
  // No "ICONSET" at all: set 0 with its defaults.
  TplxXMLItem Bare;
  // The rule had set 15 from the first load, so set 0 here comes from the reading and is not left
  // over.
  L.LoadSettingsFromXML(&Bare);
  EXPECT_EQ(L.IconSet(), 0);
  EXPECT_EQ(L.ImageCount(), 3);
}

TEST(ContinuousRule, AssignCopiesQuietly) {
  TplxContinuousHighlightSettings S;
  S.SetKind(chkThreeColorScale);
  S.SetMidValueColor(clAqua);
  S.SetIconSet(17);
  S.SetImageValue(4, 99);
  Counted D;
  D.AssignSettings(S);
  // Copying does not call the target's change callback, so a caller who needs a report has to make
  // it.
  EXPECT_EQ(D.Changes, 0);
  EXPECT_EQ(Attributes(D), Attributes(S));
}

TEST(HighlightImages, StripHoldsTheIcons) {
  const ImageList* Images = GetContinuousHighlightsImages();
  ASSERT_NE(Images, nullptr);
  // A second call returns the same list, so callers share it.
  EXPECT_EQ(Images, GetContinuousHighlightsImages());
  ASSERT_EQ(Images->Count(), 52);
  EXPECT_EQ(Images->Width(), 16);
  EXPECT_EQ(Images->Height(), 16);
  for (int i = 0; i < Images->Count(); ++i) {
    int Opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) Opaque += Images->Image(i).Alpha(x, y) == 255;
    // Guards against a blank or shifted strip: each icon needs a solid body, and two opposite
    // corners must be fully transparent.
    EXPECT_GT(Opaque, 20) << i;
    EXPECT_EQ(Images->Image(i).Alpha(0, 0) + Images->Image(i).Alpha(15, 15), 0) << i;
  }
  // The middle of the green arrow up, the red arrow down and the red ball.
  const Color Arrow = Images->Image(0).Pixel(8, 10);
  // A margin of 60 asks for a clearly green pixel without fixing its exact shade.
  EXPECT_GT(GetGValue(Arrow), GetRValue(Arrow) + 60);
  const Color Down = Images->Image(1).Pixel(8, 6);
  EXPECT_GT(GetRValue(Down), GetGValue(Down) + 60);
}

TEST(HighlightImages, IconsDrawAtTheLeftOfTheCell) {
  TplxContinuousHighlightSettings S;
  const ImageList* Images = GetContinuousHighlightsImages();
  ASSERT_NE(Images, nullptr);
  Bitmap B(60, 20);
  Rect R{10, 0, 60, 20};
  S.DrawIcon(B.GetCanvas(), 100, R, 2);  // icon 2 of set 0: image 0
  // Drawing moves the left edge past the icon, 10 + 16, so that text drawn afterwards does not
  // cover it.
  EXPECT_EQ(R.Left, 26);
  Bitmap Want(60, 20);
  // Image drawn directly at the cell's left edge and centred in height: (20 - 16) / 2 = 2.
  Images->Draw(Want.GetCanvas(), 10, 2, 0);
  EXPECT_TRUE(B.SamePixels(Want));

  Rect Z{10, 0, 60, 20};
  Bitmap C(60, 20);
  S.DrawIcon(C.GetCanvas(), 150, Z, 0);
  // At 150 percent the icon is 24 pixels wide, so it covers columns 10 to 33 and the rectangle now
  // starts at 34.
  EXPECT_EQ(Z.Left, 34);
  EXPECT_NE(C.Pixel(22, 10), clWhite);
  EXPECT_EQ(C.Pixel(34, 10), clWhite);
  EXPECT_EQ(C.Pixel(9, 10), clWhite);
}

}  // namespace
