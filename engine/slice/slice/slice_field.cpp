/*
 * Implements what a slice keeps for one field of its cube: caption, sizes, collapse flags, and
 * access to values, groups and filters. The base class holds the display state itself and reports
 * changes through the slice's brackets, the shared size setter or the axis container that shows
 * the field. The cube-backed class forwards values, captions and groups to the cube field, and
 * filter calls to a field filter found in its constructor; without that filter, reads give a
 * neutral answer and writes do nothing. The last classes differ in where the count of unique
 * values comes from and in what they read from the cube field when constructed.
 */
#include "engine/slice/slice/slice_field.h"

#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/attributes.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/filters/field_filters.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_fields.h"

namespace {

// Stores a plain number in a node's Data pointer. It is not an address and must not be
// dereferenced; a reader casts it back through intptr_t. Index 0 normally becomes a null pointer,
// so null Data here still means the first entry.
void* TreeData(std::int32_t AIndex) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(AIndex));
}

// The axis showing the slice field, with the field's index there; none when
// it stands on the page or nowhere.
TplxAxisContainer* AxisOf(const TplxSliceField* AField, std::int32_t& AIndex) {
  // AIndex is written even when the result is null: a field on the page may yield its position
  // there. Callers must therefore test the returned axis, not the index.
  TplxRegionOfField region = rf_None;
  AIndex = AField->Slice()->FindSliceFieldInRegions(AField, region);
  if (region == rf_CapXAx) return AField->Slice()->XAxisContainer();
  if (region == rf_CapYAx) return AField->Slice()->YAxisContainer();
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TplxSliceField

TplxSliceField::TplxSliceField(TplxSlice* ASlice)
    : FSlice(ASlice),
      FPopUpWidth(static_cast<std::int16_t>(ASlice->PopupWidthDefault())),
      FPopupShowAvailable(ASlice->PopupShowAvailableDefault()) {}

// An empty FCaption means that the field has no caption of its own, and the field name stands in
// for it.
std::string TplxSliceField::GetCaption() const {
  return FCaption.empty() ? GetFieldName() : FCaption;
}

void TplxSliceField::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  // Opened before the first change so that brackets opened by the calls below nest in this one and
  // lead to a single rebuild. If a step throws, the destructor takes the count back without
  // rebuilding.
  TplxSliceBracket bracket(FSlice);
  // Copies of the old caption follow; a caption the user gave an axis field stays.
  const std::string old = GetCaption();
  TplxFieldsContainer* places[] = {FSlice->PageContainer(), FSlice->XAxisContainer(),
                                   FSlice->YAxisContainer()};
  // The comparison uses the caption as shown before the change, fallback included. With FCaption
  // empty and the field name "Sales", an axis field captioned "Sales" gets the new text, while one
  // captioned "Turnover" keeps its own.
  for (TplxFieldsContainer* place : places) {
    const std::int32_t i = place->Fields()->FindSliceField(this);
    if (i < 0) continue;
    TplxAxisField* field = place->Fields()->Items(i);
    if (field->GetCaption() == old) field->SetCaption(Value);
  }
  FCaption = Value;
  // An order by display label depends on the caption, so the list is indexed again, and this has
  // to wait until FCaption holds the new text.
  if (FSlice->FieldsOrder() == plfloByFieldDisplayLabel) FSlice->SliceFields()->ReIndex();
  bracket.Close();
}

// Widths are reported as chs_YWidth and heights as chs_XHeight, because a field's width counts on
// the Y axis and its height on the X axis. By themselves these kinds make the slice's rebuild name
// the regions to redraw, without refilling trees or the matrix.
void TplxSliceField::SetWidth(std::int16_t Value) {
  plxSetSliceSize(FSlice, FWidth, Value, FSlice->DefaultColWidth(), {chs_YWidth});
}

void TplxSliceField::SetWidthSubGroup(std::int16_t Value) {
  plxSetSliceSize(FSlice, FWidthSubGroup, Value, FSlice->DefaultColWidth(), {chs_YWidth});
}

void TplxSliceField::SetHeight(std::int16_t Value) {
  plxSetSliceSize(FSlice, FHeight, Value, FSlice->DefaultRowHeight(), {chs_XHeight});
}

void TplxSliceField::SetHeightSubGroup(std::int16_t Value) {
  plxSetSliceSize(FSlice, FHeightSubGroup, Value, FSlice->DefaultRowHeight(), {chs_XHeight});
}

