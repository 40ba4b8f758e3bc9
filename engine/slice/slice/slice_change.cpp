// The change protocol of a slice: brackets, and the rebuild that the
// outermost close runs for the kinds of change gathered.

#include "engine/cube/base/script_code.h"
#include "engine/cube/base/utils.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/script/interpreter.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_fields.h"

namespace {

using TKinds = TplxChangesInSlice;

constexpr TKinds cAllKinds = TKinds::FromBits((std::uint64_t{1} << 41) - 1);
static_assert(EnumCount<TplxChangeInSlice>() == 41);

// Branch A: the cube or the filter manager as a whole.
constexpr TKinds cWholeSlice{chs_SetCube, chs_SetFilterManager, chs_CubeChanged,
                             chs_FilterManagerChanged};
// Branch B: the rows that pass.
constexpr TKinds cFilters{chs_FiltersChanged, chs_TopNChanged};
// Branch C: the fields of an axis, the measures or a group expansion.
constexpr TKinds cFields{chs_CapXAxis, chs_CapYAxis, chs_CapMeasures, chs_ExpandXGroup,
                         chs_ExpandYGroup};

// The regions whose display a change set affects (branches C and D).
TplxRegionsOfField RegionsOf(TKinds AChanges) {
  static constexpr TKinds cX{chs_ChangeAxis,   chs_CapXAxis,       chs_NeedFillVisibleX,
                             chs_ExpandXGroup, chs_ExpandXNode,    chs_ColWidth,
                             chs_XHeight,      chs_XSortDirection, chs_XTotalPosition,
                             chs_XTypeSort,    chs_XAxisType};
  static constexpr TKinds cY{chs_ChangeAxis,   chs_CapYAxis,       chs_NeedFillVisibleY,
                             chs_ExpandYGroup, chs_ExpandYNode,    chs_RowHeight,
                             chs_YWidth,       chs_YSortDirection, chs_YTotalPosition,
                             chs_YTypeSort,    chs_YAxisType};
  TplxRegionsOfField regions;
  if (AChanges.Meets(cX)) regions |= {rf_CapXAx, rf_CapFacts};
  if (AChanges.Meets(cY)) regions |= {rf_CapYAx, rf_CapFacts};
  if (AChanges.Meets({chs_CapMeasures, chs_MeasuresFieldPosition, chs_Fact}))
    regions.Include(rf_CapFacts);
  if (AChanges.Meets({chs_CapMeasures, chs_XAxis, chs_CapXWidth})) regions.Include(rf_CapXAx);
  if (AChanges.Meets({chs_CapMeasures, chs_YAxis, chs_CapYWidth})) regions.Include(rf_CapYAx);
  if (AChanges.Meets({chs_CapPage, chs_Page, chs_CapPageWidth})) regions.Include(rf_Page);
  return regions;
}

}  // namespace

// ---------------------------------------------------------------- brackets

bool TplxSlice::OpenBracket() {
  if (FChangeSemaphore > 0) return false;
  try {
    StartChange();
  } catch (...) {
    // OnStartChange failed after the count went up.
    if (FChangeCount > 0) --FChangeCount;
    throw;
  }
  return true;
}

void TplxSlice::AbandonBracket() {
  // Kinds that inner brackets gathered stay: the next outermost close
  // rebuilds for the changes that did happen.
  if (FChangeCount > 0) --FChangeCount;
}

TplxSliceBracket::TplxSliceBracket(TplxSlice* ASlice) : FSlice(ASlice) {
  if (FSlice == nullptr) return;
  FCounted = FSlice->OpenBracket();
  FOpen = true;
}

TplxSliceBracket::~TplxSliceBracket() {
  if (FOpen && FCounted) FSlice->AbandonBracket();
}

void TplxSliceBracket::Close(TplxChangesInSlice AChanges) {
  if (!FOpen) return;
  FOpen = false;
  // A bracket opened during a rebuild did not count; its close must not either.
  if (FCounted) FSlice->StopChange(AChanges);
}

void TplxSliceBracket::CloseCellsStanding(TplxChangesInSlice AChanges) {
  if (!FOpen) return;
  FOpen = false;
  if (FCounted) FSlice->StopChangeCellsStanding(AChanges);
}

void TplxSlice::StopChange(TplxChangesInSlice AChanges) {
  // The kinds that the gathering below takes in.
  if (FChangeSemaphore <= 0 && FChangeCount > 0) FCellsChanges |= AChanges;
  StopChangeCellsStanding(AChanges);
}

