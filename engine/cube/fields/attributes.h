#pragma once
// Attributes of a field's dictionary: sub-fields whose value is a function of
// the master value (a name read from a reference table, a value the
// application computes, the date or the time of a date-time). Each attribute
// has its own dictionary and a map with one slot per master position that
// points to the attribute's entry, so rows keep only the master value.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/fields/field_properties.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/variant.h"

namespace plat::db {
class DataSet;
}

class TplxSourceFieldHook;
class TplxAttributeUniqueValues;
class TplxAttributesManagerImpl;

// Length of the date part and time part kinds.
inline constexpr std::int32_t plDateTypeLength = 7;
inline constexpr std::int32_t plTimeTypeLength = 4;

// ---------------------------------------------------------------------------
// Reference data sets as attributes read them.

class TplxAttributeDataSet {
 public:
  virtual ~TplxAttributeDataSet() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  // Attributes whose data sets have one identity are read in one walk.
  virtual const void* Identity() const { return this; }
};

// A column of a reference data set.
class TplxAttributeDataField {
 public:
  virtual ~TplxAttributeDataField() = default;
  // The current row's value in the column's type: true with a new buffer,
  // false with none for Null.
  virtual bool GetData(TplxRawValue& ABuffer) = 0;
  // The value is turned into the cube type after reading.
  virtual bool Convert() const = 0;
  virtual TplxDataType DataFieldType() const = 0;
  // Attributes whose columns share a data set are read in one walk.
  virtual TplxAttributeDataSet* DataSet() const = 0;
};

// A platform data set as a reference data set.
class TplxDBAttributeDataSet : public TplxAttributeDataSet {
 public:
  explicit TplxDBAttributeDataSet(plat::db::DataSet& ADataSet) : FDataSet(ADataSet) {}
  void First() override;
  void Next() override;
  bool Eof() override;
  plat::db::DataSet& DBDataSet() const { return FDataSet; }

 private:
  plat::db::DataSet& FDataSet;
};

// A column of a platform data set, read through its variant.
class TplxDBAttributeDataField : public TplxAttributeDataField {
 public:
  TplxDBAttributeDataField(TplxDBAttributeDataSet& ADataSet, std::string AFieldName,
                           TplxDataType ADataFieldType, bool AConvert = true)
      : FDataSet(ADataSet),
        FFieldName(std::move(AFieldName)),
        FDataFieldType(ADataFieldType),
        FConvert(AConvert) {}
  // A missing column reads as Null.
  bool GetData(TplxRawValue& ABuffer) override;
  bool Convert() const override { return FConvert; }
  TplxDataType DataFieldType() const override { return FDataFieldType; }
  TplxAttributeDataSet* DataSet() const override { return &FDataSet; }

 private:
  TplxDBAttributeDataSet& FDataSet;
  std::string FFieldName;
  TplxDataType FDataFieldType;
  bool FConvert;
};

// ---------------------------------------------------------------------------
// What the attributes read of the master field and the cube around it.

// The change an attribute added or removed at run time closes the cube's
// bracket with (the cube sends its splits alert for it).
enum class TplxSplitChange : std::uint8_t {
  None,
  AddedOneSplit,
  DeletingOneSplit,
  DeletedOneSplit
};

class TplxAttributesLink {
 public:
  virtual ~TplxAttributesLink() = default;

  // ---- the master field and its sub-field list
  virtual std::string MasterDisplayLabel() const = 0;
  virtual std::string SourceFieldName(TplxSourceFieldHook& ASourceField) const = 0;
  // The sub-field list makes the attribute field for attribute position
  // AAttributeIndex and gives its dictionary, which the manager then owns;
  // none when the field has no dictionary (then it makes no field).
  virtual std::unique_ptr<TplxAttributeUniqueValues> NewAttributeField(
      TplxSourceFieldHook& ASourceField, TplxBaseUniqueValues& AMaster,
      std::int32_t AAttributeIndex) = 0;
  virtual std::unique_ptr<TplxAttributeUniqueValues> NewAttributeFieldInRunTime(
      const TplxFieldProperties& AFieldProperties, TplxAttributeType AAttributeType,
      TplxBaseUniqueValues& AMaster, std::int32_t AAttributeIndex) = 0;
  virtual void SetAttributeIndex(TplxAttributeUniqueValues& AUniqueValues,
                                 std::int32_t AAttributeIndex) = 0;
  // Detaches the dictionary from its field and deletes the field from the
  // sub-field list.
  virtual void DeleteAttributeField(TplxAttributeUniqueValues& AUniqueValues) = 0;

