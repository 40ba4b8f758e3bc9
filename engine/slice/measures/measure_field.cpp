/*
 * Holds the settings of one measure and turns them into the tables by which a calculation runs.
 * Setters compare, store and report what has to be redone, often inside a slice bracket that is
 * opened before the change and closed with the kinds of change. For a calculation,
 * CreateMeasurePropArrayS1 works out the aggregate of each level pair, the passes are then
 * assigned, and CreateMeasurePropArrayS2 derives the needs of the whole measure and opens the
 * final tables. The layout document stores slice fields by name and finds them again through the
 * slice.
 */
#include "engine/slice/measures/measure_field.h"

#include <algorithm>
#include <limits>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

// Gives nullptr both without an owner and when the owner's container is of another type. The
// methods below therefore test FMeasuresContainer before they use it.
TplxMeasuresContainer* ContainerOf(TplxMeasureFields* AOwner) {
  return AOwner != nullptr ? dynamic_cast<TplxMeasuresContainer*>(AOwner->Container()) : nullptr;
}

// An enumeration attribute; a missing or unknown name keeps the current value.
template <class E>
E EnumProp(const TplxXMLItem& AItem, std::string_view AName, E ACurrent) {
  return NameToEnum<E>(AItem.Prop(AName), ACurrent);
}

}  // namespace

// ---------------------------------------------------------------- construction

TplxMeasureField::TplxMeasureField(TplxMeasureFields* AOwner)
    : TplxCommonFieldOfRegion(AOwner),
      FMeasuresContainer(ContainerOf(AOwner)),
      FHighlights(std::make_unique<TplxCustomHighlights>(this)) {
  // A format is there from the start, because SetDisplayFormat uses it without a test.
  ListenToFormat(std::make_unique<TplxFormat>());
  FHighlights->SetOnChange([this](TplxCustomHighlights*) { Changed(); });
}

// The constructor the longer ones build on. It writes the fields directly instead of through the
// setters, so that building a measure reports no change.
TplxMeasureField::TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc,
                                   TplxSliceField* ASliceField, const std::string& AName,
                                   const std::string& ACaption, bool ADistinct)
    : TplxMeasureField(AOwner) {
  FName = AName;
  FCaption = ACaption;
  // Only a plain record count gets a caption of its own; a count over a field keeps the empty one
  // it was given.
  if (ASliceField == nullptr && AAgrFunc == af_Count && FCaption.empty())
    FCaption = plxResources().Get("sCountPrefix") + plxResources().Get("SCounter");
  FDistinct = ADistinct;
  FDefaultTotalPosition = pltp_After;
  FAgrFunc = AAgrFunc;
  FAgrFuncForTotals = AAgrFunc;
  FSliceField = ASliceField;
  // All three fields start as the same one; the longer constructors replace the second and third
  // only where they are given a field.
  FSliceFieldDistinct = ASliceField;
  FSliceFieldExtra = ASliceField;
  // A count takes the format of whole numbers whatever it counts; any other
  // aggregate the field's own. Copied before the measure listens: taking
  // the format is no change.
  const TplxFormat* taken = nullptr;
  if (plxCountingFuncs.Contains(AAgrFunc))
    taken = plxCountFormat(Slice());
  else if (const auto* bound = dynamic_cast<const TplxCommonSliceCubeField*>(ASliceField))
    taken = bound->GetDisplayFormat();
  if (taken != nullptr) {
    // The measure gets a format object of its own, so that editing it later does not touch the one
    // of the cube or the field.
    auto format = std::make_unique<TplxFormat>();
    format->Assign(*taken);
    ListenToFormat(std::move(format));
  }
  FUseXAxisTotalsAsBase = true;
  FConflictResolve = tcrEmptyValue;
  FAlignment = taRightJustify;
  FVisible = true;
  FDisplayAs = da_Value;
  // Formulas run in ascending order, so a measure left at -1 comes before those numbered from 0.
  FScriptOrder = -1;
  FCalcAllCells = false;
}

TplxMeasureField::TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc,
                                   const std::string& AName, const std::string& ACaption)
    : TplxMeasureField(AOwner, AAgrFunc, nullptr, AName, ACaption, false) {}

