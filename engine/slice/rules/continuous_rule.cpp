/*
 * Turns a cell's number into a scale colour, a data bar or an icon, in two layers. The settings
 * layer works on plain numbers: its setters report through one callback, and its drawing takes
 * bounds already worked out. The rule layer resolves those bounds through its collection, hands
 * the numbers down, and leaves the cell alone when a bound it needs comes back NaN. The same
 * choices feed both the painting on a canvas and the marks that describe it. Settings move by
 * silent direct copy, or through XML, which is read back through the setters.
 */
#include "engine/slice/rules/continuous_rule.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/cells/measure_cell.h"
#include "engine/slice/rules/highlight_images.h"
#include "engine/slice/rules/icon_sets.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/variant_math.h"
#include "platform/gfx/geometry.h"
#include "platform/locale/format.h"
#include "platform/rtl/error.h"

using plat::gfx::Canvas;
using plat::gfx::Color;
using plat::gfx::Rect;

namespace {

// The images at their size side by side from ALeft, each centred vertically
// in R, 3 pixels apart.
void DrawImageRow(Canvas& ACanvas, const Rect& R, int ALeft,
                  std::span<const std::int32_t> AImages) {
  const plat::gfx::ImageList* Images = GetContinuousHighlightsImages();
  if (!Images) return;
  const int Top = (R.Top + R.Bottom - Images->Height()) / 2;
  for (const std::int32_t Image : AImages) {
    Images->Draw(ACanvas, ALeft, Top, Image);
    // ALeft is the function's own copy, so it serves as the running position: images 16 pixels
    // wide starting at 5 stand at 5, 24 and 43.
    ALeft += Images->Width() + 3;
  }
}

// E cannot be deduced from a lambda, so callers name it. Set runs only when the attribute holds a
// name of E.
template <plxNamedEnum E>
void ReadEnum(const TplxXMLItem* Item, std::string_view AName, const std::function<void(E)>& Set) {
  if (const auto V = NameToEnum<E>(Item->Prop(AName))) Set(*V);
}

}  // namespace

// Uses the internal form because FIconSet already starts at 0: SetIconSet(0) would see no
// difference and return with FIcons still empty.
TplxContinuousHighlightSettings::TplxContinuousHighlightSettings() {
  InternalSetIconSet(0);
}

// The callback is optional, and calling an empty std::function would throw.
void TplxContinuousHighlightSettings::Changed() {
  if (OnSettingsChange) OnSettingsChange();
}

// Writes before it reports, so the callback already sees the new value. T is deduced from both
// arguments, so Value must have exactly the field's type.
template <typename T>
void TplxContinuousHighlightSettings::Store(T& Field, T Value) {
  if (Field == Value) return;
  Field = Value;
  Changed();
}

void TplxContinuousHighlightSettings::SetKind(TplxContinuousHighlightKind Value) {
  Store(FKind, Value);
}
void TplxContinuousHighlightSettings::SetMinValue(double Value) {
  Store(FMinValue, Value);
}
void TplxContinuousHighlightSettings::SetMaxValue(double Value) {
  Store(FMaxValue, Value);
}
void TplxContinuousHighlightSettings::SetMidValue(double Value) {
  Store(FMidValue, Value);
}
void TplxContinuousHighlightSettings::SetMinValueType(TplxContinuousHighlightValue Value) {
  Store(FMinValueType, Value);
}
void TplxContinuousHighlightSettings::SetMaxValueType(TplxContinuousHighlightValue Value) {
  Store(FMaxValueType, Value);
}
void TplxContinuousHighlightSettings::SetMidValueType(TplxContinuousHighlightValue Value) {
  Store(FMidValueType, Value);
}
void TplxContinuousHighlightSettings::SetMinValueColor(Color Value) {
  Store(FMinValueColor, Value);
}
void TplxContinuousHighlightSettings::SetMaxValueColor(Color Value) {
  Store(FMaxValueColor, Value);
}
void TplxContinuousHighlightSettings::SetMidValueColor(Color Value) {
  Store(FMidValueColor, Value);
}
void TplxContinuousHighlightSettings::SetShowCellValue(bool Value) {
  Store(FShowCellValue, Value);
}
void TplxContinuousHighlightSettings::SetGradientDraw(bool Value) {
  Store(FGradientDraw, Value);
}
void TplxContinuousHighlightSettings::SetFrameColor(Color Value) {
  Store(FFrameColor, Value);
}

