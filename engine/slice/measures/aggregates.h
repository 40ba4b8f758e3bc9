#pragma once
// Aggregate processors: the arithmetic of each aggregate of a measure. A
// processor holds no data; everything a cell accumulates lives in the cell's
// record, and every record begins with the cell's plain value, so that any
// cell can be read as a value. The calculation picks the processor of a cell
// through cplMeasureProcessorMap[distinct][aggregate].
//
// Folding a value into a cell never raises for the value's sake: when the
// variant arithmetic or comparison fails (a text where a number must be), the
// cell stays as it was. Numbers follow IEEE: a sum, product, mean or spread
// that leaves the range of doubles is an infinity, never the value the cell
// had before.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/values/data_type.h"
#include "engine/slice/measures/cell_value.h"
#include "engine/slice/measures/final_tables.h"
#include "platform/rtl/variant.h"

// The layout of a cell record. Every record carries it, so that a record is
// always released as what it is, whichever processor releases it.
enum class TplxMeasureRecordKind : std::uint8_t {
  Plain,
  WithCount,
  WithCountAndVar,
  WithBitMask,
  WithValuesList,
  WithPointer,
  WithVariant
};

struct _plxMeasureValue {
  TplxCellValue Value;
  TplxMeasureRecordKind Kind = TplxMeasureRecordKind::Plain;
  // The record lies in a TplxCellPool: destroying it frees nothing.
  bool Pooled = false;
};
using PplxMeasureValue = _plxMeasureValue*;

// The fields below sit in the tail of _plxMeasureValue where the ABI allows
// it; the sizes are checked after the declarations.
struct _plxMeasureValueWithCount : _plxMeasureValue {
  _plxMeasureValueWithCount() { Kind = TplxMeasureRecordKind::WithCount; }
  std::int32_t Count = 0;
};
struct _plxMeasureValueWithCountAndVar : _plxMeasureValue {
  _plxMeasureValueWithCountAndVar() { Kind = TplxMeasureRecordKind::WithCountAndVar; }
  std::int32_t Count = 0;
  TplxCellValue VarTemp;  // the sum of the first run, then the mean
};
// The unique-value gate is the measure's (TplxMeasureFinalTables); the record
// points at its own set there.
struct _plxMeasureValueWithBitMask : _plxMeasureValue {
  _plxMeasureValueWithBitMask() { Kind = TplxMeasureRecordKind::WithBitMask; }
  // The unique values the cell has counted, owned by the measure's tables.
  TplxUniqueCellSet::TCellSet* UCSet = nullptr;
};
struct _plxMeasureValueWithValuesList : _plxMeasureValue {
  _plxMeasureValueWithValuesList() { Kind = TplxMeasureRecordKind::WithValuesList; }
  TplxValuesList* VLArr = nullptr;  // owned by the measure's final tables
};
struct _plxMeasureValueWithPointer : _plxMeasureValue {
  _plxMeasureValueWithPointer() { Kind = TplxMeasureRecordKind::WithPointer; }
  // The formula-detail script's state token for the cell (CustomObject.Value);
  // a number the script chose, never taken for an address.
  std::uint64_t PValue = 0;
};
struct _plxMeasureValueWithVariant : _plxMeasureValue {
  _plxMeasureValueWithVariant() { Kind = TplxMeasureRecordKind::WithVariant; }
  TplxCellValue Value2;  // the sum of the weights
};

static_assert(sizeof(_plxMeasureValue) == 24);
static_assert(sizeof(_plxMeasureValueWithCount) == 24);
static_assert(sizeof(_plxMeasureValueWithCountAndVar) == 40);
static_assert(sizeof(_plxMeasureValueWithValuesList) == 32);
static_assert(sizeof(_plxMeasureValueWithVariant) == 40);

// Memory for the value records of a matrix's cells, taken one after the
// other from chunks; Reset gives it all back at once and keeps the chunks
// for the records of the next calculation. The records must be destroyed
// (DestroyMeasure) before.
class TplxCellPool {
 public:
  // ABytes at a boundary of 8.
  void* Take(std::size_t ABytes);
  void Reset() {
    FChunk = 0;
    FUsed = 0;
  }

 private:
  static constexpr std::size_t cChunk = std::size_t{1} << 20;
  std::vector<std::unique_ptr<std::byte[]>> FChunks;
  std::size_t FChunk = 0;
  std::size_t FUsed = 0;
};

