/*
 * Runs the conditional formatting of one measure's cells. plxApplyHighlights asks each graphic
 * rule whether it takes a cell, merges the styles of those that lend one and returns those that
 * draw, which then go to plxDrawHighlights or plxHighlightMarks. A change travels from a style
 * through DoStyleChange and DoChange to the collection's Update; separate bracket counts in the
 * rule and in the collection can hold it back. For bounds, GroupOf finds the cell's sibling group
 * in the measures container, which is made to calculate extremes and percentiles on demand; NaN
 * means there is no bound.
 */
#include "engine/slice/rules/highlights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/cells/measure_cell.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/highlight_registry.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/variant_math.h"
#include "platform/rtl/error.h"
#include "platform/rtl/text.h"

using plat::gfx::Canvas;
using plat::gfx::Rect;

namespace {

// NaN carries through arithmetic, so a bound computed from a missing one is missing too.
constexpr double kNoBound = std::numeric_limits<double>::quiet_NaN();
// One bit per kind, all set: an enum of three kinds would give (1 << 3) - 1 = 7.
constexpr std::uint64_t kApplyToBits = (1u << EnumCount<TplxHighlightApplyToEnum>()) - 1;

[[noreturn]] void IndexError(std::int32_t AIndex) {
  plat::RaiseListIndexError(AIndex);
}

// The grand total is tested first, so a cell with both flags set counts as the grand total and not
// as a total.
TplxHighlightApplyToEnum KindOf(const TplxMeasureCell& ACell) {
  if (ACell.IsGrandTotal) return hatGrandTotal;
  return ACell.IsTotal ? hatTotals : hatCells;
}

}  // namespace

// ---------------------------------------------------------------- TplxCustomHighlight

const TplxHighlightClass TplxCustomHighlight::ClassInfo{"TplxCustomHighlight",
                                                        &plxMakeHighlight<TplxCustomHighlight>};

TplxCustomHighlight::TplxCustomHighlight(TplxCustomHighlights* ACollection)
    : FCollection(ACollection) {}

std::int32_t TplxCustomHighlight::Index() const {
  return FCollection != nullptr ? FCollection->IndexOf(this) : -1;
}

void TplxCustomHighlight::SetApplyTo(TplxHighlightApplyTo Value) {
  if (Value == FApplyTo) return;
  FApplyTo = Value;
  DoChange();
}

void TplxCustomHighlight::EndUpdate() {
  if (FUpdateCount <= 0) return;  // unmatched close
  // The closing bracket reports even when nothing was changed inside it.
  if (--FUpdateCount == 0) DoChange();
}

void TplxCustomHighlight::DoChange() {
  if (FUpdateCount != 0) return;
  // An open bracket of the collection holds back only this call, and its own close reports
  // instead; the rule's OnChange below still fires.
  if (FCollection != nullptr && FCollection->FUpdateCount == 0) FCollection->Update(this);
  if (OnChange) OnChange(this);
}

std::string TplxCustomHighlight::GetCaptionForEditor() const {
  return "<none>";
}

// Taking no value makes AppliesTo false for every cell until a derived class overrides this.
bool TplxCustomHighlight::AcceptValue(const plat::Variant&) const {
  return false;
}

bool TplxCustomHighlight::AppliesTo(const TplxMeasureCell& ACell) const {
  return FApplyTo.Contains(KindOf(ACell)) && AcceptValue(ACell.Value);
}

void TplxCustomHighlight::SaveToXML(TplxXMLItem* Item) const {
  Item->SetName(ClassName());
  Item->SetIntProp("ApplyTo", static_cast<std::int32_t>(FApplyTo.Bits()));
}

void TplxCustomHighlight::LoadFromXML(const TplxXMLItem* Item) {
  // Bits for kinds this program does not know are dropped.
  SetApplyTo(TplxHighlightApplyTo::FromBits(static_cast<std::uint32_t>(Item->IntProp("ApplyTo")) &
                                            kApplyToBits));
}

void TplxCustomHighlight::LoadRange(const TplxLoadedRange&) {}

void TplxCustomHighlight::LoadRangeXML(const TplxXMLItem*) {}

// The field is set directly, not through SetApplyTo, so Dest reports a change even when the kinds
// were equal already.
void TplxCustomHighlight::AssignTo(TplxCustomHighlight& Dest) const {
  Dest.FApplyTo = FApplyTo;
  Dest.DoChange();
}

// ---------------------------------------------------------------- TplxGraphicHighlight

