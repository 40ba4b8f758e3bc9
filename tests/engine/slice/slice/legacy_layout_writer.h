/*
 * Turns a TplxOldLayout into the byte string of the version it names. Bytes creates a private
 * writer, which appends to one string through small helpers for integers, doubles and text, and
 * returns that string at the end. The stream has no tags or padding, so the order of the calls is
 * the format, and the stored version alone decides which optional items are present. Lists are
 * preceded by a 32-bit count.
 */
#pragma once
// Writes the legacy binary slice layout, version by version, for tests and
// fuzz seeds; the system itself only reads the form.

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/slice/slice/slice_layout_legacy.h"
#include "platform/rtl/text.h"

namespace plx_slice_test {

class TOldLayoutWriter {
 public:
  // The version bytes, then every item version L.Version has.
  static std::string Bytes(const TplxOldLayout& L) {
    TOldLayoutWriter w(L.Version);
    // The version comes first because everything after it depends on it. Low bytes go first:
    // version 12 is written as 0C 00.
    w.U16(L.Version);
    w.F64(45000.5);  // the date it was saved
    if (w.V >= 7) {
      w.I32(L.SelectedMeasure);
      w.I32(L.SelectedCol);
      w.I32(L.SelectedRow);
    }
    w.Fields(L.PageFields, false);
    w.Fields(L.XFields, true);
    w.Fields(L.YFields, true);
    w.I32(static_cast<std::int32_t>(L.Measures.size()));
    for (const TplxOldLayoutMeasure& m : L.Measures) w.Measure(m);
    w.I32(static_cast<std::int32_t>(L.Filters.size()));
    for (const TplxOldLayoutFilter& f : L.Filters) {
      // A filter is stored either as value indexes or as value texts, depending on the version;
      // the other list of the structure is then not written.
      if (plxOldLayoutFiltersByIndex(w.V)) {
        w.I32(static_cast<std::int32_t>(f.Indexes.size()));
        for (const std::int32_t i : f.Indexes) w.I32(i);
      } else {
        w.I32(static_cast<std::int32_t>(f.Texts.size()));
        for (const std::string& t : f.Texts) w.Str(t);
      }
    }
    w.U8(L.HideColZeros);
    w.U8(L.HideRowZeros);
    if (w.V >= 2) {
      w.U8(L.XDefaultSort);
      w.U8(L.YDefaultSort);
    }
    return w.S;
  }

 private:
  explicit TOldLayoutWriter(std::uint16_t AVersion) : V(AVersion) {}

  void U8(std::uint8_t v) { S += static_cast<char>(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
  }
  void F64(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
  }
  // The length is that of the converted ANSI bytes, not of the UTF-8 text, and it has 16 bits, so
  // a text must convert to at most 65535 bytes.
  void Str(const std::string& AUtf8) {
    const std::string ansi = plat::Utf8ToAnsi(AUtf8);
    U16(static_cast<std::uint16_t>(ansi.size()));
    S += ansi;
  }

  void Fields(const std::vector<TplxOldLayoutField>& AFields, bool AAxis) {
    I32(static_cast<std::int32_t>(AFields.size()));
    for (const TplxOldLayoutField& f : AFields) {
      Str(f.Name);
      Str(f.Caption);
      // A page field ends after its two texts. An axis field goes on with 6 more bytes, or 7 from
      // version 7.
      if (!AAxis) continue;
      U8(f.MakeTotal);
      I32(f.Order);
      U8(f.Expanded);
      if (V >= 7) U8(f.Alignment);
    }
  }

  void Measure(const TplxOldLayoutMeasure& m) {
    if (V >= 9) U8(m.Calculated);
    Str(m.Name);
    Str(m.Caption);
    if (V == 3 || V == 4) Str("unused");
    if (V >= 5) I32(0);
    U8(m.AgrFunc);
    U8(m.DisplayAs);
    U8(m.Visible);
    // A range takes 20 bytes in versions 4 to 9 and 24 from version 10, which adds the fill
    // colour.
    if (V >= 4) {
      I32(static_cast<std::int32_t>(m.Ranges.size()));
      for (const TplxOldLayoutRange& r : m.Ranges) {
        F64(r.Low);
        F64(r.High);
        I32(r.TextColor);
        if (V >= 10) I32(r.FillColor);
      }
    }
    if (V >= 7) U8(m.Alignment);
    // Before version 9 a calculated measure is written like a plain one, without flag or formula.
    // From version 12 a calculated measure has its filter after the formula and order, while a
    // plain one has it only if it is named.
    if (m.Calculated && V >= 9) {
      Str(m.Formula);
      I32(m.CalculationOrder);
      if (V >= 12) Str(m.Filter);
    } else if (!m.Name.empty() && V >= 12) {
      Str(m.Filter);
    }
  }

  std::uint16_t V;
  std::string S;
};

}  // namespace plx_slice_test
