#pragma once
// A field that is not part of a cube, for a dictionary on its own: its
// properties are plain members, and its dictionary gets the same group and
// custom-caption managers as a cube field's, without parts or attributes.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/values/unique_values_hooks.h"

class TplxUVStandaloneField : public TplxUVOwnerField {
 public:
  explicit TplxUVStandaloneField(TplxDataType ADataType) : FDataType(ADataType) {}

  TplxDataType DataType() const override { return FDataType; }
  bool CaseSensitive() const override { return FCaseSensitive; }
  std::string NullStr() const override { return FNullStr; }
  void SetNullStr(const std::string& Value) override { FNullStr = Value; }
  std::int32_t Index() const override { return FIndex; }
  std::string CubeFieldName() const override { return FCubeFieldName; }
  bool Saved() const override { return FSaved; }
  bool CubeAppending() const override { return FAppending; }
  void AddSortTime(std::uint32_t AMilliseconds) override { FSortTime += AMilliseconds; }
  const TplxFormat* DefaultDisplayFormat(TplxDataType) const override { return nullptr; }
  // Integers, floats and dates by their width; other kinds read nothing (Null).
  plat::Variant ReadOldVariant(plat::Stream& AStream) override;
  std::unique_ptr<TplxUVGroupHook> NewGroupManager(TplxBaseUniqueValues& AUniqueValues) override;
  std::unique_ptr<TplxUVCaptionHook> NewCustomCaptionManager(
      TplxBaseUniqueValues& AUniqueValues) override;

  TplxDataType FDataType;
  bool FCaseSensitive = false;
  std::string FNullStr = "(null)";
  std::int32_t FIndex = 0;
  std::string FCubeFieldName;
  bool FSaved = true;
  bool FAppending = false;
  std::uint32_t FSortTime = 0;
};