// Choosing the set already in use returns at once, which keeps icon rules edited since; only
// another number brings in the defaults.
void TplxContinuousHighlightSettings::SetIconSet(std::int32_t Value) {
  if (Value == FIconSet) return;
  InternalSetIconSet(Value);
  Changed();
}

// Looks the set up before touching a field, so a number the registry rejects raises with the old
// set still whole. Reporting is left to the caller.
void TplxContinuousHighlightSettings::InternalSetIconSet(std::int32_t Value) {
  const std::span<const std::int32_t> Images = plxRegisteredIconSets().Items(Value);
  const auto n = static_cast<std::int32_t>(Images.size());
  FIconSet = Value;
  FIcons.assign(Images.size(), TplxIconRule{});
  for (std::int32_t i = 0; i < n; ++i) {
    FIcons[static_cast<std::size_t>(i)].ImageIndex = Images[static_cast<std::size_t>(i)];
    // Whole-number division: three icons step by 33 and get 0, 33 and 66; five step by 20 and end
    // at 80. An empty set skips the loop, so n is not zero here.
    FIcons[static_cast<std::size_t>(i)].Value = i * (100 / n);
  }
}

// The public getters and setters of icon rules go through this check, so a bad number raises
// before anything is read or stored. The reference lasts only until another set refills FIcons.
const TplxIconRule& TplxContinuousHighlightSettings::Icon(std::int32_t AIcon) const {
  if (AIcon < 0 || AIcon >= ImageCount()) plat::RaiseListIndexError(AIcon);
  return FIcons[static_cast<std::size_t>(AIcon)];
}

TplxIconRule& TplxContinuousHighlightSettings::Icon(std::int32_t AIcon) {
  return const_cast<TplxIconRule&>(std::as_const(*this).Icon(AIcon));
}

void TplxContinuousHighlightSettings::SetImageIndex(std::int32_t AIcon, std::int32_t Value) {
  Store(Icon(AIcon).ImageIndex, Value);
}
void TplxContinuousHighlightSettings::SetImageValue(std::int32_t AIcon, double Value) {
  Store(Icon(AIcon).Value, Value);
}
void TplxContinuousHighlightSettings::SetImageValueType(std::int32_t AIcon,
                                                        TplxContinuousHighlightValue Value) {
  Store(Icon(AIcon).ValueType, Value);
}
void TplxContinuousHighlightSettings::SetImageValueGE(std::int32_t AIcon, bool Value) {
  Store(Icon(AIcon).GreaterEqual, Value);
}

std::string TplxContinuousHighlightSettings::ImageInfo(std::int32_t AIcon) const {
  // Called only for its range check; without it, -1 would be answered with the condition for icon
  // 0's threshold.
  Icon(AIcon);
  if (AIcon == ImageCount() - 1) return plxResources().Get("sIfValue");
  // An icon ends where the next one begins, with the comparison turned round: if the next takes
  // values from 33 on, this one reads "<" 33; if it takes only values above 33, this one reads
  // "<=" 33.
  const TplxIconRule& Next = Icon(AIcon + 1);
  std::string S = plat::Format(plxResources().Get("sIfValue1"),
                               {plat::Variant(Next.GreaterEqual ? "<" : "<="), Next.Value});
  if (AIcon > 0) S += " " + plxResources().Get("sAnd");
  return S;
}

std::string TplxContinuousHighlightSettings::KindCaption() const {
  // Indexed by the numeric value of FKind, so the keys must keep the order of the enumeration, and
  // a new kind needs its key at the same place.
  static constexpr const char* kKeys[] = {"sTwoColorScale", "sThreeColorScale", "sBarChart",
                                          "sIconSet"};
  return plxResources().Get(kKeys[FKind]);
}

std::string TplxContinuousHighlightSettings::EditorCaption() {
  return plxResources().Get("sContinuousHighlightCaption");
}

