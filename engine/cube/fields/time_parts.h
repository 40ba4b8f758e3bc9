#pragma once
// The time parts of one master field: hour, minute, second and millisecond,
// each a part field of its own.

#include <cstdint>
#include <string>

#include "engine/cube/fields/paths_manager.h"

class TplxTimePathsManager : public TplxStandardPathsManager {
 public:
  explicit TplxTimePathsManager(TplxPathsMaster* AUniqueValues);

  // Creates the part field and returns its field index; -1 when it exists.
  std::int32_t AddTimePath(TplxTimeType ATimePath);
  void RemoveTimePath(TplxTimeType ATimePath);
  // Adds the kinds in the set and removes the others.
  void SetTimePaths(TplxTimeTypes ATimePaths);
  // A part field read from a field schema takes its slot when that is empty.
  void InternalAddTimePathSaved(TplxTimeType ATimeType, TplxPathPartField* ATimePathField);

  void AddUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex, TplxTimeTypes ATimeTypeSet,
                 bool AOnlyForNotSavedFields);
  void InsertUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex, TplxTimeTypes ATimeTypeSet,
                    bool AOnlyForNotSavedFields);

  bool UseTimePath(TplxTimeType AKind) const { return FPathFields[AKind] != nullptr; }
  TplxPathPartField* TimePathField(TplxTimeType AKind) const { return FPathFields[AKind]; }
  std::string GetCaptionAtIndex(TplxTimeType AKind, std::int32_t i) const {
    return Processor(AKind)->GetCaption(Processor(AKind)->GetValueAtIndex(i));
  }
  std::string GetCaptionAtValue(TplxTimeType AKind, std::int32_t v) const {
    return Processor(AKind)->GetCaption(v);
  }

  // The part values of one master value, indexed by kind; Null gives -1.
  void DecodeUValue(const TplxCommonUV* AUValue, std::span<std::int32_t> AValues) const override;

 protected:
  std::string_view GroupsItemName() const override { return "TimePaths"; }
  std::string_view KindPropName() const override { return "TimeType"; }
  std::int32_t KindFromName(std::string_view AName) const override;
  TplxPathPartField* NewPathField(std::int32_t AKind) override;
};
