/*
 * Keeps, for one master dictionary, the dictionaries of values derived from it and the maps that
 * lead from each master position to a derived entry. A derived value is read from a column, asked
 * of a custom query or converted from the master value; AddNewValue turns it into an entry, and
 * the entry's pointer goes into the slot of the master position. Since slots hold pointers,
 * sorting a derived dictionary leaves its map valid. A fill runs in a fixed order: loading on,
 * values added, sort, index, loading off. The manager's three lists share one attribute position
 * and change together.
 */
#include "engine/cube/fields/attributes.h"

#include <algorithm>

#include "engine/cube/base/index.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/base/utils.h"
#include "engine/cube/base/xml.h"
#include "platform/db/data_set.h"

// ---------------------------------------------------------------------------
// Platform data sets

void TplxDBAttributeDataSet::First() {
  FDataSet.First();
}
void TplxDBAttributeDataSet::Next() {
  FDataSet.Next();
}
bool TplxDBAttributeDataSet::Eof() {
  return FDataSet.Eof();
}

// The buffer is emptied first, so a false result never leaves the previous row's value behind. The
// result follows the converted buffer, so a value whose conversion gives no buffer also counts as
// Null.
bool TplxDBAttributeDataField::GetData(TplxRawValue& ABuffer) {
  ABuffer = TplxRawValue();
  plat::db::Field* field = FDataSet.DBDataSet().FindField(FFieldName);
  if (field == nullptr || field->IsNull()) return false;
  // The conversion uses the type declared for this column, not the cube's type. Going from one to
  // the other is left to the dictionary that reads the column.
  ABuffer = cplProcessorMap(FDataFieldType).ToPointer(field->Value());
  return static_cast<bool>(ABuffer);
}

// ---------------------------------------------------------------------------
// TplxAttributeUniqueValues

TplxAttributeUniqueValues::TplxAttributeUniqueValues(TplxUVOwnerField* AField,
                                                     TplxBaseUniqueValues* AMaster,
                                                     bool AWithCustomCaption,
                                                     TplxAttributeType AAttributeType)
    : TplxBaseUniqueValues(AField, AWithCustomCaption),
      FBaseUniqueValues(AMaster),
      FAttributeType(AAttributeType) {
  // Without the hook the flag keeps its default of false. FFromMasterSource and FLoadAllValues are
  // not read here and stay false, so an attribute made this way is never filled by the main
  // reference methods.
  if (auto* hook = dynamic_cast<TplxAttributeFieldHook*>(AField))
    FCalculateAfterAll = hook->CalculateAfterAll();
}

TplxAttributeUniqueValues::TplxAttributeUniqueValues(TplxUVOwnerField* AField,
                                                     TplxAttributeDataField* ADataField,
                                                     TplxAttributeDataField* AIDDataField,
                                                     TplxBaseUniqueValues* AMaster,
                                                     bool AWithCustomCaption)
    : TplxBaseUniqueValues(AField, AWithCustomCaption),
      FBaseUniqueValues(AMaster),
      FAttributeType(plxsft_Reference),
      FDataField(ADataField),
      FIDDataField(AIDDataField) {
  // FCalculateAfterAll is not taken from the hook and stays false, so reference attributes take
  // part only in the phases called with ACalculateAfterAll false.
  if (auto* hook = dynamic_cast<TplxAttributeFieldHook*>(AField)) {
    FFromMasterSource = hook->FromMasterSource();
    FLoadAllValues = hook->LoadAllValues();
  }
}

TplxAttributeUniqueValues::~TplxAttributeUniqueValues() = default;

std::string TplxAttributeUniqueValues::AttributeName() const {
  return plField()->CubeFieldName();
}

std::string TplxAttributeUniqueValues::AttributeDisplayLabel() const {
  if (auto* hook = dynamic_cast<TplxAttributeFieldHook*>(plField()))
    return hook->CubeFieldDisplayLabel();
  return plField()->CubeFieldName();
}

// None until NewPosition has set the manager, and none again once the attribute is removed, so
// every caller tests the result.
TplxAttributesLink* TplxAttributeUniqueValues::Link() const {
  return FAttributesManager ? &FAttributesManager->Link() : nullptr;
}

// The dictionary does not store its own position, so it is searched for in the manager's list. The
// map is grown before it is returned, which lets callers index it by any master position below
// Count without a check. The pointer leads into the manager's lists, so it must not be kept while
// attributes are added or removed.
std::vector<TplxCommonUV*>* TplxAttributeUniqueValues::Map() const {
  if (!FAttributesManager) return nullptr;
  const auto& list = FAttributesManager->FListUValues;
  const auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return nullptr;
  std::vector<TplxCommonUV*>& map =
      FAttributesManager->FListUVofPaths[ToIndex(std::int32_t(it - list.begin()))];
  FAttributesManager->ResizeMap(map);
  return &map;
}

TplxCommonUV* TplxAttributeUniqueValues::AddNull() {
  TplxCommonUV* node;
  AddNewValue(TplxRawValue(), node);
  return node;
}

