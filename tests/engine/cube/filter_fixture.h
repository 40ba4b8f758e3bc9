/*
 * Stands in for the cube and the slice on either side of a filter manager. FxCube answers the
 * TplxFilterCube questions from FxField objects, which H and F pass through the interface as
 * TplxCubeField pointers. Rows hold positions in the value lists, and subfields derive theirs from
 * the master's position. Changing the data sends nothing by itself: a test calls Send or
 * SendSplits to tell the listeners. FxSlice listens to a manager and stores what arrives in Heard,
 * for checks after the send.
 */
#pragma once
// A small cube for the filter tests: fields with plain value lists, parts
// that map each master value to a part value, rows of master positions; and
// a slice that records the alerts it hears.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/component.h"
#include "engine/cube/filters/filter_cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "platform/rtl/variant.h"

namespace filter_test {

struct FxField {
  std::string Name;
  TplxFilterFieldKind Kind = ffk_UVField;
  TplxVarType VarType = plvtString;
  // The dictionary in order; a Null entry goes first.
  std::vector<plat::Variant> Values;
  std::vector<std::unique_ptr<FxField>> Subs;
  // A part or attribute: its position for each position of its master.
  FxField* Master = nullptr;
  // Needs an entry for each value of the master, Null included. With {0, 0, 1}, master position 2
  // gives position 1 here.
  std::vector<std::int32_t> FromMaster;
  std::int32_t Column = -1;  // master fields: the row cell

  // The new field points back to this one, so this one must stay at its address; holding fields by
  // unique_ptr ensures that even when the lists grow.
  FxField* AddSub(std::string AName, TplxFilterFieldKind AKind, std::vector<plat::Variant> AValues,
                  std::vector<std::int32_t> AFromMaster) {
    auto f = std::make_unique<FxField>();
    f->Name = std::move(AName);
    f->Kind = AKind;
    f->VarType = plvtOrdinal;
    f->Values = std::move(AValues);
    f->Master = this;
    f->FromMaster = std::move(AFromMaster);
    Subs.push_back(std::move(f));
    return Subs.back().get();
  }
};

// The result is a handle and no real TplxCubeField: it may be passed around and compared, but not
// followed. F turns it back into the same FxField.
inline TplxCubeField* H(const FxField* f) {
  return reinterpret_cast<TplxCubeField*>(const_cast<FxField*>(f));
}
inline const FxField* F(const TplxCubeField* f) {
  return reinterpret_cast<const FxField*>(f);
}

class FxCube : public TplxComponent, public TplxFilterCube {
 public:
  explicit FxCube(TComponent* AOwner = nullptr) : TplxComponent(AOwner) {}

  FxField* AddField(std::string AName, TplxVarType AType, std::vector<plat::Variant> AValues) {
    auto f = std::make_unique<FxField>();
    f->Name = std::move(AName);
    f->VarType = AType;
    f->Values = std::move(AValues);
    // Taken before the push, so the first field gets 0. Cells in a row must follow the order in
    // which the fields were added.
    f->Column = static_cast<std::int32_t>(Fields.size());
    Fields.push_back(std::move(f));
    return Fields.back().get();
  }
  void AddRow(std::vector<std::int32_t> ACells) { Rows.push_back(std::move(ACells)); }

  void Send(TplxCubeChangeType AType, TplxChangesInCube AChanges, std::int32_t AFieldIndex = 0) {
    DoChange(std::make_unique<TplxCubeChangeAlert>(AType, AChanges, AFieldIndex));
  }
  void SendSplits(TplxCubeChangeType AType, TplxChangesInCube AChanges, std::int32_t AFieldIndex,
                  const FxField* AMaster, std::int32_t ASplit) {
    DoChange(std::make_unique<TplxCubeSplitsChangeAlert>(AType, AChanges, AFieldIndex, H(AMaster),
                                                         ASplit));
  }

