#pragma once
// Value ranges: one condition on a single value (a numeric or date comparison,
// a text test or a null test), and lists of them joined left to right by
// "and"/"or" without precedence. Field filters, highlight rules and the web
// service's filters decide with them which values pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/enum_names.h"
#include "platform/rtl/variant.h"

PLX_ENUM(TplxRangeCompareObject, std::uint8_t, rcoValue, rcoText, rcoDate, rcoNull, rcoNotNull);
PLX_ENUM(TplxRangeValueCondition, std::uint8_t, rvcBetween, rvcBeyond, rvcEqual, rvcNotEqual,
         rvcGreater, rvcLess, rvcGreaterOrEqual, rvcLessOrEqual);
PLX_ENUM(TplxRangeTextCondition, std::uint8_t, rtcContains, rtcNotContains, rtcStartsWith,
         rtcEndsWith);
PLX_ENUM(TplxRangeBinaryOperator, std::uint8_t, rboAnd, rboOr);

class TplxXMLItem;
class TplxRanges;

// One value in the forms the conditions compare it in, each made once when
// first needed: its number, and its text folded for comparing without
// regard to letter case.
class TplxRangeValue {
 public:
  explicit TplxRangeValue(const plat::Variant& Value) : FValue(Value) {}
  const plat::Variant& Value() const { return FValue; }
  // The number a value condition compares: none for a text; 0 for empty,
  // null and what does not convert.
  bool Number(double& V) const;
  const std::string& FoldedText() const;

 private:
  const plat::Variant& FValue;
  mutable bool FHasNumber = false, FIsNumber = false, FHasText = false;
  mutable double FNumber = 0;
  mutable std::string FText;
};

class TplxRange {
 public:
  // A range of its own (highlight rules hold one): compares values.
  TplxRange();
  TplxRange(const TplxRange&) = delete;
  TplxRange& operator=(const TplxRange&) = delete;

  // Copies the conditions, bounds and text; not the operator.
  void Assign(const TplxRange& Source);
  // Never raises: values that do not convert count as 0.
  bool Match(const plat::Variant& Value) const;
  // The condition as a sentence from the string store.
  std::string AsString() const;

  // Attributes of an element the caller names: "CompareObject", "LowRange",
  // "HighRange", "ValueCondition", "TextCondition", "Text". The operator is
  // not part of it.
  void SaveToXML(TplxXMLItem* Item) const;
  // Through the setters, so each changed property fires OnChange unless the
  // caller brackets the load. Unknown names give values outside the
  // enumerations (matching nothing); missing bounds read as 0.
  void LoadFromXML(const TplxXMLItem* Item);

  void BeginUpdate() { ++FUpdateCount; }
  // Fires OnChange when the last open level closes, changed or not.
  void EndUpdate();

  TplxRangeCompareObject CompareObject() const { return FCompareObject; }
  double LowRange() const { return FLowRange; }
  double HighRange() const { return FHighRange; }
  TplxRangeValueCondition ValueCondition() const { return FValueCondition; }
  TplxRangeTextCondition TextCondition() const { return FTextCondition; }
  const std::string& Text() const { return FText; }
  TplxRangeBinaryOperator Operator() const { return FOperator; }
  TplxRanges* Collection() const { return FCollection; }

  // Each setter assigns only a differing value, then fires OnChange.
  void SetCompareObject(TplxRangeCompareObject Value);
  void SetLowRange(double Value);
  void SetHighRange(double Value);
  void SetValueCondition(TplxRangeValueCondition Value);
  void SetTextCondition(TplxRangeTextCondition Value);
  void SetText(const std::string& Value);

  std::function<void(TplxRange* Sender)> OnChange;

 private:
  friend class TplxRanges;
  explicit TplxRange(TplxRanges* Collection);
  void DoChange();
  bool MatchNumber(double V) const;
  // Match with the range's own text folded already.
  bool MatchFolded(const TplxRangeValue& Value, const std::string& FoldedText) const;

  TplxRanges* FCollection = nullptr;
  double FHighRange;
  double FLowRange;
  TplxRangeValueCondition FValueCondition = rvcBetween;
  TplxRangeCompareObject FCompareObject = rcoValue;
  TplxRangeTextCondition FTextCondition = rtcContains;
  std::string FText;
  std::int32_t FUpdateCount = 0;
  TplxRangeBinaryOperator FOperator = rboAnd;  // joins this item with the next one
};

class TplxRanges {
 public:
  TplxRanges() = default;
  TplxRanges(const TplxRanges&) = delete;
  TplxRanges& operator=(const TplxRanges&) = delete;

  // A new range with the list's defaults, appended.
  TplxRange* Add();
  void Delete(int Index);  // a bad index raises the list-index error
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TplxRange* Items(int Index) const;  // a bad index raises the list-index error

  // The operator after item Index (that of the last item is not used).
  TplxRangeBinaryOperator Operator(int Index) const { return Items(Index)->FOperator; }
  void SetOperator(int Index, TplxRangeBinaryOperator Value);

  // An empty list matches every value.
  bool Match(const plat::Variant& Value) const;
  // Match of each of many values (a field's dictionary), at the cost of
  // one pass over them rather than one per range: the ranges' texts are
  // folded once and each value converted once; when every item is joined by
  // "or", each number range finds its values by binary search in the
  // values sorted by number.
  std::vector<bool> MatchAll(const std::vector<plat::Variant>& Values) const;
  std::string AsString() const;
  // Copies every item; the copies are joined by rboAnd.
  void Assign(const TplxRanges& Source);

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  TplxRangeCompareObject DefaultCompareObject() const { return FDefaultCompareObject; }
  void SetDefaultCompareObject(TplxRangeCompareObject Value) { FDefaultCompareObject = Value; }

  std::function<void(TplxRanges* Sender)> OnChange;

 private:
  void Changed();

  std::vector<std::unique_ptr<TplxRange>> FItems;
  TplxRangeCompareObject FDefaultCompareObject = rcoValue;
  std::int32_t FUpdateCount = 0;
};
