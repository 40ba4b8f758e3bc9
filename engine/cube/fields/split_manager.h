#pragma once
// The split manager of a dictionary: its date-part and time-part managers
// (present while the parts are used) and its attributes manager. The
// dictionary tells it of every value that comes or goes, and it passes each
// event on to the parts in use and, when there are attributes, to them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/fields/date_parts.h"
#include "engine/cube/fields/time_parts.h"
#include "engine/cube/values/data_type.h"
#include "engine/cube/values/unique_values_hooks.h"

class TplxBaseUniqueValues;
class TplxXMLItem;
struct TplxCommonUV;

// What the split manager reads and forwards of a dictionary's attributes:
// one attribute dictionary per attribute and, per master value, the
// attribute's entry.
class TplxAttributesManager {
 public:
  virtual ~TplxAttributesManager() = default;

  virtual std::int32_t AttributesCount() const = 0;
  // Case-insensitive; -1 when unknown.
  virtual std::int32_t FindAttribute(std::string_view AName) const = 0;
  virtual TplxBaseUniqueValues* Attribute(std::int32_t AAttribute) const = 0;
  virtual TplxAttributeType AttributeType(std::int32_t AAttribute) const = 0;
  virtual bool AttributeFromMasterSource(std::int32_t AAttribute) const = 0;
  virtual const void* AttributeDataSet(std::int32_t AAttribute) const = 0;
  // The caption of the attribute value mapped to the master position.
  virtual std::string AttributeDisplayValue(std::int32_t AUVIndex,
                                            std::int32_t AAttribute) const = 0;
  // The Index of the attribute entry mapped from the master position; -1 when none.
  virtual std::int32_t AttributeUVIndex(std::int32_t AAttribute,
                                        std::int32_t AMasterUVIndex) const = 0;
  virtual std::vector<TplxCommonUV**> AttributeMaps(bool AOnlyFromMasterSource) = 0;
  virtual bool AnyAttributeNotSaved() const = 0;

  virtual void StartLoadMainReference() = 0;
  virtual void StopLoadMainReference() = 0;
  virtual void AddUValueMainReference(TplxCommonUV* AUValue, std::int32_t AUVIndex) = 0;
  virtual void SortMainReference() = 0;
  virtual void SetIndexMainReference() = 0;
  virtual void ChangeCapacity(std::int32_t ACapacity) = 0;

  virtual void Insert(std::int32_t AUVIndex) = 0;
  // The maps follow the master's new order (as TplxUVSplitHook::Reorder).
  virtual void Reorder(const std::vector<std::int32_t>& AOldPositions) = 0;
  // Every attribute dictionary's StartAppend / StopAppend.
  virtual void StartAppend() = 0;
  virtual void StopAppend() = 0;
  virtual void SetCapacity(bool ASetAllToNil, bool AOnlyForNotSavedFields) = 0;
  virtual void Recapacity(bool AOnlyForNotSavedFields) = 0;
  virtual void ClearGroups() = 0;

