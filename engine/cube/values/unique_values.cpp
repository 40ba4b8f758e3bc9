#include "engine/cube/values/unique_values.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/values/large_block.h"
#include "engine/cube/values/stream_utils.h"
#include "engine/cube/values/uv_sort.h"
#include "platform/rtl/text.h"
#include "platform/rtl/tick.h"

namespace {

constexpr std::int32_t cListGrowth = 10000;                // list growth while loading
constexpr std::int32_t cAppendListGrowth = 1000;           // at least this much while appending
constexpr std::size_t cLargeList = std::size_t(64) << 10;  // bytes
constexpr std::size_t cMaxChunkNodes = 65536;

// Runs a block reader and turns a short or unreadable stream into the
// engine's error: a damaged cube file must be refused, not crash its reader.
template <typename F>
void ReadChecked(F&& AReader) {
  try {
    AReader();
  } catch (const plat::EStreamError& e) {
    plUVRaiseDamaged(e.Message());
  }
}

// Resets a flag when the scope ends, also by an exception.
struct TFlagScope {
  bool& Flag;
  explicit TFlagScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Node memory

TplxUVArena::TplxUVArena(std::size_t ANodeSize) {
  // Room for the free-list link, and every slot aligned for the node's value.
  std::size_t size = std::max(ANodeSize, sizeof(void*));
  FNodeSize = (size + cplUValueAlignment - 1) / cplUValueAlignment * cplUValueAlignment;
}

void* TplxUVArena::Allocate() {
  if (FFree != nullptr) {
    void* p = FFree;
    FFree = *static_cast<void**>(p);
    return p;
  }
  if (FLeft == 0) {
    // Chunks double up to a limit: few allocations for big fields, little
    // waste for small ones.
    const std::size_t nodes = FNextChunkNodes;
    FNextChunkNodes = std::min(FNextChunkNodes * 2, cMaxChunkNodes);
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= cplUValueAlignment);
    FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(nodes * FNodeSize));
    FCurrent = FChunks.back().get();
    FLeft = nodes;
  }
  void* p = FCurrent;
  FCurrent += FNodeSize;
  --FLeft;
  return p;
}

void TplxUVArena::Free(void* ANode) {
  *static_cast<void**>(ANode) = FFree;
  FFree = ANode;
}

void TplxUVArena::Reset() {
  FChunks.clear();
  FCurrent = nullptr;
  FLeft = 0;
  FFree = nullptr;
  FNextChunkNodes = 256;
}

// ---------------------------------------------------------------------------
// Construction and teardown

TplxBaseUniqueValues::TplxBaseUniqueValues(
    TplxUVOwnerField* AplField, bool AWithCustomCaption,
    const TplxDataTypeProcessorClass* ADataTypeProcessorClass)
    : FplField(AplField), FDataType(AplField->DataType()), FVarType(DataTypeToVarType(FDataType)) {
  FSplitManager = FplField->NewSplitManager(*this);
  FTypeProcessor = ADataTypeProcessorClass ? ADataTypeProcessorClass->Create(this)
                                           : cplProcessorMap(FDataType).Create(this);
  FArena = std::make_unique<TplxUVArena>(static_cast<std::size_t>(FTypeProcessor->GetSize()));
  FUVHash = std::make_unique<TplxUVHash>(FTypeProcessor.get());
  SetWithCustomCaption(AWithCustomCaption);
}

TplxBaseUniqueValues::~TplxBaseUniqueValues() {
  Clear();
}

void TplxBaseUniqueValues::FreeValues() {
  DropSortPreparation();
  // Groups hold nodes and captions positions: neither may outlive the values.
  SetWithGroup(false);
  if (FCustomCaptionManager) FCustomCaptionManager->SetCapacity(true);
  if (FTypeProcessor) {
    if (FHasIndexList) {
      // Same nodes as FList; only the copy goes.
      FIndexList.clear();
      FHasIndexList = false;
    }
    for (std::int32_t i = 0; i < FCount; ++i)
      FTypeProcessor->FreeUValue(FList[static_cast<std::size_t>(i)]);
  }
  if (FArena) FArena->Reset();
  FList.clear();
  FList.shrink_to_fit();
  FIndexList.clear();
  FIndexList.shrink_to_fit();
  FHasIndexList = false;
  FTempList.clear();
  FTempCount = 0;
  FCount = 0;
  FCapacity = 0;
  FHasNull = false;
  FNullValue = nullptr;
  if (FAppendBase >= 0 && FUVHash) FUVHash->ClearHash();
  FAppendBase = -1;
}

void TplxBaseUniqueValues::Clear() {
  SetWithGroup(false);
  SetWithCustomCaption(false);
  FreeValues();
  FSplitManager.reset();
  FUVHash.reset();
  FTypeProcessor.reset();
  FCaptionSourceAttribute.clear();
  FCaptionSourceAttributeIndex = -1;
  FOrderSourceAttribute.clear();
  FOrderSourceAttributeIndex = -1;
  FGetCaption = &TplxBaseUniqueValues::GetSimpleCaption;
}

void TplxBaseUniqueValues::ClearGroups() {
  SetWithGroup(false);
  if (FSplitManager) FSplitManager->ClearGroups();
}

TplxCommonUV* TplxBaseUniqueValues::NewNode(TplxRawValue AValue) {
  void* memory = FArena->Allocate();
  try {
    return FTypeProcessor->NewUValue(memory, std::move(AValue));
  } catch (...) {
    FArena->Free(memory);
    throw;
  }
}

