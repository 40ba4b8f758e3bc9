/*
 * Runs the script functions behind measure filters, formulas and additional totals during one
 * calculation. Each Calculate_ method follows the same path: it checks the error flag of its
 * owner, gets the function through Function, sets the context the script objects read, fills the
 * shared FParams and runs Call. The first use compiles the script, and the outcome holds for the
 * life of the object. A failure sets the owner's error flag, which stops later calls for that
 * owner, and is reported through the slice's OnScriptError.
 */
#include "engine/slice/script/script_calls.h"

#include <algorithm>
#include <exception>
#include <new>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/script/interpreter.h"
#include "engine/slice/script/script_objects.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_fields.h"

// The container must already have its slice, because FSlice is bound to it here.
TplxCalcScripts::TplxCalcScripts(TplxMeasuresContainer& AContainer)
    : C(AContainer), FSlice(*AContainer.Slice()) {
  // Items a script held belong to the last calculation.
  FSlice.ScriptMeasures()->ClearItems();
  FSlice.ScriptDimensions()->ClearItems();
  // The custom value starts at zero, so none is carried over from an earlier calculation.
  FSlice.CustomObject()->FValue = 0;
  // No call here passes more than two arguments, so refilling FParams for every cell or record
  // needs no new allocation.
  FParams.reserve(2);
}

void TplxCalcScripts::Report(TplxCalcScriptType AKind, const std::string& AMessage) {
  if (FSlice.OnScriptError) FSlice.OnScriptError(AKind, AMessage);
}

// Returns the function from the caller's cache or looks it up and fills that cache. An empty name
// gives nil without compiling and without an error. A name the script lacks also gives nil with
// AError untouched, and as nil is not kept as a hit, the next use looks it up again.
const TplxScriptFunction* TplxCalcScripts::Function(const std::string& AName,
                                                    const TplxScriptFunction*& ACache, bool& AError,
                                                    TplxCalcScriptType AKind) {
  if (ACache != nullptr) return ACache;
  if (AName.empty()) return nullptr;
  IplInterpreter& interpreter = *FSlice.Interpreter();
  // One attempt per calculation: a broken script is not compiled again for every cell.
  if (!FCompileTried) {
    FCompileTried = true;
    FCompiled = interpreter.Compile();
  }
  if (!FCompiled) {
    // Reported once, by the first use; every use that needs the script fails.
    AError = true;
    if (!FCompileReported) {
      FCompileReported = true;
      const std::string message = interpreter.GetErrorMsg();
      // The engine may leave no text, so a general message stands in and the handler never gets an
      // empty one.
      Report(AKind, message.empty() ? "The script could not be compiled" : message);
    }
    return nullptr;
  }
  ACache = interpreter.GetFunctionPointer(AName);
  return ACache;
}

// AOk tells a run that succeeded from one that did not, which the result alone cannot, since a
// script may return Unassigned itself. AError is only ever set here, never cleared.
plat::Variant TplxCalcScripts::Call(const TplxScriptFunction* AFunction,
                                    std::vector<plat::Variant>& AParams, bool& AError,
                                    TplxCalcScriptType AKind, bool* AOk) {
  if (AOk != nullptr) *AOk = false;
  if (AFunction == nullptr) return {};
  // Several measures or levels can name the same function. Once it has failed, the others get
  // their error flag without a second run or a second report.
  if (std::find(FFailed.begin(), FFailed.end(), AFunction) != FFailed.end()) {
    AError = true;
    return {};
  }
  IplInterpreter& interpreter = *FSlice.Interpreter();
  std::string message;
  try {
    plat::Variant result = interpreter.CallFunction(AFunction, AParams);
    if (AOk != nullptr) *AOk = true;
    // Running out of memory is no script error, so it passes through and ends the calculation.
    return result;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  }
  AError = true;
  FFailed.push_back(AFunction);
  // The engine's own message is preferred; the exception text serves when it has none.
  const std::string engineMessage = interpreter.GetErrorMsg();
  Report(AKind, engineMessage.empty() ? message : engineMessage);
  return {};
}

