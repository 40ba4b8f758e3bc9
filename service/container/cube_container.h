#pragma once
// TCubeContainer: the worker of one SOAP call. The operation layer creates
// one per call and frees it at the end; it holds that call's repository
// connection and tables, cube list, fact connection, cube, slice, grid,
// exporters and chart, and nothing of it outlives the call or is shared with
// another call (except the host's log view and the read-only settings), with
// one exception: a cube from its cache file is borrowed from the cube pool
// (cube_pool.h) when the settings allow, used by this call alone and given
// back, with the computed slice of an output, when the call ends.
//
// The class has one section per topic; each section keeps its members
// together between its comment lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/slice/slice/slice.h"
#include "platform/db/connection.h"
#include "platform/db/connection_pool.h"
#include "platform/db/driver_connection.h"
#include "repository/cube_info.h"
#include "repository/database_info.h"
#include "repository/fact_query.h"
#include "repository/global.h"
#include "repository/user_session.h"
#include "service/container/cube_pool.h"
#include "service/container/service_log.h"
#include "service/intf/pellandrix_services_intf.h"
#include "views/grid/pivot_grid.h"
#include "workspace/cube_list.h"
#include "workspace/cube_open.h"
#include "workspace/layout_save.h"
#include "workspace/unique_names.h"

class TplxAxisContainer;
class TplxSliceField;

class TCubeContainer {
 public:
  // Who fills the cube list: the container on its creation, with every
  // cube whose data source exists, or the call it serves, once its caller
  // has logged in (RefreshDbData(User)).
  enum class TListFill { AllCubes, ByTheCall };
  // The creation steps: take the host's log view, make the cube list,
  // connect the repository of the data mode (creating missing server tables),
  // read the cube and data-source tables and, with AllCubes, fill the cube
  // list. An error ends the steps where it happens and is written as an
  // error line; the container exists all the same (its tables then stay
  // closed).
  explicit TCubeContainer(const TGlobal& Settings = Global(), TListFill Fill = TListFill::AllCubes);
  ~TCubeContainer();
  TCubeContainer(const TCubeContainer&) = delete;
  TCubeContainer& operator=(const TCubeContainer&) = delete;

  // ---- repository, cube list, rights, log (cube_container.cpp)
 public:
  // Connects the repository anew: reads the server settings file (its
  // failure propagates), then, guarded, opens the local file or the server
  // database, creates and seeds the server tables that are missing, and
  // opens the cube and data-source tables. A guarded failure is written as an
  // information line with the error's message.
  void RefreshDbData();
  // Refills CubeList with the cubes the user may view. A repository table
  // that cannot be read raises an error naming it (the list stays empty).
  void RefreshDbData(const TUserInfo& User);
  // Refills CubeList: every cube whose data source exists, and with a user
  // only those the user may view. Opens the tables when they are closed;
  // raises, naming the table, when one cannot be read.
  void FillCubeInfoList(const TUserInfo* User);

  // The caller's rights (UserInfo); false without a session. Never raise.
  bool CanCreateCube() const;
  bool CanEditCube(const std::string& CubeName) const;
  bool CanDropCube(const std::string& CubeName) const;
  // Whether CubeList holds the name, letter case counting.
  bool CubeExists(const std::string& CubeName) const;

  // One line to the host's log view (none: nothing). Never raises.
  void WriteLog(const std::string& Message, TkdLogType Level) const;
  // The information lines of the creation steps wait until the caller has
  // logged in, so that a failed login leaves no line; this writes them (a
  // failure of a step is written at once).
  void WriteCreationLog();
  TLogView* LogMemo() const { return FLogMemo; }
  void SetLogMemo(TLogView* View) { FLogMemo = View; }

  // The repository connection (never null; unconfigured and failing on use
  // when the server settings could not be read).
  plat::db::Connection& ConfigDatabase() const { return *FConfigDatabase; }
  // The server connection settings; null when the settings file could not be read.
  TDatabaseInfo* DbInfo() const { return FDbInfo.get(); }
  // Whether the settings file was read and, in server mode, names a kind of
  // database: without that no call reaches its repository.
  bool SettingsUsable() const;
  const TGlobal& Settings() const { return FSettings; }
  // The caller's session, lent by the operation layer.
  TUserInfo* UserInfo() const { return FUserInfo; }
  void SetUserInfo(TUserInfo* User) { FUserInfo = User; }