  // ---- the cube
  // The custom attribute query (data source first, then the cube's event);
  // false when neither answers.
  virtual bool GetCustomAttributeValue(const std::string& /*AMasterFieldName*/,
                                       const std::string& /*AAttributeName*/,
                                       const plat::Variant& /*AMasterValue*/,
                                       plat::Variant& /*AValue*/) {
    return false;
  }
  virtual void StartChange() {}
  virtual void StopChange(TplxSplitChange /*AChange*/, std::int32_t /*AFieldIndex*/) {}
  // Progress of a reference walk and the load statistics.
  virtual void StartProgress(TplxProgressType /*AType*/) {}
  virtual void Progress(std::int32_t /*ARow*/) {}
  virtual void StopProgress() {}
  virtual void AddRowMoveTime(std::uint32_t /*AMilliseconds*/) {}
  virtual void AddFieldReadTime(std::uint32_t /*AMilliseconds*/) {}
};

// What an attribute dictionary reads of its field beyond what every
// dictionary reads. A field without it is an attribute with defaults.
class TplxAttributeFieldHook {
 public:
  virtual ~TplxAttributeFieldHook() = default;
  virtual std::string CubeFieldDisplayLabel() const = 0;
  virtual bool FromMasterSource() const = 0;
  virtual bool LoadAllValues() const = 0;
  virtual bool CalculateAfterAll() const = 0;
};

// ---------------------------------------------------------------------------

class TplxAttributeUniqueValues : public TplxBaseUniqueValues {
 public:
  // An attribute without columns (custom, date, time).
  TplxAttributeUniqueValues(TplxUVOwnerField* AField, TplxBaseUniqueValues* AMaster,
                            bool AWithCustomCaption, TplxAttributeType AAttributeType);
  // A reference attribute over its value and key columns.
  TplxAttributeUniqueValues(TplxUVOwnerField* AField, TplxAttributeDataField* ADataField,
                            TplxAttributeDataField* AIDDataField, TplxBaseUniqueValues* AMaster,
                            bool AWithCustomCaption);
  ~TplxAttributeUniqueValues() override;

  static std::unique_ptr<TplxAttributeUniqueValues> CreateAttribute(
      TplxUVOwnerField* AField, TplxBaseUniqueValues* AMaster, bool AWithCustomCaption,
      TplxAttributeType AAttributeType) {
    return std::make_unique<TplxAttributeUniqueValues>(AField, AMaster, AWithCustomCaption,
                                                       AAttributeType);
  }
  static std::unique_ptr<TplxAttributeUniqueValues> CreateReferenceAttribute(
      TplxUVOwnerField* AField, TplxAttributeDataField* ADataField,
      TplxAttributeDataField* AIDDataField, TplxBaseUniqueValues* AMaster,
      bool AWithCustomCaption) {
    return std::make_unique<TplxAttributeUniqueValues>(AField, ADataField, AIDDataField, AMaster,
                                                       AWithCustomCaption);
  }

  // The attribute value for a master entry, by kind; none gives the null entry.
  TplxCommonUV* AddAttributeFrom(TplxCommonUV* AMasterUValue);
  TplxCommonUV* AddNull();
  // The custom attribute query for this attribute.
  bool GetAttributeValue(const plat::Variant& AMasterValue, plat::Variant& AAttributeValue);
  // The value (key) column's current value in the cube type; false with no
  // buffer for Null or without a column.
  bool GetFieldAttributeValue(TplxRawValue& ABuffer);
  bool GetIDFieldAttributeValue(TplxRawValue& ABuffer);
  void SetDataFields(TplxAttributeDataField* ADataField, TplxAttributeDataField* AIDDataField);
  void RemoveLinksToDataSource() override;

