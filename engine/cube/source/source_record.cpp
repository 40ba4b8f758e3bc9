/*
 * Reads one row's cell by field position or name and has that field's value dictionary turn the
 * stored node into a variant, answering Null when any link is missing.
 */
#include "engine/cube/source/source_record.h"

#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/source/source_holder.h"

std::int32_t TplxSourceRecord::IndexOf(std::string_view AName) const {
  const TplxMasterFields* fields = FCube ? FCube->Fields() : nullptr;
  return fields ? fields->FieldIndex(AName) : -1;
}

plat::Variant TplxSourceRecord::ValueAt(std::int32_t i) const {
  if (!FCube || i < 0 || i >= FFieldCount) return plat::Variant::Null();
  const TplxMasterFields* fields = FCube->Fields();
  const TplxSourceHolder* rows = FCube->SourceHolder();
  // FFieldCount is fixed at construction, so i is tested again against the fields and cells that
  // exist now.
  if (!fields || !rows || i >= fields->Count() || i >= rows->BaseFieldsCount())
    return plat::Variant::Null();
  if (FRecNo < 0 || FRecNo >= rows->RecordsCount()) return plat::Variant::Null();
  const TplxCommonUV* cell = rows->GetSourceRec(FRecNo)[i];
  const auto* field = dynamic_cast<const TplxCommonUVField*>(fields->GetItem(i));
  if (!cell || !field || !field->UniqueValues()) return plat::Variant::Null();
  return field->UniqueValues()->ValueAsVariant(cell);
}
