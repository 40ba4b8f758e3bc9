/*
 * Connects cube fields to data-source columns and to the sub-fields made from them. A source field
 * wraps one column together with its attribute columns, and the loader uses it to choose the kind
 * of dictionary, set up parts and attributes, and feed in row values. When a dictionary's split
 * manager needs a part or attribute field, it calls the split link, which changes the field's
 * sub-field list and passes change brackets, progress and timings on to the cube. Loaders and
 * fields keep plain pointers to source fields and their columns, so these must outlive the load
 * that uses them.
 */
#include "engine/cube/cube_loaders.h"

#include "engine/cube/base/resources.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/source_fields.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/tick.h"

// ---------------------------------------------------------------- reference columns

void TplxCubeAttributeDataSet::First() {
  // A missing data set behaves like an empty one: First and Next do nothing and Eof answers true,
  // so a loop over it ends at once.
  if (FDataSet) FDataSet->First();
}
void TplxCubeAttributeDataSet::Next() {
  if (FDataSet) FDataSet->Next();
}
bool TplxCubeAttributeDataSet::Eof() {
  return !FDataSet || FDataSet->Eof();
}

// Each column builds its own walker, even when two columns read the same engine data set. Compare
// Identity, not walker addresses, to find columns that move together.
TplxCubeAttributeDataField::TplxCubeAttributeDataField(TplxReferenceDataField& AField)
    : FField(AField), FDataSet(std::make_unique<TplxCubeAttributeDataSet>(AField.DataSet())) {}

// The buffer is emptied first so that the value of an earlier row cannot remain in it. The result
// tells whether there is a value, not whether the read succeeded: a column that answers true with
// an empty buffer gives false here.
bool TplxCubeAttributeDataField::GetData(TplxRawValue& ABuffer) {
  ABuffer = TplxRawValue();
  // A column that cannot read answers true with no buffer: that is Null too.
  if (!FField.GetData(ABuffer)) ABuffer = TplxRawValue();
  return static_cast<bool>(ABuffer);
}

bool TplxCubeAttributeDataField::Convert() const {
  return FField.Convert();
}

TplxDataType TplxCubeAttributeDataField::DataFieldType() const {
  return FField.BufferDataType();
}

// ---------------------------------------------------------------- source field

TplxCubeSourceField::TplxCubeSourceField(TplxSourceField* ASourceField)
    : FSourceField(ASourceField) {
  // The two columns are found independently, so either can stay null: the value column needs a
  // reference data field, the key column needs attribute properties with an id field.
  if (FSourceField->SourceFieldType() == plxsft_Reference) {
    if (auto* data = dynamic_cast<TplxReferenceDataField*>(DataField()))
      FValueColumn = std::make_unique<TplxCubeAttributeDataField>(*data);
    auto* attribute =
        dynamic_cast<TplxReferenceAttributeSFProperties*>(FSourceField->SourceFieldProperties());
    if (attribute && attribute->IdField())
      FKeyColumn = std::make_unique<TplxCubeAttributeDataField>(*attribute->IdField());
  }
  // The constructor calls itself for each attribute source field, so attributes of attributes get
  // their links too. The recursion ends at source fields without split attributes, and the order
  // of the split property is kept.
  if (TplxSplitProperty* split = FSourceField->SplitProperty(); split && split->Attributes())
    for (std::int32_t i = 0; i < split->Attributes()->Count(); ++i)
      FAttributes.push_back(std::make_unique<TplxCubeSourceField>(split->Attributes()->Field(i)));
}

TplxCubeSourceField::~TplxCubeSourceField() = default;

