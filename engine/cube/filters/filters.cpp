/*
 * Keeps the state the filter kinds share: activity, name and the count of rejected rows, with
 * activity changes bracketed by the manager's StartChange and StopChange.
 */
#include "engine/cube/filters/filters.h"

#include "engine/cube/filters/filter_manager.h"

TplxFilter::TplxFilter(TplxFilterManager* AFilterManager, const std::string& AName,
                       const std::string& ACaption)
    : FFilterManager(AFilterManager), FCaption(ACaption), FName(AName) {}

bool TplxFilter::StartCalcFilter() {
  FFilterRecCount = 0;
  return FActive && GetHasFilteredValues();
}

void TplxFilter::SetActive(bool Value) {
  if (FActive == Value) return;
  FFilterManager->StartChange();
  FActive = Value;
  FFilterManager->StopChange({chf_Changed});
}

void TplxFilter::SetName(const std::string& Value) {
  if (Value == FName) return;
  const std::int32_t other = FFilterManager->GetFilterIndexByName(Value);
  // A match on this filter itself does not block the new name.
  if (other >= 0 && FFilterManager->GetFilter(other) != this) return;
  FName = Value;
}
