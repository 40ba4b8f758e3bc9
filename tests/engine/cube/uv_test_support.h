#pragma once
// Shared pieces of the dictionary tests: a dictionary over a field of its own
// (with the group and caption managers of cube fields), raw values, node
// values and the end of a load as the cube does it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/cube/base/errors.h"
#include "engine/cube/fields/standalone_field.h"
#include "engine/cube/values/unique_values.h"

namespace uv_test {

struct Dict {
  std::unique_ptr<TplxUVStandaloneField> field;
  std::unique_ptr<TplxBaseUniqueValues> uv;

  explicit Dict(TplxDataType t, bool caseSensitive = false, bool customCaptions = false)
      : field(std::make_unique<TplxUVStandaloneField>(t)) {
    field->FCaseSensitive = caseSensitive;
    uv = std::make_unique<TplxBaseUniqueValues>(field.get(), customCaptions);
  }
  TplxBaseUniqueValues* operator->() const { return uv.get(); }
  TplxBaseUniqueValues& operator*() const { return *uv; }
};

inline TplxRawValue Int(std::int32_t v) {
  return TplxRawValue::Of(v);
}
inline TplxRawValue Text(const std::string& s) {
  return TplxRawValue::OfText(s);
}

inline std::int32_t IntOf(const TplxCommonUV* n) {
  return static_cast<const TplxIntegerUV*>(n)->Value;
}
inline std::string TextOf(const TplxCommonUV* n) {
  return std::string(static_cast<const TplxPointerUV*>(n)->Text());
}

inline plat::SQLTimeStamp Stamp(int y, int mo, int d, int h, int mi, int s, unsigned ms) {
  plat::SQLTimeStamp t;
  t.Year = static_cast<std::int16_t>(y);
  t.Month = static_cast<std::uint16_t>(mo);
  t.Day = static_cast<std::uint16_t>(d);
  t.Hour = static_cast<std::uint16_t>(h);
  t.Minute = static_cast<std::uint16_t>(mi);
  t.Second = static_cast<std::uint16_t>(s);
  t.Fractions = ms;
  return t;
}

// The end of a field's load, in the cube's order.
inline void EndLoad(TplxBaseUniqueValues& uv) {
  uv.Sort(true);
  uv.SetIndex();
  uv.SetLoading(false);
  uv.SetCaptionAndGroupCapacity();
  uv.LoadAttributes(false);
  uv.Recapacity();
  if (uv.Sort(false)) uv.SetIndex();
}

inline TplxCommonUV* Add(TplxBaseUniqueValues& uv, TplxRawValue v) {
  TplxCommonUV* node = nullptr;
  uv.AddNewValue(std::move(v), node);
  return node;
}

// The code of the EplError that f raises, or -1 when it raises none.
inline int ErrorCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EplError& e) {
    return e.ErrorCode();
  }
  return -1;
}

}  // namespace uv_test
