/*
 * Implements the fields of a cube: what a field is called, where its values come from, and how
 * they are read, grouped, saved and reloaded. A TplxCommonUVField reads a dictionary of unique
 * values, which its data loader helps to build, while a date or time part field derives its
 * entries from its master field's dictionary. Sub-fields hang under a master through
 * TplxAttributeFields, and TplxMasterFields holds the top level. Constructors set the loader and
 * properties first and create the values last. When a saved cube is met again, the Check methods
 * decide whether an existing field fits the stored properties, and some of them also switch its
 * loader on a match.
 */
#include "engine/cube/fields/cube_fields.h"

#include <utility>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/formats.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/fields/custom_captions.h"

namespace {

// The text is fetched from the resources on each call and then copied into the field, so a field
// keeps the text it got at construction or at its last source change.
std::string EngineNullStr() {
  return plxResources().Get("sNull");
}

// Closes the cube's change bracket also when a listener fails.
struct TChangeBracket {
  // The cube is borrowed and may be null, in which case both ends of the bracket do nothing.
  TplxCubeHook* cube;
  explicit TChangeBracket(TplxCubeHook* ACube) : cube(ACube) {
    // If StartChange throws, the object was never constructed and its destructor does not run, so
    // no unmatched StopChange follows.
    if (cube) cube->StartChange();
  }
  ~TChangeBracket() {
    if (cube) cube->StopChange();
  }
  // A copy would run the destructor twice and call StopChange two times for one StartChange.
  TChangeBracket(const TChangeBracket&) = delete;
  TChangeBracket& operator=(const TChangeBracket&) = delete;
};

}  // namespace

// ===========================================================================
// TplxCommonField

TplxCommonField::TplxCommonField(TplxCubeHook* ACube) : FCube(ACube), FNullStr(EngineNullStr()) {}

TplxCommonField::~TplxCommonField() = default;

// The argument is ignored here and the field becomes saved in either case; TplxAttributeField
// honours it for attributes that are not references. Constructors that take properties write
// FSaved directly, so a field can still start out unsaved.
void TplxCommonField::SetSaved(bool) {
  FSaved = true;
}

bool TplxCommonField::CubeAppending() const {
  return FCube != nullptr && FCube->Appending();
}

void TplxCommonField::AddSortTime(std::uint32_t AMilliseconds) {
  if (FCube) FCube->AddSortTime(AMilliseconds);
}

// The result is null for a field without a cube, so callers have to test it.
const TplxFormat* TplxCommonField::DefaultDisplayFormat(TplxDataType ADataType) const {
  return FCube ? FCube->DefaultDisplayFormat(ADataType) : nullptr;
}

plat::Variant TplxCommonField::ReadOldVariant(plat::Stream& AStream) {
  // A field read from an old cube keeps the variant type recorded there, which takes precedence
  // over the type derived from FDataType.
  const plat::VarType varType =
      FOldSavedCubeField ? FOldSavedCubeField->VarType : DataTypeToVarType(FDataType);
  if (FCube) return FCube->ReadOldVariant(AStream, varType);
  // Without a cube a temporary plain hook does the reading, so a detached field can still consume
  // its values from the stream.
  TplxPlainCubeHook plain;
  return plain.ReadOldVariant(AStream, varType);
}

std::unique_ptr<TplxUVSplitHook> TplxCommonField::NewSplitManager(
    TplxBaseUniqueValues& AUniqueValues) {
  // The cube is asked first and may supply its own manager; a null answer or a missing cube leads
  // to the default. The group and caption managers below follow the same pattern.
  auto manager = FCube ? FCube->NewSplitManager(*this, AUniqueValues) : nullptr;
  // The explicit move is needed because the operand of a conditional expression is not moved
  // implicitly, and a unique_ptr cannot be copied.
  return manager ? std::move(manager) : TplxUVOwnerField::NewSplitManager(AUniqueValues);
}

std::unique_ptr<TplxUVGroupHook> TplxCommonField::NewGroupManager(
    TplxBaseUniqueValues& AUniqueValues) {
  auto manager = FCube ? FCube->NewGroupManager(*this, AUniqueValues) : nullptr;
  return manager ? std::move(manager) : std::make_unique<TplxUVSGroupManager>(AUniqueValues);
}

std::unique_ptr<TplxUVCaptionHook> TplxCommonField::NewCustomCaptionManager(
    TplxBaseUniqueValues& AUniqueValues) {
  auto manager = FCube ? FCube->NewCustomCaptionManager(*this, AUniqueValues) : nullptr;
  return manager ? std::move(manager) : std::make_unique<TplxCustomCaptionManager>(AUniqueValues);
}

// Position k counts from the outermost master, and the last entry is the direct master. The index
// is not checked, so k must be below the length of the map.
const TplxRowStoreField* TplxCommonField::MasterFieldsMap(std::int32_t k) const {
  return FMasterFieldsMap[static_cast<std::size_t>(k)];
}

// A field that is not derived from another one shares its positions with the master, so the index
// passes through unchanged. Attribute and part fields replace this with a real lookup.
std::int32_t TplxCommonField::IndexFromMasterIndex(std::int32_t AMasterIndex) const {
  return AMasterIndex;
}

void TplxCommonField::SetCubeFieldDisplayLabel(const std::string& Value) {
  // An equal label returns before the bracket opens, so the cube sees no change at all.
  if (Value == FCubeFieldDisplayLabel) return;
  TChangeBracket bracket(FCube);
  // The cube is told while the field still holds the old label, so both the old and the new text
  // are available during the call. If it throws, the old label stays and the bracket still closes.
  if (FCube) FCube->UpdateDisplayLabel(this, Value);
  FCubeFieldDisplayLabel = Value;
}

void TplxCommonField::StartChange() {
  if (FCube) FCube->StartChange();
}

// Ends a change begun with StartChange, so the two calls must be paired. The kind of change is
// translated into the cube's own set, and a kind other than groups or caption closes the bracket
// with an empty set.
void TplxCommonField::StopChange(TplxGroupsChange AChange, std::int32_t AIndex) {
  if (!FCube) return;
  // The value -2 asks the field to work out the index itself; any other value is passed on as
  // given.
  if (AIndex == -2) {
    // A part's groups belong to its master field's values.
    const bool part = dynamic_cast<const TplxCommonStdPathField*>(this) != nullptr;
    // For example, a part whose master has index 3 reports 3, while a field that is no part
    // reports its own FIndex.
    AIndex = part && FMasterField ? FMasterField->Index() : FIndex;
  }
  TplxChangesInCube changes;
  if (AChange == grc_Groups) changes.Include(chc_GroupsChanged);
  if (AChange == grc_Caption) changes.Include(chc_Caption);
  FCube->StopFieldChange(changes, AIndex);
}

