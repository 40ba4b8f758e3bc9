// The value groups of a dictionary, and their document.

#include "engine/cube/base/errors.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/values/unique_values.h"

// Switches a dictionary's value groups on and off, answers which group a value is in, and
// exchanges the groups with an XML item. FWithGroup and FGroupManager change together, so the flag
// tells whether the manager may be used. Saving puts the split manager's groups before the field's
// own, and loading counts on that order.
void TplxBaseUniqueValues::SetWithGroup(bool Value) {
  if (Value == FWithGroup) return;
  if (Value)
    FGroupManager = FplField->NewGroupManager(*this);
  else
    FGroupManager.reset();
  FWithGroup = Value;
}

TplxUVGroupHook* TplxBaseUniqueValues::GroupManager() const {
  if (!FWithGroup) RaiseplError(explGroupNotSupported);
  return FGroupManager.get();
}

bool TplxBaseUniqueValues::UVInGroup(std::int32_t AIndex) const {
  return FWithGroup && FGroupManager->UVInGroup(AIndex);
}

std::int32_t TplxBaseUniqueValues::GroupIndexOfUV(std::int32_t AIndex) const {
  return FWithGroup ? FGroupManager->GroupIndexOfUV(AIndex) : -1;
}

void TplxBaseUniqueValues::SaveGroupsToXML(TplxXMLItem* AItem, bool AOnlyForNotSavedFields) {
  TplxXMLItem* field = AItem->Add("Field");
  field->SetProp("name", FplField->CubeFieldName());
  FSplitManager->SaveGroupsToXML(field, AOnlyForNotSavedFields);
  if (FWithGroup && FGroupManager->GroupCount() > 0 &&
      (!AOnlyForNotSavedFields || !FplField->Saved()))
    FGroupManager->SaveGroupsToXML(field);
  if (field->Count() == 0) delete field;  // leaves the parent's list
}

void TplxBaseUniqueValues::LoadGroupsFromXML(TplxXMLItem* AItem) {
  if (AItem->Count() == 0) return;
  // With a single child named "groups", first and last are the same item, and only the field's own
  // groups are loaded.
  if (!plSameTextAscii(AItem->Items(0)->Name(), "groups")) FSplitManager->LoadGroupsFromXML(AItem);
  if (plSameTextAscii(AItem->Items(AItem->Count() - 1)->Name(), "groups")) {
    // Must come before the load, as it creates the manager if groups were off.
    SetWithGroup(true);
    FGroupManager->LoadGroupsFromXML(AItem);
  }
}
