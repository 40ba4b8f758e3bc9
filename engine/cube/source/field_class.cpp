/*
 * Decides how a column is read by a chain of tests in which the first match wins: unloadable types
 * and blobs are refused, then the default class, a class of the same name and the listed library
 * classes get the raw buffer, and other descendants of the default class follow the caller's flag.
 */
#include "engine/cube/source/field_class.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/values/data_type.h"

bool plFieldClassCanGetData(std::string_view AClassName) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "TIBOFLOATFIELD",    "TIBOBCDFIELD",  "TIBOLARGEINTFIELD", "TFIBINTEGERFIELD",
      "TFIBSMALLINTFIELD", "TFIBTIMEFIELD", "TFIBDATETIMEFIELD", "TFIBDATEFIELD",
      "TIBBCDFIELD",       "TIBSTRINGFIELD"};
  return std::any_of(kNames.begin(), kNames.end(),
                     [&](std::string_view n) { return plSameTextAscii(n, AClassName); });
}

TplxFieldClassCategory plFieldClassCategory(plat::db::FieldType AType,
                                            const plat::db::FieldClass& AFieldClass,
                                            bool AUseGetDataInInheritedClasses) {
  const plat::db::FieldClass* def = plat::db::DefaultFieldClass(AType);
  // The null test comes first because the later tests dereference def. Blobs are refused here,
  // before a name match could accept them.
  if (def == nullptr || !plFieldTypeRealized(AType) ||
      AFieldClass.InheritsFrom(plat::db::BlobFieldClass()))
    return plfcc_Error;
  if (&AFieldClass == def) return plfcc_GetData;
  if (plSameTextAscii(def->Name, AFieldClass.Name)) return plfcc_GetData;
  if (plFieldClassCanGetData(AFieldClass.Name)) return plfcc_GetData;
  if (AFieldClass.InheritsFrom(*def))
    return AUseGetDataInInheritedClasses ? plfcc_GetData : plfcc_Value;
  return plfcc_Error;
}