// Splits a stored type into a source and a direction. AMax counts only for the two min/max types,
// where it picks the end of the group; the caller sets it by the bound's role.
TplxContinuousBound TplxContinuousHighlightSettings::Bound(TplxContinuousHighlightValue AType,
                                                           double AValue, bool AMax) {
  switch (AType) {
    case chvBoundByRow:
      return {TplxContinuousBound::cbMinMax, AValue, AMax, false};
    case chvBoundByCol:
      return {TplxContinuousBound::cbMinMax, AValue, AMax, true};
    case chvPercentByRow:
      return {TplxContinuousBound::cbPercent, AValue, AMax, false};
    case chvPercentByCol:
      return {TplxContinuousBound::cbPercent, AValue, AMax, true};
    case chvPercentileByRow:
      return {TplxContinuousBound::cbPercentile, AValue, AMax, false};
    case chvPercentileByCol:
      return {TplxContinuousBound::cbPercentile, AValue, AMax, true};
    case chvNumber:
      break;
  }
  return {TplxContinuousBound::cbNumber, AValue, AMax, false};
}

TplxContinuousBound TplxContinuousHighlightSettings::MidBound() const {
  // Bound would turn these two types into the group's minimum, since AMax is false here, and the
  // middle would fall on the lower end of the group.
  if (FMidValueType == chvBoundByRow || FMidValueType == chvBoundByCol)
    return {TplxContinuousBound::cbNumber, FMidValue, false, false};
  return Bound(FMidValueType, FMidValue, false);
}

TplxContinuousBound TplxContinuousHighlightSettings::IconBound(std::int32_t AIcon) const {
  const TplxIconRule& R = Icon(AIcon);
  return Bound(R.ValueType, R.Value, true);
}

// For real numbers the end tests leave only AMin < v < AMax to the blends, so no divisor is zero
// even when the bounds coincide. With bounds 0 and 200, a value of 50 on a two-colour scale lies
// 0.25 of the way to the maximum colour.
Color TplxContinuousHighlightSettings::ScaleColor(double v, double AMin, double AMax,
                                                  const std::function<double()>& AMid) const {
  if (FKind != chkTwoColorScale && FKind != chkThreeColorScale) return plat::gfx::clNone;
  if (v >= AMax) return FMaxValueColor;
  if (v <= AMin) return FMinValueColor;
  const Color MinRGB = plat::gfx::ColorToRGB(FMinValueColor);
  const Color MaxRGB = plat::gfx::ColorToRGB(FMaxValueColor);
  if (FKind == chkTwoColorScale)
    return plat::gfx::BlendColors(MinRGB, MaxRGB, (v - AMin) / (AMax - AMin));
  const double Mid = AMid();
  // With bounds 0 and 200 and the middle at 50, a value of 125 gives (125 - 50) / (200 - 50),
  // halfway from the middle to the maximum colour. A NaN middle fails both tests and reaches the
  // last blend, so the caller must discard that result, as GetStyleFor does.
  if (v == Mid) return FMidValueColor;
  const Color MidRGB = plat::gfx::ColorToRGB(FMidValueColor);
  if (v < Mid) return plat::gfx::BlendColors(MinRGB, MidRGB, (v - AMin) / (Mid - AMin));
  return plat::gfx::BlendColors(MidRGB, MaxRGB, (v - Mid) / (AMax - Mid));
}

namespace {

// The bar's stub at the lower bound: a tenth of the cell's width.
constexpr int kBarStubParts = 10;

}  // namespace

Rect TplxContinuousHighlightSettings::DataBarRect(const Rect& R, double v, double AMin,
                                                  double AMax) {
  const int w = R.Right - R.Left;
  // Whole-number division: a cell narrower than 10 pixels has no stub.
  const int Stub = w / kBarStubParts;
  std::int64_t Length = 0;
  if (!(v <= AMin)) {
    Length = w - Stub;
    if (v < AMax)
      Length = plat::gfx::Round(static_cast<double>(Length) * (v - AMin) / (AMax - AMin));
  }
  return {R.Left, R.Top, R.Left + Stub + static_cast<int>(Length), R.Bottom};
}

// Follows the cases of DataBarRect without rounding to pixels: 25 between 0 and 100 gives 0.1 +
// 0.9 * 0.25 = 0.325. A NaN value counts as a full bar in both.
double TplxContinuousHighlightSettings::DataBarShare(double v, double AMin, double AMax) {
  constexpr double Stub = 1.0 / kBarStubParts;
  if (v <= AMin) return Stub;
  if (!(v < AMax)) return 1;
  return Stub + (1 - Stub) * (v - AMin) / (AMax - AMin);
}

