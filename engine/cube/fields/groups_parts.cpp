/*
 * Lets groups work on date and time parts, whose members are small integers held by a part
 * processor. The manager keeps no member list of its own: indexes, values and captions are asked
 * of FProcessor, which must therefore outlive it. While a saved block is being appended,
 * FAppendedValues translates that block's indexes into values. plNewPathGroupManager picks the
 * manager class from the processor's type.
 */
#include <climits>

#include "engine/cube/fields/groups.h"
#include "engine/cube/values/unique_values.h"

// ---------------------------------------------------------------------------
// Part managers

TplxPartGroupManager::TplxPartGroupManager(TplxGroupChangeBracket* ABracket,
                                           TplxCommonStdPathDTP& AProcessor)
    : TplxCommonGroupManager(ABracket), FProcessor(AProcessor) {
  // Runs once FProcessor is bound, since the member queries below read it.
  InitOtherGroup();
}

std::int32_t TplxPartGroupManager::UVSCount() const {
  return FProcessor.CountUV();
}
std::int32_t TplxPartGroupManager::UVSCapacity() const {
  return FProcessor.CountUV();
}

TplxGroupMember TplxPartGroupManager::MemberAtIndex(std::int32_t AUVIndex) const {
  return FProcessor.GetValueAtIndex(AUVIndex);
}

std::int32_t TplxPartGroupManager::GetIndexFromUV(TplxGroupMember AUValue) const {
  return FProcessor.GetIndexAtValue(static_cast<std::int32_t>(AUValue));
}

std::string TplxPartGroupManager::MemberCaption(TplxGroupMember AUValue) const {
  return FProcessor.GetCaption(static_cast<std::int32_t>(AUValue));
}

plat::Variant TplxPartGroupManager::MemberAsVariant(TplxGroupMember AUValue) const {
  return FProcessor.AsVariant(static_cast<std::int32_t>(AUValue));
}

bool TplxPartGroupManager::FindMember(const plat::Variant& AValue, TplxGroupMember& AUValue) {
  // An empty or null variant looks for the Null value, so it is found only if some part is Null.
  std::int32_t v = FProcessor.NullValue();
  if (!AValue.IsEmptyOrNull()) {
    std::int64_t i = 0;
    try {
      i = AValue.AsInt64();
    } catch (const plat::Error&) {
      return false;  // not a part value
    }
    // Checked before narrowing: 4294967301 would otherwise become 5 and match a wrong member.
    if (i < INT32_MIN || i > INT32_MAX) return false;
    v = static_cast<std::int32_t>(i);
  }
  std::int32_t at = 0;
  if (!FProcessor.FindIndexAtValue(v, at)) return false;
  AUValue = v;
  return true;
}

// AIndex counts in the appended block's distinct values, not in the current list. The value found
// there must also be in the current list, or the result is false.
bool TplxPartGroupManager::AppendedMember(std::int32_t AIndex, TplxGroupMember& AUValue) const {
  // The cast turns a negative index into a huge one, so one comparison rejects both ends.
  if (static_cast<std::size_t>(AIndex) >= FAppendedValues.size()) return false;
  const std::int32_t v = FAppendedValues[static_cast<std::size_t>(AIndex)];
  std::int32_t at = 0;
  if (!FProcessor.FindIndexAtValue(v, at)) return false;
  AUValue = v;
  return true;
}

std::int32_t TplxPartGroupManager::AppendedCount() const {
  return static_cast<std::int32_t>(FAppendedValues.size());
}

std::int32_t TplxPartGroupManager::UVIndexOfVariant(const plat::Variant& AValue) {
  // GetUVIndex already answers -1 for a failed conversion; other platform errors get the same
  // answer here.
  try {
    return FProcessor.GetUVIndex(AValue);
  } catch (const plat::Error&) {
    return -1;
  }
}

namespace {

TplxGroupChangeBracket* BracketOfMaster(TplxBaseUniqueValues* AUniqueValues) {
  return AUniqueValues ? plGroupChangeBracketOf(AUniqueValues->plField()) : nullptr;
}

}  // namespace

TplxDatePathGroupManager::TplxDatePathGroupManager(TplxBaseUniqueValues* AUniqueValues,
                                                   TplxCommonDatePathDTP& AProcessor)
    : TplxDatePathGroupManager(BracketOfMaster(AUniqueValues), AProcessor) {}

TplxDatePathGroupManager::TplxDatePathGroupManager(TplxGroupChangeBracket* ABracket,
                                                   TplxCommonDatePathDTP& AProcessor)
    : TplxPartGroupManager(ABracket, AProcessor), FDatePath(AProcessor.DateType()) {}

TplxTimePathGroupManager::TplxTimePathGroupManager(TplxBaseUniqueValues* AUniqueValues,
                                                   TplxCommonTimePathDTP& AProcessor)
    : TplxTimePathGroupManager(BracketOfMaster(AUniqueValues), AProcessor) {}

TplxTimePathGroupManager::TplxTimePathGroupManager(TplxGroupChangeBracket* ABracket,
                                                   TplxCommonTimePathDTP& AProcessor)
    : TplxPartGroupManager(ABracket, AProcessor), FTimePath(AProcessor.TimeType()) {}

std::unique_ptr<TplxPathGroupManager> plNewPathGroupManager(TplxStandardPathUniqueValues& AStore) {
  // Null when the part field is not itself a change bracket; the manager is then built without
  // one.
  TplxGroupChangeBracket* bracket = dynamic_cast<TplxGroupChangeBracket*>(AStore.plField());
  TplxCommonStdPathDTP* processor = AStore.DataTypeProcessor();
  if (auto* date = dynamic_cast<TplxCommonDatePathDTP*>(processor))
    return std::make_unique<TplxDatePathGroupManager>(bracket, *date);
  if (auto* time = dynamic_cast<TplxCommonTimePathDTP*>(processor))
    return std::make_unique<TplxTimePathGroupManager>(bracket, *time);
  // A processor that is neither a date nor a time one gets the plain manager, which has no part
  // type.
  return std::make_unique<TplxPartGroupManager>(bracket, *processor);
}
