/*
 * Keeps one slot per part kind for a master field and passes each call on to the processors of the
 * occupied slots. A fill runs in order: CreatePathValuesArray sizes the stores, Feed without
 * AInsert hands over the master values one by one, and CreatePathUVsArray then builds the sorted
 * lists. Values that come later go through Feed with AInsert set. Slot 0 is unused, so loops over
 * the kinds start at 1.
 */
#include "engine/cube/fields/paths_manager.h"

#include <array>
#include <cassert>

#include "engine/cube/base/xml.h"

TplxStandardPathsManager::TplxStandardPathsManager(TplxPathsMaster* AUniqueValues,
                                                   std::int32_t APathsCount)
    : FUniqueValues(AUniqueValues),
      FPathsCount(APathsCount),
      FPathFields(static_cast<std::size_t>(APathsCount), nullptr) {
  // Feed decodes into a stack array of cMaxPathKinds entries and uses the first FPathsCount of
  // them, so a larger count would not fit.
  assert(APathsCount <= cMaxPathKinds);
}

std::int32_t TplxStandardPathsManager::AddPath(std::int32_t AKind) {
  // An occupied slot also gives -1, not the index of the part already there.
  if (AKind <= 0 || AKind >= FPathsCount || FPathFields[AKind]) return -1;
  TplxPathPartField* f = NewPathField(AKind);
  FPathFields[AKind] = f;
  ++FCount;
  return f->Index();
}

void TplxStandardPathsManager::RemovePath(std::int32_t AKind) {
  if (AKind <= 0 || AKind >= FPathsCount || !FPathFields[AKind]) return;
  TplxPathPartField* f = FPathFields[AKind];
  // The slot is emptied before the field is freed, so the table never holds a dangling pointer.
  FPathFields[AKind] = nullptr;
  --FCount;
  FUniqueValues->DeletePathField(f);
}

// Takes a field that already exists into its slot; unlike AddPath it creates nothing, and a bad
// kind or an occupied slot is ignored.
void TplxStandardPathsManager::InternalAddPathSaved(std::int32_t AKind, TplxPathPartField* AField) {
  if (AKind <= 0 || AKind >= FPathsCount || FPathFields[AKind]) return;
  FPathFields[AKind] = AField;
  ++FCount;
}

void TplxStandardPathsManager::SetPaths(std::uint64_t AKinds) {
  for (std::int32_t k = 1; k < FPathsCount; ++k) {
    // Bit k stands for kind k: AKinds = 10 (binary 1010) keeps or adds kinds 1 and 3 and removes
    // the rest. An empty set removes every part here, whereas in Takes it means all. Parts already
    // present keep their stores, since AddPath leaves an occupied slot alone.
    if ((AKinds >> k) & 1u)
      AddPath(k);
    else
      RemovePath(k);
  }
}

TplxFieldProperties TplxStandardPathsManager::PartFieldProperties(
    std::string_view ANamePrefix, std::string_view ALabelPrefix) const {
  TplxFieldProperties p;
  p.CubeFieldName = std::string(ANamePrefix) + FUniqueValues->CubeFieldName();
  // The label prefix is the name of an engine text to look up, while the field name prefix is used
  // literally.
  p.CubeFieldDisplayLabel =
      FUniqueValues->EngineText(ALabelPrefix) + FUniqueValues->CubeFieldDisplayLabel();
  p.DataType = pldt_Word;
  p.CaseSensitive = FUniqueValues->CaseSensitive();
  p.NullStr = FUniqueValues->NullCaption();
  p.Saved = false;
  p.CalculateAfterAll = false;
  return p;
}

void TplxStandardPathsManager::Feed(const TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                    std::uint64_t AKinds, bool AOnlyForNotSavedFields,
                                    bool AInsert) {
  // Looks for a taker first, so that a master value no part wants is not decoded.
  bool any = false;
  for (std::int32_t k = 1; k < FPathsCount && !any; ++k)
    any = Takes(k, AKinds, AOnlyForNotSavedFields);
  if (!any) return;
  std::array<std::int32_t, cMaxPathKinds> values;
  DecodeUValue(AUValue, std::span(values).first(static_cast<std::size_t>(FPathsCount)));
  FeedValues(values.data(), AUVIndex, AKinds, AOnlyForNotSavedFields, AInsert);
}

void TplxStandardPathsManager::FeedValues(const std::int32_t* AValues, std::int32_t AUVIndex,
                                          std::uint64_t AKinds, bool AOnlyForNotSavedFields,
                                          bool AInsert) {
  for (std::int32_t k = 1; k < FPathsCount; ++k) {
    if (!Takes(k, AKinds, AOnlyForNotSavedFields)) continue;
    if (AInsert)
      Processor(k)->InsertPathValue(AValues[k], AUVIndex);
    else
      Processor(k)->AddPathValue(AValues[k], AUVIndex);
  }
}

void TplxStandardPathsManager::Insert(std::int32_t AUVIndex) {
  // There is no filter on saved parts: every store is indexed by master position, and one left out
  // would no longer line up with the master.
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (FPathFields[k]) Processor(k)->InsertValue(AUVIndex);
}

void TplxStandardPathsManager::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (FPathFields[k]) Processor(k)->Reorder(AOldPositions);
}

void TplxStandardPathsManager::CreatePathValuesArray(std::uint64_t AKinds,
                                                     bool AOnlyForNotSavedFields) {
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (Takes(k, AKinds, AOnlyForNotSavedFields)) Processor(k)->CreatePathValuesArray();
}

void TplxStandardPathsManager::SetCapacity(bool ASetAllToNil, bool AOnlyForNotSavedFields) {
  // The kind set 0 selects all kinds, so only the saved test can leave a part out.
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (Takes(k, 0, AOnlyForNotSavedFields)) Processor(k)->SetCapacity(ASetAllToNil);
}

void TplxStandardPathsManager::Recapacity(bool AOnlyForNotSavedFields) {
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (Takes(k, 0, AOnlyForNotSavedFields)) Processor(k)->Recapacity();
}

void TplxStandardPathsManager::CreatePathUVsArray(bool AOnlyForNotSavedFields) {
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (Takes(k, 0, AOnlyForNotSavedFields)) Processor(k)->CreatePathUVsArray();
}

void TplxStandardPathsManager::SaveGroupsToXML(TplxXMLItem& AItem, bool AOnlyForNotSavedFields) {
  if (FCount == 0) return;
  TplxXMLItem* item = AItem.Add(GroupsItemName());
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (Takes(k, 0, AOnlyForNotSavedFields)) Processor(k)->SaveGroupsToXML(*item);
  if (item->Count() == 0) delete item;  // leaves AItem as it was
}

void TplxStandardPathsManager::LoadGroupsFromXML(const TplxXMLItem& AItem) {
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem* child = AItem.Items(i);
    const std::int32_t k = KindFromName(child->Prop(KindPropName()));
    // An unknown name gives 0 and is skipped, as is a kind without a part. KindFromName must
    // return less than FPathsCount, because k indexes the table unchecked.
    if (k > 0 && FPathFields[k]) Processor(k)->LoadGroupsFromXML(*child);
  }
}

void TplxStandardPathsManager::ClearGroups() {
  for (std::int32_t k = 1; k < FPathsCount; ++k)
    if (FPathFields[k] && Processor(k)->CountUV() > 0) Processor(k)->ClearGroups();
}
