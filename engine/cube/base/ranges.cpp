#include "engine/cube/base/ranges.h"

#include <exception>
#include <limits>

#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "platform/locale/collation.h"
#include "platform/locale/format.h"
#include "platform/rtl/error.h"

namespace {

constexpr const char* kValueConditionKeys[] = {
    "sCellValueBetween", "sCellValueBeyond", "sCellValueEqual",          "sCellValueNotEqual",
    "sCellValueGreater", "sCellValueLess",   "sCellValueGreaterOrEqual", "sCellValueLessOrEqual"};
constexpr const char* kTextConditionKeys[] = {"sCellTextContains", "sCellTextNotContains",
                                              "sCellTextStartsWith", "sCellTextEndsWith"};

// A name no value has reads as a value outside the enumeration.
template <typename E>
E ReadEnum(const TplxXMLItem* item, std::string_view name) {
  return NameToEnum<E>(item->Prop(name), static_cast<E>(0xFF));
}

}  // namespace

// ---------------------------------------------------------------- TplxRange

TplxRange::TplxRange() : TplxRange(nullptr) {}

TplxRange::TplxRange(TplxRanges* Collection)
    : FCollection(Collection),
      FHighRange(std::numeric_limits<double>::infinity()),
      FLowRange(-std::numeric_limits<double>::infinity()),
      FCompareObject(Collection ? Collection->DefaultCompareObject() : rcoValue) {}

void TplxRange::Assign(const TplxRange& Source) {
  if (&Source == this) return;
  BeginUpdate();
  SetCompareObject(Source.FCompareObject);
  SetLowRange(Source.FLowRange);
  SetHighRange(Source.FHighRange);
  SetValueCondition(Source.FValueCondition);
  SetTextCondition(Source.FTextCondition);
  SetText(Source.FText);
  EndUpdate();
}

void TplxRange::EndUpdate() {
  if (FUpdateCount <= 0) return;  // unmatched close
  if (--FUpdateCount == 0 && OnChange) OnChange(this);
}

void TplxRange::DoChange() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TplxRange::SetCompareObject(TplxRangeCompareObject Value) {
  if (FCompareObject == Value) return;
  FCompareObject = Value;
  DoChange();
}

void TplxRange::SetLowRange(double Value) {
  if (FLowRange == Value) return;
  FLowRange = Value;
  DoChange();
}

void TplxRange::SetHighRange(double Value) {
  if (FHighRange == Value) return;
  FHighRange = Value;
  DoChange();
}

void TplxRange::SetValueCondition(TplxRangeValueCondition Value) {
  if (FValueCondition == Value) return;
  FValueCondition = Value;
  DoChange();
}

void TplxRange::SetTextCondition(TplxRangeTextCondition Value) {
  if (FTextCondition == Value) return;
  FTextCondition = Value;
  DoChange();
}

void TplxRange::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  DoChange();
}

bool TplxRange::MatchNumber(double V) const {
  switch (FValueCondition) {
    case rvcBetween:
      return FLowRange <= V && V <= FHighRange;
    case rvcBeyond:
      return V < FLowRange || V > FHighRange;
    case rvcEqual:
      return V == FLowRange;
    case rvcNotEqual:
      return V != FLowRange;
    case rvcGreater:
      return V > FLowRange;
    case rvcLess:
      return V < FLowRange;
    case rvcGreaterOrEqual:
      return V >= FLowRange;
    case rvcLessOrEqual:
      return V <= FLowRange;
  }
  return false;  // a condition read from a document that names none
}

