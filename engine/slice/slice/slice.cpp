/*
 * Creates a slice's parts and takes them down in a fixed order, binds the slice to a cube and a
 * filter manager, and turns what those two report into kinds of change for a rebuild. Setters that
 * alter the layout compare with the present value first, then store the new one inside a
 * TplxSliceBracket and close it with the kinds the edit calls for, so nested edits share the
 * rebuild of the outermost close. SetCube and SetFilterManager can call one another and rely on
 * FCube or FFilterManager being assigned before they do. Alerts enter through ExecuteAction and
 * mostly end in Touch, which owes the kinds when a bracket would have no effect. Sizes, selection
 * and scripts are largely handed on to the axes, their visible lists and the interpreter.
 */
#include "engine/slice/slice/slice.h"

#include <optional>

#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/script/interpreter.h"
#include "engine/slice/script/script_objects.h"
#include "engine/slice/script/script_rtti.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice_fields.h"

namespace {

// Some field on the axis shows a cube field.
bool AnyCubeBound(const TplxAxisContainer& AAxis) {
  // A null slice field casts to null as well, so an axis field without one, or with one of another
  // class, does not count. An axis without fields gives false.
  for (std::int32_t i = 0; i < AAxis.Fields()->Count(); ++i)
    if (dynamic_cast<const TplxCommonSliceCubeField*>(AAxis.Fields()->Items(i)->SliceField()))
      return true;
  return false;
}

// The part or attribute a split alert names; none when the alert names none.
TplxCommonField* SplitFieldOf(const TplxCubeSplitsChangeAlert& AAlert) {
  // A missing master field, a master without a sub-field list and an index outside the list all
  // end in null. With three sub-fields, indexes 0 to 2 give a field, while -1 and 3 give null.
  TplxCommonField* master =
      AAlert.MasterField() != nullptr ? plxCommonFieldOf(AAlert.MasterField()) : nullptr;
  const TplxFields* subs = master != nullptr ? master->SubFieldList() : nullptr;
  const std::int32_t i = AAlert.SplitFieldIndex();
  return subs != nullptr && i >= 0 && i < subs->Count() ? plxField(*subs, i) : nullptr;
}

}  // namespace

// The cube or filter manager setter of a slice: when its own bracket is the
// outermost one, its close rebuilds the whole slice, so the alerts the
// change raises meanwhile need not take the fields in advance.
class TplxSlice::TWholeSliceSetter {
 public:
  // Must be made before the setter's own bracket opens, because the test needs FChangeCount still
  // at 0 to tell that this bracket will be the outermost. A setter nested in another, such as
  // SetFilterManager called from SetCube, finds the count raised, leaves the flag alone and merely
  // saves and restores the value it met.
  explicit TWholeSliceSetter(TplxSlice& ASlice)
      : FSlice(ASlice), FSaved(ASlice.FWholeSliceAtClose) {
    if (FSlice.FChangeCount == 0 && FSlice.FChangeSemaphore == 0 && !FSlice.IsDestroying())
      FSlice.FWholeSliceAtClose = true;
  }
  // Covers the way out through an error. After an explicit Release it just writes the same saved
  // value again.
  ~TWholeSliceSetter() { Release(); }
  // Before the close: the listeners it reaches are on their own again.
  void Release() { FSlice.FWholeSliceAtClose = FSaved; }
  TWholeSliceSetter(const TWholeSliceSetter&) = delete;
  TWholeSliceSetter& operator=(const TWholeSliceSetter&) = delete;

 private:
  TplxSlice& FSlice;
  bool FSaved;
};

// ---------------------------------------------------------------- construction

