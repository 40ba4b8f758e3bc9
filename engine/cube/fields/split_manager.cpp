/*
 * Forwards a dictionary's events to the date-part, time-part and attributes managers that exist,
 * so that their data stays in step with its values. The attributes manager is made once, in the
 * constructor, while the part managers come and go with SetUseDateSplit and SetUseTimeSplit.
 * Positions (AUVIndex) are those of the master dictionary, and Insert, Reorder and the capacity
 * calls reach the parts before the attributes. Loading runs in passes told apart by
 * ACalculateAfterAll. An event whose manager is absent is dropped, whereas the getters of the part
 * managers raise an error.
 */
#include "engine/cube/fields/split_manager.h"

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/errors.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/values/unique_values.h"

// A link passed in wins; otherwise the dictionary's field is tried with dynamic_cast, which gives
// null when the field is not a TplxSplitLink. The dictionary then has no attributes manager, and
// switching either split on raises an error. FLink is a plain pointer that is not freed here, so
// the link must live as long as splits may still be switched on.
TplxSplitManager::TplxSplitManager(TplxBaseUniqueValues& AUniqueValues, TplxSplitLink* ALink)
    : FUniqueValues(AUniqueValues),
      FLink(ALink ? ALink : dynamic_cast<TplxSplitLink*>(AUniqueValues.plField())),
      FCanUseDateSplit(plxDateTypes.Contains(AUniqueValues.DataType())),
      FCanUseTimeSplit(plxTimeTypes.Contains(AUniqueValues.DataType())) {
  if (FLink) FAttributesManager = FLink->NewAttributesManager(FUniqueValues);
}

// Clear frees the parts before the attributes. Member destruction alone would run in reverse order
// of declaration and free the attributes first.
TplxSplitManager::~TplxSplitManager() {
  Clear();
}

// The flags are reset with the managers, since a flag left true would make the next
// SetUseDateSplit(true) return early with no manager behind it. Parts can be switched on again
// afterwards, but attributes stay gone, because only the constructor asks the link for their
// manager.
void TplxSplitManager::Clear() {
  FUseDateSplit = false;
  FUseTimeSplit = false;
  FDatePathsManager.reset();
  FTimePathsManager.reset();
  FAttributesManager.reset();
}

// Keeps flag and manager in step: FUseDateSplit is true only while FDatePathsManager is set. Both
// checks come before any assignment, so an error leaves the split off. The early return keeps a
// repeated true from replacing the manager and losing its parts.
void TplxSplitManager::SetUseDateSplit(bool Value) {
  if (Value == FUseDateSplit) return;
  if (Value) {
    if (!FCanUseDateSplit)
      RaiseplError(explTypeCanNotSplit, {cplDataTypeNames[FUniqueValues.DataType()], "Date"});
    // A missing link and a link that returns null end the same way, in explDateSplitNotSupported.
    // A data type without a date has already been reported as explTypeCanNotSplit.
    TplxPathsMaster* master = FLink ? FLink->PathsMaster(FUniqueValues) : nullptr;
    if (!master) RaiseplError(explDateSplitNotSupported);
    FDatePathsManager = std::make_unique<TplxDatePathsManager>(master);
  } else {
    // Pointers taken earlier from DatePathsManager() or PathsManagers() dangle from here on.
    FDatePathsManager.reset();
  }
  FUseDateSplit = Value;
}

// Independent of the date split: a data type found in both plxDateTypes and plxTimeTypes can have
// the two splits on at once, each with its own manager over the master that the link returns.
void TplxSplitManager::SetUseTimeSplit(bool Value) {
  if (Value == FUseTimeSplit) return;
  if (Value) {
    if (!FCanUseTimeSplit)
      RaiseplError(explTypeCanNotSplit, {cplDataTypeNames[FUniqueValues.DataType()], "Time"});
    TplxPathsMaster* master = FLink ? FLink->PathsMaster(FUniqueValues) : nullptr;
    if (!master) RaiseplError(explTimeSplitNotSupported);
    FTimePathsManager = std::make_unique<TplxTimePathsManager>(master);
  } else {
    FTimePathsManager.reset();
  }
  FUseTimeSplit = Value;
}

