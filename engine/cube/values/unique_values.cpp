/*
 * Builds and tears down a field's dictionary and manages the memory of its nodes and lists. Nodes
 * live in an arena whose slot size comes from the type processor, while the lists hold plain
 * pointers to them; the processor therefore has to exist before the arena and outlast the last
 * node. SetCount and SetCapacity size the lists and, outside the load phase, pass a new capacity
 * on to the managers. Case sensitivity, the Null caption and default formats are not kept here but
 * asked of the field.
 */
#include "engine/cube/values/unique_values.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::int32_t cAppendListGrowth = 1000;           // at least this much while appending
constexpr std::size_t cLargeList = std::size_t(64) << 10;  // bytes

}  // namespace

TplxBaseUniqueValues::TplxBaseUniqueValues(
    TplxUVOwnerField* AplField, bool AWithCustomCaption,
    const TplxDataTypeProcessorClass* ADataTypeProcessorClass)
    : FplField(AplField), FDataType(AplField->DataType()), FVarType(DataTypeToVarType(FDataType)) {
  FSplitManager = FplField->NewSplitManager(*this);
  FTypeProcessor = ADataTypeProcessorClass ? ADataTypeProcessorClass->Create(this)
                                           : cplProcessorMap(FDataType).Create(this);
  // The slot size and the hash both need the processor, so it is created before them.
  FArena = std::make_unique<TplxUVArena>(static_cast<std::size_t>(FTypeProcessor->GetSize()));
  FUVHash = std::make_unique<TplxUVHash>(FTypeProcessor.get());
  SetWithCustomCaption(AWithCustomCaption);
}

TplxBaseUniqueValues::~TplxBaseUniqueValues() {
  // Within a destructor the call reaches this class's Clear, not an override; a derived class has
  // to release its own parts itself.
  Clear();
}

void TplxBaseUniqueValues::FreeValues() {
  DropSortPreparation();
  // Groups hold nodes and captions positions: neither may outlive the values.
  SetWithGroup(false);
  if (FCustomCaptionManager) FCustomCaptionManager->SetCapacity(true);
  // After an explicit Clear the destructor runs this again with processor, arena and hash already
  // gone, hence the null tests.
  if (FTypeProcessor) {
    if (FHasIndexList) {
      // Same nodes as FList; only the copy goes.
      FIndexList.clear();
      FHasIndexList = false;
    }
    for (std::int32_t i = 0; i < FCount; ++i)
      FTypeProcessor->FreeUValue(FList[static_cast<std::size_t>(i)]);
  }
  // The arena takes its memory back in one go, after the processor has released each node.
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
  // This test reads FAppendBase, so the base is reset only afterwards.
  if (FAppendBase >= 0 && FUVHash) FUVHash->ClearHash();
  FAppendBase = -1;
}

void TplxBaseUniqueValues::Clear() {
  SetWithGroup(false);
  SetWithCustomCaption(false);
  // Must come before the resets below, because freeing the nodes uses the processor and the arena.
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

// Takes an arena slot and lets the processor build the node in it. If that throws, the slot goes
// back to the arena and the exception continues. The node is not yet in any list.
TplxCommonUV* TplxBaseUniqueValues::NewNode(TplxRawValue AValue) {
  void* memory = FArena->Allocate();
  try {
    return FTypeProcessor->NewUValue(memory, std::move(AValue));
  } catch (...) {
    FArena->Free(memory);
    throw;
  }
}

// Does not touch FList or the managers; the caller has to take the node out of them.
void TplxBaseUniqueValues::FreeNode(TplxCommonUV* AUValue) {
  FTypeProcessor->FreeUValue(AUValue);
  FArena->Free(AUValue);
}

void TplxBaseUniqueValues::SetCount(std::int32_t Value) {
  if (Value > FCapacity) {
    // While appending, a capacity of 5000 and a count of 5001 give 6000 slots; otherwise exactly
    // 5001. Slots gained are null until filled.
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
    // Growth by half stays below this limit: going from 1000 to 1001 slots reserves 1500, and only
    // more than 1517 would be trimmed.
    if (AList.capacity() > n + n / 2 + 16) AList.shrink_to_fit();
  };
  resize(FList);
  if (FHasIndexList) resize(FIndexList);
  FCapacity = Value;
  // During loading the managers are not told of each step; SetCaptionAndGroupCapacity brings
  // captions and groups up to date.
  if (!FLoading) {
    if (FGroupManager) FGroupManager->SetCapacity(false);
    FSplitManager->SetCapacity(false, false);
    if (FCustomCaptionManager) FCustomCaptionManager->SetCapacity(false);
  }
}

void TplxBaseUniqueValues::Recapacity() {
  // With 8-byte pointers the limit of 64 KiB below means 8192 slots; shorter lists are asked to
  // give up their spare memory.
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

bool TplxBaseUniqueValues::IgnoreCase() const {
  return !FplField->CaseSensitive();
}

std::string TplxBaseUniqueValues::NullCaption() const {
  return FplField->NullStr();
}

void TplxBaseUniqueValues::SetNullCaption(const std::string& Value) {
  // The text is stored in the field, which is also where NullCaption reads it.
  FplField->SetNullStr(Value);
}

std::int32_t TplxBaseUniqueValues::FieldIndex() const {
  return FplField->Index();
}

const TplxFormat* TplxBaseUniqueValues::DefaultDisplayFormat(TplxDataType ADataType) const {
  return FplField->DefaultDisplayFormat(ADataType);
}
