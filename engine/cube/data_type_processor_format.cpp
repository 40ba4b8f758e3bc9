// The processor's own display format. Kept apart from the processors because
// it needs the display-format code (plSameFormat, plCopyFormat, plAssignFormat).

#include "engine/cube/data_type_processor.h"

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