void TplxBaseUniqueValues::FreeNode(TplxCommonUV* AUValue) {
  FTypeProcessor->FreeUValue(AUValue);
  FArena->Free(AUValue);
}

// ---------------------------------------------------------------------------
// What the processor reads

bool TplxBaseUniqueValues::IgnoreCase() const {
  return !FplField->CaseSensitive();
}
std::string TplxBaseUniqueValues::NullCaption() const {
  return FplField->NullStr();
}
void TplxBaseUniqueValues::SetNullCaption(const std::string& Value) {
  FplField->SetNullStr(Value);
}
std::int32_t TplxBaseUniqueValues::FieldIndex() const {
  return FplField->Index();
}

const TplxFormat* TplxBaseUniqueValues::DefaultDisplayFormat(TplxDataType ADataType) const {
  return FplField->DefaultDisplayFormat(ADataType);
}

// ---------------------------------------------------------------------------
// Load phase and adding values

void TplxBaseUniqueValues::SetLoading(bool Value) {
  if (Value != FLoading) {
    if (Value) {
      FUVHash->CreateHash();
      FSplitManager->StartMainReferenceLoad();
      // The preparation follows the list from its first entry on.
      if (FCount == 0) FSortPreparation = FTypeProcessor->NewSortPreparation();
    } else {
      DropSortPreparation();
      FSplitManager->StopMainReferenceLoad();
      FUVHash->ClearHash();
    }
  }
  FLoading = Value;
}

bool TplxBaseUniqueValues::AddNewValue(TplxRawValue AValue, TplxCommonUV*& AUValue) {
  return AddNewValueFrom(AValue, AUValue);  // a value not taken is freed here
}

bool TplxBaseUniqueValues::AddNewValueFrom(TplxRawValue& AValue, TplxCommonUV*& AUValue,
                                           TplxUVHash::TKnownKey AKnown) {
  // A field whose type is unknown has no values, only Null.
  if (FDataType == pldt_Error && AValue) AValue = TplxRawValue();
  if (FLoading && FUVHash->Active()) {
    std::int32_t position;
    if (!AValue) {
      if (FHasNull) {
        AUValue = FNullValue;
        return false;
      }
      AUValue = NewNode(TplxRawValue());
      position = AddUValue(AUValue);
      PrepareSortOf(AUValue);
      FHasNull = true;
      FNullValue = AUValue;
    } else {
      TplxUVHash::TInsertPoint point;
      if (TplxCommonUV* found = FUVHash->Find(AValue, point, AKnown)) {
        AUValue = found;
        return false;
      }
      AUValue = NewNode(std::move(AValue));
      position = AddUValue(AUValue);
      PrepareSortOf(AUValue);
      FUVHash->Add(point, AUValue);
    }
    FSplitManager->AddUValueMainReference(AUValue, position);
    return true;
  }

  if (FAppendBase >= 0) return AddAppendedValue(AValue, AUValue);
  std::int32_t position;
  if (FindUValue(AValue, AUValue, position, false)) return false;
  const bool isNull = !AValue;
  AUValue = Insert(std::move(AValue), position);
  if (isNull) {
    FHasNull = true;
    FNullValue = AUValue;
  }
  FAddedUValues = true;
  return true;
}

bool TplxBaseUniqueValues::AddAppendedValue(TplxRawValue& AValue, TplxCommonUV*& AUValue) {
  std::int32_t position;
  if (FindSorted(AValue, AUValue, position)) return false;
  const bool isNull = !AValue;
  TplxUVHash::TInsertPoint point;
  if (isNull) {
    if (FHasNull) {
      AUValue = FNullValue;
      return false;
    }
  } else if (TplxCommonUV* found = FUVHash->Find(AValue, point)) {
    AUValue = found;
    return false;
  }
  TplxCommonUV* node = NewNode(std::move(AValue));
  const std::int32_t at = FCount;
  SetCount(FCount + 1);
  FList[static_cast<std::size_t>(at)] = node;
  node->Index = at;
  if (isNull) {
    FHasNull = true;
    FNullValue = node;
  } else {
    FUVHash->Add(point, node);
  }
  InsertInManagers(at);
  FAddedUValues = true;
  AUValue = node;
  return true;
}

bool TplxBaseUniqueValues::AddNewVarValue(const plat::Variant& AVarValue, TplxCommonUV*& AUValue) {
  return AddNewValue(FTypeProcessor->ToPointer(AVarValue), AUValue);
}

std::int32_t TplxBaseUniqueValues::AddUValue(TplxCommonUV* AUValue) {
  if (FCount >= FCapacity) {
    SetCapacity(FCapacity + cListGrowth);
    FSplitManager->ChangeCapacity(FCapacity);
  }
  FList[static_cast<std::size_t>(FCount)] = AUValue;
  return FCount++;
}

void TplxBaseUniqueValues::PrepareSortOf(const TplxCommonUV* AUValue) {
  if (!FSortPreparation) return;
  try {
    FSortPreparation->Add(AUValue);
  } catch (...) {
    // Only a head start: the sort works it out itself.
    DropSortPreparation();
  }
}

