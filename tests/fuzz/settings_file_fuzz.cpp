// Feeds arbitrary bytes to the start-up settings as the program folder's
// settings file (Pellandrix.ini); any outcome but a crash, a leak or a huge
// allocation is fine.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "repository/global.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = plat::CreateUniqueTempFolder("", "plx-fuzz-settings-");
  {
    plat::FileStream out(folder + std::string(LocalIniFile), plat::FileMode::Create);
    if (size > 0) out.WriteBuffer(data, size);
  }
  try {
    std::unique_ptr<TGlobal> settings = TGlobal::Load(folder);
  } catch (const std::exception&) {
  }
  return 0;
}