void TplxSlice::StopChangeCellsStanding(TplxChangesInSlice AChanges) {
  FinishChange(FChanges, AChanges, TplxCloseRule::SendGathered,
               [this](TKinds& AGathered) { Rebuild(AGathered); });
  if (FChangeCount <= 0 && FChangeSemaphore <= 0) FCellsChanges = {};
}

// ---------------------------------------------------------------- the rebuild

void TplxSlice::Rebuild(TKinds& AChanges) {
  // Brackets opened by the rebuild and by the listeners' reactions do nothing.
  ++FChangeSemaphore;
  struct Lower {
    std::int32_t& Semaphore;
    ~Lower() { --Semaphore; }
  } lower{FChangeSemaphore};
  // What a failed rebuild left owed comes first.
  AChanges |= FOwedChanges;
  FCellsChanges |= FOwedChanges;
  FOwedChanges = {};
  // Alerts the listeners' reactions raised get a rebuild of their own. A
  // listener that changes the cube on every alert would never let go: after
  // a few rounds the rest waits for the next close.
  constexpr int cRounds = 8;
  for (int round = 1;; ++round) {
    RebuildOnce(AChanges);
    if (FOwedChanges.Empty() || round == cRounds) break;
    AChanges = FOwedChanges;
    FCellsChanges = FOwedChanges;
    FOwedChanges = {};
  }
}

void TplxSlice::RebuildOnce(TKinds& AChanges) {
  TplxRegionsOfField regions;
  const bool cellsStand = CellsStand(AChanges);
  FCellsChanges = {};
  {
    FRebuilding = true;
    struct Done {
      bool& Flag;
      ~Done() { Flag = false; }
    } done{FRebuilding};
    try {
      if (cellsStand) {
        RebuildDisplay(AChanges);
        SortAndFillVisible(AChanges);
        regions = RegionsOf(AChanges);
      } else {
        regions = RebuildSteps(AChanges);
      }
    } catch (...) {
      // The change stands (a field stays on its axis); what it needed is
      // built by the next close.
      FOwedChanges |= AChanges;
      throw;
    }
  }
  FFieldsTaken = false;
  if (FTakeFieldsOwed) {
    FTakeFieldsOwed = false;
    TakeFieldsOfCube();
  }
  DoChange(std::make_unique<TplxSliceChangeAlert>(SliceChangeTypeOfChanges(AChanges), AChanges,
                                                  regions));
}

TplxRegionsOfField TplxSlice::RebuildSteps(TKinds& AChanges) {
  FSliceTimeStat.Clear();
  // A top-N filter drops records from both axes, so a group expansion too
  // needs both axes rebuilt over the records it leaves.
  if (FTopNs->ActiveCount() > 0 &&
      (AChanges.Meets({chs_CapXAxis, chs_CapYAxis, chs_CapMeasures}) ||
       (FTopNs->AsFilter() && AChanges.Meets({chs_ExpandXGroup, chs_ExpandYGroup}))))
    AChanges.Include(chs_TopNChanged);
  if (AChanges.Meets(cWholeSlice)) {
    if (FFieldsTaken && Active()) {
      // The fields were taken from the cube when the change came; the
      // layout made since is built as a layout load builds it.
      AChanges |= {chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis};
      TakeCalculationMemory();
      RebuildFilters(AChanges);
    } else if (Active()) {
      CreateSlice();
    } else {
      DestroySlice(false, false);
    }
    return {};
  }
  if (!Active()) return {};
  if (FClearUnattachedFieldsFilter && ResetUnattachedFieldsFilter())
    AChanges.Include(chs_FiltersChanged);
  if (AChanges.Meets(cFilters)) {
    TakeCalculationMemory();
    RebuildFilters(AChanges);
    return {rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts};
  }
  if (AChanges.Meets(cFields)) {
    TakeCalculationMemory();
    RebuildFields(AChanges);
  } else {
    RebuildDisplay(AChanges);
  }
  return RegionsOf(AChanges);
}

bool TplxSlice::CellsStand(const TKinds& AChanges) const {
  static constexpr TKinds cCells = cWholeSlice | cFilters | cFields | TKinds{chs_Load};
  // Only the measures change (the fields of an axis are refilled), nothing
  // else needs the cells made again (owed kinds count as any close's): no
  // top-N ranks them, no axis sorted by a selection falls back.
  return Active() && (AChanges & cCells) == TKinds{chs_CapMeasures} &&
         !FCellsChanges.Meets(cCells) && FTopNs->ActiveCount() == 0 &&
         !FMeasuresContainer->IsCleared() && FMeasuresContainer->Finalized() &&
         FXAxisContainer->FDefaultTypeSort != md_tsa_BySelected &&
         FYAxisContainer->FDefaultTypeSort != md_tsa_BySelected;
}

