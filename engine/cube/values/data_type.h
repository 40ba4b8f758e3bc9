#pragma once
// The tables keyed by the value types of cube fields (TplxDataType, whose
// enumeration base/types.h holds). Its ordinals index every table here.

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/types.h"
#include "platform/db/field_type.h"
#include "platform/rtl/variant.h"

// Names used in messages ("Integer", "TimeStamp").
inline constexpr std::array<std::string_view, cplDataTypeCount> cplDataTypeNames = {
    "Error",   "NotImplemented", "Integer",      "Byte",   "Word",        "DateTime", "Date",
    "Time",    "SmallInteger",   "LargeInteger", "Double", "BCD",         "String",   "WideString",
    "Boolean", "Currency",       "TimeStamp",    "Single", "ShortInteger"};

// The variant kind of a value of the type.
constexpr plat::VarType DataTypeToVarType(TplxDataType t) {
  using plat::VarType;
  constexpr VarType map[cplDataTypeCount] = {
      VarType::Error,  VarType::Error,  VarType::Integer, VarType::Byte,     VarType::Word,
      VarType::Date,   VarType::Date,   VarType::Date,    VarType::SmallInt, VarType::Int64,
      VarType::Double, VarType::Double, VarType::String,  VarType::OleStr,   VarType::Boolean,
      VarType::Double, VarType::Date,   VarType::Single,  VarType::ShortInt};
  return map[t];
}

// Buckets of the load-time hash of a dictionary of the type; also the modulus of
// the type's hash. 8-bit types are their own bucket.
inline constexpr std::array<std::uint16_t, cplDataTypeCount> cHashBucketSize = {
    251,   251,   65521, 256,   65521, 65521, 65521, 65521, 65521, 65521,
    65521, 65521, 65521, 65521, 65521, 65521, 251,   65521, 256};

// Whole-number, floating and text types, and the numbers of both kinds.
inline constexpr TplxDataTypeSet plxIntegerTypes = {pldt_Integer, pldt_Byte, pldt_Word,
                                                    pldt_SmallInteger, pldt_LargeInteger};
inline constexpr TplxDataTypeSet plxFloatTypes = {pldt_Double, pldt_BCD, pldt_Currency,
                                                  pldt_Single};
inline constexpr TplxDataTypeSet plxNumericTypes = plxIntegerTypes | plxFloatTypes;
static_assert(plxNumericTypes.Count() == 9);
inline constexpr TplxDataTypeSet plxStringTypes = {pldt_String, pldt_WideString};

// Types that can be split into date parts and into time parts.
inline constexpr TplxDataTypeSet plxDateTypes = {pldt_DateTime, pldt_Date, pldt_TimeStamp};
inline constexpr TplxDataTypeSet plxTimeTypes = {pldt_DateTime, pldt_Time, pldt_TimeStamp};

// The value type that a data-set field of each field type becomes.
extern const std::array<TplxDataType, plat::db::kFieldTypeCount> cplFieldTypeToDataType;

// The value type of a field type (pldt_NotImplemented for an ordinal out of range).
TplxDataType plFieldTypeToDataType(plat::db::FieldType AFieldType);

// True when values of fields of the type can be loaded.
bool plFieldTypeRealized(plat::db::FieldType AFieldType);
