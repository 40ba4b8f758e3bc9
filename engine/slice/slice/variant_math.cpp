/*
 * Turns variants into numbers and orders them; text counts as zero without being parsed, so "12"
 * gives 0.0.
 */
#include "engine/slice/slice/variant_math.h"

double VarToDouble(const plat::Variant& V) {
  switch (V.Type()) {
    case plat::VarType::Empty:
    case plat::VarType::Null:
    case plat::VarType::OleStr:
    case plat::VarType::String:
      return 0.0;
    default:
      return V.AsDouble();
  }
}

int VariantCompareNotNull(const plat::Variant& A, const plat::Variant& B) {
  return plat::Variant::Compare(A, B);
}
