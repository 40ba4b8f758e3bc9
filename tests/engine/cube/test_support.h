/*
 * Stands in for the dictionary that owns a value-type processor and builds the sample values the
 * tests feed to it. The owner's answers come straight from its public fields, so a test changes
 * what a processor sees by setting a field between calls.
 */
#pragma once
// Shared pieces of the value-type tests: an owner that plays the dictionary.

#include <string>

#include "engine/cube/base/formats.h"
#include "engine/cube/values/data_type_processor.h"

namespace plx_test {

class FakeOwner : public TplxProcessorOwner {
 public:
  bool ignoreCase = true;
  const TplxCommonUV* nullValue = nullptr;
  std::string nullCaption = "(empty)";
  const TplxDefaultFormat* formats = nullptr;  // the cube's defaults, none without a cube

  bool IgnoreCase() const override { return ignoreCase; }
  std::string NullCaption() const override { return nullCaption; }
  const TplxCommonUV* NullValue() const override { return nullValue; }
  const TplxFormat* DefaultDisplayFormat(TplxDataType t) const override {
    return formats != nullptr ? formats->DefaultFormatByType(t) : nullptr;
  }
};

inline std::unique_ptr<TplxDataTypeProcessor> MakeProcessor(TplxDataType t,
                                                            TplxProcessorOwner* owner) {
  return cplProcessorMap(t).Create(owner);
}

// A packed decimal from digits and places ("150", 2 is 1.50).
inline plat::Bcd MakeBcd(const std::string& digits, int places, bool negative = false) {
  plat::Bcd b;
  b.Precision = static_cast<std::uint8_t>(digits.size());
  // The low bits hold the decimal places and bit 0x80 the minus sign: 2 places and negative give
  // 0x82.
  b.SignSpecialPlaces = static_cast<std::uint8_t>(places | (negative ? 0x80 : 0));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Two digits share a byte, the first in the high half: "150" gives 0x15, 0x00. The OR needs
    // Fraction to start zeroed.
    const int d = digits[i] - '0';
    b.Fraction[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? d << 4 : d);
  }
  return b;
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

}  // namespace plx_test
