#include "engine/cube/cube.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/cube/base/default_settings.h"
#include "engine/cube/base/errors.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/base/script_code.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube_loaders.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/cube/source/row_pipeline.h"
#include "engine/cube/source/source_fields.h"
#include "engine/cube/source/source_record.h"
#include "engine/cube/values/unique_values.h"
#include "platform/db/data_set.h"
#include "platform/rtl/tick.h"

namespace {

std::uint32_t Elapsed(std::uint32_t AStart) {
  return plat::GetTickCount() - AStart;
}

}  // namespace

TplxCube::TplxCube(TComponent* AOwner)
    : TplxComponent(AOwner), FFormat(std::make_unique<TplxDefaultFormat>()) {
  FCommonScript = std::make_unique<TplxScriptStringList>();
  plxEmptyCode(*FCommonScript, GetCommonScriptLanguage());
  FSlicesManager = std::make_unique<TplxSlicesManager>(this);
  FFields = std::make_unique<TplxMasterFields>(this);
  FSourceHolder = std::make_unique<TplxSourceHolder>(this, 0);
}

TplxCube::~TplxCube() {
  // Rows point into the dictionaries: the rows go first.
  FSourceHolder.reset();
  FFields.reset();
  FSourceFieldLinks.clear();
}

void TplxCube::SetDefaults() {
  TplxComponent::SetDefaults();
  FFormat->Assign(plDefaultSettingsStore().Format());
}

std::uint64_t TplxCube::GetCommonScriptChangedTick() {
  return FCommonScript ? FCommonScript->ChangedTick() : 0;
}

const TplxFormat* TplxCube::DefaultDisplayFormat(TplxDataType ADataType) const {
  return FFormat ? FFormat->DefaultFormatByType(ADataType) : nullptr;
}

// ---------------------------------------------------------------- properties

void TplxCube::SetActive(bool Value) {
  if (IsLoading()) {
    FLoadActive = Value;
    return;
  }
  if (Value == Active()) return;
  if (Value)
    Open();
  else
    Close();
}

void TplxCube::Loaded() {
  TplxComponent::Loaded();
  SetActive(FLoadActive);
}

void TplxCube::SetDataSource(TplxDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource) RemoveFreeNotification(FDataSource);
  FDataSource = Value;
  if (FDataSource) FreeNotification(FDataSource);
}

void TplxCube::Notification(TComponent* AComponent, TOperation AOperation) {
  TplxComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent != nullptr && AComponent == FDataSource)
    FDataSource = nullptr;
}

void TplxCube::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  SendDirect({chc_Caption});
}

void TplxCube::SendDirect(TplxChangesInCube AChanges) {
  DoChange(std::make_unique<TplxCubeChangeAlert>(CubeChangeTypeOfChanges(AChanges), AChanges, 0));
}

void TplxCube::FireProgress(const TplxProgressEvent& AEvent, std::int32_t AProgress) {
  if (AEvent) AEvent(this, plxpFetchingData, AProgress);
}

bool TplxCube::GetCalcValue(const std::string& AFieldName, TplxSourceRecord& ASourceRecord,
                            plat::Variant& AValue) {
  return OnGetCalcValue && OnGetCalcValue(this, AFieldName, ASourceRecord, AValue);
}

bool TplxCube::GetCustomAttributeValue(const std::string& AMasterFieldName,
                                       const std::string& AAttributeName,
                                       const plat::Variant& AMasterValue,
                                       plat::Variant& AAttributeValue) {
  if (FDataSource && FDataSource->GetCustomAttributeValue(AMasterFieldName, AAttributeName,
                                                          AMasterValue, AAttributeValue))
    return true;
  return OnGetCustomAttributeValue &&
         OnGetCustomAttributeValue(this, AMasterFieldName, AAttributeName, AMasterValue,
                                   AAttributeValue);
}

std::unique_ptr<TplxCommonDataLoader> TplxCube::NewDataLoader(TplxCommonUVField& AField,
                                                              TplxDataLoaderType AType) {
  if (AType == dlt_DataSource) return std::make_unique<TplxCubeDSDataLoader>(&AField);
  return TplxCubeHook::NewDataLoader(AField, AType);
}

std::unique_ptr<TplxUVSplitHook> TplxCube::NewSplitManager(TplxCommonField& AField,
                                                           TplxBaseUniqueValues& AUV) {
  auto* field = dynamic_cast<TplxCommonUVField*>(&AField);
  if (!field) return nullptr;
  return std::make_unique<TplxCubeSplitManager>(this, field, AUV);
}

void TplxCube::UpdateDisplayLabel(TplxCommonField* AField, const std::string& ANewLabel) {
  // Slices listen to the cube's filter managers, not to the cube.
  auto tell = [&](TComponent* AListener) {
    if (auto* slice = dynamic_cast<TplxAbstractSlice*>(AListener))
      slice->UpdateDisplayLabel(plxCubeFieldOf(AField), ANewLabel);
  };
  TplxListnersManager* own = ListnersManager();
  for (std::int32_t i = 0; i < own->Count(); ++i) {
    TComponent* l = own->Listner(i);
    tell(l);
    if (auto* c = dynamic_cast<TplxComponent*>(l))
      for (std::int32_t j = 0; j < c->ListnersManager()->Count(); ++j)
        tell(c->ListnersManager()->Listner(j));
  }
}

