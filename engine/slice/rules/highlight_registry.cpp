/*
 * Keeps the known rule classes with their optional editor frames and finds them by descriptor or
 * by name. The one shared list is built on the first call of plxRegisteredHighlights. Both
 * register functions look a class up before they add it, so neither makes a second record for it;
 * Add itself does not check. No lock guards the list once it is built, so registration must not
 * run alongside lookups.
 */
#include "engine/slice/rules/highlight_registry.h"

#include <string>

#include "engine/slice/rules/continuous_rule.h"
#include "engine/slice/rules/range_highlight.h"
#include "platform/rtl/error.h"

TplxRegisteredHighlight* TplxRegisteredHighlights::Add(TplxCustomHighlightClass AHighlightClass,
                                                       TplxHighlightFrameClass AFrameClass) {
  // Each record has its own allocation, so pointers handed out stay valid when the vector grows.
  FItems.push_back(std::make_unique<TplxRegisteredHighlight>(
      TplxRegisteredHighlight{AHighlightClass, AFrameClass}));
  return FItems.back().get();
}

TplxRegisteredHighlight* TplxRegisteredHighlights::Items(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

TplxRegisteredHighlight* TplxRegisteredHighlights::FindItem(
    TplxCustomHighlightClass AHighlightClass) const {
  // A class is matched by the address of its descriptor; FindByName compares the characters of the
  // name instead.
  for (const auto& Item : FItems)
    if (Item->ClassType == AHighlightClass) return Item.get();
  return nullptr;
}

TplxHighlightFrameClass TplxRegisteredHighlights::FindEditorClass(
    TplxCustomHighlightClass AHighlightClass) const {
  const TplxRegisteredHighlight* Item = FindItem(AHighlightClass);
  return Item != nullptr ? Item->FrameType : nullptr;
}

TplxRegisteredHighlight* TplxRegisteredHighlights::FindByName(std::string_view AClassName) const {
  for (const auto& Item : FItems)
    if (AClassName == Item->ClassType->ClassName) return Item.get();
  return nullptr;
}

TplxCustomHighlightClass TplxRegisteredHighlights::FindHighlightClass(
    std::string_view AClassName) const {
  const TplxRegisteredHighlight* Item = FindByName(AClassName);
  return Item != nullptr ? Item->ClassType : nullptr;
}

TplxRegisteredHighlights& plxRegisteredHighlights() {
  // Made once, thread-safely, with the built-in classes in their order.
  static TplxRegisteredHighlights Registry = [] {
    TplxRegisteredHighlights R;
    R.Add(&TplxContinuousHighlight::ClassInfo, nullptr);
    R.Add(&TplxRangeHighlight::ClassInfo, nullptr);
    return R;
  }();
  return Registry;
}

void plxRegisterHighlightClass(TplxCustomHighlightClass AHighlightClass) {
  TplxRegisteredHighlights& Registry = plxRegisteredHighlights();
  // A class already present keeps its record and its frame.
  if (Registry.FindItem(AHighlightClass) == nullptr) Registry.Add(AHighlightClass, nullptr);
}

void plxRegisterHighlightEditor(TplxCustomHighlightClass AHighlightClass,
                                TplxHighlightFrameClass AFrameClass) {
  TplxRegisteredHighlights& Registry = plxRegisteredHighlights();
  // A later binding replaces the earlier frame.
  if (TplxRegisteredHighlight* Item = Registry.FindItem(AHighlightClass))
    Item->FrameType = AFrameClass;
  else
    Registry.Add(AHighlightClass, AFrameClass);
}
