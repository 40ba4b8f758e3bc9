#pragma once
// The dictionary of a cube field: its distinct values in a fixed order, each
// stored once as a node. Rows, filters and slices refer to a value by its node
// or by the node's Index, its position in the dictionary order; the Null
// entry, when present, is at position 0.
//
// While the cube loads, new values are appended in order of first appearance
// and duplicates are found through the load-time hash; one sort at the end
// orders the list, and from then on lookups are binary searches.
//
// Outside the load phase every node's Index is its position at all times:
// whatever adds, removes or reorders values renumbers before it returns, and
// the managers of the values (groups, captions, parts, attribute maps) follow
// every move. While the list is in the order of an order-source attribute, a
// copy in value order (the index list) serves the lookups by value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/values/data_type_processor.h"
#include "engine/cube/values/unique_values_hooks.h"
#include "engine/cube/values/uv_arena.h"
#include "engine/cube/values/uv_hash.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxXMLItem;

class TplxBaseUniqueValues : public TplxProcessorOwner {
 public:
  // The data type comes from the field; without a class the processor is the
  // one of the data type.
  TplxBaseUniqueValues(TplxUVOwnerField* AplField, bool AWithCustomCaption,
                       const TplxDataTypeProcessorClass* ADataTypeProcessorClass = nullptr);
  ~TplxBaseUniqueValues() override;
  TplxBaseUniqueValues(const TplxBaseUniqueValues&) = delete;
  TplxBaseUniqueValues& operator=(const TplxBaseUniqueValues&) = delete;

  // Frees every value and manager; the dictionary is not used afterwards.
  virtual void Clear();
  virtual void ClearGroups();
  virtual void RemoveLinksToDataSource() {}

  // TplxProcessorOwner
  bool IgnoreCase() const override;
  std::string NullCaption() const override;
  const TplxCommonUV* NullValue() const override { return FNullValue; }
  const TplxFormat* DefaultDisplayFormat(TplxDataType ADataType) const override;

  // ---- load phase and adding values
  bool Loading() const { return FLoading; }
  virtual void SetLoading(bool Value);
  // Takes the raw value over (none is Null). True when a node was added;
  // AUValue is the value's node in either case.
  bool AddNewValue(TplxRawValue AValue, TplxCommonUV*& AUValue);
  // The same, but AValue is taken over only when it becomes a new entry;
  // otherwise it keeps its buffer, for the reader to fill with the next value.
  // AKnown is what PrefetchValue returned for this same, unchanged value.
  bool AddNewValueFrom(TplxRawValue& AValue, TplxCommonUV*& AUValue,
                       TplxUVHash::TKnownKey AKnown = {});
  // A hint that AValue is added next (load phase only; no effect otherwise).
  TplxUVHash::TKnownKey PrefetchValue(const TplxRawValue& AValue) {
    if (FLoading && FUVHash->Active()) return FUVHash->Prefetch(AValue);
    return {};
  }
  bool AddNewVarValue(const plat::Variant& AVarValue, TplxCommonUV*& AUValue);
  // Appends a node; returns its position.
  virtual std::int32_t AddUValue(TplxCommonUV* AUValue);
  // A node from the raw value at sorted position AUVIndex.
  virtual TplxCommonUV* Insert(TplxRawValue AValue, std::int32_t AUVIndex);
  virtual void Delete(std::int32_t AUVIndex);
  // Takes the values out at once (no row may refer to them any more).
  void DeleteValues(const std::vector<TplxCommonUV*>& AUValues);
  // New values added outside the load phase between StartAppend and
  // StopAppend go to the end of the list and are merged into their order
  // once, by StopAppend, instead of being inserted one by one.
  void StartAppend();
  void StopAppend();
  bool AppendStarted() const { return FAppendBase >= 0; }
  void SetCount(std::int32_t Value);
  virtual void SetCapacity(std::int32_t Value);
  virtual void Recapacity();
  void SetCaptionAndGroupCapacity();

  // ---- order
  virtual bool Sort(bool AFirstStep);
  virtual void SetIndex();
  // FIndexList: the list in value order while the dictionary order is an attribute order.
  void SortIndexList();
  bool HasIndexList() const { return FHasIndexList; }

