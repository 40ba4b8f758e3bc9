/*
 * Moves a cube's schema, dictionaries, rows, groups and slice layouts to and from streams, and
 * also reads an older form of the file. Row cells point into the dictionaries, so a load goes from
 * BeginLoad through schema and dictionaries to rows, and FillNotSaved then computes what the file
 * does not hold. An append keeps the fields and rows and notes the old row count, so that values
 * are computed from there on. Dictionary loading and field conversion run with the change brackets
 * muted. BeginLoad and BeginAppend take the cube out of its active state, and nothing here puts it
 * back.
 */
#include "engine/cube/cube_file_content.h"

#include <string>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/tick.h"

namespace {

// Mutes the cube's change brackets for the scope, also when it is left by an error.
class TSilence {
 public:
  // A counter instead of a flag lets scopes nest: raised twice, it still mutes after the inner
  // scope ends.
  explicit TSilence(TplxCube& ACube) : FCube(ACube) { ++FCube.FChangeSemaphore; }
  ~TSilence() { --FCube.FChangeSemaphore; }
  TSilence(const TSilence&) = delete;
  TSilence& operator=(const TSilence&) = delete;

 private:
  TplxCube& FCube;
};

void LoadWholeDocument(plat::Stream& ADoc, TplxXMLDocument& AXML, const char* AWhat) {
  AXML.LoadFromStream(ADoc);
  // A document cut short stops the load with an error that names the part, such as "damaged groups
  // document".
  if (AXML.Truncated()) RaiseplError(explError, {std::string("damaged ") + AWhat + " document"});
}

}  // namespace

// ---------------------------------------------------------------- writing

std::string TplxCubeContent::Caption() {
  return FCube.FCaption;
}
std::string TplxCubeContent::Description() {
  return FCube.FDescription;
}

void TplxCubeContent::SaveSchema(plat::Stream& ADoc) {
  TplxXMLDocument doc;
  FCube.FFields->SaveToXMLDoc(doc);
  doc.SaveToStream(ADoc);
}

void TplxCubeContent::SaveDictionaries(plat::Stream& AStream) {
  FCube.FFields->SaveUVsToStream(AStream);
}

void TplxCubeContent::SaveRows(plat::Stream& AStream) {
  TplxFilterManager* filter = FCube.FSaveFilter;
  if (!filter) {
    FCube.FSourceHolder->SaveToStream(AStream);
    return;
  }
  FCube.FSourceHolder->SaveToStream(
      AStream, [filter](std::int32_t ARow) { return filter->RecFilter(ARow); });
}

bool TplxCubeContent::SaveGroups(plat::Stream& ADoc) {
  TplxXMLDocument doc;  // no indentation
  FCube.SaveGroupsToXMLItem(*doc.Root(), true);
  if (doc.Root()->Count() == 0) return false;
  doc.SaveToStream(ADoc);
  return true;
}

void TplxCubeContent::SaveSlices(plat::Stream& AStream) {
  // Layouts only: no groups, filters or charts inside them.
  FCube.FSlicesManager->SaveToStream(AStream, TplxItemsForStoreWithSlice{});
}

// ---------------------------------------------------------------- reading

void TplxCubeContent::Start() {
  FStarted = true;
  FCube.FTimeStat.Clear();
  FStartTick = plat::GetTickCount();
  // FullTime holds the starting tick here, not a duration.
  FCube.FTimeStatStart.FullTime = FStartTick;
}

void TplxCubeContent::BeginLoad() {
  Start();
  FCube.FCubeState = plst_LoadingData;
  // Rows point into the dictionaries: the rows go first.
  FCube.FSourceHolder.reset();
  // These are plain pointers to fields, so the list is emptied before the next line destroys the
  // fields.
  FCube.FOldLoadedFields.clear();
  FCube.FFields = std::make_unique<TplxMasterFields>(&FCube);
}

void TplxCubeContent::SetCaption(const std::string& AText) {
  FCube.FCaption = AText;
}
void TplxCubeContent::SetDescription(const std::string& AText) {
  FCube.FDescription = AText;
}