TplxCommonField* TplxCommonField::Attribute(std::string_view AName) const {
  // Only direct sub-fields are searched. The static cast relies on the list holding nothing but
  // TplxCommonField objects, and it keeps a null result null.
  return FFields ? static_cast<TplxCommonField*>(FFields->GetItemAtName(AName)) : nullptr;
}

TplxFields* TplxCommonField::SubFieldList() const {
  return FFields.get();
}

void TplxCommonField::DeleteLoader() {
  // A calculated field keeps its loader, since its values come from the calculation and not from a
  // source that can be detached.
  if (FDataLoaderType != dlt_Calculation) SetDataLoaderType(dlt_None);
}

std::int32_t TplxCommonField::GroupCount() const {
  // The Raw methods go straight to the group manager, so the public methods test GetCanGroup
  // first. That spares them the error or the null access that a field without a dictionary would
  // cause.
  return GetCanGroup() ? RawGroupCount() : 0;
}

std::string TplxCommonField::GroupCaption(std::int32_t g) const {
  return GetCanGroup() ? RawGroupCaption(g) : std::string();
}

void TplxCommonField::SetGroupCaption(std::int32_t g, const std::string& Value) {
  // The caption is dropped silently when the field has no group manager of the expected class.
  if (TplxCommonGroupManager* groups = GetGroupManager()) groups->SetCaption(g, Value);
}

// The group managers keep each group's members in position order.
std::int32_t TplxCommonField::GroupUVCount(std::int32_t g) const {
  // The order of the tests matters: RawGroupCount may only be asked once grouping is known to be
  // on. A bad group number yields 0 and not an error.
  if (!GetCanGroup() || g < 0 || g >= RawGroupCount()) return 0;
  return RawCountInGroup(g);
}

std::int32_t TplxCommonField::GroupUVIndexByOrder(std::int32_t g, std::int32_t n) const {
  // This covers a bad group as well, because its count is 0 and any n then fails. In a group of
  // three members n = 2 is the last valid position, and n = 3 gives -1.
  if (n < 0 || n >= GroupUVCount(g)) return -1;
  return RawUVIndexInGroup(g, n);
}

std::string TplxCommonField::UVCaptionInGroup(std::int32_t g, std::int32_t n) const {
  // The position inside the group is turned into a dictionary index first, since captions are
  // looked up by that index. A position outside the group gives an empty caption.
  const std::int32_t i = GroupUVIndexByOrder(g, n);
  return i < 0 ? std::string() : GetCaptionValueAtIndex(i);
}

std::int32_t TplxCommonField::NonGroupUVCount() const {
  return GetCanGroup() ? RawCountInNonGroups() : 0;
}

std::int32_t TplxCommonField::NonGroupUVIndexByOrder(std::int32_t n) const {
  // With grouping off the count is 0, so every n gives -1 and the group manager is never touched.
  if (n < 0 || n >= NonGroupUVCount()) return -1;
  return RawUVIndexInNonGroups(n);
}

std::string TplxCommonField::UVCaptionInNonGroups(std::int32_t n) const {
  const std::int32_t i = NonGroupUVIndexByOrder(n);
  return i < 0 ? std::string() : GetCaptionValueAtIndex(i);
}

void TplxCommonField::SaveToXMLItem(TplxXMLItem& AItem) const {
  // Derived classes call this first and then add their own properties to the same item. Enum
  // values are written by name, and AddFieldFromXMLItem turns such names back into values.
  AItem.SetName("Field");
  AItem.SetProp("CubeFieldName", FCubeFieldName);
  AItem.SetProp("CubeFieldDisplayLabel", FCubeFieldDisplayLabel);
  AItem.SetProp("NullStr", FNullStr);
  AItem.SetBoolProp("CaseSensitive", FCaseSensitive);
  AItem.SetProp("DataType", EnumToName(FDataType));
  AItem.SetBoolProp("Saved", FSaved);
}

// The base has no loader to exchange; TplxCommonUVField does the real work in its version.
void TplxCommonField::SetDataLoaderType(TplxDataLoaderType) {}

const TplxFormat* TplxCommonField::GetDisplayFormat() const {
  // The format lives in the data type processor and not in the field, so a field without a
  // processor has none to return, and SetDisplayFormat then has no effect.
  const TplxCommonDataTypeProcessor* processor = GetDataTypeProcessor();
  return processor ? processor->GetDisplayFormat() : nullptr;
}

void TplxCommonField::SetDisplayFormat(const TplxFormat& Value) {
  if (TplxCommonDataTypeProcessor* processor = GetDataTypeProcessor())
    processor->SetDisplayFormat(Value);
}

void TplxCommonField::SetOldSavedCubeField(const TplxOldSavedCubeFieldPropeties& Value) {
  // The field keeps its own copy, which from then on decides the variant type in ReadOldVariant.
  FOldSavedCubeField = std::make_unique<TplxOldSavedCubeFieldPropeties>(Value);
}

// The master must not be null and must already have its own level and map, because both are copied
// at this moment and not followed later.
void TplxCommonField::SetMaster(TplxCommonUVField* AMasterField) {
  FMasterField = AMasterField;
  FLevel = AMasterField->Level() + 1;
  FMasterFieldsMap = AMasterField->MasterFieldsMap();
  // The map grows by one entry per level. If A has level 0 and an empty map, its sub-field B gets
  // level 1 and the map {A}, and a sub-field C of B gets level 2 and {A, B}.
  FMasterFieldsMap.push_back(AMasterField);
}

// ===========================================================================
// TplxCommonUVField

TplxCommonUVField::~TplxCommonUVField() {
  // Sub-fields read this dictionary (attribute maps, part stores): they go first.
  FFields.reset();
  // The loader goes while the dictionary still exists. The borrowed pointer is then cleared before
  // its owner lets go, so code that runs during the release finds null and not a dying dictionary.
  FDataLoader.reset();
  FUniqueValues = nullptr;
  FOwnUniqueValues.reset();
}

// FOwnUniqueValues owns the dictionary and FUniqueValues is the pointer the other methods read, so
// the two have to be set together. The previous dictionary is destroyed here, and pointers taken
// from it become invalid.
void TplxCommonUVField::SetOwnUniqueValues(std::unique_ptr<TplxBaseUniqueValues> AUniqueValues) {
  FOwnUniqueValues = std::move(AUniqueValues);
  FUniqueValues = FOwnUniqueValues.get();
}

