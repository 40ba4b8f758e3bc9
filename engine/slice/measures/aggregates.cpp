#include "engine/slice/measures/aggregates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/rtl/error.h"
#include "platform/rtl/utf8.h"

using plat::Variant;
using plat::VarType;

namespace {

enum class Op { Add, Mul };

bool IsTimeStamp(const Variant& AValue) {
  return AValue.Type() == VarType::SQLTimeStamp;
}

// A op B for doubles, as IEEE has it: NaN propagates, an infinity sums to an
// infinity, and a result that leaves the range is the infinity of its sign.
// A cell that overflowed shows so; it never keeps the value it had before
// the record that overflowed it.
double FoldDoubles(double A, double B, Op AOp) {
  return AOp == Op::Add ? A + B : A * B;
}

bool IsNonFinite(const Variant& AValue) {
  return AValue.Type() == VarType::Double && !std::isfinite(AValue.AsDouble());
}

// Currency units of a currency or integer value; false when there are none.
bool UnitsOf(const Variant& AValue, std::int64_t& AUnits) {
  if (AValue.Type() == VarType::Currency) {
    AUnits = AValue.AsCurrency().Units;
    return true;
  }
  if (!plat::IsIntegerKind(AValue.Type())) return false;
  return !__builtin_mul_overflow(AValue.AsInt64(), std::int64_t{10000}, &AUnits);
}

// Currency with currency (or an integer) in the exact units of 1/10,000: a
// sum always, a product where it has no more than four decimals. False, with
// the cell as it was, where the units would leave the range or a product
// needs more decimals: the caller goes on as a double.
bool FoldCurrency(TplxCellValue& ACell, const Variant& AValue, Op AOp) {
  const bool cellCurrency = ACell.IsCurrency();
  if (!cellCurrency && AValue.Type() != VarType::Currency) return false;
  if (!cellCurrency && !ACell.IsInteger()) return false;
  std::int64_t a = 0, b = 0;
  if (!UnitsOf(ACell.AsVariant(), a) || !UnitsOf(AValue, b)) return false;
  std::int64_t r = 0;
  if (AOp == Op::Add) {
    if (__builtin_add_overflow(a, b, &r)) return false;
  } else {
    // A 128-bit product: the units of a product may fit where a * b does not.
    __extension__ typedef __int128 Wide;
    const Wide product = static_cast<Wide>(a) * b;
    if (product % 10000 != 0) return false;
    const Wide units = product / 10000;
    if (units > std::numeric_limits<std::int64_t>::max() ||
        units < std::numeric_limits<std::int64_t>::min())
      return false;
    r = static_cast<std::int64_t>(units);
  }
  ACell.SetCurrency(r);
  return true;
}

// ACell = ACell op AValue by variant arithmetic. False, with the cell as it
// was, when the arithmetic fails. Integers that would leave the 64-bit range
// go on as a double instead of failing: a sum must not lose a value silently.
bool Fold(TplxCellValue& ACell, const Variant& AValue, Op AOp) {
  const VarType type = AValue.Type();
  if (ACell.IsDouble() && type == VarType::Double) {
    ACell.SetDouble(FoldDoubles(ACell.Double(), AValue.AsDouble(), AOp));
    return true;
  }
  if ((ACell.IsCurrency() || type == VarType::Currency) && FoldCurrency(ACell, AValue, AOp))
    return true;
  if (ACell.IsInteger() && plat::IsIntegerKind(type)) {
    const std::int64_t a = ACell.Integer(), b = AValue.AsInt64();
    std::int64_t r;
    const bool overflow =
        AOp == Op::Add ? __builtin_add_overflow(a, b, &r) : __builtin_mul_overflow(a, b, &r);
    if (!overflow) {
      ACell.SetInt64(r);
    } else {
      const double wide = AOp == Op::Add ? static_cast<double>(a) + static_cast<double>(b)
                                         : static_cast<double>(a) * static_cast<double>(b);
      ACell.SetDouble(wide);
    }
    return true;
  }
  if (AOp == Op::Add && ACell.IsText() && AValue.IsText()) {
    // Appending in place keeps long concatenations linear.
    VarType kind = VarType::String;
    if (ACell.Type() == VarType::UString || type == VarType::UString)
      kind = VarType::UString;
    else if (ACell.Type() == VarType::OleStr || type == VarType::OleStr)
      kind = VarType::OleStr;
    ACell.AppendText(AValue.AsString(), kind);
    return true;
  }
  try {
    const Variant current = ACell.AsVariant();
    // Numbers whose result is not finite (a non-finite operand, or an
    // overflow, which the variant arithmetic refuses): IEEE, as two doubles.
    if (current.IsNumeric() && AValue.IsNumeric()) {
      const double r = FoldDoubles(current.AsDouble(), AValue.AsDouble(), AOp);
      if (!std::isfinite(r)) {
        ACell.SetDouble(r);
        return true;
      }
    }
    ACell.Assign(AOp == Op::Add ? current + AValue : current * AValue);
    return true;
  } catch (const plat::Error&) {
    return false;
  }
}

// A / B, or empty when the division fails. A quotient of numbers that is
// not finite (an infinity divided, an overflow) is the IEEE one.
Variant QuotientOrEmpty(const Variant& A, const Variant& B) {
  if (A.IsNumeric() && B.IsNumeric() && B.AsDouble() != 0) {
    const double r = A.AsDouble() / B.AsDouble();
    if (!std::isfinite(r)) return Variant(r);
  }
  try {
    return A / B;
  } catch (const plat::Error&) {
    return Variant();
  }
}

// -1, 0 or 1 by the variant order (texts as texts).
int Compare(const TplxCellValue& ACell, const Variant& AValue) {
  if (ACell.IsDouble() && AValue.Type() == VarType::Double) {
    const double a = ACell.Double(), b = AValue.AsDouble();
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
  }
  return Variant::Compare(ACell.AsVariant(), AValue);
}

// The sum as Sum and DistinctSum fold it: the first value is taken as it
// comes, even unfilled; later filled values are added.
void FoldSum(TplxCellValue& ACell, const Variant& AValue) {
  if (!ACell.IsFilled()) {
    ACell.Assign(AValue);
  } else if (!AValue.IsEmptyOrNull()) {
    if (IsTimeStamp(AValue))
      ACell.SetText(std::string());
    else
      Fold(ACell, AValue, Op::Add);
  }
}

// The mean-gathering fold of Avg (into Value) and of the variance kinds (into
// VarTemp): values are summed and counted.
void FoldForMean(TplxCellValue& ASum, std::int32_t& ACount, const Variant& AValue) {
  if (ASum.IsDouble() && AValue.Type() == VarType::Double) {
    ASum.SetDouble(FoldDoubles(ASum.Double(), AValue.AsDouble(), Op::Add));
    ++ACount;
    return;
  }
  if (AValue.IsEmptyOrNull()) return;
  if (!ASum.IsFilled()) {
    ASum.Assign(AValue);
    ACount = 1;
    return;
  }
  if (IsTimeStamp(AValue))
    ASum.SetInt64(0);
  else if (!Fold(ASum, AValue, Op::Add))
    return;
  ++ACount;
}

}  // namespace

