// Feeds arbitrary bytes to the groups document reader of an open cube; any
// outcome but a crash, a leak or a huge allocation is fine.

#include <exception>

#include "tests/fuzz/document_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TplxCube& cube = *plxFuzzCube().cube;
  plat::MemoryStream m = plxFuzzStream(data, size);
  try {
    cube.LoadGroupsFromStream(m);
  } catch (const std::exception&) {
  }
  // The next input starts from the same groups.
  plat::MemoryStream again;
  cube.SaveGroupsToStream(again);
  return 0;
}
