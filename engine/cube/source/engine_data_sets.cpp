/*
 * Gives the engine one way to walk rows, whether they come from platform data sets or from
 * application events. The database half forwards to FDataSet, the set being walked, while
 * FFirstDataSet remembers where the chain began. A reader calls Open and First, then Eof before
 * each row and Next after it, and Eof is what moves FDataSet along the chain. Free notifications,
 * tracked in FWatched, keep both pointers from outliving their sets. The event half calls its
 * handlers and does nothing or gives a fixed answer where one is unassigned.
 */
#include "engine/cube/source/engine_data_sets.h"

#include <algorithm>

#include "engine/cube/values/data_type.h"
#include "platform/db/field_class.h"

namespace {

TplxDataFieldPropery PropertyOf(const plat::db::Field& AField) {
  TplxDataFieldPropery p;
  p.DisplayLabel = AField.DisplayLabel();
  p.FieldName = AField.FieldName();
  p.FieldType = AField.DataType();
  p.Index = AField.Index();
  p.Size = AField.Size();
  p.Visible = AField.Visible();
  return p;
}

}  // namespace

TplxFieldClassCategory plFieldClassCategory(const plat::db::Field& AField,
                                            bool AUseGetDataInInheritedClasses) {
  return plFieldClassCategory(AField.DataType(), AField.Class(), AUseGetDataInInheritedClasses);
}

// ---------------------------------------------------------------- TplxDBDataSet

TplxDBDataSet::~TplxDBDataSet() {
  // The notifications registered by Watch capture this, so they must be withdrawn before the
  // object goes.
  for (plat::db::DataSet* d : FWatched) d->RemoveFreeNotification(this);
}

void TplxDBDataSet::Watch(plat::db::DataSet* ADataSet) {
  if (ADataSet == nullptr) return;
  if (std::find(FWatched.begin(), FWatched.end(), ADataSet) != FWatched.end()) return;
  FWatched.push_back(ADataSet);
  ADataSet->AddFreeNotification(this, [this](plat::db::DataSet& d) { PlatformDataSetFreed(&d); });
}

void TplxDBDataSet::Unwatch(plat::db::DataSet* ADataSet) {
  // A set that either pointer still names stays watched, so callers move the pointers first and
  // unwatch afterwards.
  if (ADataSet == nullptr || ADataSet == FDataSet || ADataSet == FFirstDataSet) return;
  auto it = std::find(FWatched.begin(), FWatched.end(), ADataSet);
  if (it == FWatched.end()) return;
  FWatched.erase(it);
  ADataSet->RemoveFreeNotification(this);
}

void TplxDBDataSet::PlatformDataSetFreed(plat::db::DataSet* ADataSet) {
  std::erase(FWatched, ADataSet);
  // The first pointer is cleared before the current one is reset from it: a freed chained set
  // falls back to the first set, and a freed first set that is also current leaves both null.
  if (FFirstDataSet == ADataSet) FFirstDataSet = nullptr;
  if (FDataSet == ADataSet) FDataSet = FFirstDataSet;
}

void TplxDBDataSet::SetDataSet(plat::db::DataSet* Value) {
  if (Value == FDataSet) return;
  plat::db::DataSet* old = FDataSet;
  FDataSet = Value;
  FFirstDataSet = Value;
  Unwatch(old);
  Watch(Value);
}

void TplxDBDataSet::GetFieldNames(plat::StringList& List) {
  List.Clear();
  if (FDataSet == nullptr) return;
  for (const std::string& n : FDataSet->GetFieldNames()) List.Add(n);
}

bool TplxDBDataSet::FieldExists(const std::string& DataFieldName) {
  return FDataSet != nullptr && FDataSet->FindField(DataFieldName) != nullptr;
}

void TplxDBDataSet::Open() {
  FFirstDataSet = FDataSet;
  if (FDataSet != nullptr) FDataSet->Open();
}

// FOldDataSetActive was noted by Eof before it opened the set, so a chained set that was already
// open stays open. The first set is not touched here.
void TplxDBDataSet::RestoreChained() {
  if (FDataSet == nullptr || FDataSet == FFirstDataSet) return;
  if (!FOldDataSetActive) FDataSet->Close();
}

void TplxDBDataSet::Close() {
  if (FFirstDataSet != nullptr && FDataSet != FFirstDataSet) {
    plat::db::DataSet* chained = FDataSet;
    RestoreChained();
    // RestoreChained needs FDataSet still on the chained set and Unwatch needs it moved off, hence
    // this order.
    FDataSet = FFirstDataSet;
    Unwatch(chained);
  }
  if (FDataSet != nullptr) FDataSet->Close();
}

void TplxDBDataSet::First() {
  // A new walk starts at the first data set of the chain, not in the one the
  // last walk ended in.
  if (FFirstDataSet != nullptr && FDataSet != FFirstDataSet) {
    plat::db::DataSet* chained = FDataSet;
    RestoreChained();
    FDataSet = FFirstDataSet;
    Unwatch(chained);
  }
  if (FDataSet != nullptr) FDataSet->First();
}

void TplxDBDataSet::Next() {
  if (FDataSet != nullptr) FDataSet->Next();
}

