#pragma once
// The highlight rules of one measure: the conditional formatting of its data
// cells, stored in the layout document as the measure's "HIGHLIGHTS" child.
// The measure owns the collection and learns of every change through
// OnChange. No rule kind exists yet, so a collection holds no rules, and a
// stored rule is skipped when read.

#include <functional>

class TplxMeasureField;
class TplxXMLItem;

class TplxCustomHighlights {
 public:
  using TNotifyEvent = std::function<void(TplxCustomHighlights* Sender)>;

  // An empty collection of AMeasure (none for a free-standing one).
  explicit TplxCustomHighlights(TplxMeasureField* AMeasure) : FMeasure(AMeasure) {}
  TplxCustomHighlights(const TplxCustomHighlights&) = delete;
  TplxCustomHighlights& operator=(const TplxCustomHighlights&) = delete;

  TplxMeasureField* Measure() const { return FMeasure; }
  int Count() const { return 0; }
  // The rules of ASource in place of these; one change.
  void Assign(const TplxCustomHighlights& ASource);
  void SetOnChange(TNotifyEvent AValue) { FOnChange = std::move(AValue); }
  // Reports a change of the collection.
  void Update();

  // Names the element "HIGHLIGHTS"; one child per rule.
  void SaveToXML(TplxXMLItem& AItem) const;
  // Replaces the rules by those of a "HIGHLIGHTS" element (name in any case).
  void LoadFromXML(const TplxXMLItem& AItem);

 private:
  TplxMeasureField* FMeasure;
  TNotifyEvent FOnChange;
};