// ---------------------------------------------------------------- base

std::size_t TplxMeasureProcessor::GetSize() const {
  return sizeof(_plxMeasureValue);
}

Variant TplxMeasureProcessor::GetItem(PplxMeasureValue ACell) const {
  return ACell->Value.AsVariant();
}

void TplxMeasureProcessor::SetItem(PplxMeasureValue ACell, const Variant& AValue) const {
  ACell->Value.Assign(AValue);
}

PplxMeasureValue TplxMeasureProcessor::NewMeasureValue(TplxMeasureFinalTables*) const {
  return new _plxMeasureValue();
}

void* TplxCellPool::Take(std::size_t ABytes) {
  const std::size_t bytes = (ABytes + 7) & ~std::size_t{7};
  if (FChunk < FChunks.size() && FUsed + bytes > cChunk) {
    ++FChunk;
    FUsed = 0;
  }
  if (FChunk == FChunks.size())
    FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(cChunk));
  void* block = FChunks[FChunk].get() + FUsed;
  FUsed += bytes;
  return block;
}

namespace {

template <class TRecord>
TRecord* NewPooled(TplxCellPool& APool) {
  auto* record = new (APool.Take(sizeof(TRecord))) TRecord();
  record->Pooled = true;
  return record;
}

}  // namespace

