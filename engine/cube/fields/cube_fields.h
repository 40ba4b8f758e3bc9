#pragma once
// The fields of a cube. A cube is a list of master fields, one row column
// each; every value-holding field has a list of sub-fields (its attributes and
// its date and time parts), and an attribute can have sub-fields of its own.
// A sub-field's value for a row is reached through the row's master value.
//
// Who owns what:
// - a field list owns its fields;
// - a value-holding field owns its loader, its sub-field list and the
//   dictionary its loader made; the sub-field list goes first when the field
//   dies, because sub-fields read their master's dictionary;
// - an attribute field pointed at a dictionary of its master's attributes
//   manager (SetUniqueValues) only uses it: the attributes manager owns it, and
//   the dictionary the field had made stays the field's until it dies;
// - a date or time part field owns its part store.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/tree.h"
#include "engine/cube/base/types.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/fields/attributes.h"
#include "engine/cube/fields/data_loader.h"
#include "engine/cube/fields/field_hooks.h"
#include "engine/cube/fields/field_properties.h"
#include "engine/cube/fields/fields.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/fields/part_store.h"
#include "engine/cube/fields/paths_manager.h"
#include "engine/cube/values/data_type.h"
#include "engine/cube/values/data_type_processor.h"
#include "engine/cube/values/row_store_field.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/variant.h"

class TplxAttributeFields;

// What a legacy cube file said of a field besides its properties.
struct TplxOldSavedCubeFieldPropeties {
  plat::VarType VarType = plat::VarType::Empty;
  TplxDateType DateType = odt_None;
  TplxTimeType TimeType = ott_None;
};

// The variant family of a value type (the one the groups document uses).
inline TplxVarType plxVarTypeOf(TplxDataType ADataType) {
  return plVarTypeOfDataType(ADataType);
}

// The handle by which filters, alerts and slices name a cube field without
// knowing the field types; every cube field is one.
class TplxCubeField {
 protected:
  TplxCubeField() = default;
  ~TplxCubeField() = default;
};