// Sub-group levels stand between field levels, so a field's level is looked
// up rather than taken from its place in the axis.
void TplxSliceField::SetCollapsed(bool Value) {
  if (Value == FCollapsed) return;
  // The flag is stored before the axis is looked up, so it is kept for a field on the page or
  // nowhere, which has no level to collapse.
  FCollapsed = Value;
  std::int32_t index = -1;
  if (TplxAxisContainer* axis = AxisOf(this, index)) {
    const std::int16_t level = axis->GetLevelOfRegionFieldAbs(index);
    // The call takes the expanded state, hence the negation. A negative level means there is
    // nothing to expand or collapse, and the flag alone changes.
    if (level >= 0) axis->SetExpandedLevelInternal(level, false, !Value);
  }
}

void TplxSliceField::SetCollapsedSubGroup(bool Value) {
  if (Value == FCollapsedSubGroup) return;
  FCollapsedSubGroup = Value;
  std::int32_t index = -1;
  TplxAxisContainer* axis = AxisOf(this, index);
  if (axis == nullptr) return;
  const std::int16_t level = axis->GetLevelOfRegionFieldAbs(index);
  // The sub-group level lies directly below the field's own: with the field at level 2, level 3 is
  // the one changed. The visibility test must come first, since without a visible sub-group level
  // the next number would belong to something else.
  if (level >= 0 && axis->AxisSourceTree()->GSubLevelVisible(level))
    axis->SetExpandedLevelInternal(static_cast<std::int16_t>(level + 1), false, !Value);
}

void TplxSliceField::SetShowAllValues(bool Value) {
  if (Value == FShowAllValues) return;
  FShowAllValues = Value;
  // On the page or nowhere the flag is just stored; there is no axis to rebuild.
  std::int32_t index = -1;
  TplxAxisContainer* axis = AxisOf(this, index);
  if (axis == nullptr) return;
  // The bracket encloses no work and serves to report the change. The axis kind makes the rebuild
  // fill that axis's source tree again, then its indexes, axis tree and the matrix. Inside an
  // outer bracket this waits for the outermost close.
  TplxSliceBracket bracket(FSlice);
  bracket.Close({axis->Region() == rf_CapXAx ? chs_CapXAxis : chs_CapYAxis});
}

plat::Variant TplxSliceField::GetCurrentValue() const {
  // The current record is shared state of the slice's field list, so all its fields answer for the
  // same row. A row of -1 means there is none and gives an empty variant; GetCurrentCaption gives
  // an empty string.
  const std::int32_t row = FSlice->SliceFields()->FRow;
  return row == -1 ? plat::Variant() : GetUVValueFromRec(row);
}

std::string TplxSliceField::GetCurrentCaption() const {
  const std::int32_t row = FSlice->SliceFields()->FRow;
  return row == -1 ? std::string() : GetUVCaptionFromRec(row);
}

// Tag says how a node's Data is to be read: an index of a unique value, a group number, or a
// position within a group or among the ungrouped values. Positions must be translated by
// GetGroupUVIndexByOrder or GetNonGroupUVIndexByOrder before use as value indexes. Group 1 with
// three values gives a node with Data 1 and children with Data 0, 1 and 2.
std::unique_ptr<TplxTree> TplxSliceField::BuildUVTree(bool ShowAvailable) const {
  auto tree = std::make_unique<TplxTree>();
  auto add = [&](TplxTreeNode* AParent, std::int32_t AData, std::int32_t ATag) {
    TplxTreeNode* node = tree->AddChild(AParent);
    node->Data = TreeData(AData);
    node->Tag = ATag;
    return node;
  };
  if (!GetHasGroups()) {
    // The loop runs in display order, but the node stores the value's index, so the node stays
    // meaningful whatever its place in the tree.
    for (std::int32_t o = 0; o < GetUVCount(); ++o) {
      const std::int32_t i = GetUVIndexByOrder(o);
      if (!ShowAvailable || GetUVAvailable(i)) add(nullptr, i, cplUVTreeValueTag);
    }
    return tree;
  }
  for (std::int32_t g = 0; g < GetGroupCount(); ++g) {
    TplxTreeNode* group = add(nullptr, g, cplUVTreeGroupTag);
    for (std::int32_t j = 0; j < GetGroupUVCount(g); ++j) add(group, j, cplUVTreeGroupValueTag);
  }
  for (std::int32_t j = 0; j < GetNonGroupUVCount(); ++j)
    add(nullptr, j, cplUVTreeNonGroupValueTag);
  return tree;
}

