/*
 * Maps typed date kinds onto the integer kinds and bit sets of the standard paths manager, which
 * keeps the part fields. A kind is also the index into FPathFields, the name tables and the
 * decoded values, so these must stay in the same order. DecodeUValue splits a master value into
 * its parts.
 */
#include "engine/cube/fields/date_parts.h"

#include "engine/cube/fields/part_calendar.h"

TplxDatePathsManager::TplxDatePathsManager(TplxPathsMaster* AUniqueValues)
    : TplxStandardPathsManager(AUniqueValues, 8) {}

std::int32_t TplxDatePathsManager::AddDatePath(TplxDateType ADatePath) {
  return AddPath(ADatePath);
}

void TplxDatePathsManager::RemoveDatePath(TplxDateType ADatePath) {
  RemovePath(ADatePath);
}

void TplxDatePathsManager::SetDatePaths(TplxDateTypes ADatePaths) {
  SetPaths(ADatePaths.Bits());
}

void TplxDatePathsManager::InternalAddDatePathSaved(TplxDateType ADateType,
                                                    TplxPathPartField* ADatePathField) {
  InternalAddPathSaved(ADateType, ADatePathField);
}

std::int32_t TplxDatePathsManager::KindFromName(std::string_view AName) const {
  const auto k = NameToEnum<TplxDateType>(AName);
  // A name that matches no kind gives 0.
  return k ? *k : 0;
}

TplxPathPartField* TplxDatePathsManager::NewPathField(std::int32_t AKind) {
  return FUniqueValues->AddDatePathField(
      PartFieldProperties(DateNamePrefixTable[AKind], DateLabelPrefixTable[AKind]),
      static_cast<TplxDateType>(AKind));
}

// AValues needs a slot for every kind written below, as the indexes are not checked. Null and
// types other than the three date types leave it all zeros.
void TplxDatePathsManager::DecodeUValue(const TplxCommonUV* AUValue,
                                        std::span<std::int32_t> AValues) const {
  for (std::int32_t& v : AValues) v = 0;  // also the Null part value
  if (FUniqueValues->NullValue() != nullptr && AUValue == FUniqueValues->NullValue()) return;
  TplxDatePaths d;
  // The week is worked out only when its part field exists; otherwise its slot stays 0.
  const bool week = FPathFields[odt_WeekNumber] != nullptr;
  const TplxDateTimeConsts consts = FUniqueValues->DateTimeConsts();
  // The static_casts are unchecked, so each case must name the node type that the dictionary
  // creates for that data type.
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

void TplxDatePathsManager::AddUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                     TplxDateTypes ADateTypeSet, bool AOnlyForNotSavedFields) {
  // The last argument of Feed is all that separates this from InsertUValue: false during the fill,
  // true after it.
  Feed(AUValue, AUVIndex, ADateTypeSet.Bits(), AOnlyForNotSavedFields, false);
}

void TplxDatePathsManager::InsertUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                        TplxDateTypes ADateTypeSet, bool AOnlyForNotSavedFields) {
  Feed(AUValue, AUVIndex, ADateTypeSet.Bits(), AOnlyForNotSavedFields, true);
}