class TplxCommonField : public TplxUVOwnerField,
                        public TplxCubeField,
                        public TplxRowStoreField,
                        public TplxFieldListItem,
                        public TplxGroupChangeBracket {
 public:
  // A master field: level 0, no masters, no sub-fields, pldt_Error, not
  // saved, no loader, case-sensitive, the engine's null caption.
  explicit TplxCommonField(TplxCubeHook* ACube);
  ~TplxCommonField() override;
  TplxCommonField(const TplxCommonField&) = delete;
  TplxCommonField& operator=(const TplxCommonField&) = delete;

  // ---- properties read by the dictionary and the row store
  TplxDataType DataType() const override { return FDataType; }
  void SetDataType(TplxDataType Value) { FDataType = Value; }
  bool CaseSensitive() const override { return FCaseSensitive; }
  void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
  std::string NullStr() const override { return FNullStr; }
  void SetNullStr(const std::string& Value) override { FNullStr = Value; }
  std::int32_t Index() const override { return FIndex; }
  void SetIndex(std::int32_t AIndex) override { FIndex = AIndex; }
  std::string CubeFieldName() const override { return FCubeFieldName; }
  void SetCubeFieldName(const std::string& Value) { FCubeFieldName = Value; }
  bool Saved() const override { return FSaved; }
  // Makes the field saved, whatever the argument (attributes decide for themselves).
  virtual void SetSaved(bool Value);
  std::int32_t Level() const override { return FLevel; }
  bool CubeAppending() const override;
  void AddSortTime(std::uint32_t AMilliseconds) override;
  const TplxFormat* DefaultDisplayFormat(TplxDataType ADataType) const override;
  plat::Variant ReadOldVariant(plat::Stream& AStream) override;
  std::unique_ptr<TplxUVSplitHook> NewSplitManager(TplxBaseUniqueValues& AUniqueValues) override;
  std::unique_ptr<TplxUVGroupHook> NewGroupManager(TplxBaseUniqueValues& AUniqueValues) override;
  std::unique_ptr<TplxUVCaptionHook> NewCustomCaptionManager(
      TplxBaseUniqueValues& AUniqueValues) override;

  // ---- row store
  const TplxRowStoreField* MasterFieldsMap(std::int32_t k) const override;
  std::int32_t IndexFromMasterIndex(std::int32_t AMasterIndex) const override;
  std::string GetCaptionValueAtIndex(std::int32_t) const override { return {}; }
  plat::Variant GetValueAsVariantAtIndex(std::int32_t) const override { return {}; }
  std::int32_t UVCount() const override { return 0; }
  TplxCommonUV* UValue(std::int32_t) const override { return nullptr; }
  std::int32_t AppendedUVCount() const override { return 0; }
  TplxCommonUV* AppendedUValue(std::int32_t) const override { return nullptr; }

  // ---- other properties
  const std::string& CubeFieldDisplayLabel() const { return FCubeFieldDisplayLabel; }
  // A new label reaches every slice of the cube inside one change bracket.
  void SetCubeFieldDisplayLabel(const std::string& Value);
  TplxCubeHook* Cube() const { return FCube; }
  TplxCommonUVField* MasterField() const { return FMasterField; }
  // The chain of masters: the master field first, the direct master last.
  const std::vector<TplxCommonField*>& MasterFieldsMap() const { return FMasterFieldsMap; }
  TplxVarType plxVarType() const { return plxVarTypeOf(FDataType); }
  TplxAttributeFields* Fields() const { return FFields.get(); }
  TplxFields* SubFieldList() const override;
  // End of a load or append: a loader that does not calculate goes.
  void DeleteLoader() override;
  // The sub-field of that name; none when there is none.
  TplxCommonField* Attribute(std::string_view AName) const;
  std::int32_t AttributeIndex() const { return FAttributeIndex; }
  std::string CaptionValueAtIndex(std::int32_t i) const { return GetCaptionValueAtIndex(i); }
  plat::Variant ValueAsVariantAtIndex(std::int32_t i) const { return GetValueAsVariantAtIndex(i); }

  // ---- groups; a field that cannot group answers the neutral values
  virtual bool GetCanGroup() const { return false; }
  virtual void SetCanGroup(bool) {}
  bool CanGroup() const { return GetCanGroup(); }
  bool HasGroups() const { return GetCanGroup() && GroupCount() > 0; }
  std::int32_t GroupCount() const;
  std::string GroupCaption(std::int32_t g) const;
  // Ignored while the field cannot group.
  void SetGroupCaption(std::int32_t g, const std::string& Value);
  // The field's group manager; none while it cannot group.
  TplxCommonGroupManager* GetGroupManager() const {
    return GetCanGroup() ? RawGroupManager() : nullptr;
  }
  std::int32_t GroupIndexByOrder(std::int32_t n) const { return n; }
  std::int32_t GroupUVCount(std::int32_t g) const;
  // The group of the value at a position (the OTHER group while shown); -1
  // for a value in no group or a field that cannot group.
  std::int32_t GroupIndexOfUV(std::int32_t i) const {
    return GetCanGroup() ? RawGroupIndexOfUV(i) : -1;
  }
  // The n-th value of group g, in value order.
  std::int32_t GroupUVIndexByOrder(std::int32_t g, std::int32_t n) const;
  std::string UVCaptionInGroup(std::int32_t g, std::int32_t n) const;
  std::int32_t NonGroupUVCount() const;
  std::int32_t NonGroupUVIndexByOrder(std::int32_t n) const;
  std::string UVCaptionInNonGroups(std::int32_t n) const;

  // ---- the cube's bracket around a change of the field's groups
  void StartChange() override;
  // -2 stands for this field (for a date or time part: its master field).
  void StopChange(TplxGroupsChange AChange, std::int32_t AIndex) override;

  // ---- display format: the type processor's
  // The processor that captions the field's values; none without values.
  virtual TplxCommonDataTypeProcessor* GetDataTypeProcessor() const { return nullptr; }
  const TplxFormat* GetDisplayFormat() const;
  // Changes the format only when the new one differs.
  void SetDisplayFormat(const TplxFormat& Value);
  const TplxFormat* DisplayFormat() const { return GetDisplayFormat(); }

  // ---- schema document: the properties of the field's element
  void SaveToXMLItem(TplxXMLItem& AItem) const override;
  void LoadFromXMLItem(const TplxXMLItem&) override {}
  void LoadFromXMLItemStep2(const TplxXMLItem&) override {}

  // ---- the field's section of the cube file
  void SaveUVsToStream(plat::Stream& AStream) override = 0;
  void LoadUVsFromStream(plat::Stream& AStream) override = 0;
  void AppendUVsFromStream(plat::Stream& AStream) override = 0;

  // ---- loader
  TplxDataLoaderType DataLoaderType() const { return FDataLoaderType; }
  // The new loader is made before the old one goes; fields without values
  // of their own never get one.
  virtual void SetDataLoaderType(TplxDataLoaderType Value);
  TplxCommonDataLoader* DataLoader() const { return FDataLoader.get(); }

  // Present only for fields read from a legacy cube file.
  const TplxOldSavedCubeFieldPropeties* OldSavedCubeField() const {
    return FOldSavedCubeField.get();
  }
  void SetOldSavedCubeField(const TplxOldSavedCubeFieldPropeties& Value);

 protected:
  // Group primitives of the field's group manager, asked only while the
  // field can group (members by position, in position order).
  virtual TplxCommonGroupManager* RawGroupManager() const { return nullptr; }
  virtual std::int32_t RawGroupCount() const { return 0; }
  virtual std::string RawGroupCaption(std::int32_t) const { return {}; }
  virtual std::int32_t RawGroupIndexOfUV(std::int32_t) const { return -1; }
  virtual std::int32_t RawCountInGroup(std::int32_t) const { return 0; }
  virtual std::int32_t RawUVIndexInGroup(std::int32_t, std::int32_t) const { return -1; }
  virtual std::int32_t RawCountInNonGroups() const { return 0; }
  virtual std::int32_t RawUVIndexInNonGroups(std::int32_t) const { return -1; }
  // Sub-field construction: master, level and the chain of masters.
  void SetMaster(TplxCommonUVField* AMasterField);

  TplxCubeHook* FCube;
  TplxCommonUVField* FMasterField = nullptr;
  std::vector<TplxCommonField*> FMasterFieldsMap;
  std::unique_ptr<TplxAttributeFields> FFields;
  bool FCaseSensitive = true;
  std::string FNullStr;
  std::string FCubeFieldDisplayLabel;
  std::string FCubeFieldName;
  TplxDataType FDataType = pldt_Error;
  std::int32_t FIndex = 0;
  std::int32_t FAttributeIndex = 0;
  std::int32_t FLevel = 0;
  bool FSaved = false;
  TplxDataLoaderType FDataLoaderType = dlt_None;
  std::unique_ptr<TplxCommonDataLoader> FDataLoader;
  std::unique_ptr<TplxOldSavedCubeFieldPropeties> FOldSavedCubeField;
};

