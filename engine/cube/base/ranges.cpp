/*
 * Tests values against conditions, one at a time or in bulk, and also describes, saves and reloads
 * those conditions. A single test wraps the value in TplxRangeValue, which caches its number and
 * folded text, and passes it to MatchFolded, which picks the number, date, text or null
 * comparison. A list chains these tests in Match, while MatchAll must give the same answers
 * faster, so a rule changed in MatchNumber has to change in MarkNumberRange too. Range setters
 * fire only the range's own OnChange; the list's OnChange reports items added or removed and
 * operators changed.
 */
#include "engine/cube/base/ranges.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "platform/locale/collation.h"
#include "platform/locale/format.h"
#include "platform/rtl/error.h"

namespace {

// Indexed directly by the condition, so the order must follow TplxRangeValueCondition; the table
// for text conditions depends on its enumeration in the same way.
constexpr const char* kValueConditionKeys[] = {
    "sCellValueBetween", "sCellValueBeyond", "sCellValueEqual",          "sCellValueNotEqual",
    "sCellValueGreater", "sCellValueLess",   "sCellValueGreaterOrEqual", "sCellValueLessOrEqual"};
constexpr const char* kTextConditionKeys[] = {"sCellTextContains", "sCellTextNotContains",
                                              "sCellTextStartsWith", "sCellTextEndsWith"};

// A name no value has reads as a value outside the enumeration.
template <typename E>
E ReadEnum(const TplxXMLItem* item, std::string_view name) {
  // The enumerations are stored in one unsigned byte, so 0xFF fits and lies above their last
  // members. The matching switches then fall through to false, and AsString has to check for it
  // before indexing its tables.
  return NameToEnum<E>(item->Prop(name), static_cast<E>(0xFF));
}

}  // namespace

// ---------------------------------------------------------------- TplxRange

TplxRange::TplxRange() : TplxRange(nullptr) {}

// With infinite bounds and the initial rvcBetween, a new range comparing values accepts any number
// except NaN. The list's default is read only here, so changing it later leaves existing ranges as
// they are.
TplxRange::TplxRange(TplxRanges* Collection)
    : FCollection(Collection),
      FHighRange(std::numeric_limits<double>::infinity()),
      FLowRange(-std::numeric_limits<double>::infinity()),
      FCompareObject(Collection ? Collection->DefaultCompareObject() : rcoValue) {}

