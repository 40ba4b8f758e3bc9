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

TByteDynArray TPellandrixServices::GetCubeIcon(const std::string& /*Cubename*/,
                                               const std::string& Username,
                                               const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

TByteDynArray TPellandrixServices::GetCubeChart(const std::string& /*Cubename*/,
                                                TCubeChartType /*ChartType*/,
                                                const std::string& Username,
                                                const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

TByteDynArray TPellandrixServices::GetCubePreviewAsHtml(const std::string& /*CubeName*/,
                                                        const std::string& Username,
                                                        const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

TByteDynArray TPellandrixServices::GetCubeReport(TCubeReportType /*ReportType*/,
                                                 const std::string& /*CubeName*/,
                                                 const std::string& Username,
                                                 const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

TByteDynArray TPellandrixServices::GetCubeReportWithFilter(TCubeReportType /*ReportType*/,
                                                           const TCubeFilterArray& /*CubeFilter*/,
                                                           const std::string& /*CubeName*/,
                                                           const std::string& UserName,
                                                           const std::string& Password) {
  NotImplemented(FSettings, UserName, Password);
}

TByteDynArray TPellandrixServices::GetCubeChartWithFilter(TCubeChartType /*ChartType*/,
                                                          const TCubeFilterArray& /*CubeFilter*/,
                                                          const std::string& /*CubeName*/,
                                                          const std::string& UserName,
                                                          const std::string& Password) {
  NotImplemented(FSettings, UserName, Password);
}