TplxCommonUV* TplxBaseUniqueValues::Insert(TplxRawValue AValue, std::int32_t AUVIndex) {
  DropSortPreparation();
  TplxCommonUV* node = NewNode(std::move(AValue));
  SetCount(FCount + 1);
  std::int32_t at;
  if (FHasIndexList) {
    // The list stays in attribute order: the new value goes last there and
    // at its sorted place in the value-order copy.
    at = FCount - 1;
    node->Index = at;
    std::copy_backward(FIndexList.begin() + AUVIndex, FIndexList.begin() + (FCount - 1),
                       FIndexList.begin() + FCount);
    FIndexList[static_cast<std::size_t>(AUVIndex)] = node;
    FList[static_cast<std::size_t>(at)] = node;
  } else {
    at = AUVIndex;
    std::copy_backward(FList.begin() + AUVIndex, FList.begin() + (FCount - 1),
                       FList.begin() + FCount);
    FList[static_cast<std::size_t>(AUVIndex)] = node;
    for (std::int32_t i = AUVIndex; i < FCount; ++i) FList[static_cast<std::size_t>(i)]->Index = i;
  }
  InsertInManagers(at);
  return node;
}

void TplxBaseUniqueValues::InsertInManagers(std::int32_t AUVIndex) {
  if (FGroupManager) FGroupManager->Insert(AUVIndex);
  FSplitManager->Insert(AUVIndex);
  if (FCustomCaptionManager) FCustomCaptionManager->Insert(AUVIndex);
}

void TplxBaseUniqueValues::Delete(std::int32_t AUVIndex) {
  DeleteValues({UValue(AUVIndex)});
}

void TplxBaseUniqueValues::DeleteValues(const std::vector<TplxCommonUV*>& AUValues) {
  if (AUValues.empty()) return;
  DropSortPreparation();  // positions move and node memory is reused
  StopAppend();
  std::vector<TplxCommonUV*> gone;
  gone.reserve(AUValues.size());
  for (TplxCommonUV* node : AUValues) {
    const std::int32_t p = node ? node->Index : -1;
    if (p < 0 || p >= FCount || FList[static_cast<std::size_t>(p)] != node) continue;
    node->Index = -1;  // marks it for the managers and the index list
    gone.push_back(node);
  }
  if (gone.empty()) return;
  std::vector<std::int32_t> kept;
  kept.reserve(static_cast<std::size_t>(FCount));
  for (std::int32_t p = 0; p < FCount; ++p)
    if (FList[static_cast<std::size_t>(p)]->Index >= 0) kept.push_back(p);
  if (FHasIndexList) {
    const auto end = std::remove_if(FIndexList.begin(), FIndexList.begin() + FCount,
                                    [](const TplxCommonUV* n) { return n->Index < 0; });
    std::fill(end, FIndexList.begin() + FCount, nullptr);
  }
  Reorder(kept);
  for (TplxCommonUV* node : gone) {
    if (node == FNullValue) {
      FHasNull = false;
      FNullValue = nullptr;
    }
    FreeNode(node);
  }
  // The appended block's nodes may be among them.
  FTempList.clear();
  FTempCount = 0;
}

void TplxBaseUniqueValues::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  DropSortPreparation();
  std::vector<TplxCommonUV*> list(FList.size(), nullptr);
  for (std::size_t i = 0; i < AOldPositions.size(); ++i)
    list[i] = FList[static_cast<std::size_t>(AOldPositions[i])];
  FList.swap(list);
  FCount = static_cast<std::int32_t>(AOldPositions.size());
  for (std::int32_t i = 0; i < FCount; ++i) FList[static_cast<std::size_t>(i)]->Index = i;
  if (FGroupManager) FGroupManager->Reorder(AOldPositions);
  FSplitManager->Reorder(AOldPositions);
  if (FCustomCaptionManager) FCustomCaptionManager->Reorder(AOldPositions);
}

void TplxBaseUniqueValues::StartAppend() {
  if (FLoading || FAppendBase >= 0) return;
  FUVHash->CreateHash();
  FAppendBase = FCount;
  FSplitManager->StartAppend();
}

void TplxBaseUniqueValues::StopAppend() {
  if (FAppendBase < 0) return;
  const std::int32_t base = FAppendBase;
  FAppendBase = -1;
  FUVHash->ClearHash();
  FSplitManager->StopAppend();
  if (FCount == base) return;
  // The new values in value order, Null (when new) first ...
  std::vector<TplxCommonUV*> added(FList.begin() + base, FList.begin() + FCount);
  SortUniqueList(0, static_cast<std::int32_t>(added.size()) - 1, added.data(), *FTypeProcessor,
                 FNullValue, nullptr, 0, -1);
  // ... merged with the values before them.
  std::vector<TplxCommonUV*>& sorted = FHasIndexList ? FIndexList : FList;
  std::vector<TplxCommonUV*> merged;
  merged.reserve(static_cast<std::size_t>(FCount));
  auto a = sorted.begin(), aEnd = sorted.begin() + base;
  auto b = added.begin();
  if (FHasNull && *b == FNullValue)
    merged.push_back(*b++);
  else if (FHasNull && a != aEnd && *a == FNullValue)
    merged.push_back(*a++);
  const TplxDataTypeProcessor& processor = *FTypeProcessor;
  std::merge(a, aEnd, b, added.end(), std::back_inserter(merged),
             [&processor](const TplxCommonUV* x, const TplxCommonUV* y) {
               return processor.Compare(x, y) < 0;
             });
  if (FHasIndexList) {
    // The list itself stays in attribute order with the new values last.
    std::copy(merged.begin(), merged.end(), FIndexList.begin());
    return;
  }
  std::vector<std::int32_t> order(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) order[i] = merged[i]->Index;
  Reorder(order);
}