TplxSlice::TplxSlice(TComponent* AOwner) : TplxAbstractSlice(AOwner) {
  // The containers take their defaults from the settings: those come first.
  const TplxDefaultSettingsStore& defaults = plDefaultSettingsStore();
  FSettings = defaults.SliceSettings();
  FDefaultColWidth = defaults.ColWidth();
  FDefaultRowHeight = defaults.RowHeight();
  FSliceFields = std::make_unique<TplxSliceFields>(this);
  FXAxisContainer = std::make_unique<TplxAxisContainer>(this, rf_CapXAx);
  FYAxisContainer = std::make_unique<TplxAxisContainer>(this, rf_CapYAx);
  FPageContainer = std::make_unique<TplxPageContainer>(this, rf_Page);
  FMeasuresContainer = std::make_unique<TplxMeasuresContainer>(this, rf_CapFacts);
  FTopNs = std::make_unique<TplxTopNs>(this);
  FInterpreter = CreateInterpreter(this);
  FDimensions = CreateDimensions(this);
  FMeasures = CreateMeasures(this);
  FCustomObject = CreateCustomObject(this);
  // Null passes the early return even though FFilterManager is null too, so this call creates the
  // slice's own manager. FCube is still null here, so that manager starts without a cube.
  SetFilterManager(nullptr);
  FChartsManager = std::make_unique<TplxChartsManager>(this);
}

TplxSlice::~TplxSlice() {
  // Listeners hear of the end first; from then on the setters open no brackets.
  Destroying();
  // With the slice marked as being destroyed, SetCube opens no bracket, ends the free notification
  // and calls SetFilterManager(nullptr) itself, which then makes no replacement manager.
  SetCube(nullptr);
  // By now the manager pointer is null, so there is no listener to remove, and the destroying
  // state keeps a new own manager from being created.
  SetFilterManager(nullptr);
  FChartsManager.reset();
  FCustomObject.reset();
  FMeasures.reset();
  FDimensions.reset();
  FInterpreter.reset();
  FTopNs.reset();
  // The axes clear the matrix as they go: the measures container outlives them.
  FPageContainer.reset();
  // The explicit resets matter: members are destroyed in reverse order of declaration, and
  // FMeasuresContainer is declared after both axes, so it would otherwise go before them.
  FYAxisContainer.reset();
  FXAxisContainer.reset();
  FMeasuresContainer.reset();
  // The fields placed on the regions point to slice fields, so the list that holds those goes
  // after the regions.
  FSliceFields.reset();
}

void TplxSlice::SetDefaults() {
  TplxAbstractSlice::SetDefaults();
  // Takes the stored slice settings again and applies them. The default column width and row
  // height, which the constructor reads from the same store, are not read anew here.
  SetSettings(plDefaultSettingsStore().SliceSettings());
}

void TplxSlice::Loaded() {
  TplxAbstractSlice::Loaded();
  ApplyDefaultSettings();
  // The handler is a public member that can be assigned only once the slice exists, after the
  // constructor has already made the interpreter, so the event is raised here instead.
  if (OnInterpreterCreated) FInterpreter->DoInterpreterCreated(this, OnInterpreterCreated);
}

void TplxSlice::SetSettings(const TplxSliceDefaultSettings& Value) {
  FSettings = Value;
  ApplyDefaultSettings();
}

void TplxSlice::ApplyDefaultSettings() {
  // Settings can arrive before the constructor has made the regions; they are then kept in
  // FSettings without being applied. The X axis is the first region made, so its absence stands
  // for that state.
  if (FXAxisContainer == nullptr) return;
  // Brackets opened by the setters below nest in this one, so applying the whole set costs at most
  // one rebuild.
  TplxSliceBracket bracket(this);
  FXAxisContainer->SetGrandTotalPosition(FSettings.XAxisSettings().GrandTotalPosition());
  FXAxisContainer->SetShowTotalAs(FSettings.XAxisSettings().ShowTotalAs());
  FYAxisContainer->SetGrandTotalPosition(FSettings.YAxisSettings().GrandTotalPosition());
  FYAxisContainer->SetShowTotalAs(FSettings.YAxisSettings().ShowTotalAs());
  const TplxAxisFieldDefaultSettings& fields = FSettings.AxisFieldSettings();
  // The casts give the list one element type; the axis and page pointers differ in type, and the
  // loop could not deduce one from them.
  for (TplxFieldsContainer* c : {static_cast<TplxFieldsContainer*>(FXAxisContainer.get()),
                                 static_cast<TplxFieldsContainer*>(FYAxisContainer.get()),
                                 static_cast<TplxFieldsContainer*>(FPageContainer.get())})
    for (std::int32_t i = 0; i < c->Fields()->Count(); ++i) {
      // This overwrites the total position and sort direction of the fields already placed, the
      // page's included, so values set on a single field before do not survive a change of the
      // settings.
      c->Fields()->Items(i)->SetTotalPosition(fields.TotalPosition());
      c->Fields()->Items(i)->SetSortDirection(fields.SortDirection());
    }
  bracket.Close();
}