// For a reference attribute the master entry is not looked at: the value comes from the row the
// data set stands on, so the caller must already be on the row that belongs to AMasterUValue. The
// other kinds work from the master value alone. In each case a buffer left empty adds a null.
TplxCommonUV* TplxAttributeUniqueValues::AddAttributeFrom(TplxCommonUV* AMasterUValue) {
  TplxRawValue buffer;
  switch (FAttributeType) {
    case plxsft_Reference:
      GetFieldAttributeValue(buffer);
      break;
    case plxsft_Custom: {
      // When the query gives no answer the conversion is skipped and the buffer stays empty, so an
      // unanswered value becomes a null entry and not an error.
      plat::Variant value;
      if (GetAttributeValue(FBaseUniqueValues->ValueAsVariant(AMasterUValue), value))
        buffer = DataTypeProcessor()->ToPointer(value);
      break;
    }
    case plxsft_Date:
    case plxsft_Time:
      // The date and time kinds differ only in the processor chosen here. The same master variant
      // is passed to both, and the processor's conversion is relied on to take its part from it.
      buffer = cplProcessorMap(FAttributeType == plxsft_Date ? pldt_Date : pldt_Time)
                   .ToPointer(FBaseUniqueValues->ValueAsVariant(AMasterUValue));
      break;
  }
  TplxCommonUV* node;
  AddNewValue(std::move(buffer), node);
  return node;
}

bool TplxAttributeUniqueValues::GetAttributeValue(const plat::Variant& AMasterValue,
                                                  plat::Variant& AAttributeValue) {
  // A dictionary outside a manager has no link and answers false. The query identifies the
  // attribute by two names, the master field's and its own.
  TplxAttributesLink* link = Link();
  return link && link->GetCustomAttributeValue(FBaseUniqueValues->plField()->CubeFieldName(),
                                               AttributeName(), AMasterValue, AAttributeValue);
}

bool TplxAttributeUniqueValues::ReadColumn(TplxAttributeDataField* AColumn, TplxDataType ACubeType,
                                           TplxRawValue& ABuffer) {
  ABuffer = TplxRawValue();
  if (!AColumn) return false;
  // The read time is a difference of unsigned 32-bit ticks, so it stays right when the counter
  // wraps: a start of 4294967290 and an end of 10 give 16.
  const std::uint32_t start = plxGetTickCount();
  AColumn->GetData(ABuffer);
  // A raw buffer can be read only by the processor of its own type, so a change of type goes
  // through a variant. Null has nothing to convert. With Convert false the buffer stays in the
  // column's type even if the cube type differs.
  if (ABuffer && AColumn->Convert() && AColumn->DataFieldType() != ACubeType) {
    const plat::Variant value = cplProcessorMap(AColumn->DataFieldType()).PointerAsVariant(ABuffer);
    ABuffer = cplProcessorMap(ACubeType).ToPointer(value);
  }
  if (TplxAttributesLink* link = Link()) link->AddFieldReadTime(plxGetTickCount() - start);
  return static_cast<bool>(ABuffer);
}

bool TplxAttributeUniqueValues::GetFieldAttributeValue(TplxRawValue& ABuffer) {
  return ReadColumn(FDataField, DataType(), ABuffer);
}

bool TplxAttributeUniqueValues::GetIDFieldAttributeValue(TplxRawValue& ABuffer) {
  // The key is looked up among the master's values, so it takes the master's
  // type even without Convert: a buffer of another type must never be
  // compared as a master value.
  ABuffer = TplxRawValue();
  if (!FIDDataField) return false;
  // The target type is the master's, not this dictionary's. With a text master and an integer key
  // column, for instance, the key 42 is turned into a text value before it is looked up.
  const TplxDataType masterType = FBaseUniqueValues->DataType();
  const std::uint32_t start = plxGetTickCount();
  FIDDataField->GetData(ABuffer);
  if (ABuffer && FIDDataField->DataFieldType() != masterType) {
    const plat::Variant value =
        cplProcessorMap(FIDDataField->DataFieldType()).PointerAsVariant(ABuffer);
    ABuffer = cplProcessorMap(masterType).ToPointer(value);
  }
  if (TplxAttributesLink* link = Link()) link->AddFieldReadTime(plxGetTickCount() - start);
  return static_cast<bool>(ABuffer);
}

// Only the pointers are stored and nothing is freed here, so both columns must outlive their use,
// until they are replaced or RemoveLinksToDataSource drops them.
void TplxAttributeUniqueValues::SetDataFields(TplxAttributeDataField* ADataField,
                                              TplxAttributeDataField* AIDDataField) {
  FDataField = ADataField;
  FIDDataField = AIDDataField;
}

// Afterwards both column reads return false with an empty buffer, and AttributeDataSet gives none.
// SetDataFields makes the columns readable again.
void TplxAttributeUniqueValues::RemoveLinksToDataSource() {
  TplxBaseUniqueValues::RemoveLinksToDataSource();
  FDataField = nullptr;
  FIDDataField = nullptr;
}

// The map block: per master value, in master order, the position of its
// attribute value; -1 for a slot that points nowhere.
void TplxAttributeUniqueValues::SaveAttributeMap(plat::Stream& AStream) {
  // Without a map every slot is written as -1, so the block still holds one 4-byte number per
  // master value and its reader stays in step. Three master values mapped to entry 2, nothing and
  // entry 0 are written as 2, -1, 0.
  const std::vector<TplxCommonUV*>* map = Map();
  for (std::int32_t i = 0; i < FBaseUniqueValues->Count(); ++i) {
    const TplxCommonUV* node = map ? (*map)[ToIndex(i)] : nullptr;
    AStream.WriteValue<std::int32_t>(node ? node->Index : -1);
  }
}

// Both dictionaries must be loaded before this call: the master's Count gives the length of the
// block, and the stored positions are resolved against this dictionary's entries.
void TplxAttributeUniqueValues::LoadAttributeMap(plat::Stream& AStream) {
  const std::int32_t n = FBaseUniqueValues->Count();
  // The size is checked before anything is read: 1000 master values need 4000 bytes. The product
  // is taken in 64 bits so a large count cannot overflow. A negative number of bytes left skips
  // the check, and then only the reads themselves can show a short stream.
  if (const std::int64_t left = plxBytesLeft(AStream); left >= 0 && left < std::int64_t(n) * 4)
    plUVRaiseDamaged("attribute map");
  std::vector<TplxCommonUV*>* map = Map();
  for (std::int32_t i = 0; i < n; ++i) {
    const auto position = AStream.ReadValue<std::int32_t>();
    // Valid positions run from -1 to Count() - 1. Each number is read and checked even when there
    // is no map to fill, so the stream always ends up just past the block.
    if (position < -1 || position >= Count()) plUVRaiseDamaged("attribute map position");
    if (map) (*map)[ToIndex(i)] = position < 0 ? nullptr : UValue(position);
  }
}