// Gives both script item objects the same cell position, so measures and dimensions read in one
// script agree. The base and second coordinates are mapped to X and Y by the axis that is the
// base: with Y as base, b = 2 and s = 0 give FYLevel 2 and FXLevel 0. A negative AMeasureIndex
// leaves the current measure as it was.
void TplxCalcScripts::SetContext(std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is,
                                 std::int32_t AMeasureIndex) {
  const bool baseIsX = C.BaseAxisIsX();
  const TplxAxisContainer& x = *FSlice.XAxisContainer();
  const TplxAxisContainer& y = *FSlice.YAxisContainer();
  // The casts give both pointers the common base type, which the braced list needs to have a
  // single element type.
  for (TCommonScriptItems* items : {static_cast<TCommonScriptItems*>(FSlice.ScriptMeasures()),
                                    static_cast<TCommonScriptItems*>(FSlice.ScriptDimensions())}) {
    items->FXLevel = baseIsX ? b : s;
    items->FYLevel = baseIsX ? s : b;
    items->FIndexInXLevel = baseIsX ? ib : is;
    items->FIndexInYLevel = baseIsX ? is : ib;
    // Every level above the deepest is a total: with three levels, -1, 0 and 1 are totals and 2 is
    // not.
    items->FTotalOnX = items->FXLevel < x.GetLevelCount() - 1;
    items->FTotalOnY = items->FYLevel < y.GetLevelCount() - 1;
    items->FRow = 0;
    items->FCol = 0;
    items->FBaseLevel = b;
    items->FSecondLevel = s;
    items->FIndexInBaseLevel = ib;
    items->FIndexInSecondLevel = is;
    items->FBaseAdditionalTotalIndex = -1;
    items->FSecondAdditionalTotalIndex = -1;
    if (AMeasureIndex >= 0) items->FCurrentMeasureIndex = AMeasureIndex;
  }
}

// Whatever keeps the function from giving a Boolean rejects the record: an earlier error, no
// function, a failed run or an unusable result. After the first error all further records of this
// measure are rejected without running the script.
bool TplxCalcScripts::Calculate_Filter(TplxMeasureField& AMeasure, std::int32_t AAbsRecord) {
  if (AMeasure.FFilterScriptError) return false;
  const TplxScriptFunction* f =
      Function(AMeasure.FilterScriptFunction(), AMeasure.CachedFilterFunction,
               AMeasure.FFilterScriptError, cst_MeasureFilter);
  if (f == nullptr) return false;
  // Set before the call, so that field values read by the script come from this record.
  FSlice.SliceFields()->FRow = AAbsRecord;
  FParams.assign(1, plat::Variant::Null());
  bool ok = false;
  const plat::Variant result =
      Call(f, FParams, AMeasure.FFilterScriptError, cst_MeasureFilter, &ok);
  if (!ok) return false;
  try {
    return result.AsBoolean();
  } catch (const std::exception& e) {
    // A result that is no Boolean fails the filter like an error of its own.
    AMeasure.FFilterScriptError = true;
    Report(cst_MeasureFilter, e.what());
    return false;
  }
}

