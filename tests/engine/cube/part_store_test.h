/*
 * Stands in for the field that a part store is linked to, answering from public members that a
 * test writes directly. Date and time parts become the enum's name, a colon and the number, so a
 * caption shows both which kind was asked for and which value. Default formats come from FFormats
 * when it is set, and the type last asked for is kept.
 */
#pragma once
// A part field for store tests: the master's count and capacity are set by the
// test, captions show the value with a kind tag.

#include <string>

#include "engine/cube/base/formats.h"
#include "engine/cube/fields/part_store.h"

class FakePathField : public TplxPathFieldLink {
 public:
  std::string CubeFieldName() const override { return FName; }
  std::string NullStr() const override { return "(null)"; }
  std::int32_t MasterCount() const override { return FMasterCount; }
  std::int32_t MasterCapacity() const override { return FMasterCapacity; }
  std::int32_t MasterAppendedCount() const override { return FAppendedCount; }
  TplxDateTimeConsts DateTimeConsts() const override { return FConsts; }
  std::string FormatDatePath(std::uint16_t AValue, TplxDateType ADateType,
                             const TplxDateTimeConsts&) const override {
    return std::string(EnumToName(ADateType)) + ":" + std::to_string(AValue);
  }
  std::string FormatTimePath(std::uint16_t AValue, TplxTimeType ATimeType) const override {
    return std::string(EnumToName(ATimeType)) + ":" + std::to_string(AValue);
  }

  const TplxFormat* DefaultDisplayFormat(TplxDataType ADataType) const override {
    // Noted before the lookup, so the type is known even when null is returned; the member is
    // mutable because this method is const.
    FAskedType = ADataType;
    return FFormats != nullptr ? FFormats->DefaultFormatByType(ADataType) : nullptr;
  }

  std::string FName = "#Year_D";
  // Borrowed: a test that sets it must keep the formats alive while the field is in use.
  const TplxDefaultFormat* FFormats = nullptr;  // none: the captions above
  mutable TplxDataType FAskedType = pldt_Error;
  std::int32_t FMasterCount = 0;
  std::int32_t FMasterCapacity = 0;
  std::int32_t FAppendedCount = 0;
  TplxDateTimeConsts FConsts{true, true};
};
