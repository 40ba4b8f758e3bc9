#pragma once
// The legacy binary slice layout (versions 1 to 12), read into plain records
// before anything of it reaches a slice: a stream that is cut short or whose
// counts do not fit the bytes left fails here, so a failed read changes
// nothing. TplxSlice::LoadFromOldStream applies the records through the
// slice's ordinary operations.
//
// Enumeration ordinals outside their enumeration keep the default of the
// item they belong to.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/slice/base/slice_types.h"

namespace plat {
class Stream;
}

// The lowest and highest version of the binary form.
inline constexpr std::uint16_t cplOldLayoutFirstVersion = 1;
inline constexpr std::uint16_t cplOldLayoutLastVersion = 12;
// The fill colour a range stored before version 10 stands for (no colour).
inline constexpr std::int32_t cplOldLayoutNoColor = 0x1FFFFFFF;

// A field of the page or of an axis; "#MEASURES" names the measures level.
struct TplxOldLayoutField {
  std::string Name;
  std::string Caption;
  bool MakeTotal = true;
  std::int32_t Order = -1;
  bool Expanded = true;
  TAlignment Alignment = taLeftJustify;
};

// One value range of a measure (a range highlight).
struct TplxOldLayoutRange {
  double Low = 0;
  double High = 0;
  std::int32_t TextColor = 0;
  std::int32_t FillColor = cplOldLayoutNoColor;
};

struct TplxOldLayoutMeasure {
  bool Calculated = false;
  std::string Name;  // the field name; empty for a counter
  std::string Caption;
  TplxAgrFunc AgrFunc = af_None;
  TplxDisplayAs DisplayAs = da_Value;
  bool Visible = true;
  std::vector<TplxOldLayoutRange> Ranges;
  TAlignment Alignment = taRightJustify;
  std::string Formula;
  std::int32_t CalculationOrder = 0;
  std::string Filter;
};

// The excluded values of one field: dictionary indexes (versions 6 and from
// 8) or value texts (up to 5, and 7).
struct TplxOldLayoutFilter {
  std::vector<std::int32_t> Indexes;
  std::vector<std::string> Texts;
};

struct TplxOldLayout {
  std::uint16_t Version = 0;
  bool HasSelection = false;  // from version 7
  std::int32_t SelectedMeasure = 0;
  std::int32_t SelectedCol = 0;
  std::int32_t SelectedRow = 0;
  std::vector<TplxOldLayoutField> PageFields;
  std::vector<TplxOldLayoutField> XFields;
  std::vector<TplxOldLayoutField> YFields;
  std::vector<TplxOldLayoutMeasure> Measures;
  // In the order of the cube's legacy field list.
  std::vector<TplxOldLayoutFilter> Filters;
  bool HideColZeros = false;
  bool HideRowZeros = false;
  bool HasDefaultSorts = false;  // from version 2
  TplxTypeSortAxis XDefaultSort = md_tsa_ByAxisValue;
  TplxTypeSortAxis YDefaultSort = md_tsa_ByAxisValue;
};

inline bool plxOldLayoutVersionKnown(std::uint16_t AVersion) {
  return AVersion >= cplOldLayoutFirstVersion && AVersion <= cplOldLayoutLastVersion;
}

// The filter values of a version are dictionary indexes (else texts).
inline bool plxOldLayoutFiltersByIndex(std::uint16_t AVersion) {
  return AVersion == 6 || AVersion > 7;
}

// Reads the form after its two version bytes. A version outside 1..12, a
// stream that ends early, or a count the bytes left cannot hold raises
// plat::EStreamError; the stream position is then undefined.
TplxOldLayout plxReadOldLayout(std::uint16_t AVersion, plat::Stream& AStream);