PplxMeasureValue TplxMeasureProcessor::NewPooledMeasureValue(
    TplxCellPool& APool, TplxMeasureFinalTables* AMeasureField) const {
  switch (FTraits.Pooled) {
    case TplxPooledRecord::Plain:
      return NewPooled<_plxMeasureValue>(APool);
    case TplxPooledRecord::Mean: {
      auto* cell = NewPooled<_plxMeasureValueWithCount>(APool);
      cell->Count = -1;
      return cell;
    }
    case TplxPooledRecord::Variance:
      return NewPooled<_plxMeasureValueWithCountAndVar>(APool);
    case TplxPooledRecord::Own:
      break;
  }
  return NewMeasureValue(AMeasureField);
}

void TplxMeasureProcessor::DestroyMeasure(PplxMeasureValue ACell) const {
  if (!ACell) return;
  if (ACell->Pooled) {
    // Only the kinds NewPooledMeasureValue makes.
    switch (ACell->Kind) {
      case TplxMeasureRecordKind::WithCount:
        static_cast<_plxMeasureValueWithCount*>(ACell)->~_plxMeasureValueWithCount();
        return;
      case TplxMeasureRecordKind::WithCountAndVar:
        static_cast<_plxMeasureValueWithCountAndVar*>(ACell)->~_plxMeasureValueWithCountAndVar();
        return;
      default:
        ACell->~_plxMeasureValue();
        return;
    }
  }
  switch (ACell->Kind) {
    case TplxMeasureRecordKind::Plain:
      delete ACell;
      break;
    case TplxMeasureRecordKind::WithCount:
      delete static_cast<_plxMeasureValueWithCount*>(ACell);
      break;
    case TplxMeasureRecordKind::WithCountAndVar:
      delete static_cast<_plxMeasureValueWithCountAndVar*>(ACell);
      break;
    case TplxMeasureRecordKind::WithBitMask:
      delete static_cast<_plxMeasureValueWithBitMask*>(ACell);
      break;
    case TplxMeasureRecordKind::WithValuesList: {
      auto* cell = static_cast<_plxMeasureValueWithValuesList*>(ACell);
      if (cell->VLArr) cell->VLArr->Cell = nullptr;  // the list goes with its tables
      delete cell;
      break;
    }
    case TplxMeasureRecordKind::WithPointer:
      delete static_cast<_plxMeasureValueWithPointer*>(ACell);
      break;
    case TplxMeasureRecordKind::WithVariant:
      delete static_cast<_plxMeasureValueWithVariant*>(ACell);
      break;
  }
}

void TplxMeasureProcessor::Func(PplxMeasureValue, const Variant&, std::int32_t, std::int32_t,
                                TplxMeasureFinalTables*) const {}

void TplxMeasureProcessor::Func2(PplxMeasureValue, const Variant&, const Variant&, std::int32_t,
                                 std::int32_t, TplxMeasureFinalTables*) const {}

void TplxMeasureProcessor::FuncZero(PplxMeasureValue ACell, std::int32_t AStep,
                                    std::int32_t AIndexValue,
                                    TplxMeasureFinalTables* AMeasureField) const {
  Func(ACell, Variant(std::int32_t{0}), AStep, AIndexValue, AMeasureField);
}

void TplxMeasureProcessor::FuncValues2(PplxMeasureValue ACell, const Variant& AValue,
                                       const Variant& ASecondValue, bool AZeroNull,
                                       std::int32_t AStep, std::int32_t AIndexValue,
                                       TplxMeasureFinalTables* AMeasureField) const {
  const Variant zero(std::int32_t{0});
  const bool zeroFirst = AZeroNull && AValue.IsEmptyOrNull();
  const bool zeroSecond = AZeroNull && ASecondValue.IsEmptyOrNull();
  Func2(ACell, zeroFirst ? zero : AValue, zeroSecond ? zero : ASecondValue, AStep, AIndexValue,
        AMeasureField);
}

// ---------------------------------------------------------------- numbers from typed columns

namespace {

// FoldForMean with a double or Null; false where the variant fold must run.
bool FoldNumberForMean(TplxCellValue& ASum, std::int32_t& ACount, bool AFilled, double AValue) {
  if (!AFilled) return true;
  if (ASum.IsDouble()) {
    ASum.SetDouble(FoldDoubles(ASum.Double(), AValue, Op::Add));
    ++ACount;
    return true;
  }
  if (ASum.IsFilled()) return false;
  ASum.SetDouble(AValue);
  ACount = 1;
  return true;
}

}  // namespace

