#pragma once
// Enumerations, constant sets and event types shared by the slice, its
// containers, axes and measures. Enumerations are stored in layout documents
// by their value names, so the order and spelling of the values below are
// part of the document format.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/types.h"

class TComponent;
class IplInterpreter;
class TplxXMLItem;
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

// An int16 size or position from a layout attribute; a number outside the
// int16 range is cut to it.
std::int16_t plxInt16Prop(const TplxXMLItem& AItem, std::string_view AName);
// Refuses a layout whose attribute AName of AItem holds a number outside
// what it counts or indexes: TplxInvalidXMLException naming both.
[[noreturn]] void plxRaiseLayoutValueError(const TplxXMLItem& AItem, std::string_view AName);

// The element of a set of extra aggregates: AName with the script function
// in the attribute AFunctionProp and one "Total" child per member of the
// set, in aggregate order, its aggregate in "AgrFunc".
void plxSaveAgrFuncs(TplxXMLItem& AItem, std::string_view AName, std::string_view AFunctionProp,
                     const std::string& AFunction, TplxSetAgrFunc AFunctions);
// From the first child of AParent named AName: the script function (empty
// without such a child) and the aggregates its children name; names that are
// no aggregate are skipped.
void plxLoadAgrFuncs(const TplxXMLItem& AParent, std::string_view AName,
                     std::string_view AFunctionProp, std::string& AFunction,
                     TplxSetAgrFunc& AFunctions);
