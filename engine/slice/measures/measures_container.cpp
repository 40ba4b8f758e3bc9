#include "engine/slice/measures/measures_container.h"

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/slice.h"

TplxMeasuresContainer::TplxMeasuresContainer(TplxSlice* ASlice, TplxRegionOfField ARegion)
    : TplxSliceContainer(ASlice, ARegion),
      FContainer(ASlice->PageContainer()),
      FMeasureFields(std::make_unique<TplxMeasureFields>(this)) {}

TplxMeasuresContainer::~TplxMeasuresContainer() {
  Clear();
  FMeasureFields.reset();
}

TplxAxisContainer* TplxMeasuresContainer::AxisOf(TplxFieldsContainer* AContainer) const {
  return dynamic_cast<TplxAxisContainer*>(AContainer);
}

bool TplxMeasuresContainer::InAxis() const {
  return AxisOf(FContainer) != nullptr;
}

TplxRegionOfField TplxMeasuresContainer::AlignmentRegion() const {
  return FContainer != nullptr ? FContainer->Region() : rf_None;
}

// ---------------------------------------------------------------- measures

std::int16_t TplxMeasuresContainer::GetVisibleCount() const {
  std::int16_t n = 0;
  for (std::int16_t i = 0; i < GetCount(); ++i)
    if (GetMeasure(i)->Visible()) ++n;
  return n;
}

TplxMeasureField* TplxMeasuresContainer::GetVisibleMeasures(std::int32_t AVisIndex) const {
  for (std::int16_t i = 0; i < GetCount(); ++i)
    if (GetMeasure(i)->Visible() && AVisIndex-- == 0) return GetMeasure(i);
  return nullptr;
}

std::int16_t TplxMeasuresContainer::AddMeasure(TplxSliceField* ASliceField,
                                               const std::string& AName,
                                               const std::string& ACaption, TplxAgrFunc AAgrFunc) {
  TplxSliceBracket bracket(FSlice);
  const std::int16_t index = FMeasureFields->Add(std::make_unique<TplxMeasureField>(
      FMeasureFields.get(), AAgrFunc, ASliceField, AName, ACaption, false));
  if (TplxAxisContainer* axis = AxisOf(FContainer)) axis->MeasureInserted(index);
  bracket.Close({chs_CapMeasures});
  return index;
}

void TplxMeasuresContainer::SliceFieldDeleting(const TplxSliceField* ASliceField) {
  TplxSliceBracket bracket(FSlice);
  TplxChangesInSlice kinds;
  for (std::int16_t i = 0; i < GetCount(); ++i) {
    TplxMeasureField* measure = GetMeasure(i);
    if (measure->FSliceField != ASliceField) continue;
    measure->FSliceField = nullptr;
    kinds.Include(chs_CapMeasures);
  }
  bracket.Close(kinds);
}

// ---------------------------------------------------------------- the measures level

void TplxMeasuresContainer::SetContainer(TplxFieldsContainer* AContainer) {
  if (AContainer == nullptr || AContainer == FContainer || !FSlice->Active()) return;
  TplxSliceBracket bracket(FSlice);
  TplxFieldsContainer* old = FContainer;
  FContainer = AContainer;
  TplxChangesInSlice kinds{chs_Fact, chs_Page, chs_MeasuresFieldPosition};
  if (TplxAxisContainer* axis = AxisOf(old)) {
    axis->MeasuresDeleted();
    const bool x = axis->Region() == rf_CapXAx;
    kinds = {chs_Fact, x ? chs_XAxis : chs_YAxis, x ? chs_NeedFillVisibleX : chs_NeedFillVisibleY,
             chs_MeasuresFieldPosition};
  }
  if (TplxAxisContainer* axis = AxisOf(AContainer)) {
    axis->MeasuresInserted();
    const bool x = axis->Region() == rf_CapXAx;
    kinds.Include(x ? chs_XAxis : chs_YAxis);
    kinds.Include(x ? chs_NeedFillVisibleX : chs_NeedFillVisibleY);
  } else {
    kinds.Include(chs_Page);
  }
  bracket.Close(kinds);
}

void TplxMeasuresContainer::SetPosition(std::int16_t APosition) {
  TplxAxisContainer* axis = AxisOf(FContainer);
  if (axis != nullptr && APosition > axis->Fields()->Count()) APosition = axis->Fields()->Count();
  if (APosition == FPosition) return;
  TplxSliceBracket bracket(FSlice);
  const std::int16_t old = FPosition;
  FPosition = APosition;
  TplxChangesInSlice kinds{chs_Fact, chs_Page, chs_MeasuresFieldPosition};
  if (axis != nullptr) {
    axis->MeasuresMoved(old);
    const bool x = axis->Region() == rf_CapXAx;
    kinds = {chs_Fact, x ? chs_XAxis : chs_YAxis, x ? chs_NeedFillVisibleX : chs_NeedFillVisibleY,
             chs_MeasuresFieldPosition};
  }
  bracket.Close(kinds);
}

void TplxMeasuresContainer::SetHeight(std::int16_t Value) {
  plxSetSliceSize(FSlice, FHeight, Value, FSlice->DefaultRowHeight(), {chs_XHeight});
}

void TplxMeasuresContainer::SetWidth(std::int16_t Value) {
  plxSetSliceSize(FSlice, FWidth, Value, FSlice->DefaultColWidth(), {chs_YWidth});
}

// ---------------------------------------------------------------- the cell matrix

// The matrix is laid over the two axis trees; no cells are computed yet.
void TplxMeasuresContainer::CreateMatrix() {
  Clear();
  FBaseContainer = FBaseAxisIsX ? FSlice->XAxisContainer() : FSlice->YAxisContainer();
  FSecondContainer = FBaseAxisIsX ? FSlice->YAxisContainer() : FSlice->XAxisContainer();
  FIsCleared = false;
}

void TplxMeasuresContainer::Clear() {
  if (FIsCleared) return;
  FIsCleared = true;
  FFinalized = false;
}

// Total positions per level belong to the measures' calculation tables; none yet.
void TplxMeasuresContainer::ReCreateTotalPositions() {}

// The layout document adds the measures and the placement.
void TplxMeasuresContainer::SaveToXML(TplxXMLItem& AItem) const {
  TplxSliceContainer::SaveToXML(AItem);
}

void TplxMeasuresContainer::LoadFromXML(const TplxXMLItem& AItem) {
  TplxSliceContainer::LoadFromXML(AItem);
}