// ---------------------------------------------------------------- whole-slice changes

void TplxSlice::WholeSliceChanging(TKinds AKinds, std::int32_t AOwnBrackets) {
  if (FWholeSliceAtClose) return;
  if (FChangeSemaphore > 0) {
    FOwedChanges |= AKinds;
    // The steps under way read the fields: they go once the steps end.
    if (FRebuilding)
      FTakeFieldsOwed = true;
    else
      TakeFieldsOfCube();
  } else if (FChangeCount > AOwnBrackets) {
    TakeFieldsOfCube();
  }
}

void TplxSlice::TakeFieldsOfCube() {
  DestroySlice(false, false);
  if (Active())
    for (std::int32_t i = 0; i < FCube->Fields()->Count(); ++i)
      FSliceFields->AddCubeField(plxField(*FCube->Fields(), i));
  FFieldsTaken = true;
}

void TplxSlice::RebuildFilters(TKinds& AChanges) {
  const bool only = (AChanges - cFilters).Empty();
  DestroySlice(true, only);
  Step(rbs_TopNPrepare);
  FTopNs->Prepare();
  if (AChanges.Contains(chs_CapXAxis) || FTopNs->GetNeedReSortXAxis())
    FillSourceTree(FXAxisContainer.get());
  if (AChanges.Contains(chs_CapYAxis) || FTopNs->GetNeedReSortYAxis())
    FillSourceTree(FYAxisContainer.get());
  ReIndex(AChanges, only, cAllKinds - cFilters);
  if (FTopNs->ActiveCount() > 0) {
    Step(rbs_TopNCalculate);
    FTopNs->Calculate();
    if (!FTopNs->AsFilter()) {
      if (FTopNs->GetNeedSortXAxis()) FillSourceTree(FXAxisContainer.get());
      if (FTopNs->GetNeedSortYAxis()) FillSourceTree(FYAxisContainer.get());
    }
    // A set with chs_TopNChanged now counts as holding other kinds.
    ReIndex(AChanges, only, cAllKinds - TKinds{chs_FiltersChanged});
  }
  if (AChanges.Contains(chs_Load)) RestoreLoadedStates();
  SortAndFillVisible(AChanges);
}

void TplxSlice::ReIndex(const TKinds& AChanges, bool AOnly, TKinds AMask) {
  TplxAxisContainer* x = FXAxisContainer.get();
  TplxAxisContainer* y = FYAxisContainer.get();
  FillSourceOrderIndexes(x, AOnly);
  FillSourceOrderIndexes(y, AOnly);
  if (AChanges.Meets(AMask)) {
    if (!AChanges.Contains(chs_Load)) {
      DropSortBySelection(y);
      DropSortBySelection(x);
    }
  } else {
    // A sort by a selection of an axis without fields keeps nothing to select.
    if (x->Fields()->Count() > 0) DropSortBySelection(y);
    if (y->Fields()->Count() > 0) DropSortBySelection(x);
  }
  CreateAxisTree(x, AOnly);
  CreateAxisTree(y, AOnly);
  TimedCreateMatrix();
}

void TplxSlice::RebuildFields(TKinds& AChanges) {
  TplxAxisContainer* x = FXAxisContainer.get();
  TplxAxisContainer* y = FYAxisContainer.get();
  const bool capX = AChanges.Contains(chs_CapXAxis);
  const bool capY = AChanges.Contains(chs_CapYAxis);
  if ((capX || AChanges.Meets({chs_CapMeasures, chs_ExpandXGroup})) &&
      y->FDefaultTypeSort == md_tsa_BySelected) {
    y->FDefaultTypeSort = md_tsa_ByAxisValue;
    AChanges.Include(chs_CapYAxis);
  }
  if ((capY || AChanges.Meets({chs_CapMeasures, chs_ExpandYGroup})) &&
      x->FDefaultTypeSort == md_tsa_BySelected) {
    x->FDefaultTypeSort = md_tsa_ByAxisValue;
    AChanges.Include(chs_CapXAxis);
  }
  Step(rbs_TopNPrepare);
  FTopNs->Prepare();
  const bool refillX = AChanges.Contains(chs_CapXAxis) || FTopNs->GetNeedReSortXAxis();
  const bool refillY = AChanges.Contains(chs_CapYAxis) || FTopNs->GetNeedReSortYAxis();
  auto build = [&](TplxAxisContainer* AAxis, bool ARefill, bool AReindex) {
    if (ARefill) FillSourceTree(AAxis);
    if (ARefill || AReindex) {
      FillSourceOrderIndexes(AAxis, false);
      CreateAxisTree(AAxis, false);
    }
  };
  build(x, refillX, AChanges.Contains(chs_ExpandXGroup));
  build(y, refillY, AChanges.Contains(chs_ExpandYGroup));
  TimedCreateMatrix();
  if (FTopNs->ActiveCount() > 0) {
    Step(rbs_TopNCalculate);
    FTopNs->Calculate();
    const bool sortX = FTopNs->GetNeedSortXAxis();
    const bool sortY = FTopNs->GetNeedSortYAxis();
    if (!FTopNs->AsFilter()) {
      if (sortX) FillSourceTree(x);
      if (sortY) FillSourceTree(y);
    }
    build(x, false, refillX || sortX || AChanges.Contains(chs_ExpandXGroup));
    build(y, false, refillY || sortY || AChanges.Contains(chs_ExpandYGroup));
    TimedCreateMatrix();
  }
  if (AChanges.Contains(chs_Load)) RestoreLoadedStates();
  SortAndFillVisible(AChanges);
}

