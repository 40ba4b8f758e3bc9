/*
 * Implements the fields placed in a slice region and the list that owns them. A field finds its
 * region and slice through its owner list and that list's container, and looks them up afresh on
 * each call. Its setters use the region as an index into the change-kind tables, and the chosen
 * kind is recorded when a slice bracket closes. The list only manages ownership and order: its own
 * methods open no bracket, so code that edits a list has to report the change itself.
 */
#include "engine/slice/base/field_of_region.h"

#include <algorithm>
#include <limits>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/base/slice_containers.h"
#include "engine/slice/slice/slice.h"

// ---------------------------------------------------------------- TplxCommonFieldOfRegion

TplxCommonFieldOfRegion::TplxCommonFieldOfRegion(TplxCommonFieldsOfRegion* AOwner)
    : FOwner(AOwner) {}

// Passing an owner does not put the field in its list. Index() stays -1 until Add or Insert takes
// it, though Container() already goes through AOwner.
TplxCommonFieldOfRegion::TplxCommonFieldOfRegion(TplxCommonFieldsOfRegion* AOwner,
                                                 const std::string& AName,
                                                 const std::string& ACaption)
    : TplxCommonFieldOfRegion(AOwner) {
  FName = AName;
  FCaption = ACaption;
  FAlignment = taLeftJustify;
}

// Defined here because the header only forward-declares TplxFormat, and destroying FFormat needs
// the complete type.
TplxCommonFieldOfRegion::~TplxCommonFieldOfRegion() = default;

TplxSliceContainer* TplxCommonFieldOfRegion::Container() const {
  return FOwner != nullptr ? FOwner->Container() : nullptr;
}

TplxSlice* TplxCommonFieldOfRegion::Slice() const {
  TplxSliceContainer* c = Container();
  return c != nullptr ? c->Slice() : nullptr;
}

// rf_None is a valid index too: the last entry of each change table, which holds chs_None.
TplxRegionOfField TplxCommonFieldOfRegion::Region() const {
  TplxSliceContainer* c = Container();
  return c != nullptr ? c->Region() : rf_None;
}

std::int32_t TplxCommonFieldOfRegion::Index() const {
  return FOwner != nullptr ? FOwner->IndexOf(this) : -1;
}

std::string TplxCommonFieldOfRegion::GetCaption() const {
  return FCaption.empty() ? FName : FCaption;
}

std::int16_t TplxCommonFieldOfRegion::GetCaptionWidth() const {
  // Zero means "not set", so such a field follows later changes of the slice's default width.
  if (FCaptionWidth != 0) return FCaptionWidth;
  const TplxSlice* slice = Slice();
  return slice != nullptr ? static_cast<std::int16_t>(slice->DefaultColWidth()) : 0;
}

void TplxCommonFieldOfRegion::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}

void TplxCommonFieldOfRegion::SetCaptionWidth(std::int16_t Value) {
  TplxSlice* slice = Slice();
  // For a measure field the table gives chs_None, so a new width there names no change kind.
  plxSetSliceSize(slice, FCaptionWidth, Value, slice != nullptr ? slice->DefaultColWidth() : 0,
                  {cplRegionWidthChange[Region()]});
}

void TplxCommonFieldOfRegion::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  TplxSliceBracket bracket(Slice());
  FAlignment = Value;
  bracket.Close({cplRegionWidthChange[Region()]});
}

void TplxCommonFieldOfRegion::Changed() {
  TplxSliceBracket bracket(Slice());
  bracket.Close({cplRegionRedrawChange[Region()]});
}

void TplxCommonFieldOfRegion::GeneralChanged() {
  TplxSliceBracket bracket(Slice());
  bracket.Close({cplRegionFieldSetChange[Region()]});
}

void TplxCommonFieldOfRegion::BeginUpdate() {
  if (TplxSlice* slice = Slice()) slice->StartChange();
}

// The slice is looked up again here, so the field must stay in the same slice between BeginUpdate
// and EndUpdate. If it were extracted in between, Slice() would be null and the opened change
// would not be stopped.
void TplxCommonFieldOfRegion::EndUpdate() {
  if (TplxSlice* slice = Slice()) slice->StopChange({});
}