void TplxBaseUniqueValues::SetCount(std::int32_t Value) {
  if (Value > FCapacity) {
    SetCapacity(FplField->CubeAppending() ? std::max(Value, FCapacity + cAppendListGrowth) : Value);
  }
  FCount = Value;
}

void TplxBaseUniqueValues::SetCapacity(std::int32_t Value) {
  if (Value == FCapacity) return;
  if (Value < FCount) Value = FCount;  // never drop nodes
  auto resize = [Value](std::vector<TplxCommonUV*>& AList) {
    const auto n = static_cast<std::size_t>(Value);
    if (n > AList.capacity()) {
      // The capacity steps stay as they are; the memory below them grows
      // geometrically, so a long load copies the list O(log n) times.
      AList.reserve(std::max(n, AList.capacity() + AList.capacity() / 2));
    }
    AList.resize(n, nullptr);
    if (AList.capacity() > n + n / 2 + 16) AList.shrink_to_fit();
  };
  resize(FList);
  if (FHasIndexList) resize(FIndexList);
  FCapacity = Value;
  if (!FLoading) {
    if (FGroupManager) FGroupManager->SetCapacity(false);
    FSplitManager->SetCapacity(false, false);
    if (FCustomCaptionManager) FCustomCaptionManager->SetCapacity(false);
  }
}

void TplxBaseUniqueValues::Recapacity() {
  SetCapacity(FCount);
  // SetCapacity leaves at most a third unused. A large list keeps that: its
  // part never written costs no memory, while a copy would touch fresh pages
  // for the whole list.
  if (FList.capacity() * sizeof(FList[0]) < cLargeList) FList.shrink_to_fit();
  FSplitManager->Recapacity(false);
}

void TplxBaseUniqueValues::SetCaptionAndGroupCapacity() {
  if (FCustomCaptionManager) FCustomCaptionManager->SetCapacity(true);
  if (FGroupManager) FGroupManager->SetCapacity(true);
}

// ---------------------------------------------------------------------------
// Order

bool TplxBaseUniqueValues::Sort(bool AFirstStep) {
  if (FCount == 0) return false;
  const TplxDataTypeProcessor& processor = *FTypeProcessor;
  if (AFirstStep) {
    FIndexList.clear();
    FIndexList.shrink_to_fit();
    FHasIndexList = false;
    if (!FLoading) RaiseplError(explOnlyForLoading);
    const std::uint32_t start = plat::GetTickCount();
    std::vector<TplxCommonUV**> extra = FSplitManager->AttributeMaps(true);
    {
      // The load-time hash is done with once the list is sorted: its slots,
      // already in memory, hold the sort's work lists instead of fresh pages.
      TplxLargeBlockLoan loan(FUVHash->SlotMemory(), FUVHash->SlotBytes());
      try {
        SortUniqueList(0, FCount - 1, FList.data(), processor, FNullValue, extra.data(),
                       static_cast<std::int32_t>(extra.size()), -1, FSortPreparation.get());
      } catch (...) {
        FUVHash->ClearHash();
        throw;
      }
    }
    FUVHash->ClearHash();
    DropSortPreparation();  // its keys are not needed again
    FSplitManager->SortMainReference();
    FplField->AddSortTime(plat::GetTickCount() - start);
    return false;
  }
  if (FOrderSourceAttributeIndex < 0) return false;
  StopAppend();
  const std::vector<TplxCommonUV**> maps = FSplitManager->AttributeMaps(false);
  if (static_cast<std::size_t>(FOrderSourceAttributeIndex) >= maps.size()) return false;
  // The lookups by value keep the value order.
  if (!FHasIndexList) SortIndexList();
  // A copy of the list sorted by the order attribute gives the new order;
  // Reorder then moves the list and everything kept per position.
  std::vector<TplxCommonUV*> sorted(FList.begin(), FList.begin() + FCount);
  std::vector<TplxCommonUV*> order(
      maps[static_cast<std::size_t>(FOrderSourceAttributeIndex)],
      maps[static_cast<std::size_t>(FOrderSourceAttributeIndex)] + FCount);
  TplxCommonUV** extra = order.data();
  SortUniqueList(0, FCount - 1, sorted.data(), processor, FNullValue, &extra, 1, 0);
  std::vector<std::int32_t> positions(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) positions[i] = sorted[i]->Index;
  Reorder(positions);
  return true;
}

void TplxBaseUniqueValues::SetIndex() {
  // After a sort the nodes are visited in no order of memory: fetch ahead.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t i = 0; i < FCount; ++i) {
    if (i + kAhead < FCount) __builtin_prefetch(FList[static_cast<std::size_t>(i + kAhead)], 1);
    FList[static_cast<std::size_t>(i)]->Index = i;
  }
  if (!FLoadingFromStream) FSplitManager->SetIndexMainReference();
}

void TplxBaseUniqueValues::SortIndexList() {
  StopAppend();
  FIndexList = FList;
  FHasIndexList = true;
  if (FCount == 0) return;
  SortUniqueList(0, FCount - 1, FIndexList.data(), *FTypeProcessor, FNullValue, nullptr, 0, -1);
}

// ---------------------------------------------------------------------------
// Lookups

