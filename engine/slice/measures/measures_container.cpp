/*
 * Keeps a slice's measures, moves the measures level between the page and the two axes, and finds
 * the value record of a cell. Edits of the level follow one pattern: open a slice bracket, change
 * the state, tell the axis concerned, then close the bracket with the kinds of change gathered on
 * the way. A cell lookup takes two steps: the matrix turns the address into a position, and the
 * measure's own tables give the record at it. FIsCleared and FSaveCountMeasures tie the two
 * together, so lookups trust the count saved with the matrix and not the length of the list.
 */
#include "engine/slice/measures/measures_container.h"

#include "engine/cube/base/index.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/error.h"

// The slice must have its page container before it builds this object, because the pointer is read
// here and becomes the level's first home.
TplxMeasuresContainer::TplxMeasuresContainer(TplxSlice* ASlice, TplxRegionOfField ARegion)
    : TplxSliceContainer(ASlice, ARegion),
      FContainer(ASlice->PageContainer()),
      FMeasureFields(std::make_unique<TplxMeasureFields>(this)),
      FCaption(plxResources().GetAnsi("sMeasures")),
      FMatrix(ASlice) {}

TplxMeasuresContainer::~TplxMeasuresContainer() {
  // Clearing reaches the records through the measures, so it needs the list alive. The explicit
  // reset then frees the measures while FMatrix still exists; left to member destruction, FMatrix,
  // declared later, would go first.
  Clear();
  FMeasureFields.reset();
}

TplxAxisContainer* TplxMeasuresContainer::AxisOf(TplxFieldsContainer* AContainer) const {
  // The cast gives null for a null pointer as well as for a container that is no axis, and the
  // methods below read null as "not on an axis".
  return dynamic_cast<TplxAxisContainer*>(AContainer);
}

bool TplxMeasuresContainer::InAxis() const {
  return AxisOf(FContainer) != nullptr;
}

TplxRegionOfField TplxMeasuresContainer::AlignmentRegion() const {
  return FContainer != nullptr ? FContainer->Region() : rf_None;
}

// ---------------------------------------------------------------- measures

std::int16_t TplxMeasuresContainer::GetVisibleCount() const {
  return FMeasureFields->VisibleCount();
}

TplxMeasureField* TplxMeasuresContainer::GetVisibleMeasures(std::int32_t AVisIndex) const {
  // The index is counted down on visible measures only, since && skips the decrement for a hidden
  // one. With visible, hidden, visible and index 1, measure 0 lowers it to 0, measure 1 is passed
  // over and measure 2 is returned.
  for (std::int16_t i = 0; i < GetCount(); ++i)
    if (GetMeasure(i)->Visible() && AVisIndex-- == 0) return GetMeasure(i);
  return nullptr;
}

std::int16_t TplxMeasuresContainer::AddMeasure(TplxSliceField* ASliceField,
                                               const std::string& AName,
                                               const std::string& ACaption, TplxAgrFunc AAgrFunc) {
  return AddMeasureInternal(std::make_unique<TplxMeasureField>(FMeasureFields.get(), AAgrFunc,
                                                               ASliceField, AName, ACaption, false),
                            true);
}

std::int16_t TplxMeasuresContainer::AddMeasure(TplxSliceField* ASliceField,
                                               TplxSliceField* ASliceFieldDistinct,
                                               TplxSliceField* ASliceFieldExtra,
                                               const std::string& AName,
                                               const std::string& ACaption, TplxAgrFunc AAgrFunc) {
  return AddMeasureInternal(std::make_unique<TplxMeasureField>(
                                FMeasureFields.get(), AAgrFunc, ASliceField, ASliceFieldDistinct,
                                ASliceFieldExtra, AName, ACaption, false),
                            true);
}

void TplxMeasuresContainer::SliceFieldDeleting(const TplxSliceField* ASliceField) {
  TplxSliceBracket bracket(FSlice);
  TplxChangesInSlice kinds;
  for (std::int16_t i = 0; i < GetCount(); ++i) {
    TplxMeasureField* measure = GetMeasure(i);
    bool lost = false;
    // The loop walks the addresses of the three members so that it can null them in place. It does
    // not stop at the first match, because one slice field may fill several roles: a measure added
    // without a distinct or extra field uses its main field for all three.
    for (TplxSliceField** field :
         {&measure->FSliceField, &measure->FSliceFieldDistinct, &measure->FSliceFieldExtra}) {
      if (*field != ASliceField) continue;
      *field = nullptr;
      lost = true;
    }
    if (lost) kinds.Include(chs_CapMeasures);
  }
  bracket.Close(kinds);
}

