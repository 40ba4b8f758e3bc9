// Writes the seeds of the cube fuzz targets, one folder each under FOLDER:
// small cube files, plain and compressed (cube_file, cube_storage), and the
// engine documents of the same cube as the writers make them (field_schema,
// groups_document, filters_document).
//   make_cube_seeds corpus/ && fuzz_cube_storage corpus/cube_storage

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "platform/rtl/file_stream.h"
#include "tests/fuzz/document_fuzz_support.h"

using namespace plx_cube_test;

namespace {

// Each seed is the output of an engine writer run on the one cube that plxFuzzCube gives.
// WriteSeed takes that writer as a callback, creates the file, runs the callback on it and
// flushes. The cube is saved through its file, field schema and groups writers first; then a
// filter manager is attached to it and its document is saved twice, the second time with enabled
// values stored.
void WriteSeed(const std::string& APath, const std::function<void(plat::Stream&)>& AWrite) {
  plat::FileStream out(APath, plat::FileMode::Create);
  AWrite(out);
  out.Flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cube_seeds FOLDER\n");
    return 2;
  }
  // Creates the target's folder if it is missing and returns it with a trailing slash, ready for a
  // file name: corpus and groups_document give corpus/groups_document/. A second call for the same
  // target is harmless.
  const auto folder = [&](const char* ATarget) {
    const std::string dir = std::string(argv[1]) + "/" + ATarget;
    std::filesystem::create_directories(dir);
    return dir + "/";
  };
  TSalesCube& sales = plxFuzzCube();
  TplxCube& cube = *sales.cube;
  for (const char* target : {"cube_file", "cube_storage"}) {
    WriteSeed(folder(target) + "plain.cube",
              [&](plat::Stream& s) { cube.SaveToStream(s, clNone); });
    WriteSeed(folder(target) + "fast.cube",
              [&](plat::Stream& s) { cube.SaveToStream(s, clFastest); });
  }
  WriteSeed(folder("field_schema") + "schema.xml", [&](plat::Stream& s) {
    TplxXMLDocument doc;
    cube.Fields()->SaveToXMLDoc(doc);
    doc.SaveToStream(s);
  });
  WriteSeed(folder("groups_document") + "groups.xml",
            [&](plat::Stream& s) { cube.SaveGroupsToStream(s); });
  TplxOwned<TplxFilterManager> filters = plxCreate<TplxFilterManager>(nullptr);
  filters->SetCube(&cube);
  TplxUVFilter* uv = filters->GetUVFilter();
  // The filters are set before either save, so the two filters documents differ only by the
  // enabled-values setting switched on between them.
  uv->CubeFieldFilter(cube.CubeField(1))->SetFilter(0, false);
  uv->CubeFieldFilter(cube.CubeField(2))->SetFilter(1, false);
  uv->CubeFieldFilters().Items(0)->CubeFieldFilters().Items(0)->SetUVFilterType(uvft_Single);
  WriteSeed(folder("filters_document") + "filters.xml",
            [&](plat::Stream& s) { filters->SaveToStream(s); });
  filters->SetStoreEnabledValues(true);
  WriteSeed(folder("filters_document") + "filters_enabled.xml",
            [&](plat::Stream& s) { filters->SaveToStream(s); });
  // Detaches the manager from the cube, which belongs to sales and not to the manager.
  filters->SetCube(nullptr);
  return 0;
}
