// The grid's picture of a slice: both header walks laid out into their
// blocks, with the level captions and the sizes the slice keeps.

#include "views/grid/pivot_grid.h"

#include <algorithm>

#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/header_walk.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"

namespace views::grid {

// ---------------------------------------------------------------- header block

const HeaderCell* HeaderBlock::CellAt(std::int32_t ALevel, std::int32_t APosition) const {
  // Bounds are tested before the index is formed, because Build leaves both counts at 0 for an
  // empty axis and FCover then has no slots to read.
  if (ALevel < 0 || ALevel >= FLevels || APosition < 0 || APosition >= FPositions) return nullptr;
  // Slots lie row by row, one run of FPositions entries for each level. With 5 positions, level 1
  // and position 2 give slot 1 * 5 + 2 = 7. The widening comes before the multiplication so that a
  // large block cannot overflow 32 bits.
  const std::int32_t i = FCover[static_cast<std::size_t>(ALevel) * FPositions + APosition];
  return i < 0 ? nullptr : &FCells[static_cast<std::size_t>(i)];
}

// Lets a renderer emit a spanning cell once. A cell at position 2 with PositionSpan 3 is returned
// for position 2 on its own level, while positions 3 and 4, which it also covers, give null.
const HeaderCell* HeaderBlock::CellStartingAt(std::int32_t ALevel, std::int32_t APosition) const {
  const HeaderCell* cell = CellAt(ALevel, APosition);
  return cell != nullptr && cell->Level == ALevel && cell->Position == APosition ? cell : nullptr;
}

bool HeaderBlock::IsMeasuresLevel(std::int32_t ALevel) const {
  return ALevel >= 0 && ALevel < FLevels && FMeasuresLevels[static_cast<std::size_t>(ALevel)];
}

std::int32_t HeaderBlock::LevelSize(std::int32_t ALevel) const {
  return ALevel >= 0 && ALevel < FLevels ? FLevelSizes[static_cast<std::size_t>(ALevel)] : 0;
}

std::int32_t HeaderBlock::PositionSize(std::int32_t APosition) const {
  return APosition >= 0 && APosition < FPositions
             ? FPositionSizes[static_cast<std::size_t>(APosition)]
             : 0;
}

// Works in two passes: the whole rectangle is tested before any slot is written, so a rejected
// cell leaves no partial trace in FCover. FCover must already have its final size, since the slots
// are indexed directly.
void HeaderBlock::Place(const HeaderCell& ACell) {
  // The walk tiles its block; a cell that would overlap one already placed
  // (or lies outside) is left out rather than drawn over it.
  for (std::int32_t l = ACell.Level; l < ACell.Level + ACell.LevelSpan; ++l)
    for (std::int32_t p = ACell.Position; p < ACell.Position + ACell.PositionSpan; ++p)
      if (FCover[static_cast<std::size_t>(l) * FPositions + p] >= 0) return;
  const auto index = static_cast<std::int32_t>(FCells.size());
  FCells.push_back(ACell);
  for (std::int32_t l = ACell.Level; l < ACell.Level + ACell.LevelSpan; ++l)
    for (std::int32_t p = ACell.Position; p < ACell.Position + ACell.PositionSpan; ++p)
      FCover[static_cast<std::size_t>(l) * FPositions + p] = index;
}

// Example with measures on level 2, and a total from level 0 with LevelSpan 3 whose two measures
// stand at positions 4 and 5. Both cells shrink to level 2 with LevelSpan 1. The label taken from
// the first covers levels 0 and 1 at position 4, and the second label is merged into it, giving
// PositionSpan 2.
void HeaderBlock::LabelTotalsOverMeasures(const TplxAxisContainer& AAxis,
                                          std::vector<HeaderCell>& ACells) {
  if (AAxis.AxisType() != at_Standard) return;
  std::int32_t measures = -1;
  for (std::int16_t l = 0; l < AAxis.RealLevelCount(); ++l)
    if (AAxis.GetLevelInfo(l).IsMeasure) measures = l;
  // Covers two cases: -1 means the axis has no measures level, and 0 means the measures are on
  // top, with no level above them to hold a label.
  if (measures <= 0) return;
  std::vector<HeaderCell> labels;
  for (HeaderCell& cell : ACells) {
    // Only totals that straddle the measures level are split: they start above it and reach at
    // least into it. A total that ends above the measures, or starts on their level, keeps its
    // rectangle.
    if (cell.MeasureIndex < 0 || !cell.IsTotal() || cell.Level >= measures ||
        cell.Level + cell.LevelSpan <= measures || cell.PositionSpan <= 0)
      continue;
    HeaderCell label = cell;
    label.LevelSpan = measures - cell.Level;
    // The caption is looked up with the cell's original level, so this has to come before the cell
    // is moved down to the measures level.
    label.Text = AAxis.GetDimCaption(static_cast<std::int16_t>(cell.Level), cell.Position);
    // Without the measure flags and index the label no longer counts as a measure caption, while
    // its total flags stay, so IsTotal still holds for it.
    label.Properties.Exclude(pca_MeasureCell);
    label.Properties.Exclude(pca_TreeMeasureCell);
    label.MeasureIndex = -1;
    // The span shrinks by as much as the start moves down, so the cell's lower edge stays where
    // the walk put it.
    cell.LevelSpan -= label.LevelSpan;
    cell.Level = measures;
    // One label over the measures of one total.
    HeaderCell* last = labels.empty() ? nullptr : &labels.back();
    // Only the latest label is compared, so merging relies on the walk giving a total's measures
    // one after another at adjoining positions. The node and total indexes keep neighbouring but
    // different totals apart.
    if (last != nullptr && last->Level == label.Level && last->LevelSpan == label.LevelSpan &&
        last->NodeLevel == label.NodeLevel && last->NodeIndex == label.NodeIndex &&
        last->TotalIndex == label.TotalIndex &&
        last->Position + last->PositionSpan == label.Position)
      last->PositionSpan += label.PositionSpan;
    else
      labels.push_back(std::move(label));
  }
  // Added after the loop because growing ACells inside it would invalidate the reference being
  // iterated. The labels therefore follow all walked cells instead of standing in position order.
  ACells.insert(ACells.end(), labels.begin(), labels.end());
}

void HeaderBlock::Build(TplxAxisContainer& AAxis) {
  *this = HeaderBlock{};
  FPositions = AAxis.GetVisibleNodeCount();
  std::vector<HeaderCell> walked;
  AAxis.TraverseAxis(0, static_cast<std::int16_t>(AAxis.RealLevelCount() - 1), 0,
                     [&walked](TplxAxisContainer*, const TplxSliceDrawHeader& ARec) {
                       HeaderCell cell;
                       cell.Level = ARec.TreeRect.Level;
                       cell.LevelSpan = ARec.TreeRect.SizeLevel;
                       cell.Position = ARec.TreeRect.Cell;
                       cell.PositionSpan = ARec.TreeRect.SizeCell;
                       cell.Text = ARec.Text;
                       cell.Alignment = ARec.Alignment;
                       cell.Properties = ARec.CellProperties;
                       cell.MeasureIndex = ARec.MeasureIndex;
                       cell.TotalIndex = ARec.TotalIndex;
                       cell.NodeLevel = ARec.NodeLevel;
                       cell.NodeIndex = ARec.NodeIndex;
                       walked.push_back(std::move(cell));
                       // A long walk is a run of the call's steps.
                       if (walked.size() % 4096 == 0) plat::CheckCancelled();
                       return false;
                     });
  // The cells are gathered first and placed later because FCover can only be sized once the
  // deepest level reached by any of them is known.
  for (HeaderCell& cell : walked) {
    // Clipped to the positions of the visible list.
    cell.PositionSpan = std::min(cell.PositionSpan, FPositions - cell.Position);
    if (cell.Level < 0 || cell.LevelSpan <= 0 || cell.Position < 0 || cell.PositionSpan <= 0)
      continue;
    FLevels = std::max(FLevels, cell.Level + cell.LevelSpan);
  }
  // Runs after the clipping, so merged labels add up clipped spans, and before the memory count,
  // so the labels are charged too.
  LabelTotalsOverMeasures(AAxis, walked);
  // An axis without a position keeps its levels, so its captions still
  // stand in the corner.
  if (FPositions == 0) FLevels = std::max<std::int32_t>(FLevels, AAxis.RealLevelCount());
  // Charged before FCover and FCells are allocated. As an example, 3 levels by 1000 positions add
  // 3000 cover entries of 4 bytes, 12000 bytes, to the cells and their texts.
  std::uint64_t bytes = walked.size() * sizeof(HeaderCell) +
                        static_cast<std::uint64_t>(FLevels) * FPositions * sizeof(std::int32_t);
  for (const HeaderCell& cell : walked) bytes += cell.Text.size();
  plat::TakeCallMemory(bytes);
  // Place reads -1 as a free slot, so the whole cover has to be reset before the first cell goes
  // in.
  FCover.assign(static_cast<std::size_t>(FLevels) * FPositions, -1);
  // Cells skipped when the levels were counted are still in the list, hence the same test again.
  // Walked cells come before labels, so where two would overlap the walked one stays.
  for (const HeaderCell& cell : walked)
    if (cell.Level >= 0 && cell.LevelSpan > 0 && cell.Position >= 0 && cell.PositionSpan > 0)
      Place(cell);

  for (std::int32_t l = 0; l < FLevels; ++l) {
    const TplxAxisLevelInfo info = AAxis.GetLevelInfo(static_cast<std::int16_t>(l));
    std::string caption;
    if (info.IsMeasure)
      caption = AAxis.Slice()->MeasuresContainer()->GetCaption();
    else if (info.RegionField != nullptr)
      caption = info.RegionField->Caption();
    // Pushed even when empty, so that the three per-level lists keep one entry for each level and
    // share its index.
    FLevelCaptions.push_back(std::move(caption));
    FMeasuresLevels.push_back(info.IsMeasure);
    FLevelSizes.push_back(AAxis.GetLevelSize(static_cast<std::int16_t>(l)));
  }
  FPositionSizes.reserve(static_cast<std::size_t>(FPositions));
  for (std::int32_t p = 0; p < FPositions; ++p) FPositionSizes.push_back(AAxis.GetCellSize(p));
}

// ---------------------------------------------------------------- grid

void CheckCellLimit(TplxSlice& ASlice, const CellLimit& ALimit) {
  if (ALimit.MaxCells == 0) return;
  // Negative counts are raised to 0 before the conversion, as -1 would turn into a huge unsigned
  // number. The product is taken in 64 bits: 100000 columns by 50000 rows make 5000000000 cells,
  // which 32 bits cannot hold.
  const auto columns =
      static_cast<std::uint64_t>(std::max(0, ASlice.XAxisContainer()->GetVisibleNodeCount()));
  const auto rows =
      static_cast<std::uint64_t>(std::max(0, ASlice.YAxisContainer()->GetVisibleNodeCount()));
  // A slice exactly at the limit passes, and so does one with an empty axis, whose product is 0.
  if (columns * rows <= ALimit.MaxCells) return;
  throw plat::Error("The slice has " + std::to_string(columns * rows) + " data cells (" +
                    std::to_string(rows) + " rows by " + std::to_string(columns) +
                    " columns), more than the limit " + ALimit.Setting + " of " +
                    std::to_string(ALimit.MaxCells));
}

PivotGrid::PivotGrid(TplxSlice& ASlice, CellLimit ALimit)
    : FSlice(ASlice), FLimit(std::move(ALimit)) {
  Build();
}

void PivotGrid::Build() {
  // Comes first so that a slice past the limit throws while the headers of the previous picture
  // are still untouched.
  CheckCellLimit(FSlice, FLimit);
  FColumnHeader.Build(*FSlice.XAxisContainer());
  FRowHeader.Build(*FSlice.YAxisContainer());
  // Build may run again on the same grid. The header blocks reset themselves, but this list would
  // otherwise collect its captions twice.
  FMeasureCaptions.clear();
  const TplxMeasuresContainer& measures = *FSlice.MeasuresContainer();
  for (std::int16_t i = 0; i < measures.GetCount(); ++i)
    if (measures.GetMeasure(i)->Visible())
      FMeasureCaptions.push_back(measures.GetMeasure(i)->Caption());
  FHasData = !measures.IsCleared() && measures.InAxis() && measures.GetVisibleCount() > 0;
  const TplxFilterManager* filters = FSlice.FilterManager();
  // A slice without a filter manager counts as letting its records pass.
  FRecordsPass = filters == nullptr || filters->GoodRecCount() > 0;
}

std::int32_t PivotGrid::HeaderRows() const {
  return std::max(FColumnHeader.Levels(), FRowHeader.Levels() > 0 ? 1 : 0);
}

std::int32_t PivotGrid::HeaderCols() const {
  return std::max(FRowHeader.Levels(), FColumnHeader.Levels() > 0 ? 1 : 0);
}

std::string PivotGrid::CornerCaption(std::int32_t ARow, std::int32_t ACol) const {
  if (ARow < 0 || ARow >= HeaderRows() || ACol < 0 || ACol >= HeaderCols()) return {};
  // With row header levels present, HeaderCols equals their number, so ACol is a valid index here.
  // For 2 column levels and 3 row levels, corner row 1 shows the three row captions and row 0
  // shows the caption of column level 0 in column 2 only.
  if (ARow == HeaderRows() - 1 && FRowHeader.Levels() > 0)
    return FRowHeader.LevelCaptions()[static_cast<std::size_t>(ACol)];
  return ACol == HeaderCols() - 1 && ARow < FColumnHeader.Levels()
             ? FColumnHeader.LevelCaptions()[static_cast<std::size_t>(ARow)]
             : std::string();
}

std::int32_t PivotGrid::HeaderRowHeight(std::int32_t ARow) const {
  if (ARow >= 0 && ARow < FColumnHeader.Levels()) return FColumnHeader.LevelSize(ARow);
  return ARow >= 0 && ARow < HeaderRows() ? FSlice.DefaultRowHeight() : 0;
}

std::int32_t PivotGrid::HeaderColWidth(std::int32_t ACol) const {
  if (ACol >= 0 && ACol < FRowHeader.Levels()) return FRowHeader.LevelSize(ACol);
  return ACol >= 0 && ACol < HeaderCols() ? FSlice.DefaultColWidth() : 0;
}

TplxMeasureCell PivotGrid::DataCell(std::int32_t ACol, std::int32_t ARow) const {
  return FSlice.GetMeasureCell(ACol, ARow);
}

TplxDisplayAs PivotGrid::DisplayAsOf(const TplxMeasureCell& ACell) const {
  const TplxMeasuresContainer& measures = *FSlice.MeasuresContainer();
  // A cell whose index names no measure is treated as a plain value, which also keeps GetMeasure
  // within range.
  if (ACell.MeasureIndex < 0 || ACell.MeasureIndex >= measures.GetCount()) return da_Value;
  const TplxDisplayAs mode = measures.GetMeasure(ACell.MeasureIndex)->DisplayAs();
  if (mode == da_Value) return mode;
  // Either axis is enough: one additional total, on the column or on the row, overrides the
  // measure's mode.
  if (FSlice.XAxisContainer()->VisibleAxisNodes()->GetAdditionalTotalIndex(ACell.Col) >= 0 ||
      FSlice.YAxisContainer()->VisibleAxisNodes()->GetAdditionalTotalIndex(ACell.Row) >= 0)
    return da_Value;
  return mode;
}

std::vector<TplxGraphicHighlight*> PivotGrid::Highlights(const TplxMeasureCell& ACell,
                                                         TplxCustomThemeStyle& AStyle,
                                                         bool& AHideText) const {
  // Set before the early returns, so a caller never reads a stale flag. On those returns AStyle is
  // left as it was passed in.
  AHideText = false;
  const TplxMeasuresContainer& measures = *FSlice.MeasuresContainer();
  if (ACell.MeasureIndex < 0 || ACell.MeasureIndex >= measures.GetCount()) return {};
  TplxCustomHighlights* rules = measures.GetMeasure(ACell.MeasureIndex)->Highlights();
  if (rules == nullptr || rules->Count() == 0) return {};
  std::vector<TplxGraphicHighlight*> drawing = plxApplyHighlights(*rules, ACell, AStyle);
  // One hiding rule among those that draw is enough. Rules that are not in the returned list have
  // no say in whether the text is hidden.
  for (const TplxGraphicHighlight* rule : drawing) AHideText = AHideText || rule->HideValue();
  return drawing;
}

}  // namespace views::grid
