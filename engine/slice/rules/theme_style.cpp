/*
 * Stores the colours, gradient and font of a cell, compares, copies and merges them, and reads,
 * writes and paints them. Edits made through the setters, Assign or MergeWith end in Change, which
 * passes the news to the owning set and then to the style's own listener. Update writes the fields
 * silently, so whoever calls it has to announce the new look. The set owns its styles, numbers
 * them by position and forwards their changes.
 */
#include "engine/slice/rules/theme_style.h"

#include <string>

#include "engine/cube/base/xml.h"
#include "platform/rtl/error.h"

using plat::gfx::clNone;
using plat::gfx::Color;

TplxCustomThemeStyle::TplxCustomThemeStyle(TplxCustomThemeStyles* AOwner) : FOwner(AOwner) {}

void TplxCustomThemeStyle::SetFillColor(Color Value) {
  // Returning early on an equal value also stops a listener that writes the same colour back from
  // starting an endless round of changes.
  if (FFillColor == Value) return;
  FFillColor = Value;
  Change();
}

void TplxCustomThemeStyle::SetGradientColor(Color Value) {
  if (FGradientColor == Value) return;
  FGradientColor = Value;
  Change();
}

void TplxCustomThemeStyle::SetTextColor(Color Value) {
  if (FTextColor == Value) return;
  FTextColor = Value;
  Change();
}

void TplxCustomThemeStyle::SetGradientDirection(TplxThemeGradientDirection Value) {
  if (FGradientDirection == Value) return;
  FGradientDirection = Value;
  Change();
}

void TplxCustomThemeStyle::SetFont(const plat::gfx::Font& Value) {
  if (SameFont(Value)) return;
  FFont.Assign(Value);
  // The flag is cleared before Change runs, so listeners already see that the set has stopped
  // following its component's font.
  if (FOwner) FOwner->SetParentFont(false);
  Change();
}

void TplxCustomThemeStyle::Change() {
  if (FOwner) FOwner->ChangeStyle(this);
  if (OnChange) OnChange(this);
}

bool TplxCustomThemeStyle::SameFont(const plat::gfx::Font& AFont) const {
  return FFont.Name() == AFont.Name() && FFont.Size() == AFont.Size() &&
         FFont.Style() == AFont.Style() && FFont.Height() == AFont.Height() &&
         FFont.Pitch() == AFont.Pitch() && FFont.Charset() == AFont.Charset();
}

bool TplxCustomThemeStyle::SameStyle(const TplxCustomThemeStyle& AStyle) const {
  return FFillColor == AStyle.FFillColor && FTextColor == AStyle.FTextColor &&
         FGradientColor == AStyle.FGradientColor &&
         FGradientDirection == AStyle.FGradientDirection && SameFont(AStyle.FFont);
}

void TplxCustomThemeStyle::AssignTo(TplxCustomThemeStyle& Dest) const {
  // The fields are written directly rather than through the setters, which would fire Change for
  // each differing value while Dest was only half copied. Dest keeps its own owner, index and
  // listener.
  Dest.FFillColor = FFillColor;
  Dest.FTextColor = FTextColor;
  Dest.FGradientColor = FGradientColor;
  Dest.FGradientDirection = FGradientDirection;
  Dest.FFont.Assign(FFont);
  Dest.Change();
}

void TplxCustomThemeStyle::MergeWith(const TplxCustomThemeStyle& AStyle) {
  bool Changed = false;
  // Copies a colour only when the other style has one set and it differs, and records that in
  // Changed, so merging an equal or empty style raises no event.
  auto Take = [&Changed](Color& Own, Color Other) {
    if (Other != clNone && Own != Other) {
      Own = Other;
      Changed = true;
    }
  };
  Take(FFillColor, AStyle.FFillColor);
  Take(FTextColor, AStyle.FTextColor);
  Take(FGradientColor, AStyle.FGradientColor);
  if (AStyle.FGradientDirection != tgdNone && AStyle.FGradientDirection != FGradientDirection) {
    FGradientDirection = AStyle.FGradientDirection;
    Changed = true;
  }
  // Styles are joined and never removed: a bold font merged with an italic one becomes bold and
  // italic, and merging with a plain font leaves it as it was.
  const plat::gfx::FontStyles Styles = FFont.Style() | AStyle.FFont.Style();
  if (Styles != FFont.Style()) {
    FFont.SetStyle(Styles);
    Changed = true;
  }
  if (Changed) Change();
}

