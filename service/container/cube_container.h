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
#include "repository/global.h"
#include "repository/user_session.h"
#include "service/container/service_log.h"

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

  // ---- repository copy                           (svc-core)
};