  // The names the repository tables were given when they were opened
  // (empty until then), for SQL on them; quote them with ConfigDatabase().
  const std::string& CubeInfosTableName() const { return FCubeInfosTableName; }
  const std::string& FactSourceTableName() const { return FFactSourceTableName; }
  const std::string& UserGroupsTableName() const { return FUserGroupsTableName; }
  const std::string& GroupsCubesTableName() const { return FGroupsCubesTableName; }
  // The cube and data-source rows are read when the tables open; whoever
  // writes to either table closes them, so that the next FillCubeInfoList
  // reads them again.
  void CloseTables() { FTablesOpen = false; }

  // The cubes of the caller after RefreshDbData(User); every cube with a
  // data source after creation.
  TCubeInfoList CubeList;

 private:
  // FConfigDatabase opened: with RepositoryPool a lease of the process's
  // pool under the name and generation (FLease), a kept connection or a new
  // one from Create; without, a new one. A failure to open raises and
  // leaves the unopened connection in its place.
  void Connect(const std::string& Name, const std::string& Generation,
               const std::function<std::unique_ptr<plat::db::Connection>()>& Create);
  void CreateMissingTables();
  void OpenTables();

  const TGlobal& FSettings;
  TLogView* FLogMemo = nullptr;
  std::unique_ptr<TDatabaseInfo> FDbInfo;
  std::unique_ptr<plat::db::Connection> FConfigDatabase;
  // FConfigDatabase when it is lent by the pool; none otherwise.
  plat::db::PooledConnection* FLease = nullptr;
  TUserInfo* FUserInfo = nullptr;
  std::string FCubeInfosTableName;
  std::string FFactSourceTableName;
  std::string FUserGroupsTableName;
  std::string FGroupsCubesTableName;
  bool FTablesOpen = false;
  std::vector<std::string> FCreationLines;
  // Every cube with its data source, as the tables were read.
  std::vector<TCubeInfoRow> FCubeRows;

  // ---- opening cubes and saving layouts (container_open.cpp)
 public:
  // The cube with all its fact rows, then its saved layout: from its cache
  // file when caching is on and the file exists (the fact database is then
  // not reached), else through its fact query with its date filter. False,
  // with an error line, on any failure (a cube outside CubeList too).
  bool OpenCube(const std::string& CubeName);
  // The cube on one fact row (its fields and saved layout); fact SQL that
  // limits its rows itself runs as written. Nothing is opened for a cube
  // outside CubeList. Raises on failure.
  void OpenCubeMinimal(const std::string& CubeName);
  // The cube on the rows of "SELECT * from (<fact SQL>) as T WHERE
  // <Condition>", its values bound from Params; no date filter. False, with
  // an error line, on failure; false without one for a cube outside CubeList.
  bool OpenCubeWithFilter(const std::string& CubeName, const std::string& Condition,
                          const plat::db::Params& Params);
  // The cube of the cache file of CubeID when it exists, else through the
  // query that Query makes (asked for only then).
  void LoadCubeFromCache(const std::string& CubeID, const std::function<TFactQuery()>& Query);
  // The stored layout of FCubeInfo into the slice; false when the cube is
  // not active or no layout is stored.
  bool LoadSliceFromLocalDb();
  // Writes the slice's layout to the cube's row (letter case of the CubeID
  // ignored; nothing when the row is gone) when the row still holds the
  // layout the slice was opened with. Raises "Error saving cube %s : %s",
  // also for a cube that is not open, whose empty layout must not replace
  // the saved one, and when another program changed the stored layout.
  void SaveChanges();
  // A layout edit: the existence and edit-right checks, the cube opened on
  // one fact row, then, in the cube's turn (workspace/layout_save.h),
  // Change applied to the slice of the stored layout and the layout saved;
  // applied again to a newer stored layout when another program saved one
  // meanwhile. Change's errors pass as they are, with nothing saved; a save
  // that fails raises "Error saving cube %s : %s".
  void EditLayout(const std::string& CubeName, const std::function<void()>& Change);

  TplxCube* Cube() const { return plCube; }
  TplxSlice* Slice() const { return plSlice.get(); }
  // The record of the cube last opened; none before or when it is not listed.
  TCubeInfo* CubeInfo() const { return FCubeInfo; }
  // The fact connection of the cube last opened through a query; none when
  // it came from its cache file.
  plat::db::DriverConnection* FactConnection() const {
    return FOwnCube ? FOwnCube->Connection() : nullptr;
  }