// ---------------------------------------------------------------- change brackets

void TplxCube::StartChange() {
  TplxComponent::StartChange();
}

void TplxCube::AbandonChange() {
  if (FChangeCount > 0 && --FChangeCount == 0) FChanges = TplxChangesInCube{};
}

bool TplxCube::IsOwnMasterField(const TplxCommonUVField* AField) const {
  if (!AField || AField->Cube() != this) return false;
  const auto& chain = AField->MasterFieldsMap();
  const TplxCommonField* root = chain.empty() ? AField : chain.front();
  const std::int32_t i = root->Index();
  if (i < 0 || i >= FFields->Count() || plxField(*FFields, i) != root) return false;
  if (chain.empty()) return true;
  const TplxFields* list = chain.back()->SubFieldList();
  const std::int32_t k = AField->Index();
  return list && k >= 0 && k < list->Count() && plxField(*list, k) == AField;
}

void TplxCube::StopChange(TplxChangesInCube AChanges, std::int32_t AFieldIndex,
                          TplxCommonUVField* AMasterField, std::int32_t ASplitFieldIndex) {
  FinishChange(FChanges, AChanges, TplxCloseRule::SendAlways, [&](TplxChangesInCube& ASet) {
    std::int32_t fieldIndex = -1;
    TplxCommonUVField* master = nullptr;
    std::int32_t splitIndex = -1;
    if (!ASet.Contains(chc_FieldsList)) {
      static constexpr TplxChangeInCube cOrder[] = {
          chc_AddedFields,   chc_DeletedField,    chc_ChangedSplits,   chc_GroupsChanged,
          chc_AddedOneSplit, chc_DeletedOneSplit, chc_DeletingOneSplit};
      for (TplxChangeInCube kind : cOrder) {
        if (!ASet.Contains(kind)) continue;
        if (!(ASet - TplxChangesInCube{kind}).Empty()) {
          ASet.Include(chc_FieldsList);
        } else if (kind == chc_DeletedField || kind == chc_GroupsChanged) {
          fieldIndex = AFieldIndex;
        } else if (kind == chc_ChangedSplits) {
          fieldIndex = AFieldIndex;
          master = AMasterField;
        } else if (kind != chc_AddedFields) {
          fieldIndex = AFieldIndex;
          master = AMasterField;
          splitIndex = ASplitFieldIndex;
        }
        break;
      }
    }
    // Listeners may follow the master field: it must be one of this cube's.
    if (master && !IsOwnMasterField(master)) {
      master = nullptr;
      splitIndex = -1;
    }
    static constexpr TplxChangesInCube cSplits{chc_ChangedSplits, chc_AddedOneSplit,
                                               chc_DeletingOneSplit, chc_DeletedOneSplit};
    const TplxCubeChangeType type = CubeChangeTypeOfChanges(ASet);
    if ((ASet - cSplits).Empty())
      DoChange(std::make_unique<TplxCubeSplitsChangeAlert>(type, ASet, fieldIndex,
                                                           plxCubeFieldOf(master), splitIndex));
    else
      DoChange(std::make_unique<TplxCubeChangeAlert>(type, ASet, fieldIndex));
  });
}

// ---------------------------------------------------------------- open, close, refresh

void TplxCube::Open() {
  if (FCubeState != plst_NotActive || FCubeSource == plcs_None) return;
  if (BeforeOpen) BeforeOpen(this);
  switch (FCubeSource) {
    case plcs_DataSource:
      FOldLoadedFields.clear();  // the load replaces the fields
      ReadDataSource(false);
      break;
    case plcs_CubeFile:
    case plcs_CubeStream:
      ReadCubeSource(false);
      break;
    default:
      break;
  }
  if (FCubeState != plst_Active) return;
  SendDirect({chc_AfterOpen});
  if (AfterOpen) AfterOpen(this);
  FSlicesManager->LoadFromStream();  // layouts a load left pending
}

void TplxCube::Close() {
  if (FCubeState != plst_Active) return;
  // The cube is closed also when a step fails: listeners hear of it, then
  // the error goes on.
  std::exception_ptr failure;
  try {
    if (BeforeClose) BeforeClose(this);
    // The empty lists are made first, so that nothing after can fail.
    auto fields = std::make_unique<TplxMasterFields>(this);
    auto rows = std::make_unique<TplxSourceHolder>(this, 0);
    FOldLoadedFields.clear();         // they go with the fields
    FSourceHolder = std::move(rows);  // rows point into the dictionaries: they go first
    FFields = std::move(fields);
  } catch (...) {
    failure = std::current_exception();
  }
  FCubeState = plst_NotActive;
  SendDirect({chc_AfterClose});
  if (AfterClose) AfterClose(this);
  if (failure) std::rethrow_exception(failure);
}

