/*
 * Turns a data-set field type into a cube value type through a table built by a constexpr
 * function; the two lookup functions read that table, and the second is defined through the first,
 * so they agree on what can be loaded.
 */
#include "engine/cube/values/data_type.h"

using plat::db::FieldType;

namespace {

constexpr std::array<TplxDataType, plat::db::kFieldTypeCount> MakeFieldTypeMap() {
  std::array<TplxDataType, plat::db::kFieldTypeCount> m{};
  // Filled first, so a field type with no entry below answers pldt_NotImplemented and not the
  // enumerator of ordinal 0.
  for (auto& t : m) t = pldt_NotImplemented;
  auto set = [&m](FieldType f, TplxDataType t) { m[static_cast<int>(f)] = t; };
  set(FieldType::ftString, pldt_String);
  set(FieldType::ftSmallint, pldt_SmallInteger);
  set(FieldType::ftInteger, pldt_Integer);
  set(FieldType::ftWord, pldt_Word);
  set(FieldType::ftBoolean, pldt_Boolean);
  set(FieldType::ftFloat, pldt_Double);
  set(FieldType::ftCurrency, pldt_Currency);
  set(FieldType::ftBCD, pldt_BCD);
  set(FieldType::ftDate, pldt_Date);
  set(FieldType::ftTime, pldt_Time);
  set(FieldType::ftDateTime, pldt_DateTime);
  set(FieldType::ftAutoInc, pldt_Integer);
  set(FieldType::ftMemo, pldt_String);
  set(FieldType::ftFmtMemo, pldt_String);
  set(FieldType::ftFixedChar, pldt_String);
  set(FieldType::ftWideString, pldt_WideString);
  set(FieldType::ftLargeint, pldt_LargeInteger);
  set(FieldType::ftTimeStamp, pldt_TimeStamp);
  set(FieldType::ftFMTBcd, pldt_BCD);
  set(FieldType::ftShortint, pldt_ShortInteger);
  set(FieldType::ftByte, pldt_Byte);
  set(FieldType::ftSingle, pldt_Single);
  return m;
}

}  // namespace

const std::array<TplxDataType, plat::db::kFieldTypeCount> cplFieldTypeToDataType =
    MakeFieldTypeMap();

TplxDataType plFieldTypeToDataType(FieldType AFieldType) {
  // A negative ordinal would turn into a huge size_t, so the single upper test rejects both ends.
  const auto i = static_cast<std::size_t>(AFieldType);
  return i < cplFieldTypeToDataType.size() ? cplFieldTypeToDataType[i] : pldt_NotImplemented;
}

bool plFieldTypeRealized(FieldType AFieldType) {
  return plFieldTypeToDataType(AFieldType) != pldt_NotImplemented;
}
