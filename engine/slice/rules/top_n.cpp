#include "engine/slice/rules/top_n.h"

#include "engine/cube/base/xml.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"

// ---------------------------------------------------------------- TplxTopNProcessor

TplxTopNProcessor::TplxTopNProcessor(TplxAxisField* AAxisField)
    : FAxisField(AAxisField), FSlice(AAxisField != nullptr ? AAxisField->Slice() : nullptr) {}

TplxTopNProcessor::~TplxTopNProcessor() {
  // The rule goes with its axis field; the slice's count must not keep it.
  if (!FActive) return;
  if (TplxTopNs* topNs = TopNs()) {
    --topNs->FActiveCount;
    if (topNs->FFilterTopN == this) {
      topNs->FFilterTopN = nullptr;
      topNs->FAsFilter = false;
    }
  }
}

TplxTopNs* TplxTopNProcessor::TopNs() const {
  return FSlice != nullptr ? FSlice->TopNs() : nullptr;
}

void TplxTopNProcessor::SetMeasure(TplxMeasureField* Value) {
  if (Value == FMeasure) return;
  TplxSliceBracket bracket(FSlice);
  FMeasure = Value;
  bracket.Close({chs_TopNChanged});
}

void TplxTopNProcessor::SetActive(bool Value) {
  if (Value == FActive || FMeasure == nullptr) return;
  TplxTopNs* topNs = TopNs();
  if (topNs == nullptr) return;
  TplxSliceBracket bracket(FSlice);
  if (Value) {
    if (!FCreateOthers || topNs->AsFilter())
      topNs->ClearTopN();
    else if (auto* axis = dynamic_cast<TplxAxisContainer*>(FAxisField->Container()))
      topNs->ClearTopNInAxis(axis);
  }
  topNs->FActiveCount += Value ? 1 : -1;
  FActive = Value;
  topNs->FAsFilter = !FCreateOthers;
  topNs->FFilterTopN = topNs->FAsFilter ? this : nullptr;
  bracket.Close({chs_TopNChanged});
}

// The record flags come with the rank computation; until then no record is other.
void TplxTopNProcessor::Prepare() {}

bool TplxTopNProcessor::GetIsOther(std::int32_t /*ARecIndex*/) const {
  return false;
}

// The layout document writes and reads this element; nothing of it yet.
void TplxTopNProcessor::SaveToXML(TplxXMLItem&) const {}
void TplxTopNProcessor::LoadFromXML(const TplxXMLItem&) {}

// ---------------------------------------------------------------- TplxTopNs

void TplxTopNs::DeactivateAll(TplxAxisContainer* AAxis) {
  if (AAxis == nullptr) return;
  for (std::int32_t i = 0; i < AAxis->Fields()->Count(); ++i) {
    TplxTopNProcessor* rule = AAxis->Fields()->Items(i)->TopNProcessor();
    if (!rule->FActive) continue;
    rule->FActive = false;
    --FActiveCount;
    if (FFilterTopN == rule) FFilterTopN = nullptr;
  }
}

void TplxTopNs::ClearTopN() {
  if (FActiveCount <= 0) return;
  TplxSliceBracket bracket(FSlice);
  FStep = 0;
  DeactivateAll(FSlice->XAxisContainer());
  DeactivateAll(FSlice->YAxisContainer());
  FAsFilter = false;
  FFilterTopN = nullptr;
  FActiveCount = 0;
  bracket.Close({chs_TopNChanged});
}

void TplxTopNs::ClearTopNInAxis(TplxAxisContainer* AAxis) {
  if (FActiveCount <= 0) return;
  TplxSliceBracket bracket(FSlice);
  FStep = 0;
  DeactivateAll(AAxis);
  bracket.Close({chs_TopNChanged});
}

void TplxTopNs::Prepare() {
  for (TplxAxisContainer* axis : {FSlice->XAxisContainer(), FSlice->YAxisContainer()})
    for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i)
      axis->Fields()->Items(i)->TopNProcessor()->Prepare();
  FStep = 0;
}

// Ranks need the cells of the matrix; the results are marked as present.
void TplxTopNs::Calculate() {
  FStep = 1;
}

bool TplxTopNs::NeedSort(TplxAxisContainer* AAxis) const {
  if (FAsFilter || FActiveCount <= 0) return false;
  for (std::int32_t i = 0; i < AAxis->Fields()->Count(); ++i)
    if (AAxis->Fields()->Items(i)->TopNProcessor()->Active()) return true;
  return false;
}

bool TplxTopNs::GetNeedSortXAxis() const {
  return NeedSort(FSlice->XAxisContainer());
}
bool TplxTopNs::GetNeedSortYAxis() const {
  return NeedSort(FSlice->YAxisContainer());
}

bool TplxTopNs::GetNeedReSortXAxis() const {
  return FSlice->XAxisContainer()->AxisSourceTree()->TopNCheck();
}

bool TplxTopNs::GetNeedReSortYAxis() const {
  return FSlice->YAxisContainer()->AxisSourceTree()->TopNCheck();
}

// Without a record index every good record is inside the top.
std::int32_t TplxTopNs::GetGoodTopNRec(std::int32_t AGoodIndex) const {
  return AGoodIndex;
}

void TplxTopNs::MeasureDeleting(const TplxMeasureField* AMeasure) {
  TplxSliceBracket bracket(FSlice);
  TplxChangesInSlice kinds;
  for (TplxAxisContainer* axis : {FSlice->XAxisContainer(), FSlice->YAxisContainer()})
    for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i) {
      TplxTopNProcessor* rule = axis->Fields()->Items(i)->TopNProcessor();
      if (rule->FMeasure != AMeasure) continue;
      if (rule->FActive) {
        rule->FActive = false;
        --FActiveCount;
        if (FFilterTopN == rule) {
          FFilterTopN = nullptr;
          FAsFilter = false;
        }
        kinds.Include(chs_TopNChanged);
      }
      rule->FMeasure = nullptr;
    }
  bracket.Close(kinds);
}

// Without a record index every good record is inside the top.
std::int32_t TplxTopNs::GetGoodTopNRecCount() const {
  const TplxFilterManager* manager = FSlice->FilterManager();
  return manager != nullptr && manager->Opened() ? manager->GoodRecCount() : 0;
}

// The rules' settings are not written yet: the element is there, empty.
void TplxTopNs::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("topn");
}

void TplxTopNs::LoadFromXML(const TplxXMLItem&) {}