bool TplxBaseUniqueValues::FindSorted(const TplxRawValue& AValue, TplxCommonUV*& AUValue,
                                      std::int32_t& AUVIndex) const {
  const std::vector<TplxCommonUV*>& list = FHasIndexList ? FIndexList : FList;
  const std::int32_t count = FAppendBase >= 0 ? FAppendBase : FCount;
  AUVIndex = 0;
  AUValue = nullptr;
  const bool nullFirst = count > 0 && FHasNull && list[0] == FNullValue;
  if (!AValue) {
    if (!nullFirst) return false;
    AUValue = FNullValue;
    return true;
  }
  std::int32_t lo = nullFirst ? 1 : 0, hi = count - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t c =
        FTypeProcessor->CompareForInsert(list[static_cast<std::size_t>(mid)], AValue);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      AUValue = list[static_cast<std::size_t>(mid)];
      AUVIndex = mid;
      return true;
    }
  }
  AUVIndex = lo;
  return false;
}

bool TplxBaseUniqueValues::FindUValue(TplxRawValue& AValue, TplxCommonUV*& AUValue,
                                      std::int32_t& AUVIndex, bool AFreeValue) {
  bool found = FindSorted(AValue, AUValue, AUVIndex);
  if (!found && FAppendBase >= 0) {
    // The values of the open append are found through its hash.
    TplxUVHash::TInsertPoint point;
    if (!AValue) {
      found = FHasNull;
      if (found) AUValue = FNullValue;
    } else if (TplxCommonUV* node = FUVHash->Find(AValue, point)) {
      AUValue = node;
      found = true;
    }
    if (found) AUVIndex = AUValue->Index;
  }
  if (found && AFreeValue) AValue = TplxRawValue();
  return found;
}

std::int32_t TplxBaseUniqueValues::GetUVIndex(const plat::Variant& AVariant) {
  TplxRawValue raw;
  if (!AVariant.IsEmpty() && !AVariant.IsNull()) {
    raw = FTypeProcessor->ToPointer(AVariant);
    // A value that does not convert is no value of the field, and not Null.
    if (!raw) return -1;
  }
  TplxCommonUV* node;
  std::int32_t position;
  return FindUValue(raw, node, position, false) ? node->Index : -1;
}

plat::Variant TplxBaseUniqueValues::ValueAsVariant(const TplxCommonUV* AUValue) const {
  return FTypeProcessor->AsVariant(AUValue);
}

plat::Variant TplxBaseUniqueValues::ValueAsVariantByIndex(std::int32_t AIndex) const {
  return FTypeProcessor->AsVariant(UValue(AIndex));
}

// ---------------------------------------------------------------------------
// Captions

std::string TplxBaseUniqueValues::GetSimpleCaption(std::int32_t AUVIndex) const {
  return FTypeProcessor->GetCaption(UValue(AUVIndex));
}

std::string TplxBaseUniqueValues::GetCustomCaption(std::int32_t AUVIndex) const {
  if (FCustomCaptionManager && FCustomCaptionManager->HasCaption(AUVIndex))
    return FCustomCaptionManager->Caption(AUVIndex);
  return GetSimpleCaption(AUVIndex);
}

std::string TplxBaseUniqueValues::GetAttributeCaption(std::int32_t AUVIndex) const {
  return FSplitManager->AttributeCaption(FCaptionSourceAttributeIndex, AUVIndex);
}

std::string TplxBaseUniqueValues::GetCustomAndAttributeCaption(std::int32_t AUVIndex) const {
  if (FCustomCaptionManager && FCustomCaptionManager->HasCaption(AUVIndex))
    return FCustomCaptionManager->Caption(AUVIndex);
  return GetAttributeCaption(AUVIndex);
}

void TplxBaseUniqueValues::ChooseCaptionGetter() {
  if (FCaptionSourceAttributeIndex < 0)
    FGetCaption = FWithCustomCaption ? &TplxBaseUniqueValues::GetCustomCaption
                                     : &TplxBaseUniqueValues::GetSimpleCaption;
  else
    FGetCaption = FWithCustomCaption ? &TplxBaseUniqueValues::GetCustomAndAttributeCaption
                                     : &TplxBaseUniqueValues::GetAttributeCaption;
}

void TplxBaseUniqueValues::SetCaption(std::int32_t AUVIndex, const std::string& Value) {
  if (!FWithCustomCaption) RaiseplError(explCustomCaptionNotSupported);
  if (GetCaption(AUVIndex) != Value) FCustomCaptionManager->SetCaption(AUVIndex, Value);
}

void TplxBaseUniqueValues::SetWithCustomCaption(bool Value) {
  if (Value == FWithCustomCaption) return;
  if (Value)
    FCustomCaptionManager = FplField->NewCustomCaptionManager(*this);
  else
    FCustomCaptionManager.reset();
  FWithCustomCaption = Value;
  ChooseCaptionGetter();
}

void TplxBaseUniqueValues::SetCaptionSourceAttribute(const std::string& Value) {
  if (Value.empty()) {
    FCaptionSourceAttribute.clear();
    FCaptionSourceAttributeIndex = -1;
  } else {
    const std::int32_t index = FSplitManager->FindAttribute(Value);
    if (index < 0) return;
    FCaptionSourceAttribute = Value;
    FCaptionSourceAttributeIndex = index;
  }
  ChooseCaptionGetter();
}