TplxMeasureField::TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc,
                                   TplxSliceField* ASliceField, TplxSliceField* ASliceFieldDistinct,
                                   const std::string& AName, const std::string& ACaption,
                                   bool ADistinct)
    : TplxMeasureField(AOwner, AAgrFunc, ASliceField, AName, ACaption, ADistinct) {
  // Null means "not given" here and leaves the measure's main field in place.
  if (ASliceFieldDistinct != nullptr) FSliceFieldDistinct = ASliceFieldDistinct;
}

TplxMeasureField::TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc,
                                   TplxSliceField* ASliceField, TplxSliceField* ASliceFieldDistinct,
                                   TplxSliceField* ASliceFieldExtra, const std::string& AName,
                                   const std::string& ACaption, bool ADistinct)
    : TplxMeasureField(AOwner, AAgrFunc, ASliceField, ASliceFieldDistinct, AName, ACaption,
                       ADistinct) {
  if (ASliceFieldExtra != nullptr) FSliceFieldExtra = ASliceFieldExtra;
}

TplxMeasureField::~TplxMeasureField() {
  // The final tables go first: they settle median cells, which read the
  // slice field through this measure.
  ClearFinalTables();
  ClearRanks();
  ClearCellHighlights();
  ClearMeasurePropArray();
  ClearTotalPositionArray();
}

// Takes ownership of the format and connects it to this measure. A former format is destroyed
// together with its handler, so pointers to it must not be kept.
void TplxMeasureField::ListenToFormat(std::unique_ptr<TplxFormat> AFormat) {
  FFormat = std::move(AFormat);
  FFormat->SetOnChange([this](TplxFormat* ASender) { DoFormatChange(ASender); });
}

// ---------------------------------------------------------------- region field

TplxRegionOfField TplxMeasureField::PlacementRegion() const {
  const TplxFieldsContainer* container =
      FMeasuresContainer != nullptr ? FMeasuresContainer->Container() : nullptr;
  return container != nullptr ? container->Region() : rf_Page;
}

void TplxMeasureField::SetCaptionWidth(std::int16_t Value) {
  TplxSlice* slice = Slice();
  const TplxRegionOfField region = PlacementRegion();
  // Any region other than the two axes, a missing container included, counts as the page.
  const TplxChangeInSlice kind = region == rf_CapXAx   ? chs_CapXWidth
                                 : region == rf_CapYAx ? chs_CapYWidth
                                                       : chs_CapPageWidth;
  plxSetSliceSize(slice, FCaptionWidth, Value, slice != nullptr ? slice->DefaultColWidth() : 0,
                  {kind});
}

const TplxFormat* TplxMeasureField::GetDisplayFormat() const {
  return FFormat.get();
}

// Chooses the format for a value that AFunc computed. Counting functions give whole numbers, which
// a date or Boolean format would misrepresent: a count of 12 would appear as a date. Only these
// two kinds are replaced; a number format set on the measure stays in force for counts as well.
const TplxFormat* TplxMeasureField::DisplayFormatFor(TplxAgrFunc AFunc) const {
  const TplxFormat* own = FFormat.get();
  if (!plxCountingFuncs.Contains(AFunc) || own == nullptr) return own;
  const TplxFormatKind kind = own->TypeFormat().Kind();
  if (kind != fkDateTime && kind != fkBoolean) return own;
  const TplxFormat* count = plxCountFormat(Slice());
  // Without a slice or cube there is no count format, and the own one has to do.
  return count != nullptr ? count : own;
}

const TplxFormat* plxCountFormat(const TplxSlice* ASlice) {
  const TplxCube* cube = ASlice != nullptr ? ASlice->Cube() : nullptr;
  return cube != nullptr ? cube->DefaultDisplayFormat(pldt_Integer) : nullptr;
}

void TplxMeasureField::SetDisplayFormat(const TplxFormat& Value) {
  if (FFormat->Equal(&Value)) return;
  // Assigns into the existing object, so that pointers handed out by GetDisplayFormat stay valid.
  FFormat->Assign(Value);
}

// ---------------------------------------------------------------- setters

template <class T>
void TplxMeasureField::SetGeneral(T& AStored, const T& AValue) {
  if (AStored == AValue) return;
  AStored = AValue;
  GeneralChanged();
}