// Testing for the end can change the current set. With A at its end and the event supplying an
// empty B and then C with one row, the loop opens B, finds it at its end, asks again, opens C and
// returns false on C's row. Once the event supplies nothing more, FDataSet stays on the last set,
// and a further call asks the event again.
bool TplxDBDataSet::Eof() {
  if (FDataSet == nullptr) return true;
  if (FFirstDataSet == nullptr) FFirstDataSet = FDataSet;
  // An empty data set in the chain is passed over, so "not at the end" always
  // means a current row.
  while (FDataSet->Eof()) {
    if (!FUseMultiLoad || !FOnGetNextDataset) return true;
    plat::db::DataSet* next = nullptr;
    if (!FOnGetNextDataset(this, next) || next == nullptr) return true;
    plat::db::DataSet* previous = FDataSet;
    // Must run while FOldDataSetActive still describes the previous set; it is overwritten below.
    RestoreChained();
    const bool wasActive = next->Active();
    // Until the next one is open, a Close has the first data set to return to.
    FDataSet = FFirstDataSet;
    if (previous != FFirstDataSet) Unwatch(previous);
    Watch(next);
    try {
      next->Open();
    } catch (...) {
      Unwatch(next);
      throw;
    }
    FDataSet = next;
    FOldDataSetActive = wasActive;
    // A set that was already active may stand on any row.
    next->First();
  }
  return false;
}

bool TplxDBDataSet::Active() {
  return FDataSet != nullptr && FDataSet->Active();
}

std::int32_t TplxDBDataSet::FieldCount() {
  return FDataSet != nullptr ? FDataSet->FieldCount() : 0;
}

TplxDataFieldPropery TplxDBDataSet::DataFieldAt(std::int32_t FieldIndex) {
  if (FDataSet == nullptr) return {};
  return PropertyOf(FDataSet->FieldAt(FieldIndex));
}

// An unknown name, or no data set, gives the default description with Index -1.
TplxDataFieldPropery TplxDBDataSet::DataFieldByName(const std::string& FieldName) {
  plat::db::Field* f = FDataSet != nullptr ? FDataSet->FindField(FieldName) : nullptr;
  if (f == nullptr) return {};
  return PropertyOf(*f);
}

TplxFieldClassCategory TplxDBDataSet::DataFieldClassCategoryAt(std::int32_t FieldIndex) {
  if (FDataSet == nullptr) return plfcc_Error;
  return plFieldClassCategory(FDataSet->FieldAt(FieldIndex), FUseGetDataInInheritedClasses);
}

TplxFieldClassCategory TplxDBDataSet::DataFieldClassCategoryByName(const std::string& FieldName) {
  plat::db::Field* f = FDataSet != nullptr ? FDataSet->FindField(FieldName) : nullptr;
  if (f == nullptr) return plfcc_Error;
  return plFieldClassCategory(*f, FUseGetDataInInheritedClasses);
}

// ---------------------------------------------------------------- TplxUserDataSet

void TplxUserDataSet::GetFieldNames(plat::StringList& List) {
  List.Clear();
  for (int i = 0; i < FFields.Count(); ++i) List.Add(FFields[i]);
}

bool TplxUserDataSet::FieldExists(const std::string& DataFieldName) {
  return FFields.IndexOf(DataFieldName) >= 0;
}

bool TplxUserDataSet::AssignedDataSet() {
  return !FFields.Empty() && OnOpen && OnClose && OnFirst && OnNext && OnEof && OnActive &&
         OnDataFieldAt && OnGetVarData;
}

void TplxUserDataSet::Open() {
  if (OnOpen) OnOpen(this);
}

void TplxUserDataSet::Close() {
  if (OnClose) OnClose(this);
}

void TplxUserDataSet::First() {
  if (OnFirst) OnFirst(this);
}

void TplxUserDataSet::Next() {
  if (OnNext) OnNext(this);
}

bool TplxUserDataSet::Eof() {
  // Without a handler the set counts as finished, so a reading loop ends instead of running on.
  return OnEof ? OnEof(this) : true;
}

bool TplxUserDataSet::Active() {
  return OnActive ? OnActive(this) : false;
}

TplxDataFieldPropery TplxUserDataSet::DataFieldAt(std::int32_t FieldIndex) {
  TplxDataFieldPropery p;
  p.Index = FieldIndex;
  if (OnDataFieldAt) OnDataFieldAt(this, FieldIndex, p);
  return p;
}

// The name and label are filled in even for an unknown column, so a negative Index is what shows
// that it does not exist; the handler is not called then.
TplxDataFieldPropery TplxUserDataSet::DataFieldByName(const std::string& FieldName) {
  TplxDataFieldPropery p;
  p.Index = FFields.IndexOf(FieldName);
  p.FieldName = FieldName;
  p.DisplayLabel = FieldName;
  if (p.Index >= 0 && OnDataFieldAt) OnDataFieldAt(this, p.Index, p);
  return p;
}

// There is no field class to consult: the type reported by OnDataFieldAt decides alone, and
// plfcc_Value is never the answer.
TplxFieldClassCategory TplxUserDataSet::DataFieldClassCategoryAt(std::int32_t FieldIndex) {
  return plFieldTypeRealized(DataFieldAt(FieldIndex).FieldType) ? plfcc_GetData : plfcc_Error;
}

TplxFieldClassCategory TplxUserDataSet::DataFieldClassCategoryByName(const std::string& FieldName) {
  return plFieldTypeRealized(DataFieldByName(FieldName).FieldType) ? plfcc_GetData : plfcc_Error;
}

bool TplxUserDataSet::GetVarData(std::int32_t AFieldIndex, plat::Variant& AValue) {
  return OnGetVarData ? OnGetVarData(this, AFieldIndex, AValue) : false;
}