// PaintBar and MarkFor both take the end colour from here, so a drawn bar and its mark agree.
Color TplxContinuousHighlightSettings::BarEndColor() const {
  int H = 0, L = 0, S = 0;
  plat::gfx::ColorRGBToHLS(plat::gfx::ColorToRGB(FMinValueColor), H, L, S);
  return plat::gfx::ColorHLSToRGB(H, 255, S);
}

void TplxContinuousHighlightSettings::PaintBar(Canvas& ACanvas, Rect Bar) const {
  const plat::gfx::Brush Saved = ACanvas.GetBrush();
  if (FFrameColor != plat::gfx::clNone) {
    ACanvas.GetBrush() = {FFrameColor, plat::gfx::BrushStyle::Solid};
    ACanvas.FrameRect(Bar);
    // Bar is a copy, so the caller's rectangle stays as it is; the smaller one keeps the fill off
    // the frame just drawn.
    Bar = Bar.Deflated(1);
  }
  if (FGradientDraw) {
    ACanvas.GradientFill(Bar, plat::gfx::ColorToRGB(FMinValueColor), BarEndColor(), 0);
  } else {
    ACanvas.GetBrush() = {FMinValueColor, plat::gfx::BrushStyle::Solid};
    ACanvas.FillRect(Bar);
  }
  ACanvas.GetBrush() = Saved;
}

void TplxContinuousHighlightSettings::DrawDataBar(Canvas& ACanvas, const Rect& R, double v,
                                                  double AMin, double AMax) const {
  if (!R.IsEmpty()) PaintBar(ACanvas, DataBarRect(R, v, AMin, AMax));
}

// Going from the top down makes the first match the highest icon. With thresholds 0, 33 and 66,
// all greater or equal, a value of 50 fails 66, meets 33 and gives icon 1. Icon 0 is what remains,
// so its own threshold is never asked for.
std::int32_t TplxContinuousHighlightSettings::ChooseIcon(
    double v, const std::function<double(std::int32_t)>& AThreshold) const {
  for (std::int32_t i = ImageCount() - 1; i >= 1; --i) {
    const double t = AThreshold(i);
    if (FIcons[static_cast<std::size_t>(i)].GreaterEqual ? v >= t : v > t) return i;
  }
  return 0;
}

void TplxContinuousHighlightSettings::DrawIcon(Canvas& ACanvas, std::int32_t AScale, Rect& R,
                                               std::int32_t AIcon) const {
  const plat::gfx::ImageList* Images = GetContinuousHighlightsImages();
  if (!Images) return;
  const std::int32_t Image = Icon(AIcon).ImageIndex;
  if (AScale == 100) {
    Images->Draw(ACanvas, R.Left, (R.Top + R.Bottom - Images->Height()) / 2, Image);
    R.Left += Images->Width();
    return;
  }
  // An image 16 pixels wide at zoom 150 becomes 24. Top uses the scaled height, which keeps the
  // icon centred at other zooms.
  const int w = plat::gfx::MulDiv(Images->Width(), AScale, 100);
  const int h = plat::gfx::MulDiv(Images->Height(), AScale, 100);
  const int Top = (R.Top + R.Bottom - h) / 2;
  Images->DrawScaled(ACanvas, {R.Left, Top, R.Left + w, Top + h}, Image);
  R.Left += w;
}

void TplxContinuousHighlightSettings::DrawPreview(Canvas& ACanvas, const Rect& R) const {
  using plat::gfx::ColorToRGB;
  switch (FKind) {
    case chkTwoColorScale:
      ACanvas.GradientFill(R, ColorToRGB(FMinValueColor), ColorToRGB(FMaxValueColor), 0);
      break;
    case chkThreeColorScale: {
      // The middle colour sits at half the width whatever FMidValue is; the two gradients share
      // this edge.
      const int Middle = (R.Left + R.Right) / 2;
      ACanvas.GradientFill({R.Left, R.Top, Middle, R.Bottom}, ColorToRGB(FMinValueColor),
                           ColorToRGB(FMidValueColor), 0);
      ACanvas.GradientFill({Middle, R.Top, R.Right, R.Bottom}, ColorToRGB(FMidValueColor),
                           ColorToRGB(FMaxValueColor), 0);
      break;
    }
    case chkBarChart: {
      const plat::gfx::Brush Saved = ACanvas.GetBrush();
      ACanvas.GetBrush() = {plat::gfx::clGray, plat::gfx::BrushStyle::Solid};
      ACanvas.FrameRect(R);
      ACanvas.GetBrush() = Saved;
      // The inset of 2 leaves one free pixel between the grey frame and the bar.
      PaintBar(ACanvas, R.Deflated(2));
      break;
    }
    case chkIconSet: {
      std::vector<std::int32_t> Images;
      // Taken from the rules rather than the registry, so images changed one by one show here;
      // DrawIconSet shows a set as registered.
      for (const TplxIconRule& I : FIcons) Images.push_back(I.ImageIndex);
      DrawImageRow(ACanvas, R, R.Left, Images);
      break;
    }
  }
}