// Raises instead of returning null, so the result can be used unchecked; UseDateSplit() tells
// beforehand whether the call will succeed.
TplxDatePathsManager* TplxSplitManager::DatePathsManager() const {
  if (!FDatePathsManager) RaiseplError(explDateSplitNotSupported);
  return FDatePathsManager.get();
}

TplxTimePathsManager* TplxSplitManager::TimePathsManager() const {
  if (!FTimePathsManager) RaiseplError(explTimeSplitNotSupported);
  return FTimePathsManager.get();
}

// The list is built anew on each call and holds no null entries, so loops over it need no checks
// and do nothing when both splits are off. The pointers are borrowed; the manager objects still
// belong to this class.
std::vector<TplxStandardPathsManager*> TplxSplitManager::PathsManagers() const {
  std::vector<TplxStandardPathsManager*> r;
  if (FDatePathsManager) r.push_back(FDatePathsManager.get());
  if (FTimePathsManager) r.push_back(FTimePathsManager.get());
  return r;
}

// Empty type sets are passed on as they are and mean all parts, which is how Insert and AddUValue
// reach every part with {}. AInsert picks the entry point; in the time manager both entry points
// end in Feed and differ only in its last flag.
void TplxSplitManager::FeedParts(TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                 TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes,
                                 bool AOnlyForNotSavedFields, bool AInsert) {
  if (FDatePathsManager) {
    if (AInsert)
      FDatePathsManager->InsertUValue(AUValue, AUVIndex, ADateTypes, AOnlyForNotSavedFields);
    else
      FDatePathsManager->AddUValue(AUValue, AUVIndex, ADateTypes, AOnlyForNotSavedFields);
  }
  if (FTimePathsManager) {
    if (AInsert)
      FTimePathsManager->InsertUValue(AUValue, AUVIndex, ATimeTypes, AOnlyForNotSavedFields);
    else
      FTimePathsManager->AddUValue(AUValue, AUVIndex, ATimeTypes, AOnlyForNotSavedFields);
  }
}

// Takes the position first and the attribute second, the reverse of AttributeUVIndex and
// AttributeCaption. Both are int32, so swapped arguments still compile.
std::string TplxSplitManager::AttributeDisplayValue(std::int32_t AUVIndex,
                                                    std::int32_t AAttribute) const {
  return FAttributesManager ? FAttributesManager->AttributeDisplayValue(AUVIndex, AAttribute)
                            : std::string();
}

// ---- attributes by index

std::int32_t TplxSplitManager::AttributesCount() const {
  return FAttributesManager ? FAttributesManager->AttributesCount() : 0;
}

// Stops at the first unsaved part or attribute. The loops walk the enums by number, so a new kind
// is seen only if it lies between the two bounds, and a kind without a field is skipped by the
// null test.
bool TplxSplitManager::AnySubFieldNotSaved() const {
  if (FDatePathsManager)
    for (std::int32_t k = odt_Year; k <= odt_DayOfYear; ++k)
      if (const auto* f = FDatePathsManager->DatePathField(static_cast<TplxDateType>(k));
          f && !f->Saved())
        return true;
  if (FTimePathsManager)
    for (std::int32_t k = ott_Hour; k <= ott_Millisecond; ++k)
      if (const auto* f = FTimePathsManager->TimePathField(static_cast<TplxTimeType>(k));
          f && !f->Saved())
        return true;
  return HasAttributes() && FAttributesManager->AnyAttributeNotSaved();
}

std::int32_t TplxSplitManager::FindAttribute(std::string_view AName) const {
  return FAttributesManager ? FAttributesManager->FindAttribute(AName) : -1;
}