// The layout document writes and reads this element; nothing of it yet.
void TplxSliceField::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("field");
  AItem.SetProp("name", GetFieldName());
  // The effective caption is written, so a field without its own caption saves its name, and
  // loading makes that name an explicit caption.
  AItem.SetProp("caption", GetCaption());
  AItem.SetIntProp("Width", FWidth);
  AItem.SetIntProp("Height", FHeight);
  AItem.SetIntProp("PopupWidth", FPopUpWidth);
  AItem.SetBoolProp("PopupShowAvailable", FPopupShowAvailable);
  AItem.SetBoolProp("Collapsed", FCollapsed);
  AItem.SetBoolProp("CollapsedSubGroup", FCollapsedSubGroup);
}

void TplxSliceField::LoadFromXML(const TplxXMLItem& AItem) {
  // The caption and sizes go through the setters, so slice and axis fields learn of them.
  // SetCaption closes a bracket of its own; a caller loading many fields should hold an outer one
  // to avoid a rebuild for each.
  SetCaption(AItem.Prop("caption"));
  SetWidth(plxInt16Prop(AItem, "Width"));
  SetHeight(plxInt16Prop(AItem, "Height"));
  SetPopUpWidth(plxInt16Prop(AItem, "PopupWidth"));
  SetPopupShowAvailable(AItem.BoolProp("PopupShowAvailable"));
  // The flags only: the levels are expanded or collapsed when the axes are built.
  if (AItem.PropExists("Collapsed")) {
    // The presence of Collapsed decides for both flags: without it neither is touched, even if
    // CollapsedSubGroup is there.
    FCollapsed = AItem.BoolProp("Collapsed");
    FCollapsedSubGroup = AItem.BoolProp("CollapsedSubGroup");
  }
}

// ---------------------------------------------------------------- TplxCommonSliceCubeField

TplxCommonSliceCubeField::TplxCommonSliceCubeField(TplxSlice* ASlice, TplxCommonField* ACubeField)
    : TplxSliceField(ASlice), FCubeField(ACubeField), FCubeFieldFilter(nullptr) {
  // Written straight to FCaption, since a field under construction has no copies on the axes to
  // rename and needs no bracket.
  FCaption = ACubeField->CubeFieldDisplayLabel();
  // Without a filter manager the filter pointer stays null, and the filter methods below take
  // their neutral branch.
  if (TplxFilterManager* manager = ASlice->FilterManager())
    FCubeFieldFilter = manager->GetUVFilter()->CubeFieldFilter(plxCubeFieldOf(ACubeField));
}

bool TplxCommonSliceCubeField::GetUVFilterActive() const {
  // This answers for the manager's whole filter on unique values, not for this field alone.
  const TplxFilterManager* manager = FSlice->FilterManager();
  return manager != nullptr && manager->GetUVFilter()->Active();
}

std::int32_t TplxCommonSliceCubeField::GetUVFilteredValuesCount() const {
  return FCubeFieldFilter != nullptr ? FCubeFieldFilter->FilteredValuesCount() : 0;
}

// Without a field filter no value counts as passing, so a group's state reads as csUnchecked,
// whereas GetUVAvailable answers true in the same case.
bool TplxCommonSliceCubeField::GetUVFilterOf(std::int32_t AUVIndex) const {
  return FCubeFieldFilter != nullptr && FCubeFieldFilter->Filter(AUVIndex);
}

void TplxCommonSliceCubeField::SetUVFilterOf(std::int32_t AUVIndex, bool Value) {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->SetFilter(AUVIndex, Value);
}

bool TplxCommonSliceCubeField::GetUVFilterOfValue(const plat::Variant& AVarValue) const {
  return FCubeFieldFilter != nullptr && FCubeFieldFilter->FilterByValue(AVarValue);
}

void TplxCommonSliceCubeField::SetUVFilterOfValue(const plat::Variant& AVarValue, bool Value) {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->SetFilterByValue(AVarValue, Value);
}

TplxCheckState TplxCommonSliceCubeField::GetUVFilterStateOfGroup(std::int32_t AGroupIndex) const {
  const std::int32_t count = GetGroupUVCount(AGroupIndex);
  std::int32_t passing = 0;
  for (std::int32_t n = 0; n < count; ++n)
    if (GetUVFilterOf(GetGroupUVIndexByOrder(AGroupIndex, n))) ++passing;
  // Zero is tested first, so an empty group reads as unchecked although its passing count equals
  // its size. In a group of three, two passing values give csGrayed and three give csChecked.
  if (passing == 0) return csUnchecked;
  return passing == count ? csChecked : csGrayed;
}