void TplxCommonUVField::SetNewFields() {
  // The old sub-fields are destroyed before the new list is made, so two lists never exist side by
  // side for one master. Pointers to earlier sub-fields are invalid afterwards.
  FFields.reset();
  FFields = std::make_unique<TplxAttributeFields>(this);
}

TplxDataTypeProcessor* TplxCommonUVField::DataTypeProcessor() const {
  return FUniqueValues ? FUniqueValues->DataTypeProcessor() : nullptr;
}

TplxUVGroupHook* TplxCommonUVField::GroupManager() const {
  // Asking for the manager without a dictionary is an error and not a null result, which lets the
  // Raw methods use the returned pointer directly.
  if (!FUniqueValues) RaiseplError(explGroupNotSupported);
  return FUniqueValues->GroupManager();
}

void TplxCommonUVField::SetSourceField(TplxSourceFieldHook* Value) {
  // A null source leaves the field as it is, which is what lets a field be constructed without
  // one.
  if (!Value) return;
  // The loader has to be switched first, since only a TplxDSDataLoader can take the source field.
  // If the loader is of another class, the properties below are still copied.
  SetDataLoaderType(dlt_DataSource);
  if (auto* loader = dynamic_cast<TplxDSDataLoader*>(FDataLoader.get()))
    loader->SetSourceField(Value);
  FDataType = Value->CubeFieldType();
  FCubeFieldName = Value->CubeFieldName();
  FCubeFieldDisplayLabel = Value->DisplayLabel();
  // The flag counts only when the source has custom properties; otherwise it is reset to false,
  // whatever it was before.
  FCalculateAfterAll = Value->HasCustomProperties() && Value->CalculateAfterAll();
  // Anything other than cs_InSensitive counts as case-sensitive, including a setting that leaves
  // the choice open.
  FCaseSensitive = Value->CaseSensitive() != cs_InSensitive;
  const std::string nullStr = Value->NullStr();
  // An empty null text means that the source has none of its own, so the engine's text takes its
  // place.
  FNullStr = nullStr.empty() ? EngineNullStr() : nullStr;
}

TplxSourceFieldHook* TplxCommonUVField::SourceField() const {
  // The result is null for stream and calculated fields, whose loaders are of other classes.
  auto* loader = dynamic_cast<TplxDSDataLoader*>(FDataLoader.get());
  return loader ? loader->SourceField() : nullptr;
}

std::string TplxCommonUVField::GetCaptionValueAtIndex(std::int32_t i) const {
  return FUniqueValues ? FUniqueValues->GetCaption(i) : std::string();
}

plat::Variant TplxCommonUVField::GetValueAsVariantAtIndex(std::int32_t i) const {
  return FUniqueValues ? FUniqueValues->ValueAsVariantByIndex(i) : plat::Variant();
}

std::int32_t TplxCommonUVField::UVCount() const {
  return FUniqueValues ? FUniqueValues->Count() : 0;
}

TplxCommonUV* TplxCommonUVField::UValue(std::int32_t i) const {
  // There is no null test here: the index must lie below UVCount(), which is 0 when there is no
  // dictionary.
  return FUniqueValues->UValue(i);
}

std::int32_t TplxCommonUVField::AppendedUVCount() const {
  return FUniqueValues ? FUniqueValues->TempCount() : 0;
}

TplxCommonUV* TplxCommonUVField::AppendedUValue(std::int32_t i) const {
  // Appended values sit in a separate temporary list with its own numbering from 0, so i must be
  // below AppendedUVCount() and is not an index for UValue.
  return FUniqueValues->TempList()[static_cast<std::size_t>(i)];
}

bool TplxCommonUVField::GetCanGroup() const {
  return FUniqueValues != nullptr && FUniqueValues->WithGroup();
}

void TplxCommonUVField::SetCanGroup(bool Value) {
  if (FUniqueValues) FUniqueValues->SetWithGroup(Value);
}

void TplxCommonUVField::SaveToXMLItem(TplxXMLItem& AItem) const {
  TplxCommonField::SaveToXMLItem(AItem);
  // The property is written even without a dictionary, as an empty text, so the item has the same
  // shape for every field of this kind.
  AItem.SetProp("CaptionSourceAttribute",
                FUniqueValues ? FUniqueValues->CaptionSourceAttribute() : std::string());
  AItem.SetProp("OrderSourceAttribute",
                FUniqueValues ? FUniqueValues->OrderSourceAttribute() : std::string());
  AItem.SetBoolProp("CalculateAfterAll", FCalculateAfterAll);
}

void TplxCommonUVField::LoadFromXMLItem(const TplxXMLItem&) {
  // Only a sub-field that belongs to a cube is registered; for a top-level field this step does
  // nothing.
  if (FMasterField && FCube) FCube->AddAttributeSaved(*FMasterField, *this);
}

// Restores the names of the caption and order attributes in a step of its own, and needs the
// dictionary to exist by then.
void TplxCommonUVField::LoadFromXMLItemStep2(const TplxXMLItem& AItem) {
  if (!FUniqueValues) return;
  FUniqueValues->SetCaptionSourceAttribute(AItem.Prop("CaptionSourceAttribute"));
  FUniqueValues->SetOrderSourceAttribute(AItem.Prop("OrderSourceAttribute"));
}

void TplxCommonUVField::SaveUVsToStream(plat::Stream& AStream) {
  // The field's own values come first and those of its sub-fields follow, recursively. Saving,
  // loading and appending must keep this same order and see the same FSaved flags, because a
  // skipped dictionary leaves no mark in the stream and a mismatch would shift everything read
  // after it.
  if (FSaved && FUniqueValues) FUniqueValues->SaveToStream(AStream);
  if (FFields) FFields->SaveUVsToStream(AStream);
}

void TplxCommonUVField::LoadUVsFromStream(plat::Stream& AStream) {
  if (FSaved && FUniqueValues) FUniqueValues->LoadFromStream(AStream);
  if (FFields) FFields->LoadUVsFromStream(AStream);
}

void TplxCommonUVField::AppendUVsFromStream(plat::Stream& AStream) {
  if (FSaved && FUniqueValues) FUniqueValues->AppendFromStream(AStream);
  if (FFields) FFields->AppendUVsFromStream(AStream);
}

void TplxCommonUVField::SetDataLoaderType(TplxDataLoaderType Value) {
  // Asking for the current type keeps the existing loader together with its state, such as a
  // linked source field.
  if (Value == FDataLoaderType) return;
  // The new loader is made while the old one is still in place, so an exception here leaves the
  // field with its old loader and type.
  std::unique_ptr<TplxCommonDataLoader> loader =
      FCube ? FCube->NewDataLoader(*this, Value) : plxNewDataLoader(*this, Value);
  FDataLoaderType = Value;
  // By the time the old loader is destroyed the field already shows the new type and loader, so
  // its destructor never meets a half-changed field.
  std::swap(FDataLoader, loader);  // the old loader goes at the end of the scope
}

