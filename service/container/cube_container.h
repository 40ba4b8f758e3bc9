#pragma once
// TCubeContainer: the worker of one SOAP call. The operation layer creates
// one per call and frees it at the end; it holds that call's repository
// connection and tables, cube list, fact connection, cube, slice, grid,
// exporters and chart, and nothing of it outlives the call or is shared with
// another call (except the host's log view and the read-only settings).
//
// The class has one section per topic; each section keeps its members
// together between its comment lines.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "repository/cube_info.h"
#include "repository/database_info.h"
#include "repository/fact_query.h"
#include "repository/global.h"
#include "repository/user_session.h"
#include "service/container/service_log.h"
#include "service/intf/pellandrix_services_intf.h"

class TCubeContainer {
 public:
  // The creation steps: take the host's log view, make the cube list,
  // connect the repository of the data mode (creating missing server tables)
  // and fill the cube list with every cube whose data source exists. An
  // error ends the steps where it happens and is written as an error line;
  // the container exists all the same (its tables then stay closed).
  explicit TCubeContainer(const TGlobal& Settings = Global());
  ~TCubeContainer();
  TCubeContainer(const TCubeContainer&) = delete;
  TCubeContainer& operator=(const TCubeContainer&) = delete;

  // ---- repository, cube list, rights, log       (svc-core)
 public:
  // Connects the repository anew: reads the server settings file (its
  // failure propagates), then, guarded, opens the local file or the server
  // database, creates and seeds the server tables that are missing, and
  // opens the cube and data-source tables. A guarded failure is written as an
  // information line with the error's message.
  void RefreshDbData();
  // Refills CubeList with the cubes the user may view; never raises.
  void RefreshDbData(const TUserInfo& User);
  // Refills CubeList: every cube whose data source exists, and with a user
  // only those the user may view. Opens the tables when they are closed.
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
  struct TCubeRow {
    std::int64_t AutoID = 0;
    plat::Variant CubeIcon;
    std::string CubeID;
    std::string CubeDescription;
    std::vector<std::uint8_t> CubeObject;
    plat::Variant FactSourceID;
    std::string FilterExpression;
  };
  struct TFactSourceRow {
    plat::Variant FactSourceID;
    std::string SqlQuery;
  };

  void ConnectServer();
  void CreateMissingTables();
  void OpenTables();

  const TGlobal& FSettings;
  TLogView* FLogMemo = nullptr;
  std::unique_ptr<TDatabaseInfo> FDbInfo;
  std::unique_ptr<plat::db::Connection> FConfigDatabase;
  TUserInfo* FUserInfo = nullptr;
  std::string FCubeInfosTableName;
  std::string FFactSourceTableName;
  std::string FUserGroupsTableName;
  std::string FGroupsCubesTableName;
  bool FTablesOpen = false;
  std::vector<std::string> FCreationLines;
  std::vector<TCubeRow> FCubeRows;
  std::vector<TFactSourceRow> FFactSourceRows;

  // ---- opening cubes and saving layouts          (svc-cubes)

  // ---- cubes, data sources, dimensions, measures (svc-cubes)

  // ---- reports, charts, icons, filters           (svc-reports)
 public:
  // The document of the open cube's slice, made in memory: rtHTML the grid
  // as an HTML table (hfHTML, values not repeated), rtXML the grid as an XML
  // for Analysis data set, rtExcel and rtWord both the cube report's HTML,
  // rtPDF the cube report as PDF (author "KaldrosBuilder", title the
  // CubeID, subject the description). Empty for a type outside these, and
  // for a report that cannot be prepared (an error line says why).
  TByteDynArray DoExport(TCubeReportType ReportType);
  // Opens the cube and exports it. Guarded: an error is written as an error
  // line and the result stays empty; so is a cube that does not open.
  TByteDynArray GetCubeReport(TCubeReportType ReportType, const std::string& CubeName);
  // The same after NarrowCube; its errors (a field the slice does not have)
  // pass on.
  TByteDynArray GetCubeReportWithTextFilter(TCubeReportType ReportType,
                                            const TCubeFilterArray& Filters,
                                            const std::string& CubeName);
  // The chart of the cube's slice: a 24-bit Windows bitmap of 1031 x 656 on
  // $F0F0F0 (an empty chart when the slice has no data). Empty when the cube
  // does not open, or for a chart type outside the enumeration (a warning).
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

 private:
  // Opens the cube narrowed by the filters: one filter on the field "*" is
  // the full-text form (the fact query under FullTextCondition over every
  // field not starting with '#'); otherwise the cube opens whole and each
  // field named gets its filters as one range list joined by "or" (names
  // compared ignoring case, the first spelling's filters only). True when
  // the cube opened; raises for a field the slice does not have.
  bool NarrowCube(const TCubeFilterArray& Filters, const std::string& CubeName);
  void ApplyFieldFilters(const TCubeFilterArray& Filters);
  TByteDynArray ChartBitmap(TCubeChartType ChartType);

  // ---- repository copy                           (svc-core)
};