// Unlike SetGeneral this reports a change even for an equal text, so setting the same function
// name again has an effect. The two script orders behave in the same way.
void TplxMeasureField::SetScriptText(std::string& AStored, const std::string& AValue) {
  AStored = AValue;
  GeneralChanged();
}

void TplxMeasureField::SetSliceField(TplxSliceField* Value) {
  if (Value == FSliceField) return;
  // The distinct field follows the main field as long as both are the same: A and A become B and
  // B, while A and C become B and C. The test has to come before FSliceField is overwritten.
  if (FSliceFieldDistinct == FSliceField) FSliceFieldDistinct = Value;
  FSliceField = Value;
  GeneralChanged();
}

void TplxMeasureField::SetSliceFieldDistinct(TplxSliceField* Value) {
  SetGeneral(FSliceFieldDistinct, Value);
}
void TplxMeasureField::SetSliceFieldExtra(TplxSliceField* Value) {
  SetGeneral(FSliceFieldExtra, Value);
}
void TplxMeasureField::SetAgrFunc(TplxAgrFunc Value) {
  SetGeneral(FAgrFunc, Value);
}
void TplxMeasureField::SetDistinct(bool Value) {
  SetGeneral(FDistinct, Value);
}
void TplxMeasureField::SetCalcAllCells(bool Value) {
  SetGeneral(FCalcAllCells, Value);
}
void TplxMeasureField::SetUseDifferentAggForTotals(bool Value) {
  SetGeneral(FUseDifferentAggForTotals, Value);
}
void TplxMeasureField::SetAgrFuncForTotals(TplxAgrFunc Value) {
  SetGeneral(FAgrFuncForTotals, Value);
}
void TplxMeasureField::SetDistinctForTotals(bool Value) {
  SetGeneral(FDistinctForTotals, Value);
}
void TplxMeasureField::SetCalcAllCellsForTotals(bool Value) {
  SetGeneral(FCalcAllCellsForTotals, Value);
}
void TplxMeasureField::SetCalcTotalsOnTotals(bool Value) {
  SetGeneral(FCalcTotalsOnTotals, Value);
}
void TplxMeasureField::SetUseXAxisTotalsAsBase(bool Value) {
  SetGeneral(FUseXAxisTotalsAsBase, Value);
}
void TplxMeasureField::SetConflictResolve(TplxTotalsConflictResolve Value) {
  SetGeneral(FConflictResolve, Value);
}
void TplxMeasureField::SetChangeNullToZero(bool Value) {
  SetGeneral(FChangeNullToZero, Value);
}

void TplxMeasureField::SetScriptFunction(const std::string& AName) {
  SetScriptText(FScriptFunction, AName);
}
void TplxMeasureField::SetFilterScriptFunction(const std::string& AName) {
  SetScriptText(FFilterScriptFunction, AName);
}
void TplxMeasureField::SetScriptFunctionForTotals(const std::string& AName) {
  SetScriptText(FScriptFunctionForTotals, AName);
}

void TplxMeasureField::SetScriptOrder(std::int32_t AOrder) {
  FScriptOrder = AOrder;
  GeneralChanged();
}

void TplxMeasureField::SetScriptOrderForTotals(std::int32_t AOrder) {
  FScriptOrderForTotals = AOrder;
  GeneralChanged();
}

void TplxMeasureField::SetDefaultTotalPosition(TplxTotalPosition Value) {
  if (Value == FDefaultTotalPosition) return;
  TplxSliceBracket bracket(Slice());
  FDefaultTotalPosition = Value;
  // Levels of either axis may take this position while the measures stand on
  // the page, so there both axes are redone; otherwise their total tables
  // would keep the old position.
  const TplxRegionOfField region = PlacementRegion();
  TplxChangesInSlice kinds;
  // On the X axis only the X kind is included, on the Y axis only the Y kind, and on the page
  // both.
  if (region != rf_CapYAx) kinds.Include(chs_XTotalPosition);
  if (region != rf_CapXAx) kinds.Include(chs_YTotalPosition);
  bracket.Close(kinds);
}