void TplxCommonUVField::DeleteLoader() {
  TplxCommonField::DeleteLoader();
  // The dictionary's links to the data source are cut only for plain and attribute fields; a
  // calculated field is not a TplxUVField and keeps them.
  if (FUniqueValues && dynamic_cast<TplxUVField*>(this)) FUniqueValues->RemoveLinksToDataSource();
}

std::int32_t TplxCommonUVField::RawGroupCount() const {
  return GroupManager()->GroupCount();
}

TplxCommonGroupManager* TplxCommonUVField::RawGroupManager() const {
  // The manager may come from the cube and need not be a TplxCommonGroupManager. The cast then
  // gives null.
  return dynamic_cast<TplxCommonGroupManager*>(GroupManager());
}

std::string TplxCommonUVField::RawGroupCaption(std::int32_t g) const {
  return GroupManager()->Caption(g);
}

std::int32_t TplxCommonUVField::RawGroupIndexOfUV(std::int32_t i) const {
  return FUniqueValues->GroupIndexOfUV(i);
}

std::int32_t TplxCommonUVField::RawCountInGroup(std::int32_t g) const {
  return GroupManager()->CountInGroup(g);
}

std::int32_t TplxCommonUVField::RawUVIndexInGroup(std::int32_t g, std::int32_t n) const {
  return GroupManager()->UVIndexInGroup(g, n);
}

std::int32_t TplxCommonUVField::RawCountInNonGroups() const {
  return GroupManager()->CountInNonGroups();
}

std::int32_t TplxCommonUVField::RawUVIndexInNonGroups(std::int32_t n) const {
  return GroupManager()->UVIndexInNonGroups(n);
}

void TplxCommonUVField::CreateUVs() {
  // Without a loader nothing is created, as happens when a field is constructed with a null
  // source.
  if (FDataLoader) FDataLoader->CreateUVs();
}

// ===========================================================================
// TplxUVField

TplxUVField::TplxUVField(TplxCubeHook* ACube, TplxSourceFieldHook* ASourceField)
    : TplxCommonUVField(ACube) {
  InitFromSourceField(ASourceField);
}

TplxUVField::TplxUVField(TplxCubeHook* ACube, const TplxFieldProperties& AFieldProperties)
    : TplxCommonUVField(ACube) {
  InitFromProperties(AFieldProperties);
}

void TplxUVField::InitFromSourceField(TplxSourceFieldHook* ASourceField) {
  // SetSourceField does not touch FSaved, so it is set here. TplxAttributeField overwrites it
  // afterwards with the source's own flag.
  FSaved = true;
  SetSourceField(ASourceField);
  CreateUVs();
}

void TplxUVField::InitFromProperties(const TplxFieldProperties& AFieldProperties) {
  // The properties are filled in after the loader is chosen but before CreateUVs, because the
  // loader holds this field and can read its type, name and case rule when it makes the
  // dictionary.
  SetDataLoaderType(dlt_Stream);
  FDataType = AFieldProperties.DataType;
  FCubeFieldName = AFieldProperties.CubeFieldName;
  FCubeFieldDisplayLabel = AFieldProperties.CubeFieldDisplayLabel;
  FCaseSensitive = AFieldProperties.CaseSensitive;
  FNullStr = AFieldProperties.NullStr;
  FSaved = AFieldProperties.Saved;
  FCalculateAfterAll = AFieldProperties.CalculateAfterAll;
  CreateUVs();
}

// Tests whether a saved field matches this one by data type and name. It is more than a test: on a
// match the field is switched to the stream loader, ready to read, while a mismatch leaves it
// untouched.
bool TplxUVField::CheckField(const TplxFieldProperties& AFieldProperties) {
  if (AFieldProperties.DataType != FDataType || AFieldProperties.CubeFieldName != FCubeFieldName)
    return false;
  SetDataLoaderType(dlt_Stream);
  // Appended values are looked up by value, which an attribute order hides.
  if (FUniqueValues && !FUniqueValues->OrderSourceAttribute().empty())
    FUniqueValues->SortIndexList();
  return true;
}

// ===========================================================================
// TplxAttributeField

TplxAttributeField::TplxAttributeField(TplxCommonUVField* AMasterField,
                                       TplxSourceFieldHook* ASourceField,
                                       std::int32_t AAttributeIndex,
                                       TplxAttributeType AAttributeType)
    : TplxUVField(AMasterField->Cube()), FAttributeType(AAttributeType) {
  // The master link comes first. The values are made in this body and not in the base constructor,
  // where the object would not yet be a TplxAttributeField for virtual calls and casts.
  SetMaster(AMasterField);
  FAttributeIndex = AAttributeIndex;
  FCalculateAfterAll =
      ASourceField && ASourceField->HasCustomProperties() && ASourceField->CalculateAfterAll();
  if (AAttributeType == plxsft_Reference && ASourceField) {
    // These settings must be complete before InitFromSourceField creates the values. They apply to
    // reference attributes only, and other types keep their defaults.
    FLoadAllValues = ASourceField->LoadAllValues();
    const TplxSourceFieldHook* masterSource = AMasterField->SourceField();
    // True only when the master is loaded from a data source, that source is a reference data
    // field, and both read the same data set. The pointer is tested before it is used, since a
    // stream-loaded master has no source field.
    FFromMasterSource = AMasterField->DataLoaderType() == dlt_DataSource && masterSource &&
                        masterSource->IsReferenceDataField() &&
                        masterSource->DataSet() == ASourceField->DataSet();
  }
  InitFromSourceField(ASourceField);
  // This has to follow InitFromSourceField, which sets FSaved to true and would otherwise wipe out
  // the source's choice.
  if (ASourceField) FSaved = ASourceField->Saved();
}

TplxAttributeField::TplxAttributeField(TplxCommonUVField* AMasterField,
                                       const TplxFieldProperties& AFieldProperties,
                                       TplxAttributeType AAttributeType)
    : TplxUVField(AMasterField->Cube()), FAttributeType(AAttributeType) {
  SetMaster(AMasterField);
  FAttributeIndex = 0;
  InitFromProperties(AFieldProperties);
}

void TplxAttributeField::SetSaved(bool Value) {
  // A reference attribute stays saved even when asked not to be; other attribute types follow the
  // argument.
  FSaved = FAttributeType == plxsft_Reference ? true : Value;
}

