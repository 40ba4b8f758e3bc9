#pragma once
// TCubeContainer: one call's session with the repository. The operation
// layer creates one per call and frees it at the end; it holds that call's
// repository connection and tables, the cube list, the caller's session and
// rights, and the log view. Nothing of it outlives the call or is shared with
// another call, except the host's log view, the read-only settings and the
// connection it leases from the process's pool.
//
// What a call does with a cube is done over the container by the types
// beside it: TCubeOpener (cube_opener.h) opens a cube of the list, the
// outputs (cube_outputs.h) and the edits (cube_edits.h) work on the cube it
// opened. They name a cube's record by its CubeID and find it in CubeList
// when they need it: a refill of the list replaces every record.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/connection_pool.h"
#include "repository/cube_info.h"
#include "repository/database_info.h"
#include "repository/global.h"
#include "repository/user_session.h"
#include "service/container/service_log.h"
#include "workspace/cube_list.h"
#include "workspace/layout_save.h"
#include "workspace/unique_names.h"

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

  // ---- repository and cube list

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
  // Whether CubeList holds the name, letter case counting.
  bool CubeExists(const std::string& CubeName) const;
  // The record of CubeList with this CubeID (letter case counting); none
  // when the list does not hold it (any more).
  TCubeInfo* FindCube(const std::string& CubeID) const { return CubeList.FindByID(CubeID); }
  // A layout of the cube was saved as Bytes: its record holds them from now
  // on, the tables are read again by the next fill, and the cache folder
  // exists.
  void LayoutSaved(const std::string& CubeID, std::vector<std::uint8_t> Bytes);

  // The repository connection (never null; unconfigured and failing on use
  // when the server settings could not be read).
  plat::db::Connection& ConfigDatabase() const { return *FConfigDatabase; }
  // The server connection settings; null when the settings file could not be read.
  TDatabaseInfo* DbInfo() const { return FDbInfo.get(); }
  // The connection settings of the fact server; raises when they could not be read.
  const TDatabaseInfo& FactServer() const;
  // Whether the settings file was read and, in server mode, names a kind of
  // database: without that no call reaches its repository.
  bool SettingsUsable() const;
  // Why the last RefreshDbData could not connect the repository (or create
  // its missing tables); empty when it did.
  const std::string& RepositoryError() const { return FRepositoryError; }
  // Which repository the settings name, for a log line: "the SQLite file
  // <path>", "the local file <path>", "the database <name> on <kind> server
  // <host>[:<port>]" (no login or password).
  std::string RepositoryName() const;
  const TGlobal& Settings() const { return FSettings; }

  // The names the repository tables were given when they were opened
  // (empty until then), for SQL on them; quote them with ConfigDatabase().
  const std::string& CubeInfosTableName() const { return FCubeInfosTableName; }
  const std::string& FactSourceTableName() const { return FFactSourceTableName; }
  const std::string& UserGroupsTableName() const { return FUserGroupsTableName; }
  const std::string& GroupsCubesTableName() const { return FGroupsCubesTableName; }
  // The cube table of the repository connection as a layout store.
  TLayoutTable LayoutTable() const;
  // The repository connection's tables as their writers of names see them.
  TRepositoryTables Repository() const;
  // The cube and data-source rows are read when the tables open; whoever
  // writes to either table closes them, so that the next FillCubeInfoList
  // reads them again.
  void CloseTables() { FTablesOpen = false; }

  // The cubes of the caller after RefreshDbData(User); every cube with a
  // data source after creation.
  TCubeInfoList CubeList;

  // ---- the caller and the log

  // The caller's session, lent by the operation layer.
  TUserInfo* UserInfo() const { return FUserInfo; }
  void SetUserInfo(TUserInfo* User) { FUserInfo = User; }
  // The caller's rights (UserInfo); false without a session. Never raise.
  bool CanCreateCube() const;
  bool CanEditCube(const std::string& CubeName) const;
  bool CanDropCube(const std::string& CubeName) const;

  // One line to the host's log view (none: nothing). Never raises.
  void WriteLog(const std::string& Message, TkdLogType Level) const;
  // The information lines of the creation steps wait until the caller has
  // logged in, so that a failed login leaves no line; this writes them (a
  // failure of a step is written at once).
  void WriteCreationLog();
  TLogView* LogMemo() const { return FLogMemo; }
  void SetLogMemo(TLogView* View) { FLogMemo = View; }

  // ---- the repository copy (administrators only: the operation layer checks)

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
  // FConfigDatabase opened: with RepositoryPool a lease of the process's
  // pool under the name and generation (FLease), a kept connection or a new
  // one from Create; without, a new one. A failure to open raises and
  // leaves a new, unopened connection in its place.
  void Connect(const std::string& Name, const std::string& Generation,
               const std::function<std::unique_ptr<plat::db::Connection>()>& Create);
  void CreateMissingTables();
  void OpenTables();
  void ReopenRepository();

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
  std::string FRepositoryError;
  std::vector<std::string> FCreationLines;
  // Every cube with its data source, as the tables were read.
  std::vector<TCubeInfoRow> FCubeRows;
};