// The stored positions count within the incoming lists, not the merged dictionaries, so both sides
// are translated through TempList. If incoming master value 0 now has Index 7 and its entry is 2,
// slot 7 gets TempList()[2]. The master nodes' Index must therefore be up to date here.
void TplxAttributeUniqueValues::AppendAttributeMap(plat::Stream& AStream) {
  const std::int32_t n = FBaseUniqueValues->TempCount();
  if (const std::int64_t left = plxBytesLeft(AStream); left >= 0 && left < std::int64_t(n) * 4)
    plUVRaiseDamaged("attribute map");
  std::vector<TplxCommonUV*>* map = Map();
  const auto& masterNodes = FBaseUniqueValues->TempList();
  for (std::int32_t i = 0; i < n; ++i) {
    const auto entry = AStream.ReadValue<std::int32_t>();
    // The limit is the incoming list's TempCount, not Count. An entry of -1 is accepted but leaves
    // the slot as it was, where LoadAttributeMap would empty it.
    if (entry < -1 || entry >= TempCount()) plUVRaiseDamaged("attribute map position");
    if (map && entry >= 0)
      (*map)[ToIndex(masterNodes[ToIndex(i)]->Index)] = TempList()[ToIndex(entry)];
  }
}

// ---------------------------------------------------------------------------
// TplxAttributesManagerImpl

TplxAttributesManagerImpl::TplxAttributesManagerImpl(TplxBaseUniqueValues& ABaseUniqueValues,
                                                     TplxAttributesLink& ALink)
    : FBaseUniqueValues(ABaseUniqueValues), FLink(ALink) {}

TplxAttributesManagerImpl::~TplxAttributesManagerImpl() {
  // This runs before the members are destroyed, so the owned dictionaries are still alive. A
  // dictionary kept by its field may live on, and with the pointer cleared its Link and Map give
  // none instead of reaching freed lists.
  for (TplxAttributeUniqueValues* uv : FListUValues) uv->FAttributesManager = nullptr;
}

std::int32_t TplxAttributesManagerImpl::FindAttribute(std::string_view AName) const {
  for (std::int32_t i = 0; i < FAttributesCount; ++i)
    if (plSameTextAscii(AttributeAt(i)->AttributeName(), AName)) return i;
  return -1;
}

TplxAttributeUniqueValues* TplxAttributesManagerImpl::AttributeByName(
    std::string_view AName) const {
  const std::int32_t i = FindAttribute(AName);
  return i < 0 ? nullptr : AttributeAt(i);
}

// The map may be shorter than the master, because a stored attribute starts with an empty one, so
// the master position is checked against the map's size. The attribute position is not checked and
// must be valid.
std::int32_t TplxAttributesManagerImpl::AttributeUVIndex(std::int32_t AAttributeIndex,
                                                         std::int32_t AMasterUVIndex) const {
  const auto& map = Map(AAttributeIndex);
  if (AMasterUVIndex < 0 || ToIndex(AMasterUVIndex) >= map.size() || !map[ToIndex(AMasterUVIndex)])
    return -1;
  return map[ToIndex(AMasterUVIndex)]->Index;
}

// Only grows, and new slots are empty. With a capacity of 100 and a count of 3 the map gets 100
// slots. Growing may move the storage, so pointers taken from AttributeMaps before that no longer
// hold.
void TplxAttributesManagerImpl::ResizeMap(std::vector<TplxCommonUV*>& AMap) const {
  const auto capacity = ToIndex(std::max(FBaseUniqueValues.Capacity(), FBaseUniqueValues.Count()));
  if (AMap.size() < capacity) AMap.resize(capacity, nullptr);
}

// Makes room for a position past the end: asking for position 5 of a map of 3 gives 6 slots, with
// 3 to 5 empty. The reference holds only until that map is resized again, so it is meant to be
// used at once.
TplxCommonUV*& TplxAttributesManagerImpl::Slot(std::int32_t AAttribute, std::int32_t AUVIndex) {
  auto& map = FListUVofPaths[ToIndex(AAttribute)];
  if (ToIndex(AUVIndex) >= map.size())
    map.resize(std::max(ToIndex(AUVIndex) + 1, map.size()), nullptr);
  return map[ToIndex(AUVIndex)];
}

// ---- adding and removing

std::int32_t TplxAttributesManagerImpl::NewPosition(
    TplxAttributeUniqueValues* AUniqueValues, std::unique_ptr<TplxAttributeUniqueValues> AOwned,
    bool AWithMap) {
  // Each of the three lists gets exactly one element, which is what lets one position address the
  // map, the dictionary and its owner. For a dictionary the field keeps, the owner element is
  // empty but still present.
  std::vector<TplxCommonUV*> map;
  if (AWithMap)
    map.assign(ToIndex(std::max(FBaseUniqueValues.Capacity(), FBaseUniqueValues.Count())), nullptr);
  FListUVofPaths.push_back(std::move(map));
  FListUValues.push_back(AUniqueValues);
  FOwned.push_back(std::move(AOwned));
  AUniqueValues->FAttributesManager = this;
  // The returned position is the count before the increase: with two attributes present the new
  // one gets 2 and the count becomes 3.
  return FAttributesCount++;
}

