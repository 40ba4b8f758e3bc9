// Fuzzes the SOAP request reader with arbitrary bytes against the service's
// contract: it may refuse (a Fault) but never crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/soap/envelope_reader.h"
#include "service/intf/pellandrix_services_intf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    plat::soap::ReadRequest(PellandrixServicesContract(), body, "");
  } catch (const plat::soap::Fault&) {
  }
  return 0;
}