// ---------------------------------------------------------------- binding

bool TplxSlice::Active() const {
  return FCube != nullptr && FCube->Active();
}

bool TplxSlice::CubeIsEqual(const TComponent* ACube) const {
  // Compares addresses only. A null argument equals a slice without a cube.
  return ACube == static_cast<const TComponent*>(FCube);
}

void TplxSlice::SetCube(TplxCube* Value) {
  // Null is let through even when there is no cube, because the destructor relies on this call to
  // let go of the filter manager as well.
  if (Value == FCube && Value != nullptr) return;
  const bool destroying = IsDestroying();
  // Declared before the bracket for two reasons: its constructor must see the change count without
  // that bracket, and on an error the bracket is given back before the flag is restored.
  TWholeSliceSetter setter(*this);
  std::optional<TplxSliceBracket> bracket;
  if (!destroying) bracket.emplace(this);
  if (FCube != nullptr) RemoveFreeNotification(FCube);
  // Assigned before the filter manager is dealt with, since a SetFilterManager call below reads
  // FCube to bind the manager it creates.
  FCube = Value;
  if (FCube != nullptr) FreeNotification(FCube);
  const bool own = FFilterManager != nullptr && FFilterManager == FOwnFilterManager.get();
  if (Value != nullptr) {
    // The slice's own manager follows to the new cube, and an assigned one without a cube is given
    // it. An assigned manager that filters a different cube is dropped for a new own one. One
    // already on this cube needs nothing, which is the case when SetFilterManager calls back here.
    if (FFilterManager != nullptr && (own || FFilterManager->Cube() == nullptr))
      FFilterManager->SetCube(Value);
    else if (FFilterManager != nullptr &&
             FFilterManager->Cube() != static_cast<TplxFilterCube*>(Value))
      SetFilterManager(nullptr);
  } else if (destroying) {
    SetFilterManager(nullptr);
  } else if (own) {
    // Only the slice's own manager is unbound. An assigned manager keeps its cube, as it may serve
    // others.
    FFilterManager->SetCube(nullptr);
  }
  if (bracket) {
    // The 1 stands for the bracket opened above, so that it is not mistaken for a caller's. Inside
    // a caller's BeginUpdate two brackets are open, and the slice fields are then taken anew at
    // once instead of waiting for the outer close.
    WholeSliceChanging({chs_SetCube}, 1);
    setter.Release();
    bracket->Close({chs_SetCube});
  }
}

