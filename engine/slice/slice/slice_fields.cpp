/*
 * Keeps the slice's fields in list order and, beside it, in a display order sorted by the
 * comparison that SetFieldsOrder installs. AddCubeField walks a cube field and its sub-fields and
 * appends one slice field of the matching class for each. The lookups scan the list order and the
 * first match wins. Adding, inserting, deleting or clearing takes a new generation number, by
 * which a view sees that its own copies are stale. BuildTree follows the display order, while
 * saving follows the list order and loading only updates fields already in the list.
 */
#include "engine/slice/slice/slice_fields.h"

#include "engine/cube/base/string_utils.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/tick.h"

TplxSliceFields::TplxSliceFields(TplxSlice* ASlice)
    : TplxOrderList(true), FSlice(ASlice), FGeneration(plat::NextGeneration()) {
  SetOwnsItems<TplxSliceField>();
  if (FSlice != nullptr) SetFieldsOrder(FSlice->FieldsOrder());
}

// The number is renewed before the list changes, so an Add that throws causes at most a needless
// refresh, not a missed one.
std::int32_t TplxSliceFields::Add(void* Item) {
  FGeneration = plat::NextGeneration();
  return TplxOrderList::Add(Item);
}

void TplxSliceFields::Insert(std::int32_t Index, void* Item) {
  FGeneration = plat::NextGeneration();
  TplxOrderList::Insert(Index, Item);
}

void TplxSliceFields::Delete(std::int32_t Index) {
  FGeneration = plat::NextGeneration();
  TplxOrderList::Delete(Index);
}

void TplxSliceFields::Clear() {
  FGeneration = plat::NextGeneration();
  TplxOrderList::Clear();
}

// The result is also the index of the field's own slice field, because a field goes in before its
// sub-fields. With 5 fields in the list, a cube field with two plain attributes returns 5 and
// fills 5, 6 and 7. For null the count comes back and nothing is added.
std::int32_t TplxSliceFields::AddCubeField(TplxCommonField* ACubeField) {
  const std::int32_t before = Count();
  if (ACubeField != nullptr) ProcessField(ACubeField);
  return before;
}

void TplxSliceFields::ProcessField(TplxCommonField* ACubeField) {
  InternalAddCubeField(ACubeField);
  if (const TplxAttributeFields* subs = ACubeField->Fields())
    for (std::int32_t i = 0; i < subs->Count(); ++i) ProcessField(plxField(*subs, i));
}

TplxSliceField* TplxSliceFields::InternalAddCubeField(TplxCommonField* ACubeField) {
  std::unique_ptr<TplxSliceField> field;
  if (dynamic_cast<TplxAttributeField*>(ACubeField) != nullptr)
    field = std::make_unique<TplxSliceAttributeCubeField>(FSlice, ACubeField);
  else if (dynamic_cast<TplxCommonDatePathField*>(ACubeField) != nullptr)
    field = std::make_unique<TplxSliceDateSplitCubeField>(FSlice, ACubeField);
  else if (dynamic_cast<TplxCommonTimePathField*>(ACubeField) != nullptr)
    field = std::make_unique<TplxSliceTimeSplitCubeField>(FSlice, ACubeField);
  else
    field = std::make_unique<TplxCommonUVSliceCubeField>(FSlice, ACubeField);
  // The smart pointer lets go only after Add has returned; from then on the list owns the field.
  Add(field.get());
  return field.release();
}

std::int32_t TplxSliceFields::IndexOfCubeField(const TplxCommonField* ACubeField) const {
  if (ACubeField == nullptr) return -1;
  for (std::int32_t i = 0; i < Count(); ++i)
    if (const auto* f = dynamic_cast<const TplxCommonSliceCubeField*>(Items(i));
        f != nullptr && f->CubeField() == ACubeField)
      return i;
  return -1;
}

TplxSliceField* TplxSliceFields::ItemByCubeField(const TplxCommonField* ACubeField) const {
  const std::int32_t i = IndexOfCubeField(ACubeField);
  return i >= 0 ? Items(i) : nullptr;
}

