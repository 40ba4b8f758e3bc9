// A data cell's value and display text: the record of a matrix address, the
// value it holds (read through its aggregate's processor while formulas still
// see accumulators), and the text shown for it, with the measure's display-as
// mode (a percentage of a total, a rank) or its display format.

#include <exception>
#include <string>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/resources.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/cells/cell_address.h"
#include "engine/slice/measures/aggregates.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "platform/locale/format.h"

namespace {

using TIndex = std::size_t;

// Every part of the address lies inside the computed matrix; addresses come
// from scripts and callers, so nothing is read before this holds.
bool InMatrix(const TplxMeasuresContainer& C, const TplxCellAddress& A) {
  // The measure must lie inside both the count saved with the matrix and the current measure list,
  // because later code uses the index for saved cells and for GetMeasure alike. With 3 saved
  // measures and a list of 5, index 3 is refused.
  if (C.IsCleared() || A.MeasureIndex < 0 || A.MeasureIndex >= C.SaveCountMeasures() ||
      A.MeasureIndex >= C.GetCount())
    return false;
  // Level -1 is legal because it addresses the grand total. This check has to precede the two
  // below: the lambda indexes its lists by level and AxisTree is asked for the level, neither with
  // a range check of its own here.
  if (A.BaseLevel < -1 || A.BaseLevel >= C.SaveCountBaseLevels() || A.SecondLevel < -1 ||
      A.SecondLevel >= C.SaveCountSecondLevels())
    return false;
  auto totalInRange = [](const std::vector<std::vector<TplxAgrFunc>>& ALevels, std::int16_t ALevel,
                         std::int16_t ATotal) {
    // A negative total means none and passes. The outer list is shifted by one to give the grand
    // total a slot, so level -1 looks in slot 0 and level 2 in slot 3.
    return ATotal < 0 ||
           static_cast<TIndex>(ATotal) < ALevels[static_cast<TIndex>(ALevel + 1)].size();
  };
  if (!totalInRange(C.SaveAdditionalTotalsBaseLevels(), A.BaseLevel, A.BaseAdditionalTotal) ||
      !totalInRange(C.SaveAdditionalTotalsSecondLevels(), A.SecondLevel, A.SecondAdditionalTotal))
    return false;
  // The node counts are exclusive limits: a level with 4 nodes takes indexes 0 to 3.
  return A.IndexInBaseLevel >= 0 &&
         A.IndexInBaseLevel < C.BaseContainer()->AxisTree(A.BaseLevel).Count &&
         A.IndexInSecondLevel >= 0 &&
         A.IndexInSecondLevel < C.SecondContainer()->AxisTree(A.SecondLevel).Count;
}

// Puts the index in the second level behind a direct index into A; false
// when the row has no such position or both additional totals are given.
bool ResolveDirect(const TplxMeasuresContainer& C, TplxCellAddress& A, std::int32_t ADirectIndex) {
  // A row never has more positions than the second level has nodes.
  A.IndexInSecondLevel = ADirectIndex;
  // The direct index sits in the node field for the moment so that InMatrix can bound it. A
  // negative one is refused here, which the unsigned casts below rely on.
  if (A.BothAdditionalTotals() || !InMatrix(C, A)) return false;
  const _plxLevelInCellList& row = C.LevelsProp(A.BaseLevel, A.SecondLevel, A.IndexInBaseLevel);
  // For these rows the direct index is taken as the node index itself, so A is already complete.
  if (row.Simple ||
      C.GetMeasure(A.MeasureIndex)->PropInLevels(A.BaseLevel, A.SecondLevel).CreateAllCells)
    return true;
  // A sparse row lists the nodes it holds. With IndexList {2, 5, 9}, direct index 1 becomes node
  // 5, while direct index 3 is refused even when the level has 10 nodes and InMatrix let it pass.
  if (static_cast<TIndex>(ADirectIndex) >= row.IndexList.size()) return false;
  A.IndexInSecondLevel = row.IndexList[static_cast<TIndex>(ADirectIndex)];
  return true;
}

// The aggregate that reads the cell: the saved function of an additional
// total, else the measure's function for the level pair. Assumes InMatrix.
TplxAgrFunc AgrFuncOf(const TplxMeasuresContainer& C, const TplxCellAddress& A) {
  // A slot outside the saved lists yields af_None instead of a read past the end. Both calls below
  // pass a total of zero or more, so the cast of ATotal cannot wrap.
  auto saved = [](const std::vector<std::vector<TplxAgrFunc>>& ALevels, std::int16_t ALevel,
                  std::int16_t ATotal) {
    const auto level = static_cast<TIndex>(ALevel + 1);
    if (level >= ALevels.size() || static_cast<TIndex>(ATotal) >= ALevels[level].size())
      return af_None;
    return ALevels[level][static_cast<TIndex>(ATotal)];
  };
  // The base total is tested first, so it decides when both are set. An address with both gets
  // this far from GetMeasureCell when the measure has ChangeNullToZero; ValueAt and CaptionAt turn
  // it away earlier.
  if (A.BaseAdditionalTotal >= 0)
    return saved(C.SaveAdditionalTotalsBaseLevels(), A.BaseLevel, A.BaseAdditionalTotal);
  if (A.SecondAdditionalTotal >= 0)
    return saved(C.SaveAdditionalTotalsSecondLevels(), A.SecondLevel, A.SecondAdditionalTotal);
  // The function belongs to the level pair, not to the measure as a whole, so a total may be
  // aggregated differently from the cells under it.
  return C.GetMeasure(A.MeasureIndex)->PropInLevels(A.BaseLevel, A.SecondLevel).AgrFunc;
}

// The cell's record; none for both additional totals or no record.
PplxMeasureValue RecordOf(const TplxMeasuresContainer& C, const TplxCellAddress& A) {
  // Answering nullptr for the pair lets GetMeasureCell handle it like a cell without a record.
  if (A.BothAdditionalTotals()) return nullptr;
  if (A.BaseAdditionalTotal >= 0)
    return C.GetBaseAdditionalTotalCells(A.BaseLevel, A.SecondLevel, A.IndexInBaseLevel,
                                         A.IndexInSecondLevel, A.MeasureIndex,
                                         A.BaseAdditionalTotal);
  if (A.SecondAdditionalTotal >= 0)
    return C.GetSecondAdditionalTotalCells(A.BaseLevel, A.SecondLevel, A.IndexInBaseLevel,
                                           A.IndexInSecondLevel, A.MeasureIndex,
                                           A.SecondAdditionalTotal);
  return C.GetCells(A.BaseLevel, A.SecondLevel, A.IndexInBaseLevel, A.IndexInSecondLevel,
                    A.MeasureIndex);
}

// While formulas run the cells still hold accumulators.
plat::Variant RecordValue(const TplxMeasuresContainer& C, PplxMeasureValue ARecord,
                          TplxAgrFunc AFunc) {
  // Once finalized, the record's Value is the result and AFunc plays no part. Before that, AFunc
  // picks the processor that reads the accumulator, so it has to be the function that belongs to
  // this very cell, as AgrFuncOf finds it.
  if (C.Finalized()) return ARecord->Value.AsVariant();
  return cplMeasureProcessorMap[false][static_cast<TIndex>(AFunc)]->GetItem(ARecord);
}

// The value of a cell inside the matrix: its record's, or for a missing
// record 0 with ChangeNullToZero and unassigned without.
plat::Variant ValueAt(const TplxMeasuresContainer& C, const TplxCellAddress& A) {
  // Tested ahead of the record, because RecordOf gives nullptr for the pair and ChangeNullToZero
  // would then make it 0.
  if (A.BothAdditionalTotals()) return {};
  const PplxMeasureValue record = RecordOf(C, A);
  if (record == nullptr)
    return C.GetMeasure(A.MeasureIndex)->ChangeNullToZero() ? plat::Variant(std::int32_t{0})
                                                            : plat::Variant();
  return RecordValue(C, record, AgrFuncOf(C, A));
}

// The cell whose value a percent mode divides by; rows are the Y axis,
// columns the X axis.
TplxCellAddress ReferenceOf(const TplxMeasuresContainer& C, TplxCellAddress A,
                            TplxDisplayAs AMode) {
  // A came by value, so the caller's address stays as it is while this copy is turned into the
  // reference.
  const bool baseIsX = C.BaseAxisIsX();
  auto toGrandTotal = [](std::int16_t& ALevel, std::int32_t& AIndex) {
    ALevel = -1;
    AIndex = 0;
  };
  // The index is replaced before the level drops, since the parent link must be read from the
  // node's own level. Node 7 of level 2 with IndParent 3 becomes node 3 of level 1. A node already
  // at the grand total stays put, so such a cell is divided by itself.
  auto toParent = [](const TplxAxisContainer& AAxis, std::int16_t& ALevel, std::int32_t& AIndex) {
    if (ALevel < 0) return;
    AIndex = AAxis.AxisTree(ALevel).Nodes[static_cast<TIndex>(AIndex)].IndParent;
    --ALevel;
  };
  // These references alias the fields of A, so the switch can speak of columns and rows while the
  // change lands in the right base or second field. With the base axis on Y, xLevel is
  // A.SecondLevel and yLevel is A.BaseLevel.
  std::int16_t& xLevel = baseIsX ? A.BaseLevel : A.SecondLevel;
  std::int32_t& xIndex = baseIsX ? A.IndexInBaseLevel : A.IndexInSecondLevel;
  std::int16_t& yLevel = baseIsX ? A.SecondLevel : A.BaseLevel;
  std::int32_t& yIndex = baseIsX ? A.IndexInSecondLevel : A.IndexInBaseLevel;
  const TplxAxisContainer& xAxis = baseIsX ? *C.BaseContainer() : *C.SecondContainer();
  const TplxAxisContainer& yAxis = baseIsX ? *C.SecondContainer() : *C.BaseContainer();
  switch (AMode) {
    // A share of the row keeps the Y node and moves along X to the grand total; the column mode
    // below does the reverse.
    case da_RowPercentTotal:
      toGrandTotal(xLevel, xIndex);
      break;
    case da_ColPercentTotal:
      toGrandTotal(yLevel, yIndex);
      break;
    // The level modes climb a single step, so a month is compared with its quarter and not with
    // the whole row.
    case da_RowPercentLevel:
      toParent(xAxis, xLevel, xIndex);
      break;
    case da_ColPercentLevel:
      toParent(yAxis, yLevel, yIndex);
      break;
    case da_GrandTotalPercent:
      toGrandTotal(xLevel, xIndex);
      toGrandTotal(yLevel, yIndex);
      break;
    default:
      break;
  }
  // The divisor is a plain cell. With a total index left in, RecordOf and AgrFuncOf would pick the
  // record and function of that additional total.
  A.BaseAdditionalTotal = -1;
  A.SecondAdditionalTotal = -1;
  return A;
}

// The text of a percent mode. AValue (the cell's value) becomes the share of
// the reference, or Null when there is no reference or the share cannot be
// computed. The caption accessors write a zero reference as "0%".
std::string PercentText(const TplxMeasuresContainer& C, const TplxCellAddress& A,
                        TplxDisplayAs AMode, bool ACaption, plat::Variant& AValue) {
  const TplxCellAddress ref = ReferenceOf(C, A, AMode);
  const TplxMeasureField& measure = *C.GetMeasure(A.MeasureIndex);
  // A reference outside the matrix is treated like one without a record, so both cases meet in the
  // test below.
  const PplxMeasureValue record = InMatrix(C, ref) ? RecordOf(C, ref) : nullptr;
  if (record == nullptr && !measure.ChangeNullToZero()) {
    AValue = plat::Variant::Null();
    return {};
  }
  try {
    // A missing reference gets this far only with ChangeNullToZero and counts as 0, which leads
    // into the zero branch and not into a division.
    const plat::Variant refValue = record != nullptr ? RecordValue(C, record, AgrFuncOf(C, ref))
                                                     : plat::Variant(std::int32_t{0});
    // A zero reference is caught before dividing and gives the share 0. Without ACaption the text
    // then comes from the common format line, that is zero with two decimals instead of the bare
    // "0%".
    if (refValue == plat::Variant(std::int32_t{0})) {
      AValue = plat::Variant(std::int32_t{0});
      if (ACaption) return "0%";
    } else {
      AValue = AValue / refValue;
    }
    // AValue keeps the fraction and only the text is scaled: a cell of 50 against a reference of
    // 200 leaves 0.25 in AValue and shows 25 with two decimals and a percent sign.
    return plat::Format("%2.2n", {plat::Variant((AValue * plat::Variant(100)).AsDouble())}) + "%";
  } catch (const std::exception&) {
    // Values that cannot be divided or converted to a number end here. AValue may already have
    // been changed, so it is set to Null to match the error text.
    AValue = plat::Variant::Null();
    return plxResources().Get("SError");
  }
}

// The text of a cell whose value is AValue (neither unassigned nor Null):
// the display-as mode for a plain cell, the string form of a list of unique
// values, else the measure's display format. A percent mode replaces AValue.
std::string CellText(const TplxMeasuresContainer& C, const TplxCellAddress& A, bool ACaption,
                     plat::Variant& AValue) {
  const TplxMeasureField& measure = *C.GetMeasure(A.MeasureIndex);
  const TplxDisplayAs mode = measure.DisplayAs();
  // Additional totals skip the display-as modes, because ReferenceOf and GetCellRanks work on
  // plain cells; they are shown in the format of their own function.
  if (mode != da_Value && !A.IsAdditionalTotal()) {
    if (da_Percents.Contains(mode)) return PercentText(C, A, mode, ACaption, AValue);
    // A rank changes the text alone; AValue still holds the cell's value afterwards. A mode in
    // neither set falls through to the display format.
    if (da_Ranks.Contains(mode))
      return std::to_string(C.GetCellRanks(A.BaseLevel, A.SecondLevel, A.IndexInBaseLevel,
                                           A.IndexInSecondLevel, A.MeasureIndex,
                                           mode == da_RowRank));
  }
  const TplxAgrFunc func = AgrFuncOf(C, A);
  if (func == af_ListOfUnique) return AValue.AsString();
  // The format depends on the aggregate as well as the measure, so an additional total can look
  // different from the cells beside it. Without a format the plain string form is used.
  const TplxFormat* format = measure.DisplayFormatFor(func);
  return format != nullptr ? format->FormatData(AValue) : AValue.AsString();
}

// The caption of a cell inside the matrix.
std::string CaptionAt(const TplxMeasuresContainer& C, const TplxCellAddress& A) {
  if (A.BothAdditionalTotals()) return {};
  plat::Variant value = ValueAt(C, A);
  // CellText needs a real value, so an empty cell gets no text here, not even a rank or a
  // percentage.
  if (value.IsEmptyOrNull()) return {};
  // In a percent mode CellText overwrites value with the share; that is a local copy and is
  // dropped.
  return CellText(C, A, true, value);
}

// The braces fill TplxCellAddress by position, so their order must follow the field order of the
// struct. Neighbouring fields share a type, and a swap would compile without complaint.
TplxCellAddress AddressOf(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                          std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                          std::int16_t AMeasureIndex, std::int16_t ABaseAdditionalTotalIndex,
                          std::int16_t ASecondAdditionalTotalIndex) {
  return {ABaseLevel,
          ASecondLevel,
          AIndexInBaseLevel,
          AIndexInSecondLevel,
          AMeasureIndex,
          ABaseAdditionalTotalIndex,
          ASecondAdditionalTotalIndex};
}

// The address exists as a cell position of the matrix (a sparse row holds
// the second node).
bool HasPosition(const TplxMeasuresContainer& C, const TplxCellAddress& A) {
  // The range check comes first so that CellPosition is asked about addresses inside the matrix. A
  // negative position means that the row does not hold the second node.
  return InMatrix(C, A) && C.CellPosition(A.BaseLevel, A.SecondLevel, A.IndexInBaseLevel,
                                          A.IndexInSecondLevel, A.MeasureIndex) >= 0;
}

}  // namespace

