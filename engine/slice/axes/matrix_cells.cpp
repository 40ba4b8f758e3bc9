#include "engine/slice/axes/matrix_cells.h"

#include "engine/slice/measures/measures_container.h"

// The matrix keeps no cells yet: every address reads as no cell.
bool plxMatrixCellValue(const TplxMeasuresContainer& AMeasures, std::int16_t /*ABaseLevel*/,
                        std::int16_t /*ASecondLevel*/, std::int32_t /*AIndexInBaseLevel*/,
                        std::int32_t /*AIndexInSecondLevel*/, std::int16_t /*AMeasureIndex*/,
                        std::int16_t ABaseAdditionalTotal, std::int16_t ASecondAdditionalTotal,
                        plat::Variant& /*AValue*/) {
  if (AMeasures.IsCleared() || (ABaseAdditionalTotal >= 0 && ASecondAdditionalTotal >= 0))
    return false;
  return false;
}