// The record a cell of an aggregate takes from a cell pool: a plain one, a
// mean's or a variance kind's (those hold nothing of their own); Own where the
// processor makes its record itself (NewMeasureValue).
enum class TplxPooledRecord : std::uint8_t { Own, Plain, Mean, Variance };
// The fold of a number read from a typed column that FoldNumber makes
// without a variant; None: the processor takes variants only.
enum class TplxNumberFold : std::uint8_t {
  None,
  Sum,
  Count,
  Min,
  Max,
  Mean,
  Variance,
  First,
  Last
};

// What an aggregate's cells can do, stated by its processor, so that the
// calculation asks the processor instead of knowing the aggregates.
struct TplxAggregateTraits {
  TplxPooledRecord Pooled = TplxPooledRecord::Own;
  TplxNumberFold Number = TplxNumberFold::None;
  // Folding a plain value touches nothing but the cell (no table beside
  // it): cells may be folded and reduced on several threads, each cell on
  // one.
  bool FoldsInPlace = false;
  // The cell orders the unique-value indexes of the measure's own field (a
  // median): it takes a record's index in that field, not in the distinct
  // field.
  bool OrdersOwnField = false;
};

// The base processor serves af_None: it accumulates nothing, and its record
// is the plain value. The operations of every processor are const: a
// processor is a strategy, never an object with state; each states its
// traits in its constructor (a processor that states none has the base's).
class TplxMeasureProcessor {
 public:
  constexpr TplxMeasureProcessor() : FTraits{TplxPooledRecord::Plain} {}

  const TplxAggregateTraits& Traits() const { return FTraits; }

  virtual std::size_t GetSize() const;
  // The cell's final value.
  virtual plat::Variant GetItem(PplxMeasureValue ACell) const;
  virtual void SetItem(PplxMeasureValue ACell, const plat::Variant& AValue) const;
  // A new record with an empty value; AMeasureField may be none.
  virtual PplxMeasureValue NewMeasureValue(TplxMeasureFinalTables* AMeasureField) const;
  // The record NewMeasureValue makes, in APool where it is a plain record,
  // a mean's or a variance kind's (those hold nothing of their own).
  PplxMeasureValue NewPooledMeasureValue(TplxCellPool& APool,
                                         TplxMeasureFinalTables* AMeasureField) const;
  // Frees any record (none: nothing), whatever processor made it.
  virtual void DestroyMeasure(PplxMeasureValue ACell) const;
  // Folds one record value in. AStep: 1 in the mean-gathering run of the
  // variance kinds, 2 otherwise. AIndexValue: the record's unique-value index
  // in the measure's distinct field, -1 when there is none.
  virtual void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
                    std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const;
  // Folds a value and its second value (the weight) in.
  virtual void Func2(PplxMeasureValue ACell, const plat::Variant& AValue,
                     const plat::Variant& ASecondValue, std::int32_t AStep,
                     std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const;

  // Func and Func2 with empty and null values read as 0 when AZeroNull is set.
  void FuncValues(PplxMeasureValue ACell, const plat::Variant& AValue, bool AZeroNull,
                  std::int32_t AStep, std::int32_t AIndexValue,
                  TplxMeasureFinalTables* AMeasureField) const;
  void FuncValues2(PplxMeasureValue ACell, const plat::Variant& AValue,
                   const plat::Variant& ASecondValue, bool AZeroNull, std::int32_t AStep,
                   std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const;
  // FuncValues (AZeroNull false, no unique-value index) of a record value
  // read from a typed column: the double AValue when AFilled, else Null.
  // Folds exactly as FuncValues would and returns true where this processor
  // and the cell's state allow; false, with the cell as it was, where the
  // caller must fold the value as a variant.
  bool FoldNumber(PplxMeasureValue ACell, bool AFilled, double AValue, std::int32_t AStep) const;

 protected:
  constexpr explicit TplxMeasureProcessor(const TplxAggregateTraits& ATraits) : FTraits(ATraits) {}

 private:
  bool FoldCommon(TplxCellValue& ACell, const plat::Variant& AValue) const;
  // Func with the number 0.
  void FuncZero(PplxMeasureValue ACell, std::int32_t AStep, std::int32_t AIndexValue,
                TplxMeasureFinalTables* AMeasureField) const;

  TplxAggregateTraits FTraits;
};

using TplxMeasureProcessorClass = const TplxMeasureProcessor*;

class TplxSumMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxSumMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Plain, TplxNumberFold::Sum, true}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxCountMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxCountMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Plain, TplxNumberFold::Count, true}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxMinMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxMinMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Plain, TplxNumberFold::Min, true}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxMaxMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxMaxMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Plain, TplxNumberFold::Max, true}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxAvgMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxAvgMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Mean, TplxNumberFold::Mean, true}) {}
  // Folds the sum and count of another mean's cell into ATarget, as if
  // ATarget had taken its values too (a total from the cells of its parts;
  // only the order of the additions differs).
  static void Merge(PplxMeasureValue ATarget, PplxMeasureValue ASource);
  std::size_t GetSize() const override;
  plat::Variant GetItem(PplxMeasureValue ACell) const override;
  PplxMeasureValue NewMeasureValue(TplxMeasureFinalTables* AMeasureField) const override;
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxMulMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxMulMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Plain, TplxNumberFold::None, true}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

