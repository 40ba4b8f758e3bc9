// The cube's field edits: calculated fields, deleting fields, date and time
// parts and attributes, each inside one change bracket.

#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/cube_bracket.h"
#include "engine/cube/cube_loaders.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/source/source_record.h"
#include "engine/cube/values/unique_values.h"

// New fields go to the end of the list, then every row is widened by as many cells, then one pass
// over the rows fills them. With 5 fields and 2 added, first is 5 and the new cells of a row are
// row[5] and row[6].
void TplxCube::AddCFields(const std::vector<TplxCFieldProperties>& ACFieldsProperties) {
  if (ACFieldsProperties.empty()) return;
  TplxCubeBracket bracket(*this);
  const std::int32_t first = FFields->Count();
  // Stays 0 until AddFields has returned, which tells the catch block whether the rows have cells
  // for the new fields.
  std::int32_t cells = 0;  // added to every row
  try {
    for (const TplxCFieldProperties& p : ACFieldsProperties) FFields->AddCField(p);
    FSourceHolder->AddFields(FFields->Count() - first);
    cells = FFields->Count() - first;
    std::vector<TplxCommonUVField*> fields;
    for (std::int32_t i = first; i < FFields->Count(); ++i) {
      TplxCommonUVField* f = plxUVField(*FFields, i);
      // The loader goes first because it may create the dictionary that the next line opens for
      // appending; StopAppend after the row loop is the counterpart.
      if (f && f->DataLoader()) f->DataLoader()->CreateUVs();
      if (f && f->UniqueValues()) f->UniqueValues()->StartAppend();
      // Null entries are kept too, so that position k in this list stays column first + k of a
      // row.
      fields.push_back(f);
    }
    TplxSourceRecord record(this, FFields->Count());
    for (std::int32_t r = 0; r < FSourceHolder->RecordsCount(); ++r) {
      record.SetRecNo(r);
      TplxCommonUV** row = FSourceHolder->GetSourceRec(r);
      for (std::size_t k = 0; k < fields.size(); ++k) {
        TplxCommonUVField* f = fields[k];
        if (!f || !f->UniqueValues()) continue;
        TplxCommonUV*& cell = row[first + static_cast<std::int32_t>(k)];
        if (f->DataLoader()) f->DataLoader()->AddValue(cell, record);
        // A field without a loader, or one whose loader left the cell null, gets the dictionary
        // entry of a default raw value.
        if (!cell) f->UniqueValues()->AddNewValue(TplxRawValue(), cell);
      }
    }
    for (TplxCommonUVField* f : fields)
      if (f && f->UniqueValues()) f->UniqueValues()->StopAppend();
  } catch (...) {
    // The new fields go again, cells before the dictionaries they point into;
    // listeners hear what changed meanwhile.
    for (std::int32_t i = FFields->Count() - 1; i >= first; --i) {
      // Runs from the last field to the first, so a deletion does not shift the indexes still to
      // come. If AddFields failed, cells is 0 and the rows are left alone; with first 5 and cells
      // 2, fields 6 and 5 both pass the test (1 < 2 and 0 < 2).
      if (i - first < cells) FSourceHolder->DeleteField(i);
      FFields->DeleteField(i);
    }
    bracket.Close({}, -1, nullptr, -1);
    throw;
  }
  bracket.Close({chc_AddedFields}, -1, nullptr, -1);
}

// A name that is not found gives a negative index, which DeleteFieldAt ignores.
void TplxCube::DeleteField(const std::string& AFieldName) {
  DeleteFieldAt(FFields->FieldIndex(AFieldName));
}

// The range test comes before the bracket, so a bad index changes nothing and sends no alert.
void TplxCube::DeleteFieldAt(std::int32_t AFieldIndex) {
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  TplxCubeBracket bracket(*this);
  // The cells go before the dictionary they point into.
  FSourceHolder->DeleteField(AFieldIndex);
  FFields->DeleteField(AFieldIndex);
  bracket.Close({chc_DeletedField}, AFieldIndex, nullptr, -1);
}

