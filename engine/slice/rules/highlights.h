#pragma once
// The highlight rules of one measure: the conditional formatting of its data
// cells. Whoever draws or exports a cell asks each rule, in collection order,
// whether it applies; an applying rule lends the cell a style or draws into
// the cell itself. The collection also answers the rules' questions about a
// cell's group: its value, the minimum or maximum of its siblings, a
// percentage between them or a percentile.
//
// The measure owns the collection; the collection owns its rules, each rule
// its style and condition. Every change of a rule reaches the collection's
// OnChange (the measure's change) unless an update bracket of the rule or of
// the collection is open; it is then reported once when the bracket closes.
// The layout document stores the rules as the measure's "HIGHLIGHTS" child,
// one element per rule named by its registered class name.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/color.h"
#include "platform/rtl/variant.h"

class TplxCustomHighlight;
class TplxCustomHighlights;
class TplxCustomThemeStyle;
class TplxMeasureField;
class TplxXMLItem;
struct TplxMeasureCellHighlights;
struct TplxMeasureCell;

using TplxHighlightApplyTo = plxSet<TplxHighlightApplyToEnum>;

// A rule class as the registry and the layout document know it: its name and
// how to make a rule of it in a collection.
struct TplxHighlightClass {
  const char* ClassName;
  std::unique_ptr<TplxCustomHighlight> (*Create)(TplxCustomHighlights* ACollection);
};
using TplxCustomHighlightClass = const TplxHighlightClass*;

// The Create of a rule class T.
template <class T>
std::unique_ptr<TplxCustomHighlight> plxMakeHighlight(TplxCustomHighlights* ACollection) {
  return std::make_unique<T>(ACollection);
}

// One range of the older binary layout.
struct TplxLoadedRange {
  double Low = 0;
  double High = 0;
  plat::gfx::Color TextColor = plat::gfx::clNone;
  plat::gfx::Color FillColor = plat::gfx::clNone;
};

// What a drawing rule puts into a cell told instead of drawn, for the
// consumers that describe a cell in markup rather than paint it: a data bar
// from the cell's left edge across a share of its width, or an image of the
// continuous rules' image list at its left edge with the cell's text after
// it. The same as DrawValue draws.
struct TplxHighlightMark {
  enum TKind : std::uint8_t { hmkNone, hmkBar, hmkImage };
  TKind Kind = hmkNone;
  // Bar: the share of the cell's width, 0 to 1.
  double Share = 0;
  // Bar: its solid fill, or the start of its gradient, which ends in
  // EndColor (clNone for a solid bar); its one-pixel frame unless clNone.
  plat::gfx::Color Color = plat::gfx::clNone;
  plat::gfx::Color EndColor = plat::gfx::clNone;
  plat::gfx::Color FrameColor = plat::gfx::clNone;
  // Image: its index in the image list.
  std::int32_t ImageIndex = -1;
};

// One rule: the kinds of cells it applies to and the change protocol. The
// base applies to no value and draws nothing.
class TplxCustomHighlight {
 public:
  static const TplxHighlightClass ClassInfo;

  // A rule of ACollection (none for a rule of its own), for ordinary cells.
  explicit TplxCustomHighlight(TplxCustomHighlights* ACollection);
  virtual ~TplxCustomHighlight() = default;
  TplxCustomHighlight(const TplxCustomHighlight&) = delete;
  TplxCustomHighlight& operator=(const TplxCustomHighlight&) = delete;

  virtual TplxCustomHighlightClass ClassType() const { return &ClassInfo; }
  const char* ClassName() const { return ClassType()->ClassName; }
  TplxCustomHighlights* Collection() const { return FCollection; }
  // The position in the collection; -1 without one.
  std::int32_t Index() const;

  TplxHighlightApplyTo ApplyTo() const { return FApplyTo; }
  void SetApplyTo(TplxHighlightApplyTo Value);

  // Changes inside a bracket are reported once, when the outermost closes.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // The rule kind's name in the editor.
  virtual std::string GetCaptionForEditor() const;
  // The rule draws into the cell instead of lending a style.
  virtual bool CustomDrawn() const { return false; }
  // The cell's own text is to be left out.
  virtual bool HideValue() const { return false; }
  // A one-line description of the rule.
  virtual std::string AsString() const { return {}; }
  // Whether the rule applies to a cell holding AValue.
  virtual bool AcceptValue(const plat::Variant& AValue) const;
  // The kind of ACell (grand total, total, ordinary cell) is in ApplyTo and
  // AcceptValue takes its value.
  bool AppliesTo(const TplxMeasureCell& ACell) const;

