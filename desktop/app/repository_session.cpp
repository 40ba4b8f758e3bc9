#include "desktop/app/repository_session.h"

#include <random>
#include <set>
#include <vector>

#include "platform/db/row_filter.h"
#include "platform/locale/collation.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"
#include "repository/global.h"
#include "repository/password_hash.h"
#include "repository/repository_schema.h"
#include "workspace/cube_links.h"
#include "workspace/cube_rows.h"

namespace {

// Why the server settings cannot be used as they are; empty when they can.
// A SQLite file that is not there counts: opening it would make a new one.
std::string ServerSettingsProblem(const TDatabaseInfo& Info) {
  if (Info.DbType.empty()) return "No database server is set.";
  if (Info.GetDbType() == dtSQLite && !plat::FileExists(Info.Database))
    return "The database file \"" + Info.Database + "\" does not exist.";
  try {
    Info.GetFDConnection()->Open();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return std::string("The database server cannot be reached:\r\n") + e.what();
  }
  return {};
}

std::string Trimmed(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t\r\n") - from + 1);
}

}  // namespace

TRepositorySession::TRepositorySession(TGlobal& Settings)
    : FSettings(Settings), FDbInfo(std::make_unique<TDatabaseInfo>(Settings.ENC_KEY)) {
  FCubeInfosTable.SetName("CubeInfosTable");
  FFactSourceTable.SetName("FactSourceTable");
}

TRepositorySession::~TRepositorySession() = default;

std::string TRepositorySession::ServerSettingsFile() const {
  return FSettings.ApplicationPath + std::string(LocalConfigName);
}

std::string TRepositorySession::Connect(const TQuestions& Ask) {
  const TGlobal& s = FSettings;
  FDbInfo = std::make_unique<TDatabaseInfo>(s.ENC_KEY);
  std::string problem;
  try {
    FDbInfo->LoadFromFile(ServerSettingsFile());
    problem = ServerSettingsProblem(*FDbInfo);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // A first start has no such file: the settings dialog writes it.
    problem = "The server settings cannot be read (" + ServerSettingsFile() + "):\r\n" + e.what();
  }
  FCubeInfosTable.Close();
  FFactSourceTable.Close();
  FConfigDatabase.Close();
  bool opened = false;
  if (s.DataMode == dmLocal) {
    // Opening a file that is not there would make an empty one: the
    // program makes its own when the user agrees, once the server settings
    // are fine (else the settings dialog says why first).
    if (!plat::FileExists(s.LocalDbFilename) && !(problem.empty() && Ask.MakeLocalRepository())) {
      problem += std::string(problem.empty() ? "" : "\r\n") + "The local repository \"" +
                 s.LocalDbFilename + "\" does not exist.";
    } else {
      plat::db::ConnectionParams p;
      p.DriverID = "sqlite";
      p.Database = s.LocalDbFilename;
      p.LockingMode = "lmNormal";
      p.Journal = plat::db::SqliteJournal::WriteAheadLog;
      FConfigDatabase.EditParams() = p;
      FConfigDatabase.Open();
      opened = true;
    }
  } else if (problem.empty()) {
    std::unique_ptr<plat::db::DriverConnection> c = FDbInfo->GetFDConnection();
    FConfigDatabase.EditParams() = c->Params();
    // The repository's tables live in the server database (on SQLite, a
    // file the programs keep in write-ahead-log mode).
    FConfigDatabase.EditParams().Journal = plat::db::SqliteJournal::WriteAheadLog;
    FConfigDatabase.Open();
    const std::vector<std::string> created =
        CreateMissingRepositoryTables(FConfigDatabase, plat::AsciiLower(FDbInfo->DbType),
                                      FDbInfo->Database, s, s.AdminPasswordHash);
    for (const std::string& name : created) {
      if (!plat::SameTextAscii(name, s.UsersTablename) || IsUserPasswordHash(s.AdminPasswordHash))
        continue;
      // A repository made without an initial password of "admin": the one
      // the user chooses is stored as its hash.
      const std::string hash = Ask.AdminPasswordHash();
      if (!hash.empty()) SetSeededAdminPassword(FConfigDatabase, s.UsersTablename, hash);
    }
    opened = true;
  }
  if (opened) {
    const auto open = [this](plat::db::Table& table, const std::string& name,
                             const std::string& key) {
      table.SetConnection(&FConfigDatabase);
      table.SetTableName(name);
      table.SetIndexFieldName(key);
      table.Open();
    };
    open(FCubeInfosTable, s.CubeInfosTablename, "AutoID");
    open(FFactSourceTable, s.FactSourcesTablename, "FactSourceID");
  }
  if (problem.empty()) FillCubeInfoList();
  return problem;
}

