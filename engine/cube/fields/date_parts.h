#pragma once
// The date parts of one master field: year, month, day, day of week, quarter,
// week number and day of year, each a part field of its own.

#include <cstdint>
#include <string>

#include "engine/cube/fields/paths_manager.h"

class TplxDatePathsManager : public TplxStandardPathsManager {
 public:
  explicit TplxDatePathsManager(TplxPathsMaster* AUniqueValues);

  // Creates the part field and returns its field index; -1 when it exists.
  std::int32_t AddDatePath(TplxDateType ADatePath);
  void RemoveDatePath(TplxDateType ADatePath);
  // Adds the kinds in the set and removes the others.
  void SetDatePaths(TplxDateTypes ADatePaths);
  // A part field read from a field schema takes its slot when that is empty.
  void InternalAddDatePathSaved(TplxDateType ADateType, TplxPathPartField* ADatePathField);

  // Feeds master value AUValue at master position AUVIndex to the parts in the
  // set (all parts when it is empty): during the fill / after it.
  void AddUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex, TplxDateTypes ADateTypeSet,
                 bool AOnlyForNotSavedFields);
  void InsertUValue(const TplxCommonUV* AUValue, std::int32_t AUVIndex, TplxDateTypes ADateTypeSet,
                    bool AOnlyForNotSavedFields);

  bool UseDatePath(TplxDateType AKind) const { return FPathFields[AKind] != nullptr; }
  TplxPathPartField* DatePathField(TplxDateType AKind) const { return FPathFields[AKind]; }
  std::string GetCaptionAtIndex(TplxDateType AKind, std::int32_t i) const {
    return Processor(AKind)->GetCaption(Processor(AKind)->GetValueAtIndex(i));
  }
  std::string GetCaptionAtValue(TplxDateType AKind, std::int32_t v) const {
    return Processor(AKind)->GetCaption(v);
  }

  // The part values of one master value, indexed by kind (week: its code).
  void DecodeUValue(const TplxCommonUV* AUValue, std::span<std::int32_t> AValues) const override;

 protected:
  std::string_view GroupsItemName() const override { return "DatePaths"; }
  std::string_view KindPropName() const override { return "DateType"; }
  std::int32_t KindFromName(std::string_view AName) const override;
  TplxPathPartField* NewPathField(std::int32_t AKind) override;
};