// Looked up on each call instead of being stored. The forwarding methods below use the result
// directly, so the source field must have its data field by then.
TplxDataField* TplxCubeSourceField::DataField() const {
  return FSourceField->DataField();
}
TplxDataType TplxCubeSourceField::CubeFieldType() const {
  return DataField()->CubeFieldType();
}
std::string TplxCubeSourceField::CubeFieldName() const {
  return DataField()->CubeFieldName();
}
std::string TplxCubeSourceField::DisplayLabel() const {
  return DataField()->CubeFieldDisplayLabel();
}
TplxCaseSensitive TplxCubeSourceField::CaseSensitive() const {
  return DataField()->CaseSensitive();
}
std::string TplxCubeSourceField::NullStr() const {
  return DataField()->NullStr();
}
bool TplxCubeSourceField::HasCustomProperties() const {
  return FSourceField->SourceFieldType() == plxsft_Custom;
}
// Properties of another kind, or none, make the cast null and the answer false. Saved, in
// contrast, needs the properties to exist.
bool TplxCubeSourceField::CalculateAfterAll() const {
  auto* p = dynamic_cast<TplxCustomSourceFieldProperties*>(FSourceField->SourceFieldProperties());
  return p && p->CalculateAfterAll();
}
bool TplxCubeSourceField::Saved() const {
  return FSourceField->SourceFieldProperties()->Saved();
}
bool TplxCubeSourceField::IsReferenceDataField() const {
  return dynamic_cast<TplxReferenceDataField*>(DataField()) != nullptr;
}
// Columns that are not main reference data fields answer false.
bool TplxCubeSourceField::LoadAllValues() const {
  auto* f = dynamic_cast<TplxMainReferenceDataField*>(DataField());
  return f && f->LoadAllValues();
}
const void* TplxCubeSourceField::DataSet() const {
  return DataField()->DataSet();
}

// ---------------------------------------------------------------- data-source loader

TplxCubeSourceField* TplxCubeDSDataLoader::CubeSourceField() const {
  return dynamic_cast<TplxCubeSourceField*>(SourceField());
}

// The kind of dictionary depends on the master. A field that is no attribute, or whose master has
// no dictionary yet, gets a plain one; TakeAttributeDictionary recognises that case by type and
// removes the attribute field. A loader without a cube source field still makes a dictionary, but
// without custom captions and with null reference columns.
std::unique_ptr<TplxBaseUniqueValues> TplxCubeDSDataLoader::CreateUniqueValues() {
  TplxCubeSourceField* sf = CubeSourceField();
  const bool captions = sf && sf->SourceField()->WithCustomCaption();
  auto* attribute = dynamic_cast<TplxAttributeField*>(FField);
  TplxBaseUniqueValues* master =
      attribute && attribute->MasterField() ? attribute->MasterField()->UniqueValues() : nullptr;
  if (!master) return std::make_unique<TplxBaseUniqueValues>(FField, captions);
  if (attribute->AttributeType() == plxsft_Reference)
    return TplxAttributeUniqueValues::CreateReferenceAttribute(
        attribute, sf ? sf->ValueColumn() : nullptr, sf ? sf->KeyColumn() : nullptr, master,
        captions);
  return TplxAttributeUniqueValues::CreateAttribute(attribute, master, captions,
                                                    attribute->AttributeType());
}

// The base class has to run first, because all settings below are made on the dictionary it
// creates. Without a dictionary or a cube source field, nothing more is set.
void TplxCubeDSDataLoader::CreateUVs() {
  TplxCommonDataLoader::CreateUVs();
  TplxBaseUniqueValues* uv = FField->UniqueValues();
  TplxCubeSourceField* sf = CubeSourceField();
  if (!uv || !sf) return;
  const TplxDataType t = FField->DataType();
  auto* split = dynamic_cast<TplxSplitManager*>(uv->SplitManager());
  TplxSplitProperty* property = sf->SourceField()->SplitProperty();
  if (split && property) {
    // Date and timestamp types are tested twice on purpose: pldt_DateTime and pldt_TimeStamp enter
    // both blocks and can have both sorts of parts, pldt_Date enters just this one and pldt_Time
    // just the next.
    if (t == pldt_DateTime || t == pldt_Date || t == pldt_TimeStamp) {
      try {
        split->SetUseDateSplit(!property->DateSplitPaths().Empty());
      } catch (const std::exception&) {
        // a field that cannot be split simply has no parts
      }
      // Asks the manager and not the property, because the setter may have thrown and left the
      // split off. The paths are handed over only when the split is really on.
      if (split->UseDateSplit())
        split->DatePathsManager()->SetDatePaths(property->DateSplitPaths());
    }
    if (t == pldt_DateTime || t == pldt_Time || t == pldt_TimeStamp) {
      try {
        split->SetUseTimeSplit(!property->TimeSplitPaths().Empty());
      } catch (const std::exception&) {
      }
      // As with dates, the state is read back after the setter, so a refused time split leaves the
      // field without time parts and the load goes on.
      if (split->UseTimeSplit())
        split->TimePathsManager()->SetTimePaths(property->TimeSplitPaths());
    }
  }
  if (TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(FField))
    for (const auto& attribute : sf->Attributes()) attributes->AddAttribute(*attribute);
  // Set after the attributes have been added, because the caption and order sources refer to
  // attributes of this dictionary.
  uv->SetCaptionSourceAttribute(sf->SourceField()->CaptionSourceAttribute());
  uv->SetOrderSourceAttribute(sf->SourceField()->OrderSourceAttribute());
}