// Each branch is the path FuncValues takes for a Double or a Null variant
// through FoldCommon and the processor's Func, for the cell states where
// that path needs no variant arithmetic.
bool TplxMeasureProcessor::FoldNumber(PplxMeasureValue ACell, bool AFilled, double AValue,
                                      std::int32_t AStep) const {
  TplxCellValue& value = ACell->Value;
  switch (FTraits.Number) {
    case TplxNumberFold::Sum:
      // The first value is taken as it comes, Null too.
      if (!AFilled) {
        if (!value.IsFilled()) value.SetNull();
        return true;
      }
      if (value.IsDouble()) {
        value.SetDouble(FoldDoubles(value.Double(), AValue, Op::Add));
        return true;
      }
      if (value.IsFilled()) return false;
      value.SetDouble(AValue);
      return true;
    case TplxNumberFold::Count:
      if (value.IsInt64()) {
        if (AFilled) value.SetInt64(value.Integer() + 1);
        return true;
      }
      if (value.IsFilled()) return false;
      value.SetInt64(AFilled ? 1 : 0);
      return true;
    case TplxNumberFold::Min:
    case TplxNumberFold::Max: {
      if (!AFilled) return true;
      if (!value.IsFilled()) {
        value.SetDouble(AValue);
        return true;
      }
      // NaN takes the variant order.
      if (!value.IsDouble() || std::isnan(value.Double()) || std::isnan(AValue)) return false;
      const bool min = FTraits.Number == TplxNumberFold::Min;
      if (min ? value.Double() > AValue : value.Double() < AValue) value.SetDouble(AValue);
      return true;
    }
    case TplxNumberFold::Mean: {
      auto* cell = static_cast<_plxMeasureValueWithCount*>(ACell);
      return FoldNumberForMean(cell->Value, cell->Count, AFilled, AValue);
    }
    case TplxNumberFold::Variance: {
      auto* cell = static_cast<_plxMeasureValueWithCountAndVar*>(ACell);
      if (AStep == 1) return FoldNumberForMean(cell->VarTemp, cell->Count, AFilled, AValue);
      if (!AFilled) return true;
      if (!cell->VarTemp.IsDouble()) return false;
      const double d = AValue - cell->VarTemp.Double();
      const double square = d * d;
      if (!value.IsFilled()) {
        value.SetDouble(square);
        return true;
      }
      if (!value.IsDouble()) return false;
      value.SetDouble(value.Double() + square);
      return true;
    }
    case TplxNumberFold::First:
      if (AFilled && !value.IsFilled()) value.SetDouble(AValue);
      return true;
    case TplxNumberFold::Last:
      if (AFilled) value.SetDouble(AValue);
      return true;
    case TplxNumberFold::None:
      break;
  }
  return false;
}

// ---------------------------------------------------------------- plain records

void TplxSumMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                   std::int32_t, TplxMeasureFinalTables*) const {
  TplxCellValue& value = ACell->Value;
  if (value.IsDouble() && AValue.Type() == VarType::Double) {
    value.SetDouble(FoldDoubles(value.Double(), AValue.AsDouble(), Op::Add));
    return;
  }
  FoldSum(value, AValue);
}

void TplxMulMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                   std::int32_t, TplxMeasureFinalTables*) const {
  TplxCellValue& value = ACell->Value;
  if (!value.IsFilled()) {
    value.Assign(AValue);
  } else if (!AValue.IsEmptyOrNull()) {
    if (IsTimeStamp(AValue))
      value.SetText(std::string());
    else
      Fold(value, AValue, Op::Mul);
  }
}

void TplxCountMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                     std::int32_t, TplxMeasureFinalTables*) const {
  TplxCellValue& value = ACell->Value;
  if (!value.IsFilled()) value.SetInt64(0);
  if (AValue.IsEmptyOrNull()) return;
  if (value.IsInt64())
    value.SetInt64(value.Integer() + 1);
  else
    Fold(value, Variant(std::int64_t{1}), Op::Add);
}

void TplxMinMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                   std::int32_t, TplxMeasureFinalTables*) const {
  if (AValue.IsEmptyOrNull()) return;
  TplxCellValue& value = ACell->Value;
  if (!value.IsFilled() || Compare(value, AValue) > 0) value.Assign(AValue);
}

void TplxMaxMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                   std::int32_t, TplxMeasureFinalTables*) const {
  if (AValue.IsEmptyOrNull()) return;
  TplxCellValue& value = ACell->Value;
  if (!value.IsFilled() || Compare(value, AValue) < 0) value.Assign(AValue);
}

void TplxFirstValueMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue,
                                          std::int32_t, std::int32_t,
                                          TplxMeasureFinalTables*) const {
  if (!ACell->Value.IsFilled() && !AValue.IsEmptyOrNull()) ACell->Value.Assign(AValue);
}

void TplxLastValueMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue,
                                         std::int32_t, std::int32_t,
                                         TplxMeasureFinalTables*) const {
  if (!AValue.IsEmptyOrNull()) ACell->Value.Assign(AValue);
}

void TplxFormulaMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                       std::int32_t, TplxMeasureFinalTables*) const {
  ACell->Value.Assign(AValue);
}

// ---------------------------------------------------------------- average

std::size_t TplxAvgMeasureProcessor::GetSize() const {
  return sizeof(_plxMeasureValueWithCount);
}

PplxMeasureValue TplxAvgMeasureProcessor::NewMeasureValue(TplxMeasureFinalTables*) const {
  auto* cell = new _plxMeasureValueWithCount();
  cell->Count = -1;
  return cell;
}

void TplxAvgMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                   std::int32_t, TplxMeasureFinalTables*) const {
  auto* cell = static_cast<_plxMeasureValueWithCount*>(ACell);
  FoldForMean(cell->Value, cell->Count, AValue);
}

void TplxAvgMeasureProcessor::Merge(PplxMeasureValue ATarget, PplxMeasureValue ASource) {
  auto* to = static_cast<_plxMeasureValueWithCount*>(ATarget);
  const auto* from = static_cast<const _plxMeasureValueWithCount*>(ASource);
  // A cell without a filled value has nothing to give.
  if (from->Count <= 0 || !from->Value.IsFilled()) return;
  if (to->Count <= 0 || !to->Value.IsFilled()) {
    to->Value = from->Value;
    to->Count = from->Count;
    return;
  }
  if (to->Value.IsDouble() && from->Value.IsDouble()) {
    to->Value.SetDouble(FoldDoubles(to->Value.Double(), from->Value.Double(), Op::Add));
  } else if (!Fold(to->Value, from->Value.AsVariant(), Op::Add)) {
    return;
  }
  to->Count += from->Count;
}

Variant TplxAvgMeasureProcessor::GetItem(PplxMeasureValue ACell) const {
  const auto* cell = static_cast<const _plxMeasureValueWithCount*>(ACell);
  const TplxCellValue& value = cell->Value;
  if (cell->Count <= 1) return value.AsVariant();
  if (value.IsText()) {
    const std::string& text = value.Text();
    const std::size_t chars = plat::utf8::Length(text) / static_cast<std::size_t>(cell->Count);
    return Variant(text.substr(0, plat::utf8::PrefixBytes(text, chars)));
  }
  if (value.IsDouble()) return Variant(value.Double() / cell->Count);
  if (value.IsCurrency()) {
    // A currency mean stays currency, rounded to its units (halves away from 0).
    const std::int64_t units = value.CurrencyUnits();
    std::int64_t q = units / cell->Count;
    const std::int64_t rest = units % cell->Count;
    if (2 * (rest < 0 ? -rest : rest) >= cell->Count) q += units < 0 ? -1 : 1;
    return Variant(plat::Currency{q});
  }
  return QuotientOrEmpty(value.AsVariant(), Variant(cell->Count));
}

// ---------------------------------------------------------------- variance family

std::size_t TplxVarianceMeasureProcessor::GetSize() const {
  return sizeof(_plxMeasureValueWithCountAndVar);
}

PplxMeasureValue TplxVarianceMeasureProcessor::NewMeasureValue(TplxMeasureFinalTables*) const {
  return new _plxMeasureValueWithCountAndVar();
}

void TplxVarianceMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue,
                                        std::int32_t AStep, std::int32_t,
                                        TplxMeasureFinalTables*) const {
  auto* cell = static_cast<_plxMeasureValueWithCountAndVar*>(ACell);
  if (AStep == 1) {
    FoldForMean(cell->VarTemp, cell->Count, AValue);
    return;
  }
  if (AValue.IsEmptyOrNull()) return;
  if (IsTimeStamp(AValue)) {
    cell->Value.SetInt64(0);
    return;
  }
  double d;
  if (AValue.Type() == VarType::Double && cell->VarTemp.IsDouble()) {
    d = AValue.AsDouble() - cell->VarTemp.Double();
  } else {
    try {
      const Variant mean = cell->VarTemp.AsVariant();
      // Numbers as doubles, so that an infinite mean gives an infinite
      // distance instead of the variant arithmetic's overflow.
      d = AValue.IsNumeric() && mean.IsNumeric() ? AValue.AsDouble() - mean.AsDouble()
                                                 : (AValue - mean).AsDouble();
    } catch (const plat::Error&) {
      return;  // a value with no distance to the mean (a text) leaves the cell as it was
    }
  }
  const double square = d * d;
  if (!cell->Value.IsFilled()) {
    cell->Value.SetDouble(square);
  } else if (cell->Value.IsDouble()) {
    cell->Value.SetDouble(cell->Value.Double() + square);
  } else {
    Fold(cell->Value, Variant(square), Op::Add);
  }
}

void TplxVarianceMeasureProcessor::MergeSums(PplxMeasureValue ATarget, PplxMeasureValue ASource) {
  auto* to = static_cast<_plxMeasureValueWithCountAndVar*>(ATarget);
  const auto* from = static_cast<const _plxMeasureValueWithCountAndVar*>(ASource);
  if (from->Count <= 0 || !from->VarTemp.IsFilled()) return;
  if (to->Count <= 0 || !to->VarTemp.IsFilled()) {
    to->VarTemp = from->VarTemp;
    to->Count = from->Count;
    return;
  }
  if (to->VarTemp.IsDouble() && from->VarTemp.IsDouble()) {
    to->VarTemp.SetDouble(FoldDoubles(to->VarTemp.Double(), from->VarTemp.Double(), Op::Add));
  } else if (!Fold(to->VarTemp, from->VarTemp.AsVariant(), Op::Add)) {
    return;
  }
  to->Count += from->Count;
}

void TplxVarianceMeasureProcessor::MergeSquares(PplxMeasureValue ATarget,
                                                PplxMeasureValue ASource) {
  auto* to = static_cast<_plxMeasureValueWithCountAndVar*>(ATarget);
  const auto* from = static_cast<const _plxMeasureValueWithCountAndVar*>(ASource);
  if (from->Count <= 0 || !from->Value.IsDouble() || !from->VarTemp.IsDouble() ||
      !to->VarTemp.IsDouble())
    return;
  // The squares about the part's mean m are those about the total's mean t
  // less Count * (m - t)^2. Equal means are no distance, infinite ones too.
  const double m = from->VarTemp.Double(), t = to->VarTemp.Double();
  const double d = m == t ? 0.0 : m - t;
  const double squares = from->Value.Double() + static_cast<double>(from->Count) * d * d;
  if (!to->Value.IsFilled()) {
    to->Value.SetDouble(squares);
  } else if (to->Value.IsDouble()) {
    to->Value.SetDouble(to->Value.Double() + squares);
  }
}

void TplxVarianceMeasureProcessor::PrepareVariance(PplxMeasureValue ACell) {
  auto* cell = static_cast<_plxMeasureValueWithCountAndVar*>(ACell);
  if (!cell->VarTemp.IsFilled() || cell->Count <= 0) return;
  try {
    cell->VarTemp.SetDouble(cell->VarTemp.AsVariant().AsDouble() / cell->Count);
  } catch (const plat::Error&) {
    // a sum that is no number (texts) keeps its value; step 2 then skips the values
  }
}

Variant TplxVarianceMeasureProcessor::GetItem(PplxMeasureValue ACell) const {
  const auto* cell = static_cast<const _plxMeasureValueWithCountAndVar*>(ACell);
  if (cell->Count == -1) return cell->Value.AsVariant();
  // One value has no spread: 0, never a division by zero.
  if (cell->Count < 2) return Variant(0.0);
  try {
    const double squares =
        cell->Value.IsDouble() ? cell->Value.Double() : cell->Value.AsVariant().AsDouble();
    return Variant(Spread(squares, cell->Count));
  } catch (const plat::Error&) {
    return Variant();
  }
}

