// The cube as its filter managers see it: fields by handle, their values and
// the value index of each row's cell.

#include <string>

#include "engine/cube/cube.h"
#include "engine/cube/values/data_type_processor.h"
#include "engine/cube/values/unique_values.h"

// Without a source holder the cube has zero rows, so a caller that loops up to this count makes no
// row lookups. UniqueValueIndex relies on that, because it uses the holder directly.
std::int32_t TplxCube::CubeRecordsCount() const {
  return FSourceHolder ? FSourceHolder->RecordsCount() : 0;
}

// Valid handles run from 0 to Count() - 1. With 4 fields, 3 gives the last one, and 4 or -1 gives
// null.
TplxCubeField* TplxCube::CubeField(std::int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= FFields->Count()) return nullptr;
  return plxCubeFieldOf(plxField(*FFields, AIndex));
}

// A null handle and a field without a sub-field list both count as zero. SubField finds its list
// the same way, so count and lookup agree.
std::int32_t TplxCube::SubFieldCount(const TplxCubeField* AField) const {
  const TplxFields* list = AField ? plxCommonFieldOf(AField)->SubFieldList() : nullptr;
  return list ? list->Count() : 0;
}

TplxCubeField* TplxCube::SubField(const TplxCubeField* AField, std::int32_t AIndex) const {
  const TplxFields* list = AField ? plxCommonFieldOf(AField)->SubFieldList() : nullptr;
  if (!list || AIndex < 0 || AIndex >= list->Count()) return nullptr;
  return plxCubeFieldOf(plxField(*list, AIndex));
}

std::string TplxCube::FieldName(const TplxCubeField* AField) const {
  return plxCommonFieldOf(AField)->CubeFieldName();
}

// A field that is neither a date part nor a time part counts as a plain value field, so a new kind
// of part needs its own test here.
TplxFilterFieldKind TplxCube::FieldKind(const TplxCubeField* AField) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (dynamic_cast<const TplxCommonDatePathField*>(f)) return ffk_DatePathField;
  if (dynamic_cast<const TplxCommonTimePathField*>(f)) return ffk_TimePathField;
  return ffk_UVField;
}

TplxVarType TplxCube::FieldVarType(const TplxCubeField* AField) const {
  return plxCommonFieldOf(AField)->plxVarType();
}

std::int32_t TplxCube::FieldUVCount(const TplxCubeField* AField) const {
  return plxCommonFieldOf(AField)->UVCount();
}

namespace {

// Null means the caller must take the dictionary route. That covers ordinary fields and also a
// part field whose processor is null.
const TplxCommonStdPathDTP* PartProcessor(const TplxCommonField* AField) {
  auto* part = dynamic_cast<const TplxCommonStdPathField*>(AField);
  return part ? part->StdPathProcessor() : nullptr;
}

}  // namespace

// The result is a position, not the value: if a part's processor holds 7 at position 2, the value
// 7 gives 2. For a part, an empty or Null variant is first turned into the processor's own null
// value and then looked up like the others. A part value that is not found gives -1, as does a
// field without a dictionary.
std::int32_t TplxCube::FieldUVIndex(const TplxCubeField* AField,
                                    const plat::Variant& AValue) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (const TplxCommonStdPathDTP* p = PartProcessor(f)) {
    const std::int32_t v = AValue.IsEmptyOrNull() ? p->NullValue() : AValue.AsInteger();
    std::int32_t i = -1;
    return p->FindIndexAtValue(v, i) ? i : -1;
  }
  auto* uv = dynamic_cast<const TplxCommonUVField*>(f);
  return uv && uv->UniqueValues() ? uv->UniqueValues()->GetUVIndex(AValue) : -1;
}

// AIndex must come from the same field, since a part's positions belong to its processor and other
// positions to the field itself. No null test is made here; FieldUVIsNull answers that.
plat::Variant TplxCube::FieldUValue(const TplxCubeField* AField, std::int32_t AIndex) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (const TplxCommonStdPathDTP* p = PartProcessor(f))
    return plat::Variant(p->GetValueAtIndex(AIndex));
  return f->ValueAsVariantAtIndex(AIndex);
}

// A field with neither a processor nor a dictionary answers false.
bool TplxCube::FieldUVIsNull(const TplxCubeField* AField, std::int32_t AIndex) const {
  const TplxCommonField* f = plxCommonFieldOf(AField);
  if (const TplxCommonStdPathDTP* p = PartProcessor(f)) return p->GetIsNullAtIndex(AIndex);
  auto* uv = dynamic_cast<const TplxCommonUVField*>(f);
  return uv && uv->UniqueValues() && uv->UniqueValues()->IsNull(AIndex);
}

// Needs a source holder and a valid field handle; neither is tested here, nor is the row range.
std::int32_t TplxCube::UniqueValueIndex(std::int32_t ARow, const TplxCubeField* AField) const {
  return FSourceHolder->GetUniqueValueIndex(ARow, *plxCommonFieldOf(AField));
}
