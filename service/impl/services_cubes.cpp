// The operations that define cubes and data sources and shape a cube's saved
// layout, and the lists of a cube's dimensions, measures and fields.

#include "service/impl/pellandrix_services.h"

// The log line carries the name but not the SQL text. FormatLogLine is an argument of Serve, so
// the line is built before Serve starts and therefore before the lambda runs.
void TPellandrixServices::AddCubeDataSource(const std::string& DataSourceName,
                                            const std::string& SqlQuery,
                                            const std::string& Username,
                                            const std::string& Password) {
  // The lambda captures the parameters by reference, so it has to run before Serve returns;
  // keeping it for later would leave it with dangling references. The same holds for the other
  // operations here.
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Add datasource %s", {DataSourceName}),
        [&](TServiceCall& Call) { Call.Edits().AddCubeDataSource(DataSourceName, SqlQuery); });
}

// DataSourceId goes on exactly as the client sent it; this method does not look it up first.
void TPellandrixServices::AddCube(const std::string& CubeName, const std::string& CubeDescription,
                                  std::int32_t DataSourceId, const std::string& Username,
                                  const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Add new cube %s ", {CubeName}),
        [&](TServiceCall& Call) { Call.Edits().AddCube(CubeName, CubeDescription, DataSourceId); });
}

// DimensionPosition is the axis, mpColumn or mpRow in the contract. The binding has already
// unpacked Dimension from the wire value, so nothing is parsed here.
void TPellandrixServices::AddDimension(const std::string& CubeName, const TCubeDimension& Dimension,
                                       TCubeItemAxis DimensionPosition, const std::string& Username,
                                       const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Add dimension to %s", {CubeName}),
        [&](TServiceCall& Call) {
          Call.Edits().AddDimensionsToCube(CubeName, Dimension, DimensionPosition);
        });
}

void TPellandrixServices::AddMeasure(const std::string& CubeName, const TCubeMeasure& Measure,
                                     TCubeItemAxis MeasurePosition, const std::string& Username,
                                     const std::string& Password) {
  // A measure that was not added is a fault with its reason, as every other
  // edit's; the error line stays.
  Serve(TErrorForm::LoggedFault, Username, Password, FormatLogLine("Add measure to %s", {CubeName}),
        [&](TServiceCall& Call) {
          Call.Edits().AddMeasuresToCube(CubeName, Measure, MeasurePosition);
        });
}

// Index and axis together name the dimension, so both have to reach the edit call: index 0 on
// mpColumn and index 0 on mpRow are different requests.
void TPellandrixServices::DropDimension(const std::string& CubeName, std::int32_t DimensionIndex,
                                        TCubeItemAxis DimensionPosition,
                                        const std::string& Username, const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Drop dimension %s", {CubeName}),
        [&](TServiceCall& Call) {
          Call.Edits().DropDimension(CubeName, DimensionIndex, DimensionPosition);
        });
}

// Only the cube name and the index pick the measure. No axis is taken, although AddMeasure and
// EditMeasure both pass one.
void TPellandrixServices::DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                                      const std::string& Username, const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Drop measure %s", {CubeName}),
        [&](TServiceCall& Call) { Call.Edits().DropMeasure(CubeName, MeasureIndex); });
}

// There is no result value, so a client learns of a failure only through the fault.
void TPellandrixServices::DropCube(const std::string& CubeName, const std::string& Username,
                                   const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Drop cube %s", {CubeName}),
        [&](TServiceCall& Call) { Call.Edits().DropCube(CubeName); });
}

// DimIndex and DimensionPosition travel with the replacement. NewDimension is a whole structure of
// field name, display text and width, so a client that wants to change only the width still sends
// all three.
void TPellandrixServices::EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                                        const TCubeDimension& NewDimension,
                                        TCubeItemAxis DimensionPosition,
                                        const std::string& Username, const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Edit dimension %s", {CubeName}),
        [&](TServiceCall& Call) {
          Call.Edits().EditDimension(CubeName, DimIndex, NewDimension, DimensionPosition);
        });
}

// The counterpart of EditDimension for measures, whose structure has a fourth field, the measure
// type. Errors take the plain Fault form here, not the LoggedFault form of AddMeasure.
void TPellandrixServices::EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                                      const TCubeMeasure& NewMeasure, TCubeItemAxis MeasurePosition,
                                      const std::string& Username, const std::string& Password) {
  Serve(TErrorForm::Fault, Username, Password, FormatLogLine("Edit measure %s", {CubeName}),
        [&](TServiceCall& Call) {
          Call.Edits().EditMeasure(CubeName, MeasureIndex, NewMeasure, MeasurePosition);
        });
}

// The form of Serve that returns a value takes an empty array ahead of the lambda. One call covers
// one axis, so a client that wants both columns and rows calls twice.
TStringArray TPellandrixServices::GetCubeDimensions(const std::string& CubeName,
                                                    TCubeItemAxis DimensionPosition,
                                                    const std::string& Username,
                                                    const std::string& Password) {
  return Serve(TErrorForm::Fault, Username, Password, "Trying to get CubeDimensions",
               TStringArray(), [&](TServiceCall& Call) {
                 return Call.Edits().GetCubeDimensions(CubeName, DimensionPosition);
               });
}

TStringArray TPellandrixServices::GetCubeMeasures(const std::string& CubeName,
                                                  const std::string& Username,
                                                  const std::string& Password) {
  return Serve(TErrorForm::Fault, Username, Password, "Trying to get CubeMeasuers", TStringArray(),
               [&](TServiceCall& Call) { return Call.Edits().GetCubeMeasures(CubeName); });
}

// LeaveOut is fixed to false here and is not part of the contract, so a client cannot choose it.
TStringArray TPellandrixServices::GetCubeFields(const std::string& Cubename,
                                                const std::string& Username,
                                                const std::string& Password) {
  return Serve(
      TErrorForm::Fault, Username, Password, "Trying to get CubeFields", TStringArray(),
      [&](TServiceCall& Call) { return Call.Edits().GetCubeFields(Cubename, /*LeaveOut=*/false); });
}

// With the Caught form an error is answered with the empty list given here, so a client cannot
// tell a failure from a user who has no data sources; the error line is where the difference
// shows.
TCubeDataSources TPellandrixServices::GetDataSources(const std::string& Username,
                                                     const std::string& Password) {
  return Serve(TErrorForm::Caught, Username, Password, "Getting the list of datasources",
               TCubeDataSources{},
               [&](TServiceCall& Call) { return Call.Edits().GetDataSources(); });
}