// Requires an attributes manager and a valid index, as do the other getters below that forward
// without a test. FindAttribute and AttributesCount can be asked first: without a manager they
// answer -1 and 0.
TplxAttributeType TplxSplitManager::AttributeType(std::int32_t AAttribute) const {
  return FAttributesManager->AttributeType(AAttribute);
}

std::int32_t TplxSplitManager::AttributeUVIndex(std::int32_t AAttribute,
                                                std::int32_t AUVIndex) const {
  // A miss from FindAttribute can be passed straight in, since -1 fails the range test and gives
  // -1 again. With three attributes, 0 to 2 are looked up and 3 gives -1.
  if (!FAttributesManager || AAttribute < 0 || AAttribute >= FAttributesManager->AttributesCount())
    return -1;
  return FAttributesManager->AttributeUVIndex(AAttribute, AUVIndex);
}

bool TplxSplitManager::AttributeFromMasterSource(std::int32_t AAttribute) const {
  return FAttributesManager->AttributeFromMasterSource(AAttribute);
}

const void* TplxSplitManager::AttributeDataSet(std::int32_t AAttribute) const {
  return FAttributesManager->AttributeDataSet(AAttribute);
}

TplxBaseUniqueValues* TplxSplitManager::AttributeUniqueValues(std::int32_t AAttribute) const {
  return FAttributesManager->Attribute(AAttribute);
}

std::vector<TplxCommonUV**> TplxSplitManager::AttributeMaps(bool AOnlyFromMasterSource) {
  return HasAttributes() ? FAttributesManager->AttributeMaps(AOnlyFromMasterSource)
                         : std::vector<TplxCommonUV**>();
}

// ---- attributes from the field's own data set

void TplxSplitManager::StartMainReferenceLoad() {
  // HasAttributes is false without a manager and also for a manager that holds no attributes, so
  // in both cases the event ends here.
  if (HasAttributes()) FAttributesManager->StartLoadMainReference();
}

void TplxSplitManager::StopMainReferenceLoad() {
  if (HasAttributes()) FAttributesManager->StopLoadMainReference();
}

void TplxSplitManager::AddUValueMainReference(TplxCommonUV* AUValue, std::int32_t AUVIndex) {
  if (HasAttributes()) FAttributesManager->AddUValueMainReference(AUValue, AUVIndex);
}

void TplxSplitManager::SortMainReference() {
  if (HasAttributes()) FAttributesManager->SortMainReference();
}

void TplxSplitManager::SetIndexMainReference() {
  if (HasAttributes()) FAttributesManager->SetIndexMainReference();
}

void TplxSplitManager::ChangeCapacity(std::int32_t ACapacity) {
  if (HasAttributes()) FAttributesManager->ChangeCapacity(ACapacity);
}

// ---- values coming and going

void TplxSplitManager::Insert(std::int32_t AUVIndex) {
  // The value must already stand at AUVIndex in the dictionary, because its node is read from
  // there.
  TplxCommonUV* node = FUniqueValues.UValue(AUVIndex);
  // The managers learn of the new position before they are given its value; fed first, they would
  // use AUVIndex while still arranged for the old positions. The attributes below follow the same
  // order.
  for (auto* m : PathsManagers()) m->Insert(AUVIndex);
  FeedParts(node, AUVIndex, {}, {}, false, true);
  if (HasAttributes()) {
    FAttributesManager->Insert(AUVIndex);
    FAttributesManager->AddUValueNonReference(node, AUVIndex);
    // A value appended from the master's data set brings its attributes from
    // the same row (none once the data set is unlinked).
    FAttributesManager->AddUValueMainReference(node, AUVIndex);
  }
}

// Every manager in use must get the same list, or its entries would be paired with the wrong
// master values.
void TplxSplitManager::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  for (auto* m : PathsManagers()) m->Reorder(AOldPositions);
  if (HasAttributes()) FAttributesManager->Reorder(AOldPositions);
}

void TplxSplitManager::StartAppend() {
  if (HasAttributes()) FAttributesManager->StartAppend();
}