void TplxCustomThemeStyle::SaveToXML(TplxXMLItem* Item) const {
  Item->SetName("STYLE");
  Item->SetIntProp("TextColor", FTextColor);
  Item->SetIntProp("FillColor", FFillColor);
  Item->SetIntProp("GradientColor", FGradientColor);
  Item->SetIntProp("GradientDirection", FGradientDirection);
  TplxXMLItem* F = Item->Add("FONT");
  F->SetIntProp("Charset", FFont.Charset());
  F->SetIntProp("Color", FFont.GetColor());
  F->SetIntProp("Height", FFont.Height());
  F->SetProp("Name", FFont.Name());
  F->SetIntProp("Pitch", static_cast<std::int32_t>(FFont.Pitch()));
  F->SetIntProp("Size", FFont.Size());
  F->SetIntProp("Style", FFont.Style());
}

void TplxCustomThemeStyle::LoadFromXML(const TplxXMLItem* Item) {
  if (Item->Name() != "STYLE") return;
  SetTextColor(Item->IntProp("TextColor"));
  SetFillColor(Item->IntProp("FillColor"));
  SetGradientColor(Item->IntProp("GradientColor"));
  // A direction this program does not know draws as a plain fill.
  const std::int32_t Direction = Item->IntProp("GradientDirection");
  SetGradientDirection(Direction >= 0 && Direction < EnumCount<TplxThemeGradientDirection>()
                           ? static_cast<TplxThemeGradientDirection>(Direction)
                           : tgdNone);

  // An absent child reads as an empty one; the document is left as it is.
  TplxXMLItem Empty;
  Empty.SetName("FONT");
  const std::int32_t At = Item->Find("FONT");
  const TplxXMLItem* F = At >= 0 ? Item->Items(At) : &Empty;
  if (F->Name() != "FONT") return;
  const std::int32_t Charset = F->IntProp("Charset");
  // The range is tested before narrowing, because a cast alone would wrap: 256 would turn into
  // character set 0 instead of the default.
  FFont.SetCharset(Charset >= 0 && Charset <= 255 ? static_cast<std::uint8_t>(Charset)
                                                  : plat::gfx::Font::kDefaultCharset);
  FFont.SetColor(F->IntProp("Color"));
  FFont.SetHeight(F->IntProp("Height"));
  FFont.SetName(F->Prop("Name"));
  const std::int32_t Pitch = F->IntProp("Pitch");
  FFont.SetPitch(Pitch >= 0 && Pitch <= 2 ? static_cast<plat::gfx::FontPitch>(Pitch)
                                          : plat::gfx::FontPitch::Default);
  FFont.SetSize(F->IntProp("Size"));
  // The mask drops bits that are not known font styles, so a stored number cannot put unknown
  // flags into the font.
  FFont.SetStyle(
      static_cast<plat::gfx::FontStyles>(F->IntProp("Style") & plat::gfx::kAllFontStyles));
}

void TplxCustomThemeStyle::Update(Color AFillColor, Color AGradientColor, Color AFontColor,
                                  TplxThemeGradientDirection AGradientDirection, bool ResetFont) {
  FFillColor = AFillColor;
  FGradientColor = AGradientColor;
  FTextColor = AFontColor;
  FGradientDirection = AGradientDirection;
  if (ResetFont && FOwner && FOwner->ComponentFont()) FFont.Assign(*FOwner->ComponentFont());
}

void TplxCustomThemeStyle::DrawBackground(plat::gfx::Canvas& ACanvas,
                                          const plat::gfx::Rect& ARect) const {
  if (FGradientDirection != tgdNone) {
    // The canvas receives the direction number less one, because "no gradient" takes a value in
    // the enum but never reaches this call.
    ACanvas.GradientFill(ARect, plat::gfx::ColorToRGB(FFillColor),
                         plat::gfx::ColorToRGB(FGradientColor), FGradientDirection - 1);
    return;
  }
  // A copy of the whole brush is taken, since the next line overwrites the canvas's own brush in
  // place.
  const plat::gfx::Brush Saved = ACanvas.GetBrush();
  ACanvas.GetBrush() = {FFillColor, plat::gfx::BrushStyle::Solid};
  ACanvas.FillRect(ARect);
  ACanvas.GetBrush() = Saved;
}

TplxCustomThemeStyle* TplxCustomThemeStyles::Add() {
  FItems.push_back(std::make_unique<TplxCustomThemeStyle>(this));
  // Count() already includes the new style here, so the first one gets index 0. The styles are
  // held by pointer, so addresses handed out earlier stay valid when the list grows.
  FItems.back()->FIndex = Count() - 1;
  return FItems.back().get();
}

TplxCustomThemeStyle* TplxCustomThemeStyles::Items(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

void TplxCustomThemeStyles::ChangeStyle(TplxCustomThemeStyle* AStyle) {
  if (OnChange) OnChange(this, AStyle);
}