// Removes this one entry only: slice fields of its sub-fields are entries of their own and need
// their own calls. An unbound cube field is ignored.
void TplxSliceFields::DeleteCubeField(const TplxCommonField* ACubeField) {
  const std::int32_t i = IndexOfCubeField(ACubeField);
  if (i >= 0) Delete(i);
}

std::int32_t TplxSliceFields::IndexOfField(const std::string& AName) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (plStrCompare(Items(i)->GetFieldName(), AName) == 0) return i;
  return -1;
}

TplxSliceField* TplxSliceFields::ItemByName(const std::string& AName) const {
  const std::int32_t i = IndexOfField(AName);
  return i >= 0 ? Items(i) : nullptr;
}

bool TplxSliceFields::Find(const std::string& AName, std::int32_t& AIndex) const {
  AIndex = IndexOfField(AName);
  return AIndex >= 0;
}

TplxSliceField* TplxSliceFields::ItemByCaption(const std::string& ACaption) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (plStrCompare(Items(i)->GetCaption(), ACaption) == 0) return Items(i);
  return nullptr;
}

void TplxSliceFields::SetFieldsOrder(TplxFieldsOrder Value) {
  // The list sorts again as soon as its comparison changes.
  switch (Value) {
    case plfloByDataSet:
      // A and B are list indexes, so comparing them directly makes the display order equal the
      // list order.
      SetCompare([](std::int32_t A, std::int32_t B) { return plxIntCompare(A, B); });
      break;
    case plfloByFieldName:
      SetCompare([this](std::int32_t A, std::int32_t B) {
        return plStrCompare(Items(A)->GetFieldName(), Items(B)->GetFieldName());
      });
      break;
    case plfloByFieldDisplayLabel:
      SetCompare([this](std::int32_t A, std::int32_t B) {
        return plStrCompare(Items(A)->GetCaption(), Items(B)->GetCaption());
      });
      break;
    case plfloCustom:
      SetCompare([this](std::int32_t A, std::int32_t B) {
        // The handler is looked up at each comparison, so it may be assigned after this order was
        // chosen. Without one the list order applies.
        if (FSlice != nullptr && FSlice->OnFieldsListSortCompare)
          return FSlice->OnFieldsListSortCompare(Items(A)->GetFieldName(),
                                                 Items(B)->GetFieldName());
        return plxIntCompare(A, B);
      });
      break;
    default:
      break;
  }
}

std::unique_ptr<TplxTree> TplxSliceFields::BuildTree() const {
  auto tree = std::make_unique<TplxTree>();
  auto nodeOf = [&](TplxSliceField* AField, auto& ASelf) -> TplxTreeNode* {
    // A field may already have its node because one of its parts came earlier in display order. If
    // attribute A sorts before its master M, the visit to A makes M's node first and the later
    // visit to M finds it here.
    if (TplxTreeNode* node = tree->FindByData(AField)) return node;
    TplxTreeNode* parent = nullptr;
    if (const auto* bound = dynamic_cast<const TplxCommonSliceCubeField*>(AField))
      if (TplxCommonField* master = bound->CubeField()->MasterField())
        if (TplxSliceField* masterField = ItemByCubeField(master))
          parent = ASelf(masterField, ASelf);
    // The parent stays null, giving a top-level node, when the field has no master or the master
    // has no slice field in this list.
    TplxTreeNode* node = tree->AddChild(parent);
    node->Data = AField;
    return node;
  };
  for (std::int32_t p = 0; p < Count(); ++p) nodeOf(ItemsByOrder(p), nodeOf);
  return tree;
}

void TplxSliceFields::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("fields");
  for (std::int32_t i = 0; i < Count(); ++i) Items(i)->SaveToXML(*AItem.Add());
}

void TplxSliceFields::LoadFromXML(const TplxXMLItem& AItem) {
  if (AItem.Name() != "fields") return;
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem& child = *AItem.Items(i);
    // Matching is by name, so the order of elements does not matter. Names without a slice field
    // are skipped, and fields the document does not mention are not touched here.
    if (TplxSliceField* field = ItemByName(child.Prop("name"))) field->LoadFromXML(child);
  }
}