void TplxBaseUniqueValues::SetOrderSourceAttribute(const std::string& Value) {
  if (Value.empty()) {
    FOrderSourceAttribute.clear();
    FOrderSourceAttributeIndex = -1;
    return;
  }
  const std::int32_t index = FSplitManager->FindAttribute(Value);
  if (index < 0) return;
  FOrderSourceAttribute = Value;
  FOrderSourceAttributeIndex = index;
}

// ---------------------------------------------------------------------------
// Groups

void TplxBaseUniqueValues::SetWithGroup(bool Value) {
  if (Value == FWithGroup) return;
  if (Value)
    FGroupManager = FplField->NewGroupManager(*this);
  else
    FGroupManager.reset();
  FWithGroup = Value;
}

TplxUVGroupHook* TplxBaseUniqueValues::GroupManager() const {
  if (!FWithGroup) RaiseplError(explGroupNotSupported);
  return FGroupManager.get();
}

bool TplxBaseUniqueValues::UVInGroup(std::int32_t AIndex) const {
  return FWithGroup && FGroupManager->UVInGroup(AIndex);
}

std::int32_t TplxBaseUniqueValues::GroupIndexOfUV(std::int32_t AIndex) const {
  return FWithGroup ? FGroupManager->GroupIndexOfUV(AIndex) : -1;
}

// ---------------------------------------------------------------------------
// Date/time parts and attributes

bool TplxBaseUniqueValues::UsesSplits() const {
  return FSplitManager->UseDateSplit() || FSplitManager->UseTimeSplit() ||
         FSplitManager->AttributesCount() > 0;
}

void TplxBaseUniqueValues::CheckNotLoading() const {
  if (FLoading) RaiseplError(explNotSupportedDuringLoading);
}

std::vector<std::pair<const void*, std::vector<std::int32_t>>>
TplxBaseUniqueValues::ReferenceGroups() const {
  std::vector<std::pair<const void*, std::vector<std::int32_t>>> groups;
  const std::int32_t n = FSplitManager->AttributesCount();
  for (std::int32_t a = 0; a < n; ++a) {
    if (FSplitManager->AttributeType(a) != plxsft_Reference ||
        FSplitManager->AttributeFromMasterSource(a))
      continue;
    const void* dataSet = FSplitManager->AttributeDataSet(a);
    auto it = std::find_if(groups.begin(), groups.end(),
                           [dataSet](const auto& g) { return g.first == dataSet; });
    if (it == groups.end()) {
      groups.push_back({dataSet, {}});
      it = groups.end() - 1;
    }
    it->second.push_back(a);
  }
  return groups;
}

void TplxBaseUniqueValues::LoadAddons() {
  CheckNotLoading();
  TplxUVSplitHook& split = *FSplitManager;
  split.SetCapacity(true, false);
  split.StartLoad(false, false);
  if (UsesSplits())
    for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, false, false);
  split.Sort(true, false, false);
  split.SetIndex(false, false);
  split.CreatePathUVsArray(false);
  split.StopLoad(false, false);
}

void TplxBaseUniqueValues::LoadAddons(const std::vector<std::int32_t>& AAttributes,
                                      TplxDateTypes ADateTypeSet, TplxTimeTypes ATimeTypeSet) {
  CheckNotLoading();
  TplxUVSplitHook& split = *FSplitManager;
  for (std::int32_t a : AAttributes)
    if (!split.AttributeFromMasterSource(a)) split.AttributeUniqueValues(a)->SetLoading(true);
  split.CreatePartValueArrays(ADateTypeSet, ATimeTypeSet);
  for (std::int32_t i = 0; i < FCount; ++i) {
    TplxCommonUV* node = UValue(i);
    for (std::int32_t a : AAttributes) {
      const TplxAttributeType t = split.AttributeType(a);
      if (t == plxsft_Custom || t == plxsft_Date || t == plxsft_Time)
        split.AddAttributeUValue(a, node, i);
    }
    split.AddPartsUValue(node, i, ADateTypeSet, ATimeTypeSet);
  }
  split.CreatePathUVsArrayFor(ADateTypeSet, ATimeTypeSet);
  for (std::int32_t a : AAttributes) {
    if (split.AttributeFromMasterSource(a)) continue;
    TplxBaseUniqueValues* attribute = split.AttributeUniqueValues(a);
    attribute->Sort(true);
    attribute->SetIndex();
    attribute->SetLoading(false);
  }
}

void TplxBaseUniqueValues::LoadAttributes(bool AOnlyForNotSavedFields) {
  CheckNotLoading();
  if (!UsesSplits()) return;
  TplxUVSplitHook& split = *FSplitManager;
  const auto groups = AOnlyForNotSavedFields ? decltype(ReferenceGroups())() : ReferenceGroups();
  split.SetCapacity(true, AOnlyForNotSavedFields);
  if (FCount == 0) return;

  split.StartLoad(false, false);
  if (!AOnlyForNotSavedFields)
    for (const auto& g : groups) split.LoadReferenceSource(g.first, g.second);
  for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, false, false);
  split.CreatePathUVsArray(false);
  split.Sort(true, false, false);
  split.SetIndex(false, false);
  split.StopLoad(false, false);
  split.SetCaptionAndGroupCapacity(false);
  split.LoadAttributes(AOnlyForNotSavedFields);
  split.Sort(false, false, false);

  if (split.AttributesCount() > 0) {
    // Attributes calculated after all others.
    split.StartLoad(true, false);
    for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, true, false);
    split.Sort(true, true, false);
    split.SetIndex(true, false);
    split.StopLoad(true, false);
    split.SetCaptionAndGroupCapacity(true);
    split.Sort(false, true, false);
  }
}

