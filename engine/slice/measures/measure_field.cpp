#include "engine/slice/measures/measure_field.h"

#include "engine/cube/base/formats.h"
#include "engine/cube/base/resources.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice_field.h"

namespace {

TplxMeasuresContainer* ContainerOf(TplxMeasureFields* AOwner) {
  return AOwner != nullptr ? dynamic_cast<TplxMeasuresContainer*>(AOwner->Container()) : nullptr;
}

}  // namespace

TplxMeasureField::TplxMeasureField(TplxMeasureFields* AOwner)
    : TplxCommonFieldOfRegion(AOwner), FMeasuresContainer(ContainerOf(AOwner)) {
  ListenToFormat(std::make_unique<TplxFormat>());
}

TplxMeasureField::TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc,
                                   TplxSliceField* ASliceField, const std::string& AName,
                                   const std::string& ACaption, bool ADistinct)
    : TplxCommonFieldOfRegion(AOwner, AName, ACaption), FMeasuresContainer(ContainerOf(AOwner)) {
  if (ASliceField == nullptr && AAgrFunc == af_Count && FCaption.empty())
    FCaption = plxResources().Get("sCountPrefix") + plxResources().Get("SCounter");
  FDistinct = ADistinct;
  FDefaultTotalPosition = pltp_After;
  FAgrFunc = AAgrFunc;
  FSliceField = ASliceField;
  auto format = std::make_unique<TplxFormat>();
  if (const auto* bound = dynamic_cast<const TplxCommonSliceCubeField*>(ASliceField))
    if (const TplxFormat* own = bound->GetDisplayFormat()) format->Assign(*own);
  FAlignment = taRightJustify;
  FVisible = true;
  FDisplayAs = da_Value;
  ListenToFormat(std::move(format));
}

void TplxMeasureField::ListenToFormat(std::unique_ptr<TplxFormat> AFormat) {
  FFormat = std::move(AFormat);
  FFormat->SetOnChange([this](TplxFormat* ASender) { DoFormatChange(ASender); });
}

const TplxFormat* TplxMeasureField::GetDisplayFormat() const {
  return FFormat.get();
}

void TplxMeasureField::SetDisplayFormat(const TplxFormat& Value) {
  if (FFormat->Equal(&Value)) return;
  FFormat->Assign(Value);
}

bool TplxMeasureField::CreateAllCells() const {
  return FCalcAllCells && CanCreateAllCellsFuncs.Contains(FAgrFunc);
}
