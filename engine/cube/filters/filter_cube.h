#pragma once
// What a filter manager needs of the cube it filters. The cube component
// implements this next to TplxComponent; fields are the cube's own field
// objects, handed around as opaque pointers and described by the cube.

#include <cstdint>
#include <string>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/types.h"
#include "platform/rtl/variant.h"

class TplxComponent;
class TplxCubeField;

// How a field's values are kept, as the filters document names it.
PLX_ENUM(TplxFilterFieldKind, std::uint8_t, ffk_UVField, ffk_DatePathField, ffk_TimePathField);

// The "type" text of a field in the filters document.
inline std::string_view plxFilterFieldKindName(TplxFilterFieldKind AKind) {
  switch (AKind) {
    case ffk_DatePathField:
      return "datepathfield";
    case ffk_TimePathField:
      return "timepathfield";
    default:
      return "uvfield";
  }
}

class TplxFilterCube {
 public:
  virtual ~TplxFilterCube() = default;

  // The cube as a component: the sender of its alerts, the owner of its
  // listener list and of its common script.
  virtual TplxComponent* CubeComponent() = 0;
  // State plst_Active.
  virtual bool CubeActive() const = 0;
  // Rows in the row store.
  virtual std::int32_t CubeRecordsCount() const = 0;
  // The master fields, in order.
  virtual std::int32_t CubeFieldCount() const = 0;
  virtual TplxCubeField* CubeField(std::int32_t AIndex) const = 0;

  // A field's own list of date parts, time parts and attributes, in order;
  // none outside the list.
  virtual std::int32_t SubFieldCount(const TplxCubeField* AField) const = 0;
  virtual TplxCubeField* SubField(const TplxCubeField* AField, std::int32_t AIndex) const = 0;
  // CubeFieldName.
  virtual std::string FieldName(const TplxCubeField* AField) const = 0;
  // Own dictionary (attribute fields included), date part or time part.
  virtual TplxFilterFieldKind FieldKind(const TplxCubeField* AField) const = 0;
  virtual TplxVarType FieldVarType(const TplxCubeField* AField) const = 0;

  // The field's dictionary (or part store): entry count, the position of a
  // value (-1 when absent), the value of an entry (an integer for a part),
  // and whether an entry is the null entry.
  virtual std::int32_t FieldUVCount(const TplxCubeField* AField) const = 0;
  virtual std::int32_t FieldUVIndex(const TplxCubeField* AField,
                                    const plat::Variant& AValue) const = 0;
  virtual plat::Variant FieldUValue(const TplxCubeField* AField, std::int32_t AIndex) const = 0;
  virtual bool FieldUVIsNull(const TplxCubeField* AField, std::int32_t AIndex) const = 0;

  // The row store's GetUniqueValueIndex: the dictionary position of a row's
  // value in any field, base or derived.
  virtual std::int32_t UniqueValueIndex(std::int32_t ARow, const TplxCubeField* AField) const = 0;
};
