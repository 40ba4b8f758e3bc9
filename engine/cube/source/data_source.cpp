/*
 * Walks the source fields and their nested split attributes to find the data sets a cube reads,
 * then checks, opens and closes them. Open collects the list through TestDataSet and records
 * beside it whether each set was already active; Close consumes both lists by index. Test marks
 * the reference fields as failed when a check fails, and InitFields reads that mark to decide
 * which fields to bind. Notification drops pointers to components being removed, so each data set
 * kept here has to be registered through WatchDataSet.
 */
#include "engine/cube/source/data_source.h"

#include <exception>

#include "engine/cube/base/string_utils.h"
#include "engine/cube/base/utils.h"

namespace {

const std::string kLineBreak = "\r\n";

// Reference attributes of AOwner's split property, depth first: each one's
// data set must be usable. Every unusable one is reported.
bool TestAttributeDataSets(TplxSourceField& AOwner, std::string& ErrorMessage,
                           std::vector<TplxDataSet*>& AFound) {
  bool ok = true;
  TplxSourceFields* attrs = AOwner.SplitProperty()->Attributes();
  for (std::int32_t i = 0; i < attrs->Count(); ++i) {
    TplxSourceField* a = attrs->Field(i);
    if (a->SourceFieldType() != plxsft_Reference) continue;
    auto* props = static_cast<TplxReferenceSourceFieldProperties*>(a->SourceFieldProperties());
    TplxDataSet* ds = props->GetDataSet();
    if (ds == nullptr || !ds->AssignedDataSet()) {
      ErrorMessage += "Reference DataSet for field " + AOwner.SourceFieldName() +
                      " is not assigned;" + kLineBreak;
      ok = false;
    } else {
      AFound.push_back(ds);
    }
    // The guard keeps a failure found earlier at this level from being overwritten by a later
    // success. Siblings are still checked after a failure, but their own attributes are no longer
    // visited.
    if (ok) ok = TestAttributeDataSets(*a, ErrorMessage, AFound);
  }
  return ok;
}

void ClearDataSetOfAttributes(TplxSourceFields& AList, const TComponent* ADataSet) {
  for (std::int32_t i = 0; i < AList.Count(); ++i) {
    TplxSourceField* f = AList.Field(i);
    // The dynamic_cast picks out the attributes that hold a data set of their own; other property
    // kinds give null and are passed over.
    if (auto* props = dynamic_cast<TplxReferenceAttributeSFProperties*>(f->SourceFieldProperties());
        props != nullptr && props->GetDataSet() == ADataSet)
      props->SetDataSet(nullptr);
    ClearDataSetOfAttributes(*f->SplitProperty()->Attributes(), ADataSet);
  }
}

// Finds duplicates under the engine's case-insensitive order.
class TplxNameChecker {
 public:
  bool Add(const std::string& AName) {
    std::int32_t index = 0;
    // When the name is new, index is the place where it belongs, so inserting there keeps FNames
    // sorted for the next search.
    if (plFindInplStringListSorted(FNames, AName, index)) return false;
    FNames.insert(FNames.begin() + index, AName);
    return true;
  }

 private:
  std::vector<std::string> FNames;
};

}  // namespace

TplxDataSource::TplxDataSource(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TplxSourceFields>(this)) {}

TplxDataSource::~TplxDataSource() = default;

void TplxDataSource::SetDataSet(TplxDataSet* Value) {
  FDataSet = Value;
  WatchDataSet(Value);
}

void TplxDataSource::WatchDataSet(TplxDataSet* ADataSet) {
  if (ADataSet != nullptr) FreeNotification(ADataSet);
}

void TplxDataSource::SetFields(const TplxSourceFields& Value) {
  FFields->Assign(Value);
}

void TplxDataSource::SetDefaultDateSplitPaths(TplxDateTypes Value) {
  Value.Exclude(odt_None);
  FDefaultDateSplitPaths = Value;
}

void TplxDataSource::SetDefaultTimeSplitPaths(TplxTimeTypes Value) {
  Value.Exclude(ott_None);
  FDefaultTimeSplitPaths = Value;
}

