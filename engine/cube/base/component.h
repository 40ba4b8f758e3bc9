#pragma once
// The component family of the engine: the component model (owner, name, free
// notification, loading state, action hook), the change bracket with its
// listeners, the action that carries an alert, and the abstract slice.
//
// Construction and destruction run in two phases. Create components with
// plxCreate (it calls AfterConstruction, where SetDefaults runs with the full
// object in place) and hold them in TplxOwned, whose deleter sends the free
// notifications while the whole object still exists.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cube/base/alerts.h"

namespace plat {
class Stream;
class StringList;
}  // namespace plat

class TComponent;
class TplxAction;
class TplxComponent;

enum TOperation : std::uint8_t { opInsert, opRemove };

// Runs Destroying (free notifications, while the object is whole), then deletes.
struct TComponentDeleter {
  void operator()(TComponent* AComponent) const noexcept;
};

template <class T>
using TplxOwned = std::unique_ptr<T, TComponentDeleter>;

// The component model the engine family builds on.
class TComponent {
 public:
  explicit TComponent(TComponent* AOwner);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent();

  // The owner is a back reference (the sender of an action, the cube of a
  // filter manager); whoever holds the TplxOwned frees the component. An owner
  // that goes first clears the back references of what it owned.
  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& AName) { FName = AName; }

  // Second construction phase, run by plxCreate once the object is complete.
  virtual void AfterConstruction() {}

  // Both components remember each other; whichever is destroyed first tells
  // the other through Notification(dying, opRemove).
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Sends the free notifications (once); the destructor runs it too.
  void Destroying();
  bool IsDestroying() const { return FDestroying; }

  // Streaming: properties read while loading are applied in Loaded.
  void BeginLoading() { FLoading = true; }
  bool IsLoading() const { return FLoading; }
  virtual void Loaded() { FLoading = false; }

  // The action hook through which listeners receive alerts; true when handled.
  virtual bool ExecuteAction(TplxAction* AAction);

 protected:
  virtual void Notification(TComponent* AComponent, TOperation AOperation);

 private:
  TComponent* FOwner;
  std::string FName;
  std::vector<TComponent*> FOwned;
  std::vector<TComponent*> FFreeNotifies;
  bool FLoading = false;
  bool FDestroying = false;
};

// Builds a component in both phases.
template <class T, class... TArgs>
TplxOwned<T> plxCreate(TArgs&&... AArgs) {
  TplxOwned<T> c(new T(std::forward<TArgs>(AArgs)...));
  c->AfterConstruction();
  return c;
}

// The listeners of a component, in the order they joined. Listeners are not owned.
class TplxListnersManager {
 public:
  explicit TplxListnersManager(TComponent* AOwner) : FOwner(AOwner) {}
  TplxListnersManager(const TplxListnersManager&) = delete;
  TplxListnersManager& operator=(const TplxListnersManager&) = delete;
  virtual ~TplxListnersManager() = default;

  virtual void AddListner(TComponent* AComponent) = 0;
  virtual void RemoveListner(TComponent* AComponent) = 0;

  TComponent* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FListners.size()); }
  // None outside 0 .. Count - 1.
  TComponent* Listner(int i) const;
  bool Contains(const TComponent* AComponent) const;

  // The i-th listener (from 0) that is a C, counting only those; none when fewer.
  template <class C>
  C* ListnerByClass(int i) const {
    for (TComponent* l : FListners)
      if (C* c = dynamic_cast<C*>(l); c != nullptr && i-- == 0) return c;
    return nullptr;
  }
  template <class C>
  int ListnerByClassCount() const {
    int n = 0;
    for (TComponent* l : FListners) n += dynamic_cast<C*>(l) != nullptr ? 1 : 0;
    return n;
  }
  // Interfaces are abstract classes that a listener derives from.
  template <class I>
  I* ListnerByInterface(int i) const {
    return ListnerByClass<I>(i);
  }
  template <class I>
  int ListnerByInterfaceCount() const {
    return ListnerByClassCount<I>();
  }

  // Every listener's ExecuteAction, first joined first. A listener that leaves
  // (or is destroyed) during the walk is skipped; one that joins is not visited.
  void SendAction(TplxAction* AAction);
  // AProc for every listener, last joined first; AProc may remove listeners.
  void Listners_Proc(const std::function<void(TComponent*)>& AProc);

 protected:
  TComponent* FOwner;
  std::vector<TComponent*> FListners;
};

class TplxListnersManagerComponent : public TplxListnersManager {
 public:
  explicit TplxListnersManagerComponent(TplxComponent* AOwner);

  void AddListner(TComponent* AComponent) override;
  void RemoveListner(TComponent* AComponent) override;

 private:
  TplxComponent* FComponentOwner;
};

// Carries one alert to listeners; the sending component is its owner.
class TplxAction : public TComponent {
 public:
  explicit TplxAction(TComponent* AOwner) : TComponent(AOwner) {}
  TplxAction(TComponent* AOwner, std::unique_ptr<TplxChangeAlert> AChangeAlert)
      : TComponent(AOwner), FChangeAlert(std::move(AChangeAlert)) {}
  static TplxOwned<TplxAction> CreatePLAction(TComponent* AOwner,
                                              std::unique_ptr<TplxChangeAlert> AChangeAlert) {
    return plxCreate<TplxAction>(AOwner, std::move(AChangeAlert));
  }

