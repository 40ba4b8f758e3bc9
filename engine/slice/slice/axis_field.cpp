/*
 * Holds the settings of one slice field's placement on the page or an axis and tells the slice
 * when they change. The setters share one pattern: leave if nothing changes, open a bracket on the
 * slice, write the value, then close the bracket with the change kinds for the current region.
 * Display format and groups are not stored here but asked of the slice field, with an empty answer
 * when there is none. Loading from XML binds the slice field by name before anything else is read.
 */
#include "engine/slice/slice/axis_field.h"

#include "engine/cube/base/xml.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/base/slice_containers.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

// ---------------------------------------------------------------- TplxAxisField

TplxAxisField::TplxAxisField(TplxCommonFieldsOfRegion* AOwner)
    : TplxCommonFieldOfRegion(AOwner), FTopNProcessor(std::make_unique<TplxTopNProcessor>(this)) {}

TplxAxisField::TplxAxisField(TplxCommonFieldsOfRegion* AOwner, TplxSliceField* ASliceField,
                             const std::string& AName, const std::string& ACaption)
    : TplxAxisField(AOwner) {
  // The delegated constructor has already made the top-N rule. The members are written directly
  // and not through the setters, so construction reports no slice change from here.
  FName = AName;
  FCaption = ACaption;
  FAlignment = taLeftJustify;
  FSliceField = ASliceField;
  // Without a slice the defaults from the class declaration stay: ascending order, totals before.
  if (const TplxSlice* slice = Slice()) {
    FSortDirection = slice->Settings().AxisFieldSettings().SortDirection();
    FTotalPosition = slice->Settings().AxisFieldSettings().TotalPosition();
    // A field placed in a layout shows its totals where the slice's other
    // fields show theirs: the layout may come from a program whose settings
    // place them elsewhere. The settings decide for the first field.
    for (const TplxFieldsContainer* c :
         {static_cast<const TplxFieldsContainer*>(slice->XAxisContainer()),
          static_cast<const TplxFieldsContainer*>(slice->YAxisContainer()),
          static_cast<const TplxFieldsContainer*>(slice->PageContainer())}) {
      // Moves on past missing and empty containers and stops at the first one with fields. With
      // nothing on X, two fields on Y and one on the page, the position comes from the first field
      // on Y.
      if (c == nullptr || c->Fields()->Count() == 0) continue;
      FTotalPosition = c->Fields()->Items(0)->TotalPosition();
      break;
    }
  }
}

// Defined here because the header only forward-declares TplxTopNProcessor, and the unique_ptr
// needs the complete type to delete it.
TplxAxisField::~TplxAxisField() = default;

const TplxFormat* TplxAxisField::GetDisplayFormat() const {
  return FSliceField != nullptr ? FSliceField->GetDisplayFormat() : nullptr;
}

void TplxAxisField::SetDisplayFormat(const TplxFormat& Value) {
  // Without a slice field the format is dropped, as there is nowhere to keep it.
  if (FSliceField != nullptr) FSliceField->SetDisplayFormat(Value);
}

void TplxAxisField::SetSortDirection(TplxSortDirection Value) {
  // Setting the present value again returns before a bracket is opened, so it causes no slice
  // change.
  if (Value == FSortDirection) return;
  TplxSliceBracket bracket(Slice());
  FSortDirection = Value;
  // The tables are indexed by region, so the same setter reports a different kind depending on
  // where the field currently stands.
  bracket.Close({cplRegionSortDirectionChange[Region()]});
}

void TplxAxisField::SetTotalPosition(TplxTotalPosition Value) {
  if (Value == FTotalPosition) return;
  TplxSliceBracket bracket(Slice());
  FTotalPosition = Value;
  bracket.Close({cplRegionTotalPositionChange[Region()]});
}

void TplxAxisField::SetUseTotalPositionFromMeasure(bool Value) {
  if (Value == FUseTotalPositionFromMeasure) return;
  TplxSliceBracket bracket(Slice());
  FUseTotalPositionFromMeasure = Value;
  // Reports the same kind as SetTotalPosition.
  bracket.Close({cplRegionTotalPositionChange[Region()]});
}

void TplxAxisField::SetAdditionalTotalFunctions(TplxSetAgrFunc Value) {
  if (Value == FAdditionalTotalFunctions) return;
  TplxSliceBracket bracket(Slice());
  FAdditionalTotalFunctions = Value;
  // The count is stored apart from the set, so code that writes FAdditionalTotalFunctions has to
  // update it too.
  FCountAdditionalTotalFunctions = static_cast<std::int16_t>(Value.Count());
  bracket.Close({chs_CapMeasures, cplRegionAdditionalTotalsChange[Region()]});
}

