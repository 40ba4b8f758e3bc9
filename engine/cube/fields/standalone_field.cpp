/*
 * Supplies what a dictionary outside a cube needs from its field: reading single values from a
 * stream by data type, and making the group and custom-caption managers.
 */
#include "engine/cube/fields/standalone_field.h"

#include "engine/cube/fields/custom_captions.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/values/data_type.h"

// The data type alone decides how many bytes are consumed, for example 2 for SmallInt and 8 for
// Date, so it must match what was written or later reads start at the wrong place.
plat::Variant TplxUVStandaloneField::ReadOldVariant(plat::Stream& AStream) {
  using plat::VarType;
  switch (DataTypeToVarType(FDataType)) {
    case VarType::SmallInt:
      return plat::Variant(AStream.ReadValue<std::int16_t>());
    case VarType::Integer:
      return plat::Variant(AStream.ReadValue<std::int32_t>());
    case VarType::Int64:
      return plat::Variant(AStream.ReadValue<std::int64_t>());
    case VarType::Byte:
      return plat::Variant(AStream.ReadValue<std::uint8_t>());
    case VarType::Single:
      return plat::Variant(AStream.ReadValue<float>());
    case VarType::Double:
      return plat::Variant(AStream.ReadValue<double>());
    case VarType::Date:
      return plat::Variant::Date(AStream.ReadValue<double>());
    default:
      return plat::Variant::Null();
  }
}

// Each call makes a new manager bound to AUniqueValues, and the caller owns it.
std::unique_ptr<TplxUVGroupHook> TplxUVStandaloneField::NewGroupManager(
    TplxBaseUniqueValues& AUniqueValues) {
  return std::make_unique<TplxUVSGroupManager>(AUniqueValues);
}

std::unique_ptr<TplxUVCaptionHook> TplxUVStandaloneField::NewCustomCaptionManager(
    TplxBaseUniqueValues& AUniqueValues) {
  return std::make_unique<TplxCustomCaptionManager>(AUniqueValues);
}