// A field with a dictionary of its own.
class TplxCommonUVField : public TplxCommonField {
 public:
  explicit TplxCommonUVField(TplxCubeHook* ACube) : TplxCommonField(ACube) {}
  ~TplxCommonUVField() override;

  TplxBaseUniqueValues* UniqueValues() const { return FUniqueValues; }
  // A new dictionary made for the field; the field owns it.
  void SetOwnUniqueValues(std::unique_ptr<TplxBaseUniqueValues> AUniqueValues);
  // Hands the field's own dictionary over; the field keeps using it.
  std::unique_ptr<TplxBaseUniqueValues> ReleaseOwnUniqueValues() {
    return std::move(FOwnUniqueValues);
  }
  // A new empty sub-field list (the old one is freed).
  void SetNewFields();
  TplxDataTypeProcessor* DataTypeProcessor() const;
  // The dictionary's group manager; fails when groups are off.
  TplxUVGroupHook* GroupManager() const;

  bool CalculateAfterAll() const { return FCalculateAfterAll; }
  void SetCalculateAfterAll(bool Value) { FCalculateAfterAll = Value; }
  // Feeds the field from a data-source column (nothing for none).
  void SetSourceField(TplxSourceFieldHook* Value);
  // The data-source column of a data-source loader, else none.
  TplxSourceFieldHook* SourceField() const;