// Shows or hides the measure. The cells are always redone. An axis is redone too when the measures
// stand on it, since their nodes come or go with the measure.
void TplxMeasureField::SetVisible(bool Value) {
  if (Value == FVisible) return;
  TplxSlice* slice = Slice();
  TplxSliceBracket bracket(slice);
  FVisible = Value;
  const TplxRegionOfField region = PlacementRegion();
  TplxChangesInSlice kinds{chs_Fact};
  if (region == rf_CapXAx) kinds |= {chs_XAxis, chs_NeedFillVisibleX};
  if (region == rf_CapYAx) kinds |= {chs_YAxis, chs_NeedFillVisibleY};
  // Where zero columns or rows are hidden, the visible lines can depend on which measures are
  // shown. Both settings are checked whichever axis the measures stand on.
  if ((region == rf_CapXAx || region == rf_CapYAx) && slice != nullptr) {
    if (slice->HideColZeros()) kinds.Include(chs_NeedFillVisibleX);
    if (slice->HideRowZeros()) kinds.Include(chs_NeedFillVisibleY);
  }
  bracket.Close(kinds);
}

// Switches between plain values, ranks and the other display modes. Ranks are made here only when
// the new mode needs them, none exist yet and the measure is in the list; every other switch just
// redraws the cells through chs_Fact.
void TplxMeasureField::SetDisplayAs(TplxDisplayAs Value) {
  if (Value == FDisplayAs) return;
  TplxSlice* slice = Slice();
  TplxSliceBracket bracket(slice);
  FDisplayAs = Value;
  // A rank mode needs the ranks of the cells: of the cells there are now,
  // inside an outer bracket too, and asked of the recalculation where no
  // computed matrix is there to rank.
  const std::int32_t index = Index();
  if (slice != nullptr && da_Ranks.Contains(Value) && index >= 0 && FBaseRanks.empty() &&
      FMeasuresContainer != nullptr) {
    // Ranks made from the cells there are leave the cells as they stand.
    if (!FMeasuresContainer->IsCleared() && FMeasuresContainer->Finalized()) {
      FMeasuresContainer->CalcRank(static_cast<std::int16_t>(index));
      // Closed in this way, the bracket does not throw away the cells that the new ranks were made
      // from.
      bracket.CloseCellsStanding({chs_CapMeasures});
    } else {
      bracket.Close({chs_CapMeasures});
    }
  } else {
    bracket.Close({chs_Fact});
  }
}

void TplxMeasureField::SetWidth(std::int16_t Value) {
  TplxSlice* slice = Slice();
  plxSetSliceSize(slice, FWidth, Value, slice != nullptr ? slice->DefaultColWidth() : 0,
                  {chs_YWidth});
}

void TplxMeasureField::SetHeight(std::int16_t Value) {
  TplxSlice* slice = Slice();
  plxSetSliceSize(slice, FHeight, Value, slice != nullptr ? slice->DefaultRowHeight() : 0,
                  {chs_XHeight});
}

void TplxMeasureField::SetHighlights(const TplxCustomHighlights& AHighlights) {
  TplxSliceBracket bracket(Slice());
  FHighlights->Assign(AHighlights);
  Changed();
  bracket.Close();
}

// ---------------------------------------------------------------- queries

bool TplxMeasureField::CreateAllCells() const {
  // The wish alone is not enough: a function that cannot give a value for a cell without records
  // never creates all cells.
  return FCalcAllCells && CanCreateAllCellsFuncs.Contains(FAgrFunc);
}

// Totals get all their cells for any of three reasons: their own setting, totals built from other
// totals, or data cells that are created in full.
bool TplxMeasureField::CreateAllCellsForTotals() const {
  return (FCalcAllCellsForTotals && CanCreateAllCellsFuncs.Contains(FAgrFuncForTotals)) ||
         FCalcTotalsOnTotals || CreateAllCells();
}