// A name already present returns the existing attribute and makes no new field. Otherwise the link
// is given FAttributesCount, which is the position NewPosition assigns next, so nothing may be
// added in between. No dictionary from the link means nothing is registered.
TplxAttributeUniqueValues* TplxAttributesManagerImpl::AddAttribute(
    TplxSourceFieldHook& ASourceField) {
  if (TplxAttributeUniqueValues* existing = AttributeByName(FLink.SourceFieldName(ASourceField)))
    return existing;
  std::unique_ptr<TplxAttributeUniqueValues> uv =
      FLink.NewAttributeField(ASourceField, FBaseUniqueValues, FAttributesCount);
  TplxAttributeUniqueValues* result = uv.get();
  if (!result) return nullptr;
  NewPosition(result, std::move(uv), true);
  return result;
}

// The manager only refers to this dictionary, so the caller must keep it alive for as long as it
// is listed. The map stays empty until a later step sizes it.
void TplxAttributesManagerImpl::AddAttributeSaved(TplxAttributeUniqueValues& AUniqueValues) {
  FLink.SetAttributeIndex(AUniqueValues, NewPosition(&AUniqueValues, nullptr, false));
}

void TplxAttributesManagerImpl::AddAttributeSaved(
    std::unique_ptr<TplxAttributeUniqueValues> AUniqueValues) {
  // The reference is taken before the pointer is moved away. Moving changes the owner, not the
  // object's address, so it stays valid.
  TplxAttributeUniqueValues& uv = *AUniqueValues;
  FLink.SetAttributeIndex(uv, NewPosition(&uv, std::move(AUniqueValues), false));
}

// An attribute with the same name is returned whatever its kind, so the caller cannot take
// AAttributeType for granted. For a new one the link must supply a dictionary, since the result is
// used at once.
TplxAttributeUniqueValues* TplxAttributesManagerImpl::AddAttributeInRunTime(
    const TplxFieldProperties& AFieldProperties, TplxAttributeType AAttributeType) {
  if (TplxAttributeUniqueValues* existing = AttributeByName(AFieldProperties.CubeFieldName))
    return existing;
  std::unique_ptr<TplxAttributeUniqueValues> uv = FLink.NewAttributeFieldInRunTime(
      AFieldProperties, AAttributeType, FBaseUniqueValues, FAttributesCount);
  TplxAttributeUniqueValues* result = uv.get();
  FLink.SetAttributeIndex(*result, NewPosition(result, std::move(uv), true));
  return result;
}

// The position must be valid. The lists are brought to their new state first, then the field is
// deleted, and only then are the attributes that moved up told their new positions.
void TplxAttributesManagerImpl::RemoveAttribute(std::int32_t AAttributeIndex) {
  const std::size_t i = ToIndex(AAttributeIndex);
  TplxAttributeUniqueValues* uv = FListUValues[i];
  // Ownership is taken out before the erase, which would otherwise destroy the dictionary that
  // DeleteAttributeField still needs by reference. After that call uv is not used again.
  std::unique_ptr<TplxAttributeUniqueValues> owned = std::move(FOwned[i]);
  FListUVofPaths.erase(FListUVofPaths.begin() + AAttributeIndex);
  FListUValues.erase(FListUValues.begin() + AAttributeIndex);
  FOwned.erase(FOwned.begin() + AAttributeIndex);
  --FAttributesCount;
  uv->FAttributesManager = nullptr;
  FLink.DeleteAttributeField(*uv);
  owned.reset();
  // Positions above the removed one drop by one: after removing 1 out of 0 to 3, the former 2 and
  // 3 become 1 and 2, and their fields are told so.
  for (std::int32_t k = AAttributeIndex; k < FAttributesCount; ++k)
    FLink.SetAttributeIndex(*AttributeAt(k), k);
  // The caption and order sources hold attribute positions: they are looked
  // up again, and a removed one leaves its setting empty.
  const std::string caption = FBaseUniqueValues.CaptionSourceAttribute();
  FBaseUniqueValues.SetCaptionSourceAttribute({});
  FBaseUniqueValues.SetCaptionSourceAttribute(caption);
  const std::string order = FBaseUniqueValues.OrderSourceAttribute();
  FBaseUniqueValues.SetOrderSourceAttribute({});
  FBaseUniqueValues.SetOrderSourceAttribute(order);
}

void TplxAttributesManagerImpl::Clear() {
  // Each field is deleted while its dictionary still exists; only then do the lists go. Freeing
  // FOwned first would hand the link references to destroyed dictionaries.
  for (TplxAttributeUniqueValues* uv : FListUValues) {
    uv->FAttributesManager = nullptr;
    FLink.DeleteAttributeField(*uv);
  }
  FListUVofPaths.clear();
  FListUValues.clear();
  FOwned.clear();
  FAttributesCount = 0;
}

bool TplxAttributesManagerImpl::ExistsOfType(TplxAttributeType AType) const {
  for (const TplxAttributeUniqueValues* uv : FListUValues)
    if (uv->AttributeType() == AType) return true;
  return false;
}

void TplxAttributesManagerImpl::SetExistsDateAttribute(bool Value) {
  SetExistsPartAttribute(Value, plxsft_Date);
}

void TplxAttributesManagerImpl::SetExistsTimeAttribute(bool Value) {
  SetExistsPartAttribute(Value, plxsft_Time);
}

