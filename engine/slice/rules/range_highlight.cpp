/*
 * Ties a value range to a highlight style, so that matching is left to the range and the look to
 * the base class. Current documents are read by the base class and the range in turn, while both
 * older forms pass through SetBounds and then set two colours on the style.
 */
#include "engine/slice/rules/range_highlight.h"

#include <limits>

#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/rules/theme_style.h"

namespace {

// The older forms wrote the infinities as the largest numbers they had.
constexpr double kOldLow = -1.7e308;
constexpr double kOldHigh = 1.7e308;

}  // namespace

const TplxHighlightClass TplxRangeHighlight::ClassInfo{"TplxRangeHighlight",
                                                       &plxMakeHighlight<TplxRangeHighlight>};

TplxRangeHighlight::TplxRangeHighlight(TplxCustomHighlights* ACollection)
    : TplxGraphicHighlight(ACollection) {
  // Edits made through Range() bypass this class, so this callback is what turns them into a
  // change of the rule.
  FRange.OnChange = [this](TplxRange*) { DoChange(); };
}

std::string TplxRangeHighlight::GetCaptionForEditor() const {
  return plxResources().Get("sRangeHighlightCaption");
}

void TplxRangeHighlight::SaveToXML(TplxXMLItem* Item) const {
  TplxGraphicHighlight::SaveToXML(Item);
  FRange.SaveToXML(Item);
}

void TplxRangeHighlight::LoadFromXML(const TplxXMLItem* Item) {
  TplxGraphicHighlight::LoadFromXML(Item);
  FRange.LoadFromXML(Item);
}

void TplxRangeHighlight::SetBounds(double ALow, double AHigh) {
  // The comparison is exact: -1.7e308 becomes minus infinity, but -1.6e308 stays an ordinary
  // bound. Each end is translated separately, so a range may be open on one side only.
  FRange.SetLowRange(ALow == kOldLow ? -std::numeric_limits<double>::infinity() : ALow);
  FRange.SetHighRange(AHigh == kOldHigh ? std::numeric_limits<double>::infinity() : AHigh);
}

void TplxRangeHighlight::LoadRange(const TplxLoadedRange& ARange) {
  SetBounds(ARange.Low, ARange.High);
  Style()->SetFillColor(ARange.FillColor);
  Style()->SetTextColor(ARange.TextColor);
}

void TplxRangeHighlight::LoadRangeXML(const TplxXMLItem* Item) {
  SetBounds(Item->FloatProp("low"), Item->FloatProp("high"));
  Style()->SetFillColor(Item->IntProp("fill_color"));
  Style()->SetTextColor(Item->IntProp("text_color"));
}

void TplxRangeHighlight::AssignTo(TplxCustomHighlight& Dest) const {
  if (auto* D = dynamic_cast<TplxRangeHighlight*>(&Dest)) D->FRange.Assign(FRange);
  TplxGraphicHighlight::AssignTo(Dest);
}
