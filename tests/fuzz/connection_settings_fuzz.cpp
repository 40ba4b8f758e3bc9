// Feeds arbitrary bytes to the connection-settings file reader (the server,
// database, user, enciphered password, port and kind of the repository),
// and saves what it read back over the file; any outcome but a crash, a
// leak or a huge allocation is fine.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "repository/database_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file =
      plat::CreateUniqueTempFolder("", "plx-fuzz-connection-") + "Pellandrix.xpn";
  {
    plat::FileStream out(file, plat::FileMode::Create);
    if (size > 0) out.WriteBuffer(data, size);
  }
  TDatabaseInfo info(8147);
  try {
    info.LoadFromFile(file);
  } catch (const std::exception&) {
    return 0;
  }
  try {
    info.GetDbType();
    info.SaveChanges();
    TDatabaseInfo again(8147);
    again.LoadFromFile(file);
  } catch (const std::exception&) {
  }
  return 0;
}