void TplxSlice::SetFilterManager(TplxFilterManager* Value) {
  // Null goes on even when the slice already has its own manager: that one is freed, with the
  // filters it holds, and a fresh one takes its place.
  if (Value == FFilterManager && Value != nullptr) return;
  // A manager that filters another cube is refused.
  if (Value != nullptr && Value->Cube() != nullptr && FCube != nullptr &&
      Value->Cube() != static_cast<TplxFilterCube*>(FCube))
    return;
  const bool destroying = IsDestroying();
  TWholeSliceSetter setter(*this);
  std::optional<TplxSliceBracket> bracket;
  if (!destroying) bracket.emplace(this);
  if (FFilterManager != nullptr) {
    // The slice leaves the listener list while the manager still exists, because the next line may
    // free it. An assigned manager is not owned and is just let go.
    FFilterManager->ListnersManager()->RemoveListner(this);
    if (FFilterManager == FOwnFilterManager.get()) FOwnFilterManager.reset();
  }
  FFilterManager = Value;
  if (Value != nullptr) {
    Value->ListnersManager()->AddListner(this);
    // Whichever side has a cube gives it to the other. FFilterManager is already set at this
    // point, so the SetCube call finds a manager on the same cube and does not come back here. If
    // the manager's cube component is not a TplxCube, the slice stays without one.
    if (FCube == nullptr && Value->Cube() != nullptr) {
      if (auto* cube = dynamic_cast<TplxCube*>(Value->Cube()->CubeComponent())) SetCube(cube);
    } else if (FCube != nullptr && Value->Cube() == nullptr) {
      Value->SetCube(FCube);
    }
  } else if (!destroying) {
    // Outside destruction a slice is not left without a manager, so null means a new one owned by
    // the slice and bound to its present cube, which may be null.
    FOwnFilterManager = plxCreate<TplxFilterManager>(this);
    FFilterManager = FOwnFilterManager.get();
    FFilterManager->ListnersManager()->AddListner(this);
    FFilterManager->SetCube(FCube);
  }
  if (bracket) {
    WholeSliceChanging({chs_SetFilterManager}, 1);
    setter.Release();
    bracket->Close({chs_SetFilterManager});
  }
}

void TplxSlice::Notification(TComponent* AComponent, TOperation AOperation) {
  TplxAbstractSlice::Notification(AComponent, AOperation);
  // Just the removal of a component matters here; other operations have been dealt with by the
  // base class.
  if (AOperation != opRemove || AComponent == nullptr) return;
  if (AComponent == static_cast<TComponent*>(FCube))
    SetCube(nullptr);
  else if (AComponent == static_cast<TComponent*>(FFilterManager) &&
           FFilterManager != FOwnFilterManager.get())
    SetFilterManager(nullptr);
}

// ---------------------------------------------------------------- incoming alerts

bool TplxSlice::ExecuteAction(TplxAction* AAction) {
  // A null action is the one case that gives false. An action whose owner is neither a cube nor a
  // filter manager is ignored but still answered with true.
  if (AAction == nullptr) return false;
  TComponent* sender = AAction->Owner();
  if (dynamic_cast<TplxCube*>(sender) != nullptr)
    CubeChanged(AAction);
  else if (dynamic_cast<TplxFilterManager*>(sender) != nullptr)
    FilterManagerChanged(AAction);
  return true;
}

void TplxSlice::Touch(TplxChangesInSlice AChanges) {
  // While the semaphore is up a bracket would do nothing and the kinds would be lost, so they are
  // added to FOwedChanges for the rebuild that follows. Otherwise the bracket either rebuilds at
  // its close or adds the kinds to the one already open around it.
  if (FChangeSemaphore > 0) {
    FOwedChanges |= AChanges;
    return;
  }
  TplxSliceBracket bracket(this);
  bracket.Close(AChanges);
}

