#pragma once
// The highlight rule that lends its style to the cells whose value meets a
// value range (a numeric, text, date or null condition). A new rule holds
// "between minus and plus infinity", so it takes every number.

#include "engine/cube/base/ranges.h"
#include "engine/slice/rules/highlights.h"

class TplxRangeHighlight : public TplxGraphicHighlight {
 public:
  static const TplxHighlightClass ClassInfo;

  explicit TplxRangeHighlight(TplxCustomHighlights* ACollection);

  TplxCustomHighlightClass ClassType() const override { return &ClassInfo; }
  // Changing it in place is a change of the rule.
  TplxRange& Range() { return FRange; }
  const TplxRange& Range() const { return FRange; }

  std::string GetCaptionForEditor() const override;
  std::string AsString() const override { return FRange.AsString(); }
  bool AcceptValue(const plat::Variant& AValue) const override { return FRange.Match(AValue); }

  // The range's attributes on the rule element itself.
  void SaveToXML(TplxXMLItem* Item) const override;
  void LoadFromXML(const TplxXMLItem* Item) override;
  // The older forms: bounds (-1.7e308 and 1.7e308 standing for the
  // infinities) and the fill and text colours; the range keeps its other
  // settings.
  void LoadRange(const TplxLoadedRange& ARange) override;
  void LoadRangeXML(const TplxXMLItem* Item) override;
  // The range first, when Dest is a range rule.
  void AssignTo(TplxCustomHighlight& Dest) const override;

 private:
  void SetBounds(double ALow, double AHigh);

  TplxRange FRange;
};
