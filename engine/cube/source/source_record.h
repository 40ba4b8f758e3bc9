#pragma once
// A view of one row of a cube by master field, for calculations that read the
// other fields of the row (calculated fields, fields filled after all others).
// The cube points it at a row with SetRecNo.

#include <cstdint>
#include <string_view>

#include "platform/rtl/variant.h"

class TplxCubeHook;

class TplxSourceRecord {
 public:
  TplxSourceRecord(TplxCubeHook* ACube, std::int32_t AFieldCount)
      : FCube(ACube), FFieldCount(AFieldCount) {}

  // Position of the master field of that name (case ignored); -1 when none.
  std::int32_t IndexOf(std::string_view AName) const;
  plat::Variant Value(std::string_view AName) const { return ValueAt(IndexOf(AName)); }
  // The value of column i in the row; Null outside the row's columns, for a
  // row that does not exist and for a cell that holds no value yet.
  plat::Variant ValueAt(std::int32_t i) const;

  std::int32_t FieldCount() const { return FFieldCount; }
  std::int32_t RecNo() const { return FRecNo; }
  void SetRecNo(std::int32_t Value) { FRecNo = Value; }
  TplxCubeHook* Cube() const { return FCube; }

 private:
  TplxCubeHook* FCube;
  std::int32_t FRecNo = 0;
  std::int32_t FFieldCount;
};
