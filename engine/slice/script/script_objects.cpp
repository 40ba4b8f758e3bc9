/*
 * Gives slice scripts their view of the cell being calculated and finds measures and dimensions by
 * name, caption or position. Lookups end in ItemByName, which answers from the item cache or
 * searches the slice and caches a new item. Items hold no cell of their own: each read takes
 * levels and indexes from the owning collection at that moment and passes them to the slice, so
 * the context must be written before a read. Column and row arguments are first turned into base
 * and second order, because the slice's measure reads are addressed that way.
 */
#include "engine/slice/script/script_objects.h"

#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_fields.h"
#include "platform/locale/collation.h"

namespace {

// The one equality behind cache lookups and slice searches alike, so a spelling that finds a field
// also finds the item cached for it.
bool SameName(const std::string& A, const std::string& B) {
  return plat::CompareText(A, B, true) == 0;
}

}  // namespace

// The tables are held weakly, so a table that went first is skipped and objects and tables may be
// destroyed in either order.
TplxScriptObject::~TplxScriptObject() {
  for (const auto& [table, handle] : FHandles)
    if (auto t = table.lock()) t->Remove(handle);
}

// ---------------------------------------------------------------- item cache

TCommonScriptItems::~TCommonScriptItems() {
  // Inside a destructor the virtual call runs this class's ClearItems, even if a derived class
  // overrides it.
  ClearItems();
}

std::int32_t TCommonScriptItems::IndexOf(const std::string& AName) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (SameName(FItems[i].first, AName)) return static_cast<std::int32_t>(i);
  return -1;
}

// Popping from the back fixes the order of destruction. Every item pointer handed out earlier
// dangles afterwards, while script handles are withdrawn by each item's own destructor.
void TCommonScriptItems::ClearItems() {
  while (!FItems.empty()) FItems.pop_back();
}

// The item lives on the heap, so the returned pointer stays valid when the vector grows. Nothing
// here rejects a duplicate name: callers try IndexOf first, and a second entry of the same name
// would never be found.
TScriptItem* TCommonScriptItems::Cache(const std::string& AName,
                                       std::unique_ptr<TScriptItem> AItem) {
  FItems.emplace_back(AName, std::move(AItem));
  return FItems.back().second.get();
}

// ---------------------------------------------------------------- measures

std::int32_t TMeasures::GetCount() const {
  return FSlice->MeasuresContainer()->GetCount();
}

// The downcast of a cached item holds because this method, the only one here that fills a
// TMeasures cache, stores nothing but TMeasure objects. A miss is not remembered, so an unknown
// name is searched for again on each call.
TMeasure* TMeasures::ItemByName(const std::string& AName) {
  const std::int32_t cached = IndexOf(AName);
  if (cached >= 0) return static_cast<TMeasure*>(CachedItem(cached));
  const TplxMeasuresContainer& measures = *FSlice->MeasuresContainer();
  for (std::int16_t i = 0; i < measures.GetCount(); ++i) {
    TplxMeasureField* m = measures.GetMeasure(i);
    if (SameName(m->Name(), AName))
      return static_cast<TMeasure*>(Cache(m->Name(), std::make_unique<TMeasure>(FSlice, this, m)));
  }
  return nullptr;
}

// Goes on through the measure's name instead of making an item, so a measure reached by caption
// and by name is the same cached object. With equal captions the first measure wins.
TMeasure* TMeasures::ItemByCaption(const std::string& ACaption) {
  const TplxMeasuresContainer& measures = *FSlice->MeasuresContainer();
  for (std::int16_t i = 0; i < measures.GetCount(); ++i)
    if (SameName(measures.GetMeasure(i)->Caption(), ACaption))
      return ItemByName(measures.GetMeasure(i)->Name());
  return nullptr;
}

// The range is checked on the 32-bit index before it is narrowed; otherwise 65536 would become 0
// and give the first measure.
TMeasure* TMeasures::Items(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) return nullptr;
  return ItemByName(
      FSlice->MeasuresContainer()->GetMeasure(static_cast<std::int16_t>(AIndex))->Name());
}

// Empty when the current index is outside the measures, for instance when the slice has none and
// the index is still at its initial 0.
std::string TMeasures::CurrentMeasureName() const {
  if (FCurrentMeasureIndex < 0 || FCurrentMeasureIndex >= GetCount()) return {};
  return FSlice->MeasuresContainer()
      ->GetMeasure(static_cast<std::int16_t>(FCurrentMeasureIndex))
      ->Name();
}

