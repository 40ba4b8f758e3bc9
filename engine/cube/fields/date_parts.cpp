#include "engine/cube/fields/date_parts.h"

#include "engine/cube/fields/part_calendar.h"

TplxDatePathsManager::TplxDatePathsManager(TplxPathsMaster* AUniqueValues)
    : TplxStandardPathsManager(AUniqueValues, 8) {}

std::int32_t TplxDatePathsManager::AddDatePath(TplxDateType ADatePath) { return AddPath(ADatePath); }

void TplxDatePathsManager::RemoveDatePath(TplxDateType ADatePath) { RemovePath(ADatePath); }

void TplxDatePathsManager::SetDatePaths(TplxDateTypes ADatePaths) {
  for (std::int32_t k = odt_Year; k <= odt_DayOfYear; ++k) {
    const auto kind = static_cast<TplxDateType>(k);
    if (ADatePaths.Contains(kind))
      AddDatePath(kind);
    else
      RemoveDatePath(kind);
  }
}

void TplxDatePathsManager::InternalAddDatePathSaved(TplxDateType ADateType,
                                                    TplxPathPartField* ADatePathField) {
  InternalAddPathSaved(ADateType, ADatePathField);
}

std::int32_t TplxDatePathsManager::KindFromName(std::string_view AName) const {
  const auto k = NameToEnum<TplxDateType>(AName);
  return k ? *k : 0;
}

TplxPathPartField* TplxDatePathsManager::NewPathField(std::int32_t AKind) {
  TplxFieldProperties p;
  p.CubeFieldName = std::string(DateNamePrefixTable[AKind]) + FUniqueValues->CubeFieldName();
  p.CubeFieldDisplayLabel =
      FUniqueValues->EngineText(DateLabelPrefixTable[AKind]) + FUniqueValues->CubeFieldDisplayLabel();
  p.DataType = pldt_Word;
  p.CaseSensitive = FUniqueValues->CaseSensitive();
  p.NullStr = FUniqueValues->NullCaption();
  p.Saved = false;
  p.CalculateAfterAll = false;
  return FUniqueValues->AddDatePathField(p, static_cast<TplxDateType>(AKind));
}

void TplxDatePathsManager::DecodeUValue(const TplxCommonUV* AUValue,
                                        std::int32_t (&AValues)[8]) const {
  for (std::int32_t& v : AValues) v = 0;  // also the Null part value
  if (FUniqueValues->NullValue() != nullptr && AUValue == FUniqueValues->NullValue()) return;
  TplxDatePaths d;
  const bool week = FPathFields[odt_WeekNumber] != nullptr;
  const TplxDateTimeConsts consts = FUniqueValues->DateTimeConsts();
  switch (FUniqueValues->DataType()) {
    case pldt_DateTime:
      plDecodeDate(static_cast<const TplxDateTimeUV*>(AUValue)->Value, week, d, consts);
      break;
    case pldt_Date:
      plDecodeDate(static_cast<const TplxIntegerUV*>(AUValue)->Value, week, d, consts);
      break;
    case pldt_TimeStamp:
      plDecodeDate(static_cast<const TplxTimeStampUV*>(AUValue)->Value, week, d, consts);
      break;
    default:
      return;
  }
  AValues[odt_Year] = d.Year;
  AValues[odt_Month] = d.Month;
  AValues[odt_Day] = d.Day;
  AValues[odt_DayOfWeek] = d.DayOfWeek;
  AValues[odt_Quarter] = d.Quarter;
  AValues[odt_WeekNumber] = week ? plWeekCode(d) : 0;
  AValues[odt_DayOfYear] = d.DayOfYear;
}

void TplxDatePathsManager::Feed(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                TplxDateTypes ASet, bool AOnly, bool AInsert) {
  bool any = false;
  for (std::int32_t k = 1; k < FPathsCount && !any; ++k) any = Takes(k, ASet.Bits(), AOnly);
  if (!any) return;
  std::int32_t values[8];
  DecodeUValue(AUValue, values);
  FeedValues(values, AUVIndex, ASet.Bits(), AOnly, AInsert);
}

void TplxDatePathsManager::AddUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                     TplxDateTypes ADateTypeSet, bool AOnlyForNotSavedFields) {
  Feed(AUValue, AUVIndex, ADateTypeSet, AOnlyForNotSavedFields, false);
}

void TplxDatePathsManager::InsertUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                        TplxDateTypes ADateTypeSet, bool AOnlyForNotSavedFields) {
  Feed(AUValue, AUVIndex, ADateTypeSet, AOnlyForNotSavedFields, true);
}