// Runs an edit of many values inside one change bracket of the filter manager, so that the group
// setters report once instead of value by value. Without a manager or a field filter the edit is
// not run at all.
template <class TEdit>
void TplxCommonSliceCubeField::EditGroupFilter(TEdit&& AEdit) {
  TplxFilterManager* manager = FSlice->FilterManager();
  if (manager == nullptr || FCubeFieldFilter == nullptr) return;
  // Opened outside the try: if opening itself throws, the handler must not close a bracket on its
  // behalf.
  manager->StartChangeExt();
  try {
    AEdit();
  } catch (...) {
    // The manager's bracket is closed whatever the edit did.
    manager->StopChange({});
    // The caller still gets the error; the bracket was closed with an empty set, so this edit
    // names no kind of change.
    throw;
  }
  // The kind is chosen after the edit has run, so it reflects whether the manager's filter is
  // active at the close.
  manager->StopChangeExt(
      {GetUVFilterActive() ? chf_ActivedFilterChanged : chf_NonActivedFilterChanged}, -1);
}

void TplxCommonSliceCubeField::SetUVFilterStateOfGroup(std::int32_t AGroupIndex,
                                                       TplxCheckState Value) {
  // Grayed describes a mix and does not say which values should pass, so it can be read but not
  // set.
  if (Value == csGrayed) return;
  EditGroupFilter([&] {
    for (std::int32_t n = 0; n < GetGroupUVCount(AGroupIndex); ++n)
      SetUVFilterOf(GetGroupUVIndexByOrder(AGroupIndex, n), Value == csChecked);
  });
}

void TplxCommonSliceCubeField::SetUVGroupSingleIndex(std::int32_t Value) {
  // Applies to filters that hold a set of values. Without a field filter the type reads as
  // uvft_Set, so this test lets the call through and EditGroupFilter ends it.
  if (GetUVFilterType() == uvft_Single) return;
  EditGroupFilter([&] {
    // Clearing must precede the loop, or it would wipe out the group just chosen. With groups
    // holding values 0, 1 and 2, 3, choosing group 1 leaves 2 and 3 passing.
    SetNoneFilter();
    for (std::int32_t n = 0; n < GetGroupUVCount(Value); ++n)
      SetUVFilterOf(GetGroupUVIndexByOrder(Value, n), true);
  });
}

std::string TplxCommonSliceCubeField::GetUVCaption(std::int32_t AUVIndex) const {
  // Like the forwards below, this asks the cube field at each call and keeps no copy. FCubeField
  // is used without a null test, so it must be valid from construction on.
  return FCubeField->CaptionValueAtIndex(AUVIndex);
}

plat::Variant TplxCommonSliceCubeField::GetUVValue(std::int32_t AUVIndex) const {
  return FCubeField->ValueAsVariantAtIndex(AUVIndex);
}

bool TplxCommonSliceCubeField::GetCanGroup() const {
  return FCubeField->GetCanGroup();
}
void TplxCommonSliceCubeField::SetCanGroup(bool Value) {
  FCubeField->SetCanGroup(Value);
}
bool TplxCommonSliceCubeField::GetHasGroups() const {
  return FCubeField->HasGroups();
}
std::int32_t TplxCommonSliceCubeField::GetGroupCount() const {
  return FCubeField->GroupCount();
}

std::string TplxCommonSliceCubeField::GetGroupCaption(std::int32_t AGroupIndex) const {
  return FCubeField->GroupCaption(AGroupIndex);
}

void TplxCommonSliceCubeField::SetGroupCaption(std::int32_t AGroupIndex, const std::string& Value) {
  // The caption is handed to the cube field, not kept here, so its effect is not confined to this
  // slice field.
  FCubeField->SetGroupCaption(AGroupIndex, Value);
}

std::int32_t TplxCommonSliceCubeField::GetGroupIndexOfUV(std::int32_t AUVIndex) const {
  return FCubeField->GroupIndexOfUV(AUVIndex);
}

std::int32_t TplxCommonSliceCubeField::GetGroupIndexByOrder(std::int32_t AOrder) const {
  return FCubeField->GroupIndexByOrder(AOrder);
}

