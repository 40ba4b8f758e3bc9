/*
 * Keeps components informed of each other's end and delivers alerts to listeners. DoChange wraps
 * an alert in an action, SendAction passes it to the ExecuteAction of the listeners, and OnChanged
 * follows. Joining as a listener also sets up a free notification, so a dying listener comes back
 * through Notification and RemoveListner and leaves the list. The links are raw pointers kept on
 * both sides, so both sides must be cut together.
 */
#include "engine/cube/base/component.h"

#include <algorithm>

namespace {

// Keeps the order of the remaining entries, on which the sending order depends, and does nothing
// when the item is absent.
void Erase(std::vector<TComponent*>& AList, const TComponent* AItem) {
  AList.erase(std::remove(AList.begin(), AList.end(), AItem), AList.end());
}

bool Has(const std::vector<TComponent*>& AList, const TComponent* AItem) {
  return std::find(AList.begin(), AList.end(), AItem) != AList.end();
}

}  // namespace

void TComponentDeleter::operator()(TComponent* AComponent) const noexcept {
  if (AComponent == nullptr) return;
  // Must come before delete: once the destructors reach TComponent, the derived parts are gone and
  // receivers would be handed a partial object.
  AComponent->Destroying();
  delete AComponent;
}

// --- TComponent ---

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner != nullptr) FOwner->FOwned.push_back(this);
}

TComponent::~TComponent() {
  // Does nothing when the deleter has already run it; it covers components destroyed in another
  // way.
  Destroying();
  // Without this, an owned component that outlives its owner would reach into the dead owner's
  // list from its own destructor.
  for (TComponent* c : FOwned) c->FOwner = nullptr;
  if (FOwner != nullptr) Erase(FOwner->FOwned, this);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  // One entry per pair, however often this is called, so a partner is told only once.
  if (!Has(FFreeNotifies, AComponent)) FFreeNotifies.push_back(AComponent);
  if (!Has(AComponent->FFreeNotifies, this)) AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  Erase(FFreeNotifies, AComponent);
  Erase(AComponent->FFreeNotifies, this);
}

void TComponent::Destroying() {
  if (FDestroying) return;
  // Set before the loop, so a receiver that calls back into Destroying returns at once.
  FDestroying = true;
  // Each receiver may change either list (leave listener lists, destroy
  // others), so take one entry at a time.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // The back link is cut before the call, because c may be destroyed inside Notification and
    // must not then notify this component again.
    Erase(c->FFreeNotifies, this);
    c->Notification(this, opRemove);
  }
}

bool TComponent::ExecuteAction(TplxAction*) {
  return false;
}

void TComponent::Notification(TComponent*, TOperation) {}

// --- TplxListnersManager ---

TComponent* TplxListnersManager::Listner(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return FListners[static_cast<std::size_t>(i)];
}

bool TplxListnersManager::Contains(const TComponent* AComponent) const {
  return Has(FListners, AComponent);
}

void TplxListnersManager::SendAction(TplxAction* AAction) {
  // Listeners may join or leave during a call, which would invalidate iterators of the live list.
  // The Contains test compares addresses only, so an entry that has since died is not
  // dereferenced.
  const std::vector<TComponent*> snapshot = FListners;
  for (TComponent* l : snapshot)
    if (Contains(l)) l->ExecuteAction(AAction);
}

void TplxListnersManager::Listners_Proc(const std::function<void(TComponent*)>& AProc) {
  const std::vector<TComponent*> snapshot = FListners;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    if (Contains(*it)) AProc(*it);
}

TplxListnersManagerComponent::TplxListnersManagerComponent(TplxComponent* AOwner)
    : TplxListnersManager(AOwner), FComponentOwner(AOwner) {}

void TplxListnersManagerComponent::AddListner(TComponent* AComponent) {
  if (Contains(AComponent)) return;
  // A null gets past the Contains test and is stopped here. An override must go on refusing null,
  // or SendAction would call through it.
  if (!FComponentOwner->AllowAddListner(AComponent)) return;
  FComponentOwner->FreeNotification(AComponent);
  FListners.push_back(AComponent);
  FComponentOwner->ListnerAdded(AComponent);
}

void TplxListnersManagerComponent::RemoveListner(TComponent* AComponent) {
  if (AComponent == nullptr || !Contains(AComponent)) return;
  // Erased first, so ListnerRemoved sees the list without the component. When the listener is
  // dying, its links are already cut and the next call finds nothing to remove.
  Erase(FListners, AComponent);
  FComponentOwner->RemoveFreeNotification(AComponent);
  FComponentOwner->ListnerRemoved(AComponent);
}

// --- TplxComponent ---

TplxComponent::TplxComponent(TComponent* AOwner)
    : TComponent(AOwner),
      FListnersManager(std::make_unique<TplxListnersManagerComponent>(this)),
      FScriptLanguage("PascalScript") {}

TplxComponent::~TplxComponent() {
  // Listeners hear of the end while the listener list still exists.
  Destroying();
}

void TplxComponent::AfterConstruction() {
  SetDefaults();
}

void TplxComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  // Any dying partner may be passed on, since RemoveListner ignores a component that is not a
  // listener.
  if (AOperation == opRemove && FListnersManager != nullptr)
    FListnersManager->RemoveListner(AComponent);
}

void TplxComponent::DoChange(std::unique_ptr<TplxChangeAlert> AChangeAlert) {
  // The action owns the alert until this method ends, so both are freed even when a listener
  // throws; OnChanged is then not called.
  const TplxOwned<TplxAction> action = TplxAction::CreatePLAction(this, std::move(AChangeAlert));
  FListnersManager->SendAction(action.get());
  if (FOnChanged) FOnChanged(this, action->ChangeAlert());
}

void TplxComponent::StartChange() {
  // GatherChange skips its count in the same way, so the semaphore must span whole brackets.
  // Raised between a start and its stop, it would leave the count at 1.
  if (FChangeSemaphore > 0) return;
  // Only the outermost bracket fires the event: two nested starts raise the count to 2 but call it
  // once.
  if (FChangeCount++ == 0 && FOnStartChange) FOnStartChange(this);
}

void TplxComponent::ListnerAdded(TComponent*) {}
void TplxComponent::ListnerRemoved(TComponent*) {}
plat::StringList* TplxComponent::GetCommonScript() {
  return nullptr;
}
std::string TplxComponent::GetCommonScriptLanguage() {
  return "PascalScript";
}
plat::StringList* TplxComponent::GetScript() {
  return nullptr;
}
std::string TplxComponent::GetScriptLanguage() {
  return FScriptLanguage;
}
void TplxComponent::SetCommonScript(const plat::StringList&) {}
void TplxComponent::SetCommonScriptLanguage(const std::string&) {}
void TplxComponent::SetScript(const plat::StringList&) {}
void TplxComponent::SetScriptLanguage(const std::string& AValue) {
  FScriptLanguage = AValue;
}
void TplxComponent::SetDefaults() {}
bool TplxComponent::AllowAddListner(TComponent* AComponent) {
  return AComponent != nullptr;
}
void TplxComponent::InitInterpreter() {}
std::uint64_t TplxComponent::GetCommonScriptChangedTick() {
  return 0;
}