// Gives the position of a level's total, with level -1 for the grand total. Before a calculation
// has filled the tables, the measure's default is the answer.
TplxTotalPosition TplxMeasureField::GetTotalPositionByLevel(bool AXAxis,
                                                            std::int16_t ALevelIndex) const {
  if (FMeasuresContainer == nullptr || FMeasuresContainer->IsCleared())
    return FDefaultTotalPosition;
  // The tables are kept by base and second axis, not by X and Y. Equality picks the right one:
  // asking for Y (false) while the base axis is X (true) gives the second table, and asking for Y
  // while the base is Y gives the base table.
  const std::vector<TplxTotalPosition>& table = AXAxis == FMeasuresContainer->BaseAxisIsX()
                                                    ? FTotalPositionsInLevelsListBase
                                                    : FTotalPositionsInLevelsListSecond;
  const std::int32_t at = ALevelIndex + 1;
  // A level outside the table (no table at all included) has the default.
  if (at < 0 || static_cast<std::size_t>(at) >= table.size()) return FDefaultTotalPosition;
  return table[static_cast<std::size_t>(at)];
}

plat::Variant TplxMeasureField::GetUniqueValue(std::int32_t AIndex) const {
  // A median orders the unique values of the measure's own field.
  return FSliceField != nullptr ? FSliceField->GetUVValue(AIndex) : plat::Variant();
}

// ---------------------------------------------------------------- calculation support

void TplxMeasureField::CreateTotalPositionArray() {
  ClearTotalPositionArray();
  if (FMeasuresContainer == nullptr) return;
  const TplxMeasuresContainer& m = *FMeasuresContainer;
  auto fill = [this](std::vector<TplxTotalPosition>& ATable, const TplxAxisContainer* AAxis,
                     std::int16_t ALevels) {
    // Entries that are not set below keep pltp_Before: those of a missing or non-standard axis,
    // and levels that belong to no field of the axis.
    ATable.assign(static_cast<std::size_t>(ALevels) + 1, pltp_Before);
    if (AAxis == nullptr || AAxis->AxisType() != at_Standard) return;
    ATable[0] = AAxis->UseGrandTotalPositionFromMeasure() ? FDefaultTotalPosition
                                                          : AAxis->GrandTotalPosition();
    const TplxAxisSourceTree* tree = AAxis->AxisSourceTree();
    for (std::int16_t level = 0; level < ALevels; ++level) {
      const std::int16_t fieldIndex = tree->FieldIndexOfLevel(level);
      if (fieldIndex < 0 || fieldIndex >= AAxis->Fields()->Count()) continue;
      const TplxAxisField* field = AAxis->Fields()->Items(fieldIndex);
      ATable[static_cast<std::size_t>(level) + 1] =
          field->UseTotalPositionFromMeasure() ? FDefaultTotalPosition : field->TotalPosition();
    }
  };
  fill(FTotalPositionsInLevelsListBase, m.BaseContainer(), m.SaveCountBaseLevels());
  fill(FTotalPositionsInLevelsListSecond, m.SecondContainer(), m.SaveCountSecondLevels());
}