  // ---- lookups
  // Binary search by value. AUVIndex: the position found or the insertion
  // point. When found and AFreeValue, AValue is freed.
  bool FindUValue(TplxRawValue& AValue, TplxCommonUV*& AUValue, std::int32_t& AUVIndex,
                  bool AFreeValue);
  // The position of the value, -1 when absent; Empty and Null look up Null.
  std::int32_t GetUVIndex(const plat::Variant& AVariant);
  std::int32_t UVIndex(const plat::Variant& AVariant) { return GetUVIndex(AVariant); }
  TplxCommonUV* UValue(std::int32_t AIndex) const {
    return FList[static_cast<std::size_t>(AIndex)];
  }
  bool IsNull(std::int32_t AIndex) const { return FHasNull && UValue(AIndex) == FNullValue; }
  plat::Variant ValueAsVariant(const TplxCommonUV* AUValue) const;
  plat::Variant ValueAsVariantByIndex(std::int32_t AIndex) const;

  // ---- captions
  std::string GetCaption(std::int32_t AUVIndex) const { return (this->*FGetCaption)(AUVIndex); }
  void SetCaption(std::int32_t AUVIndex, const std::string& Value);
  void SetNullCaption(const std::string& Value);
  bool WithCustomCaption() const { return FWithCustomCaption; }
  virtual void SetWithCustomCaption(bool Value);
  const std::string& CaptionSourceAttribute() const { return FCaptionSourceAttribute; }
  std::int32_t CaptionSourceAttributeIndex() const { return FCaptionSourceAttributeIndex; }
  void SetCaptionSourceAttribute(const std::string& Value);
  const std::string& OrderSourceAttribute() const { return FOrderSourceAttribute; }
  std::int32_t OrderSourceAttributeIndex() const { return FOrderSourceAttributeIndex; }
  void SetOrderSourceAttribute(const std::string& Value);

  // ---- groups
  bool WithGroup() const { return FWithGroup; }
  void SetWithGroup(bool Value);
  TplxUVGroupHook* GroupManager() const;
  bool UVInGroup(std::int32_t AIndex) const;
  std::int32_t GroupIndexOfUV(std::int32_t AIndex) const;

  // ---- date/time parts and attributes
  void LoadAddons();
  // Only the given attributes (by index) and parts.
  void LoadAddons(const std::vector<std::int32_t>& AAttributes, TplxDateTypes ADateTypeSet,
                  TplxTimeTypes ATimeTypeSet);
  void LoadAttributes(bool AOnlyForNotSavedFields);
  void AppendAttributes(bool AOnlyForNotSavedFields);
  void FillNonSavedUVs();