TplxAgrFunc TplxAxisField::AdditionalTotalFunction(std::int32_t AIndex) const {
  return plxAgrFuncAt(FAdditionalTotalFunctions, AIndex);
}

void TplxAxisField::SetAdditionalTotalScriptFunction(const std::string& Value) {
  if (Value == FAdditionalTotalScriptFunction) return;
  TplxSliceBracket bracket(Slice());
  // The stored count stays as it is: it covers the built-in functions only, not the script
  // function.
  FAdditionalTotalScriptFunction = Value;
  bracket.Close({chs_CapMeasures, cplRegionAdditionalTotalsChange[Region()]});
}

bool TplxAxisField::CanGroup() const {
  // A field not yet bound to a slice field answers like one without groups; the three methods
  // below do likewise.
  return FSliceField != nullptr && FSliceField->GetCanGroup();
}

bool TplxAxisField::GetHasGroups() const {
  return FSliceField != nullptr && FSliceField->GetHasGroups();
}

std::int32_t TplxAxisField::GetGroupCount() const {
  return FSliceField != nullptr ? FSliceField->GetGroupCount() : 0;
}

std::string TplxAxisField::GetGroupCaption(std::int32_t AGroupIndex) const {
  return FSliceField != nullptr ? FSliceField->GetGroupCaption(AGroupIndex) : std::string();
}

int TplxAxisField::InternalCompare(const TplxSTNode* ANode1, const TplxSTNode* ANode2) const {
  return plxIntCompare(ANode1->FIndex, ANode2->FIndex);
}

void TplxAxisField::SaveToXML(TplxXMLItem& AItem) const {
  TplxCommonFieldOfRegion::SaveToXML(AItem);
  // The slice field is saved by name only, and LoadFromXML looks it up in the slice again; an
  // unbound field writes an empty name.
  AItem.SetProp("field_name", FSliceField != nullptr ? FSliceField->GetFieldName() : std::string());
  AItem.SetProp("SortDirection", EnumToName(FSortDirection));
  AItem.SetProp("TotalPosition", EnumToName(FTotalPosition));
  AItem.SetBoolProp("UseTotalPositionFromMeasure", FUseTotalPositionFromMeasure);
  // The two item names have to match those LoadFromXML passes to plxLoadAgrFuncs.
  plxSaveAgrFuncs(*AItem.Add(), "AdditionalTotals", "AdditionalTotalScriptFunction",
                  FAdditionalTotalScriptFunction, FAdditionalTotalFunctions);
}

void TplxAxisField::LoadFromXML(const TplxXMLItem& AItem) {
  // First: the display format read below is kept by the slice field.
  const TplxSlice* slice = Slice();
  FSliceField = slice != nullptr ? slice->SliceFieldByName(AItem.Prop("field_name")) : nullptr;
  TplxCommonFieldOfRegion::LoadFromXML(AItem);
  // These settings are assigned directly, so they open no bracket, unlike the additional totals at
  // the end.
  FSortDirection = NameToEnum(AItem.Prop("SortDirection"), FSortDirection);
  FTotalPosition = NameToEnum(AItem.Prop("TotalPosition"), FTotalPosition);
  FUseTotalPositionFromMeasure = AItem.BoolProp("UseTotalPositionFromMeasure");
  // Read into locals first, because the setters compare with the members. Loading straight into
  // the members would make the values look unchanged, and the function count would not be updated.
  std::string function;
  TplxSetAgrFunc functions;
  plxLoadAgrFuncs(AItem, "AdditionalTotals", "AdditionalTotalScriptFunction", function, functions);
  SetAdditionalTotalScriptFunction(function);
  SetAdditionalTotalFunctions(functions);
}

// ---------------------------------------------------------------- group members

TplxAxisGroupMemberField::TplxAxisGroupMemberField(TplxAxisField* AAxisField,
                                                   const std::string& AName,
                                                   const std::string& ACaption)
    : TplxAxisField(AAxisField->Owner(), AAxisField->SliceField(), AName, ACaption),
      FParentAxisField(AAxisField) {
  // The parent is dereferenced in the initialisers above, so it must not be null. The new field
  // shares the parent's owner and slice field but has its own top-N rule, and takes its sort
  // direction from the slice's settings, not from the parent.
  FGroupMemberField = true;
}

// ---------------------------------------------------------------- TplxAxisFields

std::int32_t TplxAxisFields::FindSliceField(const TplxSliceField* ASliceField) const {
  // Compares pointers, and the lowest index wins: if an axis field at 1 and its group member field
  // at 2 show the same slice field, the result is 1. A null argument finds the first field not
  // bound to a slice field.
  for (std::int32_t i = 0; i < Count(); ++i)
    if (Items(i)->SliceField() == ASliceField) return i;
  return -1;
}