const TplxHighlightClass TplxGraphicHighlight::ClassInfo{"TplxGraphicHighlight",
                                                         &plxMakeHighlight<TplxGraphicHighlight>};

TplxGraphicHighlight::TplxGraphicHighlight(TplxCustomHighlights* ACollection)
    : TplxCustomHighlight(ACollection), FStyle(std::make_unique<TplxCustomThemeStyle>()) {
  // The event captures this, which stays valid because a rule can be neither copied nor moved. It
  // goes through the virtual DoStyleChange, so a derived rule can react to its style in its own
  // way.
  FStyle->OnChange = [this](TplxCustomThemeStyle*) { DoStyleChange(); };
}

TplxGraphicHighlight::~TplxGraphicHighlight() {
  // The style outlives nothing of the rule that its event could reach.
  FStyle->OnChange = nullptr;
}

void TplxGraphicHighlight::SetStyle(const TplxCustomThemeStyle& Value) {
  FStyle->Assign(Value);
}

void TplxGraphicHighlight::DoStyleChange() {
  DoChange();
}

TplxCustomThemeStyle* TplxGraphicHighlight::GetStyleFor(const TplxMeasureCell&) {
  return FStyle.get();
}

void TplxGraphicHighlight::DrawValue(Canvas&, std::int32_t, Rect&, const TplxMeasureCell&, bool&,
                                     bool&) {}

TplxHighlightMark TplxGraphicHighlight::MarkFor(const TplxMeasureCell&) {
  return {};
}

void TplxGraphicHighlight::DrawExample(Canvas& ACanvas, const Rect& R) {
  // The style paints the background only if it has a gradient or a fill; otherwise the window
  // colour covers what was there before.
  if (FStyle->GradientDirection() != tgdNone || FStyle->FillColor() != plat::gfx::clNone) {
    FStyle->DrawBackground(ACanvas, R);
  } else {
    const plat::gfx::Color Saved = ACanvas.GetBrush().color;
    ACanvas.GetBrush().color = plat::gfx::clWindow;
    ACanvas.FillRect(R);
    ACanvas.GetBrush().color = Saved;
  }
  const std::string Text = plxResources().Get("sExample");
  const plat::gfx::Font SavedFont = ACanvas.GetFont();
  const plat::gfx::BrushStyle SavedStyle = ACanvas.GetBrush().style;
  // With a clear brush the text is drawn without a filled box behind it, so the background just
  // painted shows through.
  ACanvas.GetBrush().style = plat::gfx::BrushStyle::Clear;
  ACanvas.GetFont() = FStyle->Font();
  // A style that sets no text colour shows the text in its font's colour.
  if (FStyle->TextColor() != plat::gfx::clNone) ACanvas.GetFont().SetColor(FStyle->TextColor());
  // The text is measured only after the style's font is set, since its size depends on that font.
  // In a rectangle from 10 to 110, a text 40 wide starts at (10 + 110 - 40) / 2 = 40.
  const int Left = (R.Left + R.Right - ACanvas.TextWidth(Text)) / 2;
  const int Top = (R.Top + R.Bottom - ACanvas.TextHeight(Text)) / 2;
  ACanvas.TextOut(Left, Top, Text);
  ACanvas.GetBrush().style = SavedStyle;
  // The canvas belongs to the caller, so its font and brush go back to what they were.
  ACanvas.GetFont() = SavedFont;
}

void TplxGraphicHighlight::SaveToXML(TplxXMLItem* Item) const {
  TplxCustomHighlight::SaveToXML(Item);
  FStyle->SaveToXML(Item->Add());
}

void TplxGraphicHighlight::LoadFromXML(const TplxXMLItem* Item) {
  TplxCustomHighlight::LoadFromXML(Item);
  // An absent child reads as an empty one; the document is left as it is.
  TplxXMLItem Empty;
  Empty.SetName("STYLE");
  const std::int32_t At = Item->Find("STYLE");
  FStyle->LoadFromXML(At >= 0 ? Item->Items(At) : &Empty);
}

void TplxGraphicHighlight::AssignTo(TplxCustomHighlight& Dest) const {
  // A Dest without a style takes only the kinds of cells. The base call comes last because it ends
  // in Dest's change report, and by then the style has been copied as well.
  if (auto* D = dynamic_cast<TplxGraphicHighlight*>(&Dest)) D->FStyle->Assign(*FStyle);
  TplxCustomHighlight::AssignTo(Dest);
}

// ---------------------------------------------------------------- TplxCustomHighlights