  // Names Item after the class and writes "ApplyTo".
  virtual void SaveToXML(TplxXMLItem* Item) const;
  virtual void LoadFromXML(const TplxXMLItem* Item);
  // The two older forms of a range rule; nothing here.
  virtual void LoadRange(const TplxLoadedRange& ARange);
  virtual void LoadRangeXML(const TplxXMLItem* Item);

  // Copies what both rules have into Dest, then Dest reports a change.
  virtual void AssignTo(TplxCustomHighlight& Dest) const;
  void Assign(const TplxCustomHighlight& Source) { Source.AssignTo(*this); }

  // Fired after every change outside an update bracket (editors listen).
  std::function<void(TplxCustomHighlight* Sender)> OnChange;

 protected:
  // Reports a change to the collection and to OnChange, unless a bracket is
  // open.
  void DoChange();

 private:
  friend class TplxCustomHighlights;

  TplxCustomHighlights* FCollection;
  TplxHighlightApplyTo FApplyTo{hatCells};
  std::int32_t FUpdateCount = 0;
};

// A rule with a style of its own (fill, gradient, text colour, font), which it
// lends to the cells it applies to or uses when it draws.
class TplxGraphicHighlight : public TplxCustomHighlight {
 public:
  static const TplxHighlightClass ClassInfo;

  explicit TplxGraphicHighlight(TplxCustomHighlights* ACollection);
  ~TplxGraphicHighlight() override;

  TplxCustomHighlightClass ClassType() const override { return &ClassInfo; }
  TplxCustomThemeStyle* Style() const { return FStyle.get(); }
  // Assigns Value into the own style.
  void SetStyle(const TplxCustomThemeStyle& Value);

  // The style to lay over ACell's style: the own one. A rule may recolour it
  // for each cell, so a consumer merges it before it asks for the next cell.
  virtual TplxCustomThemeStyle* GetStyleFor(const TplxMeasureCell& ACell);
  // Draws into ACell's rectangle R, which a rule may narrow by moving its left
  // edge; clears CanDrawImage / CanDrawText when the cell's own image or text
  // must not follow. Nothing here.
  virtual void DrawValue(plat::gfx::Canvas& ACanvas, std::int32_t AScale, plat::gfx::Rect& R,
                         const TplxMeasureCell& ACell, bool& CanDrawImage, bool& CanDrawText);
  // What DrawValue draws into ACell, told. Nothing here.
  virtual TplxHighlightMark MarkFor(const TplxMeasureCell& ACell);
  // The editor's picture of the rule: the style's background (the window
  // colour when it sets none) with a centred example text in its font.
  virtual void DrawExample(plat::gfx::Canvas& ACanvas, const plat::gfx::Rect& R);

  // Adds the "STYLE" child.
  void SaveToXML(TplxXMLItem* Item) const override;
  // Reads the "STYLE" child (an absent one as empty: all colours 0).
  void LoadFromXML(const TplxXMLItem* Item) override;
  // The style first, when Dest has one.
  void AssignTo(TplxCustomHighlight& Dest) const override;

 protected:
  // A change of the style; a change of the rule here.
  virtual void DoStyleChange();

 private:
  std::unique_ptr<TplxCustomThemeStyle> FStyle;
};

// The rules of one measure, in the order they are applied.
class TplxCustomHighlights {
 public:
  using TNotifyEvent = std::function<void(TplxCustomHighlights* Sender)>;

  // An empty collection of AMeasure (none for a free-standing one, which
  // knows no groups).
  explicit TplxCustomHighlights(TplxMeasureField* AMeasure) : FMeasure(AMeasure) {}
  virtual ~TplxCustomHighlights();
  TplxCustomHighlights(const TplxCustomHighlights&) = delete;
  TplxCustomHighlights& operator=(const TplxCustomHighlights&) = delete;