void TplxSlice::RebuildDisplay(const TKinds& AChanges) {
  TplxAxisContainer* x = FXAxisContainer.get();
  TplxAxisContainer* y = FYAxisContainer.get();
  if (AChanges.Contains(chs_XTypeSort)) SortTree(x);
  if (AChanges.Contains(chs_YTypeSort)) SortTree(y);
  if (AChanges.Meets({chs_XTotalPosition, chs_YTotalPosition, chs_XAxisType, chs_YAxisType})) {
    Step(rbs_ReCreateTotalPositions);
    FMeasuresContainer->ReCreateTotalPositions();
  }
  if (AChanges.Meets({chs_NeedFillVisibleX, chs_ExpandXNode, chs_XSortDirection, chs_XTotalPosition,
                      chs_XTypeSort, chs_XAxisType}))
    FillVisibleArray(x);
  if (AChanges.Meets({chs_NeedFillVisibleY, chs_ExpandYNode, chs_YSortDirection, chs_YTotalPosition,
                      chs_YTypeSort, chs_YAxisType}))
    FillVisibleArray(y);
}

void TplxSlice::RestoreLoadedStates() {
  RestoreSelection();
  FXAxisContainer->ApplyLoadedNodeStates();
  FYAxisContainer->ApplyLoadedNodeStates();
}

void TplxSlice::RestoreSelection() {
  Step(rbs_RestoreSelection);
  if (FSelectedCol >= FXAxisContainer->CellsCount())
    FSelectedCol = FXAxisContainer->CellsCount() - 1;
  if (FSelectedRow >= FYAxisContainer->CellsCount())
    FSelectedRow = FYAxisContainer->CellsCount() - 1;
  if (FSelectedMeasure >= FMeasuresContainer->GetCount())
    FSelectedMeasure = FMeasuresContainer->GetCount() - 1;
  // The selection a layout load read stays (SetSelected keeps it).
  if (cpl_SortByValue.Contains(FXAxisContainer->DefaultTypeSort()))
    FYAxisContainer->SetSelected(FXAxisContainer->DefaultTypeSort());
  if (cpl_SortByValue.Contains(FYAxisContainer->DefaultTypeSort()))
    FXAxisContainer->SetSelected(FYAxisContainer->DefaultTypeSort());
  FSortSelectionLoaded = false;
}

void TplxSlice::SortAndFillVisible(const TKinds& AChanges) {
  // An axis whose sort kind changed is sorted again too: back to its own
  // values it must leave the order of the values it was sorted by.
  for (TplxAxisContainer* axis : {FXAxisContainer.get(), FYAxisContainer.get()})
    if (cpl_SortByValue.Contains(axis->DefaultTypeSort()) ||
        AChanges.Contains(axis->Kind(chs_XTypeSort, chs_YTypeSort)))
      SortTree(axis);
  FillVisibleArray(FXAxisContainer.get());
  FillVisibleArray(FYAxisContainer.get());
}

void TplxSlice::DropSortBySelection(TplxAxisContainer* AAxis) {
  if (AAxis->FDefaultTypeSort == md_tsa_BySelected) AAxis->FDefaultTypeSort = md_tsa_ByAxisValue;
}

// ---------------------------------------------------------------- steps

void TplxSlice::Step(TplxSliceRebuildStep AStep, TplxRegionOfField ARegion, bool AFlag) {
  if (OnRebuildStep) OnRebuildStep(AStep, ARegion, AFlag);
}

void TplxSlice::FillSourceTree(TplxAxisContainer* AAxis) {
  Step(rbs_FillSourceTree, AAxis->Region());
  AAxis->AxisSourceTree()->FillSourceTree();
}