  TplxComponent* CubeComponent() override { return this; }
  bool CubeActive() const override { return Active; }
  std::int32_t CubeRecordsCount() const override { return static_cast<std::int32_t>(Rows.size()); }
  std::int32_t CubeFieldCount() const override { return static_cast<std::int32_t>(Fields.size()); }
  TplxCubeField* CubeField(std::int32_t i) const override {
    return i >= 0 && i < CubeFieldCount() ? H(Fields[static_cast<std::size_t>(i)].get()) : nullptr;
  }
  std::int32_t SubFieldCount(const TplxCubeField* f) const override {
    return static_cast<std::int32_t>(F(f)->Subs.size());
  }
  TplxCubeField* SubField(const TplxCubeField* f, std::int32_t i) const override {
    const auto& subs = F(f)->Subs;
    return i >= 0 && i < static_cast<std::int32_t>(subs.size())
               ? H(subs[static_cast<std::size_t>(i)].get())
               : nullptr;
  }
  std::string FieldName(const TplxCubeField* f) const override { return F(f)->Name; }
  TplxFilterFieldKind FieldKind(const TplxCubeField* f) const override { return F(f)->Kind; }
  TplxVarType FieldVarType(const TplxCubeField* f) const override { return F(f)->VarType; }
  std::int32_t FieldUVCount(const TplxCubeField* f) const override {
    return static_cast<std::int32_t>(F(f)->Values.size());
  }
  // Null matches only a Null entry, and the first test keeps Compare from ever seeing a Null on
  // one side. A value not in the list gives -1.
  std::int32_t FieldUVIndex(const TplxCubeField* f, const plat::Variant& v) const override {
    const auto& values = F(f)->Values;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].IsNull() != v.IsNull()) continue;
      if (v.IsNull() || plat::Variant::Compare(values[i], v) == 0)
        return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  plat::Variant FieldUValue(const TplxCubeField* f, std::int32_t i) const override {
    return F(f)->Values.at(static_cast<std::size_t>(i));
  }
  bool FieldUVIsNull(const TplxCubeField* f, std::int32_t i) const override {
    return F(f)->Values.at(static_cast<std::size_t>(i)).IsNull();
  }
  // A master field reads its cell from the row; a subfield first asks for the position of its
  // master and maps it through FromMaster. The recursion lets subfields nest, and a position
  // outside a list throws.
  std::int32_t UniqueValueIndex(std::int32_t r, const TplxCubeField* f) const override {
    const FxField* x = F(f);
    if (x->Master == nullptr)
      return Rows.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(x->Column));
    return x->FromMaster.at(static_cast<std::size_t>(UniqueValueIndex(r, H(x->Master))));
  }

  bool Active = true;
  std::vector<std::unique_ptr<FxField>> Fields;
  std::vector<std::vector<std::int32_t>> Rows;
};

// What a listener keeps of an alert (the alert itself lives only during the send).
struct FxHeard {
  const TplxAction* Action = nullptr;
  TplxAlertType AlertType = at_Cube;
  // Keeps its default when the alert is of another kind, so check AlertType before relying on it.
  TplxFiltersChangeType FiltersType = plht_All;
  TplxChangesInFilters FiltersChanges;
  TplxCubeChangeType CubeType = ccht_All;
  // The manager's filtered row count when the alert arrived.
  std::int32_t FilterRecCount = -1;
};

class FxSlice : public TplxAbstractSlice {
 public:
  explicit FxSlice(TComponent* AOwner = nullptr) : TplxAbstractSlice(AOwner) {}

  // FManager is a plain pointer and holds just the last manager. Call ClearFilterManager before
  // listening to another, or the first one keeps this slice in its list.
  void Listen(TplxFilterManager* AManager) {
    FManager = AManager;
    AManager->ListnersManager()->AddListner(this);
  }

  bool ExecuteAction(TplxAction* AAction) override {
    FxHeard h;
    h.Action = AAction;
    h.AlertType = AAction->ChangeAlert()->AlertType();
    if (const auto* f = dynamic_cast<const TplxFiltersChangeAlert*>(AAction->ChangeAlert())) {
      h.FiltersType = f->FiltersChangeType();
      h.FiltersChanges = f->ChangesInFilters();
    }
    if (const auto* c = dynamic_cast<const TplxCubeChangeAlert*>(AAction->ChangeAlert()))
      h.CubeType = c->CubeChangeType();
    // Read during the send, so a test can see whether the manager had already counted its rows
    // when it told its listeners.
    if (FManager != nullptr) h.FilterRecCount = FManager->FilterRecCount();
    Heard.push_back(h);
    return true;
  }

  void InternalSetSelected(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t) override {}
  void SaveToStream(plat::Stream&, TplxItemsForStoreWithSlice) override {}
  bool LoadFromStream(plat::Stream&) override { return false; }
  // To have a cube refused, set AcceptAnyCube to false; then only AcceptedCube passes.
  bool CubeIsEqual(const TComponent* ACube) const override {
    return AcceptAnyCube || ACube == AcceptedCube;
  }
  void UpdateDisplayLabel(TplxCubeField*, const std::string&) override {}
  void ResetDisplayLabelOfFields() override {}
  // Counts every call, even one without a manager. The slice leaves the listener list before the
  // pointer is cleared, since the pointer is needed for that.
  void ClearFilterManager() override {
    ++Cleared;
    if (FManager != nullptr) FManager->ListnersManager()->RemoveListner(this);
    FManager = nullptr;
  }

  std::vector<FxHeard> Heard;
  bool AcceptAnyCube = true;
  const TComponent* AcceptedCube = nullptr;
  int Cleared = 0;

 private:
  TplxFilterManager* FManager = nullptr;
};

}  // namespace filter_test