// ---------------------------------------------------------------- the measures level

void TplxMeasuresContainer::SetContainer(TplxFieldsContainer* AContainer) {
  // An inactive slice ignores the move altogether, so a caller cannot count on Container() being
  // AContainer afterwards.
  if (AContainer == nullptr || AContainer == FContainer || !FSlice->Active()) return;
  TplxSliceBracket bracket(FSlice);
  TplxFieldsContainer* old = FContainer;
  // Switched before either axis is told, so code run by MeasuresDeleted or MeasuresInserted
  // already sees the new container; the old one is kept in a local for its own notice.
  FContainer = AContainer;
  TplxChangesInSlice kinds{chs_Fact, chs_Page, chs_MeasuresFieldPosition};
  if (TplxAxisContainer* axis = AxisOf(old)) {
    axis->MeasuresDeleted();
    const bool x = axis->Region() == rf_CapXAx;
    // Assignment, not Include: it drops chs_Page, which holds only for a level leaving the page. X
    // to Y thus records both axes and no page, while Y to the page gets chs_Page back in the else
    // branch below.
    kinds = {chs_Fact, x ? chs_XAxis : chs_YAxis, x ? chs_NeedFillVisibleX : chs_NeedFillVisibleY,
             chs_MeasuresFieldPosition};
  }
  if (TplxAxisContainer* axis = AxisOf(AContainer)) {
    axis->MeasuresInserted();
    const bool x = axis->Region() == rf_CapXAx;
    kinds.Include(x ? chs_XAxis : chs_YAxis);
    kinds.Include(x ? chs_NeedFillVisibleX : chs_NeedFillVisibleY);
  } else {
    kinds.Include(chs_Page);
  }
  bracket.Close(kinds);
}

void TplxMeasuresContainer::SetPosition(std::int16_t APosition) {
  // -1 stands for after the last field; a lower position names no level.
  if (APosition < -1) plat::RaiseListIndexError(APosition);
  TplxAxisContainer* axis = AxisOf(FContainer);
  // Cut before the comparison, so a request past the end is no change when the level is already
  // last: with 3 fields and position 3, asking for 7 becomes 3 and returns. On the page the value
  // is stored uncut.
  if (axis != nullptr && APosition > axis->Fields()->Count()) APosition = axis->Fields()->Count();
  if (APosition == FPosition) return;
  TplxSliceBracket bracket(FSlice);
  const std::int16_t old = FPosition;
  FPosition = APosition;
  TplxChangesInSlice kinds{chs_Fact, chs_Page, chs_MeasuresFieldPosition};
  if (axis != nullptr) {
    // FPosition already holds the new place here, so the axis has to be given the old one.
    axis->MeasuresMoved(old);
    const bool x = axis->Region() == rf_CapXAx;
    kinds = {chs_Fact, x ? chs_XAxis : chs_YAxis, x ? chs_NeedFillVisibleX : chs_NeedFillVisibleY,
             chs_MeasuresFieldPosition};
  }
  bracket.Close(kinds);
}

void TplxMeasuresContainer::SetHeight(std::int16_t Value) {
  plxSetSliceSize(FSlice, FHeight, Value, FSlice->DefaultRowHeight(), {chs_XHeight});
}

void TplxMeasuresContainer::SetWidth(std::int16_t Value) {
  plxSetSliceSize(FSlice, FWidth, Value, FSlice->DefaultColWidth(), {chs_YWidth});
}

// ---------------------------------------------------------------- the cell matrix

void TplxMeasuresContainer::ClearCells(bool AKeepLeaves) {
  // AKeepLeaves has no effect on a container that is already cleared, as the matrix is not touched
  // then.
  if (FIsCleared) return;
  // ClearMeasure lowers FSaveCountMeasures on each call, so the start is taken from it once and
  // the loop runs down. Counting up against the live count would stop early: with 4 measures it
  // would clear 0 and 1 and leave 2 and 3.
  for (std::int16_t i = static_cast<std::int16_t>(FSaveCountMeasures - 1); i >= 0; --i)
    ClearMeasure(i);
  FMatrix.Clear(AKeepLeaves);
  // Set outright, because ClearMeasure returns without lowering the count for an index outside the
  // list.
  FSaveCountMeasures = 0;
  FIsCleared = true;
  FFinalized = false;
}

