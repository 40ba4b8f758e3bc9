/*
 * Keeps a list of filters over one cube and turns their answers into a verdict per row, where true
 * means the row is filtered out. Edits run inside change brackets: StartChange opens one,
 * StopChange closes it with the kinds of change made, and the gathered kinds reach SendAlert,
 * which reopens and recalculates as needed before alerting the listeners. Alerts from the cube
 * come in through ExecuteAction and either update the filters in place or reopen them.
 * Transactions hold a bracket open between BeginUpdate and EndUpdate or RollBack. The
 * unique-values filter must stay at position 0, because GetUVFilter casts whatever stands there.
 */
#include "engine/cube/filters/filter_manager.h"

#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/string_utils.h"
#include "engine/cube/base/xml.h"
#include "platform/locale/date_format.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/stream.h"

namespace {

// A change bracket that is closed even when the work inside raises, so that
// the manager never stays with a bracket open.
class TplxFilterBracket {
 public:
  explicit TplxFilterBracket(TplxFilterManager& AManager) : FManager(AManager) {
    FManager.StartChange();
  }
  // Reached with FOpen still set only when the work left early. Nothing may escape from here: an
  // exception thrown during unwinding would end the program.
  ~TplxFilterBracket() {
    if (!FOpen) return;
    try {
      FManager.StopChange({});
    } catch (...) {
    }
  }
  TplxFilterBracket(const TplxFilterBracket&) = delete;
  TplxFilterBracket& operator=(const TplxFilterBracket&) = delete;

  void Close(TplxChangesInFilters AChanges) {
    // Cleared first, so that a StopChange that raises is not followed by a second one from the
    // destructor, which would unbalance the bracket count.
    FOpen = false;
    FManager.StopChange(AChanges);
  }

 private:
  TplxFilterManager& FManager;
  bool FOpen = true;
};

}  // namespace

TplxFilterManager::TplxFilterManager(TComponent* AOwner) : TplxComponent(AOwner) {
  FFilters.Add(new TplxUVFilter(this));
}

TplxFilterManager::~TplxFilterManager() {
  // The filters were built with a pointer to this manager, so they go while its rows and cube are
  // still in place.
  FFilters.Clear();
  FRows.Reset(0);
  if (FCubeComponent != nullptr) FCubeComponent->ListnersManager()->RemoveListner(this);
  FCube = nullptr;
  FCubeComponent = nullptr;
}

// ---------------------------------------------------------------- cube and state

void TplxFilterManager::SetCube(TplxFilterCube* Value) {
  if (Value == FCube) return;
  TplxComponent* component = Value != nullptr ? Value->CubeComponent() : nullptr;
  // A slice that owns the manager decides which cube it may show; the
  // manager keeps its cube, and keeps following it, when the slice refuses.
  if (const auto* slice = dynamic_cast<const TplxAbstractSlice*>(Owner());
      slice != nullptr && !slice->CubeIsEqual(component))
    return;
  // A manager being destroyed only swaps its pointers and listeners; without the bracket there is
  // no reopening and no alert.
  const bool destroying = IsDestroying();
  if (!destroying) StartChange();
  // Must precede the assignments below, since FCubeComponent is the only way back to the old
  // cube's listener list.
  if (FCubeComponent != nullptr) FCubeComponent->ListnersManager()->RemoveListner(this);
  FCube = Value;
  FCubeComponent = component;
  // Slices drop the manager while we walk, so walk a copy.
  std::vector<TplxAbstractSlice*> slices;
  for (std::int32_t i = 0; i < FListnersManager->Count(); ++i)
    if (auto* s = dynamic_cast<TplxAbstractSlice*>(FListnersManager->Listner(i)))
      slices.push_back(s);
  // Membership is tested again for each slice, before it is touched, because clearing one slice
  // may have taken others off the list.
  for (TplxAbstractSlice* s : slices)
    if (FListnersManager->Contains(s) && !s->CubeIsEqual(component)) s->ClearFilterManager();
  if (FCubeComponent != nullptr) FCubeComponent->ListnersManager()->AddListner(this);
  if (!destroying) StopChange({chf_SetCube});
}