// Used on fields that already have their attributes: nothing is created, only the sources are
// attached. Source attributes without a matching field are skipped.
void TplxCubeDSDataLoader::LinkAttributes() {
  TplxCubeSourceField* sf = CubeSourceField();
  TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(FField);
  if (FField->DataType() == pldt_Error || !sf || !attributes) return;
  for (const auto& source : sf->Attributes()) {
    TplxAttributeUniqueValues* uv = attributes->AttributeByName(source->CubeFieldName());
    auto* field = uv ? dynamic_cast<TplxCommonUVField*>(uv->plField()) : nullptr;
    // The types must be equal, as no conversion is made here. An attribute kept as pldt_Date whose
    // column now gives pldt_DateTime is passed over and keeps the binding it had.
    if (!field || field->DataType() != source->CubeFieldType()) continue;
    field->SetSourceField(source.get());
    uv->SetDataFields(source->ValueColumn(), source->KeyColumn());
    // The index list is sorted again only for a dictionary whose order comes from an attribute;
    // others keep their order.
    if (!uv->OrderSourceAttribute().empty()) uv->SortIndexList();
    // Goes down to the attributes of this attribute. The source field must be set before this
    // call, since the nested loader returns at once when it finds none.
    if (TplxCommonDataLoader* loader = field->DataLoader()) loader->LinkAttributes();
  }
}

// The record argument is not used; the value comes from the row the data field currently stands
// on, so the caller must move the data set first. A failed read becomes an empty buffer and is
// still added, so the cell goes through the dictionary like that of other rows. ACell is passed by
// reference for AddNewValue to fill in.
void TplxCubeDSDataLoader::AddValue(TplxCommonUV*& ACell, TplxSourceRecord&) {
  TplxBaseUniqueValues* uv = FField->UniqueValues();
  TplxCubeSourceField* sf = CubeSourceField();
  if (!uv || !sf) return;
  TplxRawValue buffer;
  if (!sf->DataField()->GetData(buffer)) buffer = TplxRawValue();
  uv->AddNewValue(std::move(buffer), ACell);
}

// ---------------------------------------------------------------- split link

TplxPathsMaster* TplxCubeSplitLink::PathsMaster(TplxBaseUniqueValues&) {
  // The link is its own paths master, so calls about date and time parts come back to this object
  // and use the same field and dictionary.
  return this;
}
TplxDataType TplxCubeSplitLink::DataType() const {
  return FField->DataType();
}
const TplxCommonUV* TplxCubeSplitLink::NullValue() const {
  return FUV->NullValue();
}
std::string TplxCubeSplitLink::NullCaption() const {
  return FUV->NullCaption();
}
// A field outside a cube has no settings to ask for, so both flags default to true.
TplxDateTimeConsts TplxCubeSplitLink::DateTimeConsts() const {
  return FCube ? FCube->DateTimeConsts() : TplxDateTimeConsts{true, true};
}
std::string TplxCubeSplitLink::CubeFieldName() const {
  return FField->CubeFieldName();
}
std::string TplxCubeSplitLink::CubeFieldDisplayLabel() const {
  return FField->CubeFieldDisplayLabel();
}
bool TplxCubeSplitLink::CaseSensitive() const {
  return FField->CaseSensitive();
}
std::string TplxCubeSplitLink::EngineText(std::string_view AName) const {
  return plxResources().Get(AName);
}