void TplxContinuousHighlightSettings::DrawIconSet(Canvas& ACanvas, const Rect& R,
                                                  std::int32_t AIconSet) {
  DrawImageRow(ACanvas, R, R.Left + 5, plxRegisteredIconSets().Items(AIconSet));
}

// Writes the fields past the setters, so no callback sees a half-copied state. OnSettingsChange is
// not copied, since the source's callback may act on the source's own rule. A new setting has to
// be added here as well as in the XML writer and reader.
void TplxContinuousHighlightSettings::AssignSettings(
    const TplxContinuousHighlightSettings& Source) {
  FKind = Source.FKind;
  FMinValueType = Source.FMinValueType;
  FMaxValueType = Source.FMaxValueType;
  FMidValueType = Source.FMidValueType;
  FMinValue = Source.FMinValue;
  FMaxValue = Source.FMaxValue;
  FMidValue = Source.FMidValue;
  FMinValueColor = Source.FMinValueColor;
  FMaxValueColor = Source.FMaxValueColor;
  FMidValueColor = Source.FMidValueColor;
  FShowCellValue = Source.FShowCellValue;
  FGradientDraw = Source.FGradientDraw;
  FFrameColor = Source.FFrameColor;
  FIconSet = Source.FIconSet;
  FIcons = Source.FIcons;
}

void TplxContinuousHighlightSettings::SaveSettingsToXML(TplxXMLItem* Item) const {
  Item->SetProp("Kind", EnumToName(FKind));
  Item->SetFloatProp("MinValue", FMinValue);
  Item->SetFloatProp("MaxValue", FMaxValue);
  Item->SetFloatProp("MidValue", FMidValue);
  Item->SetProp("MinValueType", EnumToName(FMinValueType));
  Item->SetProp("MaxValueType", EnumToName(FMaxValueType));
  Item->SetProp("MidValueType", EnumToName(FMidValueType));
  Item->SetIntProp("MinValueColor", FMinValueColor);
  Item->SetIntProp("MaxValueColor", FMaxValueColor);
  Item->SetIntProp("MidValueColor", FMidValueColor);
  Item->SetBoolProp("GradientDraw", FGradientDraw);
  Item->SetIntProp("FrameColor", FFrameColor);
  Item->SetBoolProp("ShowCellValue", FShowCellValue);
  TplxXMLItem* Set = Item->Add("ICONSET");
  Set->SetIntProp("Value", FIconSet);
  // No icon number is written: the reader matches children to icons by position, so this order is
  // part of the format.
  for (const TplxIconRule& I : FIcons) {
    TplxXMLItem* E = Set->Add("ICON");
    E->SetIntProp("ImageIndex", I.ImageIndex);
    E->SetFloatProp("ImageValue", I.Value);
    E->SetProp("ImageValueType", EnumToName(I.ValueType));
    E->SetBoolProp("ImageValueGE", I.GreaterEqual);
  }
}