  std::string AttributeName() const;
  std::string AttributeDisplayLabel() const;
  TplxBaseUniqueValues* BaseUniqueValues() const { return FBaseUniqueValues; }
  bool FromMasterSource() const { return FFromMasterSource; }
  bool LoadAllValues() const { return FLoadAllValues; }
  TplxAttributeType AttributeType() const { return FAttributeType; }
  bool CalculateAfterAll() const { return FCalculateAfterAll; }
  TplxAttributeDataField* DataField() const { return FDataField; }
  TplxAttributeDataField* IDDataField() const { return FIDDataField; }
  // The manager whose map points into this dictionary (set when it is added).
  TplxAttributesManagerImpl* AttributesManager() const { return FAttributesManager; }

 protected:
  void SaveAttributeMap(plat::Stream& AStream) override;
  void LoadAttributeMap(plat::Stream& AStream) override;
  void AppendAttributeMap(plat::Stream& AStream) override;

 private:
  friend class TplxAttributesManagerImpl;
  TplxAttributesLink* Link() const;
  // The master's map of this attribute, sized to the master capacity; none
  // when the dictionary belongs to no manager.
  std::vector<TplxCommonUV*>* Map() const;
  bool ReadColumn(TplxAttributeDataField* AColumn, TplxDataType ACubeType, TplxRawValue& ABuffer);

  TplxBaseUniqueValues* FBaseUniqueValues;
  bool FFromMasterSource = false;
  bool FLoadAllValues = false;
  TplxAttributeType FAttributeType;
  TplxAttributeDataField* FDataField = nullptr;
  TplxAttributeDataField* FIDDataField = nullptr;
  bool FCalculateAfterAll = false;
  TplxAttributesManagerImpl* FAttributesManager = nullptr;
};

// ---------------------------------------------------------------------------
// The attributes of one master dictionary. The split manager owns it.

class TplxAttributesManagerImpl : public TplxAttributesManager {
 public:
  TplxAttributesManagerImpl(TplxBaseUniqueValues& ABaseUniqueValues, TplxAttributesLink& ALink);
  // Frees the maps and the dictionaries it owns; the attribute fields are the
  // master's sub-field list's, which is gone first when the master dies.
  ~TplxAttributesManagerImpl() override;
  TplxAttributesManagerImpl(const TplxAttributesManagerImpl&) = delete;
  TplxAttributesManagerImpl& operator=(const TplxAttributesManagerImpl&) = delete;

  TplxBaseUniqueValues& BaseUniqueValues() const { return FBaseUniqueValues; }
  TplxAttributesLink& Link() const { return FLink; }
  TplxAttributeUniqueValues* AttributeAt(std::int32_t AIndex) const {
    return FListUValues[static_cast<std::size_t>(AIndex)];
  }
  // None when absent.
  TplxAttributeUniqueValues* AttributeByName(std::string_view AName) const;
  // The Index of the attribute entry mapped from the master entry; -1 when empty.
  std::int32_t AttributeUVIndex(std::int32_t AAttributeIndex,
                                std::int32_t AMasterUVIndex) const override;
  const std::vector<TplxCommonUV*>& Map(std::int32_t AAttributeIndex) const {
    return FListUVofPaths[static_cast<std::size_t>(AAttributeIndex)];
  }

  // ---- adding and removing attributes
  TplxAttributeUniqueValues* AddAttribute(TplxSourceFieldHook& ASourceField);
  // A stored attribute: no map yet. The field keeps its dictionary...
  void AddAttributeSaved(TplxAttributeUniqueValues& AUniqueValues);
  // ... or hands it over.
  void AddAttributeSaved(std::unique_ptr<TplxAttributeUniqueValues> AUniqueValues);
  TplxAttributeUniqueValues* AddAttributeInRunTime(const TplxFieldProperties& AFieldProperties,
                                                   TplxAttributeType AAttributeType);
  void RemoveAttribute(std::int32_t AAttributeIndex);
  // Deletes every attribute field and frees every map and dictionary.
  void Clear();
  bool GetExistsDateAttribute() const { return ExistsOfType(plxsft_Date); }
  bool GetExistsTimeAttribute() const { return ExistsOfType(plxsft_Time); }
  void SetExistsDateAttribute(bool Value);
  void SetExistsTimeAttribute(bool Value);