// The list answers with a position, and the new field is then fetched from there. The field must
// already have a sub-field list, which is not tested here. The list keeps the field; the caller
// gets a plain pointer, or null if the field is no path part.
TplxPathPartField* TplxCubeSplitLink::AddDatePathField(const TplxFieldProperties& AProperties,
                                                       TplxDateType ADateType) {
  TplxAttributeFields* fields = FField->Fields();
  const std::int32_t i = fields->AddDatePathField(AProperties, ADateType);
  return dynamic_cast<TplxPathPartField*>(plxField(*fields, i));
}

TplxPathPartField* TplxCubeSplitLink::AddTimePathField(const TplxFieldProperties& AProperties,
                                                       TplxTimeType ATimeType) {
  TplxAttributeFields* fields = FField->Fields();
  const std::int32_t i = fields->AddTimePathField(AProperties, ATimeType);
  return dynamic_cast<TplxPathPartField*>(plxField(*fields, i));
}

// The cast goes across from the part interface to the common field the list works with. AField
// must not be used after this call. Without a sub-field list there is nothing to delete.
void TplxCubeSplitLink::DeletePathField(TplxPathPartField* AField) {
  if (TplxAttributeFields* fields = FField->Fields())
    fields->DeleteField(dynamic_cast<const TplxCommonField*>(AField));
}

// ---------------------------------------------------------------- attributes

TplxAttributesManagerImpl* plxAttributesManagerOf(const TplxCommonUVField* AField) {
  // Null at any step, from a null field to a split manager or attributes manager of another class,
  // ends in null, so callers need a single test.
  TplxBaseUniqueValues* uv = AField ? AField->UniqueValues() : nullptr;
  auto* split = uv ? dynamic_cast<TplxSplitManager*>(uv->SplitManager()) : nullptr;
  return split ? dynamic_cast<TplxAttributesManagerImpl*>(split->AttributesManager()) : nullptr;
}

std::unique_ptr<TplxAttributesManager> TplxCubeSplitLink::NewAttributesManager(
    TplxBaseUniqueValues& AUniqueValues) {
  return std::make_unique<TplxAttributesManagerImpl>(AUniqueValues, *this);
}

std::string TplxCubeSplitLink::MasterDisplayLabel() const {
  return FField->CubeFieldDisplayLabel();
}

std::string TplxCubeSplitLink::SourceFieldName(TplxSourceFieldHook& ASourceField) const {
  return ASourceField.CubeFieldName();
}

std::unique_ptr<TplxAttributeUniqueValues> TplxCubeSplitLink::TakeAttributeDictionary(
    std::int32_t AFieldIndex) {
  TplxAttributeFields* fields = FField->Fields();
  auto* field = dynamic_cast<TplxAttributeField*>(plxField(*fields, AFieldIndex));
  // Ownership is taken from the field before the type is known, so each path below must either
  // give the dictionary back or pass it on.
  std::unique_ptr<TplxBaseUniqueValues> own = field ? field->ReleaseOwnUniqueValues() : nullptr;
  auto* uv = dynamic_cast<TplxAttributeUniqueValues*>(own.get());
  if (!uv) {
    // No attribute dictionary (a master without one): no attribute.
    if (field) field->SetOwnUniqueValues(std::move(own));
    // The position is still valid because nothing has been added or removed since the field was
    // created. The field pointer is dead after this line.
    fields->DeleteField(AFieldIndex);
    return nullptr;
  }
  // Gives up ownership without deleting: uv points to the same object and is wrapped again in the
  // return. The field gets it back as a plain pointer in between, so that the field and the
  // manager do not both delete it.
  own.release();
  field->SetUniqueValues(uv);
  return std::unique_ptr<TplxAttributeUniqueValues>(uv);
}

std::unique_ptr<TplxAttributeUniqueValues> TplxCubeSplitLink::NewAttributeField(
    TplxSourceFieldHook& ASourceField, TplxBaseUniqueValues&, std::int32_t AAttributeIndex) {
  auto* source = dynamic_cast<TplxCubeSourceField*>(&ASourceField);
  // A hook of another class has no source field to ask, so its attribute is treated as custom.
  const TplxAttributeType type = source ? source->SourceField()->SourceFieldType() : plxsft_Custom;
  TplxAttributeFields* fields = FField->Fields();
  if (!fields) return nullptr;
  return TakeAttributeDictionary(fields->AddAttributeField(&ASourceField, AAttributeIndex, type));
}

