/*
 * Edits the ordered field lists of the page and the axes and saves and loads them, keeping the
 * stored position of the measures level in step with the fields. An edit opens a TplxSliceBracket,
 * changes the list, corrects the position and closes the bracket with the kinds of change it made,
 * or with none when nothing moved. Placing by visible slot first becomes a list index and a
 * before-or-after flag, and then takes the same path as placing by index. The position itself
 * lives in the slice's one measures container, so a change to one region's list can require a
 * correction there.
 */
#include "engine/slice/base/slice_containers.h"

#include <algorithm>
#include <limits>

#include "engine/cube/base/xml.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

// ---------------------------------------------------------------- TplxSliceContainer

void TplxSliceContainer::SetAlignment(TAlignment Value) {
  // Tested before the bracket opens, so setting the same alignment again records no change.
  if (Value == FAlignment) return;
  TplxSliceBracket bracket(FSlice);
  FAlignment = Value;
  bracket.Close({cplRegionWidthChange[AlignmentRegion()]});
}

void TplxSliceContainer::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName(std::string(RegionToName[FRegion]));
  AItem.SetProp("alignment", EnumToName(FAlignment));
}

void TplxSliceContainer::LoadFromXML(const TplxXMLItem& AItem) {
  FAlignment = NameToEnum<TAlignment>(AItem.Prop("alignment"), taLeftJustify);
}

// ---------------------------------------------------------------- TplxFieldsContainer

TplxFieldsContainer::TplxFieldsContainer(TplxSlice* ASlice, TplxRegionOfField ARegion)
    : TplxSliceContainer(ASlice, ARegion), FFields(std::make_unique<TplxAxisFields>(this)) {}

TplxFieldsContainer::~TplxFieldsContainer() = default;

std::int16_t TplxFieldsContainer::GetLevelCount() const {
  return FFields->Count();
}

std::int16_t TplxFieldsContainer::AddMeasuresField() {
  return InsertMeasuresField(FFields->Count());
}

TplxMeasuresContainer* TplxFieldsContainer::Measures() const {
  return FSlice != nullptr ? FSlice->MeasuresContainer() : nullptr;
}

bool TplxFieldsContainer::HoldsMeasures() const {
  const TplxMeasuresContainer* m = Measures();
  // The measures container names one holder, so at most one region answers true; the position
  // corrections in the edits below rely on that.
  return m != nullptr && m->Container() == this;
}

std::int16_t TplxFieldsContainer::GetMeasuresPosition() const {
  if (!HoldsMeasures()) return -1;
  const std::int16_t position = Measures()->Position();
  return position != -1 && position <= FFields->Count() ? position : FFields->Count();
}

bool TplxFieldsContainer::ContainField(const TplxSliceField* ASliceField) const {
  return FFields->FindSliceField(ASliceField) >= 0;
}