  std::string GetCaptionValueAtIndex(std::int32_t i) const override;
  plat::Variant GetValueAsVariantAtIndex(std::int32_t i) const override;
  std::int32_t UVCount() const override;
  TplxCommonUV* UValue(std::int32_t i) const override;
  std::int32_t AppendedUVCount() const override;
  TplxCommonUV* AppendedUValue(std::int32_t i) const override;
  bool GetCanGroup() const override;
  void SetCanGroup(bool Value) override;
  TplxCommonDataTypeProcessor* GetDataTypeProcessor() const override { return DataTypeProcessor(); }

  void SaveToXMLItem(TplxXMLItem& AItem) const override;
  // A sub-field registers itself with its master's attributes manager.
  void LoadFromXMLItem(const TplxXMLItem& AItem) override;
  // Caption and order source, once the sub-fields exist.
  void LoadFromXMLItemStep2(const TplxXMLItem& AItem) override;

  // The dictionary block when saved, then the sub-fields in list order.
  void SaveUVsToStream(plat::Stream& AStream) override;
  void LoadUVsFromStream(plat::Stream& AStream) override;
  void AppendUVsFromStream(plat::Stream& AStream) override;

  void SetDataLoaderType(TplxDataLoaderType Value) override;
  // Plain and attribute fields also drop the dictionary's links to the data source.
  void DeleteLoader() override;

 protected:
  TplxCommonGroupManager* RawGroupManager() const override;
  std::int32_t RawGroupCount() const override;
  std::string RawGroupCaption(std::int32_t g) const override;
  std::int32_t RawGroupIndexOfUV(std::int32_t i) const override;
  std::int32_t RawCountInGroup(std::int32_t g) const override;
  std::int32_t RawUVIndexInGroup(std::int32_t g, std::int32_t n) const override;
  std::int32_t RawCountInNonGroups() const override;
  std::int32_t RawUVIndexInNonGroups(std::int32_t n) const override;
  // Runs the loader's CreateUVs (no loader: nothing).
  void CreateUVs();

  std::unique_ptr<TplxBaseUniqueValues> FOwnUniqueValues;
  TplxBaseUniqueValues* FUniqueValues = nullptr;  // the dictionary in use
  bool FCalculateAfterAll = false;
};

// A field fed from a data source or a cube stream.
class TplxUVField : public TplxCommonUVField {
 public:
  // Saved, fed from the source field.
  TplxUVField(TplxCubeHook* ACube, TplxSourceFieldHook* ASourceField);
  // Read from a cube stream.
  TplxUVField(TplxCubeHook* ACube, const TplxFieldProperties& AFieldProperties);

  // Same data type and name (exact); the field is then read from a stream.
  bool CheckField(const TplxFieldProperties& AFieldProperties);

 protected:
  // For attribute fields, which set their master first.
  explicit TplxUVField(TplxCubeHook* ACube) : TplxCommonUVField(ACube) {}
  void InitFromSourceField(TplxSourceFieldHook* ASourceField);
  void InitFromProperties(const TplxFieldProperties& AFieldProperties);
};

class TplxAttributeField : public TplxUVField, public TplxAttributeFieldHook {
 public:
  TplxAttributeField(TplxCommonUVField* AMasterField, TplxSourceFieldHook* ASourceField,
                     std::int32_t AAttributeIndex, TplxAttributeType AAttributeType);
  // Read from a cube stream.
  TplxAttributeField(TplxCommonUVField* AMasterField, const TplxFieldProperties& AFieldProperties,
                     TplxAttributeType AAttributeType);

