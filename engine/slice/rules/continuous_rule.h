#pragma once
// The settings and drawing of a continuous highlight rule: a two- or
// three-colour scale that colours a cell's background, a data bar or an icon
// drawn into the cell, each by the cell's value between bounds. A bound is a
// fixed number or comes from the cell's group (its row or its column): the
// group's minimum or maximum, a percentage between them, or a percentile;
// TplxContinuousBound says which, and the rule collection answers it.
//
// TplxContinuousHighlightSettings holds the settings and the drawing, given
// the numbers; TplxContinuousHighlight is the rule of a measure's highlight
// collection built on it, which asks the collection for the bounds of each
// cell. Colours are colour numbers (red in the lowest byte); clNone means no
// frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cube/base/enum_names.h"
#include "engine/slice/rules/highlights.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image_list.h"
#include "platform/rtl/variant.h"

class TplxXMLItem;

PLX_ENUM(TplxContinuousHighlightKind, std::uint8_t, chkTwoColorScale, chkThreeColorScale,
         chkBarChart, chkIconSet);
PLX_ENUM(TplxContinuousHighlightValue, std::uint8_t, chvBoundByRow, chvBoundByCol, chvNumber,
         chvPercentByRow, chvPercentByCol, chvPercentileByRow, chvPercentileByCol);

// One icon of an icon set: the icon stands for the values at or above
// (GreaterEqual) or above its threshold, up to the next icon's.
struct TplxIconRule {
  std::int32_t ImageIndex = 0;
  bool GreaterEqual = true;
  double Value = 0;
  TplxContinuousHighlightValue ValueType = chvPercentByRow;
  bool operator==(const TplxIconRule&) const = default;
};

// Where one bound of a cell comes from.
struct TplxContinuousBound {
  enum TSource : std::uint8_t {
    cbNumber,      // Value itself
    cbMinMax,      // the group's maximum (Max) or minimum
    cbPercent,     // minimum + Value % of the group's range
    cbPercentile,  // the group's Value-th percentile
  };
  TSource Source = cbNumber;
  double Value = 0;
  bool Max = false;
  // The group is the cell's column (siblings along the Y axis) rather than
  // its row.
  bool ByCol = false;
  bool operator==(const TplxContinuousBound&) const = default;
};

class TplxContinuousHighlightSettings {
 public:
  // A two-colour scale from red at the row's minimum to green at its
  // maximum, the middle bound at the row's 50th percentile (yellow), bars
  // with a red frame and gradient, and icon set 0.
  TplxContinuousHighlightSettings();
  virtual ~TplxContinuousHighlightSettings() = default;
  TplxContinuousHighlightSettings(const TplxContinuousHighlightSettings&) = delete;
  TplxContinuousHighlightSettings& operator=(const TplxContinuousHighlightSettings&) = delete;

  TplxContinuousHighlightKind Kind() const { return FKind; }
  double MinValue() const { return FMinValue; }
  double MaxValue() const { return FMaxValue; }
  double MidValue() const { return FMidValue; }
  TplxContinuousHighlightValue MinValueType() const { return FMinValueType; }
  TplxContinuousHighlightValue MaxValueType() const { return FMaxValueType; }
  TplxContinuousHighlightValue MidValueType() const { return FMidValueType; }
  plat::gfx::Color MinValueColor() const { return FMinValueColor; }
  plat::gfx::Color MaxValueColor() const { return FMaxValueColor; }
  plat::gfx::Color MidValueColor() const { return FMidValueColor; }
  bool ShowCellValue() const { return FShowCellValue; }
  bool GradientDraw() const { return FGradientDraw; }
  plat::gfx::Color FrameColor() const { return FFrameColor; }
  std::int32_t IconSet() const { return FIconSet; }
  std::int32_t ImageCount() const { return static_cast<std::int32_t>(FIcons.size()); }

  // Each stores the value and reports a change only when it differs.
  void SetKind(TplxContinuousHighlightKind Value);
  void SetMinValue(double Value);
  void SetMaxValue(double Value);
  void SetMidValue(double Value);
  void SetMinValueType(TplxContinuousHighlightValue Value);
  void SetMaxValueType(TplxContinuousHighlightValue Value);
  void SetMidValueType(TplxContinuousHighlightValue Value);
  void SetMinValueColor(plat::gfx::Color Value);
  void SetMaxValueColor(plat::gfx::Color Value);
  void SetMidValueColor(plat::gfx::Color Value);
  void SetShowCellValue(bool Value);
  void SetGradientDraw(bool Value);
  void SetFrameColor(plat::gfx::Color Value);
  // A different registered set replaces the icon rules by the set's
  // defaults: icon i of n at i * (100 div n) percent of the row's range,
  // greater or equal. A number outside the registry raises the list-index
  // error.
  void SetIconSet(std::int32_t Value);

