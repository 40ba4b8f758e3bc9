// The operations of the measures container on its list: adding, inserting,
// deleting and moving measures, calculated measures and their script
// handlers, visibility, the caption of the measures pseudo-field and the
// plain text of a block of cells.

#include <algorithm>
#include <optional>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/script_code.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/slice.h"

namespace {

// The change kinds of a move: the cells, and the axis that shows the level.
TplxChangesInSlice MoveChanges(const TplxAxisContainer* AAxis) {
  // Without an axis there is no visible list to refill, so only the cells are reported. Any region
  // other than rf_CapXAx counts as the Y axis.
  if (AAxis == nullptr) return {chs_Fact};
  if (AAxis->Region() == rf_CapXAx) return {chs_Fact, chs_XAxis, chs_NeedFillVisibleX};
  return {chs_Fact, chs_YAxis, chs_NeedFillVisibleY};
}

// The script kind of a calculated measure's handler.
TplxCalcScriptType ScriptKindOf(TplxAgrFunc AAgrFunc) {
  // Only af_Formula gets the plain kind; every other function gets the detail kind, and with it a
  // different event signature in AddCalculationScript.
  return AAgrFunc == af_Formula ? cst_MeasureFormula : cst_MeasureFormulaDetail;
}

}  // namespace

// ---------------------------------------------------------------- the list

void TplxMeasuresContainer::RefuseWhileCalculating() const {
  // Callers run this check before they open a bracket or touch the list or the script, so a
  // refusal leaves nothing half changed.
  if (FCalculating)
    RaiseplError(explError, {"The measures cannot be changed while the slice is being calculated"});
}

std::int16_t TplxMeasuresContainer::AddMeasure(std::unique_ptr<TplxMeasureField> AField) {
  return AddMeasureInternal(std::move(AField), true);
}

std::int16_t TplxMeasuresContainer::AddMeasureInternal(std::unique_ptr<TplxMeasureField> AField,
                                                       bool ANotify) {
  // The count before the insertion is the index the appended measure gets: with 3 measures it
  // lands at 3, which the clamp in InsertMeasureInternal leaves as it is.
  const std::int16_t index = GetCount();
  InsertMeasureInternal(std::move(AField), index, ANotify);
  return index;
}

// Takes ownership of the field; a null field changes nothing. With ANotify false no bracket is
// opened here and the axis is not told of the new index, so both are left to the caller.
void TplxMeasuresContainer::InsertMeasureInternal(std::unique_ptr<TplxMeasureField> AField,
                                                  std::int16_t AIndex, bool ANotify) {
  if (AField == nullptr) return;
  RefuseWhileCalculating();
  // Optional, so that the bracket exists only for a notifying call; it then spans the clearing,
  // the insertion and the axis update.
  std::optional<TplxSliceBracket> bracket;
  if (ANotify) bracket.emplace(FSlice);
  // An index outside the list goes to the nearest end: with 3 measures, -1 becomes 0 and 9 becomes
  // 3, which appends.
  const std::int16_t index = std::clamp<std::int16_t>(AIndex, 0, GetCount());
  // The new measure would shift the cells of the ones after it.
  Clear();
  FMeasureFields->Insert(std::move(AField), index);
  if (!ANotify) return;
  // The axis is told after the list has grown, and with the clamped index rather than the one
  // passed in.
  if (TplxAxisContainer* axis = AxisOf(FContainer)) axis->MeasureInserted(index);
  bracket->Close({chs_CapMeasures});
}

void TplxMeasuresContainer::InsertMeasure(std::unique_ptr<TplxMeasureField> AField,
                                          std::int16_t AIndex) {
  InsertMeasureInternal(std::move(AField), AIndex, true);
}

void TplxMeasuresContainer::InsertMeasure(TplxSliceField* ASliceField, const std::string& AName,
                                          const std::string& ACaption, TplxAgrFunc AAgrFunc,
                                          std::int16_t AIndex) {
  InsertMeasure(std::make_unique<TplxMeasureField>(FMeasureFields.get(), AAgrFunc, ASliceField,
                                                   AName, ACaption, false),
                AIndex);
}