void TplxCube::Refresh(bool SaveFilters) {
  if (FCubeState != plst_Active) return;
  // Every slice keeps its layout across the rebuild.
  auto saved = std::make_unique<plat::MemoryStream>();
  TplxItemsForStoreWithSlice items{plxiss_Groups, plxiss_Charts};
  if (SaveFilters) items.Include(plxiss_Filters);
  FSlicesManager->SaveToStream(*saved, items);
  Close();
  Open();
  saved->SetPosition(0);
  TplxPendingSlices pending;
  pending.Stream = std::move(saved);
  pending.Version = {cplCubeFileMajorVersion, cplCubeFileMinorVersion, false};
  FSlicesManager->SetPending(std::move(pending));
  FSlicesManager->LoadFromStream();
}

// ---------------------------------------------------------------- loading

std::vector<TplxCubeSourceField*> TplxCube::TestedSourceFields() {
  std::string message;
  if (!FDataSource->Test(message, FSkipFieldsWithError)) RaiseplError(explError, {message});
  if (FDataSource->Fields()->Count() == 0) FDataSource->AddFields();
  FDataSource->InitFields(false);
  std::vector<TplxCubeSourceField*> result;
  TplxSourceFields* fields = FDataSource->Fields();
  for (std::int32_t i = 0; i < fields->Count(); ++i) {
    TplxSourceField* sf = fields->Field(i);
    if (!sf->DataField() || !sf->DataField()->Initialized()) continue;
    FSourceFieldLinks.push_back(std::make_unique<TplxCubeSourceField>(sf));
    result.push_back(FSourceFieldLinks.back().get());
  }
  return result;
}

bool TplxCube::OpenDataSource() {
  bool opened = false;
  try {
    opened = FDataSource->Open();
  } catch (...) {
    FTimeStat.DBOpenTime += FDataSource->DBOpenTime();
    FTimeStat.OpenTime += FDataSource->OpenTime();
    throw;
  }
  FTimeStat.DBOpenTime += FDataSource->DBOpenTime();
  FTimeStat.OpenTime += FDataSource->OpenTime();
  if (!opened) CloseDataSource();
  return opened;
}

void TplxCube::CloseDataSource() {
  const std::uint32_t start = plat::GetTickCount();
  FTimeStatStart.DBCloseTime = start;
  try {
    FDataSource->Close();
  } catch (...) {
    FTimeStat.DBCloseTime += Elapsed(start);
    throw;
  }
  FTimeStat.DBCloseTime += Elapsed(start);
}

void TplxCube::DropLoaders() {
  if (FFields) FFields->DeleteLoaders();
  FSourceFieldLinks.clear();
}

void TplxCube::ReadDataSource(bool AAppend) {
  FTimeStat.Clear();
  const std::uint32_t start = plat::GetTickCount();
  FTimeStatStart.FullTime = start;
  const TplxCubeState running = AAppend ? plst_AppendingData : plst_LoadingData;
  FCubeState = running;
  const std::int32_t rowsBefore = AAppend ? FSourceHolder->RecordsCount() : 0;
  FAppendAdded.clear();
  if (!AAppend) {
    FSourceHolder.reset();
    FFields = std::make_unique<TplxMasterFields>(this);
  }

  // Whatever happens: the data source is closed and no loader keeps a link
  // to it. A load that did not finish leaves the cube inactive without
  // half-filled rows; an append that failed has put the rows back as they
  // were, so the cube is usable as before.
  auto finish = [&](bool AFailed) {
    FTrackAppend = false;
    FAppendAdded.clear();
    DropLoaders();
    if (AAppend && AFailed) FCubeState = plst_Active;
    if (!AAppend && (!FSourceHolder || AFailed))
      FSourceHolder = std::make_unique<TplxSourceHolder>(this, FFields->Count());
    if (FCubeState == running) FCubeState = plst_NotActive;
    FTimeStat.FullTime += Elapsed(start);
  };
  try {
    if (FDataSource && OpenDataSource()) {
      try {
        if (AAppend) {
          bool linked = false;
          for (TplxCubeSourceField* sf : TestedSourceFields())
            linked = FFields->LinkDataSourceField(sf) != -1 || linked;
          if (linked) {
            FTrackAppend = true;
            LoadAppendingData();
          }
        } else {
          for (TplxCubeSourceField* sf : TestedSourceFields()) FFields->AddDataSourceField(sf);
          FSourceHolder = std::make_unique<TplxSourceHolder>(this, FFields->Count());
          LoadData();
        }
      } catch (...) {
        FTrackAppend = false;
        DropLoaders();
        if (AAppend)
          RollBackAppend(rowsBefore);
        else
          FCubeState = plst_NotActive;
        CloseDataSource();
        throw;
      }
      DropLoaders();
      CloseDataSource();
    }
  } catch (...) {
    finish(true);
    throw;
  }
  finish(false);
  if (AAppend && FCubeState == plst_Active) SendDirect({chc_AppendedData});
}

