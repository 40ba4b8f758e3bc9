#pragma once
// What the cube puts between its fields and the world while it loads: the
// data-source column as a field sees it, the data-source loader that makes a
// field's dictionary with its date and time parts, and the split manager that
// lets a field's parts live in the field's own sub-field list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/fields/attributes.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/fields/data_loader.h"
#include "engine/cube/fields/field_hooks.h"
#include "engine/cube/fields/split_manager.h"

class TplxCube;
class TplxSourceField;
class TplxDataField;
class TplxDataSet;
class TplxReferenceDataField;

// An engine data set walked for reference attributes.
class TplxCubeAttributeDataSet : public TplxAttributeDataSet {
 public:
  explicit TplxCubeAttributeDataSet(TplxDataSet* ADataSet) : FDataSet(ADataSet) {}
  void First() override;
  void Next() override;
  bool Eof() override;
  // Columns of one engine data set share its walk.
  const void* Identity() const override { return FDataSet; }

 private:
  TplxDataSet* FDataSet;
};

// A column of a reference data set, read through its data field.
class TplxCubeAttributeDataField : public TplxAttributeDataField {
 public:
  explicit TplxCubeAttributeDataField(TplxReferenceDataField& AField);
  bool GetData(TplxRawValue& ABuffer) override;
  bool Convert() const override;
  TplxDataType DataFieldType() const override;
  TplxAttributeDataSet* DataSet() const override { return FDataSet.get(); }

 private:
  TplxReferenceDataField& FField;
  std::unique_ptr<TplxCubeAttributeDataSet> FDataSet;
};

// A data-source column as a cube field reads it. The cube keeps these for the
// duration of one load or append; each holds the links of its attribute
// source fields.
class TplxCubeSourceField : public TplxSourceFieldHook {
 public:
  explicit TplxCubeSourceField(TplxSourceField* ASourceField);
  ~TplxCubeSourceField() override;

  TplxSourceField* SourceField() const { return FSourceField; }
  TplxDataField* DataField() const;
  // The attribute source fields of the split property, in order.
  const std::vector<std::unique_ptr<TplxCubeSourceField>>& Attributes() const {
    return FAttributes;
  }
  // A reference attribute's value column and key column; none otherwise.
  TplxAttributeDataField* ValueColumn() const { return FValueColumn.get(); }
  TplxAttributeDataField* KeyColumn() const { return FKeyColumn.get(); }

  TplxDataType CubeFieldType() const override;
  std::string CubeFieldName() const override;
  std::string DisplayLabel() const override;
  TplxCaseSensitive CaseSensitive() const override;
  std::string NullStr() const override;
  bool HasCustomProperties() const override;
  bool CalculateAfterAll() const override;
  bool Saved() const override;
  bool IsReferenceDataField() const override;
  bool LoadAllValues() const override;
  const void* DataSet() const override;

 private:
  TplxSourceField* FSourceField;
  std::vector<std::unique_ptr<TplxCubeSourceField>> FAttributes;
  std::unique_ptr<TplxCubeAttributeDataField> FValueColumn;
  std::unique_ptr<TplxCubeAttributeDataField> FKeyColumn;
};

// Makes the dictionary of a field fed from the data source: custom captions
// as the source field says, its date and time parts switched on and taken
// from the source field's split settings, its attributes, and its caption and
// order sources.
class TplxCubeDSDataLoader : public TplxDSDataLoader {
 public:
  using TplxDSDataLoader::TplxDSDataLoader;

  void CreateUVs() override;
  // An attribute field gets an attribute dictionary over its master's.
  std::unique_ptr<TplxBaseUniqueValues> CreateUniqueValues() override;
  // Reads the current row's value of the column into the dictionary.
  void AddValue(TplxCommonUV*& ACell, TplxSourceRecord& ASourceRecord) override;
  // Binds the existing attribute fields to the source field's attribute
  // source fields of the same name and type again.
  void LinkAttributes() override;

  TplxCubeSourceField* CubeSourceField() const;
};