void TplxSplitManager::StopAppend() {
  if (HasAttributes()) FAttributesManager->StopAppend();
}

void TplxSplitManager::SetCapacity(bool ASetAllToNil, bool AOnlyForNotSavedFields) {
  for (auto* m : PathsManagers()) m->SetCapacity(ASetAllToNil, AOnlyForNotSavedFields);
  if (HasAttributes()) FAttributesManager->SetCapacity(ASetAllToNil, AOnlyForNotSavedFields);
}

void TplxSplitManager::Recapacity(bool AOnlyForNotSavedFields) {
  for (auto* m : PathsManagers()) m->Recapacity(AOnlyForNotSavedFields);
  if (HasAttributes()) FAttributesManager->Recapacity(AOnlyForNotSavedFields);
}

void TplxSplitManager::ClearGroups() {
  for (auto* m : PathsManagers()) m->ClearGroups();
  if (HasAttributes()) FAttributesManager->ClearGroups();
}

// ---- filling parts and attributes

void TplxSplitManager::StartLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  if (HasAttributes()) FAttributesManager->StartLoad(ACalculateAfterAll, AOnlyForNotSavedFields);
}

void TplxSplitManager::StopLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  if (HasAttributes()) FAttributesManager->StopLoad(ACalculateAfterAll, AOnlyForNotSavedFields);
}

// Called once per pass for a value. Attributes see both passes and choose by ACalculateAfterAll,
// but feeding the parts again in the second would run the same value through them twice.
void TplxSplitManager::AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                 bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  // Parts are computed in the first pass only.
  if (!ACalculateAfterAll) FeedParts(AUValue, AUVIndex, {}, {}, AOnlyForNotSavedFields, false);
  if (HasAttributes())
    FAttributesManager->AddUValue(AUValue, AUVIndex, ACalculateAfterAll, AOnlyForNotSavedFields);
}

void TplxSplitManager::Sort(bool AFirstStep, bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  if (HasAttributes())
    FAttributesManager->Sort(AFirstStep, ACalculateAfterAll, AOnlyForNotSavedFields);
}

void TplxSplitManager::SetIndex(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) {
  if (HasAttributes()) FAttributesManager->SetIndex(ACalculateAfterAll, AOnlyForNotSavedFields);
}

void TplxSplitManager::CreatePathUVsArray(bool AOnlyForNotSavedFields) {
  for (auto* m : PathsManagers()) m->CreatePathUVsArray(AOnlyForNotSavedFields);
}

// One call reaches only the attribute dictionaries whose own setting equals the argument, so
// covering them all takes a call with false and one with true.
void TplxSplitManager::SetCaptionAndGroupCapacity(bool ACalculateAfterAll) {
  if (HasAttributes()) FAttributesManager->SetCaptionAndGroupCapacity(ACalculateAfterAll);
}

void TplxSplitManager::LoadAttributes(bool AOnlyForNotSavedFields) {
  if (HasAttributes()) FAttributesManager->LoadAttributes(AOnlyForNotSavedFields);
}

void TplxSplitManager::FillNonSavedUVs() {
  if (HasAttributes()) FAttributesManager->FillNonSavedUVs();
}

void TplxSplitManager::LoadReferenceSource(const void* ADataSet,
                                           const std::vector<std::int32_t>& AAttributes) {
  if (HasAttributes()) FAttributesManager->LoadReferenceSource(ADataSet, AAttributes);
}

void TplxSplitManager::AppendReferenceSource(const void* ADataSet,
                                             const std::vector<std::int32_t>& AAttributes) {
  if (HasAttributes()) FAttributesManager->AppendReferenceSource(ADataSet, AAttributes);
}

// ---- chosen parts and attributes