void TplxFilterManager::Notification(TComponent* AComponent, TOperation AOperation) {
  TplxComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent != nullptr && AComponent == FCubeComponent) {
    // Nothing of the per-row state may outlive the cube's rows, and no
    // transaction the cube's fields took part in.
    AbortTransaction();
    // Close aborts a transaction too, but returns at once when the manager is not open. The call
    // above covers a transaction begun while the manager was closed, which BeginUpdate permits.
    Close();
    FCube = nullptr;
    FCubeComponent = nullptr;
  }
}

// Does nothing, without an error, when there is no cube or the cube is inactive, so callers that
// need rows must check Opened(). It computes no verdict; that is left to a later CalcFilter.
void TplxFilterManager::Open() {
  if (FOpened || FCube == nullptr || !FCube->CubeActive()) return;
  FRows.Reset(FCube->CubeRecordsCount());
  FFieldCount = FCube->CubeFieldCount();
  for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->Open();
  FOpened = true;
}

void TplxFilterManager::Close() {
  if (!FOpened) return;
  AbortTransaction();
  for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->Close();
  FRows.Reset(0);
  FFieldCount = 0;
  FOpened = false;
}

// Differs from RollBack in that it never calls StopChange, so it sends nothing itself. If a
// transaction alone is open, the count goes from 1 to 0 and the gathered kinds are dropped. If a
// reopen bracket surrounds the call, the count goes from 2 to 1 and that bracket still sends its
// alert.
void TplxFilterManager::AbortTransaction() {
  if (!FUpdating) return;
  if (FFieldTransaction != nullptr)
    FFieldTransaction->RollBack();
  else
    for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->RollBack();
  FUpdating = false;
  FFieldTransaction = nullptr;
  FChanges -=
      TplxChangesInFilters{chf_Changed, chf_ActivedFilterChanged, chf_NonActivedFilterChanged};
  // The transaction's own bracket; an enclosing one (a reopen) sends.
  if (FChangeCount > 0 && --FChangeCount == 0) FChanges = {};
}

void TplxFilterManager::ReOpen() {
  Close();
  if (FCube != nullptr) Open();
}

void TplxFilterManager::CalcFilter() {
  // The filters that take part, in list order.
  std::vector<TplxFilter*> asked;
  // StartCalcFilter both prepares a filter and tells whether it takes part, so it is called on
  // every filter, once per calculation.
  for (std::int32_t i = 0; i < FFilters.Count(); ++i)
    if (FFilters.Items(i)->StartCalcFilter()) asked.push_back(FFilters.Items(i));
  const bool any = !asked.empty();
  TplxUVFilter* uv = GetUVFilter();
  uv->StartCalcOnlyAvailable(!any);
  if (FOnlyAvailableSupport) {
    const bool uvActive = uv->Active();
    // No short cut between the two verdicts here: the availability flags need to know what the
    // other filters say of a row even when the unique-values filter already excludes it. For a row
    // that only the values exclude, byValues is true and byOthers false, so the flags receive
    // false while the row is still filtered out.
    FRows.Calc(any, [&](std::int32_t r) {
      const bool byValues = uvActive && uv->CalcFilterOnRecWithAvailable(r);
      bool byOthers = false;
      for (TplxFilter* f : asked)
        if (f != uv && f->CalcFilterOnRec(r)) {
          byOthers = true;
          break;
        }
      uv->SetAvailablesFlags(r, byOthers);
      return byValues || byOthers;
    });
  } else {
    // Without availability flags the first filter that excludes a row settles it, and the rest are
    // not asked.
    FRows.Calc(any, [&](std::int32_t r) {
      for (TplxFilter* f : asked)
        if (f->CalcFilterOnRec(r)) return true;
      return false;
    });
  }
  // Goes to all filters, also to those that declined to take part.
  for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->StopCalcFilter();
}

// ---------------------------------------------------------------- change protocol

void TplxFilterManager::StopChange(TplxChangesInFilters AChanges) {
  FinishChange(FChanges, AChanges, TplxCloseRule::SendGathered,
               [this](TplxChangesInFilters& AGathered) { SendAlert(AGathered); });
}