// Asking for the state already in place does nothing and opens no bracket. Adding builds and fills
// the attribute at once from the entries the master already holds, without waiting for the load
// phases.
void TplxAttributesManagerImpl::SetExistsPartAttribute(bool Value, TplxAttributeType AType) {
  if (Value == ExistsOfType(AType)) return;
  const bool date = AType == plxsft_Date;
  if (Value) {
    TplxFieldProperties properties;
    // For a master field named Created this gives #Date_Created or #Time_Created. The name is also
    // the key by which FindAttribute gets the position below.
    properties.CubeFieldName =
        (date ? "#Date_" : "#Time_") + FBaseUniqueValues.plField()->CubeFieldName();
    properties.CubeFieldDisplayLabel =
        plxResources().Get(date ? "sDateAttributeLabelPrefix" : "sTimeAttributeLabelPrefix") +
        FLink.MasterDisplayLabel();
    properties.DataType = date ? pldt_Date : pldt_Time;
    properties.CaseSensitive = !FBaseUniqueValues.IgnoreCase();
    properties.NullStr = FBaseUniqueValues.NullCaption();
    // A date or time part can be worked out again from the master values, so it need not be
    // stored, and it does not depend on other values having been calculated.
    properties.Saved = false;
    properties.CalculateAfterAll = false;

    FLink.StartChange();
    std::int32_t fieldIndex;
    try {
      TplxAttributeUniqueValues* uv = AddAttributeInRunTime(properties, AType);
      const std::int32_t a = FindAttribute(properties.CubeFieldName);
      // The order matters: values are collected with loading on, then sorted, then indexed, and
      // loading ends last. The slots written in between survive the sort because they point to
      // entries and hold no positions.
      uv->SetLoading(true);
      for (std::int32_t i = 0; i < FBaseUniqueValues.Count(); ++i) {
        TplxCommonUV* node = FBaseUniqueValues.UValue(i);
        Slot(a, i) = FBaseUniqueValues.IsNull(i) ? uv->AddNull() : uv->AddAttributeFrom(node);
      }
      uv->Sort(true);
      uv->SetIndex();
      uv->SetLoading(false);
      // Taken while the dictionary is at hand, for the closing call. That call stands outside the
      // try, so a failure in it cannot close the bracket a second time through the handler.
      fieldIndex = uv->FieldIndex();
    } catch (...) {
      // The bracket closes however the fill ends.
      FLink.StopChange(TplxSplitChange::None, -1);
      throw;
    }
    FLink.StopChange(TplxSplitChange::AddedOneSplit, fieldIndex);
  } else {
    // The search needs no upper bound: the test at the top returned unless an attribute of this
    // kind exists.
    std::int32_t a = 0;
    while (AttributeAt(a)->AttributeType() != AType) ++a;
    // Read now because RemoveAttribute destroys the dictionary, while both closing calls report
    // this index.
    const std::int32_t fieldIndex = AttributeAt(a)->FieldIndex();
    // Two brackets are used. The first closes at once and announces the deletion while the field
    // still exists; the second encloses the removal and reports it when done, with the index the
    // field had before.
    FLink.StartChange();
    FLink.StopChange(TplxSplitChange::DeletingOneSplit, fieldIndex);
    FLink.StartChange();
    try {
      RemoveAttribute(a);
    } catch (...) {
      FLink.StopChange(TplxSplitChange::None, -1);
      throw;
    }
    FLink.StopChange(TplxSplitChange::DeletedOneSplit, fieldIndex);
  }
}

// ---- by index

const void* TplxAttributesManagerImpl::AttributeDataSet(std::int32_t AAttribute) const {
  const TplxAttributeUniqueValues* uv = AttributeAt(AAttribute);
  // The key column is preferred because WalkReferenceSource also moves through the key column's
  // data set. Attributes without columns give none.
  const TplxAttributeDataField* column = uv->IDDataField() ? uv->IDDataField() : uv->DataField();
  const TplxAttributeDataSet* dataSet = column ? column->DataSet() : nullptr;
  return dataSet ? dataSet->Identity() : nullptr;
}

std::string TplxAttributesManagerImpl::AttributeDisplayValue(std::int32_t AUVIndex,
                                                             std::int32_t AAttribute) const {
  const TplxAttributeUniqueValues* uv = AttributeAt(AAttribute);
  const std::int32_t index = AttributeUVIndex(AAttribute, AUVIndex);
  // A slot that points nowhere reads as the attribute's null caption.
  return index < 0 ? uv->NullCaption() : uv->GetCaption(index);
}

// The result holds raw slot arrays, good only until one of those maps is resized or removed. With
// the filter on, places in the result are not attribute positions: if only attributes 0 and 2
// qualify, they come back as 0 and 1.
std::vector<TplxCommonUV**> TplxAttributesManagerImpl::AttributeMaps(bool AOnlyFromMasterSource) {
  std::vector<TplxCommonUV**> maps;
  for (std::int32_t a = 0; a < FAttributesCount; ++a) {
    if (AOnlyFromMasterSource && !AttributeAt(a)->FromMasterSource()) continue;
    // The dictionary's sorts move every slot below its count.
    ResizeMap(FListUVofPaths[ToIndex(a)]);
    maps.push_back(FListUVofPaths[ToIndex(a)].data());
  }
  return maps;
}

bool TplxAttributesManagerImpl::NotSaved(std::int32_t AAttribute) const {
  return !AttributeAt(AAttribute)->plField()->Saved();
}

bool TplxAttributesManagerImpl::AnyAttributeNotSaved() const {
  for (std::int32_t a = 0; a < FAttributesCount; ++a)
    if (NotSaved(a)) return true;
  return false;
}

// Start, fill, sort and stop calls of one phase must use the same two flags, since the flags alone
// decide which dictionaries are touched. Attributes read in the master's rows are never chosen and
// go through the main reference methods.
bool TplxAttributesManagerImpl::Selected(std::int32_t AAttribute, bool ACalculateAfterAll,
                                         bool AOnlyForNotSavedFields) const {
  const TplxAttributeUniqueValues* uv = AttributeAt(AAttribute);
  return !uv->FromMasterSource() && uv->CalculateAfterAll() == ACalculateAfterAll &&
         (!AOnlyForNotSavedFields || NotSaved(AAttribute));
}