// First half of the preparation: decides for each pair of levels which aggregate runs, with which
// processor, and whether its cells come from the records or from deeper totals. It leaves the pass
// numbers open; CreateMeasurePropArrayS2 must run only after they have been assigned.
void TplxMeasureField::CreateMeasurePropArrayS1() {
  ClearMeasurePropArray();
  FPassCount = 0;
  const std::int16_t nb =
      FMeasuresContainer != nullptr ? FMeasuresContainer->SaveCountBaseLevels() : std::int16_t{0};
  const std::int16_t ns =
      FMeasuresContainer != nullptr ? FMeasuresContainer->SaveCountSecondLevels() : std::int16_t{0};
  const bool baseAxisIsX = FMeasuresContainer == nullptr || FMeasuresContainer->BaseAxisIsX();
  // Each side has one more entry than levels, for the grand total. Without a container the table
  // is a single pair, which then counts as data cells and takes the main settings.
  FMeasurePropInLevelsListArray.assign(
      static_cast<std::size_t>(nb) + 1,
      std::vector<_plxMeasurePropInLevels>(static_cast<std::size_t>(ns) + 1));
  auto at = [this](std::int16_t b, std::int16_t s) -> _plxMeasurePropInLevels& {
    return FMeasurePropInLevelsListArray[static_cast<std::size_t>(b + 1)]
                                        [static_cast<std::size_t>(s + 1)];
  };
  // Deeper levels first: a total's choice of direction reads the pairs below it.
  for (std::int16_t b = nb - 1; b >= -1; --b) {
    for (std::int16_t s = ns - 1; s >= -1; --s) {
      _plxMeasurePropInLevels& p = at(b, s);
      // Only the deepest pair on both axes holds data cells; all others are totals and may use the
      // settings for totals.
      const bool dataCells = b == nb - 1 && s == ns - 1;
      if (dataCells || !FUseDifferentAggForTotals) {
        p.AgrFunc = FAgrFunc;
        // A distinct wish is dropped for a function that does not support it, so that the
        // processor map is asked only for combinations meant to exist.
        p.Distinct = FDistinct && CanDistinctFuncs.Contains(FAgrFunc);
        p.ScriptFunction = FScriptFunction;
        p.ScriptOrder = FScriptOrder;
        p.CreateAllCells = CreateAllCells();
        p.CellsWithoutRecords = p.CreateAllCells;
      } else {
        p.AgrFunc = FAgrFuncForTotals;
        p.Distinct = FDistinctForTotals && CanDistinctFuncs.Contains(FAgrFuncForTotals);
        p.ScriptFunction = FScriptFunctionForTotals;
        p.ScriptOrder = FScriptOrderForTotals;
        p.CreateAllCells = CreateAllCellsForTotals();
        // Leaves out the wish for totals on totals. If that alone asks for all cells,
        // CreateAllCells is true and CellsWithoutRecords false.
        p.CellsWithoutRecords =
            (FCalcAllCellsForTotals && CanCreateAllCellsFuncs.Contains(FAgrFuncForTotals)) ||
            CreateAllCells();
      }
      // Has to come after both branches, since it depends on the function and the distinct flag
      // they chose.
      p.MeasureProcessorClass = cplMeasureProcessorMap[p.Distinct][p.AgrFunc];
      // Other aggregates call no script. Clearing the name and order keeps leftovers of an earlier
      // setting out of the pair.
      if (!ScriptFuncs.Contains(p.AgrFunc)) {
        p.ScriptFunction.clear();
        p.ScriptOrder = 0;
      }
      p.Variance = VarianceFuncs.Contains(p.AgrFunc);
      p.FinalNeed = FinalFuncs.Contains(p.AgrFunc) || p.Distinct;
      p.RestrucNeed = RestrucFuncs.Contains(p.AgrFunc) || p.Distinct;
      // A median, a count or list of unique values and a distinct aggregate
      // of subtotals is not that of the records below them: such a total
      // always takes its records.
      p.UseTotalToCalc = p.AgrFunc != af_Formula && !FinalFuncs.Contains(p.AgrFunc) &&
                         !p.Distinct && FCalcTotalsOnTotals;
      if (!p.UseTotalToCalc) continue;
      // At the deepest second level nothing lies below on that axis, so the total can only be
      // built along the base axis, from the pair (b + 1, s).
      if (s == ns - 1) {
        if (b == nb - 1)
          p.UseTotalToCalc = false;  // the data cells come from the records
        else
          p.UseTotalOfBaseAxis = true;
      } else if (b == nb - 1) {
        p.UseTotalOfBaseAxis = false;
      } else {
        // Both directions are open here. A deeper pair without an aggregate has no values to add
        // up, so the other direction is taken; if neither has any, the total goes back to the
        // records.
        const bool deeperBaseNone = at(b + 1, s).AgrFunc == af_None;
        const bool deeperSecondNone = at(b, s + 1).AgrFunc == af_None;
        if (deeperBaseNone && deeperSecondNone)
          p.UseTotalToCalc = false;
        else if (deeperBaseNone)
          p.UseTotalOfBaseAxis = false;
        else if (deeperSecondNone)
          p.UseTotalOfBaseAxis = true;
        else
          p.UseTotalOfBaseAxis = FUseXAxisTotalsAsBase == baseAxisIsX;
      }
    }
  }
}