void TplxDataSource::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (FDataSet == AComponent) FDataSet = nullptr;
  ClearDataSetOfAttributes(*FFields, AComponent);
  if (FDataSetList) {
    // Runs from the back because erasing shifts the later entries. The activity flag goes with its
    // data set, since Close pairs the two lists by index; the size check covers a flag list that
    // is still shorter.
    for (std::size_t i = FDataSetList->size(); i-- > 0;) {
      if ((*FDataSetList)[i] != AComponent) continue;
      FDataSetList->erase(FDataSetList->begin() + static_cast<std::ptrdiff_t>(i));
      if (i < FDataSetActived.size())
        FDataSetActived.erase(FDataSetActived.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

bool TplxDataSource::Open() {
  FOpenTime = 0;
  FDBOpenTime = 0;
  std::uint32_t tick = plxGetTickCount();
  // A previous open is undone first, so the activity flags recorded below do not count its data
  // sets as already open.
  if (FDataSetList) Close();
  FDataSetList = std::make_unique<std::vector<TplxDataSet*>>();
  FDataSetActived.clear();
  std::string message;
  // On failure the list stays allocated but empty, so a later Close finds nothing to close.
  if (!TestDataSet(message, FDataSetList.get())) return false;
  std::size_t opened = 0;  // entries whose state this call has handled
  try {
    for (TplxDataSet* ds : *FDataSetList) {
      const bool active = ds->Active();
      FDataSetActived.push_back(active);
      // Adds the time since the last tick, which excludes the data set's own opening because tick
      // restarts after it. With 5 ms of checks and 40 ms in ds->Open, FOpenTime gains 5 and
      // FDBOpenTime 40.
      FOpenTime += plxGetTickCount() - tick;
      if (!active) {
        const std::uint32_t start = plxGetTickCount();
        ds->Open();
        FDBOpenTime += plxGetTickCount() - start;
      }
      // Reached only when the data set opened without an error, so the rollback below leaves out
      // the one that threw.
      ++opened;
      tick = plxGetTickCount();
    }
  } catch (...) {
    // The caller gets the data set's own error; what this call opened is
    // closed again, what was open before stays open.
    auto list = std::move(FDataSetList);
    auto actived = std::move(FDataSetActived);
    FDataSetActived.clear();
    // Closes in reverse order of opening.
    for (std::size_t i = opened; i-- > 0;) {
      if (actived[i]) continue;
      try {
        (*list)[i]->Close();
      } catch (...) {
        // The open error is the one to report.
      }
    }
    throw;
  }
  FOpenTime += plxGetTickCount() - tick;
  return true;
}

void TplxDataSource::Close() {
  FDBCloseTime = 0;
  // Both lists leave the members before any data set is closed, so a second Close does nothing,
  // even after this one has raised an error.
  auto list = std::move(FDataSetList);
  auto actived = std::move(FDataSetActived);
  FDataSetActived.clear();
  if (!list) return;
  std::exception_ptr error;
  for (std::size_t i = 0; i < list->size() && i < actived.size(); ++i) {
    if (actived[i]) continue;
    const std::uint32_t start = plxGetTickCount();
    try {
      (*list)[i]->Close();
    } catch (...) {
      // Only the first error is kept; the loop goes on so that the remaining data sets are still
      // closed.
      if (!error) error = std::current_exception();
    }
    FDBCloseTime += plxGetTickCount() - start;
  }
  if (error) std::rethrow_exception(error);
}

bool TplxDataSource::TestDataSet(std::string& ErrorMessage, std::vector<TplxDataSet*>* AList) {
  if (FDataSet == nullptr || !FDataSet->AssignedDataSet()) {
    ErrorMessage += "Main DataSet is not assigned;" + kLineBreak;
    return false;
  }
  // The main data set comes first and is therefore opened first. A data set used by several
  // attributes is listed once per use; its activity is read again at each entry, after the earlier
  // one was handled.
  std::vector<TplxDataSet*> found{FDataSet};
  bool result = true;
  for (std::int32_t i = 0; result && i < FFields->Count(); ++i)
    result = TestAttributeDataSets(*FFields->Field(i), ErrorMessage, found);
  // AList is replaced, not extended, and stays untouched on failure.
  if (result && AList != nullptr) *AList = std::move(found);
  return result;
}

bool TplxDataSource::Test(std::string& ErrorMessage, bool SkipFieldsWithError) {
  ErrorMessage.clear();
  bool result = TestDataSet(ErrorMessage, nullptr);
  if (result) {
    TplxNameChecker names;
    for (std::int32_t i = 0; i < FFields->Count(); ++i) {
      const std::string& name = FFields->Field(i)->DataField()->CubeFieldName();
      // Empty names are exempt, so several unnamed fields do not count as duplicates. Names
      // differing only in case do.
      if (name.empty() || names.Add(name)) continue;
      ErrorMessage += "Duplicate Field Name: " + name + ";" + kLineBreak;
      result = false;
    }
    TplxNameChecker labels;
    for (std::int32_t i = 0; i < FFields->Count(); ++i) {
      const std::string& label = FFields->Field(i)->DataField()->CubeFieldDisplayLabel();
      if (label.empty() || labels.Add(label)) continue;
      ErrorMessage += "Duplicate Field Label: " + label + ";" + kLineBreak;
      result = false;
    }
  }
  // Skipped when an earlier check failed, and stopped at the first field whose own test fails.
  for (std::int32_t i = 0; result && i < FFields->Count(); ++i)
    result = FFields->Field(i)->SourceFieldProperties()->Test(ErrorMessage, SkipFieldsWithError);
  // One failure clears the marks of all top-level reference fields, including those that passed,
  // so InitFields(false) binds none of them until their marks are set again.
  if (!result) {
    for (std::int32_t i = 0; i < FFields->Count(); ++i) {
      TplxSourceField* f = FFields->Field(i);
      if (f->SourceFieldType() != plxsft_Reference) continue;
      auto* df = static_cast<TplxReferenceDataField*>(f->DataField());
      df->SetTestOk(false);
      df->SetInitialized(false);
    }
  }
  return result;
}

void TplxDataSource::AddFields() {
  // The old fields go before the data set is checked, so without a usable data set the list ends
  // up empty.
  FFields->Clear();
  if (FDataSet == nullptr || !FDataSet->AssignedDataSet()) return;
  const std::int32_t count = FDataSet->FieldCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const TplxDataFieldPropery column = FDataSet->DataFieldAt(i);
    if (FUseOnlyVisibleFields && !column.Visible) continue;
    if (FDataSet->DataFieldClassCategoryAt(i) == plfcc_Error) continue;
    TplxSourceField* f = FFields->Add();
    // The type must be set first, because the cast below relies on the data field being of the
    // reference kind.
    f->SetSourceFieldType(plxsft_Reference);
    static_cast<TplxReferenceDataField*>(f->DataField())->SetDataFieldName(column.FieldName);
  }
}

void TplxDataSource::DeleteFields() {
  FFields->Clear();
}

void TplxDataSource::InitFields(bool Loaded) {
  if (FDataSet == nullptr || !FDataSet->AssignedDataSet()) return;
  for (std::int32_t i = 0; i < FFields->Count(); ++i) {
    TplxSourceField* f = FFields->Field(i);
    // The test mark matters only for reference fields; other kinds are bound on either path.
    if (f->SourceFieldType() == plxsft_Reference && !Loaded &&
        !static_cast<TplxReferenceDataField*>(f->DataField())->TestOk())
      continue;
    f->SourceFieldProperties()->InitField();
  }
}

void TplxDataSource::Loaded() {
  TComponent::Loaded();
  // Passes true because fields just loaded may not have been through Test yet.
  InitFields(true);
}

bool TplxDataSource::GetCustomValue(const std::string& CubeFieldName, plat::Variant& Value) {
  // Without a handler the result is false and Value is left as it was.
  return FOnGetCustomValue ? FOnGetCustomValue(this, CubeFieldName, Value) : false;
}

bool TplxDataSource::GetCustomAttributeValue(const std::string& MasterFieldName,
                                             const std::string& SplitPathName,
                                             const plat::Variant& MasterValue,
                                             plat::Variant& SplitPathValue) {
  return FOnGetCustomAttributeValue
             ? FOnGetCustomAttributeValue(this, MasterFieldName, SplitPathName, MasterValue,
                                          SplitPathValue)
             : false;
}