// ---------------------------------------------------------------- dimensions

std::int32_t TDimensions::GetCount() const {
  // Levels are counted, not fields, so a grouped field that takes two levels counts twice. Two
  // page fields, three row levels and one column level give 6.
  return FSlice->PageContainer()->Fields()->Count() + FSlice->YAxisContainer()->GetLevelCount() +
         FSlice->XAxisContainer()->GetLevelCount();
}

std::int16_t TDimensions::XAxisLevelsCount() const {
  return FSlice->XAxisContainer()->GetLevelCount();
}

std::int16_t TDimensions::YAxisLevelsCount() const {
  return FSlice->YAxisContainer()->GetLevelCount();
}

namespace {

// The level of an axis whose field matches; Level -1 and no field when none.
template <class TMatch>
TplxAxisLevelInfo FindLevel(const TplxAxisContainer& AAxis, TMatch AMatch) {
  // Searches upward from level 0, so a field that spans a group level and its sub-level is found
  // at the group level. AxisItem and SubGroup rely on this.
  for (std::int16_t l = 0; l < AAxis.GetLevelCount(); ++l) {
    const TplxAxisLevelInfo info = AAxis.GetLevelInfoWOMeasures(l);
    if (info.RegionField != nullptr && AMatch(*info.RegionField)) return info;
  }
  return {};
}

// Page fields, then the row levels, then the column levels.
template <class TMatch>
TplxAxisLevelInfo FindDimension(const TplxSlice& ASlice, TMatch AMatch) {
  const TplxAxisFields& page = *ASlice.PageContainer()->Fields();
  for (std::int32_t i = 0; i < page.Count(); ++i) {
    if (!AMatch(*page.Items(i))) continue;
    // A page field has no axis level to ask for, so its info is filled in by hand. The simple
    // level type also makes SubGroup give null for it.
    TplxAxisLevelInfo info;
    info.IsVisible = true;
    info.RegionField = page.Items(i);
    info.LevelType = plATLT_Simple;
    info.Level = 0;
    return info;
  }
  TplxAxisLevelInfo info = FindLevel(*ASlice.YAxisContainer(), AMatch);
  if (info.RegionField == nullptr) info = FindLevel(*ASlice.XAxisContainer(), AMatch);
  return info;
}

}  // namespace

// The new item copies the level info found here, so it keeps describing the layout of that moment
// until ClearItems drops it.
TDimension* TDimensions::ItemByName(const std::string& AName) {
  const std::int32_t cached = IndexOf(AName);
  if (cached >= 0) return static_cast<TDimension*>(CachedItem(cached));
  const TplxAxisLevelInfo info = FindDimension(
      *FSlice, [&](const TplxAxisField& AField) { return SameName(AField.Name(), AName); });
  if (info.RegionField == nullptr) return nullptr;
  return static_cast<TDimension*>(Cache(AName, std::make_unique<TDimension>(FSlice, this, info)));
}

// The caption only finds the field; the item comes from ItemByName, so both ways share one cached
// object.
TDimension* TDimensions::ItemByCaption(const std::string& ACaption) {
  const TplxAxisLevelInfo info = FindDimension(
      *FSlice, [&](const TplxAxisField& AField) { return SameName(AField.Caption(), ACaption); });
  return info.RegionField != nullptr ? ItemByName(info.RegionField->Name()) : nullptr;
}

// The index is reduced by each group it passes. With two page fields and three row levels, index 4
// becomes 2 and is row level 2; index 5 becomes 3, is not below 3, and drops to 0, the first
// column level. Levels are resolved by field name, so both levels of a grouped field give the same
// item here, while AxisItem tells them apart.
TDimension* TDimensions::Items(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) return nullptr;
  const TplxAxisFields& page = *FSlice->PageContainer()->Fields();
  if (AIndex < page.Count()) return ItemByName(page.Items(AIndex)->Name());
  std::int32_t i = AIndex - page.Count();
  for (const TplxAxisContainer* axis : {FSlice->YAxisContainer(), FSlice->XAxisContainer()}) {
    if (i < axis->GetLevelCount()) {
      const TplxAxisLevelInfo info = axis->GetLevelInfoWOMeasures(static_cast<std::int16_t>(i));
      // A level may come back without a field; such a level has no dimension.
      return info.RegionField != nullptr ? ItemByName(info.RegionField->Name()) : nullptr;
    }
    i -= axis->GetLevelCount();
  }
  return nullptr;
}

