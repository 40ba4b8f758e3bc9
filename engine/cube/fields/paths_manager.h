#pragma once
// The common part of the date-part and time-part managers: one part-field slot
// per part kind of one master field, and the calls that feed, size, stream and
// group all existing parts at once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/fields/field_properties.h"
#include "engine/cube/fields/part_store.h"
#include "engine/cube/values/data_type_processor.h"

class TplxXMLItem;

// What a manager needs of a part field.
class TplxPathPartField {
 public:
  virtual ~TplxPathPartField() = default;
  virtual std::int32_t Index() const = 0;
  virtual bool Saved() const = 0;
  virtual TplxStandardPathUniqueValues& PathUniqueValues() = 0;
};

// What a manager needs of the master dictionary and its field.
class TplxPathsMaster {
 public:
  virtual ~TplxPathsMaster() = default;
  virtual TplxDataType DataType() const = 0;
  // The dictionary's Null entry, or nullptr.
  virtual const TplxCommonUV* NullValue() const = 0;
  virtual std::string NullCaption() const = 0;
  // The cube's calendar settings.
  virtual TplxDateTimeConsts DateTimeConsts() const = 0;
  virtual std::string CubeFieldName() const = 0;
  virtual std::string CubeFieldDisplayLabel() const = 0;
  virtual bool CaseSensitive() const = 0;
  // A text of the engine string store.
  virtual std::string EngineText(std::string_view AName) const = 0;
  // The master's sub-field list adds a part field / deletes (frees) one.
  virtual TplxPathPartField* AddDatePathField(const TplxFieldProperties& AProperties,
                                              TplxDateType ADateType) = 0;
  virtual TplxPathPartField* AddTimePathField(const TplxFieldProperties& AProperties,
                                              TplxTimeType ATimeType) = 0;
  virtual void DeletePathField(TplxPathPartField* AField) = 0;
};

class TplxStandardPathsManager {
 public:
  // The date parts have the most kinds, with the unused slot 0.
  static constexpr std::int32_t cMaxPathKinds = 8;

  TplxStandardPathsManager(const TplxStandardPathsManager&) = delete;
  TplxStandardPathsManager& operator=(const TplxStandardPathsManager&) = delete;
  virtual ~TplxStandardPathsManager() = default;

  TplxPathsMaster* UniqueValues() const { return FUniqueValues; }
  std::int32_t Count() const { return FCount; }
  std::int32_t PathsCount() const { return FPathsCount; }

  // Every existing part opens the slot of master position AUVIndex / follows
  // the master's new order (the value now at i was at AOldPositions[i]).
  void Insert(std::int32_t AUVIndex);
  void Reorder(const std::vector<std::int32_t>& AOldPositions);
  void CreatePathValuesArray(std::uint64_t AKinds, bool AOnlyForNotSavedFields);
  void SetCapacity(bool ASetAllToNil, bool AOnlyForNotSavedFields);
  void Recapacity(bool AOnlyForNotSavedFields);
  void CreatePathUVsArray(bool AOnlyForNotSavedFields);

  // The part values of one master value, indexed by kind (PathsCount of them).
  virtual void DecodeUValue(const TplxCommonUV* AUValue, std::span<std::int32_t> AValues) const = 0;

  virtual void SaveGroupsToXML(TplxXMLItem& AItem, bool AOnlyForNotSavedFields);
  virtual void LoadGroupsFromXML(const TplxXMLItem& AItem);
  virtual void ClearGroups();

 protected:
  TplxStandardPathsManager(TplxPathsMaster* AUniqueValues, std::int32_t APathsCount);

  TplxCommonStdPathDTP* Processor(std::int32_t AKind) const {
    return FPathFields[AKind]->PathUniqueValues().DataTypeProcessor();
  }
  // The part of that kind takes part in a call; AKinds empty means all.
  bool Takes(std::int32_t AKind, std::uint64_t AKinds, bool AOnlyForNotSavedFields) const {
    const TplxPathPartField* f = FPathFields[AKind];
    return f && !(AOnlyForNotSavedFields && f->Saved()) && (AKinds == 0 || (AKinds >> AKind) & 1u);
  }
  std::int32_t AddPath(std::int32_t AKind);
  void RemovePath(std::int32_t AKind);
  void InternalAddPathSaved(std::int32_t AKind, TplxPathPartField* AField);
  // Adds the kinds in the set and removes the others.
  void SetPaths(std::uint64_t AKinds);
  // A new part field: the master's name and label with the kind's prefixes,
  // word values, not saved.
  TplxFieldProperties PartFieldProperties(std::string_view ANamePrefix,
                                          std::string_view ALabelPrefix) const;
  // Decodes the master value once for all parts that take part and feeds them.
  void Feed(const TplxCommonUV* AUValue, std::int32_t AUVIndex, std::uint64_t AKinds,
            bool AOnlyForNotSavedFields, bool AInsert);
  // Hands each taking part its value; AValues indexed by kind.
  void FeedValues(const std::int32_t* AValues, std::int32_t AUVIndex, std::uint64_t AKinds,
                  bool AOnlyForNotSavedFields, bool AInsert);

  virtual std::string_view GroupsItemName() const = 0;
  virtual std::string_view KindPropName() const = 0;
  // The kind named, or 0.
  virtual std::int32_t KindFromName(std::string_view AName) const = 0;
  virtual TplxPathPartField* NewPathField(std::int32_t AKind) = 0;

  TplxPathsMaster* FUniqueValues;
  std::int32_t FPathsCount;
  std::vector<TplxPathPartField*> FPathFields;  // one slot per kind, 0 unused
  std::int32_t FCount = 0;
};