void TplxBaseUniqueValues::AppendAttributes(bool AOnlyForNotSavedFields) {
  CheckNotLoading();
  if (!UsesSplits() || !FAddedUValues) return;
  if (!AOnlyForNotSavedFields)
    for (const auto& g : ReferenceGroups()) FSplitManager->AppendReferenceSource(g.first, g.second);
  FSplitManager->Sort(false, false, false);
}

void TplxBaseUniqueValues::FillNonSavedUVs() {
  CheckNotLoading();
  if (FCount == 0) return;
  TplxUVSplitHook& split = *FSplitManager;
  const bool notSaved = split.AnySubFieldNotSaved();
  if (notSaved) {
    split.SetCapacity(true, true);
    split.StartLoad(false, true);
    if (UsesSplits())
      for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, false, true);
    split.CreatePathUVsArray(true);
    split.Sort(true, false, true);
    split.SetIndex(false, true);
    split.StopLoad(false, true);
  }
  split.FillNonSavedUVs();
  split.Sort(false, false, true);
  if (notSaved) {
    split.StartLoad(true, true);
    if (split.AttributesCount() > 0)
      for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, true, true);
    split.Sort(true, true, true);
    split.SetIndex(true, true);
    split.StopLoad(true, true);
  }
  split.Recapacity(true);
}

// ---------------------------------------------------------------------------
// Streams

std::int64_t TplxBaseUniqueValues::MinValueBytes() const {
  // The zero value has the shortest stream form of every type (an absent
  // text writes just its count).
  TplxUValuePtr zero = plNewHeapUValue(*FTypeProcessor, TplxRawValue());
  plat::MemoryStream s;
  FTypeProcessor->SaveToStream(zero.get(), s);
  return s.Size();
}

namespace {

// Types whose stream form is empty hold at most one value and Null (all
// their values compare equal), which bounds a count no byte check can.
constexpr std::int64_t cMaxEntriesWithoutBytes = 2;

std::int64_t MaxEntries(std::int64_t AMinBytes) {
  return AMinBytes > 0 ? INT32_MAX : cMaxEntriesWithoutBytes;
}

bool ReadHasNull(plat::Stream& AStream, std::int32_t ACount) {
  const auto hasNull = AStream.ReadValue<std::uint8_t>();
  if (hasNull > 1) plUVRaiseDamaged("null flag");
  if (hasNull == 1 && ACount == 0) plUVRaiseDamaged("null entry of an empty dictionary");
  return hasNull == 1;
}

bool ReadFlag(plat::Stream& AStream) {
  const auto flag = AStream.ReadValue<std::uint8_t>();
  if (flag > 1) plUVRaiseDamaged("flag");
  return flag == 1;
}

}  // namespace

void TplxBaseUniqueValues::GrowTowards(std::int32_t ACount) {
  SetCapacity(static_cast<std::int32_t>(
      std::min<std::int64_t>(ACount, std::int64_t(FCapacity) * 2 + 1024)));
}

void TplxBaseUniqueValues::SaveToStream(plat::Stream& AStream) {
  AStream.WriteValue<std::int32_t>(FCount);
  AStream.WriteValue<std::uint8_t>(FHasNull ? 1 : 0);
  for (std::int32_t i = 0; i < FCount; ++i) FTypeProcessor->SaveToStream(UValue(i), AStream);
  SaveAttributeMap(AStream);
  AStream.WriteValue<std::uint8_t>(FWithCustomCaption ? 1 : 0);
  if (FWithCustomCaption) FCustomCaptionManager->SaveToStream(AStream);
  const bool groups = FWithGroup && FGroupManager->GroupCount() > 0;
  AStream.WriteValue<std::uint8_t>(groups ? 1 : 0);
  if (groups) FGroupManager->SaveToStream(AStream);
}

void TplxBaseUniqueValues::LoadFromStream(plat::Stream& AStream) {
  TFlagScope scope(FLoadingFromStream);
  ReadChecked([&] { ReadBlock(AStream); });
}

void TplxBaseUniqueValues::ReadBlock(plat::Stream& AStream) {
  FreeValues();
  const std::int64_t minBytes = MinValueBytes();
  const std::int32_t count = plUVReadCount(AStream, minBytes, MaxEntries(minBytes));
  const bool hasNull = ReadHasNull(AStream, count);
  if (FDataType == pldt_Error && count != (hasNull ? 1 : 0))
    plUVRaiseDamaged("values of a field without a type");
  // The count is checked against the bytes left when the stream can tell;
  // otherwise the list grows as values arrive.
  const bool checked = plxBytesLeft(AStream) >= 0;
  if (checked) SetCapacity(count);
  for (std::int32_t i = 0; i < count; ++i) {
    if (FCount >= FCapacity) GrowTowards(count);
    void* memory = FArena->Allocate();
    TplxCommonUV* node;
    try {
      node = FTypeProcessor->LoadFromStream(memory, AStream);
    } catch (...) {
      FArena->Free(memory);
      throw;
    }
    FList[static_cast<std::size_t>(FCount++)] = node;
  }
  if (hasNull) {
    FHasNull = true;
    FNullValue = FList[0];
  }
  LoadAttributeMap(AStream);
  if (ReadFlag(AStream)) {
    SetWithCustomCaption(true);
    FCustomCaptionManager->SetCapacity(true);
    FCustomCaptionManager->LoadFromStream(AStream);
  }
  SetIndex();
  // A list stored in attribute order is looked up by value through its copy.
  if (FOrderSourceAttributeIndex >= 0) SortIndexList();
  if (ReadFlag(AStream)) {
    SetWithGroup(true);
    FGroupManager->LoadFromStream(AStream);
  }
}