void TplxSlice::CubeChanged(TplxAction* AAction) {
  const auto* alert = dynamic_cast<const TplxCubeChangeAlert*>(AAction->ChangeAlert());
  if (alert == nullptr) return;
  const TplxChangesInCube changes = alert->ChangesInCube();
  switch (alert->CubeChangeType()) {
    case ccht_Field: {
      // Of the field changes, just those of groups concern the layout. An axis is named only when
      // a cube field stands on it; with none on either axis the kinds stay empty and no rebuild is
      // started.
      if (!changes.Contains(chc_GroupsChanged)) return;
      TplxChangesInSlice kinds;
      if (AnyCubeBound(*FXAxisContainer)) kinds.Include(chs_CapXAxis);
      if (AnyCubeBound(*FYAxisContainer)) kinds.Include(chs_CapYAxis);
      if (!kinds.Empty()) Touch(kinds);
      return;
    }
    case ccht_OneSplit: {
      const auto* splits = dynamic_cast<const TplxCubeSplitsChangeAlert*>(alert);
      if (splits == nullptr) return;
      TplxCommonField* split = SplitFieldOf(*splits);
      if (changes.Contains(chc_AddedOneSplit)) {
        TplxSliceBracket bracket(this);
        // The new part becomes a slice field but is placed on no region, so the close names the
        // same four kinds as a plain redraw.
        if (split != nullptr) FSliceFields->AddCubeField(split);
        bracket.Close({chs_XAxis, chs_YAxis, chs_Page, chs_Fact});
      } else if (changes.Contains(chc_DeletedOneSplit)) {
        // The slice field already went with the alert sent before the deletion, so what is left is
        // to have the filters taken into account.
        Touch({chs_FiltersChanged});
      } else if (changes.Contains(chc_DeletingOneSplit)) {
        // The part still exists: its slice field leaves every region and the
        // measures in a bracket of its own, so no bracket waits for the
        // second alert.
        TplxSliceBracket bracket(this);
        // The pointer is needed by the next two calls, so the slice field leaves the regions and
        // the measures first and is deleted from the list last. A part without a slice field
        // changes nothing.
        if (TplxSliceField* field = FSliceFields->ItemByCubeField(split)) {
          RemoveSliceFieldFromContainers(field);
          FMeasuresContainer->SliceFieldDeleting(field);
          FSliceFields->DeleteCubeField(split);
          // Removed while a rebuild's listeners run: the axes follow after them.
          if (FChangeSemaphore > 0)
            FOwedChanges |= {chs_CapXAxis, chs_CapYAxis, chs_CapPage, chs_CapMeasures};
        }
        bracket.Close();
      }
      return;
    }
    case ccht_NeedRedraw:
      Touch({chs_XAxis, chs_YAxis, chs_Page, chs_Fact});
      return;
    default:
      return;
  }
}

