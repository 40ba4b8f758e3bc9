/*
 * Owns an ordered list of fields and carries it between memory, the per-field blocks of the cube
 * file and the schema document. Position ties the three together: the blocks are walked in list
 * order without naming a field, so a document is compared position by position. Loading an element
 * creates the field, lets it read its properties, fills its sub-list and then runs a second step
 * on it. Derived lists choose the field classes and decide what counts as a match.
 */
#include "engine/cube/fields/fields.h"

#include "engine/cube/base/xml.h"
#include "platform/locale/collation.h"

namespace {

// Ignores case in both the prefix and the name. A text without the prefix, the bare prefix and an
// unknown name all give pldt_Error, so a bad document does not raise here.
TplxDataType DataTypeFromName(std::string_view AName) {
  constexpr std::string_view prefix = "pldt_";
  if (AName.size() <= prefix.size() ||
      plat::CompareText(AName.substr(0, prefix.size()), prefix, true) != 0)
    return pldt_Error;
  const std::string_view rest = AName.substr(prefix.size());
  for (int i = 0; i < cplDataTypeCount; ++i)
    if (plat::CompareText(cplDataTypeNames[static_cast<std::size_t>(i)], rest, true) == 0)
      return static_cast<TplxDataType>(i);
  return pldt_Error;
}

}  // namespace

TplxFieldProperties plReadFieldProperties(const TplxXMLItem& AItem) {
  TplxFieldProperties p;
  p.CubeFieldName = AItem.Prop("CubeFieldName");
  p.CubeFieldDisplayLabel = AItem.Prop("CubeFieldDisplayLabel");
  p.NullStr = AItem.Prop("NullStr");
  // Older documents spelled the case flag "SaseSensitive".
  p.CaseSensitive = AItem.PropExists("CaseSensitive") ? AItem.BoolProp("CaseSensitive")
                                                      : AItem.BoolProp("SaseSensitive");
  p.DataType = DataTypeFromName(AItem.Prop("DataType"));
  // Tests for presence because a missing property has to mean saved; CheckFromXMLItem applies the
  // same default.
  p.Saved = AItem.PropExists("Saved") ? AItem.BoolProp("Saved") : true;
  p.CalculateAfterAll =
      AItem.PropExists("CalculateAfterAll") ? AItem.BoolProp("CalculateAfterAll") : false;
  return p;
}

TplxFields::TplxFields(TplxCubeHook* ACube) : FCube(ACube) {}

// The explicit loop is needed because a vector does not promise the order in which it destroys its
// elements.
TplxFields::~TplxFields() {
  // Later fields may read earlier ones (masters): free from the last.
  while (!FItems.empty()) FItems.pop_back();
}

std::int32_t TplxFields::Add(std::unique_ptr<TplxFieldListItem> AField) {
  FItems.push_back(std::move(AField));
  const std::int32_t i = Count() - 1;
  FItems.back()->SetIndex(i);
  return i;
}

std::int32_t TplxFields::AddStreamField(const TplxFieldProperties& AFieldProperties) {
  return Add(NewStreamField(AFieldProperties));
}

std::int32_t TplxFields::AddCField(const TplxCFieldProperties& ACFieldProperties) {
  return Add(NewCField(ACFieldProperties));
}

// An index out of range is ignored. Later fields move down and need new numbers: deleting 1 from
// 0..3 turns 2 and 3 into 1 and 2.
void TplxFields::DeleteField(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FItems.erase(FItems.begin() + AIndex);
  ReNum();
}

void TplxFields::ReNum() {
  for (std::int32_t i = 0; i < Count(); ++i) GetItem(i)->SetIndex(i);
}

std::int32_t TplxFields::FieldIndex(std::string_view AFieldName) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (plat::CompareText(GetItem(i)->CubeFieldName(), AFieldName, true) == 0) return i;
  return -1;
}

TplxFieldListItem* TplxFields::GetItemAtName(std::string_view AName) const {
  const std::int32_t i = FieldIndex(AName);
  return i < 0 ? nullptr : GetItem(i);
}

// With ANotCheckChildren true only this list is looked at; false searches the whole tree and stops
// at the first unsaved field.
bool TplxFields::ExistsNotSaved(bool ANotCheckChildren) const {
  for (const auto& f : FItems) {
    if (!f->Saved()) return true;
    if (!ANotCheckChildren && f->SubFieldList() && f->SubFieldList()->ExistsNotSaved(false))
      return true;
  }
  return false;
}

void TplxFields::DeleteLoaders() {
  for (const auto& f : FItems) {
    f->DeleteLoader();
    if (TplxFields* sub = f->SubFieldList()) sub->DeleteLoaders();
  }
}