void TRepositorySession::FillCubeInfoList() {
  FCubeList.Clear();
  if (!FCubeInfosTable.Active() || !FFactSourceTable.Active()) return;
  // The tables the windows show are read again with the list.
  FCubeInfosTable.Refresh();
  FFactSourceTable.Refresh();
  const TGlobal& s = FSettings;
  // As the service lists them; the quick search lets through the cubes
  // whose names begin with its text.
  for (const TCubeInfoRow& row :
       ReadCubeInfos(FConfigDatabase, s.CubeInfosTablename, s.FactSourcesTablename)) {
    if (!FQuickSearch.empty() && !plat::StartsText(row.CubeID, FQuickSearch)) continue;
    FCubeList.Add(NewCubeInfo(row));
  }
}

void TRepositorySession::SetQuickSearch(const std::string& Text) {
  FQuickSearch = Trimmed(Text).empty() ? std::string() : Text;
  if (!FCubeInfosTable.Active()) return;
  if (!FQuickSearch.empty()) {
    FCubeInfosTable.SetFilter(plat::db::FieldBeginsWith("CubeID", FQuickSearch, true));
  } else {
    FCubeInfosTable.ClearFilter();
  }
}

void TRepositorySession::ClearQuickSearch() {
  SetQuickSearch({});
}

bool TRepositorySession::CheckDataSourceValidity(const std::function<void()>& AfterEach) {
  FInvalidDataSourcesList.Clear();
  bool result = true;
  if (!FFactSourceTable.Active()) {
    InvalidDataSourcesFound = true;
    return false;
  }
  std::string joiner = "WHERE";
  if (!FFactSourceTable.IsEmpty() &&
      plat::AsciiUpper(FFactSourceTable.FieldByName("SqlQuery").AsString()).find("WHERE") !=
          std::string::npos)
    joiner = " AND ";
  std::unique_ptr<plat::db::DriverConnection> c = FDbInfo->GetFDConnection();
  const TDatabaseType kind = FDbInfo->GetDbType();
  const int sql = FFactSourceTable.FieldByName("SqlQuery").Index();
  const int name = FFactSourceTable.FieldByName("Name").Index();
  for (int row = 0; row < FFactSourceTable.RecordCount(); ++row) {
    std::string probe = FFactSourceTable.TextAt(row, sql);
    if (kind == dtMsSql) {
      const std::size_t at = plat::AsciiUpper(probe).find("SELECT");
      if (at != std::string::npos) probe.replace(at, 6, "SELECT TOP 1 ");
    } else if (kind == dtOracle) {
      probe += " " + joiner + " ROWNUM=1";
    } else {
      probe += " LIMIT 1";
    }
    try {
      if (!c->Connected()) c->Open();
      plat::db::Query q(c.get(), probe);
      q.Open();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      result = false;
      FInvalidDataSourcesList.Add(FFactSourceTable.TextAt(row, name));
    }
    if (AfterEach) AfterEach();
  }
  InvalidDataSourcesFound = !result;
  return result;
}

std::unique_ptr<TUserInfo> TRepositorySession::NewUserSession(const std::string& Username,
                                                              const std::string& Password) {
  return CreateUserSession(FConfigDatabase, Username, Password, FSettings);
}

TRepositoryTables TRepositorySession::Tables() {
  return RepositoryTables(FConfigDatabase, FSettings, FDbInfo.get());
}

TNamedRow TRepositorySession::FindCube(const std::string& CubeName) {
  return FindCubeRow(FConfigDatabase, FSettings.CubeInfosTablename, CubeName);
}

bool TRepositorySession::AddCube(const TNewCubeRow& Cube, std::unique_ptr<TUserInfo>& Creator) {
  const TUserInfo* user = Creator.get();
  // A creator outside the administrators holds the new cube through the
  // session's own group (never another one of the same name).
  const std::int64_t group =
      user == nullptr || user->UserGroup().IsAdmin ? 0 : user->UserGroup().ID;
  try {
    AddCubeRow(Tables(), Cube, group);
  } catch (const ENameTaken&) {
    // Another program added the name since it was checked.
    return false;
  }
  if (group != 0) {
    // The session is made again so that the user sees the cube.
    const std::string username = user->Username;
    const std::string password = user->Password;
    Creator = NewUserSession(username, password);
  }
  return true;
}

bool TRepositorySession::ChangeCube(const TListedCube& Cube, const TCubeRowChange& Change) {
  return ChangeCubeRow(Tables(), Cube, Change);
}

bool TRepositorySession::DeleteCube(const TListedCube& Cube) {
  return DeleteCubeRow(Tables(), Cube);
}

std::string TRepositorySession::FreeCopyName(const std::string& CubeID) {
  const std::set<std::string> taken = FoldedCubeNames(FConfigDatabase, FSettings);
  std::vector<std::string> free;
  for (int n = 0; n <= 999; ++n) {
    std::string name = "Copy of " + std::to_string(n) + CubeID;
    if (taken.count(NameKey(name)) == 0) free.push_back(std::move(name));
  }
  if (free.empty()) return {};
  static std::mt19937 random{std::random_device{}()};
  return free[std::uniform_int_distribution<std::size_t>(0, free.size() - 1)(random)];
}