// Three cases in turn: the slice field is already here and only moves, another region shows it and
// gives its axis field up, or a new axis field is made. Each case corrects the measures position
// for itself, because the list index alone does not say on which side of the level the field ends
// up.
void TplxFieldsContainer::InsertField(TplxSliceField* ASliceField, std::int16_t AIndexInList,
                                      const std::string& AName, const std::string& ACaption,
                                      bool ABeforeMeasures) {
  if (ASliceField == nullptr) return;
  TplxSliceBracket bracket(FSlice);
  TplxChangesInSlice kinds = RegionToChangeTypeMap[FRegion];
  TplxMeasuresContainer* measures = Measures();
  const bool holdsMeasures = HoldsMeasures();

  const std::int32_t index = FFields->FindSliceField(ASliceField);
  if (index >= 0) {
    // A move within this container.
    if (index == AIndexInList && holdsMeasures) {
      const std::int16_t position = measures->FPosition;
      if (index == position && ABeforeMeasures)
        InsertMeasuresField(static_cast<std::int16_t>(position + 1));
      else if (position == index + 1 && !ABeforeMeasures)
        InsertMeasuresField(static_cast<std::int16_t>(position - 1));
      bracket.Close();
      return;
    }
    // The list keeps its length in a move, so the last valid target is Count - 1, whereas an
    // insertion further down may also use Count.
    const std::int32_t to =
        std::clamp<std::int32_t>(AIndexInList, 0, static_cast<std::int32_t>(FFields->Count()) - 1);
    FFields->Move(index, to);
    if (holdsMeasures && measures->FPosition != -1) {
      std::int16_t& position = measures->FPosition;
      // A move to the left raises the position when the field crosses from behind the level to the
      // front. With the level at 2, moving field 3 to 0 puts one more field before it, so the
      // position becomes 3.
      if (to < index) {
        if ((to == position && ABeforeMeasures) || (index >= position && position > to)) ++position;
      } else if (to > index) {
        // A move to the right lowers the position when the field leaves the front for a place
        // beyond the level: with the level at 1, field 0 moved to 3 leaves no field before it, so
        // the position becomes 0.
        if (to == position && ABeforeMeasures)
          ++position;
        else if (index < position && position < to)
          --position;
      }
    }
    bracket.Close(kinds);
    return;
  }

  // Taken from the first other region that shows the slice field.
  std::unique_ptr<TplxCommonFieldOfRegion> taken;
  TplxFieldsContainer* places[] = {FSlice->PageContainer(), FSlice->XAxisContainer(),
                                   FSlice->YAxisContainer()};
  for (TplxFieldsContainer* place : places) {
    if (place == nullptr || place == this) continue;
    const std::int32_t i = place->Fields()->FindSliceField(ASliceField);
    if (i < 0) continue;
    // A move between regions changes both of them, so the kind of the region that loses the field
    // joins the kind of this one.
    kinds.Include(place->Region() == rf_Page
                      ? chs_CapPage
                      : (place->Region() == rf_CapXAx ? chs_CapXAxis : chs_CapYAxis));
    // Only one region holds the measures level, so either this correction for the source or the
    // one after the insertion applies, never both.
    if (place->HoldsMeasures() && measures->FPosition != -1 && i < measures->FPosition)
      --measures->FPosition;
    // The axis field object itself changes hands instead of being rebuilt, so its top-N rule comes
    // along and has to be checked after the insertion.
    taken = place->Fields()->Extract(i);
    break;
  }
  // Must be read before the next step fills taken with a new axis field, after which the two cases
  // look alike.
  const bool moved = taken != nullptr;
  if (!moved)
    taken = std::make_unique<TplxAxisField>(
        FFields.get(), ASliceField, AName.empty() ? ASliceField->GetFieldName() : AName,
        ACaption.empty() ? ASliceField->GetCaption() : ACaption);
  // Fetched now because the insertion moves the pointer out of taken.
  TplxTopNProcessor* topN = static_cast<TplxAxisField*>(taken.get())->TopNProcessor();

  const std::int32_t at = std::clamp<std::int32_t>(AIndexInList, 0, FFields->Count());
  // When the new field lands on the level's own index, the flag decides: at index 1 with the level
  // at 1, standing before it raises the position to 2, otherwise the position stays 1 and the
  // field follows the level. The test against the int16 maximum also keeps the increment from
  // overflowing.
  FFields->Insert(std::move(taken), at);
  // A position past every field (the page keeps any) stays where it is.
  if (holdsMeasures && measures->FPosition != -1 &&
      measures->FPosition < std::numeric_limits<std::int16_t>::max() &&
      (at < measures->FPosition || (at == measures->FPosition && ABeforeMeasures)))
    ++measures->FPosition;
  // A top-N rule works on an axis only, and a moved one may not join others.
  if (moved && topN->Active() &&
      (FRegion == rf_Page || (FSlice->TopNs() != nullptr && FSlice->TopNs()->ActiveCount() > 1)))
    topN->SetActive(false);
  bracket.Close(kinds);
}

std::int16_t TplxFieldsContainer::VisiblePositionInRegionToIndex(std::int16_t AVisPosition,
                                                                 bool& ABeforeMeasures) const {
  // With three fields and the level at 1 the slots are field 0, level, field 1, field 2. Slot 1
  // gives index 1 before the level, slot 2 gives index 1 after it, and slot 3 gives index 2.
  // Without the level here, slots and list indexes are the same.
  const std::int16_t level = GetMeasuresLevel();
  const TplxMeasuresContainer* measures = Measures();
  if (level == -1 || (measures != nullptr && measures->Position() != -1 && level >= AVisPosition)) {
    ABeforeMeasures = true;
    return AVisPosition;
  }
  ABeforeMeasures = false;
  return static_cast<std::int16_t>(AVisPosition - 1);
}

void TplxFieldsContainer::InsertFieldInPosition(TplxSliceField* ASliceField,
                                                std::int16_t AVisPosition, const std::string& AName,
                                                const std::string& ACaption) {
  if (ASliceField == nullptr) return;
  bool before = true;
  std::int16_t index = VisiblePositionInRegionToIndex(AVisPosition, before);
  const std::int32_t here = FFields->FindSliceField(ASliceField);
  // InsertField takes the index the field has after the move, and a field leaving a place further
  // left shifts the rest down by one: without the measures here, field 0 sent to slot 3 ends at
  // index 2.
  if (here >= 0 && here < index) --index;
  InsertField(ASliceField, index, AName, ACaption, before);
}

