/*
 * Plain records handed to the field lists when a field is created or checked; a calculated field
 * wraps the common properties and adds its kind and calculation text.
 */
#pragma once
// What a cube field is made from.

#include <cstdint>
#include <string>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/values/data_type.h"

PLX_ENUM(TplxCFieldType, std::uint8_t, plft_Simple, plft_Event, plft_Script, plft_Expression);

struct TplxFieldProperties {
  std::string CubeFieldName;
  std::string CubeFieldDisplayLabel;
  // Remains pldt_Error until a type is set.
  TplxDataType DataType = pldt_Error;
  bool CaseSensitive = true;
  std::string NullStr;
  bool Saved = true;
  bool CalculateAfterAll = false;
};

struct TplxCFieldProperties {
  TplxFieldProperties FieldProperties;
  TplxCFieldType CFieldType = plft_Simple;
  std::string CalcString;
};