// Gives null for a missing field, a field without a dictionary and a manager of another type, so
// callers test this one result and may then use UniqueValues() unchecked.
TplxSplitManager* TplxCube::SplitManagerOf(TplxCommonUVField* AField) const {
  if (!AField || !AField->UniqueValues()) return nullptr;
  return dynamic_cast<TplxSplitManager*>(AField->UniqueValues()->SplitManager());
}

namespace {

// The part operations of dates and times differ only in their manager's calls.
template <class AAddPart>
void AddPart(TplxCube& ACube, TplxCommonUVField* AField, AAddPart AAdd, TplxDateTypes ADateParts,
             TplxTimeTypes ATimeParts) {
  // Callers have checked the field and its dictionary through SplitManagerOf. AAdd gives the index
  // of the new part for the closing alert, and LoadAddons is asked for that part alone:
  // AddDatePath passes a date set with just its ADatePath and an empty time set.
  TplxCubeBracket bracket(ACube);
  const std::int32_t index = AAdd();
  AField->UniqueValues()->LoadAddons({}, ADateParts, ATimeParts);
  bracket.Close({chc_AddedOneSplit}, AField->Index(), AField, index);
}

// Listeners hear of the removal while the part still exists, then once it is gone.
template <class ARemovePart>
void RemovePart(TplxCube& ACube, TplxCommonUVField* AField, std::int32_t AIndex,
                ARemovePart ARemove) {
  {
    // This bracket does no work of its own; the inner scope ends it before the next one starts, so
    // the notice goes ahead of ARemove.
    TplxCubeBracket bracket(ACube);
    bracket.Close({chc_DeletingOneSplit}, AField->Index(), AField, AIndex);
  }
  TplxCubeBracket bracket(ACube);
  ARemove();
  bracket.Close({chc_DeletedOneSplit}, AField->Index(), AField, AIndex);
}

// Replaces the whole set of parts, so several may come and go at once: LoadAddons runs without a
// selection, and the alert names the field's index but no single part.
template <class ASetParts>
void SetParts(TplxCube& ACube, TplxCommonUVField* AField, std::int32_t AFieldIndex,
              ASetParts ASet) {
  TplxCubeBracket bracket(ACube);
  ASet();
  AField->UniqueValues()->LoadAddons();
  bracket.Close({chc_ChangedSplits}, AFieldIndex, nullptr, -1);
}

}  // namespace

void TplxCube::AddDatePath(TplxCommonUVField* AField, TplxDateType ADatePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  // A part that is already there, or a field whose date split is off, returns before the bracket,
  // so adding the same part a second time sends no alert.
  if (!split || !split->UseDateSplit() || split->DatePathsManager()->UseDatePath(ADatePath)) return;
  AddPart(
      *this, AField, [&] { return split->DatePathsManager()->AddDatePath(ADatePath); },
      TplxDateTypes{ADatePath}, TplxTimeTypes{});
}

void TplxCube::AddTimePath(TplxCommonUVField* AField, TplxTimeType ATimePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  if (!split || !split->UseTimeSplit() || split->TimePathsManager()->UseTimePath(ATimePath)) return;
  AddPart(
      *this, AField, [&] { return split->TimePathsManager()->AddTimePath(ATimePath); },
      TplxDateTypes{}, TplxTimeTypes{ATimePath});
}

void TplxCube::RemoveDatePath(TplxCommonUVField* AField, TplxDateType ADatePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  if (!split || !split->UseDateSplit() || !split->DatePathsManager()->UseDatePath(ADatePath))
    return;
  // The index is read here, as an argument, while the part's field still exists; RemovePart needs
  // it for both alerts.
  RemovePart(*this, AField, split->DatePathsManager()->DatePathField(ADatePath)->Index(),
             [&] { split->DatePathsManager()->RemoveDatePath(ADatePath); });
}

void TplxCube::RemoveTimePath(TplxCommonUVField* AField, TplxTimeType ATimePath) {
  TplxSplitManager* split = SplitManagerOf(AField);
  if (!split || !split->UseTimeSplit() || !split->TimePathsManager()->UseTimePath(ATimePath))
    return;
  RemovePart(*this, AField, split->TimePathsManager()->TimePathField(ATimePath)->Index(),
             [&] { split->TimePathsManager()->RemoveTimePath(ATimePath); });
}