TplxCustomHighlights::~TplxCustomHighlights() {
  // No change is reported for rules that go with their collection.
  FOnChange = nullptr;
  // The raised count makes DoChange of a rule skip the collection while the rules are being
  // destroyed.
  FUpdateCount = 1;
  FItems.clear();
}

TplxCustomHighlight* TplxCustomHighlights::GetItem(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

// Compares addresses, so an equal rule of another collection is not found.
std::int32_t TplxCustomHighlights::IndexOf(const TplxCustomHighlight* AItem) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == AItem) return static_cast<std::int32_t>(i);
  return -1;
}

TplxCustomHighlight* TplxCustomHighlights::Append(std::unique_ptr<TplxCustomHighlight> AItem) {
  FItems.push_back(std::move(AItem));
  // Outside a bracket the listener runs here, before the caller has set anything on the new rule;
  // whoever adds and then fills in a rule should open a bracket first, as Assign does.
  Changed();
  return FItems.back().get();
}

TplxCustomHighlight* TplxCustomHighlights::Add(TplxCustomHighlightClass AHighlightClass) {
  return Append(AHighlightClass->Create(this));
}

TplxCustomHighlight* TplxCustomHighlights::AddByName(const std::string& AClassName) {
  const TplxCustomHighlightClass Class = plxRegisteredHighlights().FindHighlightClass(AClassName);
  if (Class == nullptr)
    RaiseplError(explError, {"highlight class \"" + AClassName + "\" is not registered"});
  return Add(Class);
}

void TplxCustomHighlights::Delete(std::int32_t Index) {
  // Called only for its range check, which raises before anything is erased.
  GetItem(Index);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TplxCustomHighlights::Clear() {
  // Clearing an empty collection reports nothing.
  if (FItems.empty()) return;
  BeginUpdate();
  FItems.clear();
  EndUpdate();
}

void TplxCustomHighlights::Assign(const TplxCustomHighlights& ASource) {
  // Without this test, assigning a collection to itself would clear the rules it is about to copy.
  if (&ASource == this) return;
  BeginUpdate();
  FItems.clear();
  // ClassType is virtual, so each copy has the class of its source. The reports of Add and of the
  // rule's Assign to this collection wait for the closing bracket.
  for (const auto& Source : ASource.FItems) Add(Source->ClassType())->Assign(*Source);
  EndUpdate();
}

void TplxCustomHighlights::EndUpdate() {
  if (FUpdateCount <= 0) return;  // unmatched close
  if (--FUpdateCount == 0) Changed();
}

void TplxCustomHighlights::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

// The listener gets only the collection; which rule changed is dropped here, and an override can
// use it.
void TplxCustomHighlights::Update(TplxCustomHighlight*) {
  if (FOnChange) FOnChange(this);
}

void TplxCustomHighlights::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("HIGHLIGHTS");
  for (const auto& Rule : FItems) Rule->SaveToXML(AItem.Add());
}

void TplxCustomHighlights::LoadFromXML(const TplxXMLItem& AItem) {
  // The rules are read aside and take the place of the current ones only
  // when all of them could be read.
  std::vector<std::unique_ptr<TplxCustomHighlight>> Loaded;
  // The new rules already point to this collection, so the raised count keeps their changes from
  // being reported while they load. They are not in FItems yet, and Index() gives -1 for them
  // until the swap.
  ++FUpdateCount;
  try {
    // An element of another name leaves Loaded empty, so the collection ends up without rules.
    if (plat::SameTextAscii(AItem.Name(), "HIGHLIGHTS")) {
      const TplxRegisteredHighlights& Registry = plxRegisteredHighlights();
      for (std::int32_t i = 0; i < AItem.Count(); ++i) {
        const TplxXMLItem* Child = AItem.Items(i);
        const TplxCustomHighlightClass Class = Registry.FindHighlightClass(Child->Name());
        if (Class == nullptr) continue;
        Loaded.push_back(Class->Create(this));
        Loaded.back()->LoadFromXML(Child);
      }
    }
  } catch (...) {
    // The count is lowered by hand rather than by EndUpdate, so a failed load reports no change.
    --FUpdateCount;
    throw;
  }
  // The old rules are destroyed here, so pointers to them end with the load.
  FItems = std::move(Loaded);
  EndUpdate();
}

void TplxCustomHighlights::LoadRangeXML(const TplxXMLItem& AItem) {
  BeginUpdate();
  // Rules already in the collection stay, and the new ones follow them in document order. The name
  // is looked up in the registry, which is built with the range rule in it.
  for (std::int32_t i = 0; i < AItem.Count(); ++i)
    AddByName("TplxRangeHighlight")->LoadRangeXML(AItem.Items(i));
  EndUpdate();
}

