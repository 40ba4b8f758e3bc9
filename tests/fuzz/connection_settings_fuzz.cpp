// Feeds arbitrary bytes to the connection-settings file reader (the server,
// database, user, enciphered password, port and kind of the repository),
// and saves what it read back over the file; any outcome but a crash, a
// leak, a huge allocation or a saved file that outgrows its input is fine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    // The file keeps what it held, one line per element, indented at most
    // as deep as a file may nest (64 levels), plus the settings themselves.
    const auto saved =
        static_cast<std::size_t>(plat::FileStream(file, plat::FileMode::OpenRead).Size());
    if (saved > 66 * size + 4096 +
                    4 * (info.Host.size() + info.Database.size() + info.UserID.size() +
                         info.Password.size()))
      std::abort();
    TDatabaseInfo again(8147);
    again.LoadFromFile(file);
  } catch (const std::exception&) {
  }
  return 0;
}
