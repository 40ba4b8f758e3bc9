#pragma once
// How a cell looks: fill colour, an optional gradient (second colour and
// direction), text colour and font. Highlight rules carry one and drawing
// code lays it over a cell's own style; numbered style sets of the grid own
// theirs. Colours are colour numbers, clNone meaning "not set", which
// merging skips. The layout document stores a style as a "STYLE" element
// with a "FONT" child.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/cube/base/types.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"

class TplxXMLItem;

class TplxCustomThemeStyles;

class TplxCustomThemeStyle {
 public:
  // No colour set, no gradient, the default font. With an owner the style
  // tells the set of every change.
  explicit TplxCustomThemeStyle(TplxCustomThemeStyles* AOwner = nullptr);
  virtual ~TplxCustomThemeStyle() = default;
  TplxCustomThemeStyle(const TplxCustomThemeStyle&) = delete;
  TplxCustomThemeStyle& operator=(const TplxCustomThemeStyle&) = delete;

  plat::gfx::Color FillColor() const { return FFillColor; }
  plat::gfx::Color GradientColor() const { return FGradientColor; }
  plat::gfx::Color TextColor() const { return FTextColor; }
  TplxThemeGradientDirection GradientDirection() const { return FGradientDirection; }
  // Changing the font in place raises no change; SetFont does.
  plat::gfx::Font& Font() { return FFont; }
  const plat::gfx::Font& Font() const { return FFont; }
  std::int32_t Index() const { return FIndex; }
  TplxCustomThemeStyles* Owner() const { return FOwner; }

  // Each stores the value and runs Change only when it differs.
  virtual void SetFillColor(plat::gfx::Color Value);
  virtual void SetGradientColor(plat::gfx::Color Value);
  void SetTextColor(plat::gfx::Color Value);
  void SetGradientDirection(TplxThemeGradientDirection Value);
  // Takes every attribute of Value unless SameFont; then the owner set no
  // longer follows its component's font.
  virtual void SetFont(const plat::gfx::Font& Value);

  // Tells the owner set, then fires OnChange.
  virtual void Change();

  // Name, size, style set, height, pitch and character set; not the colour.
  bool SameFont(const plat::gfx::Font& AFont) const;
  // Same colours, direction and SameFont.
  virtual bool SameStyle(const TplxCustomThemeStyle& AStyle) const;

  // Copies colours, direction and the whole font into Dest, then runs
  // Dest's Change once.
  virtual void AssignTo(TplxCustomThemeStyle& Dest) const;
  void Assign(const TplxCustomThemeStyle& Source) { Source.AssignTo(*this); }

  // Lays AStyle over this one: its colours other than clNone and its
  // direction other than tgdNone replace these, its font styles are added
  // (name, size and colour stay). One Change when anything differed.
  virtual void MergeWith(const TplxCustomThemeStyle& AStyle);

  // Names Item "STYLE", writes the colours and direction and appends the
  // "FONT" child.
  virtual void SaveToXML(TplxXMLItem* Item) const;
  // Only from an element named exactly "STYLE". Colours and direction go
  // through the setters; the font is set directly from the "FONT" child
  // (absent: read as empty), so its size, read after its height, decides.
  virtual void LoadFromXML(const TplxXMLItem* Item);

  // The looks a style set installs on its own styles, without Change; with
  // ResetFont the font becomes the set's component font when it has one.
  void Update(plat::gfx::Color AFillColor, plat::gfx::Color AGradientColor,
              plat::gfx::Color AFontColor, TplxThemeGradientDirection AGradientDirection,
              bool ResetFont);

  // Fills ARect with the gradient when a direction is set, else with the
  // fill colour; the canvas brush is left as it was.
  void DrawBackground(plat::gfx::Canvas& ACanvas, const plat::gfx::Rect& ARect) const;

  std::function<void(TplxCustomThemeStyle* Sender)> OnChange;

 private:
  friend class TplxCustomThemeStyles;

  TplxCustomThemeStyles* FOwner;
  TplxThemeGradientDirection FGradientDirection = tgdNone;
  std::int32_t FIndex = -1;
  plat::gfx::Font FFont;
  plat::gfx::Color FFillColor = plat::gfx::clNone;
  plat::gfx::Color FGradientColor = plat::gfx::clNone;
  plat::gfx::Color FTextColor = plat::gfx::clNone;
};

// A numbered set of styles that owns them and hears of every change, such
// as the looks of a grid's zones. The set may follow the font of the
// component it belongs to until one of its styles gets a font of its own.
class TplxCustomThemeStyles {
 public:
  // AComponentFont is the owning component's font (kept by the caller), or
  // none.
  explicit TplxCustomThemeStyles(const plat::gfx::Font* AComponentFont = nullptr)
      : FComponentFont(AComponentFont) {}
  virtual ~TplxCustomThemeStyles() = default;
  TplxCustomThemeStyles(const TplxCustomThemeStyles&) = delete;
  TplxCustomThemeStyles& operator=(const TplxCustomThemeStyles&) = delete;

  // A new style numbered by its position.
  TplxCustomThemeStyle* Add();
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // A bad index raises the list-index error.
  TplxCustomThemeStyle* Items(std::int32_t Index) const;

  const plat::gfx::Font* ComponentFont() const { return FComponentFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value) { FParentFont = Value; }

  // Called by a style after each change; fires OnChange.
  virtual void ChangeStyle(TplxCustomThemeStyle* AStyle);

  std::function<void(TplxCustomThemeStyles* Sender, TplxCustomThemeStyle* AStyle)> OnChange;

 private:
  const plat::gfx::Font* FComponentFont;
  bool FParentFont = true;
  std::vector<std::unique_ptr<TplxCustomThemeStyle>> FItems;
};