  // ---- persistence
  virtual void SaveToStream(plat::Stream& AStream);
  virtual void LoadFromStream(plat::Stream& AStream);
  virtual void AppendFromStream(plat::Stream& AStream);
  virtual void LoadFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                                 std::int32_t AMinorVersion);
  // Adds the field's "Field" element under AItem (dropped again when empty).
  virtual void SaveGroupsToXML(TplxXMLItem* AItem, bool AOnlyForNotSavedFields);
  // Reads the field's "Field" element.
  virtual void LoadGroupsFromXML(TplxXMLItem* AItem);

  // ---- properties
  TplxUVOwnerField* plField() const { return FplField; }
  TplxDataType DataType() const { return FDataType; }
  plat::VarType VarType() const { return FVarType; }
  std::int32_t Capacity() const { return FCapacity; }
  std::int32_t Count() const { return FCount; }
  bool HasNull() const { return FHasNull; }
  std::int32_t FieldIndex() const;
  TplxDataTypeProcessor* DataTypeProcessor() const { return FTypeProcessor.get(); }
  TplxUVSplitHook* SplitManager() const { return FSplitManager.get(); }
  TplxUVCaptionHook* CustomCaptionManager() const { return FCustomCaptionManager.get(); }
  const TplxUVHash* UVHash() const { return FUVHash.get(); }
  bool AddedUValues() const { return FAddedUValues; }
  bool LoadingFromStream() const { return FLoadingFromStream; }
  // Memory held for the sort at the end of the load phase (0 when none).
  std::size_t SortPreparationBytes() const {
    return FSortPreparation ? FSortPreparation->MemoryBytes() : 0;
  }
  // After an append from a stream: the node each value of the appended block became.
  std::int32_t TempCount() const { return FTempCount; }
  const std::vector<TplxCommonUV*>& TempList() const { return FTempList; }

 protected:
  // The attribute-map part of the block (attribute dictionaries write it).
  virtual void SaveAttributeMap(plat::Stream&) {}
  virtual void LoadAttributeMap(plat::Stream&) {}
  virtual void AppendAttributeMap(plat::Stream&) {}

  TplxCommonUV* NewNode(TplxRawValue AValue);
  void FreeNode(TplxCommonUV* AUValue);
  // The list in a new order: position i holds the value that was at
  // AOldPositions[i]; values not listed leave the list (the caller frees
  // them). Renumbers and lets every manager follow.
  void Reorder(const std::vector<std::int32_t>& AOldPositions);
  // The managers take a new value at the position.
  void InsertInManagers(std::int32_t AUVIndex);
  // Binary search among the values in value order (those before an open
  // append); AUVIndex: found position or insertion point.
  bool FindSorted(const TplxRawValue& AValue, TplxCommonUV*& AUValue, std::int32_t& AUVIndex) const;
  // A value added while an append is open.
  bool AddAppendedValue(TplxRawValue& AValue, TplxCommonUV*& AUValue);
  // Frees all nodes and empties the lists (managers stay).
  void FreeValues();
  bool UsesSplits() const;
  // Reference attributes not from the field's own data set, by data set.
  std::vector<std::pair<const void*, std::vector<std::int32_t>>> ReferenceGroups() const;
  void CheckNotLoading() const;
  void ChooseCaptionGetter();
  std::string GetSimpleCaption(std::int32_t AUVIndex) const;
  std::string GetCustomCaption(std::int32_t AUVIndex) const;
  std::string GetAttributeCaption(std::int32_t AUVIndex) const;
  std::string GetCustomAndAttributeCaption(std::int32_t AUVIndex) const;
  // Bytes the stream form of a value takes at least.
  std::int64_t MinValueBytes() const;
  // Capacity for values read from a stream whose length is not known.
  void GrowTowards(std::int32_t ACount);
  void ReadBlock(plat::Stream& AStream);
  void AppendBlock(plat::Stream& AStream);
  void ReadOldBlock(plat::Stream& AStream, std::int32_t AMajorVersion, std::int32_t AMinorVersion);

  bool FLoadingFromStream = false;
  std::vector<TplxCommonUV*> FList;  // FCapacity slots, the first FCount used
  TplxUVOwnerField* FplField;
  std::int32_t FCapacity = 0;
  std::int32_t FCount = 0;
  bool FHasNull = false;
  TplxCommonUV* FNullValue = nullptr;
  std::unique_ptr<TplxUVCaptionHook> FCustomCaptionManager;
  bool FWithCustomCaption = false;
  std::unique_ptr<TplxUVSplitHook> FSplitManager;
  bool FLoading = false;
  TplxDataType FDataType;
  plat::VarType FVarType;
  std::unique_ptr<TplxDataTypeProcessor> FTypeProcessor;
  std::unique_ptr<TplxUVGroupHook> FGroupManager;
  bool FWithGroup = false;
  std::unique_ptr<TplxUVHash> FUVHash;
  std::string FOrderSourceAttribute;
  std::int32_t FOrderSourceAttributeIndex = -1;
  std::string FCaptionSourceAttribute;
  std::int32_t FCaptionSourceAttributeIndex = -1;
  std::int32_t FTempCount = 0;
  std::vector<TplxCommonUV*> FTempList;
  std::vector<TplxCommonUV*> FIndexList;  // FCapacity slots while FHasIndexList
  bool FHasIndexList = false;
  bool FAddedUValues = false;
  std::int32_t FAppendBase = -1;  // the count when the open append started; -1: none
  std::string (TplxBaseUniqueValues::*FGetCaption)(std::int32_t) const =
      &TplxBaseUniqueValues::GetSimpleCaption;
  std::unique_ptr<TplxUVArena> FArena;
  // Made during the load phase for its sort (FList[k] was its k-th node);
  // freed by the sort, when the phase ends and when values move or go.
  std::unique_ptr<TplxSortPreparation> FSortPreparation;
  void DropSortPreparation() { FSortPreparation.reset(); }
  void PrepareSortOf(const TplxCommonUV* AUValue);
};
