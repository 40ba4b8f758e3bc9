// Display side of the processors: captions through the display format and the
// processor's own format.

#include "engine/cube/base/formats.h"
#include "engine/cube/values/data_type_processor.h"

std::string TplxDataTypeProcessor::GetCaption(const TplxCommonUV* AUValue) const {
  const TplxFormat* format = GetDisplayFormat();
  // Without a cube there is no default format: plain text, Null as its caption.
  if (format == nullptr)
    return IsNull(AUValue) ? GetNullCaption() : plat::VarToStr(AsVariant(AUValue));
  const plat::Variant value = AsVariant(AUValue);
  return format->FormatData(value, value.IsNull() ? GetNullCaption() : std::string());
}

void TplxCommonDataTypeProcessor::SetDisplayFormat(const TplxFormat& Value) {
  const TplxFormat* current = GetDisplayFormat();
  if (current != nullptr && current->Equal(&Value)) return;
  if (FDisplayFormat) {
    const TplxFormat* def = GetDefaultDisplayFormat();
    if (def != nullptr && def->Equal(&Value))
      FDisplayFormat.reset();  // back to the default
    else
      FDisplayFormat->Assign(Value);
  } else {
    FDisplayFormat = TplxFormatOwner(new TplxFormat(Value), [](TplxFormat* f) { delete f; });
  }
}