void TplxCubeContent::LoadSchema(plat::Stream& ADoc) {
  TplxXMLDocument doc;
  LoadWholeDocument(ADoc, doc, "field schema");
  FCube.FFields->LoadFromXMLDoc(doc);
}

void TplxCubeContent::LoadDictionaries(plat::Stream& AStream) {
  TSilence silence(FCube);
  FCube.FFields->LoadUVsFromStream(AStream);
}

// List order is the order of the cells in a row. The pointers are borrowed and last only until the
// field list changes.
std::vector<const TplxRowStoreField*> TplxCubeContent::MasterRowFields() const {
  std::vector<const TplxRowStoreField*> fields;
  const TplxMasterFields& list = *FCube.FFields;
  fields.reserve(static_cast<std::size_t>(list.Count()));
  for (std::int32_t i = 0; i < list.Count(); ++i) fields.push_back(plxField(list, i));
  return fields;
}

void TplxCubeContent::LoadRows(plat::Stream& AStream) {
  // The store needs the field count, so it is made only now, with the schema already read;
  // BeginLoad dropped the old one.
  if (!FCube.FSourceHolder)
    FCube.FSourceHolder = std::make_unique<TplxSourceHolder>(&FCube, FCube.FFields->Count());
  FCube.FSourceHolder->LoadFromStream(AStream, MasterRowFields());
}

void TplxCubeContent::FillNotSaved() {
  TplxMasterFields& fields = *FCube.FFields;
  if (!fields.ExistsNotSaved(false)) return;
  TSilence silence(FCube);
  const bool masters = fields.ExistsNotSaved(true);
  // The order matters: ordinary computed fields first, then the unsaved values of each dictionary,
  // then the fields calculated after all others, which may read the earlier ones. If no master
  // field is unsaved, only the middle step runs.
  if (masters) FCube.ComputeFields(false, true, 0, TplxCube::TComputePhase::Load);
  for (std::int32_t i = 0; i < fields.Count(); ++i)
    if (TplxCommonUVField* f = plxUVField(fields, i); f && f->UniqueValues())
      f->UniqueValues()->FillNonSavedUVs();
  if (masters) FCube.ComputeFields(true, true, 0, TplxCube::TComputePhase::Load);
}

void TplxCubeContent::LoadGroups(plat::Stream& ADoc) {
  TplxXMLDocument doc;
  LoadWholeDocument(ADoc, doc, "groups");
  FCube.LoadGroupsFromXMLItem(*doc.Root(), false);
}

void TplxCubeContent::SetPendingSlices(TplxPendingSlices APending) {
  FCube.FSlicesManager->SetPending(std::move(APending));
}

// ---------------------------------------------------------------- the old form

void TplxCubeContent::LoadOldFields(plat::Stream& AStream, const TplxCubeFileVersion& AVersion) {
  FCube.FOldLoadedFields.clear();
  TplxMasterFields& fields = *FCube.FFields;
  fields.LoadFromOldStream(AStream, AVersion.Major, AVersion.Minor);
  TSilence silence(FCube);
  // The dictionaries follow one another in the stream in field order, so each must read its share
  // before the next can start.
  for (std::int32_t i = 0; i < fields.Count(); ++i)
    if (TplxCommonUVField* f = plxUVField(fields, i); f && f->UniqueValues())
      f->UniqueValues()->LoadFromOldStream(AStream, AVersion.Major, AVersion.Minor);
}