// Starts from stored field properties instead of a source field, so the attribute has no column
// until one is linked. The index argument is not used here; SetAttributeIndex can set the
// position.
std::unique_ptr<TplxAttributeUniqueValues> TplxCubeSplitLink::NewAttributeFieldInRunTime(
    const TplxFieldProperties& AFieldProperties, TplxAttributeType AAttributeType,
    TplxBaseUniqueValues&, std::int32_t) {
  TplxAttributeFields* fields = FField->Fields();
  if (!fields) return nullptr;
  return TakeAttributeDictionary(fields->AddAttributeStreamField(AFieldProperties, AAttributeType));
}

void TplxCubeSplitLink::SetAttributeIndex(TplxAttributeUniqueValues& AUniqueValues,
                                          std::int32_t AAttributeIndex) {
  if (auto* field = dynamic_cast<TplxAttributeField*>(AUniqueValues.plField()))
    field->SetAttributeIndex(AAttributeIndex);
}

// The dictionary belongs to the attributes manager, so the field is detached from it before being
// deleted. The dictionary itself is not freed here.
void TplxCubeSplitLink::DeleteAttributeField(TplxAttributeUniqueValues& AUniqueValues) {
  auto* field = dynamic_cast<TplxAttributeField*>(AUniqueValues.plField());
  if (!field) return;
  field->SetUniqueValues(nullptr);
  if (TplxAttributeFields* fields = FField->Fields()) fields->DeleteField(field);
}

// Without a cube the answer is false and AValue stays as the caller left it.
bool TplxCubeSplitLink::GetCustomAttributeValue(const std::string& AMasterFieldName,
                                                const std::string& AAttributeName,
                                                const plat::Variant& AMasterValue,
                                                plat::Variant& AValue) {
  return FCube &&
         FCube->GetCustomAttributeValue(AMasterFieldName, AAttributeName, AMasterValue, AValue);
}

void TplxCubeSplitLink::StartChange() {
  if (FCube) FCube->StartChange();
}

// Closes the bracket opened by StartChange, with one cube call for each kind of change. The cube
// gets two positions: that of this field, and AFieldIndex for the sub-field concerned. For
// example, a part added at 2 under field 5 is reported as 5 and 2.
void TplxCubeSplitLink::StopChange(TplxSplitChange AChange, std::int32_t AFieldIndex) {
  if (!FCube) return;
  switch (AChange) {
    case TplxSplitChange::None:
      // The change failed: the bracket is left without an alert.
      FCube->AbandonChange();
      break;
    case TplxSplitChange::AddedOneSplit:
      FCube->StopChange({chc_AddedOneSplit}, FField->Index(), FField, AFieldIndex);
      break;
    case TplxSplitChange::DeletingOneSplit:
      FCube->StopChange({chc_DeletingOneSplit}, FField->Index(), FField, AFieldIndex);
      break;
    case TplxSplitChange::DeletedOneSplit:
      FCube->StopChange({chc_DeletedOneSplit}, FField->Index(), FField, AFieldIndex);
      break;
  }
}

// The kind of progress is ignored: the cube has one set of progress events for all kinds, and
// start and stop both report row 0.
void TplxCubeSplitLink::StartProgress(TplxProgressType) {
  if (FCube) FCube->FireProgress(FCube->OnProgressStart, 0);
}

void TplxCubeSplitLink::Progress(std::int32_t ARow) {
  if (FCube) FCube->FireProgress(FCube->OnProgress, ARow);
}

void TplxCubeSplitLink::StopProgress() {
  if (FCube) FCube->FireProgress(FCube->OnProgressStop, 0);
}

// Times are added up over all calls, so the total covers every field that reports to this cube.
// Without a cube the time is dropped.
void TplxCubeSplitLink::AddRowMoveTime(std::uint32_t AMilliseconds) {
  if (FCube) FCube->FTimeStat.DBMoveTime += AMilliseconds;
}

// Kept apart from the row moving time, so the same milliseconds should be reported to just one of
// the two.
void TplxCubeSplitLink::AddFieldReadTime(std::uint32_t AMilliseconds) {
  if (FCube) FCube->FTimeStat.DBGetDataTime += AMilliseconds;
}