  // The icon rules by icon (0 = lowest values). An icon outside
  // 0..ImageCount-1 raises "List index out of bounds (%d)".
  std::int32_t ImageIndex(std::int32_t AIcon) const { return Icon(AIcon).ImageIndex; }
  double ImageValue(std::int32_t AIcon) const { return Icon(AIcon).Value; }
  TplxContinuousHighlightValue ImageValueType(std::int32_t AIcon) const {
    return Icon(AIcon).ValueType;
  }
  bool ImageValueGE(std::int32_t AIcon) const { return Icon(AIcon).GreaterEqual; }
  void SetImageIndex(std::int32_t AIcon, std::int32_t Value);
  void SetImageValue(std::int32_t AIcon, double Value);
  void SetImageValueType(std::int32_t AIcon, TplxContinuousHighlightValue Value);
  void SetImageValueGE(std::int32_t AIcon, bool Value);
  // The editor's line for an icon: "otherwise" for the last one, else the
  // condition up to the next icon's threshold.
  std::string ImageInfo(std::int32_t AIcon) const;

  // Bars and icons are drawn by the rule; scales lend a fill colour.
  bool CustomDrawn() const { return FKind == chkBarChart || FKind == chkIconSet; }
  bool HideValue() const { return !FShowCellValue; }
  // Every cell with a value (neither Empty nor Null) takes part.
  static bool AcceptValue(const plat::Variant& AValue) { return !AValue.IsEmptyOrNull(); }
  // The kind's name, and the rule's name in the editor.
  std::string KindCaption() const;
  static std::string EditorCaption();

  // Where each bound of a cell comes from. The middle bound takes its
  // stored value for the two min/max types; an icon's threshold is the
  // group's maximum for them.
  TplxContinuousBound MinBound() const { return Bound(FMinValueType, FMinValue, false); }
  TplxContinuousBound MaxBound() const { return Bound(FMaxValueType, FMaxValue, true); }
  TplxContinuousBound MidBound() const;
  TplxContinuousBound IconBound(std::int32_t AIcon) const;

  // The fill colour of the scale kinds for value v between the bounds:
  // the maximum colour from the upper bound on (tested first), the minimum
  // colour down from the lower one, the middle colour at the middle bound,
  // else channels blended with halves rounded to even. AMid is asked only
  // for a three-colour scale with v strictly between the bounds. clNone
  // for the other kinds.
  plat::gfx::Color ScaleColor(double v, double AMin, double AMax,
                              const std::function<double()>& AMid) const;

  // The bar for value v in rectangle R: from R's left edge a tenth of the
  // width plus the rest in proportion to v between the bounds (rounded
  // halves to even), full height.
  static plat::gfx::Rect DataBarRect(const plat::gfx::Rect& R, double v, double AMin, double AMax);
  // The same bar as a share of the cell's width (0.1 to 1).
  static double DataBarShare(double v, double AMin, double AMax);
  // Draws it: a one-pixel frame in FrameColor unless clNone, inside it a
  // gradient from MinValueColor to its lightest shade, or a solid fill.
  // The canvas brush is left as it was.
  void DrawDataBar(plat::gfx::Canvas& ACanvas, const plat::gfx::Rect& R, double v, double AMin,
                   double AMax) const;
  // MinValueColor with the same hue and saturation at full luminance.
  plat::gfx::Color BarEndColor() const;

  // The icon for value v: the highest icon above 0 whose rule v meets
  // against AThreshold (icon), else icon 0. Thresholds are asked for from
  // the top icon down, until one matches.
  std::int32_t ChooseIcon(double v, const std::function<double(std::int32_t)>& AThreshold) const;
  // Draws icon AIcon's image at R's left edge, centred vertically, at its
  // size at zoom 100 and scaled by the zoom (percent) otherwise, and moves
  // R's left edge past it so that the cell's text follows the icon.
  // Nothing without the image list.
  void DrawIcon(plat::gfx::Canvas& ACanvas, std::int32_t AScale, plat::gfx::Rect& R,
                std::int32_t AIcon) const;
  // After drawing into a cell: the cell's own image and text stay only with
  // ShowCellValue.
  void LimitCellDrawing(bool& CanDrawImage, bool& CanDrawText) const {
    CanDrawImage = CanDrawImage && FShowCellValue;
    CanDrawText = CanDrawText && FShowCellValue;
  }

  // The editor's picture of the rule in R.
  void DrawPreview(plat::gfx::Canvas& ACanvas, const plat::gfx::Rect& R) const;
  // The icons of a registered set side by side, from 5 pixels right of
  // R's left edge.
  static void DrawIconSet(plat::gfx::Canvas& ACanvas, const plat::gfx::Rect& R,
                          std::int32_t AIconSet);

  // Copies every setting and icon rule from Source, reporting nothing.
  void AssignSettings(const TplxContinuousHighlightSettings& Source);

