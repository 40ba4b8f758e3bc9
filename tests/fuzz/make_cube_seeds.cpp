// Writes a few small cube files into a folder, as a starting corpus for the
// cube-file fuzz targets: make_cube_seeds corpus/ && fuzz_cube_storage corpus/

#include <cstdio>
#include <string>

#include "engine/cube/cube.h"
#include "platform/rtl/file_stream.h"
#include "tests/engine/cube/cube_test_support.h"

using namespace plx_cube_test;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cube_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  TSalesCube sales(6);
  sales.source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
  sales.cube->Open();
  sales.Field(1)->SetCanGroup(true);
  const std::int32_t g = sales.Field(1)->GroupManager()->CreateGroup("Coast");
  sales.Field(1)->GroupManager()->AddUVInGroup(0, g);
  for (const auto& [name, level] : {std::pair{"plain.cube", clNone}, std::pair{"fast.cube", clFastest}}) {
    plat::FileStream out(folder + "/" + name, plat::FileMode::Create);
    sales.cube->SaveToStream(out, level);
    out.Flush();
  }
  return 0;
}