void TplxFilterManager::SendAlert(TplxChangesInFilters& AGathered) {
  // A copy, because AGathered is emptied before the alert that carries these kinds is built. With
  // chf_NonActivedFilterChanged alone the set left for the test below is empty, so the alert goes
  // out without a recalculation; with chf_SetCube the added chf_Changed makes sure of one.
  TplxChangesInFilters changes = AGathered;
  if (changes.Contains(chf_SetCube)) {
    ReOpen();
    changes.Include(chf_Changed);
  }
  // Also after a reset: a field in single mode keeps filtering, so the row
  // verdict is computed, never assumed to be "all rows pass".
  if (!(changes - TplxChangesInFilters{chf_NonActivedFilterChanged}).Empty()) CalcFilter();
  // Brackets that listeners open while they handle the alert start afresh.
  AGathered = {};
  DoChange(std::make_unique<TplxFiltersChangeAlert>(FiltersChangeTypeOfChanges(changes), changes));
}

bool TplxFilterManager::ExecuteAction(TplxAction* AAction) {
  if (AAction == nullptr) return false;
  // Actions of any owner but the current cube are ignored, yet still answered with true.
  if (FCubeComponent != nullptr && AAction->Owner() == FCubeComponent) CubeChanged(AAction);
  return true;
}

void TplxFilterManager::CubeChanged(TplxAction* AAction) {
  const auto* alert = dynamic_cast<const TplxCubeChangeAlert*>(AAction->ChangeAlert());
  if (alert == nullptr) {
    FListnersManager->SendAction(AAction);
    return;
  }
  // Splits alerts of a type other than ccht_OneSplit and ccht_FieldList end in this block and are
  // not passed on.
  if (const auto* splits = dynamic_cast<const TplxCubeSplitsChangeAlert*>(alert)) {
    if (splits->CubeChangeType() == ccht_OneSplit) {
      const TplxChangesInCube changes = splits->ChangesInCube();
      if (changes.Contains(chc_AddedOneSplit)) {
        GetUVFilter()->SubFieldAdded(splits->MasterField(), splits->SplitFieldIndex());
      } else if (changes.Contains(chc_DeletedOneSplit)) {
        // The rows that the removed part excluded pass again.
        if (GetUVFilter()->SubFieldDeleted(splits->MasterField(), splits->SplitFieldIndex()) &&
            FOpened)
          CalcFilter();
      }
      // Passed on last, so that listeners find the filter tree and the verdict already updated.
      FListnersManager->SendAction(AAction);
      return;
    }
    // Parts replaced or an attribute removed come as a field-list change.
    if (splits->CubeChangeType() != ccht_FieldList) return;
  }
  switch (alert->CubeChangeType()) {
    case ccht_All:
    case ccht_ChangesInData: {
      // The bracket opens before ReOpen, so that a transaction aborted on the way gives up only
      // its own count and the single alert is sent by Close below.
      TplxFilterBracket bracket(*this);
      ReOpen();
      bracket.Close({chf_Changed});
      break;
    }
    case ccht_FieldList: {
      TplxFilterBracket bracket(*this);
      FieldListChanged(*alert);
      bracket.Close({chf_Changed});
      break;
    }
    default:
      FListnersManager->SendAction(AAction);
      break;
  }
}

void TplxFilterManager::FieldListChanged(const TplxCubeChangeAlert& AAlert) {
  const TplxChangesInCube changes = AAlert.ChangesInCube();
  TplxUVFilter* uv = GetUVFilter();
  if (changes.Contains(chc_AddedFields)) {
    // Nothing to adjust while closed: the next Open reads the field count from the cube.
    if (!FOpened) return;
    FFieldCount = FCube->CubeFieldCount();
    uv->FieldsAdded(FFieldCount);
  } else if (changes.Contains(chc_DeletedField)) {
    if (!FOpened) return;
    const std::int32_t i = AAlert.FieldIndex();
    // Checked before the count is lowered, so that an index outside the list leaves the count and
    // the field filters in step.
    if (i < 0 || i >= uv->CubeFieldFilters().Count()) return;
    --FFieldCount;
    uv->FieldDeleted(i);
  } else if (changes.Contains(chc_ChangedSplits)) {
    uv->SubFieldsChanged(AAlert.FieldIndex());
  }
}

// ---------------------------------------------------------------- filters

TplxFilter* TplxFilterManager::GetFilterByName(const std::string& AName) const {
  const std::int32_t i = GetFilterIndexByName(AName);
  return i >= 0 ? FFilters.Items(i) : nullptr;
}

std::int32_t TplxFilterManager::GetFilterIndexByName(const std::string& AName) const {
  for (std::int32_t i = 0; i < FFilters.Count(); ++i)
    if (plStrCompare(FFilters.Items(i)->Name(), AName) == 0) return i;
  return -1;
}

