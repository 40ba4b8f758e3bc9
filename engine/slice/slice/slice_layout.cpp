// The slice layout document.

#include "engine/slice/slice/slice.h"

// The layout document is not written yet: a slice saves an empty layout,
// and loading one leaves the slice as it is.
void TplxSlice::SaveToStream(plat::Stream& /*AStream*/, TplxItemsForStoreWithSlice /*AItems*/) {}

void TplxSlice::LoadFromStream(plat::Stream& /*AStream*/) {}