bool TplxAttributeField::CheckField(const TplxFieldProperties& AFieldProperties,
                                    TplxAttributeType AAttributeType) {
  // The attribute type is compared first because the base check switches the loader on success,
  // and a field of the wrong type must not be changed.
  return AAttributeType == FAttributeType && TplxUVField::CheckField(AFieldProperties);
}

std::int32_t TplxAttributeField::IndexFromMasterIndex(std::int32_t AMasterIndex) const {
  // Read for every cell of the attribute: one look into the map, nothing made.
  const TplxBaseUniqueValues* master = FMasterField ? FMasterField->UniqueValues() : nullptr;
  // The map lives in the master's split manager and is addressed by attribute and master index.
  // Without a master dictionary the answer is -1.
  return master ? master->SplitManager()->AttributeUVIndex(FAttributeIndex, AMasterIndex) : -1;
}

void TplxAttributeField::SaveToXMLItem(TplxXMLItem& AItem) const {
  TplxUVField::SaveToXMLItem(AItem);
  AItem.SetProp("AttributeType", EnumToName(FAttributeType));
}

// ===========================================================================
// TplxCalcField

TplxCalcField::TplxCalcField(TplxCubeHook* ACube, const TplxCFieldProperties& ACFieldProperties)
    : TplxCommonUVField(ACube) {
  // With the calculation loader in place the base DeleteLoader leaves this field's loader alone.
  SetDataLoaderType(dlt_Calculation);
  FCFieldType = ACFieldProperties.CFieldType;
  // The getter depends on FCFieldType, so it is chosen right after that is set and well before
  // CreateUVs.
  ChooseGetData();
  const TplxFieldProperties& p = ACFieldProperties.FieldProperties;
  FCubeFieldName = p.CubeFieldName;
  FCubeFieldDisplayLabel = p.CubeFieldDisplayLabel;
  FDataType = p.DataType;
  FCaseSensitive = p.CaseSensitive;
  FNullStr = p.NullStr;
  FSystemText = ACFieldProperties.CalcString;
  FSaved = p.Saved;
  CreateUVs();
}

bool TplxCalcField::CheckField(const TplxCFieldProperties& ACFieldProperties) {
  const TplxFieldProperties& p = ACFieldProperties.FieldProperties;
  // The calculation kind must agree as well as name and type, but the formula text is not
  // compared: a field with the same name, type and kind matches even if CalcString differs.
  if (p.CubeFieldName != FCubeFieldName || p.DataType != FDataType ||
      ACFieldProperties.CFieldType != FCFieldType)
    return false;
  SetDataLoaderType(dlt_Calculation);
  ChooseGetData();
  return true;
}

// Turns the calculation kind into a member function pointer once, so that GetData needs no switch
// for each record.
void TplxCalcField::ChooseGetData() {
  switch (FCFieldType) {
    case plft_Event:
      FGetData = &TplxCalcField::GetDataEvent;
      break;
    case plft_Script:
      FGetData = &TplxCalcField::GetDataScript;
      break;
    case plft_Expression:
      FGetData = &TplxCalcField::GetDataExpression;
      break;
    default:
      FGetData = nullptr;
  }
}

bool TplxCalcField::GetData(TplxRawValue& ABuffer, TplxSourceRecord& ASourceRecord) {
  // The buffer is cleared before anything else, so a caller that gets false never sees the value
  // of an earlier record. A kind without a getter also ends in false.
  ABuffer = TplxRawValue();
  return FGetData ? (this->*FGetData)(ABuffer, ASourceRecord) : false;
}

bool TplxCalcField::GetDataEvent(TplxRawValue& ABuffer, TplxSourceRecord& ASourceRecord) {
  ABuffer = TplxRawValue();
  plat::Variant value;
  // The value is asked for by field name, and a cube that supplies none makes the result false.
  if (!FCube || !FCube->GetCalcValue(FCubeFieldName, ASourceRecord, value)) return false;
  // The variant is converted by the processor for FDataType, so the raw value has the form that
  // the field's dictionary type expects.
  ABuffer = cplProcessorMap(FDataType).ToPointer(value);
  return true;
}

bool TplxCalcField::GetDataScript(TplxRawValue& ABuffer, TplxSourceRecord&) {
  ABuffer = TplxRawValue();
  return false;
}

bool TplxCalcField::GetDataExpression(TplxRawValue& ABuffer, TplxSourceRecord&) {
  ABuffer = TplxRawValue();
  return false;
}

// ===========================================================================
// Date and time part fields

TplxCommonStdPathField::TplxCommonStdPathField(TplxCommonUVField* AMasterField,
                                               const TplxFieldProperties& AFieldProperties)
    : TplxCommonField(AMasterField->Cube()) {
  // A part field gets no loader: its entries come from the master's dictionary. The derived
  // constructors create the store afterwards, since its class depends on whether the part is of a
  // date or a time.
  SetMaster(AMasterField);
  FSaved = AFieldProperties.Saved;
  FCubeFieldName = AFieldProperties.CubeFieldName;
  FCubeFieldDisplayLabel = AFieldProperties.CubeFieldDisplayLabel;
  FDataType = AFieldProperties.DataType;
  FCaseSensitive = AFieldProperties.CaseSensitive;
  FNullStr = AFieldProperties.NullStr;
}

TplxCommonStdPathField::~TplxCommonStdPathField() = default;

TplxCommonStdPathDTP* TplxCommonStdPathField::StdPathProcessor() const {
  return FStdPathUniqueValues ? FStdPathUniqueValues->DataTypeProcessor() : nullptr;
}

TplxPathGroupManager* TplxCommonStdPathField::GroupManager() const {
  // The store is used without a null test. The public group methods come here only after
  // GetCanGroup has confirmed that it exists.
  return FStdPathUniqueValues->GetGroupManager();
}

std::int32_t TplxCommonStdPathField::MasterCount() const {
  // These three methods show the master's dictionary as empty when it is missing, so loops over
  // the master's values simply do not run.
  const TplxBaseUniqueValues* master = FMasterField ? FMasterField->UniqueValues() : nullptr;
  return master ? master->Count() : 0;
}

std::int32_t TplxCommonStdPathField::MasterCapacity() const {
  const TplxBaseUniqueValues* master = FMasterField ? FMasterField->UniqueValues() : nullptr;
  return master ? master->Capacity() : 0;
}

std::int32_t TplxCommonStdPathField::MasterAppendedCount() const {
  const TplxBaseUniqueValues* master = FMasterField ? FMasterField->UniqueValues() : nullptr;
  return master ? master->TempCount() : 0;
}