  // ---- TplxAttributesManager
  std::int32_t AttributesCount() const override { return FAttributesCount; }
  std::int32_t FindAttribute(std::string_view AName) const override;
  TplxBaseUniqueValues* Attribute(std::int32_t AAttribute) const override {
    return AttributeAt(AAttribute);
  }
  TplxAttributeType AttributeType(std::int32_t AAttribute) const override {
    return AttributeAt(AAttribute)->AttributeType();
  }
  bool AttributeFromMasterSource(std::int32_t AAttribute) const override {
    return AttributeAt(AAttribute)->FromMasterSource();
  }
  const void* AttributeDataSet(std::int32_t AAttribute) const override;
  std::string AttributeDisplayValue(std::int32_t AUVIndex, std::int32_t AAttribute) const override;
  std::vector<TplxCommonUV**> AttributeMaps(bool AOnlyFromMasterSource) override;
  bool AnyAttributeNotSaved() const override;

  void StartLoadMainReference() override;
  void StopLoadMainReference() override;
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
  void AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex, std::int32_t AAttribute) override;
  void AddUValueNonReference(TplxCommonUV* AUValue, std::int32_t AUVIndex) override;
  void AddUValueNull(std::int32_t AUVIndex, bool ACalculateAfterAll, bool AOnlyForNotSavedFields);
  void AddUValueNullMainReference(std::int32_t AUVIndex);
  void AddUValueNull(std::int32_t AUVIndex, std::int32_t AAttribute);
  void Sort(bool AFirstStep, bool ACalculateAfterAll, bool AOnlyForNotSavedFields) override;
  void SetIndex(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) override;
  void SetCaptionAndGroupCapacity(bool ACalculateAfterAll) override;
  void LoadAttributes(bool AOnlyForNotSavedFields) override;
  void FillNonSavedUVs() override;
  // One walk over the data set shared by the listed reference attributes.
  void LoadReferenceSource(const void* ADataSet,
                           const std::vector<std::int32_t>& AAttributes) override;
  void AppendReferenceSource(const void* ADataSet,
                             const std::vector<std::int32_t>& AAttributes) override;
  // Every empty slot of every attribute (of the listed ones) maps to its null entry.
  void SetNullForUnReferenced();
  void SetNullForUnReferenced(const std::vector<std::int32_t>& AAttributes);

  void SaveGroupsToXML(TplxXMLItem& AItem, bool AOnlyForNotSavedFields) override;
  void LoadGroupsFromXML(const TplxXMLItem& AItem) override;

 private:
  friend class TplxAttributeUniqueValues;
  std::int32_t NewPosition(TplxAttributeUniqueValues* AUniqueValues,
                           std::unique_ptr<TplxAttributeUniqueValues> AOwned, bool AWithMap);
  bool ExistsOfType(TplxAttributeType AType) const;
  void SetExistsPartAttribute(bool Value, TplxAttributeType AType);
  // Not from the master's data set, of that calculate-after-all, and (when
  // asked) not saved.
  bool Selected(std::int32_t AAttribute, bool ACalculateAfterAll,
                bool AOnlyForNotSavedFields) const;
  bool NotSaved(std::int32_t AAttribute) const;
  void ResizeMap(std::vector<TplxCommonUV*>& AMap) const;
  TplxCommonUV*& Slot(std::int32_t AAttribute, std::int32_t AUVIndex);
  void WalkReferenceSource(const std::vector<std::int32_t>& AAttributes);
  void AddReferenceValue(const std::vector<std::int32_t>& AAttributes);

  std::int32_t FAttributesCount = 0;
  TplxBaseUniqueValues& FBaseUniqueValues;
  TplxAttributesLink& FLink;
  std::vector<std::vector<TplxCommonUV*>> FListUVofPaths;
  std::vector<TplxAttributeUniqueValues*> FListUValues;
  // Parallel to FListUValues: the dictionaries the manager owns.
  std::vector<std::unique_ptr<TplxAttributeUniqueValues>> FOwned;
};
