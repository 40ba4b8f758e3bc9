#include "engine/slice/rules/highlights.h"

#include "engine/cube/base/xml.h"

void TplxCustomHighlights::Assign(const TplxCustomHighlights&) {
  Update();
}

void TplxCustomHighlights::Update() {
  if (FOnChange) FOnChange(this);
}

void TplxCustomHighlights::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("HIGHLIGHTS");
}

// Every child names a rule class; with no rule class registered, all are skipped.
void TplxCustomHighlights::LoadFromXML(const TplxXMLItem&) {}