// Second half of the preparation: sums up over all pairs what the measure needs, and opens the
// final tables if a function calls for them.
void TplxMeasureField::CreateMeasurePropArrayS2() {
  // Turns the highest pass number into a count: passes 0 to 2 arrive as 2 and become 3. A measure
  // left at 0 has one pass.
  FPassCount += 1;
  FVarianceExistsArray.assign(static_cast<std::size_t>(FPassCount), false);
  FVarianceExists = false;
  FFinalNeed = false;
  FRestrucNeed = false;
  FRestrucAdditionalNeed = false;
  for (const auto& row : FMeasurePropInLevelsListArray) {
    for (const _plxMeasurePropInLevels& p : row) {
      if (p.Variance) {
        // A pass outside the count is the calculation's error; it is not
        // recorded rather than written past the table.
        if (p.Pass >= 0 && p.Pass < FPassCount)
          FVarianceExistsArray[static_cast<std::size_t>(p.Pass)] = true;
        FVarianceExists = true;
      }
      // One pair with the need is enough, because the tables and the final reduction are set up
      // for the measure as a whole.
      FFinalNeed = FFinalNeed || p.FinalNeed;
      FRestrucNeed = FRestrucNeed || p.RestrucNeed;
    }
  }
  // Additional totals belong to the axis levels and not to the measure, so they can call for final
  // tables or a reduction even when the measure's own aggregate needs neither.
  if (FMeasuresContainer != nullptr) {
    for (const auto* levels : {&FMeasuresContainer->SaveAdditionalTotalsBaseLevels(),
                               &FMeasuresContainer->SaveAdditionalTotalsSecondLevels()}) {
      for (const std::vector<TplxAgrFunc>& level : *levels) {
        for (TplxAgrFunc f : level) {
          if (FinalFuncs.Contains(f)) FFinalNeed = true;
          if (RestrucFuncs.Contains(f)) FRestrucAdditionalNeed = true;
        }
      }
    }
  }
  // Comes after the loop so that FRestrucNeed covers the additional totals as well.
  FRestrucNeed = FRestrucNeed || FRestrucAdditionalNeed;
  if (FFinalNeed) {
    // The gate is sized by the field whose distinct values are counted, which may differ from the
    // measure's main field. The count is read first because CreateFinalTables resets
    // FUCArrayCount.
    const std::int32_t unique =
        FSliceFieldDistinct != nullptr ? FSliceFieldDistinct->GetUVCount() : FUCArrayCount;
    CreateFinalTables(unique);
  }
}

void TplxMeasureField::ClearRanks() {
  // SetDisplayAs takes empty base ranks as the sign that ranks have to be made again.
  FBaseRanks.clear();
  FSecondRanks.clear();
}

void TplxMeasureField::ClearCellHighlights() {
  FCellHighlights.clear();
  FPercentiles.clear();
  FPercentilesCount = 0;
}

// Also closes the final tables, so median cells that are still alive get their value here. Both
// halves of the preparation have to run again afterwards.
void TplxMeasureField::ClearMeasurePropArray() {
  ClearFinalTables();
  FVarianceExistsArray.clear();
  FMeasurePropInLevelsListArray.clear();
}

// Afterwards GetTotalPositionByLevel finds no entry and answers with the measure's default.
void TplxMeasureField::ClearTotalPositionArray() {
  FTotalPositionsInLevelsListBase.clear();
  FTotalPositionsInLevelsListSecond.clear();
}

// ---------------------------------------------------------------- layout document

void TplxMeasureField::SaveToXML(TplxXMLItem& AItem) const {
  TplxCommonFieldOfRegion::SaveToXML(AItem);
  auto nameOf = [](const TplxSliceField* AField) {
    // A field that is not set is saved as an empty name, which LoadFromXML reads back as no field.
    return AField != nullptr ? AField->FieldName() : std::string();
  };
  AItem.SetProp("field_name", nameOf(FSliceField));
  AItem.SetProp("field2_name", nameOf(FSliceFieldDistinct));
  AItem.SetProp("fieldadv_name", nameOf(FSliceFieldExtra));
  AItem.SetProp("AgrFunc", EnumToName(FAgrFunc));
  AItem.SetBoolProp("Visible", FVisible);
  AItem.SetProp("DisplayAs", EnumToName(FDisplayAs));
  AItem.SetProp("ScriptFunction", FScriptFunction);
  AItem.SetIntProp("ScriptOrder", FScriptOrder);
  AItem.SetProp("FilterScriptFunction", FFilterScriptFunction);
  AItem.SetProp("ScriptFunctionForTotals", FScriptFunctionForTotals);
  AItem.SetIntProp("ScriptOrderForTotals", FScriptOrderForTotals);
  AItem.SetBoolProp("CalcAllCells", FCalcAllCells);
  AItem.SetBoolProp("CalcAllCellsForTotals", FCalcAllCellsForTotals);
  AItem.SetBoolProp("Distinct", FDistinct);
  AItem.SetBoolProp("ChangeNullToZero", FChangeNullToZero);
  AItem.SetProp("DefaultTotalPosition", EnumToName(FDefaultTotalPosition));
  AItem.SetBoolProp("UseDifferentAggForTotals", FUseDifferentAggForTotals);
  AItem.SetProp("AgrFuncForTotals", EnumToName(FAgrFuncForTotals));
  AItem.SetBoolProp("CalcTotalsOnTotals", FCalcTotalsOnTotals);
  AItem.SetBoolProp("UseXAxisTotalsAsBase", FUseXAxisTotalsAsBase);
  AItem.SetProp("ConflictResolve", EnumToName(FConflictResolve));
  FHighlights->SaveToXML(*AItem.Add());
}

