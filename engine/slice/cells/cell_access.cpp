// Cell access of a slice: the data cells by visible column and row, and
// header values by matrix address.

#include <algorithm>
#include <memory>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/cells/cell_address.h"
#include "engine/slice/measures/aggregates.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace {

// The node at ADimLevel above node AIndex of ALevel; -1 when the address is
// outside the tree.
std::int32_t AncestorInLevel(const TplxAxisContainer& AAxis, std::int16_t ALevel,
                             std::int32_t AIndex, std::int16_t ADimLevel) {
  // No tree is built while the axis has no cells.
  if (AAxis.CellsCount() == 0 || ALevel >= AAxis.GetLevelCount() || ADimLevel < -1) return -1;
  // Each step replaces the index by that of the parent one level up. From level 2 to level 0 it
  // reads the nodes of levels 2 and 1 and ends with an index in level 0; a target of -1 goes one
  // step further, to the level above level 0.
  for (std::int16_t l = ALevel; l > ADimLevel; --l) {
    const _plxAxisTreeLevel& level = AAxis.AxisTree(l);
    // Tested on each level before the node is read, since the address comes from the caller and
    // the subscript must stay within the level.
    if (AIndex < 0 || AIndex >= level.Count) return -1;
    AIndex = level.Nodes[static_cast<std::size_t>(AIndex)].IndParent;
  }
  // The loop checks only the levels it reads from, and none at all when both levels are equal, so
  // the index in the target level needs its own test.
  if (AIndex < 0 || AIndex >= AAxis.AxisTree(ADimLevel).Count) return -1;
  return AIndex;
}

plat::Variant DimValue(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
                       std::int16_t ADimLevel) {
  // A node has no single value on a level deeper than its own. Without this test the walk would
  // take no step and AIndex would be read as an index into the deeper level, giving the value of
  // an unrelated node.
  if (ALevel < ADimLevel) return {};
  const std::int32_t node = AncestorInLevel(AAxis, ALevel, AIndex, ADimLevel);
  return node >= 0 ? AAxis.GetValueLI(ADimLevel, node) : plat::Variant();
}

std::string DimCaption(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex,
                       std::int16_t ADimLevel) {
  // Same guard as in DimValue, with an empty string for an address that has no node; a caller
  // cannot tell that from a node whose caption is empty.
  if (ALevel < ADimLevel) return {};
  const std::int32_t node = AncestorInLevel(AAxis, ALevel, AIndex, ADimLevel);
  return node >= 0 ? AAxis.GetDisplayValueLI(ADimLevel, node) : std::string();
}

}  // namespace