// One column of the row loop. Its settings are made before the rows and
// only read while they run; what the reading thread writes row by row and
// what the thread that takes the values in writes lie on cache lines of
// their own, so that neither thread's writes stall the other's reads.
struct TplxLoadColumn {
  std::int32_t Cell = 0;
  TplxBaseUniqueValues* UV = nullptr;
  TplxDataField* Data = nullptr;                     // read straight from the data set
  TplxCommonDataLoader* Loader = nullptr;            // fed by its loader otherwise; none gives Null
  const TplxDataTypeProcessorClass* From = nullptr;  // set when the value is converted
  const TplxDataTypeProcessorClass* To = nullptr;
  // The worker thread that owns the dictionary and its lane of the row
  // batches; -1: the caller's thread takes the values in.
  std::int32_t Worker = -1;
  std::int32_t Lane = -1;
  // Read with the other such columns in one call a row: the field's column,
  // its place among them (-1: read on its own) and the views its worker
  // finishes (the rest the reading thread makes the cube's form of).
  TplxReferenceDataField* ViewData = nullptr;
  plat::db::Field* ViewField = nullptr;
  std::int32_t ViewSlot = -1;
  TplxReferenceDataField::TViewForm ViewForm;
  bool Track = false;  // an append keeps the entries it adds

  // The reading thread's.
  alignas(64) TplxRawValue Buffer;
  TplxUVHash::TKnownKey Known;  // from the prefetch of Buffer's value, this row only

  // The thread's that takes the values in.
  alignas(64) std::array<TplxRawValue, 8> Ahead;  // values whose lookups have started
  TplxRawValue Finished;                          // a value made the cube's form of
  std::vector<TplxCommonUV*> Added;               // for an append's rollback
  std::uint32_t ConvertTime = 0;                  // of a worker's conversions
};

namespace {

std::vector<TplxLoadColumn> LoadColumns(TplxMasterFields& AFields, bool AAfterAll, bool ATrack) {
  std::vector<TplxLoadColumn> columns;
  for (std::int32_t i = 0; i < AFields.Count(); ++i) {
    TplxCommonUVField* f = plxUVField(AFields, i);
    if (!f || !f->UniqueValues() || f->CalculateAfterAll() != AAfterAll) continue;
    TplxLoadColumn c;
    c.Cell = i;
    c.UV = f->UniqueValues();
    c.Track = ATrack;
    auto* loader = dynamic_cast<TplxCubeDSDataLoader*>(f->DataLoader());
    TplxCubeSourceField* sf = loader ? loader->CubeSourceField() : nullptr;
    if (sf && !AAfterAll) {
      c.Data = sf->DataField();
      auto* ref = dynamic_cast<TplxReferenceDataField*>(c.Data);
      // Converting a value to the type it already has changes nothing.
      if (sf->SourceField()->SourceFieldType() == plxsft_Reference && ref && ref->Convert() &&
          ref->BufferDataType() != f->DataType()) {
        c.From = &cplProcessorMap(ref->BufferDataType());
        c.To = &cplProcessorMap(f->DataType());
      }
    } else {
      c.Loader = f->DataLoader();
    }
    columns.push_back(std::move(c));
  }
  return columns;
}

// Takes a value into the column's dictionary and points the cell at its
// entry. A value read from the data set keeps its buffer unless it is new.
void StoreValue(TplxLoadColumn& AColumn, TplxRawValue& AValue, TplxUVHash::TKnownKey AKnown,
                TplxCommonUV*& ACell, TplxSourceRecord* ARecord) {
  TplxBaseUniqueValues& uv = *AColumn.UV;
  const std::int32_t before = AColumn.Track ? uv.Count() : 0;
  if (AColumn.Data)
    uv.AddNewValueFrom(AValue, ACell, AKnown);
  else if (AColumn.Loader && ARecord)
    AColumn.Loader->AddValue(ACell, *ARecord);
  // A cell is never left without a node: a field that gets no value here
  // (not linked on append) holds its Null entry.
  if (!ACell) uv.AddNewValue(TplxRawValue(), ACell);
  if (AColumn.Track && uv.Count() > before) AColumn.Added.push_back(ACell);
}

// The value of a column read from the data set, in the cube's type.
void ConvertColumnValue(const TplxLoadColumn& AColumn, TplxRawValue& AValue) {
  TplxRawValue converted = AColumn.To->ToPointer(AColumn.From->PointerAsVariant(AValue));
  AValue = std::move(converted);
}

// A value of a worker's lane in the cube's form: a text the reading thread
// put as the data set holds it is finished, a value of another type
// converted.
void FinishLaneValue(TplxLoadColumn& AColumn, TplxRawValue& AValue, bool AUnfinished) {
  if (AUnfinished && AValue) {
    // The lane holds the text with its terminator.
    const std::string_view text(reinterpret_cast<const char*>(AValue.Data()), AValue.Size() - 1);
    const TplxValueView view =
        TplxReferenceDataField::FinishWideText(AColumn.ViewForm, text, AColumn.Finished);
    if (view.Data == AColumn.Finished.Data()) std::swap(AValue, AColumn.Finished);
  }
  if (AColumn.From && AValue) {
    const std::uint32_t start = plat::GetTickCount();
    ConvertColumnValue(AColumn, AValue);
    AColumn.ConvertTime += plat::GetTickCount() - start;
  }
}

// A worker's share of one batch: the column's values of every row, the
// lookups of the next few started while one is taken in.
void StoreLane(TplxLoadColumn& AColumn, TplxRowPipeline::TBatch& ABatch) {
  TplxRowPipeline::TLane& lane = ABatch.Lanes[static_cast<std::size_t>(AColumn.Lane)];
  auto& ring = AColumn.Ahead;
  constexpr auto cAhead =
      static_cast<std::int32_t>(std::tuple_size_v<std::decay_t<decltype(ring)>>);
  const std::int32_t n = ABatch.Count;
  TplxUVHash::TKnownKey known[cAhead];
  TplxRowPipeline::TLane::TReader reader(lane);
  auto fetch = [&](std::int32_t k) {
    TplxRawValue& value = ring[static_cast<std::size_t>(k % cAhead)];
    // Rows are fetched in their order.
    FinishLaneValue(AColumn, value, reader.Next(value));
    known[k % cAhead] = AColumn.UV->PrefetchValue(value);
  };
  for (std::int32_t k = 0; k < std::min(cAhead, n); ++k) fetch(k);
  for (std::int32_t k = 0; k < n; ++k) {
    TplxRawValue& value = ring[static_cast<std::size_t>(k % cAhead)];
    TplxCommonUV*& cell = lane.Out(k);
    cell = nullptr;
    StoreValue(AColumn, value, known[k % cAhead], cell, nullptr);
    if (k + cAhead < n) fetch(k + cAhead);
  }
}

// The columns a worker takes in that are read straight from the data set's
// columns, all in one call a row.
struct TRowViews {
  plat::db::DataSet* Owner = nullptr;
  std::vector<int> Indexes;
  std::vector<const plat::db::Field*> Fields;
  std::vector<plat::db::RawView> Views;
  std::vector<TplxLoadColumn*> Columns;  // of each view
  // The data set's field version at which its fields were accepted: they
  // are checked again only when it changes.
  std::uint64_t Checked = 0;
  bool Accepted = false;