// ---------------------------------------------------------------- by matrix address

plat::Variant TplxSlice::GetMeasureValueBS(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                           std::int32_t AIndexInBaseLevel,
                                           std::int32_t AIndexInSecondLevel,
                                           std::int16_t AMeasureIndex,
                                           std::int16_t ABaseAdditionalTotalIndex,
                                           std::int16_t ASecondAdditionalTotalIndex) const {
  const TplxCellAddress a =
      AddressOf(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, AMeasureIndex,
                ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
  // An address without a position reads as unassigned even with ChangeNullToZero; the 0 for a
  // missing record is given to existing positions alone.
  if (a.BothAdditionalTotals() || !HasPosition(*FMeasuresContainer, a)) return {};
  // A plain cell whose formula is reported as unfinished reads as unassigned instead of a
  // half-computed value. Additional totals are not subject to this test.
  if (ABaseAdditionalTotalIndex < 0 && ASecondAdditionalTotalIndex < 0 &&
      FMeasuresContainer->ReadsUnfinishedFormula(AMeasureIndex, ABaseLevel, ASecondLevel))
    return {};
  return ValueAt(*FMeasuresContainer, a);
}

plat::Variant TplxSlice::GetMeasureValueBSDirect(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                                 std::int32_t AIndexInBaseLevel,
                                                 std::int32_t ADirectIndex,
                                                 std::int16_t AMeasureIndex,
                                                 std::int16_t ABaseAdditionalTotalIndex,
                                                 std::int16_t ASecondAdditionalTotalIndex) const {
  // The second index starts as 0 and is a placeholder: ResolveDirect overwrites it with the node
  // index before anything is read.
  TplxCellAddress a = AddressOf(ABaseLevel, ASecondLevel, AIndexInBaseLevel, 0, AMeasureIndex,
                                ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
  if (!ResolveDirect(*FMeasuresContainer, a, ADirectIndex)) return {};
  return ValueAt(*FMeasuresContainer, a);
}

std::string TplxSlice::GetMeasureValueCaptionBS(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                                std::int32_t AIndexInBaseLevel,
                                                std::int32_t AIndexInSecondLevel,
                                                std::int16_t AMeasureIndex,
                                                std::int16_t ABaseAdditionalTotalIndex,
                                                std::int16_t ASecondAdditionalTotalIndex) const {
  const TplxCellAddress a =
      AddressOf(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, AMeasureIndex,
                ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
  // An address with both additional totals may pass here; CaptionAt then returns an empty text for
  // it.
  if (!HasPosition(*FMeasuresContainer, a)) return {};
  if (ABaseAdditionalTotalIndex < 0 && ASecondAdditionalTotalIndex < 0 &&
      FMeasuresContainer->ReadsUnfinishedFormula(AMeasureIndex, ABaseLevel, ASecondLevel))
    return {};
  return CaptionAt(*FMeasuresContainer, a);
}

std::string TplxSlice::GetMeasureValueCaptionBSDirect(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t ADirectIndex, std::int16_t AMeasureIndex, std::int16_t ABaseAdditionalTotalIndex,
    std::int16_t ASecondAdditionalTotalIndex) const {
  TplxCellAddress a = AddressOf(ABaseLevel, ASecondLevel, AIndexInBaseLevel, 0, AMeasureIndex,
                                ABaseAdditionalTotalIndex, ASecondAdditionalTotalIndex);
  if (!ResolveDirect(*FMeasuresContainer, a, ADirectIndex)) return {};
  return CaptionAt(*FMeasuresContainer, a);
}

plat::Variant TplxSlice::GetMeasureValueXY(std::int16_t AXLevel, std::int16_t AYLevel,
                                           std::int32_t AIndexInXLevel, std::int32_t AIndexInYLevel,
                                           std::int16_t AMeasureIndex,
                                           std::int16_t AXAdditionalTotalIndex,
                                           std::int16_t AYAdditionalTotalIndex) const {
  // Levels, indexes and additional totals have to change places together. With the base axis on Y,
  // the Y arguments go first, since the base part of the address leads.
  if (FMeasuresContainer->BaseAxisIsX())
    return GetMeasureValueBS(AXLevel, AYLevel, AIndexInXLevel, AIndexInYLevel, AMeasureIndex,
                             AXAdditionalTotalIndex, AYAdditionalTotalIndex);
  return GetMeasureValueBS(AYLevel, AXLevel, AIndexInYLevel, AIndexInXLevel, AMeasureIndex,
                           AYAdditionalTotalIndex, AXAdditionalTotalIndex);
}

std::string TplxSlice::GetMeasureValueCaptionXY(std::int16_t AXLevel, std::int16_t AYLevel,
                                                std::int32_t AIndexInXLevel,
                                                std::int32_t AIndexInYLevel,
                                                std::int16_t AMeasureIndex,
                                                std::int16_t AXAdditionalTotalIndex,
                                                std::int16_t AYAdditionalTotalIndex) const {
  if (FMeasuresContainer->BaseAxisIsX())
    return GetMeasureValueCaptionBS(AXLevel, AYLevel, AIndexInXLevel, AIndexInYLevel, AMeasureIndex,
                                    AXAdditionalTotalIndex, AYAdditionalTotalIndex);
  return GetMeasureValueCaptionBS(AYLevel, AXLevel, AIndexInYLevel, AIndexInXLevel, AMeasureIndex,
                                  AYAdditionalTotalIndex, AXAdditionalTotalIndex);
}

// ---------------------------------------------------------------- the cell as drawn

TplxMeasureCell TplxSlice::GetMeasureCell(std::int32_t ACol, std::int32_t ARow) const {
  TplxMeasureCell cell;
  cell.Row = ARow;
  cell.Col = ACol;
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  // With nothing to show, the cell goes back with just its row and column set, which differs from
  // the "error" text of a position that cannot be resolved.
  if (c.IsCleared() || c.Container() == FPageContainer.get() || c.GetVisibleCount() == 0)
    return cell;
  // Set in advance so that the early return below carries the error text; each later path replaces
  // it.
  cell.StrValue = "error";
  cell.MeasureIndex = 0;
  TplxCellAddress a;
  // ColRowToDataCellPos fills the address piece by piece, and InMatrix looks at it only after that
  // call has succeeded.
  if (!ColRowToDataCellPos(ACol, ARow, a.BaseLevel, a.SecondLevel, a.IndexInBaseLevel,
                           a.IndexInSecondLevel, a.MeasureIndex, a.BaseAdditionalTotal,
                           a.SecondAdditionalTotal) ||
      !InMatrix(c, a))
    return cell;
  cell.MeasureIndex = a.MeasureIndex;
  const bool baseIsX = c.BaseAxisIsX();
  const TplxVisibleAxisNodes& xNodes = *FXAxisContainer->VisibleAxisNodes();
  const TplxVisibleAxisNodes& yNodes = *FYAxisContainer->VisibleAxisNodes();
  // Columns run along X and rows along Y, so the base index comes from the column or the row
  // depending on which axis is the base.
  cell.BaseIndex = baseIsX ? xNodes.GetIndex(ACol) : yNodes.GetIndex(ARow);
  cell.SecondIndex = baseIsX ? yNodes.GetIndex(ARow) : xNodes.GetIndex(ACol);
  const PplxMeasureValue record = RecordOf(c, a);
  const TplxAxisContainer& base = *c.BaseContainer();
  const TplxAxisContainer& second = *c.SecondContainer();
  // Anything above the deepest level of either axis is a total: with 3 levels the deepest is 2, so
  // level 1 counts. An axis without levels sits at -1, which equals 0 - 1, and does not make the
  // cell a total.
  cell.IsTotal =
      a.BaseLevel < base.GetLevelCount() - 1 || a.SecondLevel < second.GetLevelCount() - 1;
  // Level -1 is a grand total just where the axis has levels to sum up; on an axis without levels
  // it is the ordinary position.
  cell.IsGrandTotal = (a.BaseLevel == -1 && base.GetLevelCount() > 0) ||
                      (a.SecondLevel == -1 && second.GetLevelCount() > 0);
  const TplxMeasureField& measure = *c.GetMeasure(a.MeasureIndex);
  cell.Alignment = measure.Alignment();
  if (record == nullptr && !measure.ChangeNullToZero()) {
    cell.Value = plat::Variant::Null();
    cell.StrValue.clear();
    return cell;
  }
  cell.Value =
      record != nullptr ? RecordValue(c, record, AgrFuncOf(c, a)) : plat::Variant(std::int32_t{0});
  // CellText gets cell.Value by reference, so in a percent mode the cell ends up holding the
  // share, not the aggregated value.
  cell.StrValue = cell.Value.IsEmptyOrNull() ? std::string() : CellText(c, a, false, cell.Value);
  return cell;
}