// Sub-fields are not walked here, unlike in DeleteLoaders, because each field's block includes
// them; descending as well would write them twice.
void TplxFields::SaveUVsToStream(plat::Stream& AStream) {
  for (const auto& f : FItems) f->SaveUVsToStream(AStream);
}

void TplxFields::LoadUVsFromStream(plat::Stream& AStream) {
  for (const auto& f : FItems) f->LoadUVsFromStream(AStream);
}

void TplxFields::AppendUVsFromStream(plat::Stream& AStream) {
  for (const auto& f : FItems) f->AppendUVsFromStream(AStream);
}

void TplxFields::SaveToXMLItem(TplxXMLItem& AItem) const {
  AItem.SetName("Fields");
  if (FItems.empty()) {
    // AItem is gone after this, so the caller must not touch its reference again. An item without
    // a parent is kept and only named.
    if (AItem.Parent()) delete &AItem;  // an empty list leaves no trace
    return;
  }
  for (const auto& f : FItems) {
    TplxXMLItem* child = AItem.Add();
    f->SaveToXMLItem(*child);
    if (const TplxFields* sub = f->SubFieldList()) sub->SaveToXMLItem(*child->Add());
  }
}

void TplxFields::LoadFromXMLItem(const TplxXMLItem& AItem) {
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem* child = AItem.Items(i);
    const std::int32_t index = LoadFieldFromXMLItem(*child);
    if (child->Count() > 0) {
      // A nested list is passed over when the created field has no sub-list to take it.
      if (TplxFields* sub = GetItem(index)->SubFieldList()) sub->LoadFromXMLItem(*child->Items(0));
    }
    LoadFieldFromXMLItemStep2(*child);
  }
}

TplxCFieldProperties TplxFields::ReadCFieldProperties(const TplxXMLItem& AItem) {
  TplxCFieldProperties c;
  c.FieldProperties = plReadFieldProperties(AItem);
  // A missing or unknown kind falls back to plft_Simple.
  c.CFieldType = NameToEnum<TplxCFieldType>(AItem.Prop("CalcType"), plft_Simple);
  c.CalcString = AItem.Prop("SystemText");
  return c;
}

std::int32_t TplxFields::LoadFieldFromXMLItem(const TplxXMLItem& AItem) {
  std::int32_t index;
  // The presence of "CalcType" alone selects the calculated class; AddCalculationProps writes it
  // for such fields when the schema is saved.
  if (AItem.PropExists("CalcType"))
    index = AddCField(ReadCFieldProperties(AItem));
  else
    index = AddFieldFromXMLItem(plReadFieldProperties(AItem), AItem);
  GetItem(index)->LoadFromXMLItem(AItem);
  return index;
}

void TplxFields::LoadFieldFromXMLItemStep2(const TplxXMLItem& AItem) {
  // Takes the last field to be the one AItem describes. That holds because LoadFromXMLItem calls
  // this before adding the next field, and sub-fields are added to their own list.
  if (Count() > 0) GetItem(Count() - 1)->LoadFromXMLItemStep2(AItem);
}

std::int32_t TplxFields::AddFieldFromXMLItem(const TplxFieldProperties& AProps,
                                             const TplxXMLItem&) {
  return AddStreamField(AProps);
}

bool TplxFields::CheckFieldFromProps(const TplxFieldProperties& AProps, const TplxXMLItem&,
                                     std::int32_t AFieldIndex) {
  return CheckStreamField(AProps, AFieldIndex);
}

bool TplxFields::CheckFromXMLItem(const TplxXMLItem& AItem) {
  // Equal counts keep GetItem(i) in range throughout the loop.
  if (AItem.Count() != Count()) return false;
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem* child = AItem.Items(i);
    // A field's block is in the file exactly when the file's field is saved;
    // the cube reads it by its own field's flag.
    const bool saved = child->PropExists("Saved") ? child->BoolProp("Saved") : true;
    if (saved != GetItem(i)->Saved()) return false;
    if (!CheckFieldFromXMLItem(*child, i)) return false;
    // Sub-fields on one side only would read the blocks of other fields.
    TplxFields* sub = GetItem(i)->SubFieldList();
    const std::int32_t fileSubs = child->Count() > 0 ? child->Items(0)->Count() : 0;
    if (fileSubs != (sub ? sub->Count() : 0)) return false;
    // sub cannot be null here: a count above zero has just been matched against it.
    if (fileSubs > 0 && !sub->CheckFromXMLItem(*child->Items(0))) return false;
  }
  return true;
}

bool TplxFields::CheckFieldFromXMLItem(const TplxXMLItem& AItem, std::int32_t AFieldIndex) {
  if (AItem.PropExists("CalcType")) return CheckCField(ReadCFieldProperties(AItem), AFieldIndex);
  return CheckFieldFromProps(plReadFieldProperties(AItem), AItem, AFieldIndex);
}
