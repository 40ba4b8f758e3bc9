// The date/time parts and attributes of a dictionary's values: the maps
// its splits keep, loaded and appended with the values.

#include <algorithm>
#include <utility>

#include "engine/cube/base/errors.h"
#include "engine/cube/values/unique_values.h"

bool TplxBaseUniqueValues::UsesSplits() const {
  return FSplitManager->UseDateSplit() || FSplitManager->UseTimeSplit() ||
         FSplitManager->AttributesCount() > 0;
}

void TplxBaseUniqueValues::CheckNotLoading() const {
  if (FLoading) RaiseplError(explNotSupportedDuringLoading);
}

// Collects the reference attributes not fed by the field's own data set, one entry per data set in
// order of first appearance, so attributes sharing a set are loaded in one call. If attributes 0
// and 2 read set A and 1 reads B, the result is A with 0, 2 and B with 1.
std::vector<std::pair<const void*, std::vector<std::int32_t>>>
TplxBaseUniqueValues::ReferenceGroups() const {
  std::vector<std::pair<const void*, std::vector<std::int32_t>>> groups;
  const std::int32_t n = FSplitManager->AttributesCount();
  for (std::int32_t a = 0; a < n; ++a) {
    if (FSplitManager->AttributeType(a) != plxsft_Reference ||
        FSplitManager->AttributeFromMasterSource(a))
      continue;
    const void* dataSet = FSplitManager->AttributeDataSet(a);
    auto it = std::find_if(groups.begin(), groups.end(),
                           [dataSet](const auto& g) { return g.first == dataSet; });
    if (it == groups.end()) {
      groups.push_back({dataSet, {}});
      // push_back can move the vector's storage, so the iterator is taken anew.
      it = groups.end() - 1;
    }
    it->second.push_back(a);
  }
  return groups;
}

// Runs only the first load pass, over all sub-fields: no reference data set is read, and
// attributes calculated after all others are left to LoadAttributes.
void TplxBaseUniqueValues::LoadAddons() {
  CheckNotLoading();
  TplxUVSplitHook& split = *FSplitManager;
  split.SetCapacity(true, false);
  split.StartLoad(false, false);
  if (UsesSplits())
    for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, false, false);
  split.Sort(true, false, false);
  split.SetIndex(false, false);
  split.CreatePathUVsArray(false);
  split.StopLoad(false, false);
}

void TplxBaseUniqueValues::LoadAddons(const std::vector<std::int32_t>& AAttributes,
                                      TplxDateTypes ADateTypeSet, TplxTimeTypes ATimeTypeSet) {
  CheckNotLoading();
  TplxUVSplitHook& split = *FSplitManager;
  // In load mode an attribute dictionary appends new values and finds them through its hash. The
  // closing loop must pick the same attributes, or one would stay in load mode.
  for (std::int32_t a : AAttributes)
    if (!split.AttributeFromMasterSource(a)) split.AttributeUniqueValues(a)->SetLoading(true);
  split.CreatePartValueArrays(ADateTypeSet, ATimeTypeSet);
  for (std::int32_t i = 0; i < FCount; ++i) {
    TplxCommonUV* node = UValue(i);
    for (std::int32_t a : AAttributes) {
      // Reference attributes get nothing here, as their entries come from a data set and not from
      // the value itself.
      const TplxAttributeType t = split.AttributeType(a);
      if (t == plxsft_Custom || t == plxsft_Date || t == plxsft_Time)
        split.AddAttributeUValue(a, node, i);
    }
    split.AddPartsUValue(node, i, ADateTypeSet, ATimeTypeSet);
  }
  split.CreatePathUVsArrayFor(ADateTypeSet, ATimeTypeSet);
  for (std::int32_t a : AAttributes) {
    if (split.AttributeFromMasterSource(a)) continue;
    TplxBaseUniqueValues* attribute = split.AttributeUniqueValues(a);
    // Sorting comes before load mode ends, because SetLoading(false) drops the sort preparation.
    attribute->Sort(true);
    attribute->SetIndex();
    attribute->SetLoading(false);
  }
}

// Works in two passes told apart by the calculate-after-all flag: first the parts and ordinary
// attributes, then the attributes that need the others finished.
void TplxBaseUniqueValues::LoadAttributes(bool AOnlyForNotSavedFields) {
  CheckNotLoading();
  if (!UsesSplits()) return;
  TplxUVSplitHook& split = *FSplitManager;
  const auto groups = AOnlyForNotSavedFields ? decltype(ReferenceGroups())() : ReferenceGroups();
  split.SetCapacity(true, AOnlyForNotSavedFields);
  // The capacity call comes before this return, so the sub-fields of an empty dictionary are reset
  // too.
  if (FCount == 0) return;

  split.StartLoad(false, false);
  if (!AOnlyForNotSavedFields)
    for (const auto& g : groups) split.LoadReferenceSource(g.first, g.second);
  for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, false, false);
  split.CreatePathUVsArray(false);
  split.Sort(true, false, false);
  split.SetIndex(false, false);
  split.StopLoad(false, false);
  split.SetCaptionAndGroupCapacity(false);
  split.LoadAttributes(AOnlyForNotSavedFields);
  split.Sort(false, false, false);

  if (split.AttributesCount() > 0) {
    // Attributes calculated after all others.
    split.StartLoad(true, false);
    for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, true, false);
    split.Sort(true, true, false);
    split.SetIndex(true, false);
    split.StopLoad(true, false);
    split.SetCaptionAndGroupCapacity(true);
    split.Sort(false, true, false);
  }
}

void TplxBaseUniqueValues::AppendAttributes(bool AOnlyForNotSavedFields) {
  CheckNotLoading();
  // FAddedUValues is set when a value joins outside the load phase; without one there is nothing
  // to extend.
  if (!UsesSplits() || !FAddedUValues) return;
  if (!AOnlyForNotSavedFields)
    for (const auto& g : ReferenceGroups()) FSplitManager->AppendReferenceSource(g.first, g.second);
  FSplitManager->Sort(false, false, false);
}

// Follows the two passes of LoadAttributes with the unsaved-only flag set, so the work stays with
// sub-fields whose values the cube file does not hold.
void TplxBaseUniqueValues::FillNonSavedUVs() {
  CheckNotLoading();
  if (FCount == 0) return;
  TplxUVSplitHook& split = *FSplitManager;
  const bool notSaved = split.AnySubFieldNotSaved();
  if (notSaved) {
    split.SetCapacity(true, true);
    split.StartLoad(false, true);
    if (UsesSplits())
      for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, false, true);
    split.CreatePathUVsArray(true);
    split.Sort(true, false, true);
    split.SetIndex(false, true);
    split.StopLoad(false, true);
  }
  // Runs even when notSaved is false, since that flag speaks only of direct sub-fields.
  split.FillNonSavedUVs();
  split.Sort(false, false, true);
  if (notSaved) {
    split.StartLoad(true, true);
    // Parts alone give this pass no work, so attributes are counted here instead of asking
    // UsesSplits.
    if (split.AttributesCount() > 0)
      for (std::int32_t i = 0; i < FCount; ++i) split.AddUValue(UValue(i), i, true, true);
    split.Sort(true, true, true);
    split.SetIndex(true, true);
    split.StopLoad(true, true);
  }
  split.Recapacity(true);
}
