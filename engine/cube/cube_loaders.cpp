#include "engine/cube/cube_loaders.h"

#include "engine/cube/cube.h"
#include "engine/cube/data_source.h"
#include "engine/cube/resources.h"
#include "engine/cube/source_fields.h"
#include "engine/cube/unique_values.h"
#include "platform/rtl/tick.h"

// ---------------------------------------------------------------- source field

TplxDataField* TplxCubeSourceField::DataField() const { return FSourceField->DataField(); }
TplxDataType TplxCubeSourceField::CubeFieldType() const { return DataField()->CubeFieldType(); }
std::string TplxCubeSourceField::CubeFieldName() const { return DataField()->CubeFieldName(); }
std::string TplxCubeSourceField::DisplayLabel() const {
  return DataField()->CubeFieldDisplayLabel();
}
TplxCaseSensitive TplxCubeSourceField::CaseSensitive() const {
  return DataField()->CaseSensitive();
}
std::string TplxCubeSourceField::NullStr() const { return DataField()->NullStr(); }
bool TplxCubeSourceField::HasCustomProperties() const {
  return FSourceField->SourceFieldType() == plxsft_Custom;
}
bool TplxCubeSourceField::CalculateAfterAll() const {
  auto* p = dynamic_cast<TplxCustomSourceFieldProperties*>(FSourceField->SourceFieldProperties());
  return p && p->CalculateAfterAll();
}
bool TplxCubeSourceField::Saved() const { return FSourceField->SourceFieldProperties()->Saved(); }
bool TplxCubeSourceField::IsReferenceDataField() const {
  return dynamic_cast<TplxReferenceDataField*>(DataField()) != nullptr;
}
bool TplxCubeSourceField::LoadAllValues() const {
  auto* f = dynamic_cast<TplxMainReferenceDataField*>(DataField());
  return f && f->LoadAllValues();
}
const void* TplxCubeSourceField::DataSet() const { return DataField()->DataSet(); }

// ---------------------------------------------------------------- data-source loader

TplxCubeSourceField* TplxCubeDSDataLoader::CubeSourceField() const {
  return dynamic_cast<TplxCubeSourceField*>(SourceField());
}

std::unique_ptr<TplxBaseUniqueValues> TplxCubeDSDataLoader::CreateUniqueValues() {
  TplxCubeSourceField* sf = CubeSourceField();
  const bool captions = sf && sf->SourceField()->WithCustomCaption();
  return std::make_unique<TplxBaseUniqueValues>(FField, captions);
}

void TplxCubeDSDataLoader::CreateUVs() {
  TplxCommonDataLoader::CreateUVs();
  TplxBaseUniqueValues* uv = FField->UniqueValues();
  TplxCubeSourceField* sf = CubeSourceField();
  if (!uv || !sf) return;
  const TplxDataType t = FField->DataType();
  auto* split = dynamic_cast<TplxSplitManager*>(uv->SplitManager());
  TplxSplitProperty* property = sf->SourceField()->SplitProperty();
  if (split && property) {
    if (t == pldt_DateTime || t == pldt_Date || t == pldt_TimeStamp) {
      try {
        split->SetUseDateSplit(!property->DateSplitPaths().Empty());
      } catch (const std::exception&) {
        // a field that cannot be split simply has no parts
      }
      if (split->UseDateSplit()) split->DatePathsManager()->SetDatePaths(property->DateSplitPaths());
    }
    if (t == pldt_DateTime || t == pldt_Time || t == pldt_TimeStamp) {
      try {
        split->SetUseTimeSplit(!property->TimeSplitPaths().Empty());
      } catch (const std::exception&) {
      }
      if (split->UseTimeSplit()) split->TimePathsManager()->SetTimePaths(property->TimeSplitPaths());
    }
  }
  uv->SetCaptionSourceAttribute(sf->SourceField()->CaptionSourceAttribute());
  uv->SetOrderSourceAttribute(sf->SourceField()->OrderSourceAttribute());
}

void TplxCubeDSDataLoader::AddValue(TplxCommonUV*& ACell, TplxSourceRecord&) {
  TplxBaseUniqueValues* uv = FField->UniqueValues();
  TplxCubeSourceField* sf = CubeSourceField();
  if (!uv || !sf) return;
  TplxRawValue buffer;
  if (!sf->DataField()->GetData(buffer)) buffer = TplxRawValue();
  uv->AddNewValue(std::move(buffer), ACell);
}

// ---------------------------------------------------------------- split link

TplxPathsMaster* TplxCubeSplitLink::PathsMaster(TplxBaseUniqueValues&) { return this; }
TplxDataType TplxCubeSplitLink::DataType() const { return FField->DataType(); }
const TplxCommonUV* TplxCubeSplitLink::NullValue() const { return FUV->NullValue(); }
std::string TplxCubeSplitLink::NullCaption() const { return FUV->NullCaption(); }
TplxDateTimeConsts TplxCubeSplitLink::DateTimeConsts() const {
  return FCube ? FCube->DateTimeConsts() : TplxDateTimeConsts{true, true};
}
std::string TplxCubeSplitLink::CubeFieldName() const { return FField->CubeFieldName(); }
std::string TplxCubeSplitLink::CubeFieldDisplayLabel() const {
  return FField->CubeFieldDisplayLabel();
}
bool TplxCubeSplitLink::CaseSensitive() const { return FField->CaseSensitive(); }
std::string TplxCubeSplitLink::EngineText(std::string_view AName) const {
  return plxResources().Get(AName);
}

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

void TplxCubeSplitLink::DeletePathField(TplxPathPartField* AField) {
  if (TplxAttributeFields* fields = FField->Fields())
    fields->DeleteField(dynamic_cast<const TplxCommonField*>(AField));
}
