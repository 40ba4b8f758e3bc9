// The operations nobody has built yet. Each logs the caller in first, as
// every operation does, and then answers "Not implemented". Whoever builds
// one moves it from here to its own file.

#include "platform/rtl/error.h"
#include "service/impl/pellandrix_services.h"

namespace {

// Each method in this file comes down to this call. As a free function it cannot see FSettings, so
// the methods pass it in. The noreturn mark lets methods with a result type end without a return
// statement; were this ever to return, they would run off their end, which is undefined behaviour.
[[noreturn]] void NotImplemented(const TGlobal& Settings, const std::string& Username,
                                 const std::string& Password) {
  // The object is never used by name, but building it is the login, so the line must stay and must
  // come first. If the constructor throws, the caller gets that error and never reaches the one
  // below.
  TServiceCall call(Settings, Username, Password);
  // The throw unwinds the stack, so the call object is destroyed on the way out. The text does not
  // name the operation.
  throw plat::Error("Not implemented");
}

}  // namespace

// Parameter names that are not used are commented out. The types remain, because they are what
// matches the definition to its declaration, and the names are there to be restored when a body
// needs them.
void TPellandrixServices::AddCubeDataSource(const std::string& /*DataSourceName*/,
                                            const std::string& /*SqlQuery*/,
                                            const std::string& Username,
                                            const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// DataSourceId is not looked at, so a known and an unknown number get the same answer.
void TPellandrixServices::AddCube(const std::string& /*CubeName*/,
                                  const std::string& /*CubeDescription*/,
                                  std::int32_t /*DataSourceId*/, const std::string& Username,
                                  const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// The binding has already unpacked the dimension and cast the axis by the time this runs; both are
// then ignored.
void TPellandrixServices::AddDimension(const std::string& /*CubeName*/,
                                       const TCubeDimension& /*Dimension*/,
                                       TCubeItemAxis /*DimensionPosition*/,
                                       const std::string& Username, const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

void TPellandrixServices::AddMeasure(const std::string& /*CubeName*/,
                                     const TCubeMeasure& /*Measure*/,
                                     TCubeItemAxis /*MeasurePosition*/, const std::string& Username,
                                     const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// The login pair is all this operation takes, so no name is commented out.
void TPellandrixServices::CommitChanges(const std::string& Username, const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

void TPellandrixServices::GetLatestChanges(const std::string& Username,
                                           const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// Neither index nor axis is examined, so an index out of range is answered just like a valid one.
void TPellandrixServices::DropDimension(const std::string& /*CubeName*/,
                                        std::int32_t /*DimensionIndex*/,
                                        TCubeItemAxis /*DimensionPosition*/,
                                        const std::string& Username, const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

void TPellandrixServices::DropMeasure(const std::string& /*CubeName*/,
                                      std::int32_t /*MeasureIndex*/, const std::string& Username,
                                      const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// Nothing is removed: the throw comes straight after the login, before the cube name has been
// used.
void TPellandrixServices::DropCube(const std::string& /*CubeName*/, const std::string& Username,
                                   const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// NewDimension is taken by const reference and left untouched, so the caller's structure is
// unchanged after the error.
void TPellandrixServices::EditDimension(const std::string& /*CubeName*/, std::int32_t /*DimIndex*/,
                                        const TCubeDimension& /*NewDimension*/,
                                        TCubeItemAxis /*DimensionPosition*/,
                                        const std::string& Username, const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

void TPellandrixServices::EditMeasure(const std::string& /*CubeName*/,
                                      std::int32_t /*MeasureIndex*/,
                                      const TCubeMeasure& /*NewMeasure*/,
                                      TCubeItemAxis /*MeasurePosition*/,
                                      const std::string& Username, const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// The body has no return statement although a string array is promised. That is allowed because
// NotImplemented leaves by exception, and it holds for the other methods below that return a
// value.
TStringArray TPellandrixServices::GetCubeDimensions(const std::string& /*CubeName*/,
                                                    TCubeItemAxis /*DimensionPosition*/,
                                                    const std::string& Username,
                                                    const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

TStringArray TPellandrixServices::GetCubeMeasures(const std::string& /*CubeName*/,
                                                  const std::string& Username,
                                                  const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// The client gets an error and not an empty array, so the answer cannot be mistaken for a cube
// without fields.
TStringArray TPellandrixServices::GetCubeFields(const std::string& /*Cubename*/,
                                                const std::string& Username,
                                                const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// NotImplemented is called directly and not through Serve, so no error form is chosen here and no
// fallback value is given.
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

// The exception leaves this method uncaught, so no empty preview is returned in its place.
TByteDynArray TPellandrixServices::GetCubePreviewAsHtml(const std::string& /*CubeName*/,
                                                        const std::string& Username,
                                                        const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// ReportType makes no difference: every format ends in the same error.
TByteDynArray TPellandrixServices::GetCubeReport(TCubeReportType /*ReportType*/,
                                                 const std::string& /*CubeName*/,
                                                 const std::string& Username,
                                                 const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}

// The user parameter is spelled UserName in the two filter operations, as in the contract. Only
// its position matters to NotImplemented, which takes the name before the password.
TByteDynArray TPellandrixServices::GetCubeReportWithFilter(TCubeReportType /*ReportType*/,
                                                           const TCubeFilterArray& /*CubeFilter*/,
                                                           const std::string& /*CubeName*/,
                                                           const std::string& UserName,
                                                           const std::string& Password) {
  NotImplemented(FSettings, UserName, Password);
}

// The filter array has been built from the wire values before this call, even though nothing reads
// it.
TByteDynArray TPellandrixServices::GetCubeChartWithFilter(TCubeChartType /*ChartType*/,
                                                          const TCubeFilterArray& /*CubeFilter*/,
                                                          const std::string& /*CubeName*/,
                                                          const std::string& UserName,
                                                          const std::string& Password) {
  NotImplemented(FSettings, UserName, Password);
}

// The throw keeps this apart from a user who has no data sources, for whom an empty list would be
// the natural answer.
TCubeDataSources TPellandrixServices::GetDataSources(const std::string& Username,
                                                     const std::string& Password) {
  NotImplemented(FSettings, Username, Password);
}