std::int32_t TplxCommonSliceCubeField::GetGroupUVCount(std::int32_t AGroupIndex) const {
  return FCubeField->GroupUVCount(AGroupIndex);
}

std::string TplxCommonSliceCubeField::GetUVCaptionInGroup(std::int32_t AGroupIndex,
                                                          std::int32_t AOrder) const {
  return FCubeField->UVCaptionInGroup(AGroupIndex, AOrder);
}

std::int32_t TplxCommonSliceCubeField::GetNonGroupUVCount() const {
  return FCubeField->NonGroupUVCount();
}

std::string TplxCommonSliceCubeField::GetUVCaptionInNonGroups(std::int32_t AOrder) const {
  return FCubeField->UVCaptionInNonGroups(AOrder);
}

std::int32_t TplxCommonSliceCubeField::GetNonGroupUVIndexByOrder(std::int32_t AOrder) const {
  return FCubeField->NonGroupUVIndexByOrder(AOrder);
}

std::int32_t TplxCommonSliceCubeField::GetGroupUVIndexByOrder(std::int32_t AGroupIndex,
                                                              std::int32_t AOrder) const {
  // Turns a position within a group into the index of a unique value, which is what the filter
  // methods take. The group filter methods above rely on it.
  return FCubeField->GroupUVIndexByOrder(AGroupIndex, AOrder);
}

TplxCommonGroupManager* TplxCommonSliceCubeField::GetGroupManager() const {
  return FCubeField->GetGroupManager();
}

void TplxCommonSliceCubeField::SetUVFilterType(TplxUVFilterType Value) {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->SetUVFilterType(Value);
}

TplxUVFilterType TplxCommonSliceCubeField::GetUVFilterType() const {
  return FCubeFieldFilter != nullptr ? FCubeFieldFilter->UVFilterType() : uvft_Set;
}

std::int32_t TplxCommonSliceCubeField::GetUVSingleIndex() const {
  // With no filter there is no single chosen value, and -1 says so.
  return FCubeFieldFilter != nullptr ? FCubeFieldFilter->UVSingleIndex() : -1;
}

void TplxCommonSliceCubeField::SetUVSingleIndex(std::int32_t Value) {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->SetUVSingleIndex(Value);
}

const TplxFormat* TplxCommonSliceCubeField::GetDisplayFormat() const {
  return FCubeField->DisplayFormat();
}

void TplxCommonSliceCubeField::SetDisplayFormat(const TplxFormat& Value) {
  FCubeField->SetDisplayFormat(Value);
}

bool TplxCommonSliceCubeField::GetUVAvailable(std::int32_t AUVIndex) const {
  return FCubeFieldFilter == nullptr || FCubeFieldFilter->Available(AUVIndex);
}

std::int32_t TplxCommonSliceCubeField::GetUVAvailableCount() const {
  // Must agree with GetUVAvailable: without a filter each value is available, so the count is that
  // of all unique values.
  return FCubeFieldFilter != nullptr ? FCubeFieldFilter->UVAvailableCount() : GetUVCount();
}

std::string TplxCommonSliceCubeField::GetFieldName() const {
  return FCubeField->CubeFieldName();
}

std::int32_t TplxCommonSliceCubeField::GetUVIndexAndVariantFromRec(std::int32_t ARecIndex,
                                                                   plat::Variant& AValue) const {
  // One lookup yields both the index and the value. The readers by record pass ARecIndex on
  // unchecked, so callers screen out the -1 of a missing row first, as GetCurrentValue does.
  return FCubeField->Cube()->SourceHolder()->GetUniqueValueIndexAndAsVariant(ARecIndex, *FCubeField,
                                                                             AValue);
}

std::int32_t TplxCommonSliceCubeField::GetUVIndexFromRec(std::int32_t ARecIndex) const {
  return FCubeField->Cube()->SourceHolder()->GetUniqueValueIndex(ARecIndex, *FCubeField);
}

plat::Variant TplxCommonSliceCubeField::GetUVValueFromRec(std::int32_t ARecIndex) const {
  return FCubeField->Cube()->SourceHolder()->GetUniqueValueAsVariant(ARecIndex, *FCubeField);
}

std::string TplxCommonSliceCubeField::GetUVCaptionFromRec(std::int32_t ARecIndex) const {
  return FCubeField->Cube()->SourceHolder()->GetUniqueValueCaption(ARecIndex, *FCubeField);
}