// ---- attributes read in the master's own rows

void TplxAttributesManagerImpl::StartLoadMainReference() {
  for (TplxAttributeUniqueValues* uv : FListUValues)
    if (uv->FromMasterSource()) uv->SetLoading(true);
}

void TplxAttributesManagerImpl::StopLoadMainReference() {
  for (TplxAttributeUniqueValues* uv : FListUValues)
    if (uv->FromMasterSource()) uv->SetLoading(false);
}

// Must be called while the master's data set still stands on the row that gave AUValue, because
// the attribute columns are read from that row. The null entry is recognised by its address, and
// its columns are not read.
void TplxAttributesManagerImpl::AddUValueMainReference(TplxCommonUV* AUValue,
                                                       std::int32_t AUVIndex) {
  const bool isNull = AUValue == FBaseUniqueValues.NullValue();
  for (std::int32_t a = 0; a < FAttributesCount; ++a) {
    TplxAttributeUniqueValues* uv = AttributeAt(a);
    if (!uv->FromMasterSource()) continue;
    Slot(a, AUVIndex) = isNull ? uv->AddNull() : uv->AddAttributeFrom(AUValue);
  }
}

void TplxAttributesManagerImpl::SortMainReference() {
  for (TplxAttributeUniqueValues* uv : FListUValues)
    if (uv->FromMasterSource()) uv->Sort(true);
}

void TplxAttributesManagerImpl::SetIndexMainReference() {
  for (TplxAttributeUniqueValues* uv : FListUValues)
    if (uv->FromMasterSource()) uv->SetIndex();
}

// Unlike ResizeMap this can also shrink a map. Slots from the count on are emptied so no old
// pointers show up when the master grows into them: with capacity 8 and count 5, slots 5 to 7 are
// cleared. When the capacity is below the count, the min keeps the start of the range inside the
// map.
void TplxAttributesManagerImpl::ChangeCapacity(std::int32_t ACapacity) {
  const std::int32_t count = FBaseUniqueValues.Count();
  for (std::int32_t a = 0; a < FAttributesCount; ++a) {
    if (!AttributeAt(a)->FromMasterSource()) continue;
    auto& map = FListUVofPaths[ToIndex(a)];
    map.resize(ToIndex(ACapacity), nullptr);
    std::fill(map.begin() + std::min(ToIndex(count), map.size()), map.end(), nullptr);
  }
}

// ---- following the master

void TplxAttributesManagerImpl::Insert(std::int32_t AUVIndex) {
  const std::int32_t count = FBaseUniqueValues.Count();  // already holds the new entry
  for (auto& map : FListUVofPaths) {
    // Room is made first, then the tail moves up by one, copied from the back because the ranges
    // overlap. With a count of 5 and a new entry at 2, slots 2 and 3 move to 3 and 4. An entry at
    // the end moves nothing. The new slot stays empty until a value or a null is added for it.
    ResizeMap(map);
    if (AUVIndex < count - 1)
      std::copy_backward(map.begin() + AUVIndex, map.begin() + (count - 1), map.begin() + count);
    map[ToIndex(AUVIndex)] = nullptr;
  }
}

// AOldPositions[i] is where the value now at i used to be: {2, 0, 1} puts old slot 2 first. A
// separate vector is filled because moving in place would overwrite slots still to be read. Old
// positions past the map's end, and slots past the list, come out empty.
void TplxAttributesManagerImpl::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  for (auto& map : FListUVofPaths) {
    std::vector<TplxCommonUV*> moved(std::max(map.size(), AOldPositions.size()), nullptr);
    for (std::size_t i = 0; i < AOldPositions.size(); ++i) {
      const auto from = ToIndex(AOldPositions[i]);
      if (from < map.size()) moved[i] = map[from];
    }
    map = std::move(moved);
    ResizeMap(map);
  }
}

void TplxAttributesManagerImpl::StartAppend() {
  for (TplxAttributeUniqueValues* uv : FListUValues) uv->StartAppend();
}

void TplxAttributesManagerImpl::StopAppend() {
  for (TplxAttributeUniqueValues* uv : FListUValues) uv->StopAppend();
}

void TplxAttributesManagerImpl::SetCapacity(bool ASetAllToNil, bool AOnlyForNotSavedFields) {
  const auto capacity = ToIndex(std::max(FBaseUniqueValues.Capacity(), FBaseUniqueValues.Count()));
  const auto count = ToIndex(FBaseUniqueValues.Count());
  for (std::int32_t a = 0; a < FAttributesCount; ++a) {
    if (AOnlyForNotSavedFields && !NotSaved(a)) continue;
    auto& map = FListUVofPaths[ToIndex(a)];
    // Sets the exact size, so a map can shrink to the master's capacity but never below its count.
    // The exception for attributes read in the master's rows holds only for the full pass; in the
    // pass for fields not saved their slots are emptied too.
    map.resize(capacity, nullptr);
    // Slots of attributes read in the master's rows were filled during its walk.
    if (ASetAllToNil && (AOnlyForNotSavedFields || !AttributeAt(a)->FromMasterSource()))
      std::fill(map.begin(), map.begin() + count, nullptr);
  }
}

void TplxAttributesManagerImpl::Recapacity(bool AOnlyForNotSavedFields) {
  for (std::int32_t a = 0; a < FAttributesCount; ++a)
    if (!AOnlyForNotSavedFields || NotSaved(a)) AttributeAt(a)->Recapacity();
}