std::int32_t TplxFilterManager::AddFilter(std::unique_ptr<TplxFilter> AFilter) {
  // On a duplicate name the new filter is destroyed with the unique_ptr, and the list stays as it
  // was.
  if (GetFilterIndexByName(AFilter->Name()) >= 0) return -1;
  StartChange();
  const std::int32_t result = FFilters.Add(AFilter.release());
  StopChange({chf_ActivedFilterChanged});
  return result;
}

std::int32_t TplxFilterManager::CreateEventFilter(const std::string& AName,
                                                  const std::string& ACaption) {
  return AddFilter(std::make_unique<TplxEventFilter>(this, AName, ACaption));
}

std::int32_t TplxFilterManager::CreateScriptFilter(const std::string& AName,
                                                   const std::string& ACaption,
                                                   const std::string& /*AScript*/) {
  return AddFilter(std::make_unique<TplxScriptFilter>(this, AName, ACaption));
}

std::int32_t TplxFilterManager::CreateExpressionFilter(const std::string& AName,
                                                       const std::string& ACaption,
                                                       const std::string& /*AExpression*/) {
  return AddFilter(std::make_unique<TplxExpFilter>(this, AName, ACaption));
}

void TplxFilterManager::DeleteFilter(const std::string& AName) {
  const std::int32_t i = GetFilterIndexByName(AName);
  // The rest of the engine relies on the unique-values filter at position 0.
  if (i <= 0) return;
  StartChange();
  // Read before the deletion, after which the filter is gone. Removing an inactive filter reports
  // chf_NonActivedFilterChanged, which by itself causes no recalculation.
  const bool wasActive = FFilters.Items(i)->Active();
  FFilters.Delete(i);
  StopChange({wasActive ? chf_ActivedFilterChanged : chf_NonActivedFilterChanged});
}

void TplxFilterManager::ResetAllFilters() {
  TplxFilterBracket bracket(*this);
  for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->ResetFilter();
  bracket.Close({chf_ResetAllFilters});
}

void TplxFilterManager::SetOnlyAvailableSupport(bool Value) {
  if (Value == FOnlyAvailableSupport) return;
  FOnlyAvailableSupport = Value;
  GetUVFilter()->SetOnlyAvailableSupport(Value);
  // Only the availability branch of CalcFilter fills in the flags, so switching it on needs a pass
  // over the rows; switching it off keeps the verdict as it stands.
  if (Value) CalcFilter();
}

// ---------------------------------------------------------------- transactions

void TplxFilterManager::BeginUpdate() {
  if (FCube == nullptr) return;
  // Transactions do not nest. The check comes before StartChange, so a refused call leaves the
  // bracket count untouched.
  if (FUpdating) RaiseplError(explTransactionAlreadyStarted);
  StartChange();
  FUpdating = true;
  for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->BeginUpdate();
}

void TplxFilterManager::EndUpdate() {
  if (FCube == nullptr || !FUpdating || FFieldTransaction != nullptr) return;
  for (std::int32_t i = 0; i < FFilters.Count(); ++i)
    if (!FFilters.Items(i)->EndUpdate()) {
      // FUpdating must still be true here, or RollBack would return without doing anything. One
      // filter that fails to end thus undoes the transaction for all of them.
      RollBack();
      return;
    }
  // Cleared before the bracket closes, so that a listener handling the alert sees no open
  // transaction and may begin its own.
  FUpdating = false;
  StopChange({});
}

void TplxFilterManager::RollBack() {
  if (FCube == nullptr || !FUpdating || FFieldTransaction != nullptr) return;
  for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->RollBack();
  FUpdating = false;
  // The edits are undone, so their kinds must not trigger a recalculation on closing. Other kinds,
  // such as chf_ResetAllFilters, stay gathered.
  FChanges -=
      TplxChangesInFilters{chf_Changed, chf_ActivedFilterChanged, chf_NonActivedFilterChanged};
  StopChange({});
}

// ---------------------------------------------------------------- document

void TplxFilterManager::SaveToXMLItem(TplxXMLItem& AItem) {
  AItem.SetName("filters");
  // LoadFromXMLItem accepts this version only, so the two must change together.
  AItem.SetIntProp("version", 2);
  AItem.SetProp("timestamp", plat::FormatDateTime("", plat::Now()));
  for (std::int32_t i = 0; i < FFilters.Count(); ++i) FFilters.Items(i)->SaveToXML(AItem);
}

