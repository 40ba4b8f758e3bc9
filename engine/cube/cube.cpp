#include "engine/cube/cube.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/cube/base/default_settings.h"
#include "engine/cube/base/errors.h"
#include "engine/cube/base/script_code.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube_loaders.h"
#include "engine/cube/fields/custom_captions.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/fields/groups_document.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/row_pipeline.h"
#include "engine/cube/source/source_fields.h"
#include "engine/cube/source/source_record.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/tick.h"

namespace {

std::uint32_t Elapsed(std::uint32_t AStart) { return plat::GetTickCount() - AStart; }

TplxCommonUVField* UVFieldAt(const TplxFields& AFields, std::int32_t i) {
  return dynamic_cast<TplxCommonUVField*>(plxField(AFields, i));
}

// The dictionaries of the master fields that have one, in list order.
std::vector<TplxBaseUniqueValues*> MasterDictionaries(const TplxMasterFields& AFields) {
  std::vector<TplxBaseUniqueValues*> result;
  for (std::int32_t i = 0; i < AFields.Count(); ++i)
    if (TplxCommonUVField* f = UVFieldAt(AFields, i); f && f->UniqueValues())
      result.push_back(f->UniqueValues());
  return result;
}

}  // namespace

// A bracket that an error leaves: it is closed without an alert, so the next
// bracket starts from a clean count.
class TplxCubeBracket {
 public:
  explicit TplxCubeBracket(TplxCube& ACube) : FCube(ACube) { FCube.StartChange(); }
  ~TplxCubeBracket() {
    if (FOpen) FCube.AbandonChange();
  }
  void Close(TplxChangesInCube AChanges, std::int32_t AFieldIndex, TplxCommonUVField* AMaster,
             std::int32_t ASplitIndex) {
    FOpen = false;
    FCube.StopChange(AChanges, AFieldIndex, AMaster, ASplitIndex);
  }

 private:
  TplxCube& FCube;
  bool FOpen = true;
};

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

std::unique_ptr<TplxUVGroupHook> TplxCube::NewGroupManager(TplxCommonField&,
                                                           TplxBaseUniqueValues& AUV) {
  return std::make_unique<TplxUVSGroupManager>(AUV);
}