void TplxAttributesManagerImpl::ClearGroups() {
  for (TplxAttributeUniqueValues* uv : FListUValues) uv->ClearGroups();
}

// ---- phases

void TplxAttributesManagerImpl::StartLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  for (std::int32_t a = 0; a < FAttributesCount; ++a)
    if (Selected(a, ACalculateAfterAll, AOnlyForNotSavedFields)) AttributeAt(a)->SetLoading(true);
}

void TplxAttributesManagerImpl::StopLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  for (std::int32_t a = 0; a < FAttributesCount; ++a)
    if (Selected(a, ACalculateAfterAll, AOnlyForNotSavedFields)) AttributeAt(a)->SetLoading(false);
}

void TplxAttributesManagerImpl::Sort(bool AFirstStep, bool ACalculateAfterAll,
                                     bool AOnlyForNotSavedFields) {
  for (std::int32_t a = 0; a < FAttributesCount; ++a) {
    if (!Selected(a, ACalculateAfterAll, AOnlyForNotSavedFields)) continue;
    TplxAttributeUniqueValues* uv = AttributeAt(a);
    // Sort has to stay the first operand, because it must run in both steps. After the first step
    // the index is left to a separate SetIndex call; after the second it is set here, and only if
    // Sort returned true.
    if (uv->Sort(AFirstStep) && !AFirstStep) uv->SetIndex();
  }
}

void TplxAttributesManagerImpl::SetIndex(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  for (std::int32_t a = 0; a < FAttributesCount; ++a)
    if (Selected(a, ACalculateAfterAll, AOnlyForNotSavedFields)) AttributeAt(a)->SetIndex();
}

// Selected is not used here, so attributes read in the master's rows are included as well; they
// come in the pass with ACalculateAfterAll false.
void TplxAttributesManagerImpl::SetCaptionAndGroupCapacity(bool ACalculateAfterAll) {
  for (TplxAttributeUniqueValues* uv : FListUValues)
    if (uv->CalculateAfterAll() == ACalculateAfterAll) uv->SetCaptionAndGroupCapacity();
}

void TplxAttributesManagerImpl::AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                          bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  const bool isNull = AUValue == FBaseUniqueValues.NullValue();
  for (std::int32_t a = 0; a < FAttributesCount; ++a) {
    TplxAttributeUniqueValues* uv = AttributeAt(a);
    // Reference attributes are passed over because their values come from data set rows and not
    // from the master entry. Custom, date and time attributes remain.
    if (uv->AttributeType() == plxsft_Reference ||
        !Selected(a, ACalculateAfterAll, AOnlyForNotSavedFields))
      continue;
    Slot(a, AUVIndex) = isNull ? uv->AddNull() : uv->AddAttributeFrom(AUValue);
  }
}

// No phase filter is applied to the one attribute named. If it is a reference attribute, its data
// set must stand on the matching row.
void TplxAttributesManagerImpl::AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                          std::int32_t AAttribute) {
  TplxAttributeUniqueValues* uv = AttributeAt(AAttribute);
  Slot(AAttribute, AUVIndex) =
      AUValue == FBaseUniqueValues.NullValue() ? uv->AddNull() : uv->AddAttributeFrom(AUValue);
}

void TplxAttributesManagerImpl::AddUValueNonReference(TplxCommonUV* AUValue,
                                                      std::int32_t AUVIndex) {
  const bool isNull = AUValue == FBaseUniqueValues.NullValue();
  for (std::int32_t a = 0; a < FAttributesCount; ++a) {
    TplxAttributeUniqueValues* uv = AttributeAt(a);
    // The master's null entry is never matched by a row of a reference data set, so reference
    // attributes with their own data set get its null slot here. For other values they are skipped
    // and left to the walk.
    if (isNull) {
      if (!uv->FromMasterSource() && !uv->CalculateAfterAll()) Slot(a, AUVIndex) = uv->AddNull();
    } else if (uv->AttributeType() != plxsft_Reference) {
      Slot(a, AUVIndex) = uv->AddAttributeFrom(AUValue);
    }
  }
}

// Reference attributes are included, unlike in AddUValue, since adding a null needs no row.
void TplxAttributesManagerImpl::AddUValueNull(std::int32_t AUVIndex, bool ACalculateAfterAll,
                                              bool AOnlyForNotSavedFields) {
  for (std::int32_t a = 0; a < FAttributesCount; ++a)
    if (Selected(a, ACalculateAfterAll, AOnlyForNotSavedFields))
      Slot(a, AUVIndex) = AttributeAt(a)->AddNull();
}

void TplxAttributesManagerImpl::AddUValueNullMainReference(std::int32_t AUVIndex) {
  for (std::int32_t a = 0; a < FAttributesCount; ++a)
    if (AttributeAt(a)->FromMasterSource()) Slot(a, AUVIndex) = AttributeAt(a)->AddNull();
}

void TplxAttributesManagerImpl::AddUValueNull(std::int32_t AUVIndex, std::int32_t AAttribute) {
  Slot(AAttribute, AUVIndex) = AttributeAt(AAttribute)->AddNull();
}

void TplxAttributesManagerImpl::LoadAttributes(bool AOnlyForNotSavedFields) {
  for (TplxAttributeUniqueValues* uv : FListUValues) uv->LoadAttributes(AOnlyForNotSavedFields);
}

void TplxAttributesManagerImpl::FillNonSavedUVs() {
  for (TplxAttributeUniqueValues* uv : FListUValues) uv->FillNonSavedUVs();
}

// ---- reference data sets