// Reads a saved layout back into this measure. The slice has to know its fields already, because a
// name it cannot find leaves the measure without that field.
void TplxMeasureField::LoadFromXML(const TplxXMLItem& AItem) {
  TplxCommonFieldOfRegion::LoadFromXML(AItem);
  const TplxSlice* slice = Slice();
  auto fieldNamed = [slice](const std::string& AName) -> TplxSliceField* {
    return slice != nullptr && !AName.empty() ? slice->SliceFieldByName(AName) : nullptr;
  };
  FSliceField = fieldNamed(AItem.Prop("field_name"));
  // A missing attribute and an empty one differ: without the attribute the main field is taken,
  // while an empty name means no field. FSliceField therefore has to be read first.
  FSliceFieldDistinct =
      AItem.PropExists("field2_name") ? fieldNamed(AItem.Prop("field2_name")) : FSliceField;
  FSliceFieldExtra =
      AItem.PropExists("fieldadv_name") ? fieldNamed(AItem.Prop("fieldadv_name")) : FSliceField;
  // Most settings go through their setters, so that the usual change reports are made. An
  // enumeration name that is missing or unknown leaves the current value as it is.
  SetAgrFunc(EnumProp(AItem, "AgrFunc", FAgrFunc));
  SetCalcAllCells(AItem.BoolProp("CalcAllCells"));
  SetDistinct(AItem.BoolProp("Distinct"));
  SetVisible(AItem.BoolProp("Visible"));
  FChangeNullToZero = AItem.BoolProp("ChangeNullToZero");
  SetDisplayAs(EnumProp(AItem, "DisplayAs", FDisplayAs));
  SetScriptFunction(AItem.Prop("ScriptFunction"));
  SetScriptOrder(AItem.IntProp("ScriptOrder"));
  SetFilterScriptFunction(AItem.Prop("FilterScriptFunction"));
  SetDefaultTotalPosition(EnumProp(AItem, "DefaultTotalPosition", FDefaultTotalPosition));
  SetUseDifferentAggForTotals(AItem.BoolProp("UseDifferentAggForTotals"));
  SetAgrFuncForTotals(EnumProp(AItem, "AgrFuncForTotals", FAgrFuncForTotals));
  SetCalcAllCellsForTotals(AItem.BoolProp("CalcAllCellsForTotals"));
  SetScriptFunctionForTotals(AItem.Prop("ScriptFunctionForTotals"));
  SetScriptOrderForTotals(AItem.IntProp("ScriptOrderForTotals"));
  SetCalcTotalsOnTotals(AItem.BoolProp("CalcTotalsOnTotals"));
  SetUseXAxisTotalsAsBase(AItem.BoolProp("UseXAxisTotalsAsBase"));
  SetConflictResolve(EnumProp(AItem, "ConflictResolve", FConflictResolve));
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem* child = AItem.Items(i);
    // Children are recognized by name, so their order does not matter and others are passed over.
    if (child->Name() == "HIGHLIGHTS") FHighlights->LoadFromXML(*child);
  }
}

// ---------------------------------------------------------------- TplxMeasureFields

std::int16_t TplxMeasureFields::VisibleCount() const {
  std::int16_t n = 0;
  for (std::int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Visible()) ++n;
  return n;
}
