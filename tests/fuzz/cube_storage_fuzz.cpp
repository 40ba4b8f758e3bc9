// Feeds arbitrary bytes to a real cube as a cube stream, to load and to
// append; any outcome but a crash, a leak or a huge allocation is fine.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "engine/cube/cube.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    plat::MemoryStream m;
    if (size > 0) m.WriteBuffer(data, size);
    m.SetPosition(0);
    try {
      // The second pass appends the bytes to what the first one loaded.
      if (pass == 0 || !cube->Active())
        cube->LoadFromStream(m);
      else
        cube->AppendFromStream(m);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