void TplxSlice::FillSourceOrderIndexes(TplxAxisContainer* AAxis, bool ALevelsSaved) {
  Step(rbs_FillSourceOrderIndexes, AAxis->Region(), ALevelsSaved);
  AAxis->AxisSourceTree()->FillSourceOrderIndexes(ALevelsSaved);
}

void TplxSlice::CreateAxisTree(TplxAxisContainer* AAxis, bool ALevelsSaved) {
  Step(rbs_CreateAxisTree, AAxis->Region(), ALevelsSaved);
  AAxis->CreateAxisTree(ALevelsSaved);
}

void TplxSlice::SortTree(TplxAxisContainer* AAxis) {
  Step(rbs_SortTree, AAxis->Region());
  AAxis->AxisSortTree()->SortTree();
}

void TplxSlice::FillVisibleArray(TplxAxisContainer* AAxis) {
  Step(rbs_FillVisibleArray, AAxis->Region());
  AAxis->FillVisibleArray();
}

void TplxSlice::CreateMatrix() {
  Step(rbs_CreateMatrix);
  FMeasuresContainer->CreateMatrix();
}

void TplxSlice::TimedCreateMatrix() {
  const std::uint32_t start = plxGetTickCount();
  FSliceTimeStatStart.DataBuildTime = start;
  CreateMatrix();
  FSliceTimeStat.DataBuildTime += plxGetTickCount() - start;
}

// ---------------------------------------------------------------- whole-slice operations

void TplxSlice::CreateSlice() {
  Step(rbs_CreateSlice);
  DestroySlice(false, false);
  if (FCube != nullptr)
    for (std::int32_t i = 0; i < FCube->Fields()->Count(); ++i)
      FSliceFields->AddCubeField(plxField(*FCube->Fields(), i));
  TplxAxisContainer* x = FXAxisContainer.get();
  TplxAxisContainer* y = FYAxisContainer.get();
  DropSortBySelection(x);
  DropSortBySelection(y);
  TakeCalculationMemory();
  FillSourceTree(x);
  FillSourceTree(y);
  FTopNs->FStep = 0;
  FillSourceOrderIndexes(x, false);
  FillSourceOrderIndexes(y, false);
  CreateAxisTree(x, false);
  CreateAxisTree(y, false);
  CreateMatrix();
  FillVisibleArray(x);
  FillVisibleArray(y);
}

void TplxSlice::DestroySlice(bool ASaveFields, bool ASaveLevels) {
  Step(rbs_DestroySlice, rf_None, ASaveFields);
  FMeasuresContainer->Clear();
  for (TplxAxisContainer* axis : {FXAxisContainer.get(), FYAxisContainer.get()}) {
    axis->ClearAxisTree(ASaveFields && ASaveLevels);
    if (!ASaveFields) {
      axis->AxisSourceTree()->ClearTree();
      axis->Fields()->Clear();
    }
  }
  FXAxisContainer->NoteRecordsChanged();
  FYAxisContainer->NoteRecordsChanged();
  if (ASaveFields) return;
  FPageContainer->Fields()->Clear();
  FMeasuresContainer->MeasureFields()->Clear();
  FSliceFields->Clear();
  FMeasuresContainer->FContainer = FPageContainer.get();
}

void TplxSlice::Clear() {
  TplxSliceBracket bracket(this);
  DestroySlice(false, false);
  CreateSlice();
  FInterpreter->Clear();
  plxEmptyCode(*FInterpreter->GetScript(), FInterpreter->GetScriptLanguage());
  bracket.Close({chs_CapXAxis, chs_CapYAxis, chs_CapPage});
}

void TplxSlice::Transpose() {
  TplxSliceBracket bracket(this);
  // Fields, trees and sizes travel with their container.
  std::swap(FXAxisContainer, FYAxisContainer);
  FXAxisContainer->FRegion = rf_CapXAx;
  FYAxisContainer->FRegion = rf_CapYAx;
  FMeasuresContainer->FBaseAxisIsX = !FMeasuresContainer->FBaseAxisIsX;
  TKinds kinds{chs_ChangeAxis};
  // Zeros are hidden by each axis's own setting: an axis that came from the
  // other side drops the marks of a setting it no longer has, and takes
  // them under one it now has.
  if (FHideColZeros != FHideRowZeros) {
    (FHideColZeros ? FYAxisContainer : FXAxisContainer)->ClearHideZeros();
    kinds |= {chs_NeedFillVisibleX, chs_NeedFillVisibleY};
  }
  bracket.Close(kinds);
}