// Sample variance; the population kinds and the deviations derive from it.
// Step 1 sums the values into VarTemp and counts them; between the runs the
// calculation turns the sum into the mean (PrepareVariance); step 2 sums the
// squared deviations from it into Value.
class TplxVarianceMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxVarianceMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Variance, TplxNumberFold::Variance, true}) {}
  std::size_t GetSize() const override;
  plat::Variant GetItem(PplxMeasureValue ACell) const override;
  PplxMeasureValue NewMeasureValue(TplxMeasureFinalTables* AMeasureField) const override;
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;

  // VarTemp becomes VarTemp / Count when it is filled: the mean for step 2.
  static void PrepareVariance(PplxMeasureValue ACell);
  // A total from the cells of its parts, as if it had taken their values:
  // in step 1 their sums and counts, in step 2 (means prepared) their
  // squared deviations, moved from each part's mean to the total's.
  static void MergeSums(PplxMeasureValue ATarget, PplxMeasureValue ASource);
  static void MergeSquares(PplxMeasureValue ATarget, PplxMeasureValue ASource);

 protected:
  // The final value from the sum of squared deviations and the count (at least 2).
  virtual double Spread(double ASquares, std::int32_t ACount) const;
};

class TplxVarianceSMeasureProcessor : public TplxVarianceMeasureProcessor {
 protected:
  double Spread(double ASquares, std::int32_t ACount) const override;
};

class TplxStdDevMeasureProcessor : public TplxVarianceMeasureProcessor {
 protected:
  double Spread(double ASquares, std::int32_t ACount) const override;
};

class TplxStdDevSMeasureProcessor : public TplxVarianceMeasureProcessor {
 protected:
  double Spread(double ASquares, std::int32_t ACount) const override;
};

// The value is the script function's result, passed in by the calculation.
class TplxFormulaMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxFormulaMeasureProcessor() : TplxMeasureProcessor(TplxAggregateTraits{}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxFirstValueMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxFirstValueMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Plain, TplxNumberFold::First, true}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxLastValueMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxLastValueMeasureProcessor()
      : TplxMeasureProcessor({TplxPooledRecord::Plain, TplxNumberFold::Last, true}) {}
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxFormulaDetailMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxFormulaDetailMeasureProcessor() : TplxMeasureProcessor(TplxAggregateTraits{}) {}
  std::size_t GetSize() const override;
  PplxMeasureValue NewMeasureValue(TplxMeasureFinalTables* AMeasureField) const override;
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

// Weighted mean: Func2 only (value and weight).
class TplxWeightedMeanMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxWeightedMeanMeasureProcessor() : TplxMeasureProcessor(TplxAggregateTraits{}) {}
  std::size_t GetSize() const override;
  plat::Variant GetItem(PplxMeasureValue ACell) const override;
  PplxMeasureValue NewMeasureValue(TplxMeasureFinalTables* AMeasureField) const override;
  void Func2(PplxMeasureValue ACell, const plat::Variant& AValue, const plat::Variant& ASecondValue,
             std::int32_t AStep, std::int32_t AIndexValue,
             TplxMeasureFinalTables* AMeasureField) const override;
};

