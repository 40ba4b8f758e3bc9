/*
 * Decides whether a data-set field is copied from its raw buffer, read as a variant or refused.
 * plFieldClassCategory first tests for refusal, then for a match by class object or name, then for
 * mere descent, and the first test that fits settles the answer. It relies on a walk up the parent
 * chain and on a list of names compared without regard to ASCII case.
 */
#include "engine/cube/field_class.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/cube/data_type.h"

namespace {

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

bool TplxFieldClass::InheritsFrom(const TplxFieldClass& AClass) const {
  // Classes are compared by address, so two objects with equal names count as different here.
  for (const TplxFieldClass* c = this; c != nullptr; c = c->Parent)
    if (c == &AClass) return true;
  return false;
}

bool plFieldClassCanGetData(std::string_view AClassName) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "TIBOFLOATFIELD",    "TIBOBCDFIELD",  "TIBOLARGEINTFIELD", "TFIBINTEGERFIELD",
      "TFIBSMALLINTFIELD", "TFIBTIMEFIELD", "TFIBDATETIMEFIELD", "TFIBDATEFIELD",
      "TIBBCDFIELD",       "TIBSTRINGFIELD"};
  return std::any_of(kNames.begin(), kNames.end(),
                     [&](std::string_view n) { return SameTextAscii(n, AClassName); });
}

TplxFieldClassCategory plFieldClassCategory(const TplxFieldClassQuery& AField,
                                            const TplxFieldClasses& APlatform,
                                            bool AUseGetDataInInheritedClasses) {
  const TplxFieldClass* def = APlatform.DefaultFieldClass(AField.DataType);
  if (def == nullptr || !plFieldTypeRealized(AField.DataType) ||
      AField.FieldClass.InheritsFrom(APlatform.BlobFieldClass()))
    return plfcc_Error;
  if (&AField.FieldClass == def) return plfcc_GetData;
  // An equal name is enough even when the class object is another one, which the address test
  // above would miss.
  if (SameTextAscii(def->Name, AField.FieldClass.Name)) return plfcc_GetData;
  if (plFieldClassCanGetData(AField.FieldClass.Name)) return plfcc_GetData;
  if (AField.FieldClass.InheritsFrom(*def))
    return AUseGetDataInInheritedClasses ? plfcc_GetData : plfcc_Value;
  return plfcc_Error;
}
