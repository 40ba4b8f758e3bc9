#pragma once
// What a cube field is made from.

#include <string>

#include "engine/cube/data_type.h"

struct TplxFieldProperties {
  std::string CubeFieldName;
  std::string CubeFieldDisplayLabel;
  TplxDataType DataType = pldt_Error;
  bool CaseSensitive = true;
  std::string NullStr;
  bool Saved = false;
  bool CalculateAfterAll = false;
};