  TplxAttributeType AttributeType() const { return FAttributeType; }
  // TplxAttributeFieldHook: what the attribute dictionary reads of its field.
  std::string CubeFieldDisplayLabel() const override { return FCubeFieldDisplayLabel; }
  bool FromMasterSource() const override { return FFromMasterSource; }
  bool LoadAllValues() const override { return FLoadAllValues; }
  bool CalculateAfterAll() const override { return FCalculateAfterAll; }
  // A reference attribute is always saved; the others take the value.
  void SetSaved(bool Value) override;
  void SetAttributeIndex(std::int32_t Value) { FAttributeIndex = Value; }
  // Points the field at a dictionary it does not own (see the top of the file).
  void SetUniqueValues(TplxBaseUniqueValues* AUniqueValues) { FUniqueValues = AUniqueValues; }
  bool CheckField(const TplxFieldProperties& AFieldProperties, TplxAttributeType AAttributeType);

  std::int32_t IndexFromMasterIndex(std::int32_t AMasterIndex) const override;
  void SaveToXMLItem(TplxXMLItem& AItem) const override;

 private:
  TplxAttributeType FAttributeType;
  bool FFromMasterSource = false;
  bool FLoadAllValues = false;
};

class TplxCalcField : public TplxCommonUVField {
 public:
  TplxCalcField(TplxCubeHook* ACube, const TplxCFieldProperties& ACFieldProperties);

  TplxCFieldType CFieldType() const { return FCFieldType; }
  const std::string& SystemText() const { return FSystemText; }
  // Same name, data type and kind; the field is then calculated again.
  bool CheckField(const TplxCFieldProperties& ACFieldProperties);

  // The value for the record's row; false (no buffer) when there is none.
  bool GetData(TplxRawValue& ABuffer, TplxSourceRecord& ASourceRecord);
  bool GetDataEvent(TplxRawValue& ABuffer, TplxSourceRecord& ASourceRecord);
  // Script and expression fields hold only Null.
  bool GetDataScript(TplxRawValue& ABuffer, TplxSourceRecord& ASourceRecord);
  bool GetDataExpression(TplxRawValue& ABuffer, TplxSourceRecord& ASourceRecord);

 private:
  using TGetData = bool (TplxCalcField::*)(TplxRawValue&, TplxSourceRecord&);
  void ChooseGetData();

  TplxCFieldType FCFieldType = plft_Simple;
  std::string FSystemText;
  TGetData FGetData = nullptr;
};

// A date or time part of its master's values, held in a part store.
class TplxCommonStdPathField : public TplxCommonField,
                               public TplxPathFieldLink,
                               public TplxPathPartField {
 public:
  ~TplxCommonStdPathField() override;

  TplxStandardPathUniqueValues* StdPathUniqueValues() const { return FStdPathUniqueValues.get(); }
  TplxCommonStdPathDTP* StdPathProcessor() const;
  // The part's group manager; fails when groups are off.
  TplxPathGroupManager* GroupManager() const;

  // TplxPathFieldLink and TplxPathPartField
  // Part captions use the cube's default formats, as every field does.
  const TplxFormat* DefaultDisplayFormat(TplxDataType ADataType) const override {
    return TplxCommonField::DefaultDisplayFormat(ADataType);
  }
  std::int32_t Index() const override { return FIndex; }
  bool Saved() const override { return FSaved; }
  TplxStandardPathUniqueValues& PathUniqueValues() override { return *FStdPathUniqueValues; }
  std::string CubeFieldName() const override { return FCubeFieldName; }
  std::string NullStr() const override { return FNullStr; }
  std::int32_t MasterCount() const override;
  std::int32_t MasterCapacity() const override;
  std::int32_t MasterAppendedCount() const override;
  TplxDateTimeConsts DateTimeConsts() const override;
  std::string FormatDatePath(std::uint16_t AValue, TplxDateType ADateType,
                             const TplxDateTimeConsts& AConsts) const override;
  std::string FormatTimePath(std::uint16_t AValue, TplxTimeType ATimeType) const override;

  std::int32_t IndexFromMasterIndex(std::int32_t AMasterIndex) const override;
  std::string GetCaptionValueAtIndex(std::int32_t i) const override;
  plat::Variant GetValueAsVariantAtIndex(std::int32_t i) const override;
  std::int32_t UVCount() const override;
  bool GetCanGroup() const override;
  void SetCanGroup(bool Value) override;
  // The part store's processor captions the parts: the field's format is its.
  TplxCommonDataTypeProcessor* GetDataTypeProcessor() const override { return StdPathProcessor(); }

  // The part store's block when saved; a part has no sub-fields.
  void SaveUVsToStream(plat::Stream& AStream) override;
  void LoadUVsFromStream(plat::Stream& AStream) override;
  void AppendUVsFromStream(plat::Stream& AStream) override;

 protected:
  TplxCommonStdPathField(TplxCommonUVField* AMasterField,
                         const TplxFieldProperties& AFieldProperties);

  TplxCommonGroupManager* RawGroupManager() const override;
  std::int32_t RawGroupCount() const override;
  std::string RawGroupCaption(std::int32_t g) const override;
  std::int32_t RawGroupIndexOfUV(std::int32_t i) const override;
  std::int32_t RawCountInGroup(std::int32_t g) const override;
  std::int32_t RawUVIndexInGroup(std::int32_t g, std::int32_t n) const override;
  std::int32_t RawCountInNonGroups() const override;
  std::int32_t RawUVIndexInNonGroups(std::int32_t n) const override;
  // Whether the properties name this part's master field and value type.
  bool SameSource(const TplxFieldProperties& AFieldProperties) const;

  std::unique_ptr<TplxStandardPathUniqueValues> FStdPathUniqueValues;
};