void TplxFieldsContainer::RemoveField(const TplxSliceField* ASliceField) {
  const std::int32_t i = FFields->FindSliceField(ASliceField);
  if (i >= 0) RemoveFieldByIndex(static_cast<std::int16_t>(i));
}

void TplxFieldsContainer::RemoveFieldByIndex(std::int16_t AIndexInList) {
  // Refused before the bracket opens, so a bad index records no change.
  if (AIndexInList < 0 || AIndexInList >= FFields->Count()) return;
  TplxSliceBracket bracket(FSlice);
  FFields->Delete(AIndexInList);
  TplxMeasuresContainer* measures = Measures();
  // Removing a field in front of the level pulls it back by one: with the level at 2, removing
  // field 0 gives 1, while removing field 2, which stands behind it, changes nothing.
  if (HoldsMeasures() && measures->FPosition != -1 && AIndexInList < measures->FPosition)
    --measures->FPosition;
  bracket.Close(RegionToChangeTypeMap[FRegion]);
}

std::int16_t TplxFieldsContainer::InsertMeasuresField(std::int16_t AIndex) {
  TplxMeasuresContainer* measures = Measures();
  if (measures == nullptr) return -1;
  TplxSliceBracket bracket(FSlice);
  // The level has to belong to this container before a position in it means anything, so the
  // container is changed first and the position set afterwards.
  if (measures->Container() != this) {
    measures->SetContainer(this);
  } else if (measures->Position() != -1 && measures->Position() == AIndex) {
    bracket.Close();
    return AIndex;
  }
  // SetContainer refuses while the cube is not active: the level stays where it is.
  if (measures->Container() == this && measures->Position() != -1) measures->SetPosition(AIndex);
  bracket.Close();
  // A stored -1 is reported as 0. When the change of container was refused, this is the position
  // in the container that still holds the level.
  return measures->Position() == -1 ? 0 : measures->Position();
}

std::int16_t TplxFieldsContainer::InsertMeasuresFieldInPosition(std::int16_t AVisPosition) {
  bool before = true;
  return InsertMeasuresField(VisiblePositionInRegionToIndex(AVisPosition, before));
}

void TplxFieldsContainer::DeleteMeasuresField() {
  if (FRegion != rf_Page) InsertMeasuresField(0);
}

void TplxFieldsContainer::SaveToXML(TplxXMLItem& AItem) const {
  TplxSliceContainer::SaveToXML(AItem);
  TplxXMLItem* fields = AItem.Add("fields");
  // The order of the children is the display order, which LoadFromXML restores by adding them one
  // by one.
  for (std::int32_t i = 0; i < FFields->Count(); ++i) FFields->Items(i)->SaveToXML(*fields->Add());
}

void TplxFieldsContainer::LoadFromXML(const TplxXMLItem& AItem) {
  TplxSliceContainer::LoadFromXML(AItem);
  // Cleared before the lookup, so a document without "fields" leaves the container empty instead
  // of keeping the old fields.
  FFields->Clear();
  const std::int32_t at = AItem.Find("fields");
  if (at < 0) return;
  const TplxXMLItem& fields = *AItem.Items(at);
  for (std::int32_t k = 0; k < fields.Count(); ++k) {
    auto field = std::make_unique<TplxAxisField>(FFields.get());
    field->LoadFromXML(*fields.Items(k));
    // A field whose slice field is gone (or that names none) is dropped, and
    // so is one whose slice field the document has placed already: a slice
    // field stands in one place only.
    TplxRegionOfField region = rf_None;
    // The new field joins the list only after this test, so the search cannot find the field
    // itself; of two entries for one slice field, the first loaded stays.
    if (field->SliceField() != nullptr &&
        FSlice->FindSliceFieldInRegions(field->SliceField(), region) < 0)
      FFields->Add(std::move(field));
  }
}

// ---------------------------------------------------------------- TplxPageContainer

std::int16_t TplxPageContainer::GetMeasuresLevel() const {
  if (!HoldsMeasures()) return -1;
  const std::int16_t position = Measures()->Position();
  return position == -1 ? 0 : std::min(position, FFields->Count());
}

std::int16_t TplxPageContainer::AddFilterField(TplxSliceField* ASliceField,
                                               const std::string& AName,
                                               const std::string& ACaption) {
  InsertField(ASliceField, FFields->Count(), AName, ACaption, true);
  // Looked up again because a field that was already on the page ends at Count - 1, not at the
  // count passed in.
  return static_cast<std::int16_t>(FFields->FindSliceField(ASliceField));
}

void TplxPageContainer::InsertFilterField(TplxSliceField* ASliceField, std::int16_t AIndex,
                                          const std::string& AName, const std::string& ACaption) {
  InsertField(ASliceField, AIndex, AName, ACaption, true);
}