// Each setter that finds a difference fires the callback, so one load can report many times, with
// the later settings not yet read.
void TplxContinuousHighlightSettings::LoadSettingsFromXML(const TplxXMLItem* Item) {
  using Value = TplxContinuousHighlightValue;
  ReadEnum<TplxContinuousHighlightKind>(Item, "Kind", [this](auto V) { SetKind(V); });
  SetMinValue(Item->FloatProp("MinValue"));
  SetMaxValue(Item->FloatProp("MaxValue"));
  SetMidValue(Item->FloatProp("MidValue"));
  ReadEnum<Value>(Item, "MinValueType", [this](auto V) { SetMinValueType(V); });
  ReadEnum<Value>(Item, "MaxValueType", [this](auto V) { SetMaxValueType(V); });
  ReadEnum<Value>(Item, "MidValueType", [this](auto V) { SetMidValueType(V); });
  SetMinValueColor(Item->IntProp("MinValueColor"));
  SetMaxValueColor(Item->IntProp("MaxValueColor"));
  SetMidValueColor(Item->IntProp("MidValueColor"));
  SetGradientDraw(Item->BoolProp("GradientDraw"));
  SetFrameColor(Item->IntProp("FrameColor"));
  SetShowCellValue(Item->BoolProp("ShowCellValue"));

  // An absent "ICONSET" reads as an empty one: set 0 with its defaults.
  const std::int32_t At = Item->Find("ICONSET");
  if (At < 0) {
    SetIconSet(0);
    return;
  }
  const TplxXMLItem* Set = Item->Items(At);
  // Has to come before the icons, because another set refills FIcons and would wipe rules already
  // read. If the number is the current one, nothing is reset.
  SetIconSet(Set->IntProp("Value"));
  // Surplus children are ignored. A child with another name still uses up its position, so an
  // "ICON" that follows it goes to the icon of its own place, not to the one skipped.
  for (std::int32_t i = 0; i < ImageCount() && i < Set->Count(); ++i) {
    const TplxXMLItem* E = Set->Items(i);
    if (E->Name() != "ICON") continue;
    SetImageIndex(i, E->IntProp("ImageIndex"));
    SetImageValue(i, E->FloatProp("ImageValue"));
    ReadEnum<Value>(E, "ImageValueType", [this, i](auto V) { SetImageValueType(i, V); });
    SetImageValueGE(i, E->BoolProp("ImageValueGE"));
  }
}

// ---------------------------------------------------------------- TplxContinuousHighlight

const TplxHighlightClass TplxContinuousHighlight::ClassInfo{
    "TplxContinuousHighlight", &plxMakeHighlight<TplxContinuousHighlight>};

TplxContinuousHighlight::TplxContinuousHighlight(TplxCustomHighlights* ACollection)
    : TplxGraphicHighlight(ACollection) {
  // Joins the two bases: a changed setting reaches the rule's DoChange. The captured address stays
  // right because the settings base cannot be copied.
  OnSettingsChange = [this] { DoChange(); };
}

const plat::gfx::ImageList* TplxContinuousHighlight::ImageList() {
  return GetContinuousHighlightsImages();
}

double TplxContinuousHighlight::GetValue(const TplxMeasureCell& ACell) const {
  // A rule of its own reads the value as its collection would.
  return Collection() != nullptr ? Collection()->RequestValue(ACell) : VarToDouble(ACell.Value);
}

double TplxContinuousHighlight::Resolve(const TplxContinuousBound& ABound,
                                        const TplxMeasureCell& ACell) {
  // A fixed number needs no group, so it is answered before the collection is looked at and works
  // without one. The other sources then have nobody to ask and give NaN, which callers take as an
  // unknown bound.
  if (ABound.Source == TplxContinuousBound::cbNumber) return ABound.Value;
  TplxCustomHighlights* C = Collection();
  if (C == nullptr) return std::nan("");
  switch (ABound.Source) {
    case TplxContinuousBound::cbMinMax:
      return C->RequestMinMax(ACell, ABound.Max, ABound.ByCol);
    case TplxContinuousBound::cbPercent:
      return C->RequestPercent(ACell, ABound.Value, ABound.ByCol);
    case TplxContinuousBound::cbPercentile:
      return C->RequestPercentile(ACell, ABound.Value, ABound.ByCol);
    case TplxContinuousBound::cbNumber:
      break;
  }
  return ABound.Value;
}

// The scale kinds refill the rule's own style on each call, so the result must be used before the
// next cell is asked about. For bars and icons the style is handed out unchanged.
TplxCustomThemeStyle* TplxContinuousHighlight::GetStyleFor(const TplxMeasureCell& ACell) {
  if (Kind() != chkTwoColorScale && Kind() != chkThreeColorScale) return Style();
  const double v = GetValue(ACell);
  const double Min = GetMinValue(ACell);
  const double Max = GetMaxValue(ACell);
  Color Fill = plat::gfx::clNone;
  if (!std::isnan(Min) && !std::isnan(Max)) {
    bool NoMid = false;
    // The middle is requested only if ScaleColor needs it, and a failure comes back through NoMid.
    // A value at or beyond a bound thus keeps its colour even when the middle is unknown.
    Fill = ScaleColor(v, Min, Max, [&] {
      const double Mid = GetMidValue(ACell);
      NoMid = std::isnan(Mid);
      return Mid;
    });
    if (NoMid) Fill = plat::gfx::clNone;
  }
  // Runs for clNone too; otherwise the cell would show the colour of the one asked about before
  // it.
  Style()->SetFillColor(Fill);
  return Style();
}