class TplxCommonDatePathField : public TplxCommonStdPathField {
 public:
  TplxCommonDatePathField(TplxCommonUVField* AMasterField,
                          const TplxFieldProperties& AFieldProperties, TplxDateType ADateType);

  TplxDateType DateType() const { return FDateType; }
  bool CheckField(const TplxFieldProperties& AFieldProperties, TplxDateType ADateType) const;
  TplxDatePathUniqueValues* DatePathUniqueValues() const;
  TplxCommonDatePathDTP* DatePathProcessor() const;

  void SaveToXMLItem(TplxXMLItem& AItem) const override;
  void LoadFromXMLItem(const TplxXMLItem& AItem) override;

  // The texts of the custom name kinds of the date-part formats.
  static std::string CustomMonthNames(std::int32_t AMonth);
  static std::string CustomQuarterNames(std::int32_t AQuarter);
  static std::string CustomWeekDayNames(std::int32_t AWeekDay);
  static std::string CustomWeekNumberNames(std::int32_t AWeekNumber, std::int32_t AYearDelta);

 private:
  TplxDateType FDateType;
};

class TplxCommonTimePathField : public TplxCommonStdPathField {
 public:
  TplxCommonTimePathField(TplxCommonUVField* AMasterField,
                          const TplxFieldProperties& AFieldProperties, TplxTimeType ATimeType);

  TplxTimeType TimeType() const { return FTimeType; }
  bool CheckField(const TplxFieldProperties& AFieldProperties, TplxTimeType ATimeType) const;
  TplxTimePathUniqueValues* TimePathUniqueValues() const;
  TplxCommonTimePathDTP* TimePathProcessor() const;

  void SaveToXMLItem(TplxXMLItem& AItem) const override;
  void LoadFromXMLItem(const TplxXMLItem& AItem) override;

 private:
  TplxTimeType FTimeType;
};

// The sub-fields of one value-holding field.
class TplxAttributeFields : public TplxFields {
 public:
  explicit TplxAttributeFields(TplxCommonUVField* AMasterField);

  TplxCommonUVField* MasterField() const { return FMasterField; }

  // Each appends a field of its class, numbers it and returns its position.
  std::int32_t AddAttributeField(TplxSourceFieldHook* ASourceField, std::int32_t AAttributeIndex,
                                 TplxAttributeType AAttributeType);
  std::int32_t AddAttributeStreamField(const TplxFieldProperties& AFieldProperties,
                                       TplxAttributeType AAttributeType);
  std::int32_t AddDatePathField(const TplxFieldProperties& AFieldProperties,
                                TplxDateType ADateType);
  std::int32_t AddTimePathField(const TplxFieldProperties& AFieldProperties,
                                TplxTimeType ATimeType);
  // Frees the field when it is in the list, then numbers the rest.
  void DeleteField(const TplxCommonField* AField);
  using TplxFields::DeleteField;

