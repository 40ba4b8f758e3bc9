#pragma once
// The desktop's repository session: the server connection settings read
// from their file (DbInfo, made anew at every connect), the repository
// connection of the data mode (ConfigDatabase: the local SQLite file, or the
// server database with the missing repository tables created and seeded),
// its cube and data source tables, and the cube records read from them
// (CubeList). The desktop holds one for the program's lifetime
// (TDesktop::Repository()); every window reaches the repository through it.
// What connecting asks of the user (whether to make a missing local
// repository, an initial administrator password) the caller answers. No Qt.
//
// The main window's quick search filters the cube table and the cube
// records to the names that begin with its text, until it is cleared.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/db/driver_connection.h"
#include "platform/db/table.h"
#include "platform/rtl/string_list.h"
#include "repository/cube_info.h"
#include "repository/database_info.h"
#include "repository/user_session.h"
#include "workspace/cube_list.h"
#include "workspace/unique_names.h"

class TGlobal;
struct TCubeRowChange;
struct TNewCubeRow;

class TRepositorySession {
 public:
  // The settings stay the caller's.
  explicit TRepositorySession(TGlobal& Settings);
  ~TRepositorySession();
  TRepositorySession(const TRepositorySession&) = delete;
  TRepositorySession& operator=(const TRepositorySession&) = delete;

  // The server settings file (Pellandrix.xpn) in the program folder.
  std::string ServerSettingsFile() const;
  TDatabaseInfo& DbInfo() const { return *FDbInfo; }
  plat::db::DriverConnection& ConfigDatabase() { return FConfigDatabase; }
  // The cube and data source tables (ordered by their keys), open while the
  // repository is connected.
  plat::db::Table& CubeInfosTable() { return FCubeInfosTable; }
  plat::db::Table& FactSourceTable() { return FFactSourceTable; }
  TCubeInfoList& CubeList() { return FCubeList; }

  // What connecting asks of the user.
  struct TQuestions {
    // The local repository file is missing while the server settings are
    // fine: whether it is there now (made after a Yes).
    std::function<bool()> MakeLocalRepository;
    // A server repository's users table was just made and the settings hold
    // no initial password of "admin": the hash of one the user chooses,
    // empty when none is chosen.
    std::function<std::string()> AdminPasswordHash;
  };
  // Connects the repository of the data mode anew: DbInfo read again from
  // the server settings file, the connection and its two tables opened, and
  // the cube records read when the settings can be used. Returns why they
  // cannot be used as they are (no file, unreadable, no kind, a SQLite file
  // that is not there, a server that cannot be reached; in local mode also a
  // missing repository file), empty when they can. Other errors raise,
  // leaving open what was opened.
  std::string Connect(const TQuestions& Ask);

  // Refills the cube records: every cube row whose data source row exists,
  // in table order, as the quick search lets them through (the tables are
  // read again first).
  void FillCubeInfoList();

  // The quick search's text while its filter is in force; a text of blanks
  // only, or Clear, removes the filter. The cube records are not refilled.
  void SetQuickSearch(const std::string& Text);
  void ClearQuickSearch();
  const std::string& QuickSearch() const { return FQuickSearch; }

  // Probes every data source's query for one row on a connection of its own
  // made from DbInfo (SELECT TOP 1, ROWNUM=1 or LIMIT 1 by the server's
  // kind); the names of those that fail go to InvalidDataSourcesList, and
  // InvalidDataSourcesFound tells whether any did. AfterEach runs after each
  // probe (the window lets the window system work). True when none failed.
  bool CheckDataSourceValidity(const std::function<void()>& AfterEach = {});
  plat::StringList& InvalidDataSourcesList() { return FInvalidDataSourcesList; }
  bool InvalidDataSourcesFound = false;

  // A session of the user on the repository now connected; nothing when the
  // login fails.
  std::unique_ptr<TUserInfo> NewUserSession(const std::string& Username,
                                            const std::string& Password);
  // The repository connection's tables as their writers of names see them.
  TRepositoryTables Tables();
  // The cube row of the very name, else the first whose name is the same
  // with letter case ignored; a cube the quick search hides counts.
  TNamedRow FindCube(const std::string& CubeName);
  // Adds the cube's row (workspace/cube_rows.h). A creator (the session of
  // the user who adds it) outside the administrators holds it through the
  // group of the session, which is then made again so that it sees the
  // cube. False when another cube bears the name, letter case ignored.
  bool AddCube(const TNewCubeRow& Cube, std::unique_ptr<TUserInfo>& Creator);
  // Changes the cube row listed as Cube as the cube dialog says: false when
  // nothing changed (the row is gone or was renamed); a name another cube
  // bears raises ENameTaken.
  bool ChangeCube(const TListedCube& Cube, const TCubeRowChange& Change);
  // Deletes the listed cube's row with its links, cache and filter files;
  // false, with nothing deleted, when the row is gone or was renamed.
  bool DeleteCube(const TListedCube& Cube);
  // "Copy of " + a number from 0 to 999 + the name, drawn among the numbers
  // that give a name no cube has (letter case ignored); empty when none does.
  std::string FreeCopyName(const std::string& CubeID);

 private:
  TGlobal& FSettings;
  std::unique_ptr<TDatabaseInfo> FDbInfo;
  plat::db::DriverConnection FConfigDatabase;
  plat::db::Table FCubeInfosTable;
  plat::db::Table FFactSourceTable;
  TCubeInfoList FCubeList;
  // Empty: no quick search is in force.
  std::string FQuickSearch;
  plat::StringList FInvalidDataSourcesList;
};