TplxDateTimeConsts TplxCommonStdPathField::DateTimeConsts() const {
  return FCube ? FCube->DateTimeConsts() : TplxDateTimeConsts{};
}

std::string TplxCommonStdPathField::FormatDatePath(std::uint16_t AValue, TplxDateType ADateType,
                                                   const TplxDateTimeConsts& AConsts) const {
  const TplxFormat* format = GetDisplayFormat();
  // Without a display format the bare number is shown, for example 7 as "7".
  return format ? format->FormatDatePath(AValue, ADateType, AConsts) : std::to_string(AValue);
}

std::string TplxCommonStdPathField::FormatTimePath(std::uint16_t AValue,
                                                   TplxTimeType ATimeType) const {
  const TplxFormat* format = GetDisplayFormat();
  return format ? format->FormatTimePath(AValue, ATimeType) : std::to_string(AValue);
}

std::int32_t TplxCommonStdPathField::IndexFromMasterIndex(std::int32_t AMasterIndex) const {
  const TplxCommonStdPathDTP* processor = StdPathProcessor();
  // Maps a position in the master's dictionary to the entry of the part it falls into, so several
  // master positions can share one result. It is -1 when no processor exists.
  return processor ? processor->GetIndexAtBaseUVIndex(AMasterIndex) : -1;
}

std::string TplxCommonStdPathField::GetCaptionValueAtIndex(std::int32_t i) const {
  const TplxCommonStdPathDTP* processor = StdPathProcessor();
  return processor ? processor->GetCaptionAtIndex(i) : std::string();
}

plat::Variant TplxCommonStdPathField::GetValueAsVariantAtIndex(std::int32_t i) const {
  const TplxCommonStdPathDTP* processor = StdPathProcessor();
  // The part value is a small number and is widened to a 32-bit integer, so the variant has the
  // same type for every date and time part.
  return processor ? plat::Variant(static_cast<std::int32_t>(processor->GetValueAtIndex(i)))
                   : plat::Variant();
}

std::int32_t TplxCommonStdPathField::UVCount() const {
  const TplxCommonStdPathDTP* processor = StdPathProcessor();
  return processor ? processor->CountUV() : 0;
}

bool TplxCommonStdPathField::GetCanGroup() const {
  return FStdPathUniqueValues && FStdPathUniqueValues->WithGroup();
}

void TplxCommonStdPathField::SetCanGroup(bool Value) {
  if (FStdPathUniqueValues) FStdPathUniqueValues->SetWithGroup(Value);
}

void TplxCommonStdPathField::SaveUVsToStream(plat::Stream& AStream) {
  // Only the part's own store is written, and just when the field is saved. Loading and appending
  // test the same condition, which keeps them in step with the stream.
  if (FSaved && StdPathProcessor()) StdPathProcessor()->SaveToStream(AStream);
}

void TplxCommonStdPathField::LoadUVsFromStream(plat::Stream& AStream) {
  if (FSaved && StdPathProcessor()) StdPathProcessor()->LoadFromStream(AStream);
}

void TplxCommonStdPathField::AppendUVsFromStream(plat::Stream& AStream) {
  if (FSaved && StdPathProcessor()) StdPathProcessor()->AppendFromStream(AStream);
}

std::int32_t TplxCommonStdPathField::RawGroupCount() const {
  return GroupManager()->GroupCount();
}

TplxCommonGroupManager* TplxCommonStdPathField::RawGroupManager() const {
  return dynamic_cast<TplxCommonGroupManager*>(GroupManager());
}

std::string TplxCommonStdPathField::RawGroupCaption(std::int32_t g) const {
  return GroupManager()->Caption(g);
}

std::int32_t TplxCommonStdPathField::RawGroupIndexOfUV(std::int32_t i) const {
  return FStdPathUniqueValues->GetGroupIndexOfUV(i);
}

std::int32_t TplxCommonStdPathField::RawCountInGroup(std::int32_t g) const {
  return GroupManager()->CountInGroup(g);
}

std::int32_t TplxCommonStdPathField::RawUVIndexInGroup(std::int32_t g, std::int32_t n) const {
  return GroupManager()->UVIndexInGroup(g, n);
}

std::int32_t TplxCommonStdPathField::RawCountInNonGroups() const {
  return GroupManager()->CountInNonGroups();
}

std::int32_t TplxCommonStdPathField::RawUVIndexInNonGroups(std::int32_t n) const {
  return GroupManager()->UVIndexInNonGroups(n);
}

bool TplxCommonStdPathField::SameSource(const TplxFieldProperties& AFieldProperties) const {
  // Name and data type identify the field; label, null text and the other properties may differ.
  // Each caller adds its own test of the part.
  return AFieldProperties.CubeFieldName == FCubeFieldName && AFieldProperties.DataType == FDataType;
}

TplxCommonDatePathField::TplxCommonDatePathField(TplxCommonUVField* AMasterField,
                                                 const TplxFieldProperties& AFieldProperties,
                                                 TplxDateType ADateType)
    : TplxCommonStdPathField(AMasterField, AFieldProperties), FDateType(ADateType) {
  // The store is created last because it receives this field, whose master and properties must be
  // set by then. From here on FStdPathUniqueValues is not null.
  FStdPathUniqueValues =
      std::make_unique<TplxDatePathUniqueValues>(this, ADateType, &plNewPathGroupManager);
}

bool TplxCommonDatePathField::CheckField(const TplxFieldProperties& AFieldProperties,
                                         TplxDateType ADateType) const {
  return ADateType == FDateType && SameSource(AFieldProperties);
}

TplxDatePathUniqueValues* TplxCommonDatePathField::DatePathUniqueValues() const {
  // The cast needs no check, since the constructor puts exactly this class into the base pointer.
  // A change that stores another class there would break it, and the time variant below depends on
  // the same rule.
  return static_cast<TplxDatePathUniqueValues*>(FStdPathUniqueValues.get());
}

TplxCommonDatePathDTP* TplxCommonDatePathField::DatePathProcessor() const {
  return DatePathUniqueValues()->DatePathProcessor();
}

void TplxCommonDatePathField::SaveToXMLItem(TplxXMLItem& AItem) const {
  TplxCommonField::SaveToXMLItem(AItem);
  // The presence of this property is what marks the item as a date part when it is read back;
  // TimeType does the same for time parts.
  AItem.SetProp("DateType", EnumToName(FDateType));
}

void TplxCommonDatePathField::LoadFromXMLItem(const TplxXMLItem&) {
  if (FMasterField && FCube) FCube->AddDatePathSaved(*FMasterField, *this);
}

