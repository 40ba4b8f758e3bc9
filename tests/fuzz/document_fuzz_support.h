#pragma once
// What the document fuzz targets share: one open cube of the kind the seeds
// come from (a date with year and month parts, a text, an amount, a group),
// built once per process, and the bytes as a stream.

#include <cstddef>
#include <cstdint>

#include "engine/cube/cube.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/cube_test_support.h"

inline plx_cube_test::TSalesCube& plxFuzzCube() {
  static plx_cube_test::TSalesCube* sales = [] {
    auto* s = new plx_cube_test::TSalesCube(6);
    s->source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
    s->cube->Open();
    s->Field(1)->SetCanGroup(true);
    const std::int32_t g = s->Field(1)->GroupManager()->CreateGroup("Coast");
    s->Field(1)->GroupManager()->AddUVInGroup(0, g);
    return s;
  }();
  return *sales;
}

inline plat::MemoryStream plxFuzzStream(const std::uint8_t* AData, std::size_t ASize) {
  plat::MemoryStream m;
  if (ASize > 0) m.WriteBuffer(AData, ASize);
  m.SetPosition(0);
  return m;
}