// ---------------------------------------------------------------- bounds

double TplxCustomHighlights::RequestValue(const TplxMeasureCell& ACell) const {
  return VarToDouble(ACell.Value);
}

// Checks the measure, the container and both cell indexes first, and answers true with a null
// record if one does not fit. Then it picks the axis the group runs along and fetches the record
// of the cell's parent on that axis, crossed with the cell's own node on the other. AlongBase
// tells the caller whether to read the record's Base or Second numbers.
bool TplxCustomHighlights::GroupOf(const TplxMeasureCell& ACell, bool ByCol,
                                   const TplxMeasureCellHighlights*& ARecord, bool& AlongBase) {
  ARecord = nullptr;
  AlongBase = false;
  TplxMeasuresContainer* M = FMeasure != nullptr ? FMeasure->MeasuresContainer() : nullptr;
  if (M == nullptr || M->IsCleared() || ACell.MeasureIndex < 0 || ACell.MeasureIndex >= M->Count())
    return true;
  const TplxAxisContainer* Base = M->BaseContainer();
  const TplxAxisContainer* Second = M->SecondContainer();
  if (Base == nullptr || Second == nullptr || ACell.BaseIndex < 0 ||
      ACell.BaseIndex >= Base->CellsCount() || ACell.SecondIndex < 0 ||
      ACell.SecondIndex >= Second->CellsCount())
    return true;
  // The extremes are calculated on the first question about a measure; later cells reuse them
  // while the records are there.
  if (M->Measures(ACell.MeasureIndex)->FCellHighlights.empty()) M->CalcMaxMins(ACell.MeasureIndex);

  const std::int16_t b = Base->LevelOf(ACell.BaseIndex);
  const std::int16_t s = Second->LevelOf(ACell.SecondIndex);
  // By row the group runs along the X axis, by column along the Y axis.
  AlongBase = ByCol != M->BaseAxisIsX();
  // If the base axis is X, by row gives false != true, so the group runs along the base; by column
  // gives true != true, so it runs along the second axis. With Y as the base axis the two swap.
  if (AlongBase) {
    const std::int32_t Parent = Base->IndexOfParent(ACell.BaseIndex);
    if (Parent < 0) return false;
    // The parent lies one level up: for a cell at base level 2 the record is looked up at base
    // level 1, under the parent's index within that level.
    ARecord = M->GetCellHighlights(b - 1, s, Base->IndexInLevel(Parent),
                                   Second->IndexInLevel(ACell.SecondIndex), ACell.MeasureIndex);
  } else {
    // Level -1 on the second axis has no parent. A node at level 0 still has one, looked up at
    // level -1.
    if (s == -1) return false;
    const std::int32_t Parent = Second->IndexOfParent(ACell.SecondIndex);
    ARecord = M->GetCellHighlights(b, s - 1, Base->IndexInLevel(ACell.BaseIndex),
                                   Second->IndexInLevel(Parent), ACell.MeasureIndex);
  }
  return true;
}

double TplxCustomHighlights::RequestMinMax(const TplxMeasureCell& ACell, bool AMax, bool ByCol) {
  const TplxMeasureCellHighlights* R = nullptr;
  bool AlongBase = false;
  // A cell without a parent is its own group, so its value is both minimum and maximum.
  if (!GroupOf(ACell, ByCol, R, AlongBase)) return ACell.Value.AsDouble();
  if (R == nullptr) return kNoBound;
  if (AlongBase) return AMax ? R->MaxBase : R->MinBase;
  return AMax ? R->MaxSecond : R->MinSecond;
}

double TplxCustomHighlights::RequestPercent(const TplxMeasureCell& ACell, double APercent,
                                            bool ByCol) {
  const double Min = RequestMinMax(ACell, false, ByCol);
  const double Max = RequestMinMax(ACell, true, ByCol);
  // From 20 to 60, 25 percent gives 20 + 25 * 40 / 100 = 30. The percentage is not clamped: 150
  // gives 80. For a cell that is its own group the range is 0 and the result is its value.
  return Min + APercent * (Max - Min) / 100;
}