void TplxSlice::FilterManagerChanged(TplxAction* AAction) {
  const auto* alert = dynamic_cast<const TplxFiltersChangeAlert*>(AAction->ChangeAlert());
  if (alert == nullptr) return;
  switch (alert->FiltersChangeType()) {
    case plht_All:
      // The slice fields may point to cube fields and filters that are gone, so they are dealt
      // with before Touch can start a rebuild. The count is 0 because, unlike in the two binding
      // setters, no bracket of this method is open.
      WholeSliceChanging({chs_FilterManagerChanged}, 0);
      Touch({chs_FilterManagerChanged});
      return;
    case plht_EnabledItems:
      Touch({chs_FiltersChanged});
      return;
    case plht_NeedRedraw:
      Touch({chs_XAxis, chs_YAxis, chs_Page, chs_Fact});
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- fields and regions

TplxSliceField* TplxSlice::SliceField(std::int32_t AIndex) const {
  return FSliceFields->Items(AIndex);
}

std::int32_t TplxSlice::SliceFieldCount() const {
  return FSliceFields->Count();
}

TplxSliceField* TplxSlice::SliceFieldByName(const std::string& AName) const {
  return FSliceFields->ItemByName(AName);
}

void TplxSlice::SetFieldsOrder(TplxFieldsOrder Value) {
  if (Value == FFieldsOrder) return;
  FFieldsOrder = Value;
  FSliceFields->SetFieldsOrder(Value);
}

TplxCommonFieldsOfRegion* TplxSlice::FieldsOfRegion(TplxRegionOfField ARegion) const {
  // The measures have no entry in ContainerOfRegion, which would give null for them, so their list
  // is fetched directly.
  if (ARegion == rf_CapFacts) return FMeasuresContainer->MeasureFields();
  TplxFieldsContainer* c = ContainerOfRegion(ARegion);
  return c != nullptr ? c->Fields() : nullptr;
}

TplxFieldsContainer* TplxSlice::ContainerOfRegion(TplxRegionOfField ARegion) const {
  switch (ARegion) {
    case rf_Page:
      return FPageContainer.get();
    case rf_CapXAx:
      return FXAxisContainer.get();
    case rf_CapYAx:
      return FYAxisContainer.get();
    default:
      return nullptr;
  }
}

std::int32_t TplxSlice::FindSliceFieldInRegions(const TplxSliceField* ASliceField,
                                                TplxRegionOfField& ARegion) const {
  // The first region that holds the field wins. The measures are not searched, so a field used
  // only there is reported as rf_None and -1.
  for (TplxRegionOfField r : {rf_Page, rf_CapXAx, rf_CapYAx}) {
    const std::int32_t i = ContainerOfRegion(r)->Fields()->FindSliceField(ASliceField);
    if (i >= 0) {
      ARegion = r;
      return i;
    }
  }
  ARegion = rf_None;
  return -1;
}

void TplxSlice::RemoveSliceFieldFromContainers(const TplxSliceField* ASliceField) {
  TplxSliceBracket bracket(this);
  FXAxisContainer->RemoveField(ASliceField);
  FYAxisContainer->RemoveField(ASliceField);
  FPageContainer->RemoveField(ASliceField);
  bracket.Close();
}

// Fields without filtered values are skipped before the regions are searched. As that search
// leaves out the measures, a field that serves only as a measure counts as unattached and loses
// its filter too.
bool TplxSlice::ResetUnattachedFieldsFilter() {
  bool reset = false;
  for (std::int32_t i = 0; i < FSliceFields->Count(); ++i) {
    TplxSliceField* field = FSliceFields->Items(i);
    if (field->GetUVFilteredValuesCount() <= 0) continue;
    TplxRegionOfField region = rf_None;
    if (FindSliceFieldInRegions(field, region) >= 0) continue;
    field->SetAllFilter();
    reset = true;
  }
  return reset;
}

void TplxSlice::UpdateDisplayLabel(TplxCubeField* AField, const std::string& ANewLabel) {
  // Must be called while the cube field still carries its old label, because the test below
  // compares the stored caption with it. With the label "Sum" and the new label "Total", a caption
  // "Sum" becomes "Total", while "My sum" stays. Were the label changed first, an untouched
  // caption would look like one the user had set.
  const TplxCommonField* cubeField = AField != nullptr ? plxCommonFieldOf(AField) : nullptr;
  TplxSliceField* field = FSliceFields->ItemByCubeField(cubeField);
  // A caption the user changed in the slice stays.
  if (field != nullptr && field->StoredCaption() == cubeField->CubeFieldDisplayLabel())
    field->SetCaption(ANewLabel);
}

void TplxSlice::ResetDisplayLabelOfFields() {
  TplxSliceBracket bracket(this);
  // Slice fields that are not bound to a cube field have no label to return to and are passed
  // over.
  for (std::int32_t i = 0; i < FSliceFields->Count(); ++i)
    if (auto* field = dynamic_cast<TplxCommonSliceCubeField*>(FSliceFields->Items(i)))
      field->SetCaption(field->CubeField()->CubeFieldDisplayLabel());
  bracket.Close();
}

// ---------------------------------------------------------------- options and sizes

void TplxSlice::SetHideColZeros(bool Value) {
  if (Value == FHideColZeros) return;
  TplxSliceBracket bracket(this);
  // Turning the option off also clears the hiding held by the axis itself; turning it on leaves
  // that as it is. The close asks for the visible column list only, not for the trees or the
  // matrix.
  if (!Value) FXAxisContainer->ClearHideZeros();
  FHideColZeros = Value;
  bracket.Close({chs_NeedFillVisibleX});
}

void TplxSlice::SetHideRowZeros(bool Value) {
  if (Value == FHideRowZeros) return;
  TplxSliceBracket bracket(this);
  if (!Value) FYAxisContainer->ClearHideZeros();
  FHideRowZeros = Value;
  bracket.Close({chs_NeedFillVisibleY});
}

void TplxSlice::SetHideTotalForSingleValue(bool Value) {
  if (Value == FHideTotalForSingle) return;
  TplxSliceBracket bracket(this);
  FHideTotalForSingle = Value;
  // Totals can stand on either axis, so both visible lists are filled again.
  bracket.Close({chs_NeedFillVisibleX, chs_NeedFillVisibleY});
}

void TplxSlice::SetClearUnattachedFieldsFilter(bool Value) {
  if (Value == FClearUnattachedFieldsFilter) return;
  TplxSliceBracket bracket(this);
  FClearUnattachedFieldsFilter = Value;
  bracket.Close({chs_FiltersChanged});
}

void TplxSlice::SetDefaultColWidth(std::int32_t Value) {
  if (Value == FDefaultColWidth) return;
  TplxSliceBracket bracket(this);
  FDefaultColWidth = Value;
  bracket.Close({chs_DefaultColWidth});
}

void TplxSlice::SetDefaultRowHeight(std::int32_t Value) {
  if (Value == FDefaultRowHeight) return;
  TplxSliceBracket bracket(this);
  FDefaultRowHeight = Value;
  bracket.Close({chs_DefaultRowHeight});
}

std::int16_t TplxSlice::ColWidth(std::int32_t AIndex) const {
  return FXAxisContainer->GetCellSize(AIndex);
}

void TplxSlice::SetColWidth(std::int32_t AIndex, std::int16_t Value) {
  FXAxisContainer->SetCellSize(AIndex, Value);
}

std::int16_t TplxSlice::RowHeight(std::int32_t AIndex) const {
  return FYAxisContainer->GetCellSize(AIndex);
}

void TplxSlice::SetRowHeight(std::int32_t AIndex, std::int16_t Value) {
  FYAxisContainer->SetCellSize(AIndex, Value);
}

void TplxSlice::SetColsWidth(std::int16_t Value) {
  // Passing 0 keeps the columns tied to the default. With a default of 64, a value of 64 is handed
  // on as 0 and follows a later change of the default, while 65 is handed on as 65.
  FXAxisContainer->SetCellsSize(Value == FDefaultColWidth ? 0 : Value);
}

void TplxSlice::SetRowsHeight(std::int16_t Value) {
  FYAxisContainer->SetCellsSize(Value == FDefaultRowHeight ? 0 : Value);
}

void plxSetSliceSize(TplxSlice* ASlice, std::int16_t& AStored, std::int16_t AValue,
                     std::int32_t ADefault, TplxChangesInSlice AKinds) {
  if (ASlice != nullptr && AValue == ADefault) AValue = 0;
  // Compared after the default has been turned into 0, so setting the default on a size that
  // already follows it opens no bracket. With a default of 64, a stored 0 and a new 64 change
  // nothing, while a stored 90 becomes 0 in one bracket.
  if (AValue == AStored) return;
  TplxSliceBracket bracket(ASlice);
  AStored = AValue;
  bracket.Close(AKinds);
}

// ---------------------------------------------------------------- selection

void TplxSlice::InternalSetSelected(std::int32_t AMeasure, std::int32_t ACol, std::int32_t ARow,
                                    std::int32_t AColAdditionalTotal,
                                    std::int32_t ARowAdditionalTotal) {
  // No bracket, alert or range check: the caller sees to valid node indexes and to any redraw.
  FSelectedMeasure = AMeasure;
  FSelectedCol = ACol;
  FSelectedRow = ARow;
  FSelectedColAdditionalTotal = AColAdditionalTotal;
  FSelectedRowAdditionalTotal = ARowAdditionalTotal;
}

void TplxSlice::InternalSetSelectedVis(std::int32_t AMeasure, std::int32_t AColVis,
                                       std::int32_t ARowVis) {
  // The selection is kept as node and additional total indexes rather than visible positions.
  // SelectedCol and SelectedRow translate it back through the visible lists as they are when
  // asked.
  const TplxVisibleAxisNodes* x = FXAxisContainer->VisibleAxisNodes();
  const TplxVisibleAxisNodes* y = FYAxisContainer->VisibleAxisNodes();
  InternalSetSelected(AMeasure, x->GetIndex(AColVis), y->GetIndex(ARowVis),
                      x->GetAdditionalTotalIndex(AColVis), y->GetAdditionalTotalIndex(ARowVis));
}

std::int32_t TplxSlice::SelectedCol() const {
  // The measure takes part in the lookup only on the axis where the measures stand. With measures
  // on the rows, the column is looked up with measure -1 and SelectedRow passes FSelectedMeasure.
  const bool measures = FMeasuresContainer->Container() == FXAxisContainer.get();
  return FXAxisContainer->VisibleAxisNodes()->GetVisibleIndex(
      FSelectedCol, static_cast<std::int16_t>(measures ? FSelectedMeasure : -1),
      static_cast<std::int16_t>(FSelectedColAdditionalTotal));
}

std::int32_t TplxSlice::SelectedRow() const {
  const bool measures = FMeasuresContainer->Container() == FYAxisContainer.get();
  return FYAxisContainer->VisibleAxisNodes()->GetVisibleIndex(
      FSelectedRow, static_cast<std::int16_t>(measures ? FSelectedMeasure : -1),
      static_cast<std::int16_t>(FSelectedRowAdditionalTotal));
}

std::int32_t TplxSlice::ColCount() const {
  // The container is null early in construction and late in destruction; the count is then 0.
  return FXAxisContainer != nullptr ? FXAxisContainer->GetVisibleNodeCount() : 0;
}

std::int32_t TplxSlice::RowCount() const {
  return FYAxisContainer != nullptr ? FYAxisContainer->GetVisibleNodeCount() : 0;
}

bool TplxSlice::HaveLayout() const {
  return FXAxisContainer->RealLevelCount() > 0 || FYAxisContainer->RealLevelCount() > 0;
}

// ---------------------------------------------------------------- scripts

plat::StringList* TplxSlice::GetScript() {
  return FInterpreter->GetScript();
}

void TplxSlice::SetScript(const plat::StringList& AValue) {
  FInterpreter->SetScript(AValue);
}

std::string TplxSlice::GetScriptLanguage() {
  return FInterpreter->GetScriptLanguage();
}

void TplxSlice::SetScriptLanguage(const std::string& AValue) {
  TplxAbstractSlice::SetScriptLanguage(AValue);
  FInterpreter->SetScriptLanguage(AValue);
}

void TplxSlice::InitInterpreter() {
  // The constructor makes the interpreter before FDimensions, FMeasures and FCustomObject, so this
  // must run after they exist, or null pointers would be handed over. The slice keeps ownership;
  // the script variables get references.
  plat::script::Engine& engine = *FInterpreter->GetObject();
  FInterpreter->AddVariable("Dimensions", "TDimensions",
                            plxScriptObjectRef(engine, FDimensions.get()));
  FInterpreter->AddVariable("Measures", "TMeasures", plxScriptObjectRef(engine, FMeasures.get()));
  FInterpreter->AddVariable("SliceFields", "TplxSliceFields",
                            plxScriptObjectRef(engine, FSliceFields.get()));
  FInterpreter->AddVariable("CustomObject", "TplxCustomObject",
                            plxScriptObjectRef(engine, FCustomObject.get()));
}

plat::StringList* TplxSlice::GetCommonScript() {
  // The common script belongs to the filter manager, so slices that share a manager share it. A
  // finished slice has a manager, its own if need be; the null branches here and below serve the
  // time of construction and destruction.
  return FFilterManager != nullptr ? FFilterManager->GetCommonScript() : nullptr;
}

std::string TplxSlice::GetCommonScriptLanguage() {
  return FFilterManager != nullptr ? FFilterManager->GetCommonScriptLanguage()
                                   : TplxAbstractSlice::GetCommonScriptLanguage();
}

void TplxSlice::SetCommonScriptLanguage(const std::string& AValue) {
  // Without a manager there is nowhere to keep the language, and the value is dropped.
  if (FFilterManager != nullptr) FFilterManager->SetCommonScriptLanguage(AValue);
}

std::uint64_t TplxSlice::GetCommonScriptChangedTick() {
  return FFilterManager != nullptr ? FFilterManager->GetCommonScriptChangedTick() : 0;
}