void TplxCommonSliceCubeField::SetAllFilter() {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->SetAllFilter();
}

void TplxCommonSliceCubeField::InverseFilter() {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->InverseFilter();
}

void TplxCommonSliceCubeField::SetNoneFilter() {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->SetNoneFilter();
}

void TplxCommonSliceCubeField::SetRangeFilter(const TplxRanges& ARanges) {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->SetRangeFilter(ARanges);
}

void TplxCommonSliceCubeField::BeginUpdateFieldFilter() {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->BeginUpdateField();
}

bool TplxCommonSliceCubeField::EndUpdateFieldFilter() {
  // Without a filter there is no update to end, and the answer is true.
  return FCubeFieldFilter == nullptr || FCubeFieldFilter->EndUpdateField();
}

void TplxCommonSliceCubeField::RollBackFieldFilter() {
  if (FCubeFieldFilter != nullptr) FCubeFieldFilter->RollBackField();
}

// ---------------------------------------------------------------- the family

std::int32_t TplxCommonUVSliceCubeField::GetUVCount() const {
  const TplxBaseUniqueValues* uv = GetUniqueValues();
  return uv != nullptr ? uv->Count() : 0;
}

TplxBaseUniqueValues* TplxCommonUVSliceCubeField::GetUniqueValues() const {
  // The cast gives null for a cube field that is not of the unique-value kind; the count and the
  // split manager turn that into 0 and null.
  const auto* field = dynamic_cast<const TplxCommonUVField*>(FCubeField);
  return field != nullptr ? field->UniqueValues() : nullptr;
}

TplxUVSplitHook* TplxCommonUVSliceCubeField::GetSplitManager() const {
  const TplxBaseUniqueValues* uv = GetUniqueValues();
  return uv != nullptr ? uv->SplitManager() : nullptr;
}

TplxDataType TplxCommonUVSliceCubeField::GetDataType() const {
  return FCubeField->DataType();
}

TplxSliceAttributeCubeField::TplxSliceAttributeCubeField(TplxSlice* ASlice,
                                                         TplxCommonField* ACubeField)
    : TplxCommonUVSliceCubeField(ASlice, ACubeField) {
  // The name must be read first, since the search below uses it. The base constructor has already
  // set FCubeField, which GetUniqueValues needs.
  if (const auto* uv = dynamic_cast<const TplxAttributeUniqueValues*>(GetUniqueValues()))
    FAttributeName = uv->AttributeName();
  const TplxCommonUVField* master = ACubeField->MasterField();
  const TplxBaseUniqueValues* masterUV = master != nullptr ? master->UniqueValues() : nullptr;
  // The attribute's position is known to the split manager of the master field. If the master, its
  // values or that manager is absent, FAttributeIndex keeps its initial value.
  if (masterUV != nullptr && masterUV->SplitManager() != nullptr)
    FAttributeIndex = masterUV->SplitManager()->FindAttribute(FAttributeName);
}

std::int32_t TplxSliceStdSplitCubeField::GetUVCount() const {
  // Here the count comes from the path processor of the cube field rather than from a list of
  // unique values; a field of another kind or without a processor counts 0.
  const auto* field = dynamic_cast<const TplxCommonStdPathField*>(FCubeField);
  const TplxCommonStdPathDTP* processor = field != nullptr ? field->StdPathProcessor() : nullptr;
  return processor != nullptr ? processor->CountUV() : 0;
}

TplxDataType TplxSliceStdSplitCubeField::GetDataType() const {
  return FCubeField->DataType();
}

TplxSliceDateSplitCubeField::TplxSliceDateSplitCubeField(TplxSlice* ASlice,
                                                         TplxCommonField* ACubeField)
    : TplxSliceStdSplitCubeField(ASlice, ACubeField) {
  // A cube field of another kind leaves FDateType at its initial value; the time class below
  // treats FTimeType alike.
  if (const auto* part = dynamic_cast<const TplxCommonDatePathField*>(ACubeField))
    FDateType = part->DateType();
}

TplxSliceTimeSplitCubeField::TplxSliceTimeSplitCubeField(TplxSlice* ASlice,
                                                         TplxCommonField* ACubeField)
    : TplxSliceStdSplitCubeField(ASlice, ACubeField) {
  if (const auto* part = dynamic_cast<const TplxCommonTimePathField*>(ACubeField))
    FTimeType = part->TimeType();
}
