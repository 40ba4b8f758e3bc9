#pragma once
// Enumerations, constant sets and event types shared by the slice, its
// containers, axes and measures. Enumerations are stored in layout documents
// by their value names, so the order and spelling of the values below are
// part of the document format.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/types.h"

class TComponent;
class IplInterpreter;
// A compiled function of a slice's script, as the interpreter hands it out.
class TplxScriptFunction;

// How a header or a cell aligns its text.
PLX_ENUM(TAlignment, std::uint8_t, taLeftJustify, taRightJustify, taCenter);

// How an axis orders its values: by the values themselves, by the measure
// totals of the other axis, or by the other axis's selected position.
PLX_ENUM(TplxTypeSortAxis, std::uint8_t, md_tsa_ByAxisValue, md_tsa_ByTotalValue,
         md_tsa_BySelected);
using TplxTypesSortAxis = plxSet<TplxTypeSortAxis>;
// The sort kinds that need computed cells.
inline constexpr TplxTypesSortAxis cpl_SortByValue{md_tsa_ByTotalValue, md_tsa_BySelected};

// Grid-shaped or tree-shaped headers.
PLX_ENUM(TplxAxisType, std::uint8_t, at_Standard, at_Tree);

// The member of an aggregate set at a 0-based position in aggregate order;
// af_None past the last member.
constexpr TplxAgrFunc plxAgrFuncAt(TplxSetAgrFunc ASet, std::int32_t AIndex) {
  if (AIndex < 0) return af_None;
  for (int f = 0; f < EnumCount<TplxAgrFunc>(); ++f)
    if (ASet.Contains(static_cast<TplxAgrFunc>(f)) && AIndex-- == 0)
      return static_cast<TplxAgrFunc>(f);
  return af_None;
}

// A script of the calculation failed; never raised.
using TplxOnScriptError =
    std::function<void(TplxCalcScriptType AScriptType, const std::string& AErrorMessage)>;
// A slice's interpreter is ready for the application's own registrations.
using TplxInterpreterCreated =
    std::function<void(TComponent* ASender, IplInterpreter* AInterpreter)>;
// Orders two field names for plfloCustom: negative, zero or positive.
using TplxFieldsListSortCompare =
    std::function<int(const std::string& AFieldName1, const std::string& AFieldName2)>;
