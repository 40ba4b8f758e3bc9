// Feeds arbitrary bytes to the cube file reader and the append; any outcome
// but a crash, a leak or a huge allocation is fine.

#include <cstddef>
#include <cstdint>

#include "tests/engine/cube/cube_file_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool append : {false, true}) {
    plat::MemoryStream m;
    if (size > 0) m.WriteBuffer(data, size);
    m.SetPosition(0);
    TinyCube cube;
    cube.FNames = {"City"};
    cube.FDicts = {{"Oslo"}};
    try {
      if (append)
        plxAppendCubeFile(m, cube);
      else
        plxReadCubeFile(m, cube);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