// ItemByName gives the item of the field's first level. For a field grouped at level 1 with its
// sub-level at 2, index 1 matches the item's level and returns it, while index 2 differs and
// returns its SubGroup.
TDimension* TDimensions::AxisItem(TplxAxisContainer* AAxis, std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= AAxis->GetLevelCount()) return nullptr;
  const TplxAxisLevelInfo info = AAxis->GetLevelInfoWOMeasures(static_cast<std::int16_t>(AIndex));
  if (info.RegionField == nullptr) return nullptr;
  TDimension* d = ItemByName(info.RegionField->Name());
  // A grouped field spans a group level and its sub-level.
  if (d != nullptr && d->LevelInfo().Level != AIndex) return d->SubGroup();
  return d;
}

TDimension* TDimensions::XAxisItems(std::int32_t AIndex) {
  return AxisItem(FSlice->XAxisContainer(), AIndex);
}

TDimension* TDimensions::YAxisItems(std::int32_t AIndex) {
  return AxisItem(FSlice->YAxisContainer(), AIndex);
}

// ---------------------------------------------------------------- items

std::string TRegionFieldItem::GetFieldName() const {
  return FField != nullptr ? FField->Name() : std::string();
}

std::string TRegionFieldItem::GetCaption() const {
  return FField != nullptr ? FField->Caption() : std::string();
}

TDimension::TDimension(TplxSlice* ASlice, TScriptItems* AScriptItems,
                       const TplxAxisLevelInfo& ALevelInfo)
    : TRegionFieldItem(ASlice, AScriptItems, ALevelInfo.RegionField), FLevelInfo(ALevelInfo) {}

TDimension::~TDimension() = default;

// Worked out from the field's region on each call and not stored. Null makes the current value
// Null, the current caption empty and SubGroup null.
TplxAxisContainer* TDimension::Axis() const {
  if (FField == nullptr) return nullptr;
  switch (FField->Region()) {
    case rf_CapXAx:
      return FSlice->XAxisContainer();
    case rf_CapYAx:
      return FSlice->YAxisContainer();
    default:
      return nullptr;
  }
}

// The owner supplies the current node of the axis and the item adds its own level, so one item
// gives different values as the calculation moves from cell to cell.
plat::Variant TDimension::GetCurrentValue() const {
  const TplxAxisContainer* axis = Axis();
  if (axis == nullptr) return plat::Variant::Null();
  if (axis == FSlice->XAxisContainer())
    return FSlice->GetXAxisDimValueLI(FOwner->FXLevel, FOwner->FIndexInXLevel, FLevelInfo.Level);
  return FSlice->GetYAxisDimValueLI(FOwner->FYLevel, FOwner->FIndexInYLevel, FLevelInfo.Level);
}

std::string TDimension::GetCurrentCaption() const {
  const TplxAxisContainer* axis = Axis();
  if (axis == nullptr) return {};
  if (axis == FSlice->XAxisContainer())
    return FSlice->GetXAxisDimCaptionLI(FOwner->FXLevel, FOwner->FIndexInXLevel, FLevelInfo.Level);
  return FSlice->GetYAxisDimCaptionLI(FOwner->FYLevel, FOwner->FIndexInYLevel, FLevelInfo.Level);
}

// The flag is set before the checks, so a null result is remembered too and the search runs once
// per item. The sub-item is owned by this item, not by the name cache, and dies with it; it gets
// the same owner and so reads the same current cell.
TDimension* TDimension::SubGroup() {
  if (FSubGroupMade) return FSubGroup.get();
  FSubGroupMade = true;
  const TplxAxisContainer* axis = Axis();
  if (axis == nullptr || FLevelInfo.LevelType != plATLT_HasGroup) return nullptr;
  const auto next = static_cast<std::int16_t>(FLevelInfo.Level + 1);
  if (next >= axis->GetLevelCount()) return nullptr;
  const TplxAxisLevelInfo info = axis->GetLevelInfoWOMeasures(next);
  // The level below may belong to another field, which is not a sub-level of this one.
  if (info.RegionField != FLevelInfo.RegionField) return nullptr;
  FSubGroup = std::make_unique<TDimension>(FSlice, FOwner, info);
  return FSubGroup.get();
}