// An index outside the list is ignored without an error, even during a calculation, because the
// range is tested first. DeleteMeasures calls this with ANotify false and does the axis work once
// for the whole list.
void TplxMeasuresContainer::DeleteMeasureInternal(std::int16_t AIndex, bool ANotify) {
  if (AIndex < 0 || AIndex >= GetCount()) return;
  RefuseWhileCalculating();
  std::optional<TplxSliceBracket> bracket;
  if (ANotify) bracket.emplace(FSlice);
  // This must precede the deletion, while the measure still exists to be passed on. It runs for
  // silent deletions too.
  if (TplxTopNs* topNs = FSlice->TopNs()) topNs->MeasureDeleting(GetMeasure(AIndex));
  // Cells are addressed by measure index: the calculation goes whole (the
  // bracket's rebuild computes it again) rather than leave records of
  // measures the list has shifted.
  Clear();
  FMeasureFields->Delete(AIndex);
  if (!ANotify) return;
  if (TplxAxisContainer* axis = AxisOf(FContainer)) axis->MeasureDeleted(AIndex);
  // Both axis containers get the deleted index, whichever of them shows the measures;
  // MeasureDeleted above goes only to the one AxisOf returns.
  FSlice->XAxisContainer()->SelectedMeasureDeleted(AIndex);
  FSlice->YAxisContainer()->SelectedMeasureDeleted(AIndex);
  bracket->Close({chs_CapMeasures});
}

void TplxMeasuresContainer::DeleteMeasure(std::int16_t AIndex) {
  DeleteMeasureInternal(AIndex, true);
}

void TplxMeasuresContainer::DeleteMeasures() {
  // An empty list returns before the refusal and the bracket, so it neither raises an error nor
  // causes a rebuild.
  if (GetCount() == 0) return;
  RefuseWhileCalculating();
  TplxSliceBracket bracket(FSlice);
  // Going from the end keeps the remaining indexes valid: 3 measures go as 2, 1, 0. The counter is
  // signed, so it can reach -1 and end the loop.
  for (std::int16_t i = static_cast<std::int16_t>(GetCount() - 1); i >= 0; --i)
    DeleteMeasureInternal(i, false);
  // Nothing is left to sort by.
  for (TplxAxisContainer* axis : {FSlice->YAxisContainer(), FSlice->XAxisContainer()})
    if (cpl_SortByValue.Contains(axis->DefaultTypeSort()))
      axis->SetDefaultTypeSort(md_tsa_ByAxisValue);
  // The silent deletions told the axis nothing, so its level types are reset here in one go, the
  // source tree before the container, and still inside the bracket.
  if (TplxAxisContainer* axis = AxisOf(FContainer)) {
    axis->AxisSourceTree()->ResetLevelsType();
    axis->ResetLevelsType();
  }
  bracket.Close({chs_CapMeasures});
}

// Returns false, with nothing changed, for an index outside the list or a move onto itself.
// AToIndex must name an existing position, so the count itself is not accepted here, though an
// insertion takes it.
bool TplxMeasuresContainer::MoveMeasure(std::int16_t AFromIndex, std::int16_t AToIndex) {
  const std::int16_t count = GetCount();
  if (AFromIndex < 0 || AFromIndex >= count || AToIndex < 0 || AToIndex >= count ||
      AFromIndex == AToIndex)
    return false;
  RefuseWhileCalculating();
  TplxSliceBracket bracket(FSlice);
  FMeasureFields->Move(AFromIndex, AToIndex);
  TplxAxisContainer* axis = AxisOf(FContainer);
  // The list has already moved by now, so the axes adjust to the new order. An absent measures
  // axis is skipped here, and MoveChanges then reports the cells alone.
  if (axis != nullptr) axis->MeasureMoved(AFromIndex, AToIndex);
  FSlice->XAxisContainer()->SelectedMeasureMoved(AFromIndex, AToIndex);
  FSlice->YAxisContainer()->SelectedMeasureMoved(AFromIndex, AToIndex);
  bracket.Close(MoveChanges(axis));
  return true;
}

// ---------------------------------------------------------------- calculated measures

std::int16_t TplxMeasuresContainer::AddCalcMeasure(const std::string& AName,
                                                   const std::string& ACaption,
                                                   TplxAgrFunc AAgrFunc,
                                                   const std::string& AFunctionName,
                                                   const std::string& ACode) {
  return AddCalcMeasure(AName, ACaption, AAgrFunc, AFunctionName, {}, ACode);
}

