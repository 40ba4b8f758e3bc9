#pragma once
// What the cube puts between its fields and the world while it loads: the
// data-source column as a field sees it, the data-source loader that makes a
// field's dictionary with its date and time parts, and the split manager that
// lets a field's parts live in the field's own sub-field list.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/cube_fields.h"
#include "engine/cube/data_loader.h"
#include "engine/cube/field_hooks.h"
#include "engine/cube/split_manager.h"

class TplxCube;
class TplxSourceField;
class TplxDataField;

// A data-source column as a cube field reads it. The cube keeps these for the
// duration of one load or append.
class TplxCubeSourceField : public TplxSourceFieldHook {
 public:
  explicit TplxCubeSourceField(TplxSourceField* ASourceField) : FSourceField(ASourceField) {}

  TplxSourceField* SourceField() const { return FSourceField; }
  TplxDataField* DataField() const;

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
};

// Makes the dictionary of a field fed from the data source: custom captions
// as the source field says, its date and time parts switched on and taken
// from the source field's split settings, and its caption and order sources.
class TplxCubeDSDataLoader : public TplxDSDataLoader {
 public:
  using TplxDSDataLoader::TplxDSDataLoader;

  void CreateUVs() override;
  std::unique_ptr<TplxBaseUniqueValues> CreateUniqueValues() override;
  // Reads the current row's value of the column into the dictionary.
  void AddValue(TplxCommonUV*& ACell, TplxSourceRecord& ASourceRecord) override;

  TplxCubeSourceField* CubeSourceField() const;
};

// The split manager of a cube field's dictionary. Date and time parts become
// fields of the field's sub-field list.
class TplxCubeSplitLink : public TplxSplitLink, public TplxPathsMaster {
 public:
  TplxCubeSplitLink(TplxCube* ACube, TplxCommonUVField* AField, TplxBaseUniqueValues* AUV)
      : FCube(ACube), FField(AField), FUV(AUV) {}

  // TplxSplitLink
  TplxPathsMaster* PathsMaster(TplxBaseUniqueValues& AUniqueValues) override;
  std::unique_ptr<TplxAttributesManager> NewAttributesManager(TplxBaseUniqueValues&) override {
    return nullptr;
  }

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
  TplxCube* FCube;
  TplxCommonUVField* FField;
  TplxBaseUniqueValues* FUV;
};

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
