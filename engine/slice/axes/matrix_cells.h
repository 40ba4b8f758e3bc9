#pragma once
// How the axes read the measures matrix: the value of one cell addressed as
// the matrix addresses it (base level, second level, index in base level,
// index in second level, measure), or of one of its additional totals. The
// sort by values and hide-zeros read cells only through here.

#include <cstdint>

#include "platform/rtl/variant.h"

class TplxMeasuresContainer;

// False when the matrix holds no such cell (also when it is cleared or both
// additional totals are given); AValue is then left as it was.
bool plxMatrixCellValue(const TplxMeasuresContainer& AMeasures, std::int16_t ABaseLevel,
                        std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
                        std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
                        std::int16_t ABaseAdditionalTotal, std::int16_t ASecondAdditionalTotal,
                        plat::Variant& AValue);