bool TplxRange::Match(const plat::Variant& Value) const {
  switch (FCompareObject) {
    case rcoValue: {
      if (Value.IsText()) return false;
      double v = 0;
      if (!Value.IsEmptyOrNull()) {
        try {
          v = Value.AsDouble();
        } catch (const std::exception&) {
          v = 0;
        }
      }
      return MatchNumber(v);
    }
    case rcoDate:
      if (Value.Type() != plat::VarType::Date) return false;
      try {
        return MatchNumber(Value.AsDouble());
      } catch (const std::exception&) {
        return false;
      }
    case rcoText: {
      std::string text;
      try {
        text = plat::VarToStr(Value);
      } catch (const std::exception&) {
        text.clear();
      }
      // An empty text is contained in nothing, starts every text and ends none.
      switch (FTextCondition) {
        case rtcContains:
          return !FText.empty() && plat::ContainsText(text, FText);
        case rtcNotContains:
          return FText.empty() || !plat::ContainsText(text, FText);
        case rtcStartsWith:
          return FText.empty() || plat::StartsText(text, FText);
        case rtcEndsWith:
          return !FText.empty() && plat::EndsText(text, FText);
      }
      return false;
    }
    case rcoNull:
      return Value.IsEmptyOrNull();
    case rcoNotNull:
      return !Value.IsEmptyOrNull();
  }
  return false;
}

std::string TplxRange::AsString() const {
  switch (FCompareObject) {
    case rcoValue:
      if (FValueCondition > rvcLessOrEqual) return {};
      return plat::Format(plxResources().Get(kValueConditionKeys[FValueCondition]),
                          {plat::Variant(FLowRange), plat::Variant(FHighRange)});
    case rcoText:
      if (FTextCondition > rtcEndsWith) return {};
      return plat::Format(plxResources().Get(kTextConditionKeys[FTextCondition]),
                          {plat::Variant(FText)});
    case rcoNull:
      return plxResources().Get("sCellValueIsNull");
    case rcoNotNull:
      return plxResources().Get("sCellValueIsNotNull");
    case rcoDate:
      return {};
  }
  return {};
}

void TplxRange::SaveToXML(TplxXMLItem* Item) const {
  Item->SetProp("CompareObject", EnumToName(FCompareObject));
  Item->SetFloatProp("LowRange", FLowRange);
  Item->SetFloatProp("HighRange", FHighRange);
  Item->SetProp("ValueCondition", EnumToName(FValueCondition));
  Item->SetProp("TextCondition", EnumToName(FTextCondition));
  Item->SetProp("Text", FText);
}

void TplxRange::LoadFromXML(const TplxXMLItem* Item) {
  SetCompareObject(ReadEnum<TplxRangeCompareObject>(Item, "CompareObject"));
  SetLowRange(Item->FloatProp("LowRange"));
  SetHighRange(Item->FloatProp("HighRange"));
  SetValueCondition(ReadEnum<TplxRangeValueCondition>(Item, "ValueCondition"));
  SetTextCondition(ReadEnum<TplxRangeTextCondition>(Item, "TextCondition"));
  SetText(Item->Prop("Text"));
}

// ---------------------------------------------------------------- TplxRanges

TplxRange* TplxRanges::Add() {
  FItems.push_back(std::unique_ptr<TplxRange>(new TplxRange(this)));
  Changed();
  return FItems.back().get();
}

void TplxRanges::Delete(int Index) {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TplxRanges::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

TplxRange* TplxRanges::Items(int Index) const {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

void TplxRanges::SetOperator(int Index, TplxRangeBinaryOperator Value) {
  TplxRange* item = Items(Index);
  if (item->FOperator == Value) return;
  item->FOperator = Value;
  Changed();
}

bool TplxRanges::Match(const plat::Variant& Value) const {
  if (FItems.empty()) return true;
  bool result = FItems[0]->Match(Value);
  // Strictly left to right; an item that cannot change the result is skipped.
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    if (FItems[i - 1]->FOperator == rboOr) {
      if (!result) result = FItems[i]->Match(Value);
    } else {
      if (result) result = FItems[i]->Match(Value);
    }
  }
  return result;
}

std::string TplxRanges::AsString() const {
  std::string out;
  for (const auto& item : FItems) out += item->AsString();
  return out;
}

void TplxRanges::Assign(const TplxRanges& Source) {
  if (&Source == this) return;
  BeginUpdate();
  FItems.clear();
  for (const auto& item : Source.FItems) Add()->Assign(*item);
  EndUpdate();
}

void TplxRanges::EndUpdate() {
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  Changed();
}

void TplxRanges::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}
