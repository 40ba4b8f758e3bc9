// The call's session: the repository connection of the data mode (leased
// from the process's pool), the server tables created when a connection is
// made, the cube list, the caller's rights, the log, and the whole local
// repository file copied to the server's config table and back.

#include "service/container/cube_container.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "platform/db/connection_pool.h"
#include "platform/db/driver_connection.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"
#include "repository/password_hash.h"
#include "repository/repository_copy.h"
#include "repository/repository_schema.h"

namespace {

const TDatabaseInfo& ServerSettings(const TDatabaseInfo* info) {
  if (info == nullptr) throw plat::Error("The server settings could not be read");
  return *info;
}

// A copy that did nothing is the error line the log keeps and a fault that
// tells the caller why: an administrator must not be told it was made. The
// reasons are those of the file, SQLite or the server, never the settings'
// password or connection text.
[[noreturn]] void CopyFailed(const TCubeContainer& Container, const std::string& What,
                             const std::exception& Error) {
  Container.WriteLog(What + "\r\n" + Error.what(), kdError);
  throw plat::Error(What + ": " + Error.what());
}

}  // namespace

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
    else if (!FTablesOpen && FRepositoryError.empty())
      OpenTables();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    WriteLog(e.what(), kdError);
  }
}

TCubeContainer::~TCubeContainer() = default;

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
  FRepositoryError.clear();
  // Named first: whatever fails below names the table it could not read.
  FCubeInfosTableName = FSettings.CubeInfosTablename;
  FFactSourceTableName = FSettings.FactSourcesTablename;
  FUserGroupsTableName = FSettings.UserGroupsTablename;
  FGroupsCubesTableName = FSettings.UserGroupCubesTablename;
  bool connected = false;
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
        // Made by the service's start only: a file that went while it runs
        // (moved, deleted) is an error naming it, never a new empty one.
        server->EditParams().CreateFile = false;
        return server;
      });
      // The tables are checked once per connection made.
      if (FLease == nullptr || FLease->Fresh()) CreateMissingTables();
    }
    connected = true;
    OpenTables();
  } catch (const std::bad_alloc&) {
    if (FLease != nullptr) FLease->Discard();
    throw;
  } catch (const std::exception& e) {
    // A connection that failed a step is not kept: the next call makes a
    // new one and checks its tables again.
    if (FLease != nullptr) FLease->Discard();
    // Without a connection nothing of the repository can be read; a table
    // that does not read is told by whoever reads it next.
    if (!connected) FRepositoryError = e.what();
    // The stack trace line carries the message: that is what tells an
    // administrator which step failed.
    WriteLog(e.what(), kdInfo);
  }
}

std::string TCubeContainer::RepositoryName() const {
  if (FSettings.DataMode == dmLocal) return "the local file " + FSettings.LocalDbFilename;
  if (FDbInfo == nullptr) return "the server repository";
  if (FDbInfo->GetDbType() == dtSQLite)
    return "the SQLite file " + plat::db::SqliteFileOf(FDbInfo->GetFDConnection()->Params());
  std::string server = FDbInfo->Host;
  if (FDbInfo->Port > 0) server += ":" + std::to_string(FDbInfo->Port);
  return "the database " + FDbInfo->Database + " on " + FDbInfo->DbType + " server " + server;
}

void TCubeContainer::Connect(const std::string& Name, const std::string& Generation,
                             const std::function<std::unique_ptr<plat::db::Connection>()>& Create) {
  // What the call is left with when no connection opens: a new one, not
  // opened, as without the pool, for whatever the call tries next.
  FConfigDatabase = Create();
  if (!FSettings.RepositoryPool) {
    FConfigDatabase->Open();
    return;
  }
  auto lease = plat::db::ConnectionPool::Process().Lend(Name, Generation, [&] {
    // Given to the pool only once it opened.
    FConfigDatabase->Open();
    return std::move(FConfigDatabase);
  });
  FLease = lease.get();
  FConfigDatabase = std::move(lease);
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
  FCubeRows = ReadCubeInfos(*FConfigDatabase, FCubeInfosTableName, FFactSourceTableName,
                            [this](const std::string& AProblem) { WriteLog(AProblem, kdWarning); });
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

void TCubeContainer::LayoutSaved(const std::string& CubeID, std::vector<std::uint8_t> Bytes) {
  if (TCubeInfo* info = FindCube(CubeID)) info->CubeObject() = plat::MemoryStream(std::move(Bytes));
  CloseTables();
  std::error_code ignored;
  std::filesystem::create_directories(FSettings.CubeCachePath, ignored);
}

const TDatabaseInfo& TCubeContainer::FactServer() const {
  if (FDbInfo == nullptr) throw plat::Error("The server connection settings cannot be read");
  return *FDbInfo;
}

TLayoutTable TCubeContainer::LayoutTable() const {
  return CubeLayoutTable(ConfigDatabase(), CubeInfosTableName(), FSettings, DbInfo());
}

TRepositoryTables TCubeContainer::Repository() const {
  return RepositoryTables(ConfigDatabase(), FSettings, DbInfo());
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

void TCubeContainer::CommitChanges() {
  TRepositoryCopy copy(ServerSettings(FDbInfo.get()));
  copy.EnsureConfigTable();
  try {
    // The snapshot reads the file through SQLite's locks, so the repository
    // connection may stay open meanwhile.
    copy.Upload(FSettings.LocalDbFilename);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    CopyFailed(*this, "Error committing changes to server", e);
  }
}

void TCubeContainer::GetLatestChanges() {
  FTablesOpen = false;
  FConfigDatabase->Close();
  try {
    try {
      TRepositoryCopy copy(ServerSettings(FDbInfo.get()));
      copy.Download(FSettings.LocalDbFilename);
    } catch (...) {
      ReopenRepository();
      throw;
    }
    ReopenRepository();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    CopyFailed(*this, "Error retrieving latest changes from server", e);
  }
}

void TCubeContainer::ReopenRepository() {
  // In local mode the connection is the downloaded file again; in server
  // mode it stays on the server, where the repository lives.
  if (FSettings.DataMode == dmLocal) {
    FLease = nullptr;
    FConfigDatabase =
        std::make_unique<plat::db::SqliteConnection>(FSettings.LocalDbFilename, /*create=*/false);
  }
  FConfigDatabase->Open();
  OpenTables();
}