  TplxMeasureField* Measure() const { return FMeasure; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // A bad index raises the list-index error.
  TplxCustomHighlight* GetItem(std::int32_t Index) const;
  TplxCustomHighlight* Items(std::int32_t Index) const { return GetItem(Index); }
  std::int32_t IndexOf(const TplxCustomHighlight* AItem) const;

  // A new rule of AHighlightClass at the end.
  TplxCustomHighlight* Add(TplxCustomHighlightClass AHighlightClass);
  // A new rule of the registered class of that name (exact case); a name
  // that is not registered raises an error and adds nothing.
  TplxCustomHighlight* AddByName(const std::string& AClassName);
  // A bad index raises the list-index error.
  void Delete(std::int32_t Index);
  void Clear();
  // The rules of ASource (copies of the same classes) in place of these; one
  // change.
  virtual void Assign(const TplxCustomHighlights& ASource);

  // Changes inside a bracket are reported once, when the outermost closes.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  // Reports a change of AItem (none: of the collection) to OnChange.
  virtual void Update(TplxCustomHighlight* AItem);
  void SetOnChange(TNotifyEvent AValue) { FOnChange = std::move(AValue); }

  // Names the element "HIGHLIGHTS"; one child per rule.
  void SaveToXML(TplxXMLItem& AItem) const;
  // Replaces the rules by those of a "HIGHLIGHTS" element (name in any case);
  // children that name no registered class are skipped. When a rule cannot
  // be read the error propagates and the rules stay as they were.
  void LoadFromXML(const TplxXMLItem& AItem);
  // Appends one range rule per child of an older "ranges" element.
  void LoadRangeXML(const TplxXMLItem& AItem);

  // ---- the group of a cell, for the bounds of the rules. "By row" is the
  // cells of ACell's row whose X nodes share a parent, "by column" those of
  // its column whose Y nodes share a parent; a cell with no parent in that
  // direction is its own group. NaN when the group's numbers are not at hand
  // (no measure, no cell matrix, or no number among the group): a rule then has
  // no bound for the cell.
  // The cell's value; Empty, Null and texts of the older kinds count as 0.
  virtual double RequestValue(const TplxMeasureCell& ACell) const;
  // The maximum (AMax) or minimum of the group.
  virtual double RequestMinMax(const TplxMeasureCell& ACell, bool AMax, bool ByCol);
  // Minimum + APercent % of the group's range.
  virtual double RequestPercent(const TplxMeasureCell& ACell, double APercent, bool ByCol);
  // The group's APercentile-th percentile (0 to 100).
  virtual double RequestPercentile(const TplxMeasureCell& ACell, double APercentile, bool ByCol);

 protected:
  // A rule was added or removed, or the bracket closed.
  void Changed();

 private:
  friend class TplxCustomHighlight;

  // The extremes record of ACell's parent in the group's direction. False
  // when ACell has no parent there (its own value is the answer); true with
  // a null record when the numbers are not at hand.
  bool GroupOf(const TplxMeasureCell& ACell, bool ByCol, const TplxMeasureCellHighlights*& ARecord,
               bool& AlongBase);
  TplxCustomHighlight* Append(std::unique_ptr<TplxCustomHighlight> AItem);

  TplxMeasureField* FMeasure;
  TNotifyEvent FOnChange;
  std::vector<std::unique_ptr<TplxCustomHighlight>> FItems;
  std::int32_t FUpdateCount = 0;
};

// What the rules of a cell's measure do to the cell, as the grid and the
// reports apply them: each rule that applies to ACell and lends a style, in
// collection order, lays its style over AStyle (so a later rule wins where it
// sets something); the rules that apply and draw are returned in order.
std::vector<TplxGraphicHighlight*> plxApplyHighlights(TplxCustomHighlights& AHighlights,
                                                      const TplxMeasureCell& ACell,
                                                      TplxCustomThemeStyle& AStyle);
// Lets the drawing rules draw into R (the cell's rectangle inside its
// frame), unless the cell holds no value; CanDrawImage and CanDrawText,
// which start true, then say whether the cell's own image and text follow
// in what is left of R.
void plxDrawHighlights(std::span<TplxGraphicHighlight* const> ARules, plat::gfx::Canvas& ACanvas,
                       std::int32_t AScale, plat::gfx::Rect& R, const TplxMeasureCell& ACell,
                       bool& CanDrawImage, bool& CanDrawText);
// The same told for markup: what each drawing rule puts into the cell, in
// order (nothing when the cell holds no value). The cell's own text follows
// unless a rule hides it (HideValue).
std::vector<TplxHighlightMark> plxHighlightMarks(std::span<TplxGraphicHighlight* const> ARules,
                                                 const TplxMeasureCell& ACell);
