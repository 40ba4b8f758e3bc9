/*
 * Reads counts and positions from a dictionary block and checks them before the caller gets them,
 * so a value out of range ends in explError through one shared raise. It also gives fields that
 * plug in no split manager of their own an empty one.
 */
#include "engine/cube/values/unique_values_hooks.h"

#include <algorithm>
#include <string>

#include "engine/cube/base/errors.h"
#include "engine/cube/values/stream_utils.h"
#include "engine/cube/values/unique_values.h"

// ---------------------------------------------------------------------------
// Checked reading

void plUVRaiseDamaged(std::string_view AWhat) {
  RaiseplError(explError, {std::string("damaged dictionary block (") + std::string(AWhat) + ")"});
}

std::int32_t plUVReadCount(plat::Stream& AStream, std::int64_t AMinBytesEach, std::int64_t AMax) {
  const auto count = AStream.ReadValue<std::int32_t>();
  if (count < 0 || count > AMax) plUVRaiseDamaged("count");
  if (AMinBytesEach > 0) {
    // A negative result means the stream cannot tell, and then only the AMax limit holds. With 100
    // bytes left and 8 per item, 12 items pass and 13 raise.
    const std::int64_t left = plxBytesLeft(AStream);
    if (left >= 0 && std::int64_t(count) * AMinBytesEach > left)
      plUVRaiseDamaged("count beyond the end");
  }
  return count;
}

std::int32_t plUVReadPosition(plat::Stream& AStream, std::int32_t ACount) {
  const auto position = AStream.ReadValue<std::int32_t>();
  if (position < 0 || position >= ACount) plUVRaiseDamaged("position");
  return position;
}

// ---------------------------------------------------------------------------
// The managers a field makes

std::unique_ptr<TplxUVSplitHook> TplxUVOwnerField::NewSplitManager(TplxBaseUniqueValues&) {
  return std::make_unique<TplxNoSplitManager>();
}
