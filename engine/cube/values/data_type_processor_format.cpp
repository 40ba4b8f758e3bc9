// Display side of the processors: captions through the display format and the
// processor's own format.

#include "engine/cube/base/formats.h"
#include "engine/cube/values/data_type_processor.h"

std::string TplxDataTypeProcessor::GetCaption(const TplxCommonUV* AUValue) const {
  const TplxFormat* format = GetDisplayFormat();
  // Without a cube there is no default format: plain text, Null as its caption.
  if (format == nullptr)
    return IsNull(AUValue) ? GetNullCaption() : plat::VarToStr(AsVariant(AUValue));
  return format->FormatData(AsVariant(AUValue), this);
}

void TplxCommonDataTypeProcessor::SetDisplayFormat(const TplxFormat& Value) {
  const TplxFormat* current = GetDisplayFormat();
  if (current != nullptr && plSameFormat(*current, Value)) return;
  if (FDisplayFormat) {
    const TplxFormat* def = GetDefaultDisplayFormat();
    if (def != nullptr && plSameFormat(*def, Value))
      FDisplayFormat.reset();  // back to the default
    else
      plAssignFormat(*FDisplayFormat, Value);
  } else {
    FDisplayFormat = plCopyFormat(Value);
  }
}