void TplxBaseUniqueValues::AppendFromStream(plat::Stream& AStream) {
  ReadChecked([&] { AppendBlock(AStream); });
}

void TplxBaseUniqueValues::AppendBlock(plat::Stream& AStream) {
  const std::int64_t minBytes = MinValueBytes();
  const std::int32_t count = plUVReadCount(AStream, minBytes, MaxEntries(minBytes));
  const bool hasNull = ReadHasNull(AStream, count);
  FTempCount = 0;
  FTempList.clear();
  if (plxBytesLeft(AStream) >= 0) {
    FTempList.reserve(static_cast<std::size_t>(count));
    SetCapacity(static_cast<std::int32_t>(
        std::min<std::int64_t>(INT32_MAX, std::int64_t(FCapacity) + count)));
  }
  // The new values are merged in once; the positions below are final.
  StartAppend();
  try {
    for (std::int32_t i = 0; i < count; ++i) {
      TplxRawValue raw = FTypeProcessor->LoadValueFromStream(AStream);
      if (i == 0 && hasNull) raw = TplxRawValue();
      TplxCommonUV* node;
      AddNewValue(std::move(raw), node);
      FTempList.push_back(node);
      FTempCount = i + 1;
    }
  } catch (...) {
    StopAppend();
    throw;
  }
  StopAppend();
  AppendAttributeMap(AStream);
  if (ReadFlag(AStream)) {
    SetWithCustomCaption(true);
    FCustomCaptionManager->AppendFromStream(AStream);
  }
  if (ReadFlag(AStream)) {
    SetWithGroup(true);
    FGroupManager->AppendFromStream(AStream);
  }
}

void TplxBaseUniqueValues::LoadFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                                             std::int32_t AMinorVersion) {
  TFlagScope scope(FLoadingFromStream);
  ReadChecked([&] { ReadOldBlock(AStream, AMajorVersion, AMinorVersion); });
}

void TplxBaseUniqueValues::ReadOldBlock(plat::Stream& AStream, std::int32_t AMajorVersion,
                                        std::int32_t AMinorVersion) {
  FreeValues();
  const bool withCaptions = !(AMajorVersion <= 1 && AMinorVersion == 1);
  // Every legacy entry but Null holds a cell of at least one byte (or a
  // caption count of two).
  const std::int32_t count = plUVReadCount(AStream, withCaptions ? 2 : 0, INT32_MAX);
  const bool hasNull = ReadHasNull(AStream, count);
  const bool checked = plxBytesLeft(AStream) >= 0 && withCaptions;
  if (checked) SetCapacity(count);
  // Values of a legacy type that stores nothing are all alike, so more than
  // a couple of entries without any bytes is a damaged count, not data.
  std::int32_t emptyEntries = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (FCount >= FCapacity) GrowTowards(count);
    const std::int64_t start = AStream.Position();
    void* memory = FArena->Allocate();
    TplxCommonUV* node;
    try {
      node = FTypeProcessor->LoadFromOldStream(memory, AStream);
    } catch (...) {
      FArena->Free(memory);
      throw;
    }
    FList[static_cast<std::size_t>(FCount++)] = node;
    if (!(i == 0 && hasNull))
      FTypeProcessor->SetVariantValue(node, FplField->ReadOldVariant(AStream));
    if (withCaptions) {
      const auto length = AStream.ReadValue<std::uint16_t>();
      if (length != 0) {
        std::string bytes(length, '\0');
        AStream.ReadBuffer(bytes.data(), length);
        SetWithCustomCaption(true);
        FCustomCaptionManager->SetCapacity(false);
        FCustomCaptionManager->SetCaption(i, plat::AnsiToUtf8(bytes));
      }
    }
    if (AStream.Position() == start && ++emptyEntries > 2) plUVRaiseDamaged("legacy entries");
  }
  if (hasNull) {
    FHasNull = true;
    FNullValue = FList[0];
  }
  SetIndex();
}

// ---------------------------------------------------------------------------
// Groups document

void TplxBaseUniqueValues::SaveGroupsToXML(TplxXMLItem* AItem, bool AOnlyForNotSavedFields) {
  TplxXMLItem* field = AItem->Add("Field");
  field->SetProp("name", FplField->CubeFieldName());
  FSplitManager->SaveGroupsToXML(field, AOnlyForNotSavedFields);
  if (FWithGroup && FGroupManager->GroupCount() > 0 &&
      (!AOnlyForNotSavedFields || !FplField->Saved()))
    FGroupManager->SaveGroupsToXML(field);
  if (field->Count() == 0) delete field;  // leaves the parent's list
}

void TplxBaseUniqueValues::LoadGroupsFromXML(TplxXMLItem* AItem) {
  if (AItem->Count() == 0) return;
  if (!plSameTextAscii(AItem->Items(0)->Name(), "groups")) FSplitManager->LoadGroupsFromXML(AItem);
  if (plSameTextAscii(AItem->Items(AItem->Count() - 1)->Name(), "groups")) {
    SetWithGroup(true);
    FGroupManager->LoadGroupsFromXML(AItem);
  }
}