void TplxSplitManager::CreatePartValueArrays(TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) {
  // An empty set chooses no part here (the managers read it as all).
  if (FDatePathsManager && !ADateTypes.Empty())
    FDatePathsManager->CreatePathValuesArray(ADateTypes.Bits(), false);
  // Tested apart from the date set, so a call with {Year} and an empty time set leaves the time
  // parts untouched.
  if (FTimePathsManager && !ATimeTypes.Empty())
    FTimePathsManager->CreatePathValuesArray(ATimeTypes.Bits(), false);
}

// Calls the three-argument AddUValue overload, where the attribute index comes last. Position and
// attribute are both int32, so their order here matters.
void TplxSplitManager::AddAttributeUValue(std::int32_t AAttribute, TplxCommonUV* AUValue,
                                          std::int32_t AUVIndex) {
  if (HasAttributes()) FAttributesManager->AddUValue(AUValue, AUVIndex, AAttribute);
}

// Does not go through FeedParts, which would hand an empty set on and so feed all parts; here an
// empty set must feed none.
void TplxSplitManager::AddPartsUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex,
                                      TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) {
  if (FDatePathsManager && !ADateTypes.Empty())
    FDatePathsManager->AddUValue(AUValue, AUVIndex, ADateTypes, false);
  if (FTimePathsManager && !ATimeTypes.Empty())
    FTimePathsManager->AddUValue(AUValue, AUVIndex, ATimeTypes, false);
}

void TplxSplitManager::CreatePathUVsArrayFor(TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) {
  // Only the given parts build their sorted values.
  if (FDatePathsManager)
    for (std::int32_t k = odt_Year; k <= odt_DayOfYear; ++k) {
      const auto kind = static_cast<TplxDateType>(k);
      // UseDatePath must hold before DatePathField is dereferenced, as a kind not in use may have
      // no field. An empty set needs no test of its own, since Contains then fails for each kind.
      if (ADateTypes.Contains(kind) && FDatePathsManager->UseDatePath(kind))
        FDatePathsManager->DatePathField(kind)
            ->PathUniqueValues()
            .DataTypeProcessor()
            ->CreatePathUVsArray();
    }
  if (FTimePathsManager)
    for (std::int32_t k = ott_Hour; k <= ott_Millisecond; ++k) {
      const auto kind = static_cast<TplxTimeType>(k);
      if (ATimeTypes.Contains(kind) && FTimePathsManager->UseTimePath(kind))
        FTimePathsManager->TimePathField(kind)
            ->PathUniqueValues()
            .DataTypeProcessor()
            ->CreatePathUVsArray();
    }
}

// ---- groups document

void TplxSplitManager::SaveGroupsToXML(TplxXMLItem* AItem, bool AOnlyForNotSavedFields) const {
  if (FDatePathsManager && FDatePathsManager->Count() > 0)
    FDatePathsManager->SaveGroupsToXML(*AItem, AOnlyForNotSavedFields);
  if (FTimePathsManager && FTimePathsManager->Count() > 0)
    FTimePathsManager->SaveGroupsToXML(*AItem, AOnlyForNotSavedFields);
  if (HasAttributes()) FAttributesManager->SaveGroupsToXML(*AItem, AOnlyForNotSavedFields);
}

// Children are matched by name, so their order does not matter. Groups for a split that is off, or
// for attributes when there are none, are skipped without an error, so the splits must be switched
// on before this call.
void TplxSplitManager::LoadGroupsFromXML(TplxXMLItem* AItem) {
  for (std::int32_t i = 0; i < AItem->Count(); ++i) {
    const TplxXMLItem& child = *AItem->Items(i);
    if (plSameTextAscii(child.Name(), "DatePaths")) {
      if (FDatePathsManager) FDatePathsManager->LoadGroupsFromXML(child);
    } else if (plSameTextAscii(child.Name(), "TimePaths")) {
      if (FTimePathsManager) FTimePathsManager->LoadGroupsFromXML(child);
    } else if (plSameTextAscii(child.Name(), "Attributes")) {
      if (HasAttributes()) FAttributesManager->LoadGroupsFromXML(child);
    }
  }
}