// The split manager of a cube field's dictionary. Date and time parts and
// attributes become fields of the field's sub-field list; the attributes
// manager owns the attribute fields' dictionaries.
class TplxCubeSplitLink : public TplxSplitLink, public TplxPathsMaster, public TplxAttributesLink {
 public:
  TplxCubeSplitLink(TplxCube* ACube, TplxCommonUVField* AField, TplxBaseUniqueValues* AUV)
      : FCube(ACube), FField(AField), FUV(AUV) {}

  // TplxSplitLink
  TplxPathsMaster* PathsMaster(TplxBaseUniqueValues& AUniqueValues) override;
  std::unique_ptr<TplxAttributesManager> NewAttributesManager(
      TplxBaseUniqueValues& AUniqueValues) override;

  // TplxAttributesLink
  std::string MasterDisplayLabel() const override;
  std::string SourceFieldName(TplxSourceFieldHook& ASourceField) const override;
  std::unique_ptr<TplxAttributeUniqueValues> NewAttributeField(
      TplxSourceFieldHook& ASourceField, TplxBaseUniqueValues& AMaster,
      std::int32_t AAttributeIndex) override;
  std::unique_ptr<TplxAttributeUniqueValues> NewAttributeFieldInRunTime(
      const TplxFieldProperties& AFieldProperties, TplxAttributeType AAttributeType,
      TplxBaseUniqueValues& AMaster, std::int32_t AAttributeIndex) override;
  void SetAttributeIndex(TplxAttributeUniqueValues& AUniqueValues,
                         std::int32_t AAttributeIndex) override;
  void DeleteAttributeField(TplxAttributeUniqueValues& AUniqueValues) override;
  bool GetCustomAttributeValue(const std::string& AMasterFieldName,
                               const std::string& AAttributeName, const plat::Variant& AMasterValue,
                               plat::Variant& AValue) override;
  void StartChange() override;
  void StopChange(TplxSplitChange AChange, std::int32_t AFieldIndex) override;
  void StartProgress(TplxProgressType AType) override;
  void Progress(std::int32_t ARow) override;
  void StopProgress() override;
  void AddRowMoveTime(std::uint32_t AMilliseconds) override;
  void AddFieldReadTime(std::uint32_t AMilliseconds) override;

  // TplxPathsMaster
  TplxDataType DataType() const override;
  const TplxCommonUV* NullValue() const override;
  std::string NullCaption() const override;
  TplxDateTimeConsts DateTimeConsts() const override;
  std::string CubeFieldName() const override;
  std::string CubeFieldDisplayLabel() const override;
  bool CaseSensitive() const override;
  std::string EngineText(std::string_view AName) const override;
  TplxPathPartField* AddDatePathField(const TplxFieldProperties& AProperties,
                                      TplxDateType ADateType) override;
  TplxPathPartField* AddTimePathField(const TplxFieldProperties& AProperties,
                                      TplxTimeType ATimeType) override;
  void DeletePathField(TplxPathPartField* AField) override;

 private:
  // The dictionary of the attribute field at that position of the sub-field
  // list, handed to the manager (the field keeps using it). A field without
  // a dictionary is deleted again and none is given.
  std::unique_ptr<TplxAttributeUniqueValues> TakeAttributeDictionary(std::int32_t AFieldIndex);

  TplxCube* FCube;
  TplxCommonUVField* FField;
  TplxBaseUniqueValues* FUV;
};

// The attributes manager of a cube field's dictionary (none for fields of no cube).
TplxAttributesManagerImpl* plxAttributesManagerOf(const TplxCommonUVField* AField);

// The link lives in front of the manager, which reads it while it is built.
struct TplxCubeSplitLinkHolder {
  TplxCubeSplitLink FCubeLink;
};

class TplxCubeSplitManager : private TplxCubeSplitLinkHolder, public TplxSplitManager {
 public:
  TplxCubeSplitManager(TplxCube* ACube, TplxCommonUVField* AField,
                       TplxBaseUniqueValues& AUniqueValues)
      : TplxCubeSplitLinkHolder{TplxCubeSplitLink(ACube, AField, &AUniqueValues)},
        TplxSplitManager(AUniqueValues, &FCubeLink) {}
};