void TplxMeasuresContainer::ClearMeasure(std::int16_t AMeasureIndex) {
  if (AMeasureIndex < 0 || AMeasureIndex >= GetCount()) return;
  TplxMeasureField* measure = GetMeasure(AMeasureIndex);
  // The af_None processor destroys the records of every measure, whatever its aggregate, so
  // DestroyMeasure has to suit them all.
  const TplxMeasureProcessorClass base = cplMeasureProcessorMap[false][af_None];
  auto release = [base](TplxMeasureCellTable<PplxMeasureValue>& ATable) {
    // The tables hold plain pointers, so emptying them alone would leak the records; each is
    // destroyed first.
    for (auto& pair : ATable)
      for (auto& node : pair)
        for (auto& row : node)
          for (PplxMeasureValue cell : row) base->DestroyMeasure(cell);
    ATable.clear();
  };
  release(measure->FMeasureCells);
  // Each table here belongs to one base level and is nested by second level, additional total,
  // base node and position. That is as deep as the main table, so the same lambda serves both.
  for (auto& table : measure->FAdditionalTotalsMeasureCellsBase) release(table);
  for (auto& table : measure->FAdditionalTotalsMeasureCellsSecond) release(table);
  measure->FAdditionalTotalsMeasureCellsBase.clear();
  measure->FAdditionalTotalsMeasureCellsSecond.clear();
  measure->ClearRanks();
  measure->ClearCellHighlights();
  measure->ClearMeasurePropArray();
  measure->ClearTotalPositionArray();
  // The count follows the list: clearing measure 1 of 3 leaves 2, so lookups accept indices 0 and
  // 1, which fits once the measure has left the list too.
  if (FSaveCountMeasures > 0) --FSaveCountMeasures;
}

void TplxMeasuresContainer::ReCreateTotalPositions() {
  if (FIsCleared) return;
  // Bounded by both counts, since measures added after the calculation have no saved place and the
  // list may have become shorter.
  for (std::int16_t i = 0; i < FSaveCountMeasures && i < GetCount(); ++i)
    GetMeasure(i)->CreateTotalPositionArray();
}

// ---------------------------------------------------------------- cells

std::int32_t TplxMeasuresContainer::CellPosition(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                                 std::int32_t AIndexInBaseLevel,
                                                 std::int32_t AIndexInSecondLevel,
                                                 std::int16_t AMeasureIndex) const {
  // Checked first, so that the level pair is known to exist before it is used to look up the
  // measure's properties.
  if (!FMatrix.Contains(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel))
    return -1;
  // Decides how the row is numbered. If a sparse list holds second nodes 2, 5 and 9, node 5 has
  // position 1, but position 5 for a measure that creates all cells. A measure index out of range
  // gets the list's own numbering.
  const bool all = AMeasureIndex >= 0 && AMeasureIndex < FSaveCountMeasures &&
                   GetMeasure(AMeasureIndex)->PropInLevels(ABaseLevel, ASecondLevel).CreateAllCells;
  return FMatrix.Position(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, all);
}

PplxMeasureValue TplxMeasuresContainer::GetCells(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                                 std::int32_t AIndexInBaseLevel,
                                                 std::int32_t AIndexInSecondLevel,
                                                 std::int16_t AMeasureIndex) const {
  // Compared with the saved count, not GetCount(): a measure added since the calculation has no
  // tables to index, and after Clear the count is 0, so each lookup gives null.
  if (AMeasureIndex < 0 || AMeasureIndex >= FSaveCountMeasures) return nullptr;
  const std::int32_t p =
      CellPosition(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, AMeasureIndex);
  if (p < 0) return nullptr;
  // Levels start at -1, the total, hence the + 1. The last subscript is the position, not the
  // second node's index.
  return GetMeasure(AMeasureIndex)
      ->FMeasureCells[ToIndex(ABaseLevel + 1)][ToIndex(ASecondLevel + 1)]
                     [ToIndex(AIndexInBaseLevel)][ToIndex(p)];
}