std::int16_t TplxMeasuresContainer::AddCalcMeasure(
    const std::string& AName, const std::string& ACaption, TplxAgrFunc AAgrFunc,
    const std::string& AFunctionName, const std::string& AVarSection, const std::string& ACode) {
  // InsertCalcMeasure returns nothing, so the count tells whether the measure arrived. With 4
  // measures before and 5 after, the new index is clamped to 4 and returned; an unchanged count
  // gives -1.
  const std::int16_t before = GetCount();
  InsertCalcMeasure(AName, ACaption, AAgrFunc, AFunctionName, AVarSection, ACode, before);
  return GetCount() > before ? before : -1;
}

void TplxMeasuresContainer::InsertCalcMeasure(const std::string& AName, const std::string& ACaption,
                                              TplxAgrFunc AAgrFunc,
                                              const std::string& AFunctionName,
                                              const std::string& ACode, std::int16_t AIndex) {
  InsertCalcMeasure(AName, ACaption, AAgrFunc, AFunctionName, {}, ACode, AIndex);
}

void TplxMeasuresContainer::InsertCalcMeasure(const std::string& AName, const std::string& ACaption,
                                              TplxAgrFunc AAgrFunc,
                                              const std::string& AFunctionName,
                                              const std::string& AVarSection,
                                              const std::string& ACode, std::int16_t AIndex) {
  // InsertMeasureInternal checks this as well, but only after the script has been written, so the
  // refusal has to come here first.
  RefuseWhileCalculating();
  // A function that cannot have a script becomes a formula. This happens before the measure and
  // the handler are made, so both follow the same function.
  if (!ScriptFuncs.Contains(AAgrFunc)) AAgrFunc = af_Formula;
  // One rebuild for the handler, the measure and its function.
  TplxSliceBracket bracket(FSlice);
  // No slice field is passed, since the values come from the script function. Until InsertMeasure
  // takes it, the measure is owned here, and an exception in the script step frees it without
  // touching the list.
  auto measure = std::make_unique<TplxMeasureField>(FMeasureFields.get(), AAgrFunc, nullptr, AName,
                                                    ACaption, false);
  AddCalculationScript(ScriptKindOf(AAgrFunc), AFunctionName, AVarSection, ACode);
  measure->SetScriptFunction(AFunctionName);
  InsertMeasure(std::move(measure), AIndex);
  bracket.Close();
}

std::int16_t TplxMeasuresContainer::ChangeCalcMeasureScript(const std::string& AName,
                                                            const std::string& AFunctionName,
                                                            const std::string& ACode) {
  return ChangeCalcMeasureScript(AName, AFunctionName, {}, ACode);
}

std::int16_t TplxMeasuresContainer::ChangeCalcMeasureScript(const std::string& AName,
                                                            const std::string& AFunctionName,
                                                            const std::string& AVarSection,
                                                            const std::string& ACode) {
  // An unknown name returns -1 before the calculation check, so it raises no error.
  const std::int32_t index = FMeasureFields->IndexByName(AName);
  if (index < 0) return -1;
  RefuseWhileCalculating();
  TplxMeasureField* measure = GetMeasure(static_cast<std::int16_t>(index));
  TplxSliceBracket bracket(FSlice);
  // The handler kind follows the function the measure already has, which this method does not
  // change. With empty ACode and an existing handler the script stays as it is, and the measure is
  // merely pointed at that handler.
  AddCalculationScript(ScriptKindOf(measure->AgrFunc()), AFunctionName, AVarSection, ACode);
  measure->SetScriptFunction(AFunctionName);
  bracket.Close();
  return static_cast<std::int16_t>(index);
}

