#include "engine/slice/script/script_objects.h"

#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/locale/collation.h"

namespace {

bool SameName(const std::string& A, const std::string& B) {
  return plat::CompareText(A, B, true) == 0;
}

}  // namespace

TplxScriptObject::~TplxScriptObject() {
  for (const auto& [table, handle] : FHandles)
    if (auto t = table.lock()) t->Remove(handle);
}

// ---------------------------------------------------------------- item cache

TCommonScriptItems::~TCommonScriptItems() {
  ClearItems();
}

std::int32_t TCommonScriptItems::IndexOf(const std::string& AName) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (SameName(FItems[i].first, AName)) return static_cast<std::int32_t>(i);
  return -1;
}

void TCommonScriptItems::ClearItems() {
  while (!FItems.empty()) FItems.pop_back();
}

TScriptItem* TCommonScriptItems::Cache(const std::string& AName,
                                       std::unique_ptr<TScriptItem> AItem) {
  FItems.emplace_back(AName, std::move(AItem));
  return FItems.back().second.get();
}

// ---------------------------------------------------------------- measures

std::int32_t TMeasures::GetCount() const {
  return FSlice->MeasuresContainer()->GetCount();
}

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

TMeasure* TMeasures::ItemByCaption(const std::string& ACaption) {
  const TplxMeasuresContainer& measures = *FSlice->MeasuresContainer();
  for (std::int16_t i = 0; i < measures.GetCount(); ++i)
    if (SameName(measures.GetMeasure(i)->Caption(), ACaption))
      return ItemByName(measures.GetMeasure(i)->Name());
  return nullptr;
}

TMeasure* TMeasures::Items(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) return nullptr;
  return ItemByName(
      FSlice->MeasuresContainer()->GetMeasure(static_cast<std::int16_t>(AIndex))->Name());
}

std::string TMeasures::CurrentMeasureName() const {
  if (FCurrentMeasureIndex < 0 || FCurrentMeasureIndex >= GetCount()) return {};
  return FSlice->MeasuresContainer()
      ->GetMeasure(static_cast<std::int16_t>(FCurrentMeasureIndex))
      ->Name();
}

// ---------------------------------------------------------------- dimensions

std::int32_t TDimensions::GetCount() const {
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

TDimension* TDimensions::ItemByName(const std::string& AName) {
  const std::int32_t cached = IndexOf(AName);
  if (cached >= 0) return static_cast<TDimension*>(CachedItem(cached));
  const TplxAxisLevelInfo info = FindDimension(
      *FSlice, [&](const TplxAxisField& AField) { return SameName(AField.Name(), AName); });
  if (info.RegionField == nullptr) return nullptr;
  return static_cast<TDimension*>(Cache(AName, std::make_unique<TDimension>(FSlice, this, info)));
}

TDimension* TDimensions::ItemByCaption(const std::string& ACaption) {
  const TplxAxisLevelInfo info = FindDimension(
      *FSlice, [&](const TplxAxisField& AField) { return SameName(AField.Caption(), ACaption); });
  return info.RegionField != nullptr ? ItemByName(info.RegionField->Name()) : nullptr;
}

TDimension* TDimensions::Items(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) return nullptr;
  const TplxAxisFields& page = *FSlice->PageContainer()->Fields();
  if (AIndex < page.Count()) return ItemByName(page.Items(AIndex)->Name());
  std::int32_t i = AIndex - page.Count();
  for (const TplxAxisContainer* axis : {FSlice->YAxisContainer(), FSlice->XAxisContainer()}) {
    if (i < axis->GetLevelCount()) {
      const TplxAxisLevelInfo info = axis->GetLevelInfoWOMeasures(static_cast<std::int16_t>(i));
      return info.RegionField != nullptr ? ItemByName(info.RegionField->Name()) : nullptr;
    }
    i -= axis->GetLevelCount();
  }
  return nullptr;
}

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

std::int16_t TMeasure::MeasureIndex() const {
  return static_cast<std::int16_t>(FField->Index());
}

TDimension::TDimension(TplxSlice* ASlice, TScriptItems* AScriptItems,
                       const TplxAxisLevelInfo& ALevelInfo)
    : TRegionFieldItem(ASlice, AScriptItems, ALevelInfo.RegionField), FLevelInfo(ALevelInfo) {}

TDimension::~TDimension() = default;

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

TDimension* TDimension::SubGroup() {
  if (FSubGroupMade) return FSubGroup.get();
  FSubGroupMade = true;
  const TplxAxisContainer* axis = Axis();
  if (axis == nullptr || FLevelInfo.LevelType != plATLT_HasGroup) return nullptr;
  const auto next = static_cast<std::int16_t>(FLevelInfo.Level + 1);
  if (next >= axis->GetLevelCount()) return nullptr;
  const TplxAxisLevelInfo info = axis->GetLevelInfoWOMeasures(next);
  if (info.RegionField != FLevelInfo.RegionField) return nullptr;
  FSubGroup = std::make_unique<TDimension>(FSlice, FOwner, info);
  return FSubGroup.get();
}

// ---------------------------------------------------------------- factories

std::unique_ptr<TMeasures> CreateMeasures(TplxSlice* ASlice) {
  return std::make_unique<TMeasures>(ASlice);
}

std::unique_ptr<TDimensions> CreateDimensions(TplxSlice* ASlice) {
  return std::make_unique<TDimensions>(ASlice);
}

std::unique_ptr<TplxCustomObject> CreateCustomObject(TplxSlice*) {
  return std::make_unique<TplxCustomObject>();
}
