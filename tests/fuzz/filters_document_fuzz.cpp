// Feeds arbitrary bytes to the filters document reader of a filter manager
// over an open cube, then saves what it read; any outcome but a crash, a
// leak or a huge allocation is fine.

#include <exception>

#include "engine/cube/filters/filter_manager.h"
#include "tests/fuzz/document_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TplxOwned<TplxFilterManager> filters = [] {
    TplxOwned<TplxFilterManager> f = plxCreate<TplxFilterManager>(nullptr);
    f->SetCube(plxFuzzCube().cube.get());
    return f;
  }();
  plat::MemoryStream m = plxFuzzStream(data, size);
  try {
    if (filters->LoadFromStream(m)) {
      plat::MemoryStream out;
      filters->SaveToStream(out);
    }
  } catch (const std::exception&) {
  }
  filters->ResetAllFilters();
  return 0;
}