std::string TplxCommonDatePathField::CustomMonthNames(std::int32_t) {
  return "OnGetMonthName not assigned";
}
std::string TplxCommonDatePathField::CustomQuarterNames(std::int32_t) {
  return "OnGetQuarterName not assigned";
}
std::string TplxCommonDatePathField::CustomWeekDayNames(std::int32_t) {
  return "OnGetWeekDayName not assigned";
}
std::string TplxCommonDatePathField::CustomWeekNumberNames(std::int32_t, std::int32_t) {
  return "OnGetWeekNumberName not assigned";
}

TplxCommonTimePathField::TplxCommonTimePathField(TplxCommonUVField* AMasterField,
                                                 const TplxFieldProperties& AFieldProperties,
                                                 TplxTimeType ATimeType)
    : TplxCommonStdPathField(AMasterField, AFieldProperties), FTimeType(ATimeType) {
  FStdPathUniqueValues =
      std::make_unique<TplxTimePathUniqueValues>(this, ATimeType, &plNewPathGroupManager);
}

bool TplxCommonTimePathField::CheckField(const TplxFieldProperties& AFieldProperties,
                                         TplxTimeType ATimeType) const {
  return ATimeType == FTimeType && SameSource(AFieldProperties);
}

TplxTimePathUniqueValues* TplxCommonTimePathField::TimePathUniqueValues() const {
  return static_cast<TplxTimePathUniqueValues*>(FStdPathUniqueValues.get());
}

TplxCommonTimePathDTP* TplxCommonTimePathField::TimePathProcessor() const {
  return TimePathUniqueValues()->TimePathProcessor();
}

void TplxCommonTimePathField::SaveToXMLItem(TplxXMLItem& AItem) const {
  TplxCommonField::SaveToXMLItem(AItem);
  AItem.SetProp("TimeType", EnumToName(FTimeType));
}

void TplxCommonTimePathField::LoadFromXMLItem(const TplxXMLItem&) {
  if (FMasterField && FCube) FCube->AddTimePathSaved(*FMasterField, *this);
}

// ===========================================================================
// TplxAttributeFields

TplxAttributeFields::TplxAttributeFields(TplxCommonUVField* AMasterField)
    : TplxFields(AMasterField->Cube()), FMasterField(AMasterField) {}

std::int32_t TplxAttributeFields::AddAttributeField(TplxSourceFieldHook* ASourceField,
                                                    std::int32_t AAttributeIndex,
                                                    TplxAttributeType AAttributeType) {
  // The new field attaches itself to FMasterField in its constructor, and the list takes ownership
  // through Add. The other Add methods work alike and return what Add returns.
  return Add(std::make_unique<TplxAttributeField>(FMasterField, ASourceField, AAttributeIndex,
                                                  AAttributeType));
}

std::int32_t TplxAttributeFields::AddAttributeStreamField(
    const TplxFieldProperties& AFieldProperties, TplxAttributeType AAttributeType) {
  return Add(std::make_unique<TplxAttributeField>(FMasterField, AFieldProperties, AAttributeType));
}

std::int32_t TplxAttributeFields::AddDatePathField(const TplxFieldProperties& AFieldProperties,
                                                   TplxDateType ADateType) {
  return Add(std::make_unique<TplxCommonDatePathField>(FMasterField, AFieldProperties, ADateType));
}

std::int32_t TplxAttributeFields::AddTimePathField(const TplxFieldProperties& AFieldProperties,
                                                   TplxTimeType ATimeType) {
  return Add(std::make_unique<TplxCommonTimePathField>(FMasterField, AFieldProperties, ATimeType));
}

void TplxAttributeFields::DeleteField(const TplxCommonField* AField) {
  const TplxFieldListItem* item = AField;
  // Fields are compared by address, so an equal name is not enough. The loop ends at the first hit
  // because the deletion changes the list, and a field that is not in it is ignored.
  for (std::int32_t i = 0; i < Count(); ++i)
    if (GetItem(i) == item) return TplxFields::DeleteField(i);
}

namespace {
template <class T>
T* FieldAt(const TplxFields& AFields, std::int32_t AIndex) {
  // An index out of range and a field of another class both give null, so the Check methods answer
  // false for either and need no tests of their own.
  if (AIndex < 0 || AIndex >= AFields.Count()) return nullptr;
  return dynamic_cast<T*>(AFields.GetItem(AIndex));
}
}  // namespace

bool TplxAttributeFields::CheckAttributeStreamField(const TplxFieldProperties& AFieldProperties,
                                                    TplxAttributeType AAttributeType,
                                                    std::int32_t AFieldIndex) {
  auto* field = FieldAt<TplxAttributeField>(*this, AFieldIndex);
  return field && field->CheckField(AFieldProperties, AAttributeType);
}

bool TplxAttributeFields::CheckDatePathField(const TplxFieldProperties& AFieldProperties,
                                             TplxDateType ADateType, std::int32_t AFieldIndex) {
  auto* field = FieldAt<TplxCommonDatePathField>(*this, AFieldIndex);
  return field && field->CheckField(AFieldProperties, ADateType);
}

bool TplxAttributeFields::CheckTimePathField(const TplxFieldProperties& AFieldProperties,
                                             TplxTimeType ATimeType, std::int32_t AFieldIndex) {
  auto* field = FieldAt<TplxCommonTimePathField>(*this, AFieldIndex);
  return field && field->CheckField(AFieldProperties, ATimeType);
}

// ===========================================================================
// TplxMasterFields

std::int32_t TplxMasterFields::AddDataSourceField(TplxSourceFieldHook* ASourceField) {
  const std::int32_t i = Add(std::make_unique<TplxUVField>(Cube(), ASourceField));
  // The fields are numbered again after each addition.
  ReNum();
  return i;
}

// Connects an existing field to a data source by name. The result is negative when nothing fits: a
// null source, an unknown name or a different data type. Otherwise it is the field's position.
std::int32_t TplxMasterFields::LinkDataSourceField(TplxSourceFieldHook* ASourceField) {
  if (!ASourceField) return -1;
  const std::int32_t i = FieldIndex(ASourceField->CubeFieldName());
  if (i < 0) return i;
  auto* field = plxUVField(*this, i);
  if (!field) return i;
  // The type is compared before anything is changed, because SetSourceField would overwrite
  // FDataType while the dictionary still holds values of the old type.
  if (field->DataType() != ASourceField->CubeFieldType()) return -1;
  field->SetSaved(true);
  field->SetSourceField(ASourceField);
  // A dictionary ordered by an attribute is put back into value order, since the values that the
  // source brings are looked up by value.
  if (TplxBaseUniqueValues* uv = field->UniqueValues(); uv && !uv->OrderSourceAttribute().empty())
    uv->SortIndexList();
  // The loader is fetched only now, because SetSourceField may have replaced the one the field had
  // before.
  if (TplxCommonDataLoader* loader = field->DataLoader()) loader->LinkAttributes();
  return i;
}