// ---------------------------------------------------------------- measure reads

namespace {

// Column and row arguments in base and second order.
template <class T>
void ToBaseSecond(const TplxSlice& ASlice, const T& ACol, const T& ARow, T& ABase, T& ASecond) {
  // Column 2 and row 0 become base 2 and second 0 when the base axis is X, but base 0 and second 2
  // when it is Y.
  const bool baseIsX = ASlice.MeasuresContainer()->BaseAxisIsX();
  ABase = baseIsX ? ACol : ARow;
  ASecond = baseIsX ? ARow : ACol;
}

}  // namespace

std::int16_t TMeasure::MeasureIndex() const {
  return static_cast<std::int16_t>(FField->Index());
}

plat::Variant TMeasure::GetCurrentValue() const {
  const TCommonScriptItems& c = *FOwner;
  return FSlice->GetMeasureValueBS(c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel,
                                   c.FIndexInSecondLevel, MeasureIndex(),
                                   c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex);
}

std::string TMeasure::GetCurrentCaption() const {
  const TCommonScriptItems& c = *FOwner;
  return FSlice->GetMeasureValueCaptionBS(
      c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel, c.FIndexInSecondLevel, MeasureIndex(),
      c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex);
}

// Both offsets start from the current cell and its levels stay as they are; an offset of 0 means
// no move on that axis.
plat::Variant TMeasure::ColRowOffsetValue(std::int32_t ACol, std::int32_t ARow) const {
  const TCommonScriptItems& c = *FOwner;
  std::int32_t base = 0;
  std::int32_t second = 0;
  ToBaseSecond(*FSlice, ACol, ARow, base, second);
  return FSlice->GetMeasureValueBSWOffsetThrough(
      c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel, c.FIndexInSecondLevel, MeasureIndex(),
      c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex, base, second);
}

// Levels are swapped into base and second order together with the offsets, so each offset stays
// paired with its level. A level that does not fit 16 bits gives Unassigned: 65537, for example,
// would otherwise narrow to 1.
plat::Variant TMeasure::ColRowOffsetValueWLevel(std::int32_t ACol, std::int32_t ARow,
                                                std::int32_t AColLevel,
                                                std::int32_t ARowLevel) const {
  const TCommonScriptItems& c = *FOwner;
  std::int32_t base = 0;
  std::int32_t second = 0;
  std::int32_t baseLevel = 0;
  std::int32_t secondLevel = 0;
  ToBaseSecond(*FSlice, ACol, ARow, base, second);
  ToBaseSecond(*FSlice, AColLevel, ARowLevel, baseLevel, secondLevel);
  // A level the script gives must not wrap into a level that exists.
  if (baseLevel != static_cast<std::int16_t>(baseLevel) ||
      secondLevel != static_cast<std::int16_t>(secondLevel))
    return {};
  return FSlice->GetMeasureValueBSWOffset(
      c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel, c.FIndexInSecondLevel, MeasureIndex(),
      c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex,
      static_cast<std::int16_t>(baseLevel), static_cast<std::int16_t>(secondLevel), base, second);
}

plat::Variant TMeasure::WithDimValue(bool ACol, const plat::Variant& AValue) const {
  const TCommonScriptItems& c = *FOwner;
  const bool baseIsX = FSlice->MeasuresContainer()->BaseAxisIsX();
  // True for a column value when the base axis is X and for a row value when it is Y. The other
  // axis gets an Unassigned value, and the current levels are passed again as the levels to look
  // on.
  const bool onBase = ACol == baseIsX;
  return FSlice->GetMeasureValueBSWOffsetOnValue(
      c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel, c.FIndexInSecondLevel, MeasureIndex(),
      c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex, c.FBaseLevel, c.FSecondLevel,
      onBase ? AValue : plat::Variant(), onBase ? plat::Variant() : AValue);
}

plat::Variant TMeasure::ColOffsetValueWithDimValue(const plat::Variant& AValue) const {
  return WithDimValue(true, AValue);
}

plat::Variant TMeasure::RowOffsetValueWithDimValue(const plat::Variant& AValue) const {
  return WithDimValue(false, AValue);
}

