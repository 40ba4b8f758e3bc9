#pragma once
// Variant helpers of the calculation.

#include "platform/rtl/variant.h"

// 0.0 for Empty, Null and the single-byte and wide text kinds; otherwise the
// standard conversion (whose error propagates).
double VarToDouble(const plat::Variant& V);
// 1 when A > B, -1 when A < B, else 0, by the standard variant order.
int VariantCompareNotNull(const plat::Variant& A, const plat::Variant& B);