double TplxVarianceMeasureProcessor::Spread(double ASquares, std::int32_t ACount) const {
  return ASquares / (ACount - 1);
}

double TplxVarianceSMeasureProcessor::Spread(double ASquares, std::int32_t ACount) const {
  return ASquares / ACount;
}

double TplxStdDevMeasureProcessor::Spread(double ASquares, std::int32_t ACount) const {
  return std::sqrt(ASquares / (ACount - 1));
}

double TplxStdDevSMeasureProcessor::Spread(double ASquares, std::int32_t ACount) const {
  return std::sqrt(ASquares / ACount);
}

// ---------------------------------------------------------------- formula detail

std::size_t TplxFormulaDetailMeasureProcessor::GetSize() const {
  return sizeof(_plxMeasureValueWithPointer);
}

PplxMeasureValue TplxFormulaDetailMeasureProcessor::NewMeasureValue(TplxMeasureFinalTables*) const {
  return new _plxMeasureValueWithPointer();
}

void TplxFormulaDetailMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue,
                                             std::int32_t, std::int32_t,
                                             TplxMeasureFinalTables*) const {
  ACell->Value.Assign(AValue);
}

// ---------------------------------------------------------------- weighted mean

std::size_t TplxWeightedMeanMeasureProcessor::GetSize() const {
  return sizeof(_plxMeasureValueWithVariant);
}

PplxMeasureValue TplxWeightedMeanMeasureProcessor::NewMeasureValue(TplxMeasureFinalTables*) const {
  return new _plxMeasureValueWithVariant();
}

void TplxWeightedMeanMeasureProcessor::Func2(PplxMeasureValue ACell, const Variant& AValue,
                                             const Variant& ASecondValue, std::int32_t,
                                             std::int32_t, TplxMeasureFinalTables*) const {
  if (AValue.IsEmptyOrNull() || ASecondValue.IsEmptyOrNull()) return;
  auto* cell = static_cast<_plxMeasureValueWithVariant*>(ACell);
  // Both sums change together or not at all.
  TplxCellValue product(AValue);
  if (!Fold(product, ASecondValue, Op::Mul)) return;
  TplxCellValue value = cell->Value;
  if (!value.IsFilled())
    value = std::move(product);
  else if (!Fold(value, product.AsVariant(), Op::Add))
    return;
  TplxCellValue weights = cell->Value2;
  if (!weights.IsFilled())
    weights.Assign(ASecondValue);
  else if (!Fold(weights, ASecondValue, Op::Add))
    return;
  cell->Value = std::move(value);
  cell->Value2 = std::move(weights);
}

Variant TplxWeightedMeanMeasureProcessor::GetItem(PplxMeasureValue ACell) const {
  const auto* cell = static_cast<const _plxMeasureValueWithVariant*>(ACell);
  if (cell->Value.IsText() || cell->Value2.IsText()) return Variant();
  const Variant weights = cell->Value2.AsVariant();
  // No total weight, no mean: the weighted sum is no value of the measure.
  if (Variant::Compare(weights, Variant(std::int32_t{0})) == 0) return Variant();
  return QuotientOrEmpty(cell->Value.AsVariant(), weights);
}

// ---------------------------------------------------------------- unique-value gate

std::size_t TplxBitMaskMeasureProcessor::GetSize() const {
  return sizeof(_plxMeasureValueWithBitMask);
}

PplxMeasureValue TplxBitMaskMeasureProcessor::NewMeasureValue(TplxMeasureFinalTables*) const {
  return new _plxMeasureValueWithBitMask();
}

bool TplxBitMaskMeasureProcessor::Passes(PplxMeasureValue ACell, std::int32_t AIndexValue,
                                         TplxMeasureFinalTables* AMeasureField) {
  return AIndexValue < 0 || !AMeasureField ||
         !AMeasureField->Check(static_cast<_plxMeasureValueWithBitMask*>(ACell)->UCSet,
                               AIndexValue);
}

void TplxCntUniMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                      std::int32_t AIndexValue,
                                      TplxMeasureFinalTables* AMeasureField) const {
  if (AValue.IsEmptyOrNull() || !Passes(ACell, AIndexValue, AMeasureField)) return;
  TplxCellValue& value = ACell->Value;
  if (!value.IsFilled())
    value.SetInt64(1);
  else
    Fold(value, Variant(std::int64_t{1}), Op::Add);
}

void TplxListOfUniqueProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                     std::int32_t AIndexValue,
                                     TplxMeasureFinalTables* AMeasureField) const {
  if (AValue.IsEmptyOrNull()) return;
  std::string text;
  try {
    text = plxVarToStr(AValue);
  } catch (const plat::Error&) {
    return;  // a value with no text (an error code) is left out
  }
  if (!Passes(ACell, AIndexValue, AMeasureField)) return;
  TplxCellValue& value = ACell->Value;
  if (!value.IsFilled()) {
    value.SetText(std::move(text));
  } else if (value.IsText()) {
    value.AppendText(", ", value.Type());
    value.AppendText(text, value.Type());
  } else {
    Fold(value, Variant(", " + text), Op::Add);
  }
}

void TplxDistinctSumMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue,
                                           std::int32_t, std::int32_t AIndexValue,
                                           TplxMeasureFinalTables* AMeasureField) const {
  // Unfilled values only ever take an empty cell: they do not use up the gate.
  if (!AValue.IsEmptyOrNull() && !Passes(ACell, AIndexValue, AMeasureField)) return;
  FoldSum(ACell->Value, AValue);
}

// ---------------------------------------------------------------- median

std::size_t TplxValuesListMeasureProcessor::GetSize() const {
  return sizeof(_plxMeasureValueWithValuesList);
}

PplxMeasureValue TplxValuesListMeasureProcessor::NewMeasureValue(
    TplxMeasureFinalTables* AMeasureField) const {
  auto* cell = new _plxMeasureValueWithValuesList();
  if (AMeasureField) AMeasureField->AddVLArr(cell);
  return cell;
}

void TplxMedianMeasureProcessor::Func(PplxMeasureValue ACell, const Variant& AValue, std::int32_t,
                                      std::int32_t AIndexValue, TplxMeasureFinalTables*) const {
  auto* cell = static_cast<_plxMeasureValueWithValuesList*>(ACell);
  if (AIndexValue >= 0 && cell->VLArr && !AValue.IsEmptyOrNull()) {
    cell->VLArr->Items.push_back(AIndexValue);
    cell->VLArr->Settled = false;
  }
  if (!cell->Value.IsFilled()) cell->Value.Assign(AValue);
}

Variant TplxMedianMeasureProcessor::GetItem(PplxMeasureValue ACell) const {
  auto* cell = static_cast<_plxMeasureValueWithValuesList*>(ACell);
  Settle(cell);
  return cell->Value.AsVariant();
}

void TplxMedianMeasureProcessor::Settle(_plxMeasureValueWithValuesList* ACell) {
  TplxValuesList* list = ACell->VLArr;
  if (!list || list->Settled || list->Items.empty()) return;
  // Only the middle one or two are needed: a selection, not a sort.
  std::vector<std::int32_t>& items = list->Items;
  const auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
  std::nth_element(items.begin(), middle, items.end());
  list->Settled = true;
  try {
    // A NaN among the values makes the median NaN, wherever it sorts.
    for (const std::int32_t index : items) {
      const Variant v = list->Owner->GetUniqueValue(index);
      if (v.Type() == VarType::Double && std::isnan(v.AsDouble())) {
        ACell->Value.Assign(v);
        return;
      }
    }
    if (items.size() % 2 == 1) {
      ACell->Value.Assign(list->Owner->GetUniqueValue(*middle));
    } else {
      const Variant low = list->Owner->GetUniqueValue(*std::max_element(items.begin(), middle));
      const Variant high = list->Owner->GetUniqueValue(*middle);
      if (low.IsNumeric() && high.IsNumeric() &&
          (IsNonFinite(low) || IsNonFinite(high) ||
           !std::isfinite(low.AsDouble() + high.AsDouble()))) {
        // IEEE; two finite halves whose sum overflows have a finite mean.
        const double l = low.AsDouble(), h = high.AsDouble();
        ACell->Value.SetDouble(std::isfinite(l) && std::isfinite(h) ? l / 2 + h / 2 : (l + h) / 2);
      } else
        ACell->Value.Assign((low + high) / Variant(std::int32_t{2}));
    }
  } catch (const plat::Error&) {
    // values with no mean (texts) leave the cell as it was
  }
}