  // The field at AFieldIndex is of that class and accepts the properties.
  bool CheckAttributeStreamField(const TplxFieldProperties& AFieldProperties,
                                 TplxAttributeType AAttributeType, std::int32_t AFieldIndex);
  bool CheckDatePathField(const TplxFieldProperties& AFieldProperties, TplxDateType ADateType,
                          std::int32_t AFieldIndex);
  bool CheckTimePathField(const TplxFieldProperties& AFieldProperties, TplxTimeType ATimeType,
                          std::int32_t AFieldIndex);

 protected:
  std::unique_ptr<TplxFieldListItem> NewStreamField(const TplxFieldProperties& AProps) override;
  std::unique_ptr<TplxFieldListItem> NewCField(const TplxCFieldProperties& AProps) override;
  // "DateType", else "TimeType", else "AttributeType" (a reference attribute without it).
  std::int32_t AddFieldFromXMLItem(const TplxFieldProperties& AProps,
                                   const TplxXMLItem& AItem) override;
  bool CheckCField(const TplxCFieldProperties& AProps, std::int32_t AFieldIndex) override;
  bool CheckStreamField(const TplxFieldProperties& AProps, std::int32_t AFieldIndex) override;
  bool CheckFieldFromProps(const TplxFieldProperties& AProps, const TplxXMLItem& AItem,
                           std::int32_t AFieldIndex) override;

 private:
  TplxCommonUVField* FMasterField;
};

// The cube's own fields.
class TplxMasterFields : public TplxFields {
 public:
  explicit TplxMasterFields(TplxCubeHook* ACube) : TplxFields(ACube) {}

  // A new field fed from the source field; its position.
  std::int32_t AddDataSourceField(TplxSourceFieldHook* ASourceField);
  // Binds the field named like the source field to it again: its position,
  // or -1 when no field has the name or the data type differs.
  std::int32_t LinkDataSourceField(TplxSourceFieldHook* ASourceField);

  // The schema document "CubeFields" (field_schema.cpp).
  void SaveToXMLDoc(TplxXMLDocument& XMLDoc) const;
  void SaveFieldsToStream(plat::Stream& AStream) const;
  void LoadFromXMLDoc(const TplxXMLDocument& XMLDoc);
  void LoadFieldsFromStream(plat::Stream& AStream);
  bool CheckFromXMLDoc(const TplxXMLDocument& XMLDoc);
  bool CheckFieldsFromStream(plat::Stream& AStream);

  // Legacy field records.
  void LoadFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                         std::int32_t AMinorVersion);
  void LoadFieldFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                              std::int32_t AMinorVersion);

  // One node per master field, and below it, recursively, its sub-fields.
  std::unique_ptr<TplxTree> BuildTree() const;

 protected:
  std::unique_ptr<TplxFieldListItem> NewStreamField(const TplxFieldProperties& AProps) override;
  std::unique_ptr<TplxFieldListItem> NewCField(const TplxCFieldProperties& AProps) override;
  bool CheckCField(const TplxCFieldProperties& AProps, std::int32_t AFieldIndex) override;
  bool CheckStreamField(const TplxFieldProperties& AProps, std::int32_t AFieldIndex) override;
};

// The field at position i of a list of cube fields.
inline TplxCommonField* plxField(const TplxFields& AFields, std::int32_t i) {
  return static_cast<TplxCommonField*>(AFields.GetItem(i));
}
// The same when it is a field with a dictionary (not a part field); else nullptr.
inline TplxCommonUVField* plxUVField(const TplxFields& AFields, std::int32_t i) {
  return dynamic_cast<TplxCommonUVField*>(plxField(AFields, i));
}
// The dictionaries of the master fields that have one, in list order.
std::vector<TplxBaseUniqueValues*> plxMasterDictionaries(const TplxMasterFields& AFields);
