// The operations that answer a cube as bytes: reports, charts, the icon and
// the preview. The report and preview operations catch their errors (an
// error line and an empty answer); the chart and icon operations let them
// reach the client as a fault.

#include "service/impl/pellandrix_services.h"

// Errors reach the client as a fault, so an empty array that does arrive came from the output call
// itself and does not stand for a caught error.
TByteDynArray TPellandrixServices::GetCubeIcon(const std::string& Cubename,
                                               const std::string& Username,
                                               const std::string& Password) {
  return Serve(TErrorForm::Fault, Username, Password, "Trying to get CubeIcon", TByteDynArray(),
               [&](TServiceCall& Call) { return Call.Outputs().GetCubeIcon(Cubename); });
}

// The cube name comes before the chart type here, while GetCubeChartWithFilter takes the chart
// type first. The binding passes arguments by position, so the two orders must not be mixed up.
TByteDynArray TPellandrixServices::GetCubeChart(const std::string& Cubename,
                                                TCubeChartType ChartType,
                                                const std::string& Username,
                                                const std::string& Password) {
  return Serve(
      TErrorForm::Fault, Username, Password, "Trying to get CubeChart", TByteDynArray(),
      [&](TServiceCall& Call) { return Call.Outputs().GetCubeChart(Cubename, ChartType); });
}

// Being of the Caught form, this answers an error with an empty array. A client has to treat zero
// bytes as a possible failure and not as an empty page.
TByteDynArray TPellandrixServices::GetCubePreviewAsHtml(const std::string& CubeName,
                                                        const std::string& Username,
                                                        const std::string& Password) {
  return Serve(TErrorForm::Caught, Username, Password,
               FormatLogLine("Getting cube preview %s", {CubeName}), TByteDynArray(),
               [&](TServiceCall& Call) { return Call.Outputs().GetCubePreviewAsHtml(CubeName); });
}

// ReportType picks the format, one of rtHTML, rtExcel, rtWord, rtXML and rtPDF in the contract.
// The returned bytes do not say which format they hold, so the client has to remember what it
// asked for.
TByteDynArray TPellandrixServices::GetCubeReport(TCubeReportType ReportType,
                                                 const std::string& CubeName,
                                                 const std::string& Username,
                                                 const std::string& Password) {
  return Serve(TErrorForm::Caught, Username, Password, FormatLogLine("Getting cube %s", {CubeName}),
               TByteDynArray(), [&](TServiceCall& Call) {
                 return Call.Outputs().GetCubeReport(ReportType, CubeName);
               });
}

// The filters are handed on in the order the client sent them, and an empty array is passed along
// like any other. The log line is a fixed text, so unlike GetCubeReport's it does not name the
// cube.
TByteDynArray TPellandrixServices::GetCubeReportWithFilter(TCubeReportType ReportType,
                                                           const TCubeFilterArray& CubeFilter,
                                                           const std::string& CubeName,
                                                           const std::string& UserName,
                                                           const std::string& Password) {
  return Serve(TErrorForm::Caught, UserName, Password, "Getting cube with text filter",
               TByteDynArray(), [&](TServiceCall& Call) {
                 return Call.Outputs().GetCubeReportWithTextFilter(ReportType, CubeFilter,
                                                                   CubeName);
               });
}

// It follows GetCubeChart in its error form, so a failure is a fault, whereas the filtered report
// above answers a failure with no bytes.
TByteDynArray TPellandrixServices::GetCubeChartWithFilter(TCubeChartType ChartType,
                                                          const TCubeFilterArray& CubeFilter,
                                                          const std::string& CubeName,
                                                          const std::string& UserName,
                                                          const std::string& Password) {
  return Serve(TErrorForm::Fault, UserName, Password, "Trying to get CubeChart", TByteDynArray(),
               [&](TServiceCall& Call) {
                 return Call.Outputs().GetCubeChartWithTextFilter(ChartType, CubeFilter, CubeName);
               });
}