  static plat::db::DataSet* OwnerOf(TplxDataSet* ADataSet) {
    TplxDBDataSet* db = ADataSet ? ADataSet->AsDBDataSet() : nullptr;
    return db ? db->DataSet() : nullptr;
  }

  TRowViews(TplxDataSet* ADataSet, std::vector<TplxLoadColumn>& AColumns)
      : Owner(OwnerOf(ADataSet)) {
    if (!Owner) return;
    for (TplxLoadColumn& c : AColumns) {
      if (c.Worker < 0 || c.From) continue;
      auto* ref = dynamic_cast<TplxReferenceDataField*>(c.Data);
      plat::db::Field* f = ref ? ref->RawReadField() : nullptr;
      if (!f || &f->Owner() != Owner) continue;
      c.ViewData = ref;
      c.ViewField = f;
      c.ViewForm = ref->ViewForm(*f);
      c.ViewSlot = static_cast<std::int32_t>(Indexes.size());
      Indexes.push_back(f->Index());
      Fields.push_back(f);
      Columns.push_back(&c);
    }
    Views.resize(Indexes.size());
  }

  // The current row's views; false when the columns must be read one by one
  // (the data set was changed under the load).
  bool Read(TplxDataSet* ADataSet) {
    if (Indexes.empty() || OwnerOf(ADataSet) != Owner) return false;
    if (Accepted && Owner->FieldsVersion() == Checked) return Owner->ViewCheckedRow(Indexes, Views);
    Accepted = Owner->ViewRow(Indexes, Fields, Views);
    Checked = Owner->FieldsVersion();
    return Accepted;
  }
};

// What a column costs to take in, roughly, for sharing columns out.
std::int32_t ColumnWeight(const TplxLoadColumn& AColumn) {
  switch (AColumn.UV->DataType()) {
    case pldt_String:
    case pldt_WideString:
      return 4;
    case pldt_Byte:
    case pldt_Boolean:
    case pldt_ShortInteger:
      return 1;
    default:
      return 2;
  }
}

// The sorts at the end of a load, shared out among the workers. A worker whose
// rows are all taken in frees its dictionaries for sorting and sorts the
// largest free one, its own or another's, until none is left; it waits while
// another worker still takes rows in, so that a large dictionary does not wait
// behind a second one of the same worker. Each sort gives the same order on
// whichever thread it runs.
class TEndSorts {
 public:
  // AOwned: each worker's columns, settled before any worker comes here.
  explicit TEndSorts(std::shared_ptr<const std::vector<std::vector<TplxLoadColumn*>>> AOwned)
      : FOwned(std::move(AOwned)) {}

  void Run(std::int32_t AWorker) {
    std::unique_lock<std::mutex> lock(FLock);
    for (TplxLoadColumn* c : (*FOwned)[static_cast<std::size_t>(AWorker)]) FFree.push_back(c);
    // The largest last, where it is taken first.
    std::stable_sort(
        FFree.begin(), FFree.end(),
        [](const TplxLoadColumn* a, const TplxLoadColumn* b) { return Cost(*a) < Cost(*b); });
    ++FArrived;
    FChanged.notify_all();
    for (;;) {
      if (!FFree.empty()) {
        TplxLoadColumn* c = FFree.back();
        FFree.pop_back();
        lock.unlock();
        try {
          c->UV->Sort(true);
          c->UV->SetIndex();
        } catch (...) {
          Abandon();  // the load stops: workers yet to come may not
          throw;
        }
        lock.lock();
        continue;
      }
      if (FArrived == FOwned->size() || FAbandoned) return;
      FChanged.wait(lock);
    }
  }
  // A worker failed: the others stop waiting for those that will not come.
  void Abandon() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FAbandoned = true;
    }
    FChanged.notify_all();
  }

 private:
  static std::int64_t Cost(const TplxLoadColumn& AColumn) {
    return std::int64_t(AColumn.UV->Count()) * ColumnWeight(AColumn);
  }
  const std::shared_ptr<const std::vector<std::vector<TplxLoadColumn*>>> FOwned;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TplxLoadColumn*> FFree;
  std::size_t FArrived = 0;
  bool FAbandoned = false;
};