namespace {
// Adds one node per field in list order and descends into sub-fields, so a field's node exists
// before its children are attached. A null parent makes top-level nodes.
void AddTreeNodes(TplxTree& ATree, TplxTreeNode* AParent, const TplxFields& AFields) {
  for (std::int32_t i = 0; i < AFields.Count(); ++i) {
    TplxCommonField* field = plxField(AFields, i);
    TplxTreeNode* node = ATree.AddChild(AParent);
    // The node only borrows the field, so the tree must not be used after the field is deleted.
    node->Data = field;
    auto* uvField = dynamic_cast<TplxCommonUVField*>(field);
    // Date and time parts fail the cast and stay leaves, as do fields with a missing or empty
    // list.
    if (uvField && uvField->Fields() && uvField->Fields()->Count() > 0)
      AddTreeNodes(ATree, node, *uvField->Fields());
  }
}
}  // namespace

std::unique_ptr<TplxTree> TplxMasterFields::BuildTree() const {
  auto tree = std::make_unique<TplxTree>();
  AddTreeNodes(*tree, nullptr, *this);
  return tree;
}

// ===========================================================================
// What the lists make and check

std::unique_ptr<TplxFieldListItem> TplxAttributeFields::NewStreamField(
    const TplxFieldProperties& AProps) {
  return std::make_unique<TplxUVField>(Cube(), AProps);
}

std::unique_ptr<TplxFieldListItem> TplxAttributeFields::NewCField(
    const TplxCFieldProperties& AProps) {
  return std::make_unique<TplxCalcField>(Cube(), AProps);
}

std::int32_t TplxAttributeFields::AddFieldFromXMLItem(const TplxFieldProperties& AProps,
                                                      const TplxXMLItem& AItem) {
  // The property that is present decides the kind of field, and DateType is looked at first. An
  // item with neither property becomes an attribute field.
  if (AItem.PropExists("DateType")) {
    const auto part = NameToEnum<TplxDateType>(AItem.Prop("DateType"));
    // A part field of no part would have no store to read.
    if (!part || *part == odt_None)
      RaiseplError(explError, {"field \"" + AProps.CubeFieldName + "\" names no date part"});
    return AddDatePathField(AProps, *part);
  }
  if (AItem.PropExists("TimeType")) {
    // An unknown name and ott_None are both refused by raising an error, so a time part field is
    // not created without a part.
    const auto part = NameToEnum<TplxTimeType>(AItem.Prop("TimeType"));
    if (!part || *part == ott_None)
      RaiseplError(explError, {"field \"" + AProps.CubeFieldName + "\" names no time part"});
    return AddTimePathField(AProps, *part);
  }
  // If the name cannot be turned into an attribute type, plxsft_Reference is used, so here no
  // error is raised.
  return AddAttributeStreamField(
      AProps, NameToEnum<TplxAttributeType>(AItem.Prop("AttributeType"), plxsft_Reference));
}

bool TplxAttributeFields::CheckCField(const TplxCFieldProperties& AProps,
                                      std::int32_t AFieldIndex) {
  auto* field = FieldAt<TplxCalcField>(*this, AFieldIndex);
  return field && field->CheckField(AProps);
}

bool TplxAttributeFields::CheckStreamField(const TplxFieldProperties& AProps,
                                           std::int32_t AFieldIndex) {
  return CheckAttributeStreamField(AProps, plxsft_Reference, AFieldIndex);
}

bool TplxAttributeFields::CheckFieldFromProps(const TplxFieldProperties& AProps,
                                              const TplxXMLItem& AItem, std::int32_t AFieldIndex) {
  // Follows the same order of properties as AddFieldFromXMLItem, so an item is compared with the
  // kind of field that it would create.
  if (AItem.PropExists("DateType")) {
    const auto part = NameToEnum<TplxDateType>(AItem.Prop("DateType"));
    // An unknown part name means no match and raises nothing, in contrast to the adding method.
    return part && CheckDatePathField(AProps, *part, AFieldIndex);
  }
  if (AItem.PropExists("TimeType")) {
    const auto part = NameToEnum<TplxTimeType>(AItem.Prop("TimeType"));
    return part && CheckTimePathField(AProps, *part, AFieldIndex);
  }
  const auto type = NameToEnum<TplxAttributeType>(AItem.Prop("AttributeType"), plxsft_Reference);
  // A match also switches the attribute to the stream loader, as its CheckField does.
  return CheckAttributeStreamField(AProps, type, AFieldIndex);
}

std::unique_ptr<TplxFieldListItem> TplxMasterFields::NewStreamField(
    const TplxFieldProperties& AProps) {
  return std::make_unique<TplxUVField>(Cube(), AProps);
}

std::unique_ptr<TplxFieldListItem> TplxMasterFields::NewCField(const TplxCFieldProperties& AProps) {
  return std::make_unique<TplxCalcField>(Cube(), AProps);
}

bool TplxMasterFields::CheckCField(const TplxCFieldProperties& AProps, std::int32_t AFieldIndex) {
  auto* field = FieldAt<TplxCalcField>(*this, AFieldIndex);
  return field && field->CheckField(AProps);
}

bool TplxMasterFields::CheckStreamField(const TplxFieldProperties& AProps,
                                        std::int32_t AFieldIndex) {
  // Attribute fields are plain fields too, but never master fields.
  auto* field = FieldAt<TplxUVField>(*this, AFieldIndex);
  // The cast that rules out attributes must stand before CheckField, because CheckField changes
  // the loader of a field it accepts.
  return field && !dynamic_cast<TplxAttributeField*>(field) && field->CheckField(AProps);
}

std::vector<TplxBaseUniqueValues*> plxMasterDictionaries(const TplxMasterFields& AFields) {
  std::vector<TplxBaseUniqueValues*> result;
  // Only top-level fields are visited, and those without a dictionary are skipped, so positions in
  // the result can differ from field positions. With three fields of which the second has none,
  // the third field's dictionary is at position 1. The pointers are borrowed from the fields.
  for (std::int32_t i = 0; i < AFields.Count(); ++i)
    if (TplxCommonUVField* f = plxUVField(AFields, i); f && f->UniqueValues())
      result.push_back(f->UniqueValues());
  return result;
}