void TplxCube::SetDatePaths(std::int32_t AFieldIndex, TplxDateTypes ADatePaths) {
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  TplxCommonUVField* field = plxUVField(*FFields, AFieldIndex);
  TplxSplitManager* split = SplitManagerOf(field);
  if (!split || !split->UseDateSplit()) return;
  SetParts(*this, field, AFieldIndex, [&] { split->DatePathsManager()->SetDatePaths(ADatePaths); });
}

void TplxCube::SetTimePaths(std::int32_t AFieldIndex, TplxTimeTypes ATimePaths) {
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  TplxCommonUVField* field = plxUVField(*FFields, AFieldIndex);
  TplxSplitManager* split = SplitManagerOf(field);
  if (!split || !split->UseTimeSplit()) return;
  SetParts(*this, field, AFieldIndex, [&] { split->TimePathsManager()->SetTimePaths(ATimePaths); });
}

std::unique_ptr<TplxBaseUniqueValues> TplxCube::NewAttributeUniqueValues(
    TplxAttributeField& AField) {
  TplxBaseUniqueValues* master =
      AField.MasterField() ? AField.MasterField()->UniqueValues() : nullptr;
  if (!master) return nullptr;
  return TplxAttributeUniqueValues::CreateAttribute(&AField, master, false, AField.AttributeType());
}

void TplxCube::AddAttributeSaved(TplxCommonUVField& AMaster, TplxCommonUVField& AField) {
  TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(&AMaster);
  auto* field = dynamic_cast<TplxAttributeField*>(&AField);
  // All tests come before the release: the field gives up its dictionary only once a manager is
  // there to take it and its type is known, which also makes the static_cast below valid.
  if (!attributes || !field || !dynamic_cast<TplxAttributeUniqueValues*>(field->UniqueValues()))
    return;
  // The manager owns attribute dictionaries; the field keeps using its own.
  auto* uv = static_cast<TplxAttributeUniqueValues*>(field->ReleaseOwnUniqueValues().release());
  field->SetUniqueValues(uv);
  attributes->AddAttributeSaved(std::unique_ptr<TplxAttributeUniqueValues>(uv));
}

void TplxCube::AddAttribute(TplxCommonUVField* AField,
                            const TplxFieldProperties& AFieldProperties) {
  if (!AField || !AField->UniqueValues()) return;
  TplxUVSplitHook* split = AField->UniqueValues()->SplitManager();
  // FindAttribute gives a negative index for a name not in use; a name already taken ends the call
  // without an alert.
  if (split && split->FindAttribute(AFieldProperties.CubeFieldName) >= 0) return;
  TplxCubeBracket bracket(*this);
  // A custom attribute: its values come from the custom attribute query.
  if (TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(AField);
      attributes && attributes->AddAttributeInRunTime(AFieldProperties, plxsft_Custom))
    AField->UniqueValues()->LoadAddons({attributes->FindAttribute(AFieldProperties.CubeFieldName)},
                                       TplxDateTypes{}, TplxTimeTypes{});
  bracket.Close({chc_AddedOneSplit}, AField->Index(), nullptr, -1);
}

void TplxCube::RemoveAttribute(TplxCommonUVField* AField, const std::string& AName) {
  if (!AField || !AField->UniqueValues()) return;
  TplxUVSplitHook* split = AField->UniqueValues()->SplitManager();
  const std::int32_t index = split ? split->FindAttribute(AName) : -1;
  if (index < 0) return;
  RemoveAttribute(AField, index);
}

void TplxCube::RemoveAttribute(TplxCommonUVField* AField, std::int32_t AAttributeIndex) {
  TplxAttributesManagerImpl* attributes = plxAttributesManagerOf(AField);
  if (!attributes || AAttributeIndex < 0 || AAttributeIndex >= attributes->AttributesCount())
    return;
  TplxCubeBracket bracket(*this);
  attributes->RemoveAttribute(AAttributeIndex);
  // AAttributeIndex is the position the attribute had before the removal.
  bracket.Close({chc_ChangedSplits}, AField->Index(), AField, AAttributeIndex);
}
