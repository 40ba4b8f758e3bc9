#pragma once
// The script calls of one calculation: record filters, formula-detail,
// formula and additional-total formula functions of the slice script.
//
// Made at the start of a calculation: it resets the script objects' caches
// and CustomObject, and compiles the slice script on the first call that
// needs it (the interpreter compiles only when a script changed). Each use of
// a script (a measure's filter, a level pair's formula, an axis field's or
// grand total's additional-total formula) looks its function up once and
// keeps it; a function whose call fails is never called again in this
// calculation (every use of it is flagged), and the failure is reported once
// through the slice's OnScriptError. A compilation that fails is reported once, by the first use
// that needs it. Nothing a script does escapes: a failing call gives false or
// Unassigned.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/slice/base/slice_types.h"
#include "engine/slice/measures/aggregates.h"
#include "platform/rtl/variant.h"

class TplxAxisContainer;
class TplxMeasureField;
class TplxMeasuresContainer;
class TplxScriptFunction;
class TplxSlice;

class TplxCalcScripts {
 public:
  explicit TplxCalcScripts(TplxMeasuresContainer& AContainer);

  // Hands a failure to the slice's OnScriptError handler.
  void Report(TplxCalcScriptType AKind, const std::string& AMessage);

  // The measure's filter function for the record with absolute index
  // AAbsRecord: true when the record counts.
  bool Calculate_Filter(TplxMeasureField& AMeasure, std::int32_t AAbsRecord);
  // The formula-detail function of the measure's level pair for a cell; a
  // record (absolute index) or -1 for the final call. The cell's state token
  // goes to CustomObject and, after a successful non-final call, comes back.
  plat::Variant Calculate_FormulaDetail(std::int16_t b, std::int16_t s, std::int32_t ib,
                                        std::int32_t is, std::int32_t AAbsRecord,
                                        TplxMeasureField& AMeasure, PplxMeasureValue ACell,
                                        bool AFinal);
  // The formula function of the measure's level pair for a cell.
  plat::Variant Calculate_Measure(TplxMeasureField& AMeasure, std::int16_t b, std::int16_t s,
                                  std::int32_t ib, std::int32_t is);
  // The additional-total formula of the level's axis field (or of the
  // axis's grand total) on the base or second axis.
  plat::Variant Calculate_AdditionalMeasure(TplxMeasureField& AMeasure, bool AOnBase,
                                            bool AGrandTotal, std::int16_t b, std::int16_t s,
                                            std::int32_t ib, std::int32_t is);

  // The context of the table of the current cell on Measures and Dimensions;
  // AMeasureIndex -1 leaves the current measure as it is.
  void SetContext(std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is,
                  std::int32_t AMeasureIndex);

 private:
  // The function of a use, looked up once; null when the script has none or
  // does not compile.
  const TplxScriptFunction* Function(const std::string& AName, const TplxScriptFunction*& ACache,
                                     bool& AError, TplxCalcScriptType AKind);
  // Runs the function with Params; on failure flags the use, reports once
  // and gives Unassigned.
  plat::Variant Call(const TplxScriptFunction* AFunction, std::vector<plat::Variant>& AParams,
                     bool& AError, TplxCalcScriptType AKind, bool* AOk = nullptr);

  TplxMeasuresContainer& C;
  TplxSlice& FSlice;
  bool FCompileTried = false;
  bool FCompiled = false;
  bool FCompileReported = false;
  std::vector<plat::Variant> FParams;
  // Functions that failed in this calculation: the other uses of one
  // (further level pairs of a formula) are not called again either.
  std::vector<const TplxScriptFunction*> FFailed;
};