PplxMeasureValue TplxMeasuresContainer::AdditionalTotalCell(
    bool ABase, std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t AAdditionalTotalIndex) const {
  const std::int16_t level = ABase ? ABaseLevel : ASecondLevel;
  const std::int16_t levels = ABase ? FMatrix.BaseLevels() : FMatrix.SecondLevels();
  const auto& totals = ABase ? FMatrix.BaseAdditionalTotals() : FMatrix.SecondAdditionalTotals();
  // The order matters: the level is tested before it indexes totals. With 3 levels, -1, 0 and 1
  // pass and 2, the deepest, is refused. The other axis's level is left to CellPosition.
  if (AMeasureIndex < 0 || AMeasureIndex >= FSaveCountMeasures || level < -1 ||
      level >= levels - 1 || AAdditionalTotalIndex < 0 ||
      ToIndex(AAdditionalTotalIndex) >= totals[ToIndex(level + 1)].size())
    return nullptr;
  const std::int32_t p =
      CellPosition(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, AMeasureIndex);
  if (p < 0) return nullptr;
  const TplxMeasureField* measure = GetMeasure(AMeasureIndex);
  const auto& tables = ABase ? measure->FAdditionalTotalsMeasureCellsBase
                             : measure->FAdditionalTotalsMeasureCellsSecond;
  // Additional totals share the main cell's position; the total's index comes between the level
  // pair and the base node.
  return tables[ToIndex(ABaseLevel + 1)][ToIndex(ASecondLevel + 1)][ToIndex(AAdditionalTotalIndex)]
               [ToIndex(AIndexInBaseLevel)][ToIndex(p)];
}

PplxMeasureValue TplxMeasuresContainer::GetBaseAdditionalTotalCells(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t AAdditionalTotalIndex) const {
  return AdditionalTotalCell(true, ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel,
                             AMeasureIndex, AAdditionalTotalIndex);
}

PplxMeasureValue TplxMeasuresContainer::GetSecondAdditionalTotalCells(
    std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
    std::int32_t AIndexInSecondLevel, std::int16_t AMeasureIndex,
    std::int16_t AAdditionalTotalIndex) const {
  return AdditionalTotalCell(false, ABaseLevel, ASecondLevel, AIndexInBaseLevel,
                             AIndexInSecondLevel, AMeasureIndex, AAdditionalTotalIndex);
}

// ---------------------------------------------------------------- the layout element

void TplxMeasuresContainer::SaveToXML(TplxXMLItem& AItem) const {
  TplxSliceContainer::SaveToXML(AItem);
  AItem.SetProp("caption", GetCaption());
  AItem.SetIntProp("CaptionWidth", GetCaptionWidth());
  const TplxAxisContainer* axis = AxisOf(FContainer);
  AItem.SetProp("Region", axis == nullptr ? "" : (axis->Region() == rf_CapXAx ? "X" : "Y"));
  AItem.SetIntProp("Position", FPosition);
  TplxXMLItem* fields = AItem.Add("fields");
  for (std::int16_t i = 0; i < GetCount(); ++i) GetMeasure(i)->SaveToXML(*fields->Add());
}

void TplxMeasuresContainer::LoadFromXML(const TplxXMLItem& AItem) {
  TplxSliceContainer::LoadFromXML(AItem);
  SetCaption(AItem.Prop("caption"));
  SetCaptionWidth(plxInt16Prop(AItem, "CaptionWidth"));
  // The first "fields" child only.
  if (const std::int32_t at = AItem.Find("fields"); at >= 0) {
    const TplxXMLItem& fields = *AItem.Items(at);
    for (std::int32_t k = 0; k < fields.Count(); ++k) {
      // Measures go straight into the list, after those already there and without a bracket. If
      // reading one raises an error, that measure is freed and the earlier ones stay.
      auto measure = std::make_unique<TplxMeasureField>(FMeasureFields.get());
      measure->LoadFromXML(*fields.Items(k));
      FMeasureFields->Add(std::move(measure));
    }
  }
  const std::string region = AItem.Prop("Region");
  // The region goes before the position, because SetPosition cuts to the field count of the
  // current container. The axis needs its fields by then: on an empty one a saved 2 would become
  // 0. An empty region, as saved for the page, moves nothing.
  if (region == "X") SetContainer(FSlice->XAxisContainer());
  if (region == "Y") SetContainer(FSlice->YAxisContainer());
  // A place past the fields is cut to their end, one before the first
  // field (-1 is the end) names no place.
  const std::int32_t position = AItem.IntProp("Position");
  // Tested here so that a bad value is reported against the layout item, not as the list index
  // error SetPosition would raise.
  if (position < -1) plxRaiseLayoutValueError(AItem, "Position");
  SetPosition(plxInt16Prop(AItem, "Position"));
}