void TplxRange::Assign(const TplxRange& Source) {
  if (&Source == this) return;
  // Holds back the setters' notifications until all six properties are copied. Otherwise a handler
  // could see, for example, the new low bound beside the old high bound.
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
  // DoChange fires only at a count of exactly 0, so letting the count go negative would silence
  // later changes.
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
  // NaN equals nothing, itself included, so setting a NaN bound assigns and notifies even when the
  // bound is NaN already.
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
      // Both ends belong to the range: with bounds 3 and 7, the values 3 and 7 pass here and fail
      // rvcBeyond. The single-bound conditions below read FLowRange only.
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

bool TplxRangeValue::Number(double& V) const {
  if (!FHasNumber) {
    // Set before the conversion, so a value that fails to convert is not tried again; it keeps the
    // 0 assigned in the handler.
    FHasNumber = true;
    FIsNumber = !FValue.IsText();
    if (FIsNumber && !FValue.IsEmptyOrNull()) {
      try {
        FNumber = FValue.AsDouble();
      } catch (const std::exception&) {
        FNumber = 0;
      }
    }
  }
  V = FNumber;
  return FIsNumber;
}

const std::string& TplxRangeValue::FoldedText() const {
  if (!FHasText) {
    FHasText = true;
    try {
      FText = plat::FoldCase(plat::VarToStr(FValue));
    } catch (const std::exception&) {
      FText.clear();
    }
  }
  return FText;
}

bool TplxRange::Match(const plat::Variant& Value) const {
  // The range's text is folded only when it will be compared. The wrapper refers to Value without
  // copying it, which is enough because it lasts just for this call.
  return MatchFolded(TplxRangeValue(Value), FCompareObject == rcoText ? plat::FoldCase(FText) : "");
}

bool TplxRange::MatchFolded(const TplxRangeValue& Value, const std::string& FoldedText) const {
  switch (FCompareObject) {
    case rcoValue: {
      double v = 0;
      return Value.Number(v) && MatchNumber(v);
    }
    case rcoDate:
      // The type decides first: a plain number never passes a date condition, even if it equals a
      // bound. A date that fails to convert matches nothing, whereas a value condition would count
      // it as 0.
      if (Value.Value().Type() != plat::VarType::Date) return false;
      try {
        return MatchNumber(Value.Value().AsDouble());
      } catch (const std::exception&) {
        return false;
      }
    case rcoText: {
      // An empty text is contained in nothing, starts every text and ends none.
      const std::string& text = Value.FoldedText();
      // The explicit checks for an empty text are needed because find and ends_with both succeed
      // for an empty string, which would make "contains" and "ends with" accept every value.
      switch (FTextCondition) {
        case rtcContains:
          return !FText.empty() && text.find(FoldedText) != std::string::npos;
        case rtcNotContains:
          return FText.empty() || text.find(FoldedText) == std::string::npos;
        case rtcStartsWith:
          return FText.empty() || text.starts_with(FoldedText);
        case rtcEndsWith:
          return !FText.empty() && text.ends_with(FoldedText);
      }
      return false;
    }
    case rcoNull:
      return Value.Value().IsEmptyOrNull();
    case rcoNotNull:
      return !Value.Value().IsEmptyOrNull();
  }
  return false;
}

std::string TplxRange::AsString() const {
  switch (FCompareObject) {
    case rcoValue:
      // The condition is used as an index below, so a value outside the enumeration must leave
      // here with an empty text.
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
  // Every property is written, including those the current compare object ignores, so switching
  // the compare object after a reload still finds the other settings.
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
  // Ranges are held by pointer, so the address returned stays valid while the list grows. The item
  // is already in the list, with its defaults, when OnChange fires.
  FItems.push_back(std::unique_ptr<TplxRange>(new TplxRange(this)));
  Changed();
  return FItems.back().get();
}

void TplxRanges::Delete(int Index) {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  // Destroys the range, so pointers to it become invalid and later indexes drop by one. Its
  // operator goes with it: deleting B from "A or B and C" leaves "A or C".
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
  // There is no precedence: "A or B and C" means "(A or B) and C". With A true and B and C false
  // the result is false, where the usual precedence would give true.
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

namespace {

// The values, by position in the sorted numbers, that one number condition
// takes, added to `hits` as runs [from, to) of a difference array.
void MarkNumberRange(TplxRangeValueCondition ACondition, double ALow, double AHigh,
                     const std::vector<double>& ASorted, std::vector<std::int32_t>& AHits) {
  // Example: for the sorted numbers 1, 3, 3, 7 and "between 3 and 7", lower gives 1 and upper
  // gives 4. The run adds 1 at position 1 and subtracts 1 at position 4, so the running sum is 0,
  // 1, 1, 1.
  const auto n = static_cast<std::int32_t>(ASorted.size());
  const auto lower = [&](double x) {
    return static_cast<std::int32_t>(std::lower_bound(ASorted.begin(), ASorted.end(), x) -
                                     ASorted.begin());
  };
  const auto upper = [&](double x) {
    return static_cast<std::int32_t>(std::upper_bound(ASorted.begin(), ASorted.end(), x) -
                                     ASorted.begin());
  };
  const auto run = [&](std::int32_t from, std::int32_t to) {
    // Drops empty and reversed runs, such as "between" with the low bound above the high one,
    // which no number satisfies.
    if (from >= to) return;
    ++AHits[static_cast<std::size_t>(from)];
    --AHits[static_cast<std::size_t>(to)];
  };
  // A bound that is not a number compares false with every value.
  const bool low = !std::isnan(ALow), high = !std::isnan(AHigh);
  switch (ACondition) {
    case rvcBetween:
      if (low && high) run(lower(ALow), upper(AHigh));
      break;
    // The two sides are independent, as in MatchNumber, so one NaN bound still leaves the other
    // side tested. Overlapping runs merely raise the sum above 1.
    case rvcBeyond:
      if (low) run(0, lower(ALow));
      if (high) run(upper(AHigh), n);
      break;
    case rvcEqual:
      if (low) run(lower(ALow), upper(ALow));
      break;
    case rvcNotEqual:
      // Every number differs from NaN, so the whole array passes.
      if (!low) {
        run(0, n);
      } else {
        run(0, lower(ALow));
        run(upper(ALow), n);
      }
      break;
    case rvcGreater:
      if (low) run(upper(ALow), n);
      break;
    case rvcLess:
      if (low) run(0, lower(ALow));
      break;
    case rvcGreaterOrEqual:
      if (low) run(lower(ALow), n);
      break;
    case rvcLessOrEqual:
      if (low) run(0, upper(ALow));
      break;
  }
}

}  // namespace

std::vector<bool> TplxRanges::MatchAll(const std::vector<plat::Variant>& Values) const {
  // Starts as the final answer for an empty list and as all false otherwise; the "or" path below
  // only ever turns entries to true.
  std::vector<bool> out(Values.size(), FItems.empty());
  if (FItems.empty()) return out;
  std::vector<std::string> folded(FItems.size());
  bool allOr = true;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i]->FCompareObject == rcoText) folded[i] = plat::FoldCase(FItems[i]->FText);
    // The last item's operator joins nothing and must not count. A list of one item therefore
    // takes the sorted path too.
    if (i + 1 < FItems.size() && FItems[i]->FOperator != rboOr) allOr = false;
  }
  std::vector<std::size_t> others;  // the ranges tested value by value
  if (allOr) {
    // The number ranges over the values sorted by number; a value that is
    // no number (NaN) passes "not equal" alone, as the comparisons have it.
    std::vector<std::pair<double, std::size_t>> numbers;
    std::vector<std::size_t> nans;
    for (std::size_t k = 0; k < Values.size(); ++k) {
      double v = 0;
      if (!TplxRangeValue(Values[k]).Number(v)) continue;
      // NaN has to stay out of the sorted array, since it has no place in the ordering that sort
      // and the binary searches rely on.
      if (std::isnan(v))
        nans.push_back(k);
      else
        numbers.emplace_back(v, k);
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<double> sorted(numbers.size());
    for (std::size_t k = 0; k < numbers.size(); ++k) sorted[k] = numbers[k].first;
    // One slot more than there are numbers, because a run reaching the end subtracts at position
    // n. The summing loop stops before that slot.
    std::vector<std::int32_t> hits(numbers.size() + 1, 0);
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      const TplxRange* item = FItems[i].get();
      if (item->FCompareObject != rcoValue) {
        others.push_back(i);
        continue;
      }
      MarkNumberRange(item->FValueCondition, item->FLowRange, item->FHighRange, sorted, hits);
      if (item->FValueCondition == rvcNotEqual)
        for (const std::size_t k : nans) out[k] = true;
    }
    std::int32_t depth = 0;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      depth += hits[k];
      // A positive sum means at least one range covers this position; the stored index leads back
      // to the value's place in Values.
      if (depth > 0) out[numbers[k].second] = true;
    }
    for (std::size_t k = 0; k < Values.size(); ++k) {
      // Under "or" an accepted value needs no further test, so the text, date and null ranges see
      // only the rest.
      if (out[k]) continue;
      const TplxRangeValue value(Values[k]);
      for (const std::size_t i : others) {
        if (FItems[i]->MatchFolded(value, folded[i])) {
          out[k] = true;
          break;
        }
      }
    }
    return out;
  }
  // Strictly left to right, as Match.
  for (std::size_t k = 0; k < Values.size(); ++k) {
    const TplxRangeValue value(Values[k]);
    // Mixed operators make the result depend on order, so the ranges are applied to each value in
    // turn. The wrapper is shared by them, which keeps its number and folded text from being made
    // twice.
    bool result = FItems[0]->MatchFolded(value, folded[0]);
    for (std::size_t i = 1; i < FItems.size(); ++i) {
      if (FItems[i - 1]->FOperator == rboOr) {
        if (!result) result = FItems[i]->MatchFolded(value, folded[i]);
      } else {
        if (result) result = FItems[i]->MatchFolded(value, folded[i]);
      }
    }
    out[k] = result;
  }
  return out;
}

std::string TplxRanges::AsString() const {
  std::string out;
  for (const auto& item : FItems) out += item->AsString();
  return out;
}

void TplxRanges::Assign(const TplxRanges& Source) {
  // Without this check, assigning a list to itself would clear the items before they are copied.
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
