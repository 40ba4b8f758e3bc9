#include "workspace/cube_open.h"

#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/stream.h"
#include "repository/cube_info.h"

TplxOwned<TplxSlice> NewCubeSlice(TplxCube& Cube, TplxFilterManager* Filters) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  slice->SetFieldsOrder(plfloByFieldDisplayLabel);
  slice->SetCube(&Cube);
  if (Filters != nullptr) slice->SetFilterManager(Filters);
  return slice;
}

bool RestoreCubeLayout(TplxSlice& Slice, const std::vector<std::uint8_t>& Stored,
                       TplxFilterManager* Filters, const std::string& FilterFile) {
  if (Stored.empty()) return false;
  plat::MemoryStream layout(Stored);
  layout.SetPosition(0);
  Slice.LoadFromStream(layout);
  if (Filters != nullptr && !FilterFile.empty() && plat::FileExists(FilterFile))
    Filters->LoadFromFile(FilterFile);
  return true;
}

std::vector<std::uint8_t> StoredSliceLayout(TplxSlice& Slice) {
  if (Slice.Cube() == nullptr || !Slice.Cube()->Active()) throw plat::Error("The cube is not open");
  plat::MemoryStream layout;
  Slice.SaveToStream(layout, {});
  return CubeObjectBytes(std::move(layout.Bytes()));
}
