// The highlight rules of a measure: which cells a rule applies to, how the
// styles of several rules add up on a cell, the change protocol, the
// registry of rule classes, the "HIGHLIGHTS" element and the older range
// forms, and the bounds of a cell's group asked of a real slice.

#include "engine/slice/rules/highlights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/cells/measure_cell.h"
#include "engine/slice/rules/continuous_rule.h"
#include "engine/slice/rules/highlight_images.h"
#include "engine/slice/rules/highlight_registry.h"
#include "engine/slice/rules/range_highlight.h"
#include "engine/slice/rules/theme_style.h"
#include "platform/gfx/bitmap.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"
#include "tests/engine/slice/slice_test_support.h"

// The user interface defines its editing frames; the tests need only one's
// address.
struct TplxHighlightEditorFrame {};

namespace {

using namespace plat::gfx;
using plat::Variant;
// The colour, not the compression level of the same name.
using plat::gfx::clNone;

constexpr double kInf = std::numeric_limits<double>::infinity();

TplxMeasureCell Cell(Variant AValue, bool ATotal = false, bool AGrandTotal = false) {
  TplxMeasureCell C;
  C.Value = std::move(AValue);
  C.MeasureIndex = 0;
  C.IsTotal = ATotal;
  C.IsGrandTotal = AGrandTotal;
  return C;
}

// A free-standing collection that counts the changes it reports.
struct TCounted {
  TCounted() {
    Rules.SetOnChange([this](TplxCustomHighlights*) { ++Changes; });
  }
  TplxRangeHighlight* Range() {
    return static_cast<TplxRangeHighlight*>(Rules.Add(&TplxRangeHighlight::ClassInfo));
  }
  TplxContinuousHighlight* Continuous() {
    return static_cast<TplxContinuousHighlight*>(Rules.Add(&TplxContinuousHighlight::ClassInfo));
  }
  TplxCustomHighlights Rules{nullptr};
  int Changes = 0;
};

std::string Written(TplxXMLDocument& Doc) {
  plat::MemoryStream Out;
  Doc.SaveToStream(Out);
  return std::string(Out.Bytes().begin(), Out.Bytes().end());
}

// The collection's element in a document of its own, as text.
std::string Saved(const TplxCustomHighlights& ARules) {
  TplxXMLDocument Doc;
  ARules.SaveToXML(*Doc.Root());
  return Written(Doc);
}

void LoadText(TplxXMLDocument& Doc, const std::string& AText) {
  plat::MemoryStream In(std::vector<std::uint8_t>(AText.begin(), AText.end()));
  Doc.LoadFromStream(In);
}

TEST(Highlights, RuleAppliesToTheKindsOfCellsInApplyTo) {
  TCounted T;
  for (TplxCustomHighlight* Rule : {static_cast<TplxCustomHighlight*>(T.Range()),
                                    static_cast<TplxCustomHighlight*>(T.Continuous())}) {
    EXPECT_EQ(Rule->ApplyTo(), TplxHighlightApplyTo{hatCells}) << Rule->ClassName();
    EXPECT_TRUE(Rule->AppliesTo(Cell(5)));
    EXPECT_FALSE(Rule->AppliesTo(Cell(5, true)));
    EXPECT_FALSE(Rule->AppliesTo(Cell(5, true, true)));
    Rule->SetApplyTo({hatTotals});
    EXPECT_FALSE(Rule->AppliesTo(Cell(5)));
    EXPECT_TRUE(Rule->AppliesTo(Cell(5, true)));
    // A grand total is not a total for the rules.
    EXPECT_FALSE(Rule->AppliesTo(Cell(5, true, true)));
  }
  // The base rule applies to no value.
  TplxCustomHighlight* Base = T.Rules.Add(&TplxCustomHighlight::ClassInfo);
  EXPECT_FALSE(Base->AppliesTo(Cell(5)));
  EXPECT_EQ(Base->GetCaptionForEditor(), "<none>");
}

TEST(Highlights, RangeRuleMatchesItsRange) {
  TCounted T;
  TplxRangeHighlight* R = T.Range();
  // Between minus and plus infinity: every number, Empty and Null as 0, no text.
  EXPECT_EQ(R->Range().ValueCondition(), rvcBetween);
  for (const Variant& V : {Variant(-1e300), Variant(0), Variant(7.5), Variant(), Variant::Null()})
    EXPECT_TRUE(R->AcceptValue(V)) << V.AsString();
  EXPECT_FALSE(R->AcceptValue(Variant("12")));

  R->Range().SetLowRange(10);
  R->Range().SetHighRange(20);
  struct {
    double V;
    bool Match;
  } Cases[] = {{9.99, false}, {10, true}, {15, true}, {20, true}, {20.01, false}};
  for (const auto& C : Cases) EXPECT_EQ(R->AppliesTo(Cell(C.V)), C.Match) << C.V;
  EXPECT_FALSE(R->AcceptValue(Variant()));
  EXPECT_EQ(R->GetCaptionForEditor(), "Value range");
  EXPECT_EQ(R->AsString(), R->Range().AsString());
  EXPECT_FALSE(R->CustomDrawn());
}

TEST(Highlights, LaterRulesWinWhereTheySetSomething) {
  TCounted T;
  TplxRangeHighlight* First = T.Range();
  First->Style()->SetFillColor(clYellow);
  First->Style()->SetTextColor(clBlue);
  First->Style()->Font().SetStyle(fsItalic);
  TplxRangeHighlight* Second = T.Range();
  Second->Style()->SetTextColor(clRed);
  Second->Style()->Font().SetStyle(fsBold);
  TplxRangeHighlight* Elsewhere = T.Range();  // matches nothing below
  Elsewhere->Range().SetHighRange(-100);
  Elsewhere->Style()->SetFillColor(clBlack);
  TplxContinuousHighlight* Bar = T.Continuous();
  Bar->SetKind(chkBarChart);

  TplxCustomThemeStyle Style;
  Style.SetFillColor(clWindow);
  Style.SetTextColor(clWindowText);
  const auto Drawn = plxApplyHighlights(T.Rules, Cell(5), Style);
  // The second rule sets no fill: the first one's stays; its text colour wins.
  EXPECT_EQ(Style.FillColor(), clYellow);
  EXPECT_EQ(Style.TextColor(), clRed);
  EXPECT_EQ(Style.Font().Style(), fsBold | fsItalic);
  ASSERT_EQ(Drawn.size(), 1u);
  EXPECT_EQ(Drawn[0], Bar);

  Second->Style()->SetFillColor(clLime);
  TplxCustomThemeStyle Again;
  plxApplyHighlights(T.Rules, Cell(5), Again);
  EXPECT_EQ(Again.FillColor(), clLime);

  // A cell of no measure takes no part.
  TplxMeasureCell Header = Cell(5);
  Header.MeasureIndex = -1;
  TplxCustomThemeStyle Untouched;
  EXPECT_TRUE(plxApplyHighlights(T.Rules, Header, Untouched).empty());
  EXPECT_EQ(Untouched.FillColor(), clNone);
}

TEST(Highlights, ChangesReachTheCollectionOnce) {
  TCounted T;
  TplxRangeHighlight* R = T.Range();
  EXPECT_EQ(T.Changes, 1);  // the rule was added
  int RuleChanges = 0;
  R->OnChange = [&](TplxCustomHighlight*) { ++RuleChanges; };

  R->SetApplyTo({hatCells});  // the value it has
  EXPECT_EQ(T.Changes, 1);
  R->BeginUpdate();
  R->SetApplyTo({hatCells, hatTotals});
  R->Range().SetLowRange(3);
  R->Style()->SetFillColor(clRed);
  EXPECT_EQ(T.Changes, 1);
  R->EndUpdate();
  EXPECT_EQ(T.Changes, 2);
  EXPECT_EQ(RuleChanges, 1);

  // The range and the style of a range rule report their changes.
  R->Range().SetHighRange(4);
  R->Style()->SetTextColor(clRed);
  EXPECT_EQ(T.Changes, 4);

  // A continuous rule reports its settings, not the colour it gives a cell.
  TplxContinuousHighlight* C = T.Continuous();
  T.Changes = 0;
  C->SetMinValueType(chvNumber);
  C->SetMaxValueType(chvNumber);
  C->SetMaxValue(100);
  EXPECT_EQ(T.Changes, 3);
  EXPECT_EQ(C->GetStyleFor(Cell(50))->FillColor(), 0x00407F);
  EXPECT_EQ(T.Changes, 3);

  // Removing a rule is a change; a bracket of the collection reports one.
  T.Rules.Delete(0);
  EXPECT_EQ(T.Changes, 4);
  EXPECT_THROW(T.Rules.Delete(1), plat::EListError);
  T.Rules.BeginUpdate();
  T.Range();
  T.Range()->SetApplyTo({hatTotals});
  T.Rules.EndUpdate();
  EXPECT_EQ(T.Changes, 5);
  EXPECT_EQ(T.Rules.Count(), 3);
}

TEST(Highlights, RegistryKnowsTheBuiltInClassesByExactName) {
  TplxRegisteredHighlights& Registry = plxRegisteredHighlights();
  ASSERT_GE(Registry.Count(), 2);
  EXPECT_EQ(Registry.Items(0)->ClassType, &TplxContinuousHighlight::ClassInfo);
  EXPECT_EQ(Registry.Items(1)->ClassType, &TplxRangeHighlight::ClassInfo);
  EXPECT_EQ(Registry.FindHighlightClass("TplxRangeHighlight"), &TplxRangeHighlight::ClassInfo);
  EXPECT_EQ(Registry.FindHighlightClass("tplxrangehighlight"), nullptr);
  EXPECT_EQ(Registry.FindItem(&TplxGraphicHighlight::ClassInfo), nullptr);

  // An editor binds itself to a registered class without adding a record.
  const std::int32_t Count = Registry.Count();
  static const TplxHighlightEditorFrame Frame;
  plxRegisterHighlightClass(&TplxRangeHighlight::ClassInfo);
  plxRegisterHighlightEditor(&TplxRangeHighlight::ClassInfo, &Frame);
  EXPECT_EQ(Registry.Count(), Count);
  EXPECT_EQ(Registry.FindEditorClass(&TplxRangeHighlight::ClassInfo), &Frame);
  plxRegisterHighlightEditor(&TplxRangeHighlight::ClassInfo, nullptr);
  EXPECT_EQ(Registry.FindEditorClass(&TplxRangeHighlight::ClassInfo), nullptr);

  TCounted T;
  EXPECT_EQ(T.Rules.AddByName("TplxContinuousHighlight")->ClassType(),
            &TplxContinuousHighlight::ClassInfo);
  EXPECT_THROW(T.Rules.AddByName("TplxGraphicHighlight"), EplError);
  EXPECT_EQ(T.Rules.Count(), 1);
}

// A range rule and a continuous rule with every setting away from its default.
void FillRules(TCounted& T) {
  TplxRangeHighlight* R = T.Range();
  R->SetApplyTo({hatCells, hatGrandTotal});
  R->Range().SetValueCondition(rvcBeyond);
  R->Range().SetLowRange(-2.5);
  R->Range().SetHighRange(1e6);
  R->Style()->SetFillColor(RGB(1, 2, 3));
  R->Style()->SetGradientColor(clAqua);
  R->Style()->SetGradientDirection(tgdVertical);
  R->Style()->Font().SetStyle(fsUnderline);

  TplxContinuousHighlight* C = T.Continuous();
  C->SetApplyTo({hatTotals});
  C->SetKind(chkIconSet);
  C->SetMinValue(1);
  C->SetMaxValue(9);
  C->SetMidValue(4.25);
  C->SetMinValueType(chvPercentByCol);
  C->SetMaxValueType(chvPercentileByCol);
  C->SetMidValueType(chvNumber);
  C->SetMinValueColor(clBlue);
  C->SetMaxValueColor(clFuchsia);
  C->SetMidValueColor(clTeal);
  C->SetGradientDraw(false);
  C->SetFrameColor(clNone);
  C->SetShowCellValue(false);
  C->SetIconSet(13);
  C->SetImageIndex(2, 40);
  C->SetImageValue(3, 90.5);
  C->SetImageValueType(1, chvBoundByCol);
  C->SetImageValueGE(1, false);
}

TEST(Highlights, HighlightsElementRoundTrip) {
  TCounted T;
  FillRules(T);
  const std::string Text = Saved(T.Rules);
  EXPECT_NE(Text.find("<HIGHLIGHTS><TplxRangeHighlight ApplyTo=\"5\" CompareObject=\"rcoValue\" "
                      "LowRange=\"-2.5\""),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("<TplxContinuousHighlight ApplyTo=\"2\" Kind=\"chkIconSet\""),
            std::string::npos)
      << Text;

  TplxXMLDocument Doc;
  LoadText(Doc, Text);
  TCounted L;
  L.Range();  // replaced by what is read
  L.Changes = 0;
  L.Rules.LoadFromXML(*Doc.Root());
  EXPECT_EQ(L.Changes, 1);
  ASSERT_EQ(L.Rules.Count(), 2);
  auto* R = dynamic_cast<TplxRangeHighlight*>(L.Rules.Items(0));
  auto* C = dynamic_cast<TplxContinuousHighlight*>(L.Rules.Items(1));
  ASSERT_TRUE(R && C);
  auto* SR = static_cast<TplxRangeHighlight*>(T.Rules.Items(0));
  auto* SC = static_cast<TplxContinuousHighlight*>(T.Rules.Items(1));
  EXPECT_EQ(R->ApplyTo(), SR->ApplyTo());
  EXPECT_TRUE(R->Style()->SameStyle(*SR->Style()));
  EXPECT_EQ(R->Range().ValueCondition(), rvcBeyond);
  EXPECT_EQ(R->Range().LowRange(), -2.5);
  EXPECT_EQ(R->Range().HighRange(), 1e6);
  EXPECT_EQ(C->ApplyTo(), TplxHighlightApplyTo{hatTotals});
  EXPECT_EQ(C->Kind(), chkIconSet);
  EXPECT_EQ(C->MidValue(), 4.25);
  EXPECT_EQ(C->MaxValueType(), chvPercentileByCol);
  EXPECT_EQ(C->MidValueColor(), clTeal);
  EXPECT_EQ(C->FrameColor(), clNone);
  EXPECT_FALSE(C->ShowCellValue());
  EXPECT_EQ(C->IconSet(), 13);
  ASSERT_EQ(C->ImageCount(), SC->ImageCount());
  for (int i = 0; i < C->ImageCount(); ++i) {
    EXPECT_EQ(C->ImageIndex(i), SC->ImageIndex(i));
    EXPECT_EQ(C->ImageValue(i), SC->ImageValue(i));
    EXPECT_EQ(C->ImageValueType(i), SC->ImageValueType(i));
    EXPECT_EQ(C->ImageValueGE(i), SC->ImageValueGE(i));
  }
  // Nothing is lost: the rules read back write the same text.
  EXPECT_EQ(Saved(L.Rules), Text);

  // A copy of the collection is the same rules again, in one change.
  TCounted Copy;
  Copy.Continuous();
  Copy.Changes = 0;
  Copy.Rules.Assign(T.Rules);
  EXPECT_EQ(Copy.Changes, 1);
  EXPECT_EQ(Saved(Copy.Rules), Text);
}

TEST(Highlights, ReadingSkipsUnknownRulesAndReadsOnlyItsElement) {
  TplxXMLItem Root;
  Root.SetName("highlights");  // the name in any case
  Root.Add("TplxRangeHighlight")->SetIntProp("ApplyTo", 1);
  Root.Add("TplxRuleOfAnotherProgram")->SetIntProp("ApplyTo", 1);
  Root.Add("TplxContinuousHighlight");
  TCounted L;
  L.Rules.LoadFromXML(Root);
  ASSERT_EQ(L.Rules.Count(), 2);
  EXPECT_STREQ(L.Rules.Items(0)->ClassName(), "TplxRangeHighlight");
  EXPECT_STREQ(L.Rules.Items(1)->ClassName(), "TplxContinuousHighlight");
  // Absent attributes read as 0: no cell kind, a black fill from the empty style.
  EXPECT_TRUE(L.Rules.Items(1)->ApplyTo().Empty());
  EXPECT_EQ(static_cast<TplxGraphicHighlight*>(L.Rules.Items(0))->Style()->FillColor(), 0);
  EXPECT_EQ(Root.Find("STYLE"), -1);  // the document stays as it was

  // Another element empties the collection.
  TplxXMLItem Other;
  Other.SetName("RANGES");
  Other.Add("TplxRangeHighlight");
  L.Rules.LoadFromXML(Other);
  EXPECT_EQ(L.Rules.Count(), 0);
}

TEST(Highlights, ARuleThatCannotBeReadLeavesTheRulesAsTheyWere) {
  TCounted T;
  FillRules(T);
  const std::string Before = Saved(T.Rules);
  TplxXMLItem Root;
  Root.SetName("HIGHLIGHTS");
  Root.Add("TplxRangeHighlight");
  Root.Add("TplxContinuousHighlight")->Add("ICONSET")->SetIntProp("Value", 20);
  T.Changes = 0;
  EXPECT_THROW(T.Rules.LoadFromXML(Root), plat::EListError);
  EXPECT_EQ(Saved(T.Rules), Before);
  EXPECT_EQ(T.Changes, 0);
  // The collection still reports changes afterwards.
  T.Range();
  EXPECT_EQ(T.Changes, 1);
}

TEST(Highlights, OlderRangesBecomeRangeRules) {
  TplxXMLItem Ranges;
  Ranges.SetName("ranges");
  TplxXMLItem* Item = Ranges.Add("range");
  Item->SetFloatProp("low", -1.7e308);
  Item->SetFloatProp("high", 5);
  Item->SetIntProp("fill_color", clYellow);
  Item->SetIntProp("text_color", clNavy);
  Item = Ranges.Add("range");
  Item->SetFloatProp("low", 10);
  Item->SetFloatProp("high", 1.7e308);

  TCounted T;
  T.Continuous();  // kept: the older form appends
  T.Rules.LoadRangeXML(Ranges);
  ASSERT_EQ(T.Rules.Count(), 3);
  auto* Low = dynamic_cast<TplxRangeHighlight*>(T.Rules.Items(1));
  auto* High = dynamic_cast<TplxRangeHighlight*>(T.Rules.Items(2));
  ASSERT_TRUE(Low && High);
  EXPECT_EQ(Low->Range().LowRange(), -kInf);
  EXPECT_EQ(High->Range().HighRange(), kInf);
  EXPECT_TRUE(Low->AcceptValue(Variant(-1e308)));
  EXPECT_TRUE(Low->AcceptValue(Variant(5)));
  EXPECT_FALSE(Low->AcceptValue(Variant(5.5)));
  EXPECT_TRUE(High->AcceptValue(Variant(1e308)));
  EXPECT_EQ(Low->Style()->FillColor(), clYellow);
  EXPECT_EQ(Low->Style()->TextColor(), clNavy);
  // Colours absent from the older form read as 0.
  EXPECT_EQ(High->Style()->FillColor(), 0);

  // The binary form; its fill colour may be clNone (older streams had none).
  TplxCustomHighlights Loose(nullptr);
  TplxCustomHighlight* Rule = Loose.AddByName("TplxRangeHighlight");
  Rule->LoadRange({-1.7e308, 0, clRed, clNone});
  auto* R = static_cast<TplxRangeHighlight*>(Rule);
  EXPECT_EQ(R->Range().LowRange(), -kInf);
  EXPECT_EQ(R->Range().HighRange(), 0);
  EXPECT_EQ(R->Style()->TextColor(), clRed);
  TplxCustomThemeStyle Style;
  Style.SetFillColor(clWhite);
  plxApplyHighlights(Loose, Cell(-3), Style);
  EXPECT_EQ(Style.FillColor(), clWhite);
  EXPECT_EQ(Style.TextColor(), clRed);
  // The continuous rule has no older form.
  T.Rules.Items(0)->LoadRange({0, 1, clRed, clRed});
  EXPECT_EQ(Saved(T.Rules).find("clRed"), std::string::npos);
}

TEST(Highlights, MeasureKeepsItsRulesInTheLayout) {
  plx_slice_test::TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  TplxMeasureField* Sum = m.Measures(m.AddMeasure(t.Field("Amount"), "Sum", "", af_Sum));
  // Even with no rules the element is written.
  TplxXMLItem Empty;
  Sum->SaveToXML(Empty);
  ASSERT_GE(Empty.Find("HIGHLIGHTS"), 0);
  EXPECT_EQ(Empty.Items(Empty.Find("HIGHLIGHTS"))->Count(), 0);

  t.probe->Reset();
  Sum->Highlights()->Add(&TplxRangeHighlight::ClassInfo);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_TRUE(t.probe->Heard[0].Changes.Contains(chs_Fact));

  TplxXMLItem Item;
  Sum->SaveToXML(Item);
  TplxMeasureField* Other = m.Measures(m.AddMeasure(t.Field("Quantity"), "Other", "", af_Sum));
  Other->LoadFromXML(Item);
  ASSERT_EQ(Other->Highlights()->Count(), 1);
  EXPECT_EQ(Other->Highlights()->Measure(), Other);
  EXPECT_EQ(Other->Highlights()->Items(0)->Collection(), Other->Highlights());
}

TEST(Highlights, BoundsOfACellInARealSlice) {
  plx_slice_test::TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  TplxMeasureField* Sum = m.Measures(m.AddMeasure(t.Field("Amount"), "Sum", "", af_Sum));
  ASSERT_FALSE(m.IsCleared());
  TplxCustomHighlights& H = *Sum->Highlights();

  // The grand total has no parent on either axis: it is its own group.
  TplxMeasureCell Total = Cell(188.75, false, true);
  for (bool ByCol : {false, true}) {
    EXPECT_EQ(H.RequestMinMax(Total, true, ByCol), 188.75);
    EXPECT_EQ(H.RequestMinMax(Total, false, ByCol), 188.75);
    EXPECT_EQ(H.RequestPercent(Total, 30, ByCol), 188.75);
    EXPECT_EQ(H.RequestPercentile(Total, 50, ByCol), 188.75);
  }
  // Each percentile asked for is kept once.
  EXPECT_EQ(Sum->FPercentiles, std::vector<double>{50});
  EXPECT_EQ(Sum->FPercentilesCount, 1);
  H.RequestPercentile(Total, 200, false);  // taken as 100
  EXPECT_EQ(Sum->FPercentiles, (std::vector<double>{50, 100}));

  // The value itself is read leniently, the own-group bound strictly.
  EXPECT_EQ(H.RequestValue(Cell(Variant())), 0);
  EXPECT_EQ(H.RequestValue(Cell(Variant::AnsiString("x"))), 0);
  EXPECT_EQ(H.RequestValue(Cell(Variant::OleStr("x"))), 0);
  EXPECT_THROW(H.RequestValue(Cell(Variant("x"))), plat::EConvertError);
  TplxMeasureCell Text = Cell(Variant::AnsiString("x"), false, true);
  EXPECT_THROW(H.RequestMinMax(Text, true, false), plat::EConvertError);

  // A cell the matrix does not have, or a collection without a measure,
  // gives no bound.
  TplxMeasureCell Outside = Total;
  Outside.BaseIndex = 1000;
  EXPECT_TRUE(std::isnan(H.RequestMinMax(Outside, true, false)));
  TplxCustomHighlights Loose(nullptr);
  EXPECT_TRUE(std::isnan(Loose.RequestMinMax(Total, true, false)));
  EXPECT_TRUE(std::isnan(Loose.RequestPercentile(Total, 50, false)));

  // A scale over the grand total's own group gives the colour of its upper
  // bound; without a bound the cell keeps its own fill.
  auto* Scale = static_cast<TplxContinuousHighlight*>(H.Add(&TplxContinuousHighlight::ClassInfo));
  Scale->SetKind(chkThreeColorScale);
  EXPECT_EQ(Scale->GetStyleFor(Total)->FillColor(), clGreen);
  EXPECT_EQ(Scale->GetStyleFor(Outside)->FillColor(), clNone);
  Scale->SetMinValueType(chvNumber);
  Scale->SetMaxValueType(chvNumber);
  Scale->SetMaxValue(100);
  Scale->SetMidValueType(chvNumber);
  EXPECT_EQ(Scale->GetStyleFor(Outside)->FillColor(), clGreen);
  Outside.Value = Variant(50);
  EXPECT_EQ(Scale->GetStyleFor(Outside)->FillColor(), clYellow);
  Scale->SetMidValueType(chvPercentileByRow);
  Outside.Value = Variant(20);
  EXPECT_EQ(Scale->GetStyleFor(Outside)->FillColor(), clNone);
}

// A cell of the given width as the consumers draw it: the rules' rectangle
// lies inside a one-pixel frame.
struct TDrawnCell {
  explicit TDrawnCell(int AWidth) : B(AWidth + 2, 22), R{1, 1, AWidth + 1, 21} {}
  void Draw(TplxCustomHighlights& ARules, const TplxMeasureCell& ACell) {
    TplxCustomThemeStyle Style;
    const auto Rules = plxApplyHighlights(ARules, ACell, Style);
    plxDrawHighlights(Rules, B.GetCanvas(), 100, R, ACell, CanDrawImage, CanDrawText);
  }
  // The number of pixels of row y that are not white.
  int Inked(int y) const {
    int n = 0;
    for (int x = 0; x < B.Width(); ++x) n += B.Pixel(x, y) != clWhite;
    return n;
  }
  Bitmap B;
  Rect R;
  bool CanDrawImage = true;
  bool CanDrawText = true;
};

TEST(Highlights, DrawingRulesDrawIntoTheCell) {
  plx_slice_test::TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  TplxCustomHighlights& H =
      *m.Measures(m.AddMeasure(t.Field("Amount"), "Sum", "", af_Sum))->Highlights();
  auto* Bar = static_cast<TplxContinuousHighlight*>(H.Add(&TplxContinuousHighlight::ClassInfo));
  Bar->SetKind(chkBarChart);
  Bar->SetMinValueType(chvNumber);
  Bar->SetMaxValueType(chvNumber);
  Bar->SetMaxValue(200);
  Bar->SetGradientDraw(false);
  Bar->SetFrameColor(clNone);

  // 50 of 0..200 in 100 pixels: a stub of 10 and Round(22.5) = 22 more.
  TDrawnCell Half(100);
  Half.Draw(H, Cell(50));
  EXPECT_EQ(Half.Inked(10), 32);
  EXPECT_EQ(Half.B.Pixel(1, 10), clRed);
  EXPECT_EQ(Half.B.Pixel(32, 20), clRed);
  EXPECT_EQ(Half.B.Pixel(33, 10), clWhite);
  EXPECT_EQ(Half.R, (Rect{1, 1, 101, 21}));  // the text goes over the bar
  EXPECT_TRUE(Half.CanDrawText && Half.CanDrawImage);

  // Without the cell's value the bar stays, the text and image go.
  Bar->SetShowCellValue(false);
  TDrawnCell Full(100);
  Full.Draw(H, Cell(250));
  EXPECT_EQ(Full.Inked(10), 100);
  EXPECT_FALSE(Full.CanDrawText || Full.CanDrawImage);

  // A cell with no value is left alone by every drawing rule.
  TDrawnCell Empty(100);
  TplxMeasureCell NoValue = Cell(Variant());
  plxDrawHighlights(std::vector<TplxGraphicHighlight*>{Bar}, Empty.B.GetCanvas(), 100, Empty.R,
                    NoValue, Empty.CanDrawImage, Empty.CanDrawText);
  EXPECT_EQ(Empty.Inked(10), 0);
  EXPECT_TRUE(Empty.CanDrawText && Empty.CanDrawImage);

  // Icons with fixed thresholds 0, 33, 66: 70 takes the top icon, and the
  // text moves right of it.
  Bar->SetKind(chkIconSet);
  Bar->SetShowCellValue(true);
  for (int i = 0; i < Bar->ImageCount(); ++i) Bar->SetImageValueType(i, chvNumber);
  TDrawnCell Icon(60);
  Icon.Draw(H, Cell(70));
  EXPECT_EQ(Icon.R.Left, 1 + cplHighlightImageSize);
  EXPECT_GT(Icon.Inked(11), 0);
  for (int y = 0; y < 22; ++y)
    for (int x = 1 + cplHighlightImageSize; x < Icon.B.Width(); ++x)
      ASSERT_EQ(Icon.B.Pixel(x, y), clWhite) << x << "," << y;

  // A rule whose group bounds cannot be had draws nothing.
  TplxCustomHighlights Loose(nullptr);
  auto* NoGroup =
      static_cast<TplxContinuousHighlight*>(Loose.Add(&TplxContinuousHighlight::ClassInfo));
  NoGroup->SetKind(chkIconSet);
  TDrawnCell Nothing(60);
  Nothing.Draw(Loose, Cell(70));
  EXPECT_EQ(Nothing.R.Left, 1);
  EXPECT_EQ(Nothing.Inked(11), 0);
}

TEST(Highlights, StyledRuleExample) {
  TCounted T;
  TplxRangeHighlight* R = T.Range();
  Bitmap B(80, 20);
  Canvas& C = B.GetCanvas();
  C.GetBrush().color = clBlue;
  // No fill set: the window colour, and the canvas brush as it was.
  R->DrawExample(C, Rect{0, 0, 80, 20});
  EXPECT_EQ(B.Pixel(0, 0), ColorToRGB(clWindow));
  EXPECT_EQ(C.GetBrush().color, clBlue);
  int Text = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) Text += B.Pixel(x, y) != ColorToRGB(clWindow);
  EXPECT_GT(Text, 10);

  // The style's fill and text colour.
  R->Style()->SetFillColor(clYellow);
  R->Style()->SetTextColor(clRed);
  R->DrawExample(C, Rect{0, 0, 80, 20});
  EXPECT_EQ(B.Pixel(0, 0), clYellow);
  int Red = 0, Left = 80, Right = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) {
      if (B.Pixel(x, y) == clYellow) continue;
      Red += B.Pixel(x, y) == clRed;
      Left = std::min(Left, x);
      Right = std::max(Right, x);
    }
  EXPECT_GT(Red, 5);
  // Centred: about as far from either edge.
  EXPECT_LE(std::abs(Left - (79 - Right)), 3) << Left << " " << Right;
  EXPECT_EQ(C.GetBrush().style, BrushStyle::Solid);
}

}  // namespace
