#include "service/container/cube_container.h"

#include <new>

#include "platform/db/connection_pool.h"
#include "platform/db/driver_connection.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/error.h"
#include "repository/password_hash.h"
#include "repository/repository_schema.h"

TCubeContainer::TCubeContainer(const TGlobal& Settings, TListFill Fill) : FSettings(Settings) {
  FLogMemo = HostLogView();
  FConfigDatabase = std::make_unique<plat::db::DriverConnection>();
  try {
    // The grid of the outputs is made by them when a cube is rendered; no
    // window object exists per call.
    FCreationLines.push_back(LogLine("Trying to create FGrid", kdInfo));
    FCreationLines.push_back(LogLine("Creating cubelist", kdInfo));
    CubeList.Clear();
    FCreationLines.push_back(LogLine("Loading Config", kdInfo));
    RefreshDbData();
    FCreationLines.push_back(LogLine("Filling CubeList", kdInfo));
    // A table that cannot be read is an error of this step either way.
    if (Fill == TListFill::AllCubes)
      FillCubeInfoList(nullptr);
    else if (!FTablesOpen)
      OpenTables();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    WriteLog(e.what(), kdError);
  }
}

TCubeContainer::~TCubeContainer() {
  ReleaseCube();
}

bool TCubeContainer::SettingsUsable() const {
  return FDbInfo != nullptr && (FSettings.DataMode == dmLocal || FDbInfo->KnownDbType());
}

void TCubeContainer::RefreshDbData() {
  FDbInfo.reset();
  auto info = std::make_unique<TDatabaseInfo>(FSettings.ENC_KEY);
  const std::string file = FSettings.ApplicationPath + std::string(LocalConfigName);
  std::string identity;
  if (FSettings.RepositoryPool) {
    TServerSettingsCache::Process().Load(file, *info, identity);
  } else {
    info->LoadFromFile(file);
  }
  FDbInfo = std::move(info);
  try {
    FTablesOpen = false;
    // The last connection goes (back to the pool, when it came from there).
    FLease = nullptr;
    FConfigDatabase = std::make_unique<plat::db::DriverConnection>();
    if (FSettings.DataMode == dmLocal) {
      // The local file is the desktop's; a missing one is not made here.
      Connect("local\n" + FSettings.LocalDbFilename, "", [&] {
        return std::make_unique<plat::db::SqliteConnection>(FSettings.LocalDbFilename,
                                                            /*create=*/false);
      });
    } else {
      // The settings file's kind, host, port, database and login; the
      // password stays in memory. A connection made from another version of
      // the file is not used again.
      Connect("server\n" + file, identity, [&] {
        auto server = FDbInfo->GetFDConnection();
        server->EditParams().LockingMode = "lmNormal";
        // The repository's tables are in it: on SQLite kept in write-ahead-log mode.
        server->EditParams().Journal = plat::db::SqliteJournal::WriteAheadLog;
        return server;
      });
      // The tables are checked once per connection made.
      if (FLease == nullptr || FLease->Fresh()) CreateMissingTables();
    }
    FCubeInfosTableName = FSettings.CubeInfosTablename;
    FFactSourceTableName = FSettings.FactSourcesTablename;
    FUserGroupsTableName = FSettings.UserGroupsTablename;
    FGroupsCubesTableName = FSettings.UserGroupCubesTablename;
    OpenTables();
  } catch (const std::bad_alloc&) {
    if (FLease != nullptr) FLease->Discard();
    throw;
  } catch (const std::exception& e) {
    // A connection that failed a step is not kept: the next call makes a
    // new one and checks its tables again.
    if (FLease != nullptr) FLease->Discard();
    // The stack trace line carries the message: that is what tells an
    // administrator which step failed.
    WriteLog(e.what(), kdInfo);
  }
}

void TCubeContainer::Connect(const std::string& Name, const std::string& Generation,
                             const std::function<std::unique_ptr<plat::db::Connection>()>& Create) {
  if (FSettings.RepositoryPool) {
    try {
      auto lease = plat::db::ConnectionPool::Process().Lend(Name, Generation, [&] {
        std::unique_ptr<plat::db::Connection> made = Create();
        made->Open();
        return made;
      });
      FLease = lease.get();
      FConfigDatabase = std::move(lease);
      return;
    } catch (...) {
      // As without the pool: the connection stays, unopened, for whatever
      // the call tries next.
      FConfigDatabase = Create();
      throw;
    }
  }
  FConfigDatabase = Create();
  FConfigDatabase->Open();
}

void TCubeContainer::CreateMissingTables() {
  const std::vector<std::string> created = CreateMissingRepositoryTables(
      *FConfigDatabase, FDbInfo->DbType, FDbInfo->Database, FSettings, FSettings.AdminPasswordHash);
  for (const std::string& table : created) {
    if (table == FSettings.UsersTablename && !IsUserPasswordHash(FSettings.AdminPasswordHash)) {
      WriteLog(
          "No initial password for the user admin is set (AdminPasswordHash of the "
          "program settings): the user admin cannot log in until a password is stored",
          kdWarning);
    }
  }
}

void TCubeContainer::OpenTables() {
  FCubeRows = ReadCubeInfos(*FConfigDatabase, FCubeInfosTableName, FFactSourceTableName);
  FTablesOpen = true;
}

void TCubeContainer::FillCubeInfoList(const TUserInfo* User) {
  CubeList.Clear();
  if (!FTablesOpen) OpenTables();
  for (const TCubeInfoRow& row : FCubeRows) {
    if (User != nullptr && !User->UserGroup().CanViewCube(row.CubeID)) continue;
    CubeList.Add(NewCubeInfo(row));
  }
}

void TCubeContainer::RefreshDbData(const TUserInfo& User) {
  FillCubeInfoList(&User);
}

bool TCubeContainer::CanCreateCube() const {
  return FUserInfo != nullptr && FUserInfo->UserGroup().CanAddCube();
}

bool TCubeContainer::CanEditCube(const std::string& CubeName) const {
  return FUserInfo != nullptr && FUserInfo->UserGroup().CanEditCube(CubeName);
}

bool TCubeContainer::CanDropCube(const std::string& CubeName) const {
  return FUserInfo != nullptr && FUserInfo->UserGroup().CanDropCube(CubeName);
}

bool TCubeContainer::CubeExists(const std::string& CubeName) const {
  return CubeList.FindByID(CubeName) != nullptr;
}

void TCubeContainer::WriteCreationLog() {
  std::vector<std::string> lines = std::move(FCreationLines);
  FCreationLines.clear();
  if (FLogMemo == nullptr) return;
  FLogMemo->AppendLines(lines, kdInfo);
}

void TCubeContainer::WriteLog(const std::string& Message, TkdLogType Level) const {
  if (FLogMemo == nullptr) return;
  try {
    FLogMemo->Append(LogLine(Message, Level), Level);
  } catch (...) {
    // A failing log view is ignored.
  }
}