  TplxChangeAlert* ChangeAlert() const { return FChangeAlert.get(); }
  // Replaces the alert; the old one is handed back to the caller, not freed.
  std::unique_ptr<TplxChangeAlert> SetChangeAlert(std::unique_ptr<TplxChangeAlert> AValue) {
    std::swap(FChangeAlert, AValue);
    return AValue;
  }

 private:
  std::unique_ptr<TplxChangeAlert> FChangeAlert;
};

// How a subclass's StopChange treats the close that makes the count 0.
enum class TplxCloseRule : std::uint8_t {
  // The cube: an unmatched close sends at once, and an empty set is sent too.
  SendAlways,
  // Filter managers and slices: nothing is sent for an empty set, and an
  // unmatched close does nothing at all (the count never goes below 0, so
  // later brackets still send).
  SendGathered
};

class TplxComponent : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TplxComponent* Sender)>;
  using TplxChanged = std::function<void(TplxComponent* Sender, TplxChangeAlert* AChangeAlert)>;

  explicit TplxComponent(TComponent* AOwner);
  ~TplxComponent() override;

  // Calls SetDefaults.
  void AfterConstruction() override;

  std::string Version() const { return "2.5.4"; }
  void SetVersion(const std::string&) {}

  const TNotifyEvent& OnStartChange() const { return FOnStartChange; }
  void SetOnStartChange(TNotifyEvent AValue) { FOnStartChange = std::move(AValue); }
  const TNotifyEvent& OnStopChange() const { return FOnStopChange; }
  void SetOnStopChange(TNotifyEvent AValue) { FOnStopChange = std::move(AValue); }
  const TplxChanged& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TplxChanged AValue) { FOnChanged = std::move(AValue); }

  TplxListnersManager* ListnersManager() const { return FListnersManager.get(); }

  std::int32_t ChangeCount() const { return FChangeCount; }

  // Hands an alert to every listener, then OnChanged; the alert lives for the
  // duration of the call. Errors of listeners propagate.
  virtual void DoChange(std::unique_ptr<TplxChangeAlert> AChangeAlert);
  // Opens a change bracket.
  virtual void StartChange();
  virtual void ListnerAdded(TComponent* AComponent);
  virtual void ListnerRemoved(TComponent* AComponent);
  virtual plat::StringList* GetCommonScript();
  virtual std::string GetCommonScriptLanguage();
  virtual plat::StringList* GetScript();
  virtual std::string GetScriptLanguage();
  virtual void SetCommonScript(const plat::StringList& AValue);
  virtual void SetCommonScriptLanguage(const std::string& AValue);
  virtual void SetScript(const plat::StringList& AValue);
  virtual void SetScriptLanguage(const std::string& AValue);
  virtual void SetDefaults();
  virtual bool AllowAddListner(TComponent* AComponent);
  virtual void InitInterpreter();
  // The generation (platform NextGeneration) of the last change of the common
  // script; 0 when there is none. It only grows, so a stored value never
  // comes round again.
  virtual std::uint64_t GetCommonScriptChangedTick();

  // Raised and lowered directly by code that must change without alerts.
  std::int32_t FChangeSemaphore = 0;

 protected:
  // A listener that dies leaves the list here; subclasses call the inherited.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  // The counting part of a StopChange: gathers AChanges and lowers the count.
  // True when the caller must now build and send the alert.
  template <class TSet>
  bool GatherChange(TSet& AGathered, const TSet& AChanges, TplxCloseRule ARule) {
    if (FChangeSemaphore > 0) return false;
    if (ARule == TplxCloseRule::SendGathered && FChangeCount <= 0) return false;
    AGathered |= AChanges;
    if (--FChangeCount > 0) return false;
    FChangeCount = 0;
    return ARule == TplxCloseRule::SendAlways || !AGathered.Empty();
  }

  // The whole StopChange pattern. ASend(gathered) builds the alert and passes
  // it to DoChange; it may read and extend the set. The gathered set is
  // emptied even when a listener throws, so no stale kinds reach the next
  // bracket; OnStopChange fires only after a successful send.
  template <class TSet, class TSend>
  void FinishChange(TSet& AGathered, const TSet& AChanges, TplxCloseRule ARule, TSend&& ASend) {
    if (!GatherChange(AGathered, AChanges, ARule)) return;
    {
      struct Clear {
        TSet& s;
        ~Clear() { s = TSet{}; }
      } clear{AGathered};
      ASend(AGathered);
    }
    if (FOnStopChange) FOnStopChange(this);
  }

  std::unique_ptr<TplxListnersManager> FListnersManager;
  TplxChanged FOnChanged;
  TNotifyEvent FOnStartChange;
  TNotifyEvent FOnStopChange;
  std::string FScriptLanguage;
  std::int32_t FChangeCount = 0;
};

// The view the cube engine has of a slice.
class TplxAbstractSlice : public TplxComponent {
 public:
  using TplxComponent::TplxComponent;

  virtual void InternalSetSelected(std::int32_t AMeasure, std::int32_t ACol, std::int32_t ARow,
                                   std::int32_t AColAdditionalTotal,
                                   std::int32_t ARowAdditionalTotal) = 0;
  virtual void SaveToStream(plat::Stream& AStream, TplxItemsForStoreWithSlice AItems) = 0;
  // False when the stream holds no layout the slice can read.
  virtual bool LoadFromStream(plat::Stream& AStream) = 0;
  virtual bool CubeIsEqual(const TComponent* ACube) const = 0;
  virtual void UpdateDisplayLabel(TplxCubeField* AField, const std::string& ANewLabel) = 0;
  virtual void ResetDisplayLabelOfFields() = 0;
  virtual void ClearFilterManager() = 0;
};
