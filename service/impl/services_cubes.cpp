// The operations that define cubes and data sources and shape a cube's saved
// layout, and the lists of a cube's dimensions, measures and fields.

#include "service/impl/pellandrix_services.h"

void TPellandrixServices::AddCubeDataSource(const std::string& DataSourceName,
                                            const std::string& SqlQuery,
                                            const std::string& Username,
                                            const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Add datasource %s", {DataSourceName}));
  call.Container().AddCubeDataSource(DataSourceName, SqlQuery);
}

void TPellandrixServices::AddCube(const std::string& CubeName, const std::string& CubeDescription,
                                  std::int32_t DataSourceId, const std::string& Username,
                                  const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Add new cube %s ", {CubeName}));
  call.Container().AddCube(CubeName, CubeDescription, DataSourceId);
}

void TPellandrixServices::AddDimension(const std::string& CubeName, const TCubeDimension& Dimension,
                                       TCubeItemAxis DimensionPosition, const std::string& Username,
                                       const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Add dimension to %s", {CubeName}));
  call.Container().AddDimensionsToCube(CubeName, Dimension, DimensionPosition);
}

void TPellandrixServices::AddMeasure(const std::string& CubeName, const TCubeMeasure& Measure,
                                     TCubeItemAxis MeasurePosition, const std::string& Username,
                                     const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  CaughtVoid(call, [&] {
    call.Start(FormatLogLine("Add measure to %s", {CubeName}));
    call.Container().AddMeasuresToCube(CubeName, Measure, MeasurePosition);
  });
}

void TPellandrixServices::DropDimension(const std::string& CubeName, std::int32_t DimensionIndex,
                                        TCubeItemAxis DimensionPosition,
                                        const std::string& Username, const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Drop dimension %s", {CubeName}));
  call.Container().DropDimension(CubeName, DimensionIndex, DimensionPosition);
}

void TPellandrixServices::DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                                      const std::string& Username, const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Drop measure %s", {CubeName}));
  call.Container().DropMeasure(CubeName, MeasureIndex);
}

void TPellandrixServices::DropCube(const std::string& CubeName, const std::string& Username,
                                   const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Drop cube %s", {CubeName}));
  call.Container().DropCube(CubeName);
}

void TPellandrixServices::EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                                        const TCubeDimension& NewDimension,
                                        TCubeItemAxis DimensionPosition,
                                        const std::string& Username, const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Edit dimension %s", {CubeName}));
  call.Container().EditDimension(CubeName, DimIndex, NewDimension, DimensionPosition);
}

void TPellandrixServices::EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                                      const TCubeMeasure& NewMeasure, TCubeItemAxis MeasurePosition,
                                      const std::string& Username, const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start(FormatLogLine("Edit measure %s", {CubeName}));
  call.Container().EditMeasure(CubeName, MeasureIndex, NewMeasure, MeasurePosition);
}

TStringArray TPellandrixServices::GetCubeDimensions(const std::string& CubeName,
                                                    TCubeItemAxis DimensionPosition,
                                                    const std::string& Username,
                                                    const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start("Trying to get CubeDimensions");
  return call.Sendable(call.Container().GetCubeDimensions(CubeName, DimensionPosition));
}

TStringArray TPellandrixServices::GetCubeMeasures(const std::string& CubeName,
                                                  const std::string& Username,
                                                  const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start("Trying to get CubeMeasuers");
  return call.Sendable(call.Container().GetCubeMeasures(CubeName));
}

TStringArray TPellandrixServices::GetCubeFields(const std::string& Cubename,
                                                const std::string& Username,
                                                const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start("Trying to get CubeFields");
  return call.Sendable(call.Container().GetCubeFields(Cubename, /*LeaveOut=*/false));
}

TCubeDataSources TPellandrixServices::GetDataSources(const std::string& Username,
                                                     const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  return Caught(call, TCubeDataSources{}, [&] {
    call.Start("Getting the list of datasources");
    TCubeDataSources sources = call.Container().GetDataSources();
    RequireSendable(sources);
    return sources;
  });
}