 private:
  // An output's open: its computed slice may be lent with the cube, kept
  // under the stored layout and Filters (none for a plain output); Computed
  // when the slice came so, with its layout and filters applied.
  struct TOutputOpen {
    const TCubeFilterArray* Filters = nullptr;
    bool Computed = false;
  };
  // OpenCube for an output (none: a plain open).
  bool OpenCube(const std::string& CubeName, TOutputOpen* Output);
  // The last cube and slice freed and the cube's record found; false when
  // the cube is not in CubeList, which gets an empty cube and slice.
  bool PrepareOpen(const std::string& CubeName);
  // A new cube of this call's own, with its fact chain, and a slice over it.
  void NewOwnCube();
  // Frees the slice and the cube, or gives the cube back to the pool (with
  // the slice, when an output marked it).
  void ReleaseCube();
  // The cube of the cache file from the pool, and a slice over it; false,
  // with nothing made, when the pool is off, the file is missing or the pool
  // could not load it (the caller then loads it as written). A computed
  // slice lent with it for Output (Output->Computed) needs neither layout
  // nor filters.
  bool OpenPooledCube(TOutputOpen* Output);
  // The key a computed slice of Output is kept under: the stored layout and
  // the output's filters; empty when no slice is to be kept.
  std::string OutputSliceKey(const TOutputOpen* Output) const;
  // Before an output's export, and after it succeeded: the slice may go
  // back with its cube when the export did not change it.
  void StartSliceOutput() { FSliceMark = FSliceAlerts; }
  void MarkSliceReady();
  TCubePoolLimits PoolLimits() const;
  // Connects to the fact database and fills the cube from the query's rows.
  void OpenCubeFromQuery(const TFactQuery& Query);
  static TplxOwned<TplxCube> NewServiceCube();
  // The connection settings of the fact server; raises when they could not be read.
  const TDatabaseInfo& FactServer() const;
  // The cube table of the repository connection as a layout store.
  TLayoutTable LayoutTable() const;
  // The repository connection's tables as their writers of names see them.
  TRepositoryTables Repository() const;
  // The stored layout is now Bytes.
  void LayoutSaved(std::vector<std::uint8_t> Bytes);

  // Declared in the order they are made, so that each goes before what it
  // uses: the cube this call fills itself, with its fact chain, or the one
  // it borrowed from the pool.
  std::unique_ptr<TCubeChain> FOwnCube;
  TCubeHandle FLentCube;
  TplxCube* plCube = nullptr;  // the one of the two in use
  TplxOwned<TplxSlice> plSlice;
  TCubeInfo* FCubeInfo = nullptr;
  std::string FSliceKey;
  bool FSliceReady = false;
  // The alerts of a pooled cube's slice (its OnChanged), and their count
  // when its export began.
  std::uint64_t FSliceAlerts = 0;
  std::uint64_t FSliceMark = 0;

  // ---- cubes, data sources, dimensions, measures (container_edit.cpp)
 public:
  // Each raises its error before anything changes (messages as the clients
  // know them: "Insufficient privileges to complete the operation", "Cube
  // [%s] doesn't exist", ...).
  void AddCube(const std::string& CubeName, const std::string& CubeDescription,
               std::int32_t DataSourceId);
  void AddCubeDataSource(const std::string& DataSourceName, const std::string& SqlQuery);
  // Raises when the name is empty or taken (letter case ignored) or the SQL
  // fails its one-row test; the database's own message goes to the log only.
  void ValidateDataSource(const std::string& DataSourceName, const std::string& SqlQuery);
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
  // The row of this very spelling, its group links, cache and filter files.
  void DropCube(const std::string& CubeName);
  TStringArray GetCubeDimensions(const std::string& CubeName, TCubeItemAxis Axis);
  TStringArray GetCubeMeasures(const std::string& CubeName);
  // "name|Type" per slice field in the slice's order; LeaveOut skips the
  // fields whose name begins with "#".
  TStringArray GetCubeFields(const std::string& CubeName, bool LeaveOut);
  TCubeDataSources GetDataSources();

 private:
  std::string Quoted(const std::string& Name) const { return ConfigDatabase().QuoteName(Name); }
  // The existence and edit-right checks of every layout edit.
  void CheckLayoutEdit(const std::string& CubeName) const;
  TplxAxisContainer& AxisOf(TCubeItemAxis Axis) const;
  TplxSliceField& SliceFieldOf(const std::string& FieldName) const;
  void AddCheckedDimension(TplxAxisContainer& Axis, const TCubeDimension& Dimension);
  void AddCheckedMeasure(TCubeItemAxis Axis, const TCubeMeasure& Measure);