// Folds one record into a cell, or closes the cell when AFinal is true. The function gets the
// cell's present value and AFinal; the new value is returned, not stored in the cell.
plat::Variant TplxCalcScripts::Calculate_FormulaDetail(std::int16_t b, std::int16_t s,
                                                       std::int32_t ib, std::int32_t is,
                                                       std::int32_t AAbsRecord,
                                                       TplxMeasureField& AMeasure,
                                                       PplxMeasureValue ACell, bool AFinal) {
  // The lists are shifted by one because levels start at -1, the grand total: b = -1 uses entry 0.
  _plxMeasurePropInLevels& p =
      AMeasure.FMeasurePropInLevelsListArray[static_cast<std::size_t>(b + 1)]
                                            [static_cast<std::size_t>(s + 1)];
  if (p.ScriptError || ACell == nullptr) return {};
  const TplxScriptFunction* f =
      Function(p.ScriptFunction, p.CachedFunction, p.ScriptError, cst_MeasureFormulaDetail);
  if (f == nullptr) return {};
  // Only a WithPointer cell has room for a state between calls; for other kinds the custom value
  // starts at 0 each time and is dropped afterwards.
  auto* state = ACell->Kind == TplxMeasureRecordKind::WithPointer
                    ? static_cast<_plxMeasureValueWithPointer*>(ACell)
                    : nullptr;
  TplxCustomObject& custom = *FSlice.CustomObject();
  custom.FValue = state != nullptr ? state->PValue : 0;
  SetContext(b, s, ib, is, -1);
  FSlice.SliceFields()->FRow = AAbsRecord;
  FParams.assign({ACell->Value.AsVariant(), plat::Variant(AFinal)});
  bool ok = false;
  plat::Variant result = Call(f, FParams, p.ScriptError, cst_MeasureFormulaDetail, &ok);
  // The state is saved only after a successful call that is not the final one, so a failed run
  // leaves the previous state in the cell.
  if (ok && !AFinal && state != nullptr) state->PValue = custom.FValue;
  return result;
}

// Error flag, function name and cache are kept per pair of levels, so a formula that fails on one
// pair can still run on another.
plat::Variant TplxCalcScripts::Calculate_Measure(TplxMeasureField& AMeasure, std::int16_t b,
                                                 std::int16_t s, std::int32_t ib, std::int32_t is) {
  _plxMeasurePropInLevels& p =
      AMeasure.FMeasurePropInLevelsListArray[static_cast<std::size_t>(b + 1)]
                                            [static_cast<std::size_t>(s + 1)];
  if (p.ScriptError) return {};
  const TplxScriptFunction* f =
      Function(p.ScriptFunction, p.CachedFunction, p.ScriptError, cst_MeasureFormula);
  if (f == nullptr) return {};
  SetContext(b, s, ib, is, AMeasure.Index());
  FParams.assign(1, plat::Variant::Null());
  return Call(f, FParams, p.ScriptError, cst_MeasureFormula);
}

plat::Variant TplxCalcScripts::Calculate_AdditionalMeasure(TplxMeasureField& AMeasure, bool AOnBase,
                                                           bool AGrandTotal, std::int16_t b,
                                                           std::int16_t s, std::int32_t ib,
                                                           std::int32_t is) {
  // The pointers select where name, cache and error flag live: on the axis for the grand total,
  // else on the field of the level. Both cases then share the code below. The flag is not per
  // measure, so a failure stops this total for all measures.
  TplxAxisContainer& axis = AOnBase ? *C.BaseContainer() : *C.SecondContainer();
  const std::int16_t level = AOnBase ? b : s;
  const std::string* name = nullptr;
  const TplxScriptFunction** cache = nullptr;
  bool* error = nullptr;
  if (AGrandTotal) {
    name = &axis.AdditionalGrandTotalScriptFunction();
    cache = &axis.CachedAdditionalGrandTotalScriptFunction;
    error = &axis.FAdditionalGrandTotalScriptError;
  } else {
    // Level -1 has no field of its own and is served by the grand total branch only.
    if (level < 0 || level >= axis.GetLevelCount()) return {};
    const std::int32_t fieldIndex = axis.AxisTree(level).RegionFieldIndex;
    if (fieldIndex < 0 || fieldIndex >= axis.Fields()->Count()) return {};
    TplxAxisField* field = axis.Fields()->Items(fieldIndex);
    name = &field->AdditionalTotalScriptFunction();
    cache = &field->CachedAdditionalTotalScriptFunction;
    error = &field->FAdditionalTotalScriptError;
  }
  if (*error || name->empty()) return {};
  const TplxScriptFunction* f = Function(*name, *cache, *error, cst_MeasureFormula);
  if (f == nullptr) return {};
  SetContext(b, s, ib, is, AMeasure.Index());
  FParams.assign(1, plat::Variant::Null());
  return Call(f, FParams, *error, cst_MeasureFormula);
}
