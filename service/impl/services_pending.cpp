// The operations nobody has built yet. Each logs the caller in first, as
// every operation does, and then answers "Not implemented". Whoever builds
// one moves it from here to its own file.

#include "platform/rtl/error.h"
#include "service/impl/pellandrix_services.h"

namespace {

[[noreturn]] void NotImplemented(const TGlobal& Settings, const std::string& Username,
                                 const std::string& Password) {
  TServiceCall call(Settings, Username, Password);
  throw plat::Error("Not implemented");
}

}  // namespace

void TPellandrixServices::CommitChanges(const std::string& Username, const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

void TPellandrixServices::GetLatestChanges(const std::string& Username,
                                           const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}