void TplxCubeContent::ConvertOldPartFields() {
  TplxMasterFields& fields = *FCube.FFields;
  TSilence silence(FCube);
  bool converted = false;
  // Goes backwards because DeleteFieldAt(i) moves the later fields down, and those have been
  // visited by then.
  for (std::int32_t i = fields.Count() - 1; i >= 0; --i) {
    TplxCommonField* field = plxField(fields, i);
    const std::string name = field->CubeFieldName();
    const std::size_t sep = name.find('_');
    if (name.empty() || name[0] != '#' || sep == std::string::npos) continue;
    // The master's name starts after the first underscore: "#X_Ship_Date" has sep 2 and gives
    // "Ship_Date", so the master's name may contain underscores itself.
    const std::int32_t masterIndex = fields.FieldIndex(name.substr(sep + 1));
    TplxCommonUVField* master = masterIndex >= 0 ? plxUVField(fields, masterIndex) : nullptr;
    const TplxOldSavedCubeFieldPropeties* old = field->OldSavedCubeField();
    if (!master || master == field || !master->UniqueValues() || !old) continue;
    auto* split = dynamic_cast<TplxSplitManager*>(master->UniqueValues()->SplitManager());
    if (!split) continue;

    TplxCommonField* part = nullptr;
    if (old->DateType != odt_None && split->CanUseDateSplit()) {
      split->SetUseDateSplit(true);
      TplxDatePathsManager* dates = split->DatePathsManager();
      if (!dates->UseDatePath(old->DateType)) dates->AddDatePath(old->DateType);
      part = dynamic_cast<TplxCommonField*>(dates->DatePathField(old->DateType));
    }
    if (old->TimeType != ott_None && split->CanUseTimeSplit()) {
      split->SetUseTimeSplit(true);
      TplxTimePathsManager* times = split->TimePathsManager();
      if (!times->UseTimePath(old->TimeType)) times->AddTimePath(old->TimeType);
      part = dynamic_cast<TplxCommonField*>(times->TimePathField(old->TimeType));
    }
    // A field that gave no part keeps its values as a plain field.
    if (!part) continue;
    part->SetCubeFieldName(name);
    part->SetCubeFieldDisplayLabel(field->CubeFieldDisplayLabel());
    // The old field is about to be destroyed; entries that point at it are turned to the part
    // first, or they would dangle.
    for (TplxCommonField*& f : FCube.FOldLoadedFields)
      if (f == field) f = part;
    // DeleteFieldAt uses the row store without a test, so the rows must be loaded before this
    // conversion.
    FCube.DeleteFieldAt(i);
    converted = true;
  }
  if (!converted) return;
  for (std::int32_t i = 0; i < fields.Count(); ++i)
    if (TplxCommonUVField* f = plxUVField(fields, i); f && f->UniqueValues())
      f->UniqueValues()->LoadAttributes(false);
}

// ---------------------------------------------------------------- appending

void TplxCubeContent::BeginAppend() {
  Start();
  FCube.FCubeState = plst_AppendingData;
  // Must be taken before AppendRows adds rows, because the unsaved fields are computed from this
  // row on.
  FRowsBeforeAppend = FCube.FSourceHolder->RecordsCount();
}

bool TplxCubeContent::CheckSchema(plat::Stream& ADoc) {
  TplxXMLDocument doc;
  doc.LoadFromStream(ADoc);
  // Unlike in LoadSchema, a document cut short raises no error: it counts as a schema that does
  // not match.
  return !doc.Truncated() && FCube.FFields->CheckFromXMLDoc(doc);
}

void TplxCubeContent::AppendDictionaries(plat::Stream& AStream) {
  TSilence silence(FCube);
  FCube.FFields->AppendUVsFromStream(AStream);
}

void TplxCubeContent::AppendRows(plat::Stream& AStream) {
  FCube.FSourceHolder->AppendFromStream(AStream, MasterRowFields());
  TplxMasterFields& fields = *FCube.FFields;
  for (std::int32_t i = 0; i < fields.Count(); ++i) {
    TplxCommonUVField* f = plxUVField(fields, i);
    if (!f || !f->UniqueValues() || f->CalculateAfterAll()) continue;
    // Positions are numbered again only when Sort reports true.
    if (f->UniqueValues()->Sort(false)) f->UniqueValues()->SetIndex();
    f->UniqueValues()->Recapacity();
  }
  if (!fields.ExistsNotSaved(false)) return;
  TSilence silence(FCube);
  // With 100 rows before and 20 appended, rows 100 to 119 are computed. InPlace puts each value in
  // its sorted place at once, so no sort has to follow.
  FCube.ComputeFields(false, true, FRowsBeforeAppend, TplxCube::TComputePhase::InPlace);
  FCube.ComputeFields(true, true, FRowsBeforeAppend, TplxCube::TComputePhase::InPlace);
}