namespace {

// The "value" elements under AItem, counted up to one past ALimit.
std::int32_t CountValues(const TplxXMLItem& AItem, std::int32_t ALimit) {
  std::int32_t n = 0;
  // An explicit stack instead of recursion, so a deeply nested document cannot exhaust the call
  // stack. With a limit of 100000 the count stops at 100001, enough to show that the limit is
  // passed.
  std::vector<const TplxXMLItem*> open{&AItem};
  while (!open.empty() && n <= ALimit) {
    const TplxXMLItem* item = open.back();
    open.pop_back();
    for (std::int32_t k = 0; k < item->Count() && n <= ALimit; ++k) {
      const TplxXMLItem* child = item->Items(k);
      if (child->Name() == "value") ++n;
      if (child->Count() > 0) open.push_back(child);
    }
  }
  return n;
}

}  // namespace

bool TplxFilterManager::LoadFromXMLItem(const TplxXMLItem& AItem) {
  // Returns before the reset, so a document of another name or version leaves the filters
  // untouched.
  if (AItem.Name() != "filters" || AItem.IntProp("version") != 2) return false;
  // Each listed value costs a look-up in its field's values: a document
  // beyond the bound is refused before the first.
  if (CountValues(AItem, cplMaxFilterDocumentValues) > cplMaxFilterDocumentValues) {
    throw plat::Error("The filter document lists more than " +
                      std::to_string(cplMaxFilterDocumentValues) +
                      " values, the most one may hold: it is not read");
  }
  TplxFilterBracket bracket(*this);
  ResetAllFilters();
  for (std::int32_t k = 0; k < AItem.Count(); ++k) {
    const TplxXMLItem* child = AItem.Items(k);
    // Loading creates no filters: an element whose name matches none is skipped, and a filter the
    // document does not mention stays reset.
    if (TplxFilter* f = GetFilterByName(child->Prop("name"))) f->LoadFromXML(*child);
  }
  // No kind is needed here, since ResetAllFilters has already gathered chf_ResetAllFilters in this
  // bracket.
  bracket.Close({});
  return true;
}

void TplxFilterManager::SaveToXML(TplxXMLDocument& ADocument) {
  SaveToXMLItem(*ADocument.Root());
}

bool TplxFilterManager::LoadFromXML(const TplxXMLDocument& ADocument) {
  return LoadFromXMLItem(*ADocument.Root());
}

void TplxFilterManager::SaveToStream(plat::Stream& AStream) {
  TplxXMLDocument doc;
  doc.SetAutoIndent(true);
  SaveToXML(doc);
  doc.SaveToStream(AStream);
}

bool TplxFilterManager::LoadFromStream(plat::Stream& AStream) {
  char head[2];
  if (AStream.Read(head, 2) < 2) return false;
  // The text must start with the XML declaration at the very first byte; a leading blank or byte
  // order mark is refused.
  if (head[0] != '<' || head[1] != '?') return false;
  // Steps back over the two bytes so that the parser sees the whole declaration; the stream must
  // therefore be able to seek.
  AStream.Seek(-2, plat::SeekOrigin::Current);
  TplxXMLDocument doc;
  doc.LoadFromStream(AStream);
  // A document cut short is not applied in part.
  if (doc.Truncated()) return false;
  return LoadFromXML(doc);
}

void TplxFilterManager::SaveToFile(const std::string& AFileName) {
  plat::ReplaceFile(AFileName, [this](plat::Stream& AStream) { SaveToStream(AStream); });
}

bool TplxFilterManager::LoadFromFile(const std::string& AFileName) {
  plat::FileStream stream(AFileName, plat::FileMode::OpenRead);
  return LoadFromStream(stream);
}

plat::StringList* TplxFilterManager::GetCommonScript() {
  // The script belongs to the cube, so without one callers get null here and a tick of 0 below.
  return FCubeComponent != nullptr ? FCubeComponent->GetCommonScript() : nullptr;
}

std::uint64_t TplxFilterManager::GetCommonScriptChangedTick() {
  return FCubeComponent != nullptr ? FCubeComponent->GetCommonScriptChangedTick() : 0;
}
