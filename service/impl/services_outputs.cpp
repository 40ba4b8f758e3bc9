// The operations that answer a cube as bytes: reports, charts, the icon and
// the preview. The report and preview operations catch their errors (an
// error line and an empty answer); the chart and icon operations let them
// reach the client as a fault.

#include "service/impl/pellandrix_services.h"

TByteDynArray TPellandrixServices::GetCubeIcon(const std::string& Cubename,
                                               const std::string& Username,
                                               const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start("Trying to get CubeIcon");
  return call.Container().GetCubeIcon(Cubename);
}

TByteDynArray TPellandrixServices::GetCubeChart(const std::string& Cubename,
                                                TCubeChartType ChartType,
                                                const std::string& Username,
                                                const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start("Trying to get CubeChart");
  return call.Container().GetCubeChart(Cubename, ChartType);
}

TByteDynArray TPellandrixServices::GetCubePreviewAsHtml(const std::string& CubeName,
                                                        const std::string& Username,
                                                        const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  return Caught(call, TByteDynArray(), [&] {
    call.Start(FormatLogLine("Getting cube preview %s", {CubeName}));
    return call.Container().GetCubePreviewAsHtml(CubeName);
  });
}

TByteDynArray TPellandrixServices::GetCubeReport(TCubeReportType ReportType,
                                                 const std::string& CubeName,
                                                 const std::string& Username,
                                                 const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  return Caught(call, TByteDynArray(), [&] {
    call.Start(FormatLogLine("Getting cube %s", {CubeName}));
    return call.Container().GetCubeReport(ReportType, CubeName);
  });
}

TByteDynArray TPellandrixServices::GetCubeReportWithFilter(TCubeReportType ReportType,
                                                           const TCubeFilterArray& CubeFilter,
                                                           const std::string& CubeName,
                                                           const std::string& UserName,
                                                           const std::string& Password) {
  TServiceCall call(FSettings, UserName, Password, FStopping);
  return Caught(call, TByteDynArray(), [&] {
    call.Start("Getting cube with text filter");
    return call.Container().GetCubeReportWithTextFilter(ReportType, CubeFilter, CubeName);
  });
}

TByteDynArray TPellandrixServices::GetCubeChartWithFilter(TCubeChartType ChartType,
                                                          const TCubeFilterArray& CubeFilter,
                                                          const std::string& CubeName,
                                                          const std::string& UserName,
                                                          const std::string& Password) {
  TServiceCall call(FSettings, UserName, Password, FStopping);
  call.Start("Trying to get CubeChart");
  return call.Container().GetCubeChartWithTextFilter(ChartType, CubeFilter, CubeName);
}