std::unique_ptr<TplxUVCaptionHook> TplxCube::NewCustomCaptionManager(TplxCommonField&,
                                                                     TplxBaseUniqueValues& AUV) {
  return std::make_unique<TplxCustomCaptionManager>(AUV);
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

void TplxCube::StartChange() { TplxComponent::StartChange(); }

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

// One column of the row loop.
struct TplxLoadColumn {
  std::int32_t Cell = 0;
  TplxBaseUniqueValues* UV = nullptr;
  TplxDataField* Data = nullptr;                     // read straight from the data set
  TplxCommonDataLoader* Loader = nullptr;            // fed by its loader otherwise; none gives Null
  const TplxDataTypeProcessorClass* From = nullptr;  // set when the value is converted
  const TplxDataTypeProcessorClass* To = nullptr;
  TplxRawValue Buffer;
  TplxUVHash::TKnownKey Known;  // from the prefetch of Buffer's value, this row only
  // The worker thread that owns the dictionary and its lane of the row
  // batches; -1: the caller's thread takes the values in.
  std::int32_t Worker = -1;
  std::int32_t Lane = -1;
  std::array<TplxRawValue, 8> Ahead;  // a worker's values whose lookups have started
  bool Track = false;                 // an append keeps the entries it adds
  std::vector<TplxCommonUV*> Added;   // for its rollback
};

namespace {

std::vector<TplxLoadColumn> LoadColumns(TplxMasterFields& AFields, bool AAfterAll, bool ATrack) {
  std::vector<TplxLoadColumn> columns;
  for (std::int32_t i = 0; i < AFields.Count(); ++i) {
    TplxCommonUVField* f = UVFieldAt(AFields, i);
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

// A worker's share of one batch: the column's values of every row, the
// lookups of the next few started while one is taken in.
void StoreLane(TplxLoadColumn& AColumn, TplxRowPipeline::TBatch& ABatch) {
  const TplxRowPipeline::TLane& lane = ABatch.Lanes[static_cast<std::size_t>(AColumn.Lane)];
  auto& ring = AColumn.Ahead;
  constexpr auto cAhead =
      static_cast<std::int32_t>(std::tuple_size_v<std::decay_t<decltype(ring)>>);
  const std::int32_t n = ABatch.Count;
  TplxUVHash::TKnownKey known[cAhead];
  auto fetch = [&](std::int32_t k) {
    TplxRawValue& value = ring[static_cast<std::size_t>(k % cAhead)];
    lane.Get(k, value);
    known[k % cAhead] = AColumn.UV->PrefetchValue(value);
  };
  for (std::int32_t k = 0; k < std::min(cAhead, n); ++k) fetch(k);
  for (std::int32_t k = 0; k < n; ++k) {
    TplxRawValue& value = ring[static_cast<std::size_t>(k % cAhead)];
    StoreValue(AColumn, value, known[k % cAhead],
               ABatch.Rows[static_cast<std::size_t>(k)][AColumn.Cell], nullptr);
    if (k + cAhead < n) fetch(k + cAhead);
  }
}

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
  TplxRawValue converted = AColumn.To->ToPointer(AColumn.From->PointerAsVariant(AValue));
  AValue = std::move(converted);
  FTimeStat.ConvertTime += Elapsed(convertStart);
}

std::unique_ptr<TplxRowPipeline> TplxCube::NewRowPipeline(std::vector<TplxLoadColumn>& AColumns,
                                                          bool ASortAtEnd) {
  const std::int32_t threads =
      FLoadThreads > 0
          ? FLoadThreads
          : static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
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
  const auto workers = std::min<std::size_t>(static_cast<std::size_t>(threads - 1), shared.size());
  if (workers == 0) return nullptr;
  // The heaviest columns first, each to the least loaded worker.
  std::stable_sort(shared.begin(), shared.end(),
                   [](const TplxLoadColumn* a, const TplxLoadColumn* b) {
                     return ColumnWeight(*a) > ColumnWeight(*b);
                   });
  std::vector<std::int32_t> load(workers, 0);
  std::vector<std::vector<TplxLoadColumn*>> owned(workers);
  for (std::size_t i = 0; i < shared.size(); ++i) {
    const auto w =
        static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    shared[i]->Lane = static_cast<std::int32_t>(i);
    load[w] += ColumnWeight(*shared[i]);
    owned[w].push_back(shared[i]);
  }
  auto work = [owned](std::int32_t AWorker, TplxRowPipeline::TBatch& ABatch) {
    for (TplxLoadColumn* c : owned[static_cast<std::size_t>(AWorker)]) StoreLane(*c, ABatch);
  };
  TplxRowPipeline::TFinish finish;
  if (ASortAtEnd)
    finish = [owned](std::int32_t AWorker) {
      for (TplxLoadColumn* c : owned[static_cast<std::size_t>(AWorker)]) {
        c->UV->Sort(true);
        c->UV->SetIndex();
      }
    };
  std::unique_ptr<TplxRowPipeline> pipeline;
  try {
    pipeline = std::make_unique<TplxRowPipeline>(static_cast<std::int32_t>(workers),
                                                 static_cast<std::int32_t>(shared.size()),
                                                 std::move(work), std::move(finish));
  } catch (const std::system_error&) {
    // No threads to be had: the caller's thread does it all.
    for (TplxLoadColumn* c : shared) c->Lane = -1;
    return nullptr;
  }
  for (std::size_t w = 0; w < workers; ++w)
    for (TplxLoadColumn* c : owned[w]) c->Worker = static_cast<std::int32_t>(w);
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
      const auto k = batch ? static_cast<std::size_t>(batch->Count) : 0;
      for (TplxLoadColumn& c : columns)
        if (c.Data && !c.Data->GetData(c.Buffer)) c.Buffer = TplxRawValue();
      FTimeStat.DBGetDataTime += Elapsed(getStart);
      for (TplxLoadColumn& c : columns) {
        if (c.From) ConvertValue(c, c.Buffer);
        if (c.Worker >= 0)
          batch->Lanes[static_cast<std::size_t>(c.Lane)].Put(static_cast<std::int32_t>(k),
                                                             c.Buffer);
        else if (c.Data)
          c.Known = c.UV->PrefetchValue(c.Buffer);
      }
      for (TplxLoadColumn& c : columns) {
        if (c.Worker >= 0) continue;
        StoreValue(c, c.Buffer, c.Known, cells[c.Cell], &record);
        c.Known = {};
      }
      if (batch) {
        batch->Rows[k] = cells;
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

void TplxCube::CalculateAfterAllFields(std::int32_t AFirstRow, bool ALoadPhase) {
  std::vector<TplxLoadColumn> columns = LoadColumns(*FFields, true, FTrackAppend);
  if (columns.empty()) return;
  TKeepAdded keepAdded(columns, FAppendAdded);
  for (TplxLoadColumn& c : columns) {
    if (ALoadPhase)
      c.UV->SetLoading(true);
    else
      c.UV->StartAppend();
  }
  TplxSourceRecord record(this, FFields->Count());
  for (std::int32_t r = AFirstRow; r < FSourceHolder->RecordsCount(); ++r) {
    record.SetRecNo(r);
    TplxCommonUV** cells = FSourceHolder->GetSourceRec(r);
    for (TplxLoadColumn& c : columns) StoreValue(c, c.Buffer, {}, cells[c.Cell], &record);
  }
  for (TplxLoadColumn& c : columns) {
    if (ALoadPhase) {
      c.UV->Sort(true);
      c.UV->SetIndex();
      c.UV->SetLoading(false);
      c.UV->SetCaptionAndGroupCapacity();
    } else {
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
  for (TplxBaseUniqueValues* uv : MasterDictionaries(*FFields)) uv->StopAppend();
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

// ---------------------------------------------------------------- field editing

void TplxCube::AddCFields(const std::vector<TplxCFieldProperties>& ACFieldsProperties) {
  if (ACFieldsProperties.empty()) return;
  TplxCubeBracket bracket(*this);
  const std::int32_t first = FFields->Count();
  std::int32_t cells = 0;  // added to every row
  try {
    for (const TplxCFieldProperties& p : ACFieldsProperties) FFields->AddCField(p);
    FSourceHolder->AddFields(FFields->Count() - first);
    cells = FFields->Count() - first;
    std::vector<TplxCommonUVField*> fields;
    for (std::int32_t i = first; i < FFields->Count(); ++i) {
      TplxCommonUVField* f = UVFieldAt(*FFields, i);
      if (f && f->DataLoader()) f->DataLoader()->CreateUVs();
      if (f && f->UniqueValues()) f->UniqueValues()->StartAppend();
      fields.push_back(f);
    }
    TplxSourceRecord record(this, FFields->Count());
    for (std::int32_t r = 0; r < FSourceHolder->RecordsCount(); ++r) {
      record.SetRecNo(r);
      TplxCommonUV** row = FSourceHolder->GetSourceRec(r);
      for (std::size_t k = 0; k < fields.size(); ++k) {
        TplxCommonUVField* f = fields[k];
        if (!f || !f->UniqueValues()) continue;
        TplxCommonUV*& cell = row[first + static_cast<std::int32_t>(k)];
        if (f->DataLoader()) f->DataLoader()->AddValue(cell, record);
        if (!cell) f->UniqueValues()->AddNewValue(TplxRawValue(), cell);
      }
    }
    for (TplxCommonUVField* f : fields)
      if (f && f->UniqueValues()) f->UniqueValues()->StopAppend();
  } catch (...) {
    // The new fields go again, cells before the dictionaries they point into;
    // listeners hear what changed meanwhile.
    for (std::int32_t i = FFields->Count() - 1; i >= first; --i) {
      if (i - first < cells) FSourceHolder->DeleteField(i);
      FFields->DeleteField(i);
    }
    bracket.Close({}, -1, nullptr, -1);
    throw;
  }
  bracket.Close({chc_AddedFields}, -1, nullptr, -1);
}

void TplxCube::DeleteField(const std::string& AFieldName) {
  DeleteFieldAt(FFields->FieldIndex(AFieldName));
}

void TplxCube::DeleteFieldAt(std::int32_t AFieldIndex) {
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  TplxCubeBracket bracket(*this);
  // The cells go before the dictionary they point into.
  FSourceHolder->DeleteField(AFieldIndex);
  FFields->DeleteField(AFieldIndex);
  bracket.Close({chc_DeletedField}, AFieldIndex, nullptr, -1);
}

TplxSplitManager* TplxCube::SplitManagerOf(TplxCommonUVField* AField) const {
  if (!AField || !AField->UniqueValues()) return nullptr;
  return dynamic_cast<TplxSplitManager*>(AField->UniqueValues()->SplitManager());
}

namespace {

// The part operations of dates and times differ only in their manager's calls.
template <class AAddPart>
void AddPart(TplxCube& ACube, TplxCommonUVField* AField, AAddPart AAdd, TplxDateTypes ADateParts,
             TplxTimeTypes ATimeParts) {
  TplxCubeBracket bracket(ACube);
  const std::int32_t index = AAdd();
  AField->UniqueValues()->LoadAddons({}, ADateParts, ATimeParts);
  bracket.Close({chc_AddedOneSplit}, AField->Index(), AField, index);
}

// Listeners hear of the removal while the part still exists, then once it is gone.
template <class ARemovePart>
void RemovePart(TplxCube& ACube, TplxCommonUVField* AField, std::int32_t AIndex,
                ARemovePart ARemove) {
  {
    TplxCubeBracket bracket(ACube);
    bracket.Close({chc_DeletingOneSplit}, AField->Index(), AField, AIndex);
  }
  TplxCubeBracket bracket(ACube);
  ARemove();
  bracket.Close({chc_DeletedOneSplit}, AField->Index(), AField, AIndex);
}

template <class ASetParts>
void SetParts(TplxCube& ACube, TplxCommonUVField* AField, std::int32_t AFieldIndex,
              ASetParts ASet) {
  TplxCubeBracket bracket(ACube);
  ASet();
  AField->UniqueValues()->LoadAddons();
  bracket.Close({chc_ChangedSplits}, AFieldIndex, nullptr, -1);
}

}  // namespace

void TplxCube::AddDatePath(TplxCommonUVField* AField, TplxDateType ADatePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  if (!split || !split->UseDateSplit() || split->DatePathsManager()->UseDatePath(ADatePath)) return;
  AddPart(
      *this, AField, [&] { return split->DatePathsManager()->AddDatePath(ADatePath); },
      TplxDateTypes{ADatePath}, TplxTimeTypes{});
}

void TplxCube::AddTimePath(TplxCommonUVField* AField, TplxTimeType ATimePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  if (!split || !split->UseTimeSplit() || split->TimePathsManager()->UseTimePath(ATimePath)) return;
  AddPart(
      *this, AField, [&] { return split->TimePathsManager()->AddTimePath(ATimePath); },
      TplxDateTypes{}, TplxTimeTypes{ATimePath});
}

void TplxCube::RemoveDatePath(TplxCommonUVField* AField, TplxDateType ADatePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  if (!split || !split->UseDateSplit() || !split->DatePathsManager()->UseDatePath(ADatePath))
    return;
  RemovePart(*this, AField, split->DatePathsManager()->DatePathField(ADatePath)->Index(),
             [&] { split->DatePathsManager()->RemoveDatePath(ADatePath); });
}

void TplxCube::RemoveTimePath(TplxCommonUVField* AField, TplxTimeType ATimePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  if (!split || !split->UseTimeSplit() || !split->TimePathsManager()->UseTimePath(ATimePath))
    return;
  RemovePart(*this, AField, split->TimePathsManager()->TimePathField(ATimePath)->Index(),
             [&] { split->TimePathsManager()->RemoveTimePath(ATimePath); });
}

void TplxCube::SetDatePaths(std::int32_t AFieldIndex, TplxDateTypes ADatePaths) {
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  TplxCommonUVField* field = UVFieldAt(*FFields, AFieldIndex);
  TplxSplitManager* split = SplitManagerOf(field);
  if (!split || !split->UseDateSplit()) return;
  SetParts(*this, field, AFieldIndex, [&] { split->DatePathsManager()->SetDatePaths(ADatePaths); });
}

void TplxCube::SetTimePaths(std::int32_t AFieldIndex, TplxTimeTypes ATimePaths) {
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  TplxCommonUVField* field = UVFieldAt(*FFields, AFieldIndex);
  TplxSplitManager* split = SplitManagerOf(field);
  if (!split || !split->UseTimeSplit()) return;
  SetParts(*this, field, AFieldIndex, [&] { split->TimePathsManager()->SetTimePaths(ATimePaths); });
}

std::unique_ptr<TplxBaseUniqueValues> TplxCube::NewAttributeUniqueValues(TplxAttributeField& AField) {
  TplxBaseUniqueValues* master = AField.MasterField() ? AField.MasterField()->UniqueValues() : nullptr;
  if (!master) return nullptr;
  return TplxAttributeUniqueValues::CreateAttribute(&AField, master, false, AField.AttributeType());
}

void TplxCube::AddAttributeSaved(TplxCommonUVField& AMaster, TplxCommonUVField& AField) {
  TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(&AMaster);
  auto* field = dynamic_cast<TplxAttributeField*>(&AField);
  if (!attributes || !field || !dynamic_cast<TplxAttributeUniqueValues*>(field->UniqueValues()))
    return;
  // The manager owns attribute dictionaries; the field keeps using its own.
  auto* uv = static_cast<TplxAttributeUniqueValues*>(field->ReleaseOwnUniqueValues().release());
  field->SetUniqueValues(uv);
  attributes->AddAttributeSaved(std::unique_ptr<TplxAttributeUniqueValues>(uv));
}

void TplxCube::AddAttribute(TplxCommonUVField* AField, const TplxFieldProperties& AFieldProperties) {
  if (!AField || !AField->UniqueValues()) return;
  TplxUVSplitHook* split = AField->UniqueValues()->SplitManager();
  if (split && split->FindAttribute(AFieldProperties.CubeFieldName) >= 0) return;
  TplxCubeBracket bracket(*this);
  // A custom attribute: its values come from the custom attribute query.
  if (TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(AField);
      attributes && attributes->AddAttributeInRunTime(AFieldProperties, plxsft_Custom))
    AField->UniqueValues()->LoadAddons({attributes->FindAttribute(AFieldProperties.CubeFieldName)},
                                       TplxDateTypes{}, TplxTimeTypes{});
  bracket.Close({chc_AddedOneSplit}, AField->Index(), nullptr, -1);
}

void TplxCube::RemoveAttribute(TplxCommonUVField* AField, const std::string& AName) {
  if (!AField || !AField->UniqueValues()) return;
  TplxUVSplitHook* split = AField->UniqueValues()->SplitManager();
  const std::int32_t index = split ? split->FindAttribute(AName) : -1;
  if (index < 0) return;
  RemoveAttribute(AField, index);
}

void TplxCube::RemoveAttribute(TplxCommonUVField* AField, std::int32_t AAttributeIndex) {
  TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(AField);
  if (!attributes || AAttributeIndex < 0 || AAttributeIndex >= attributes->AttributesCount())
    return;
  TplxCubeBracket bracket(*this);
  attributes->RemoveAttribute(AAttributeIndex);
  bracket.Close({chc_ChangedSplits}, AField->Index(), AField, AAttributeIndex);
}

// ---------------------------------------------------------------- groups

namespace {

// The cube's bracket around reading a groups document; it closes with what
// the group managers gathered inside.
class TCubeGroupsBracket final : public TplxGroupChangeBracket {
 public:
  explicit TCubeGroupsBracket(TplxCube& ACube) : FCube(ACube) {}
  void StartChange() override { FCube.StartChange(); }
  void StopChange(TplxGroupsChange, std::int32_t) override { FCube.StopChange(); }

 private:
  TplxCube& FCube;
};

}  // namespace

void TplxCube::SaveGroupsToXMLItem(TplxXMLItem& AItem, bool AOnlyForNotSavedFields) {
  TplxGroupsDocument(MasterDictionaries(*FFields)).SaveGroupsToXML(AItem, AOnlyForNotSavedFields);
}

bool TplxCube::LoadGroupsFromXMLItem(TplxXMLItem& AItem, bool AClearGroups) {
  TCubeGroupsBracket bracket(*this);
  return TplxGroupsDocument(MasterDictionaries(*FFields), &bracket)
      .LoadGroupsFromXML(AItem, AClearGroups);
}

void TplxCube::SaveGroupsToXML(TplxXMLDocument& ADoc) { SaveGroupsToXMLItem(*ADoc.Root(), false); }

bool TplxCube::LoadGroupsFromXML(TplxXMLDocument& ADoc) {
  return LoadGroupsFromXMLItem(*ADoc.Root(), true);
}

void TplxCube::SaveGroupsToStream(plat::Stream& AStream) {
  TplxGroupsDocument(MasterDictionaries(*FFields)).SaveGroupsToStream(AStream);
}

void TplxCube::SaveGroupsToFile(const std::string& AFileName) {
  TplxGroupsDocument(MasterDictionaries(*FFields)).SaveGroupsToFile(AFileName);
}

bool TplxCube::LoadGroupsFromStream(plat::Stream& AStream) {
  TCubeGroupsBracket bracket(*this);
  return TplxGroupsDocument(MasterDictionaries(*FFields), &bracket).LoadGroupsFromStream(AStream);
}

bool TplxCube::LoadGroupsFromFile(const std::string& AFileName) {
  TCubeGroupsBracket bracket(*this);
  return TplxGroupsDocument(MasterDictionaries(*FFields), &bracket).LoadGroupsFromFile(AFileName);
}

void TplxCube::ClearGroups() {
  for (TplxBaseUniqueValues* uv : MasterDictionaries(*FFields)) uv->ClearGroups();
}

// ---------------------------------------------------------------- the filter managers' view

std::int32_t TplxCube::CubeRecordsCount() const {
  return FSourceHolder ? FSourceHolder->RecordsCount() : 0;
}

TplxCubeField* TplxCube::CubeField(std::int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= FFields->Count()) return nullptr;
  return plxCubeFieldOf(plxField(*FFields, AIndex));
}

std::int32_t TplxCube::SubFieldCount(const TplxCubeField* AField) const {
  const TplxFields* list = AField ? plxCommonFieldOf(AField)->SubFieldList() : nullptr;
  return list ? list->Count() : 0;
}

TplxCubeField* TplxCube::SubField(const TplxCubeField* AField, std::int32_t AIndex) const {
  const TplxFields* list = AField ? plxCommonFieldOf(AField)->SubFieldList() : nullptr;
  if (!list || AIndex < 0 || AIndex >= list->Count()) return nullptr;
  return plxCubeFieldOf(plxField(*list, AIndex));
}

std::string TplxCube::FieldName(const TplxCubeField* AField) const {
  return plxCommonFieldOf(AField)->CubeFieldName();
}

TplxFilterFieldKind TplxCube::FieldKind(const TplxCubeField* AField) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (dynamic_cast<const TplxCommonDatePathField*>(f)) return ffk_DatePathField;
  if (dynamic_cast<const TplxCommonTimePathField*>(f)) return ffk_TimePathField;
  return ffk_UVField;
}

TplxVarType TplxCube::FieldVarType(const TplxCubeField* AField) const {
  return plxCommonFieldOf(AField)->plxVarType();
}

std::int32_t TplxCube::FieldUVCount(const TplxCubeField* AField) const {
  return plxCommonFieldOf(AField)->UVCount();
}

namespace {

const TplxCommonStdPathDTP* PartProcessor(const TplxCommonField* AField) {
  auto* part = dynamic_cast<const TplxCommonStdPathField*>(AField);
  return part ? part->StdPathProcessor() : nullptr;
}

}  // namespace

std::int32_t TplxCube::FieldUVIndex(const TplxCubeField* AField, const plat::Variant& AValue) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (const TplxCommonStdPathDTP* p = PartProcessor(f)) {
    const std::int32_t v = AValue.IsEmptyOrNull() ? p->NullValue() : AValue.AsInteger();
    std::int32_t i = -1;
    return p->FindIndexAtValue(v, i) ? i : -1;
  }
  auto* uv = dynamic_cast<const TplxCommonUVField*>(f);
  return uv && uv->UniqueValues() ? uv->UniqueValues()->GetUVIndex(AValue) : -1;
}

plat::Variant TplxCube::FieldUValue(const TplxCubeField* AField, std::int32_t AIndex) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (const TplxCommonStdPathDTP* p = PartProcessor(f))
    return plat::Variant(p->GetValueAtIndex(AIndex));
  return f->ValueAsVariantAtIndex(AIndex);
}

bool TplxCube::FieldUVIsNull(const TplxCubeField* AField, std::int32_t AIndex) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (const TplxCommonStdPathDTP* p = PartProcessor(f)) return p->GetIsNullAtIndex(AIndex);
  auto* uv = dynamic_cast<const TplxCommonUVField*>(f);
  return uv && uv->UniqueValues() && uv->UniqueValues()->IsNull(AIndex);
}

std::int32_t TplxCube::UniqueValueIndex(std::int32_t ARow, const TplxCubeField* AField) const {
  return FSourceHolder->GetUniqueValueIndex(ARow, *plxCommonFieldOf(AField));
}