// The cell's own levels are passed a second time as the levels for the move, so only the offsets
// change position. The names go to the slice as the script wrote them.
plat::Variant TMeasure::OffsetTotal(std::int32_t ACol, std::int32_t ARow,
                                    const std::string& ANames) const {
  const TCommonScriptItems& c = *FOwner;
  std::int32_t base = 0;
  std::int32_t second = 0;
  ToBaseSecond(*FSlice, ACol, ARow, base, second);
  return FSlice->GetMeasureTotalValueForDimsBSOffset(
      c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel, c.FIndexInSecondLevel, MeasureIndex(),
      c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex, ANames, c.FBaseLevel,
      c.FSecondLevel, base, second, true);
}

plat::Variant TMeasure::TotalValueForDims(const std::string& ANames) const {
  const TCommonScriptItems& c = *FOwner;
  return FSlice->GetMeasureTotalValueForDimsBS(
      c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel, c.FIndexInSecondLevel, MeasureIndex(),
      c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex, ANames);
}

plat::Variant TMeasure::ColOffsetTotalValueForDims(std::int32_t AOffset,
                                                   const std::string& ANames) const {
  // Only the column moves; the row offset is 0, just as the row variant keeps the column at 0.
  return OffsetTotal(AOffset, 0, ANames);
}

plat::Variant TMeasure::RowOffsetTotalValueForDims(std::int32_t AOffset,
                                                   const std::string& ANames) const {
  return OffsetTotal(0, AOffset, ANames);
}

plat::Variant TMeasure::WithDimValues(bool ACol, const std::vector<plat::Variant>& AValues) const {
  const TCommonScriptItems& c = *FOwner;
  const bool onBase = ACol == FSlice->MeasuresContainer()->BaseAxisIsX();
  // A named empty list lets both choices below refer to existing vectors, so picking one copies
  // nothing. Exactly one of the two axis flags is true, and the other axis gets this list.
  const std::vector<plat::Variant> none;
  return FSlice->GetMeasureValueBSOnWayValues(
      c.FBaseLevel, c.FSecondLevel, c.FIndexInBaseLevel, c.FIndexInSecondLevel, MeasureIndex(),
      c.FBaseAdditionalTotalIndex, c.FSecondAdditionalTotalIndex, onBase, !onBase,
      onBase ? AValues : none, onBase ? none : AValues);
}

plat::Variant TMeasure::GetValueWithColDimValues(const std::vector<plat::Variant>& AValues) const {
  return WithDimValues(true, AValues);
}

plat::Variant TMeasure::GetValueWithRowDimValues(const std::vector<plat::Variant>& AValues) const {
  return WithDimValues(false, AValues);
}

std::int32_t TMeasures::RecordCount() const {
  return FSlice->MeasuresContainer()->GetDetailRecordsCount(FBaseLevel, FSecondLevel,
                                                            FIndexInBaseLevel, FIndexInSecondLevel);
}

// Valid indexes run from 0 to RecordCount - 1, so a cell with three records accepts 0 to 2. The
// position within the cell is then turned into a record number of the slice, by which the field is
// read; a negative number gives Unassigned.
plat::Variant TMeasures::DetailValue(std::int32_t AIndex, const std::string& AFieldName) const {
  if (AIndex < 0 || AIndex >= RecordCount()) return {};
  const TplxSliceField* field = FSlice->SliceFields()->ItemByName(AFieldName);
  if (field == nullptr) return {};
  const std::int32_t record = FSlice->MeasuresContainer()->GetDetailRecords(
      FBaseLevel, FSecondLevel, FIndexInBaseLevel, FIndexInSecondLevel, AIndex);
  return record >= 0 ? field->GetUVValueFromRec(record) : plat::Variant();
}

// ---------------------------------------------------------------- factories

std::unique_ptr<TMeasures> CreateMeasures(TplxSlice* ASlice) {
  return std::make_unique<TMeasures>(ASlice);
}

std::unique_ptr<TDimensions> CreateDimensions(TplxSlice* ASlice) {
  return std::make_unique<TDimensions>(ASlice);
}

// The slice is not used: the state object starts with token 0, which counts as nil, and needs
// nothing else.
std::unique_ptr<TplxCustomObject> CreateCustomObject(TplxSlice*) {
  return std::make_unique<TplxCustomObject>();
}