void TplxContinuousHighlight::DrawValue(Canvas& ACanvas, std::int32_t AScale, Rect& R,
                                        const TplxMeasureCell& ACell, bool& CanDrawImage,
                                        bool& CanDrawText) {
  if (Kind() == chkBarChart) {
    const double Min = GetMinValue(ACell);
    const double Max = GetMaxValue(ACell);
    if (!std::isnan(Min) && !std::isnan(Max)) DrawDataBar(ACanvas, R, GetValue(ACell), Min, Max);
  } else if (Kind() == chkIconSet && ImageList() != nullptr) {
    if (const std::int32_t Icon = IconFor(ACell); Icon >= 0) DrawIcon(ACanvas, AScale, R, Icon);
  }
  // Applies to all kinds, even when nothing was drawn: with ShowCellValue off, the text stays
  // hidden also where a bound is unknown. It can clear the two flags but never set them.
  LimitCellDrawing(CanDrawImage, CanDrawText);
}

std::int32_t TplxContinuousHighlight::IconFor(const TplxMeasureCell& ACell) {
  bool NoBound = false;
  const std::int32_t Icon = ChooseIcon(GetValue(ACell), [&](std::int32_t i) {
    const double t = Resolve(IconBound(i), ACell);
    // An unknown threshold stops the choice; no icon is drawn then.
    if (std::isnan(t)) NoBound = true;
    // Any finite value meets minus infinity, so ChooseIcon stops here and asks for no further
    // thresholds. NoBound then turns its answer into -1. Thresholds below a matching icon are not
    // requested, so an unknown one there does no harm.
    return NoBound ? -std::numeric_limits<double>::infinity() : t;
  });
  return NoBound ? -1 : Icon;
}

// Makes the choices of DrawValue but returns them as data. Scale kinds, unknown bounds and a
// missing image list give a default mark.
TplxHighlightMark TplxContinuousHighlight::MarkFor(const TplxMeasureCell& ACell) {
  TplxHighlightMark Mark;
  if (Kind() == chkBarChart) {
    const double Min = GetMinValue(ACell);
    const double Max = GetMaxValue(ACell);
    if (std::isnan(Min) || std::isnan(Max)) return Mark;
    Mark.Kind = TplxHighlightMark::hmkBar;
    Mark.Share = DataBarShare(GetValue(ACell), Min, Max);
    Mark.Color = plat::gfx::ColorToRGB(MinValueColor());
    Mark.EndColor = GradientDraw() ? BarEndColor() : plat::gfx::clNone;
    // clNone is passed on unconverted, so that it still reads as no frame.
    Mark.FrameColor =
        FrameColor() != plat::gfx::clNone ? plat::gfx::ColorToRGB(FrameColor()) : FrameColor();
  } else if (Kind() == chkIconSet && ImageList() != nullptr) {
    if (const std::int32_t Icon = IconFor(ACell); Icon >= 0) {
      Mark.Kind = TplxHighlightMark::hmkImage;
      Mark.ImageIndex = ImageIndex(Icon);
    }
  }
  return Mark;
}

// Both parts write to the same element, so a setting's attribute name must not clash with one of
// the base class.
void TplxContinuousHighlight::SaveToXML(TplxXMLItem* Item) const {
  TplxGraphicHighlight::SaveToXML(Item);
  SaveSettingsToXML(Item);
}

void TplxContinuousHighlight::LoadFromXML(const TplxXMLItem* Item) {
  TplxGraphicHighlight::LoadFromXML(Item);
  LoadSettingsFromXML(Item);
}

// For a Dest of another class the cast gives null, and only the base part is carried over. Copying
// the settings does not by itself fire Dest's callback.
void TplxContinuousHighlight::AssignTo(TplxCustomHighlight& Dest) const {
  if (auto* D = dynamic_cast<TplxContinuousHighlight*>(&Dest)) D->AssignSettings(*this);
  TplxGraphicHighlight::AssignTo(Dest);
}
