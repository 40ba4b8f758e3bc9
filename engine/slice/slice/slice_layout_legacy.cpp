// The legacy layout forms: the binary stream with a 16-bit version in front
// and the "slice" document without a version above 1.

#include "engine/slice/slice/slice.h"

// No legacy reader yet: a binary layout is not read and changes nothing.
bool TplxSlice::LoadFromOldStream(std::uint16_t /*AVersion*/, plat::Stream& /*AStream*/) {
  return false;
}

// No legacy reader yet: the layout stays empty.
void TplxSlice::LoadFromOldXML(const TplxXMLItem& /*ARoot*/) {}