// The aggregates that count each unique value of the distinct field once per
// cell. A record's value passes the gate only when it is filled, so a null
// neither counts nor uses up the unique value of its record.
class TplxBitMaskMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxBitMaskMeasureProcessor() : TplxMeasureProcessor(TplxAggregateTraits{}) {}
  std::size_t GetSize() const override;
  PplxMeasureValue NewMeasureValue(TplxMeasureFinalTables* AMeasureField) const override;

 protected:
  // True when the value may be folded in: no index, no gate, or the first
  // time this cell sees the index.
  static bool Passes(PplxMeasureValue ACell, std::int32_t AIndexValue,
                     TplxMeasureFinalTables* AMeasureField);
};

class TplxCntUniMeasureProcessor : public TplxBitMaskMeasureProcessor {
 public:
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

// The unique values as one text, in order of first appearance, ", " between.
class TplxListOfUniqueProcessor : public TplxBitMaskMeasureProcessor {
 public:
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxDistinctSumMeasureProcessor : public TplxBitMaskMeasureProcessor {
 public:
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;
};

class TplxValuesListMeasureProcessor : public TplxMeasureProcessor {
 public:
  constexpr TplxValuesListMeasureProcessor() : TplxMeasureProcessor(TplxAggregateTraits{}) {}
  std::size_t GetSize() const override;
  PplxMeasureValue NewMeasureValue(TplxMeasureFinalTables* AMeasureField) const override;

 protected:
  constexpr explicit TplxValuesListMeasureProcessor(const TplxAggregateTraits& ATraits)
      : TplxMeasureProcessor(ATraits) {}
};

// Median of the filled values, read through their unique-value indexes: the
// result is the median of the values as far as the indexes of the distinct
// field follow the order of its values (they do unless the field is ordered
// by an attribute). Without an index the cell keeps its first value.
class TplxMedianMeasureProcessor : public TplxValuesListMeasureProcessor {
 public:
  constexpr TplxMedianMeasureProcessor()
      : TplxValuesListMeasureProcessor({.OrdersOwnField = true}) {}
  plat::Variant GetItem(PplxMeasureValue ACell) const override;
  void Func(PplxMeasureValue ACell, const plat::Variant& AValue, std::int32_t AStep,
            std::int32_t AIndexValue, TplxMeasureFinalTables* AMeasureField) const override;