void TplxMeasuresContainer::AddCalculationScript(TplxCalcScriptType AKind,
                                                 const std::string& AFunctionName,
                                                 const std::string& AVarSection,
                                                 const std::string& ACode) {
  // The event picks the handler's signature and is used both to look the handler up and to write
  // it, so the same function name under the other event is a separate lookup.
  const std::string event = AKind == cst_MeasureFormulaDetail ? "TplxGetValue2" : "TplxGetValue";
  const std::string language = FSlice->GetScriptLanguage();
  plat::StringList* script = FSlice->GetScript();
  const bool found = plxLocateEventHandler(*script, language, AFunctionName, event) >= 0;
  // Empty code means "use the handler that is there". When none is found, the code goes on and
  // adds one even with an empty body.
  if (found && ACode.empty()) return;
  // Edited on a copy: a script the handler cannot be added to stays whole.
  TplxScriptCode code = *script;
  if (found)
    plxReplaceEvent(code, language, event, AFunctionName, AVarSection, ACode);
  else
    plxAddEventWCode(code, language, event, AFunctionName, AVarSection, ACode);
  *script = code;
}

// ---------------------------------------------------------------- visibility

void TplxMeasuresContainer::InverseVisible() {
  // One bracket spans the whole loop and is closed after the last measure, as in the two methods
  // below.
  TplxSliceBracket bracket(FSlice);
  for (std::int16_t i = 0; i < GetCount(); ++i)
    GetMeasure(i)->SetVisible(!GetMeasure(i)->Visible());
  bracket.Close();
}

void TplxMeasuresContainer::SetAllVisible() {
  TplxSliceBracket bracket(FSlice);
  for (std::int16_t i = 0; i < GetCount(); ++i) GetMeasure(i)->SetVisible(true);
  bracket.Close();
}

void TplxMeasuresContainer::SetNoneVisible() {
  TplxSliceBracket bracket(FSlice);
  for (std::int16_t i = 0; i < GetCount(); ++i) GetMeasure(i)->SetVisible(false);
  bracket.Close();
}

// Turns a list index into a position among the visible measures, or -1 for a hidden measure or an
// index outside the list. With visible, hidden, visible, index 2 gives 1 and index 1 gives -1.
std::int16_t TplxMeasuresContainer::GetVisibleIndex(std::int16_t AIndex) const {
  if (AIndex < 0 || AIndex >= GetCount() || !GetMeasure(AIndex)->Visible()) return -1;
  std::int16_t visible = 0;
  // The loop includes AIndex itself, known to be visible, so the count is at least 1 and the
  // result never negative.
  for (std::int16_t i = 0; i <= AIndex; ++i)
    if (GetMeasure(i)->Visible()) ++visible;
  return static_cast<std::int16_t>(visible - 1);
}

// ---------------------------------------------------------------- the pseudo-field

std::int16_t TplxMeasuresContainer::GetCaptionWidth() const {
  // A stored 0 means no width of its own, so the caption follows the slice's default column width,
  // including later changes to it.
  return FCaptionWidth != 0 ? FCaptionWidth : static_cast<std::int16_t>(FSlice->DefaultColWidth());
}

void TplxMeasuresContainer::SetCaptionWidth(std::int16_t Value) {
  // The stored field is passed rather than the result of GetCaptionWidth, which would hide an
  // unset width behind the default.
  plxSetSliceSize(FSlice, FCaptionWidth, Value, FSlice->DefaultColWidth(), {});
}

// ---------------------------------------------------------------- plain text

std::string TplxMeasuresContainer::GetAsPlainText(std::int32_t AStartRow, std::int32_t AStopRow,
                                                  std::int32_t AStartCol,
                                                  std::int32_t AStopCol) const {
  // Both ranges include their stop index, and a stop row before the start row gives an empty text.
  // A block of 2 by 2 cells gives "a\tb\r\nc\td\r\n", with a line end after the last row too.
  std::string text;
  for (std::int32_t row = AStartRow; row <= AStopRow; ++row) {
    std::string line;
    for (std::int32_t col = AStartCol; col <= AStopCol; ++col) {
      // The column comes first in this call, the row second.
      line += FSlice->GetMeasureValueCaption(col, row);
      line += '\t';
    }
    // Drops the tab after the last cell. Empty captions keep their separators, so "" and "5" give
    // "\t5" and columns stay aligned. The test matters for an empty column range, where pop_back
    // on an empty string would be undefined.
    if (!line.empty()) line.pop_back();
    // Captions stay UTF-8 as they are: nothing is lost on the way to the clipboard.
    text += line;
    text += "\r\n";
  }
  return text;
}
