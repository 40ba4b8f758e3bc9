#pragma once
// TCubeEdits: a call's edits of the repository over the container: cubes
// and data sources as rows, dimensions and measures in a cube's stored
// layout, and the lists of a cube's dimensions, measures and fields.
//
// Every check runs before anything changes: a refused call leaves the
// repository and the layout as they were. A layout edit opens the cube on
// one fact row (TCubeOpener), then, in the cube's turn, changes the stored
// layout and saves it once (EditLayout). What a client names is held to
// what the repository's columns hold on every kind of server: a cube's and
// a data source's name 100 characters, a cube's description 255, and the
// captions it gives dimensions and measures 255 too.

#include <cstdint>
#include <functional>
#include <string>

#include "service/container/cube_container.h"
#include "service/container/cube_opener.h"
#include "service/intf/pellandrix_services_intf.h"

class TplxAxisContainer;
class TplxSliceField;

class TCubeEdits {
 public:
  explicit TCubeEdits(TCubeContainer& Container) : FContainer(Container) {}

  // Each raises its error before anything changes (messages as the clients
  // know them: "Insufficient privileges to complete the operation", "Cube
  // [%s] doesn't exist", ...).
  void AddCube(const std::string& CubeName, const std::string& CubeDescription,
               std::int32_t DataSourceId);
  void AddCubeDataSource(const std::string& DataSourceName, const std::string& SqlQuery);
  // Raises when the name is empty or taken (letter case ignored) or the SQL
  // fails its one-row test; the database's own message goes to the log only.
  void ValidateDataSource(const std::string& DataSourceName, const std::string& SqlQuery);
  // The row of this very spelling, its group links, cache and filter files.
  void DropCube(const std::string& CubeName);
  TCubeDataSources GetDataSources();

  void AddDimensionsToCube(const std::string& CubeName, const TCubeDimension& Dimension,
                           TCubeItemAxis Axis);
  void AddMeasuresToCube(const std::string& CubeName, const TCubeMeasure& Measure,
                         TCubeItemAxis Axis);
  void DropDimension(const std::string& CubeName, std::int32_t DimensionIndex, TCubeItemAxis Axis);
  void DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex);
  // The old one out and the new one in, saved once; the new one ends up last.
  void EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                     const TCubeDimension& NewDimension, TCubeItemAxis Axis);
  void EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                   const TCubeMeasure& NewMeasure, TCubeItemAxis Axis);

  TStringArray GetCubeDimensions(const std::string& CubeName, TCubeItemAxis Axis);
  TStringArray GetCubeMeasures(const std::string& CubeName);
  // "name|Type" per slice field in the slice's order; LeaveOut skips the
  // fields whose name begins with "#".
  TStringArray GetCubeFields(const std::string& CubeName, bool LeaveOut);

  // Writes the slice's layout to the cube's row (letter case of the CubeID
  // ignored; nothing when the row is gone or the cube is no longer listed)
  // when the row still holds the layout the record was read with. Raises
  // "Error saving cube %s : %s", also for a cube that is not open, whose
  // empty layout must not replace the saved one, and when another program
  // changed the stored layout.
  void SaveChanges(const TOpenedCube& Cube);
  // A layout edit: the existence and edit-right checks, the cube opened on
  // one fact row, then, in the cube's turn (workspace/layout_save.h),
  // Change applied to the slice of the stored layout and the layout saved;
  // applied again to a newer stored layout when another program saved one
  // meanwhile. Change's errors pass as they are, with nothing saved; a save
  // that fails raises "Error saving cube %s : %s".
  void EditLayout(const std::string& CubeName, const std::function<void(TplxSlice&)>& Change);

 private:
  const TGlobal& Settings() const { return FContainer.Settings(); }
  plat::db::Connection& Db() const { return FContainer.ConfigDatabase(); }
  std::string Quoted(const std::string& Name) const { return Db().QuoteName(Name); }
  // The existence and edit-right checks of every layout edit.
  void CheckLayoutEdit(const std::string& CubeName) const;

  TCubeContainer& FContainer;
};
