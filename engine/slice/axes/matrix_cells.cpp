/*
 * Reads one value from the measures matrix by choosing, from the two additional-total numbers,
 * which of three lookups to ask: one for a total on the base side, one for a total on the second
 * side, or the plain cell.
 */
#include "engine/slice/axes/matrix_cells.h"

#include "engine/slice/measures/aggregates.h"
#include "engine/slice/measures/measures_container.h"

bool plxMatrixCellValue(const TplxMeasuresContainer& AMeasures, std::int16_t ABaseLevel,
                        std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
                        std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
                        std::int16_t ABaseAdditionalTotal, std::int16_t ASecondAdditionalTotal,
                        plat::Variant& AValue) {
  // Zero is a valid total number, so only a negative one stands for none. Two given totals match
  // none of the three lookups and are refused together with a bad measure number.
  if (AMeasures.IsCleared() || AMeasureIndex < 0 ||
      AMeasureIndex >= AMeasures.SaveCountMeasures() ||
      (ABaseAdditionalTotal >= 0 && ASecondAdditionalTotal >= 0))
    return false;
  PplxMeasureValue cell = nullptr;
  if (ABaseAdditionalTotal >= 0)
    cell = AMeasures.GetBaseAdditionalTotalCells(ABaseLevel, ASecondLevel, AIndexInBaseLevel,
                                                 AIndexInSecondLevel, AMeasureIndex,
                                                 ABaseAdditionalTotal);
  else if (ASecondAdditionalTotal >= 0)
    cell = AMeasures.GetSecondAdditionalTotalCells(ABaseLevel, ASecondLevel, AIndexInBaseLevel,
                                                   AIndexInSecondLevel, AMeasureIndex,
                                                   ASecondAdditionalTotal);
  else
    cell = AMeasures.GetCells(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel,
                              AMeasureIndex);
  // One test serves all three lookups, since each leaves its answer in the same pointer.
  if (cell == nullptr) return false;
  AValue = cell->Value.AsVariant();
  return true;
}