void TplxAttributesManagerImpl::LoadReferenceSource(const void*,
                                                    const std::vector<std::int32_t>& AAttributes) {
  // The walk comes first, so only slots that no row has filled receive a null. The other way
  // round, a dictionary would gain a null entry even when every master value has its row.
  WalkReferenceSource(AAttributes);
  SetNullForUnReferenced(AAttributes);
}

void TplxAttributesManagerImpl::AppendReferenceSource(
    const void*, const std::vector<std::int32_t>& AAttributes) {
  // The dictionaries are outside their load phase: their new values go in at once.
  for (std::int32_t a : AAttributes) AttributeAt(a)->StartAppend();
  // The append state is ended on both ways out, so a failed walk does not leave the dictionaries
  // in it, and the error is passed on afterwards.
  try {
    WalkReferenceSource(AAttributes);
    SetNullForUnReferenced(AAttributes);
  } catch (...) {
    for (std::int32_t a : AAttributes) AttributeAt(a)->StopAppend();
    throw;
  }
  for (std::int32_t a : AAttributes) AttributeAt(a)->StopAppend();
}

void TplxAttributesManagerImpl::WalkReferenceSource(const std::vector<std::int32_t>& AAttributes) {
  if (AAttributes.empty()) return;
  // All listed attributes read the same data set; the first one's key column walks it.
  const TplxAttributeUniqueValues* first = AttributeAt(AAttributes.front());
  // Without a key column or its data set the walk ends quietly, and the SetNullForUnReferenced
  // call that follows in both callers maps the empty slots to null.
  TplxAttributeDataField* key = first->IDDataField();
  TplxAttributeDataSet* dataSet = key ? key->DataSet() : nullptr;
  if (!dataSet) return;

  // The tick measures only movement through the data set. It is restarted after each row is
  // processed, because the column reads add their own time. The last move, or just First on an
  // empty data set, is counted after the loop.
  std::uint32_t tick = plxGetTickCount();
  dataSet->First();
  FLink.StartProgress(plxpFetchingData);
  try {
    std::int32_t row = 0;
    while (!dataSet->Eof()) {
      FLink.Progress(++row);
      FLink.AddRowMoveTime(plxGetTickCount() - tick);
      AddReferenceValue(AAttributes);
      tick = plxGetTickCount();
      dataSet->Next();
    }
  } catch (...) {
    FLink.StopProgress();
    throw;
  }
  FLink.StopProgress();
  FLink.AddRowMoveTime(plxGetTickCount() - tick);
}

void TplxAttributesManagerImpl::AddReferenceValue(const std::vector<std::int32_t>& AAttributes) {
  TplxRawValue key;
  // The key is read once, through the first attribute, and used for all listed ones, so they must
  // share the key column's meaning as well as the data set. The result can be ignored because a
  // failed read leaves the key empty, which is tested below.
  AttributeAt(AAttributes.front())->GetIDFieldAttributeValue(key);
  TplxCommonUV* master = nullptr;
  std::int32_t position = 0;
  // A row without a key belongs to no master value: the master's null entry
  // always maps to the attribute's null entry.
  const bool found = key && FBaseUniqueValues.FindUValue(key, master, position, true);
  for (std::int32_t a : AAttributes) {
    TplxAttributeUniqueValues* uv = AttributeAt(a);
    // If key 7 is not among the master values, the row is skipped, except for attributes that load
    // all values: these add the value to their dictionary, but no slot points to it.
    if (!found && !uv->LoadAllValues()) continue;
    TplxRawValue value;
    uv->GetFieldAttributeValue(value);
    TplxCommonUV* node;
    // When several rows have the same key, each value is added but the slot is overwritten, so the
    // last row decides what the master value maps to.
    uv->AddNewValue(std::move(value), node);
    // The node's Index is its list position also while the master keeps an index list.
    if (found) Slot(a, master->Index) = node;
  }
}

void TplxAttributesManagerImpl::SetNullForUnReferenced() {
  std::vector<std::int32_t> all(ToIndex(FAttributesCount));
  for (std::int32_t a = 0; a < FAttributesCount; ++a) all[ToIndex(a)] = a;
  SetNullForUnReferenced(all);
}

void TplxAttributesManagerImpl::SetNullForUnReferenced(
    const std::vector<std::int32_t>& AAttributes) {
  for (std::int32_t a : AAttributes) {
    TplxAttributeUniqueValues* uv = AttributeAt(a);
    // Filled slots are left alone, so a second run changes nothing. A null is added only where a
    // gap is found, so a fully mapped attribute gets none from here.
    for (std::int32_t i = 0; i < FBaseUniqueValues.Count(); ++i)
      if (TplxCommonUV*& slot = Slot(a, i); !slot) slot = uv->AddNull();
  }
}

// ---- groups document

void TplxAttributesManagerImpl::SaveGroupsToXML(TplxXMLItem& AItem, bool AOnlyForNotSavedFields) {
  if (FAttributesCount == 0) return;
  // The item is created before it is known whether anything will be written, because the
  // dictionaries need a parent to write into.
  TplxXMLItem* attributes = AItem.Add("Attributes");
  for (TplxAttributeUniqueValues* uv : FListUValues)
    uv->SaveGroupsToXML(attributes, AOnlyForNotSavedFields);
  if (attributes->Count() == 0) delete attributes;  // leaves the parent's list
}

// Reads the direct children of AItem, so the caller passes the item that holds the attributes,
// while SaveGroupsToXML takes its parent. Matching by name lets the order differ from the
// attribute positions, and children with an unknown name are skipped.
void TplxAttributesManagerImpl::LoadGroupsFromXML(const TplxXMLItem& AItem) {
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    TplxXMLItem* child = AItem.Items(i);
    if (TplxAttributeUniqueValues* uv = AttributeByName(child->Prop("name")))
      uv->LoadGroupsFromXML(child);
  }
}