void TplxCommonFieldOfRegion::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("field");
  AItem.SetProp("name", FName);
  // The effective caption is written, so a field with an empty caption is saved with its name in
  // both properties.
  AItem.SetProp("caption", GetCaption());
  AItem.SetProp("alignment", EnumToName(FAlignment));
  AItem.SetIntProp("captionwidth", GetCaptionWidth());
  // Only a format object of the field's own: an axis field shows its cube
  // field's format, which the cube keeps itself.
  if (FFormat != nullptr) {
    TplxXMLItem* child = AItem.Add();
    child->SetName("display_format");
    FFormat->ToXML(*child);
  }
}

void TplxCommonFieldOfRegion::LoadFromXML(const TplxXMLItem& AItem) {
  if (AItem.Name() != "field") return;
  // Assigned directly, so an override of SetName does not run during loading.
  FName = AItem.Prop("name");
  SetCaption(AItem.Prop("caption"));
  if (FName.empty()) FName = FCaption;
  SetAlignment(NameToEnum<TAlignment>(AItem.Prop("alignment"), FAlignment));
  // A width read from outside is kept within the stored range.
  const std::int32_t width = AItem.IntProp("captionwidth");
  // Clamping comes before the narrowing cast: 40000 becomes 32767, where the cast alone would wrap
  // it to -25536.
  SetCaptionWidth(static_cast<std::int16_t>(std::clamp<std::int32_t>(
      width, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())));
  // Each matching child is applied in turn, so with several the last one wins.
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem* child = AItem.Items(i);
    if (child->Name() != "display_format") continue;
    TplxFormat format;
    format.FromXML(*child);
    SetDisplayFormat(format);
  }
}

// ---------------------------------------------------------------- TplxCommonFieldsOfRegion

TplxCommonFieldsOfRegion::~TplxCommonFieldsOfRegion() = default;

// AField must not be null, since it is dereferenced before it is stored.
std::int16_t TplxCommonFieldsOfRegion::Add(std::unique_ptr<TplxCommonFieldOfRegion> AField) {
  AField->FOwner = this;
  FFields.push_back(std::move(AField));
  return static_cast<std::int16_t>(FFields.size() - 1);
}

void TplxCommonFieldsOfRegion::Insert(std::unique_ptr<TplxCommonFieldOfRegion> AField,
                                      std::int32_t AIndex) {
  AField->FOwner = this;
  // Negatives are raised to 0 before the unsigned cast, which would otherwise turn them into huge
  // positions at the end. With three fields, -2 gives 0 and 7 gives 3.
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(AIndex, 0)), FFields.size());
  FFields.insert(FFields.begin() + static_cast<std::ptrdiff_t>(at), std::move(AField));
}

void TplxCommonFieldsOfRegion::Delete(std::int32_t AIndex) {
  // The field leaves the list before it is freed, so nothing it does while
  // it goes sees it in the list.
  std::unique_ptr<TplxCommonFieldOfRegion> field = Extract(AIndex);
}

std::unique_ptr<TplxCommonFieldOfRegion> TplxCommonFieldsOfRegion::Extract(std::int32_t AIndex) {
  // A bad index, negative ones included, makes at() throw before the list is altered.
  std::unique_ptr<TplxCommonFieldOfRegion> field =
      std::move(FFields.at(static_cast<std::size_t>(AIndex)));
  FFields.erase(FFields.begin() + static_cast<std::ptrdiff_t>(AIndex));
  // A field handed out no longer reaches the container or slice, so its Region() is rf_None.
  field->FOwner = nullptr;
  return field;
}

void TplxCommonFieldsOfRegion::Move(std::int32_t ACurIndex, std::int32_t ANewIndex) {
  if (ACurIndex == ANewIndex) return;
  std::unique_ptr<TplxCommonFieldOfRegion> field = Extract(ACurIndex);
  // ANewIndex counts positions after the removal, so it is the field's final index: in A B C D,
  // Move(0, 2) leaves B C D and then gives B C A D.
  Insert(std::move(field), ANewIndex);
}

void TplxCommonFieldsOfRegion::Clear() {
  while (!FFields.empty()) Delete(static_cast<std::int32_t>(FFields.size()) - 1);
}

std::int32_t TplxCommonFieldsOfRegion::IndexOf(const TplxCommonFieldOfRegion* AField) const {
  for (std::size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i].get() == AField) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TplxCommonFieldsOfRegion::IndexByName(const std::string& AName) const {
  for (std::size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i]->Name() == AName) return static_cast<std::int32_t>(i);
  return -1;
}