  // Puts the median of the indexes received so far into the cell's value.
  static void Settle(_plxMeasureValueWithValuesList* ACell);
};

// One instance per processor kind; processors are used through pointers to these.
template <class TProcessor>
inline constexpr TProcessor plxMeasureProcessor{};

// The common cases of the two aggregates that nearly every measure uses, a
// number into a cell that holds one, are folded in place without the virtual
// call: this runs once per record and cell, so it stays small enough to
// inline.
inline bool TplxMeasureProcessor::FoldCommon(TplxCellValue& ACell,
                                             const plat::Variant& AValue) const {
  const plat::VarType type = AValue.Type();
  if (FTraits.Number == TplxNumberFold::Sum) {
    if (type == plat::VarType::Double && ACell.IsDouble()) {
      // IEEE, as Func: a sum that overflows is the infinity of its sign.
      ACell.SetDouble(ACell.Double() + AValue.AsDouble());
      return true;
    }
    std::int64_t sum;
    if ((type == plat::VarType::Integer || type == plat::VarType::Int64) && ACell.IsInteger() &&
        !__builtin_add_overflow(ACell.Integer(), AValue.AsInt64(), &sum)) {
      ACell.SetInt64(sum);
      return true;
    }
  } else if (FTraits.Number == TplxNumberFold::Count) {
    if (ACell.IsInt64() && !AValue.IsEmptyOrNull()) {
      ACell.SetInt64(ACell.Integer() + 1);
      return true;
    }
  }
  return false;
}

inline void TplxMeasureProcessor::FuncValues(PplxMeasureValue ACell, const plat::Variant& AValue,
                                             bool AZeroNull, std::int32_t AStep,
                                             std::int32_t AIndexValue,
                                             TplxMeasureFinalTables* AMeasureField) const {
  if (FoldCommon(ACell->Value, AValue)) return;
  if (AZeroNull && AValue.IsEmptyOrNull())
    FuncZero(ACell, AStep, AIndexValue, AMeasureField);
  else
    Func(ACell, AValue, AStep, AIndexValue, AMeasureField);
}

inline constexpr std::size_t cplAgrFuncCount = static_cast<std::size_t>(EnumCount<TplxAgrFunc>());

// [distinct][aggregate]. Distinct changes the arithmetic of af_Sum and
// af_Count only.
inline constexpr std::array<std::array<TplxMeasureProcessorClass, cplAgrFuncCount>, 2>
    cplMeasureProcessorMap{{
        {
            &plxMeasureProcessor<TplxMeasureProcessor>,
            &plxMeasureProcessor<TplxSumMeasureProcessor>,
            &plxMeasureProcessor<TplxCountMeasureProcessor>,
            &plxMeasureProcessor<TplxMinMeasureProcessor>,
            &plxMeasureProcessor<TplxMaxMeasureProcessor>,
            &plxMeasureProcessor<TplxAvgMeasureProcessor>,
            &plxMeasureProcessor<TplxMulMeasureProcessor>,
            &plxMeasureProcessor<TplxVarianceMeasureProcessor>,
            &plxMeasureProcessor<TplxStdDevMeasureProcessor>,
            &plxMeasureProcessor<TplxVarianceSMeasureProcessor>,
            &plxMeasureProcessor<TplxStdDevSMeasureProcessor>,
            &plxMeasureProcessor<TplxFormulaMeasureProcessor>,
            &plxMeasureProcessor<TplxCntUniMeasureProcessor>,
            &plxMeasureProcessor<TplxFirstValueMeasureProcessor>,
            &plxMeasureProcessor<TplxListOfUniqueProcessor>,
            &plxMeasureProcessor<TplxLastValueMeasureProcessor>,
            &plxMeasureProcessor<TplxFormulaDetailMeasureProcessor>,
            &plxMeasureProcessor<TplxMedianMeasureProcessor>,
            &plxMeasureProcessor<TplxWeightedMeanMeasureProcessor>,
        },
        {
            &plxMeasureProcessor<TplxMeasureProcessor>,
            &plxMeasureProcessor<TplxDistinctSumMeasureProcessor>,
            &plxMeasureProcessor<TplxCntUniMeasureProcessor>,
            &plxMeasureProcessor<TplxMinMeasureProcessor>,
            &plxMeasureProcessor<TplxMaxMeasureProcessor>,
            &plxMeasureProcessor<TplxAvgMeasureProcessor>,
            &plxMeasureProcessor<TplxMulMeasureProcessor>,
            &plxMeasureProcessor<TplxVarianceMeasureProcessor>,
            &plxMeasureProcessor<TplxStdDevMeasureProcessor>,
            &plxMeasureProcessor<TplxVarianceSMeasureProcessor>,
            &plxMeasureProcessor<TplxStdDevSMeasureProcessor>,
            &plxMeasureProcessor<TplxFormulaMeasureProcessor>,
            &plxMeasureProcessor<TplxCntUniMeasureProcessor>,
            &plxMeasureProcessor<TplxFirstValueMeasureProcessor>,
            &plxMeasureProcessor<TplxListOfUniqueProcessor>,
            &plxMeasureProcessor<TplxLastValueMeasureProcessor>,
            &plxMeasureProcessor<TplxFormulaDetailMeasureProcessor>,
            &plxMeasureProcessor<TplxMedianMeasureProcessor>,
            &plxMeasureProcessor<TplxWeightedMeanMeasureProcessor>,
        },
    }};

// The aggregates that count: records (the counter and every count, distinct
// or not) and unique values. Whatever field they count, their values are
// whole numbers.
inline constexpr TplxSetAgrFunc plxCountingFuncs{af_Count, af_CountOfUnique};

// The aggregates whose arithmetic means something over the values of a field
// of the type: every one over numbers; over texts, dates, booleans and the
// rest those that count, pick or compare values (a sum or a mean of texts
// strings them together). The formula aggregates take no field's values.
constexpr TplxSetAgrFunc plxAgrFuncsOfType(TplxDataType AType) {
  constexpr TplxSetAgrFunc cAnyType{af_Count,      af_Min,          af_Max,      af_CountOfUnique,
                                    af_FirstValue, af_ListOfUnique, af_LastValue};
  if (!(plxNumericTypes | TplxDataTypeSet{pldt_ShortInteger}).Contains(AType)) return cAnyType;
  return cAnyType | TplxSetAgrFunc{af_Sum,       af_Avg,     af_Mul,    af_Variance,    af_StdDev,
                                   af_VarianceS, af_StdDevS, af_Median, af_WeightedMean};
}