  // ---- reports, charts, icons, filters (container_output.cpp)
 public:
  // The document of the open cube's slice, made in memory: rtHTML the grid
  // as an HTML table (hfHTML, values not repeated), rtXML the grid as an XML
  // for Analysis data set, rtExcel and rtWord both the cube report's HTML,
  // rtPDF the cube report as PDF (author "KaldrosBuilder", title the
  // CubeID, subject the description). Empty for a type outside these, and
  // for a report that cannot be prepared (an error line says why: a report
  // of more than MaxReportPages pages among others). Raises for a slice of
  // more than MaxGridCells data cells (before any is laid out), for a
  // document past MaxResponseBytes, for the call's memory budget passed and
  // for a call told to stop.
  TByteDynArray DoExport(TCubeReportType ReportType);
  // Opens the cube and exports it: empty when the cube does not open (an
  // error line says why); the export's errors pass on.
  TByteDynArray GetCubeReport(TCubeReportType ReportType, const std::string& CubeName);
  // The same after NarrowCube; its errors (a field the slice does not have)
  // pass on.
  TByteDynArray GetCubeReportWithTextFilter(TCubeReportType ReportType,
                                            const TCubeFilterArray& Filters,
                                            const std::string& CubeName);
  // The chart of the cube's slice: a 24-bit Windows bitmap of 1031 x 656 on
  // $F0F0F0 (an empty chart when the slice has no data). Empty when the cube
  // does not open, or for a chart type outside the enumeration (a warning).
  // Raises before it is drawn for a bitmap past MaxResponseBytes or the
  // call's memory budget, as for a slice past MaxGridCells.
  TByteDynArray GetCubeChart(const std::string& CubeName, TCubeChartType ChartType);
  // The same after NarrowCube; its errors pass on.
  TByteDynArray GetCubeChartWithTextFilter(TCubeChartType ChartType,
                                           const TCubeFilterArray& Filters,
                                           const std::string& CubeName);
  // The cube's icon drawn on white, 48 x 48, as a baseline JPEG of quality
  // 90. Empty for a cube not in CubeList, and for an icon index outside the
  // set (then with a warning line).
  TByteDynArray GetCubeIcon(const std::string& CubeName);
  // The rtHTML document of the cube opened on one fact row; empty for a cube
  // not in CubeList. Errors of the open pass on.
  TByteDynArray GetCubePreviewAsHtml(const std::string& CubeName);
  // The filters of the array whose FieldName is the name exactly, in order.
  static TCubeFilterArray FindFieldFilters(const std::string& FieldName,
                                           const TCubeFilterArray& Filters);
  // The full-text condition over GetCubeFields entries ("name|Type"): each
  // field, quoted for the kind of server (DbType), LIKE a bound pattern that
  // holds the text between '%' with its '%', '_' (and on SQL Server '[')
  // escaped, so the text matches itself; the conditions joined by OR.
  static TFactQuery FullTextCondition(const TStringArray& Fields, const std::string& Text,
                                      const std::string& DbType);
  // Raises "The answer would be larger than MaxResponseBytes (N bytes)" when
  // an answer of WireBytes as it travels (base64 for bytes) would not fit;
  // every output checks before it makes what would not.
  static void RequireAnswerFits(std::uint64_t WireBytes, const TGlobal& Settings);

 private:
  // Opens the cube narrowed by the filters: one filter on the field "*" is
  // the full-text form (the fact query under FullTextCondition over every
  // field not starting with '#'); otherwise the cube opens whole and each
  // field named gets its filters as one range list joined by "or" (names
  // compared ignoring case, the first spelling's filters only). True when
  // the cube opened; raises for a field the slice does not have, and for
  // more filters than MaxFilterConditions (before the cube opens).
  bool NarrowCube(const TCubeFilterArray& Filters, const std::string& CubeName);
  // OpenCube for an output without filters, whose computed slice may be kept.
  bool OpenOutputCube(const std::string& CubeName);
  void ApplyFieldFilters(const TCubeFilterArray& Filters);
  // The bound on the data cells of a grid, chart or report (MaxGridCells).
  views::grid::CellLimit GridLimit() const { return {Settings().MaxGridCells, "MaxGridCells"}; }
  // AFiltered: the client's filters narrowed the cube, so a chart that no
  // record passes says so.
  TByteDynArray ChartBitmap(TCubeChartType ChartType, bool AFiltered);

  // ---- repository copy (container_copy.cpp)
 public:
  // Stores the local repository file in the server's config table, which is
  // created first when missing. A failure (to connect, to create the table,
  // a local file that is missing or no database, a server error) raises,
  // the upload's also written as an error line, and leaves the table as it
  // was.
  void CommitChanges();
  // Writes the server's stored copy over the local repository file and opens
  // the repository and its tables again. A failure (an unreachable server, a
  // stored copy that is no sound SQLite file, a local folder that cannot be
  // written) is written as an error line and raised, with the file as it
  // was; an empty stored copy changes nothing and is no failure.
  void GetLatestChanges();

 private:
  void ReopenRepository();
};