// Keeps the entries the columns added for an append's rollback, also when
// the rows fail; runs after the workers have stopped.
class TKeepAdded {
 public:
  TKeepAdded(std::vector<TplxLoadColumn>& AColumns,
             std::vector<std::pair<TplxBaseUniqueValues*, TplxCommonUV*>>& AAdded)
      : FColumns(AColumns), FAdded(AAdded) {}
  ~TKeepAdded() {
    for (TplxLoadColumn& c : FColumns)
      for (TplxCommonUV* node : c.Added) FAdded.emplace_back(c.UV, node);
  }
  TKeepAdded(const TKeepAdded&) = delete;
  TKeepAdded& operator=(const TKeepAdded&) = delete;

 private:
  std::vector<TplxLoadColumn>& FColumns;
  std::vector<std::pair<TplxBaseUniqueValues*, TplxCommonUV*>>& FAdded;
};

}  // namespace

void TplxCube::ConvertValue(const TplxLoadColumn& AColumn, TplxRawValue& AValue) {
  if (!AColumn.From || !AValue) return;
  const std::uint32_t convertStart = plat::GetTickCount();
  ConvertColumnValue(AColumn, AValue);
  FTimeStat.ConvertTime += Elapsed(convertStart);
}

std::unique_ptr<TplxRowPipeline> TplxCube::NewRowPipeline(std::vector<TplxLoadColumn>& AColumns,
                                                          bool ASortAtEnd) {
  const std::int32_t threads = plxThreadsOf(FLoadThreads);
  if (threads <= 1) return nullptr;
  // A column read straight from the data set can go to a worker, unless its
  // dictionary feeds attributes as values arrive: those read the data set's
  // current row or ask the cube's events.
  std::vector<TplxLoadColumn*> shared;
  for (TplxLoadColumn& c : AColumns) {
    auto* split = dynamic_cast<TplxSplitManager*>(c.UV->SplitManager());
    TplxAttributesManager* attributes = split ? split->AttributesManager() : nullptr;
    if (c.Data && !(attributes && attributes->AttributesCount() > 0)) shared.push_back(&c);
  }
  // The caller's thread reading the rows sets the pace: a worker with a
  // single column is mostly idle and costs wake-ups and cache traffic on
  // every batch, so each takes two columns or more.
  const auto workers = shared.empty()
                           ? 0
                           : std::min<std::size_t>(static_cast<std::size_t>(threads - 1),
                                                   std::max<std::size_t>(1, shared.size() / 2));
  if (workers == 0) return nullptr;
  // Lanes in column order; which worker owns which column waits for the
  // first batch, whose values show how many of them are distinct.
  for (std::size_t i = 0; i < shared.size(); ++i) shared[i]->Lane = static_cast<std::int32_t>(i);
  auto owned = std::make_shared<std::vector<std::vector<TplxLoadColumn*>>>(workers);
  auto plan = [owned, shared](const TplxRowPipeline::TBatch& AFirst) {
    // A column's cost grows with its type's and with the share of distinct
    // values: a large dictionary misses the cache on most lookups.
    std::vector<std::pair<double, TplxLoadColumn*>> weighted;
    for (TplxLoadColumn* c : shared) {
      const double share =
          AFirst.Count > 0
              ? static_cast<double>(
                    AFirst.Lanes[static_cast<std::size_t>(c->Lane)].Distinct(AFirst.Count)) /
                    AFirst.Count
              : 0.0;
      weighted.emplace_back(ColumnWeight(*c) * (1.0 + 4.0 * share * share), c);
    }
    // The heaviest columns first, each to the least loaded worker.
    std::stable_sort(weighted.begin(), weighted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<double> load(owned->size(), 0.0);
    for (const auto& [weight, c] : weighted) {
      const auto w =
          static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
      load[w] += weight;
      (*owned)[w].push_back(c);
      c->Worker = static_cast<std::int32_t>(w);
    }
  };
  auto sorts = ASortAtEnd ? std::make_shared<TEndSorts>(owned) : nullptr;
  auto work = [owned, sorts](std::int32_t AWorker, TplxRowPipeline::TBatch& ABatch) {
    try {
      for (TplxLoadColumn* c : (*owned)[static_cast<std::size_t>(AWorker)]) StoreLane(*c, ABatch);
    } catch (...) {
      if (sorts) sorts->Abandon();
      throw;
    }
  };
  TplxRowPipeline::TFinish finish;
  if (sorts) finish = [sorts](std::int32_t AWorker) { sorts->Run(AWorker); };
  std::unique_ptr<TplxRowPipeline> pipeline;
  try {
    std::vector<std::int32_t> laneCells;
    for (const TplxLoadColumn* c : shared) laneCells.push_back(c->Cell);
    pipeline =
        std::make_unique<TplxRowPipeline>(static_cast<std::int32_t>(workers), std::move(laneCells),
                                          std::move(work), std::move(finish), std::move(plan));
  } catch (const std::system_error&) {
    // No threads to be had: the caller's thread does it all.
    for (TplxLoadColumn* c : shared) c->Lane = -1;
    return nullptr;
  }
  // Taken in by a worker; which one is settled by the plan.
  for (TplxLoadColumn* c : shared) c->Worker = 0;
  return pipeline;
}

void TplxCube::FinishLoadedField(TplxBaseUniqueValues& AUV, bool ASorted) {
  if (!ASorted) {
    AUV.Sort(true);
    AUV.SetIndex();
  }
  AUV.SetLoading(false);
  AUV.SetCaptionAndGroupCapacity();
  AUV.LoadAttributes(false);
  AUV.Recapacity();
  if (AUV.Sort(false)) AUV.SetIndex();
}

void TplxCube::ReadRows(bool AAppend) {
  std::vector<TplxLoadColumn> columns = LoadColumns(*FFields, false, FTrackAppend);
  for (TplxLoadColumn& c : columns) {
    if (AAppend)
      c.UV->StartAppend();  // new values are merged in once, after the rows
    else
      c.UV->SetLoading(true);
  }
  TplxDataSet* dataSet = FDataSource->DataSet();
  TplxSourceRecord record(this, FFields->Count());
  const std::int32_t firstRow = FSourceHolder->RecordsCount();
  TKeepAdded keepAdded(columns, FAppendAdded);
  // The rows are read here; workers, when there are, take in the values of
  // their columns while the next rows are read. Everything a caller can see
  // (progress, events, errors) stays on this thread and in row order.
  std::unique_ptr<TplxRowPipeline> pipeline = NewRowPipeline(columns, !AAppend);

  std::uint32_t moveStart = plat::GetTickCount();
  FTimeStatStart.DBMoveTime = moveStart;
  try {
    dataSet->First();
    TRowViews rowViews(dataSet, columns);
    // Each pass over the columns of a row goes only over those it concerns.
    std::vector<TplxLoadColumn*> fromData, unviewed, local, stored;
    for (TplxLoadColumn& c : columns) {
      if (c.Data) fromData.push_back(&c);
      if (c.Data && c.ViewSlot < 0) unviewed.push_back(&c);
      if (c.Worker < 0 && c.Data) local.push_back(&c);
      if (c.Worker < 0) stored.push_back(&c);
    }
    FireProgress(OnProgressStart, 0);
    std::int32_t n = 0;
    while (!dataSet->Eof()) {
      FireProgress(OnProgress, n);
      // Three ticks a row: the end of positioning is the start of reading.
      const std::uint32_t getStart = plat::GetTickCount();
      FTimeStat.DBMoveTime += getStart - moveStart;
      FTimeStatStart.DBGetDataTime = getStart;
      TplxCommonUV** cells = FSourceHolder->AddRecord();
      record.SetRecNo(firstRow + n);
      TplxRowPipeline::TBatch* batch = pipeline ? &pipeline->Current() : nullptr;
      const auto k = batch ? batch->Count : 0;
      const bool viewed = pipeline && rowViews.Read(dataSet);
      if (viewed) {
        // Straight from the data set's views into the workers' lanes, which
        // finish what the data set holds in another form than the cube.
        for (std::size_t v = 0; v < rowViews.Columns.size(); ++v) {
          TplxLoadColumn& c = *rowViews.Columns[v];
          const plat::db::RawView& raw = rowViews.Views[v];
          TplxRowPipeline::TLane& lane = batch->Lanes[static_cast<std::size_t>(c.Lane)];
          if (raw.Kind == plat::db::RawView::Text && c.ViewForm.WideText) {
            lane.PutUnfinished(k, raw.Data, raw.Size);
          } else if (raw.Kind == plat::db::RawView::Bytes && c.ViewForm.Bytes) {
            lane.Put(k, TplxValueView{raw.Data, raw.Size, false});
          } else {
            TplxValueView view;
            c.ViewData->ViewFrom(*c.ViewField, raw, view, c.Buffer);
            lane.Put(k, view);
          }
        }
      }
      for (TplxLoadColumn* pc : viewed ? unviewed : fromData) {
        TplxLoadColumn& c = *pc;
        if (c.Worker >= 0) {
          // A value of another type is converted by the worker.
          TplxValueView view;
          c.Data->GetDataView(view, c.Buffer);
          batch->Lanes[static_cast<std::size_t>(c.Lane)].Put(k, view);
        } else if (!c.Data->GetData(c.Buffer)) {
          c.Buffer = TplxRawValue();
        }
      }
      FTimeStat.DBGetDataTime += Elapsed(getStart);
      for (TplxLoadColumn* pc : local) {
        TplxLoadColumn& c = *pc;
        ConvertValue(c, c.Buffer);
        c.Known = c.UV->PrefetchValue(c.Buffer);
      }
      for (TplxLoadColumn* pc : stored) {
        TplxLoadColumn& c = *pc;
        StoreValue(c, c.Buffer, c.Known, cells[c.Cell], &record);
        c.Known = {};
      }
      if (batch) {
        batch->Rows[static_cast<std::size_t>(k)] = cells;
        pipeline->RowFilled();
      }
      ++n;
      moveStart = plat::GetTickCount();
      dataSet->Next();
    }
    FireProgress(OnProgressStop, 0);
    FTimeStat.DBMoveTime += Elapsed(moveStart);
    if (pipeline) pipeline->Finish();
  } catch (...) {
    // A worker's error came from an earlier row: it is the one raised.
    if (pipeline) pipeline->Drain();
    throw;
  }
  pipeline.reset();
  for (const TplxLoadColumn& c : columns) FTimeStat.ConvertTime += c.ConvertTime;

  for (TplxLoadColumn& c : columns) {
    if (!AAppend) {
      FinishLoadedField(*c.UV, c.Worker >= 0);
    } else {
      c.UV->StopAppend();
      c.UV->AppendAttributes(false);
      c.UV->Recapacity();
      if (c.UV->Sort(false)) c.UV->SetIndex();
    }
  }
  CalculateAfterAllFields(firstRow, !AAppend);
  FSourceHolder->Recapacity();
  FCubeState = plst_Active;
}

void TplxCube::LoadData() {
  ReadRows(false);
}

void TplxCube::LoadAppendingData() {
  ReadRows(true);
}

void TplxCube::ComputeFields(bool AAfterAll, bool ANotSavedOnly, std::int32_t AFirstRow,
                             TComputePhase APhase) {
  std::vector<TplxLoadColumn> columns;
  for (std::int32_t i = 0; i < FFields->Count(); ++i) {
    TplxCommonUVField* f = plxUVField(*FFields, i);
    if (!f || !f->UniqueValues() || f->CalculateAfterAll() != AAfterAll ||
        (ANotSavedOnly && f->Saved()))
      continue;
    TplxLoadColumn c;
    c.Cell = i;
    c.UV = f->UniqueValues();
    c.Loader = f->DataLoader();
    c.Track = FTrackAppend;
    columns.push_back(std::move(c));
  }
  if (columns.empty()) return;
  TKeepAdded keepAdded(columns, FAppendAdded);
  for (TplxLoadColumn& c : columns) {
    if (APhase == TComputePhase::Load)
      c.UV->SetLoading(true);
    else if (APhase == TComputePhase::Append)
      c.UV->StartAppend();
  }
  TplxSourceRecord record(this, FFields->Count());
  for (std::int32_t r = AFirstRow; r < FSourceHolder->RecordsCount(); ++r) {
    record.SetRecNo(r);
    TplxCommonUV** cells = FSourceHolder->GetSourceRec(r);
    for (TplxLoadColumn& c : columns) StoreValue(c, c.Buffer, {}, cells[c.Cell], &record);
  }
  for (TplxLoadColumn& c : columns) {
    if (APhase == TComputePhase::Load) {
      c.UV->Sort(true);
      c.UV->SetIndex();
      c.UV->SetLoading(false);
      c.UV->SetCaptionAndGroupCapacity();
    } else if (APhase == TComputePhase::Append) {
      c.UV->StopAppend();
    }
    c.UV->Recapacity();
  }
}

// ---------------------------------------------------------------- appending

void TplxCube::AppendData() {
  if (FCubeState != plst_Active || FCubeSource == plcs_None) return;
  switch (FCubeSource) {
    case plcs_DataSource:
      ReadDataSource(true);
      break;
    case plcs_CubeFile:
    case plcs_CubeStream:
      ReadCubeSource(true);
      break;
    default:
      break;
  }
}

void TplxCube::RollBackAppend(std::int32_t ARows) {
  // Rows first: the dictionary entries they would point at go next.
  if (FSourceHolder->RecordsCount() > ARows) {
    auto rows = std::make_unique<TplxSourceHolder>(this, FSourceHolder->BaseFieldsCount());
    const auto width = static_cast<std::size_t>(FSourceHolder->BaseFieldsCount());
    for (std::int32_t r = 0; r < ARows; ++r) {
      TplxCommonUV** cells = rows->AddRecord();
      if (width) std::memcpy(cells, FSourceHolder->GetSourceRec(r), width * sizeof(TplxCommonUV*));
    }
    rows->Recapacity();
    FSourceHolder = std::move(rows);
  }
  for (TplxBaseUniqueValues* uv : plxMasterDictionaries(*FFields)) uv->StopAppend();
  // The entries the append added, each dictionary's at once.
  std::stable_sort(FAppendAdded.begin(), FAppendAdded.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = FAppendAdded.begin(); it != FAppendAdded.end();) {
    TplxBaseUniqueValues* uv = it->first;
    std::vector<TplxCommonUV*> nodes;
    for (; it != FAppendAdded.end() && it->first == uv; ++it) nodes.push_back(it->second);
    uv->DeleteValues(nodes);
  }
  FAppendAdded.clear();
}