// Percentiles are kept by position: the place k of the requested one in the measure's FPercentiles
// is also its place in each record's value lists. With 10 and 90 known, asking for 90 gives k = 1
// and reads Values[1]. One not yet known is calculated first and then looked up again.
double TplxCustomHighlights::RequestPercentile(const TplxMeasureCell& ACell, double APercentile,
                                               bool ByCol) {
  // NaN equals nothing, itself included, so the search below could not find it even after a
  // calculation.
  if (std::isnan(APercentile)) return kNoBound;
  // A percentile outside 0..100 is taken as the nearest end, the group's
  // minimum or maximum.
  APercentile = std::clamp(APercentile, 0.0, 100.0);
  std::int32_t k = -1;
  TplxMeasuresContainer* M = FMeasure != nullptr ? FMeasure->MeasuresContainer() : nullptr;
  if (M != nullptr && !M->IsCleared() && ACell.MeasureIndex >= 0 &&
      ACell.MeasureIndex < M->Count()) {
    TplxMeasureField* Measure = M->Measures(ACell.MeasureIndex);
    if (Measure->FCellHighlights.empty()) M->CalcMaxMins(ACell.MeasureIndex);
    const auto& Known = Measure->FPercentiles;
    // The match is exact, so 33.3 and 33.33 are two separate percentiles.
    auto At = std::find(Known.begin(), Known.end(), APercentile);
    if (At == Known.end()) {
      M->CalcPercentile(ACell.MeasureIndex, APercentile);
      At = std::find(Known.begin(), Known.end(), APercentile);
    }
    if (At != Known.end()) k = static_cast<std::int32_t>(At - Known.begin());
  }
  const TplxMeasureCellHighlights* R = nullptr;
  bool AlongBase = false;
  // The record is fetched only after the calculations above, so no pointer to one is held across
  // them.
  if (!GroupOf(ACell, ByCol, R, AlongBase)) return ACell.Value.AsDouble();
  if (R == nullptr || k < 0) return kNoBound;
  // A list too short to hold position k yields no bound instead of a read past its end.
  const std::vector<double>& Values = AlongBase ? R->PercentilesBase : R->PercentilesSecond;
  return static_cast<std::size_t>(k) < Values.size() ? Values[static_cast<std::size_t>(k)]
                                                     : kNoBound;
}

// ---------------------------------------------------------------- consumers

std::vector<TplxGraphicHighlight*> plxApplyHighlights(TplxCustomHighlights& AHighlights,
                                                      const TplxMeasureCell& ACell,
                                                      TplxCustomThemeStyle& AStyle) {
  // The collection keeps ownership of these rules, so the result must not be used after a rule is
  // deleted, cleared or reloaded.
  std::vector<TplxGraphicHighlight*> Drawn;
  if (ACell.MeasureIndex < 0) return Drawn;
  for (std::int32_t i = 0; i < AHighlights.Count(); ++i) {
    auto* Rule = dynamic_cast<TplxGraphicHighlight*>(AHighlights.GetItem(i));
    if (Rule == nullptr || !Rule->AppliesTo(ACell)) continue;
    // A drawing rule's style is not merged here. Lent styles add up: if one rule sets only a fill
    // and the next only a text colour, the cell gets both.
    if (Rule->CustomDrawn())
      Drawn.push_back(Rule);
    else
      AStyle.MergeWith(*Rule->GetStyleFor(ACell));
  }
  return Drawn;
}

// Rules that answer hmkNone are left out, so a mark's position need not match that of its rule in
// ARules.
std::vector<TplxHighlightMark> plxHighlightMarks(std::span<TplxGraphicHighlight* const> ARules,
                                                 const TplxMeasureCell& ACell) {
  std::vector<TplxHighlightMark> Marks;
  if (ACell.Value.IsEmptyOrNull()) return Marks;
  for (TplxGraphicHighlight* Rule : ARules)
    if (const TplxHighlightMark Mark = Rule->MarkFor(ACell);
        Mark.Kind != TplxHighlightMark::hmkNone)
      Marks.push_back(Mark);
  return Marks;
}

void plxDrawHighlights(std::span<TplxGraphicHighlight* const> ARules, Canvas& ACanvas,
                       std::int32_t AScale, Rect& R, const TplxMeasureCell& ACell,
                       bool& CanDrawImage, bool& CanDrawText) {
  if (ACell.Value.IsEmptyOrNull()) return;
  // R and both flags pass from rule to rule: when one moves the left edge, the next draws into
  // what is left, so the order of ARules matters.
  for (TplxGraphicHighlight* Rule : ARules)
    Rule->DrawValue(ACanvas, AScale, R, ACell, CanDrawImage, CanDrawText);
}