  // The rule element's own attributes ("Kind" ... "ShowCellValue") and its
  // "ICONSET" child with one "ICON" per icon.
  void SaveSettingsToXML(TplxXMLItem* Item) const;
  // Reads them back through the setters. An absent or unknown enumeration
  // name keeps the current value; an icon without a child of its own, or
  // whose child is not named exactly "ICON", keeps its rule.
  void LoadSettingsFromXML(const TplxXMLItem* Item);

  // Fired after each setter that changed something.
  std::function<void()> OnSettingsChange;

 private:
  static TplxContinuousBound Bound(TplxContinuousHighlightValue AType, double AValue, bool AMax);
  const TplxIconRule& Icon(std::int32_t AIcon) const;
  TplxIconRule& Icon(std::int32_t AIcon);
  void InternalSetIconSet(std::int32_t Value);
  // The bar's frame (unless clNone) and its gradient or solid fill.
  void PaintBar(plat::gfx::Canvas& ACanvas, plat::gfx::Rect Bar) const;
  void Changed();
  template <typename T>
  void Store(T& Field, T Value);

  TplxContinuousHighlightKind FKind = chkTwoColorScale;
  double FMidValue = 50;
  double FMaxValue = 0;
  double FMinValue = 0;
  TplxContinuousHighlightValue FMinValueType = chvBoundByRow;
  TplxContinuousHighlightValue FMaxValueType = chvBoundByRow;
  TplxContinuousHighlightValue FMidValueType = chvPercentileByRow;
  plat::gfx::Color FMidValueColor = plat::gfx::clYellow;
  plat::gfx::Color FMinValueColor = plat::gfx::clRed;
  plat::gfx::Color FMaxValueColor = plat::gfx::clGreen;
  bool FShowCellValue = true;
  bool FGradientDraw = true;
  plat::gfx::Color FFrameColor = plat::gfx::clRed;
  std::int32_t FIconSet = 0;
  std::vector<TplxIconRule> FIcons;
};

// The continuous rule of a highlight collection. Its style's fill colour is
// the scale's output for the cell last asked about, so colouring cells
// reports no change; every change of a setting does. A bound the collection
// cannot give (NaN) leaves the cell as the rule found it: no fill colour, no
// bar, no icon.
class TplxContinuousHighlight : public TplxGraphicHighlight,
                                public TplxContinuousHighlightSettings {
 public:
  static const TplxHighlightClass ClassInfo;

  explicit TplxContinuousHighlight(TplxCustomHighlights* ACollection);

  TplxCustomHighlightClass ClassType() const override { return &ClassInfo; }
  std::string GetCaptionForEditor() const override { return EditorCaption(); }
  bool CustomDrawn() const override { return TplxContinuousHighlightSettings::CustomDrawn(); }
  bool HideValue() const override { return TplxContinuousHighlightSettings::HideValue(); }
  std::string AsString() const override { return KindCaption(); }
  bool AcceptValue(const plat::Variant& AValue) const override {
    return TplxContinuousHighlightSettings::AcceptValue(AValue);
  }

  // The bounds and the value of a cell, through the collection.
  double GetMinValue(const TplxMeasureCell& ACell) { return Resolve(MinBound(), ACell); }
  double GetMaxValue(const TplxMeasureCell& ACell) { return Resolve(MaxBound(), ACell); }
  double GetMidValue(const TplxMeasureCell& ACell) { return Resolve(MidBound(), ACell); }
  double GetValue(const TplxMeasureCell& ACell) const;
  // The icon images; none when they cannot be had.
  static const plat::gfx::ImageList* ImageList();

  // For the scale kinds the style with the cell's scale colour as fill.
  TplxCustomThemeStyle* GetStyleFor(const TplxMeasureCell& ACell) override;
  // The bar or the icon, then the cell's own image and text only with
  // ShowCellValue.
  void DrawValue(plat::gfx::Canvas& ACanvas, std::int32_t AScale, plat::gfx::Rect& R,
                 const TplxMeasureCell& ACell, bool& CanDrawImage, bool& CanDrawText) override;
  // The bar or the icon's image, told.
  TplxHighlightMark MarkFor(const TplxMeasureCell& ACell) override;
  void DrawExample(plat::gfx::Canvas& ACanvas, const plat::gfx::Rect& R) override {
    DrawPreview(ACanvas, R);
  }

  // The common part of the rule element, then the settings.
  void SaveToXML(TplxXMLItem* Item) const override;
  void LoadFromXML(const TplxXMLItem* Item) override;
  // The settings first, when Dest is a continuous rule.
  void AssignTo(TplxCustomHighlight& Dest) const override;

 protected:
  // The style is the scale's output: its changes are none of the rule's.
  void DoStyleChange() override {}

 private:
  double Resolve(const TplxContinuousBound& ABound, const TplxMeasureCell& ACell);
  // The icon of an icon set for the cell; -1 when a threshold is not at hand.
  std::int32_t IconFor(const TplxMeasureCell& ACell);
};