  virtual void StartLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  virtual void StopLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  virtual void AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex, bool ACalculateAfterAll,
                         bool AOnlyForNotSavedFields) = 0;
  virtual void AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex, std::int32_t AAttribute) = 0;
  virtual void AddUValueNonReference(TplxCommonUV* AUValue, std::int32_t AUVIndex) = 0;
  virtual void Sort(bool AFirstStep, bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  virtual void SetIndex(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  // To each attribute dictionary whose CalculateAfterAll equals the argument.
  virtual void SetCaptionAndGroupCapacity(bool ACalculateAfterAll) = 0;
  virtual void LoadAttributes(bool AOnlyForNotSavedFields) = 0;
  virtual void FillNonSavedUVs() = 0;
  virtual void LoadReferenceSource(const void* ADataSet,
                                   const std::vector<std::int32_t>& AAttributes) = 0;
  virtual void AppendReferenceSource(const void* ADataSet,
                                     const std::vector<std::int32_t>& AAttributes) = 0;

  // "Attributes" under the field's element (removed when empty) / reading it.
  virtual void SaveGroupsToXML(TplxXMLItem& AItem, bool AOnlyForNotSavedFields) = 0;
  virtual void LoadGroupsFromXML(const TplxXMLItem& AItem) = 0;
};

// What a split manager needs of the cube around its dictionary: the master
// its part managers work over and its attributes manager. The cube field
// implements it; a dictionary outside a cube has none (no parts, no
// attributes).
class TplxSplitLink {
 public:
  virtual ~TplxSplitLink() = default;
  // None: the dictionary's values cannot be split here.
  virtual TplxPathsMaster* PathsMaster(TplxBaseUniqueValues& AUniqueValues) = 0;
  virtual std::unique_ptr<TplxAttributesManager> NewAttributesManager(
      TplxBaseUniqueValues& AUniqueValues) = 0;
};

class TplxSplitManager : public TplxUVSplitHook {
 public:
  // Without a link the field's own is taken, when it offers one.
  explicit TplxSplitManager(TplxBaseUniqueValues& AUniqueValues, TplxSplitLink* ALink = nullptr);
  ~TplxSplitManager() override;
  TplxSplitManager(const TplxSplitManager&) = delete;
  TplxSplitManager& operator=(const TplxSplitManager&) = delete;

  bool CanUseDateSplit() const { return FCanUseDateSplit; }
  bool CanUseTimeSplit() const { return FCanUseTimeSplit; }
  void SetUseDateSplit(bool Value);
  void SetUseTimeSplit(bool Value);
  // Raise explDateSplitNotSupported / explTimeSplitNotSupported when not used.
  TplxDatePathsManager* DatePathsManager() const;
  TplxTimePathsManager* TimePathsManager() const;
  std::int32_t DatePathsCount() const { return FDatePathsManager ? FDatePathsManager->Count() : 0; }
  std::int32_t TimePathsCount() const { return FTimePathsManager ? FTimePathsManager->Count() : 0; }
  TplxAttributesManager* AttributesManager() const { return FAttributesManager.get(); }
  std::string AttributeDisplayValue(std::int32_t AUVIndex, std::int32_t AAttribute) const;
  // Stops using parts and frees every manager.
  void Clear();

  // TplxUVSplitHook
  bool UseDateSplit() const override { return FUseDateSplit; }
  bool UseTimeSplit() const override { return FUseTimeSplit; }
  std::int32_t AttributesCount() const override;
  bool AnySubFieldNotSaved() const override;
  std::int32_t FindAttribute(std::string_view AName) const override;
  TplxAttributeType AttributeType(std::int32_t AAttribute) const override;
  bool AttributeFromMasterSource(std::int32_t AAttribute) const override;
  const void* AttributeDataSet(std::int32_t AAttribute) const override;
  TplxBaseUniqueValues* AttributeUniqueValues(std::int32_t AAttribute) const override;
  std::string AttributeCaption(std::int32_t AAttribute, std::int32_t AUVIndex) const override {
    return AttributeDisplayValue(AUVIndex, AAttribute);
  }
  std::int32_t AttributeUVIndex(std::int32_t AAttribute, std::int32_t AUVIndex) const override;
  std::vector<TplxCommonUV**> AttributeMaps(bool AOnlyFromMasterSource) override;

  void StartMainReferenceLoad() override;
  void StopMainReferenceLoad() override;
  void AddUValueMainReference(TplxCommonUV* AUValue, std::int32_t AUVIndex) override;
  void SortMainReference() override;
  void SetIndexMainReference() override;
  void ChangeCapacity(std::int32_t ACapacity) override;

  void Insert(std::int32_t AUVIndex) override;
  void Reorder(const std::vector<std::int32_t>& AOldPositions) override;
  void StartAppend() override;
  void StopAppend() override;
  void SetCapacity(bool ASetAllToNil, bool AOnlyForNotSavedFields) override;
  void Recapacity(bool AOnlyForNotSavedFields) override;
  void ClearGroups() override;

  void StartLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) override;
  void StopLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) override;
  void AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex, bool ACalculateAfterAll,
                 bool AOnlyForNotSavedFields) override;
  void Sort(bool AFirstStep, bool ACalculateAfterAll, bool AOnlyForNotSavedFields) override;
  void SetIndex(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) override;
  void CreatePathUVsArray(bool AOnlyForNotSavedFields) override;
  void SetCaptionAndGroupCapacity(bool ACalculateAfterAll) override;
  void LoadAttributes(bool AOnlyForNotSavedFields) override;
  void FillNonSavedUVs() override;
  void LoadReferenceSource(const void* ADataSet,
                           const std::vector<std::int32_t>& AAttributes) override;
  void AppendReferenceSource(const void* ADataSet,
                             const std::vector<std::int32_t>& AAttributes) override;

  void CreatePartValueArrays(TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) override;
  void AddAttributeUValue(std::int32_t AAttribute, TplxCommonUV* AUValue,
                          std::int32_t AUVIndex) override;
  void AddPartsUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex, TplxDateTypes ADateTypes,
                      TplxTimeTypes ATimeTypes) override;
  void CreatePathUVsArrayFor(TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) override;

  // Date parts, time parts, then attributes.
  void SaveGroupsToXML(TplxXMLItem* AItem, bool AOnlyForNotSavedFields) const override;
  // "DatePaths", "TimePaths" and "Attributes" children, each by its manager.
  void LoadGroupsFromXML(TplxXMLItem* AItem) override;

 private:
  bool HasAttributes() const {
    return FAttributesManager && FAttributesManager->AttributesCount() > 0;
  }
  // The managers in use, date first.
  std::vector<TplxStandardPathsManager*> PathsManagers() const;
  void FeedParts(TplxCommonUV* AUValue, std::int32_t AUVIndex, TplxDateTypes ADateTypes,
                 TplxTimeTypes ATimeTypes, bool AOnlyForNotSavedFields, bool AInsert);

  TplxBaseUniqueValues& FUniqueValues;
  TplxSplitLink* FLink;
  bool FCanUseDateSplit;
  bool FUseDateSplit = false;
  std::unique_ptr<TplxDatePathsManager> FDatePathsManager;
  bool FCanUseTimeSplit;
  bool FUseTimeSplit = false;
  std::unique_ptr<TplxTimePathsManager> FTimePathsManager;
  std::unique_ptr<TplxAttributesManager> FAttributesManager;
};
