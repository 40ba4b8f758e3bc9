/*
 * Splits time values into hour, minute, second and millisecond parts on top of the general part
 * manager. The typed methods turn time kinds and sets into the plain numbers and bits the base
 * class works with, and DecodeUValue supplies the part values.
 */
#include "engine/cube/fields/time_parts.h"

#include "engine/cube/fields/part_calendar.h"

TplxTimePathsManager::TplxTimePathsManager(TplxPathsMaster* AUniqueValues)
    : TplxStandardPathsManager(AUniqueValues, 5) {}

std::int32_t TplxTimePathsManager::AddTimePath(TplxTimeType ATimePath) {
  return AddPath(ATimePath);
}

void TplxTimePathsManager::RemoveTimePath(TplxTimeType ATimePath) {
  RemovePath(ATimePath);
}

void TplxTimePathsManager::SetTimePaths(TplxTimeTypes ATimePaths) {
  SetPaths(ATimePaths.Bits());
}

void TplxTimePathsManager::InternalAddTimePathSaved(TplxTimeType ATimeType,
                                                    TplxPathPartField* ATimePathField) {
  InternalAddPathSaved(ATimeType, ATimePathField);
}

// An unknown name gives 0 and no error.
std::int32_t TplxTimePathsManager::KindFromName(std::string_view AName) const {
  const auto k = NameToEnum<TplxTimeType>(AName);
  return k ? *k : 0;
}

// AKind indexes both prefix tables unchecked, so it must be a valid time kind.
TplxPathPartField* TplxTimePathsManager::NewPathField(std::int32_t AKind) {
  return FUniqueValues->AddTimePathField(
      PartFieldProperties(TimeNamePrefixTable[AKind], TimeLabelPrefixTable[AKind]),
      static_cast<TplxTimeType>(AKind));
}

void TplxTimePathsManager::DecodeUValue(const TplxCommonUV* AUValue,
                                        std::span<std::int32_t> AValues) const {
  // The null entry is recognised by its address, and only if the dictionary has one.
  if (FUniqueValues->NullValue() != nullptr && AUValue == FUniqueValues->NullValue()) {
    for (std::int32_t& v : AValues) v = TplxCommonTimePathDTP::cNullValue;
    return;
  }
  // Slots without a time part, and all slots for other data types, stay 0.
  for (std::int32_t& v : AValues) v = 0;
  TplxTimePaths t;
  // The data type tells which struct AUValue really points to, so each cast must match its case.
  switch (FUniqueValues->DataType()) {
    case pldt_DateTime:
      plDecodeTime(static_cast<const TplxDateTimeUV*>(AUValue)->Value, t);
      break;
    case pldt_Time:
      plDecodeTime(static_cast<const TplxIntegerUV*>(AUValue)->Value, t);
      break;
    case pldt_TimeStamp:
      plDecodeTime(static_cast<const TplxTimeStampUV*>(AUValue)->Value, t);
      break;
    default:
      return;
  }
  AValues[ott_Hour] = t.Hour;
  AValues[ott_Minute] = t.Minute;
  AValues[ott_Second] = t.Second;
  AValues[ott_Millisecond] = t.Millisecond;
}

void TplxTimePathsManager::AddUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                     TplxTimeTypes ATimeTypeSet, bool AOnlyForNotSavedFields) {
  Feed(AUValue, AUVIndex, ATimeTypeSet.Bits(), AOnlyForNotSavedFields, false);
}

void TplxTimePathsManager::InsertUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                        TplxTimeTypes ATimeTypeSet, bool AOnlyForNotSavedFields) {
  Feed(AUValue, AUVIndex, ATimeTypeSet.Bits(), AOnlyForNotSavedFields, true);
}
