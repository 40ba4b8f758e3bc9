#pragma once
// What the row store (source/source_holder.h) reads of a cube field: its
// place in the chain of masters, its position for a master's position, and
// the dictionary a master field's cells point into. Every cube field
// (fields/cube_fields.h) is one; the row store knows no more of fields.

#include <cstdint>
#include <string>

#include "platform/rtl/variant.h"

struct TplxCommonUV;

class TplxRowStoreField {
 public:
  virtual ~TplxRowStoreField() = default;
  // 0 for master fields, the master's level + 1 for parts and attributes.
  virtual std::int32_t Level() const = 0;
  // Position in its own field list; for a master field its cell in a row.
  virtual std::int32_t Index() const = 0;
  // Entry k (0 .. Level - 1) of the chain of masters: 0 is the master field,
  // the last the direct master.
  virtual const TplxRowStoreField* MasterFieldsMap(std::int32_t k) const = 0;
  // The field's position for position AMasterIndex of its direct master: an
  // attribute through its master's attribute map, a part through its store.
  virtual std::int32_t IndexFromMasterIndex(std::int32_t AMasterIndex) const = 0;
  virtual std::string GetCaptionValueAtIndex(std::int32_t AIndex) const = 0;
  virtual plat::Variant GetValueAsVariantAtIndex(std::int32_t AIndex) const = 0;

  // Used by the row section of the cube file (master fields only).
  virtual bool Saved() const = 0;
  virtual std::int32_t UVCount() const = 0;
  virtual TplxCommonUV* UValue(std::int32_t AIndex) const = 0;
  // After an append from a cube stream: what value i of the appended
  // dictionary block became.
  virtual std::int32_t AppendedUVCount() const = 0;
  virtual TplxCommonUV* AppendedUValue(std::int32_t AIndex) const = 0;
};