// The four header getters differ only in the axis they read and in returning the value or its
// display text; the checks on the address are in the helpers above.
plat::Variant TplxSlice::GetXAxisDimValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimValue(*FXAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

plat::Variant TplxSlice::GetYAxisDimValueLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimValue(*FYAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

std::string TplxSlice::GetXAxisDimCaptionLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimCaption(*FXAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

std::string TplxSlice::GetYAxisDimCaptionLI(std::int16_t ALevel, std::int32_t AIndexInLevel,
                                            std::int16_t ADimLevelIndex) const {
  return DimCaption(*FYAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex);
}

// ---------------------------------------------------------------- by visible position

namespace {

// The axis cell of a visible entry with its level and index in the level;
// false outside the list or the axis's cells.
bool EntryCell(const TplxAxisContainer& AAxis, std::int32_t AVisIndex, std::int16_t& ALevel,
               std::int32_t& AIndexInLevel) {
  // The visible list maps a column or row to a cell number of the axis, which is then split into a
  // level and an index in that level. The outputs are not touched when the entry has no cell.
  const std::int32_t cell = AAxis.VisibleAxisNodes()->GetIndex(AVisIndex);
  if (cell < 0 || cell >= AAxis.CellsCount()) return false;
  ALevel = AAxis.LevelOf(cell);
  AIndexInLevel = AAxis.IndexInLevel(cell);
  return true;
}

// Aggregates a selection can fold in one plain pass, without the tables of a
// measure (unique values, value lists), weights or scripts.
constexpr TplxSetAgrFunc cSelectionFuncs{af_Sum, af_Count, af_Avg,        af_Mul,
                                         af_Min, af_Max,   af_FirstValue, af_LastValue};

}  // namespace

// Finds the axis nodes that cross at a visible column and row and hands them out in base and
// second order, as the measures container addresses its cells.
bool TplxSlice::ColRowToDataCellPos(std::int32_t ACol, std::int32_t ARow, std::int16_t& ABaseLevel,
                                    std::int16_t& ASecondLevel, std::int32_t& AIndexInBaseLevel,
                                    std::int32_t& AIndexInSecondLevel) const {
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  if (c.IsCleared()) return false;
  // Collected in locals first, so this overload writes its outputs only when both the column and
  // the row are found.
  std::int16_t xLevel = -1;
  std::int16_t yLevel = -1;
  std::int32_t xIndex = 0;
  std::int32_t yIndex = 0;
  if (!EntryCell(*FXAxisContainer, ACol, xLevel, xIndex) ||
      !EntryCell(*FYAxisContainer, ARow, yLevel, yIndex))
    return false;
  // With Y as the base axis, a column at level 1, index 4 and a row at level 0, index 2 give base
  // level 0 and base index 2, second level 1 and second index 4.
  const bool baseIsX = c.BaseAxisIsX();
  ABaseLevel = baseIsX ? xLevel : yLevel;
  ASecondLevel = baseIsX ? yLevel : xLevel;
  AIndexInBaseLevel = baseIsX ? xIndex : yIndex;
  AIndexInSecondLevel = baseIsX ? yIndex : xIndex;
  return true;
}

bool TplxSlice::ColRowToDataCellPos(std::int32_t ACol, std::int32_t ARow, std::int16_t& ABaseLevel,
                                    std::int16_t& ASecondLevel, std::int32_t& AIndexInBaseLevel,
                                    std::int32_t& AIndexInSecondLevel, std::int16_t& AMeasureIndex,
                                    std::int16_t& ABaseAdditionalTotalIndex,
                                    std::int16_t& ASecondAdditionalTotalIndex) const {
  // While the measures are on the page this overload finds no cell, although the shorter one still
  // does: measure values are then empty but detail records can be read. It can also fail after the
  // first four outputs are written, so they count only when it returns true.
  const TplxMeasuresContainer& c = *FMeasuresContainer;
  if (c.Container() == FPageContainer.get() ||
      !ColRowToDataCellPos(ACol, ARow, ABaseLevel, ASecondLevel, AIndexInBaseLevel,
                           AIndexInSecondLevel))
    return false;
  const TplxVisibleAxisNodes& xNodes = *FXAxisContainer->VisibleAxisNodes();
  const TplxVisibleAxisNodes& yNodes = *FYAxisContainer->VisibleAxisNodes();
  const std::int32_t xTotal = xNodes.GetAdditionalTotalIndex(ACol);
  const std::int32_t yTotal = yNodes.GetAdditionalTotalIndex(ARow);
  // The additional totals are read by column and row and need the same swap as the levels, or a
  // total of one axis would be applied to the other.
  const bool baseIsX = c.BaseAxisIsX();
  ABaseAdditionalTotalIndex = static_cast<std::int16_t>(baseIsX ? xTotal : yTotal);
  ASecondAdditionalTotalIndex = static_cast<std::int16_t>(baseIsX ? yTotal : xTotal);
  // A single measure is always index 0, whatever the entry says. From two on, the entry of the
  // axis that holds the measures level tells which one is meant.
  std::int32_t measure = 0;
  if (c.GetCount() >= 2) {
    if (c.Container() == FXAxisContainer.get())
      measure = xNodes.GetMeasureIndex(ACol);
    else if (c.Container() == FYAxisContainer.get())
      measure = yNodes.GetMeasureIndex(ARow);
  }
  // Also turns away a slice without measures: the index is then 0 and the count 0.
  if (measure < 0 || measure >= c.GetCount()) return false;
  AMeasureIndex = static_cast<std::int16_t>(measure);
  return true;
}

plat::Variant TplxSlice::GetMeasureValue(std::int32_t ACol, std::int32_t ARow) const {
  TplxCellAddress p;
  // The whole address is resolved in one call, and an empty Variant stands for a position without
  // a data cell, so callers may pass a column or row outside the visible lists.
  if (!ColRowToDataCellPos(ACol, ARow, p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel,
                           p.IndexInSecondLevel, p.MeasureIndex, p.BaseAdditionalTotal,
                           p.SecondAdditionalTotal))
    return {};
  return GetMeasureValueBS(p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel, p.IndexInSecondLevel,
                           p.MeasureIndex, p.BaseAdditionalTotal, p.SecondAdditionalTotal);
}

std::string TplxSlice::GetMeasureValueCaption(std::int32_t ACol, std::int32_t ARow) const {
  TplxCellAddress p;
  // Resolves the address exactly as GetMeasureValue does, so value and caption of one position
  // come from the same cell.
  if (!ColRowToDataCellPos(ACol, ARow, p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel,
                           p.IndexInSecondLevel, p.MeasureIndex, p.BaseAdditionalTotal,
                           p.SecondAdditionalTotal))
    return {};
  return GetMeasureValueCaptionBS(p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel,
                                  p.IndexInSecondLevel, p.MeasureIndex, p.BaseAdditionalTotal,
                                  p.SecondAdditionalTotal);
}

// Folds the visible values of a rectangle with one aggregate. It works on the finished cell
// values, not on the records, so an average here is the average of the cells, and total cells
// inside the rectangle are folded like the others.
plat::Variant TplxSlice::CalcFuncForSelectedArea(TplxAgrFunc ASelAgrFunc,
                                                 const TplxGridSelection& ASelectedArea) const {
  if (!cSelectionFuncs.Contains(ASelAgrFunc)) return {};
  // The enumeration value is the index into the map, so the order of the map has to follow
  // TplxAgrFunc.
  const TplxMeasureProcessor& processor =
      *cplMeasureProcessorMap[false][static_cast<std::size_t>(ASelAgrFunc)];
  // The running total is given back to the same processor that made it, on every way out,
  // including an exception from reading a cell.
  auto release = [&processor](PplxMeasureValue ACell) { processor.DestroyMeasure(ACell); };
  const std::unique_ptr<_plxMeasureValue, decltype(release)> total(
      processor.NewMeasureValue(nullptr), release);
  // Only the data cells there are: a rectangle reaching past the visible
  // lists is cut to them.
  const TplxDataRect& r = ASelectedArea.Rect;
  // With 4 columns, a selection from -3 to 10 becomes 0 to 3. With no columns the right edge is
  // -1, the loops do not run and the result is that of a fresh, unfed total.
  const std::int32_t left = std::max(r.Left, 0);
  const std::int32_t right = std::min(r.Right, ColCount() - 1);
  const std::int32_t top = std::max(r.Top, 0);
  const std::int32_t bottom = std::min(r.Bottom, RowCount() - 1);
  // Goes down each column before the next one. The order matters to af_FirstValue and
  // af_LastValue, so swapping the loops could change their results.
  for (std::int32_t col = left; col <= right; ++col)
    for (std::int32_t row = top; row <= bottom; ++row)
      processor.Func(total.get(), GetMeasureValue(col, row), 2, -1, nullptr);
  return processor.GetItem(total.get());
}

std::int32_t TplxSlice::GetDetailRecordsCount(std::int32_t ACol, std::int32_t ARow) const {
  TplxCellAddress p;
  // Uses the overload without a measure: detail records are asked for by the two axis nodes alone,
  // so the count is also available while the measures are on the page.
  if (!ColRowToDataCellPos(ACol, ARow, p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel,
                           p.IndexInSecondLevel))
    return 0;
  return FMeasuresContainer->GetDetailRecordsCount(p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel,
                                                   p.IndexInSecondLevel);
}

std::int32_t TplxSlice::GetDetailRecords(std::int32_t ACol, std::int32_t ARow,
                                         std::int32_t ARecIndex) const {
  TplxCellAddress p;
  // No data cell gives -1 here, as 0 could be taken for a record; GetDetailRecordsCount answers 0
  // for the same position, so a loop up to the count does not run.
  if (!ColRowToDataCellPos(ACol, ARow, p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel,
                           p.IndexInSecondLevel))
    return -1;
  return FMeasuresContainer->GetDetailRecords(p.BaseLevel, p.SecondLevel, p.IndexInBaseLevel,
                                              p.IndexInSecondLevel, ARecIndex);
}
