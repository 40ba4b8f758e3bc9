#pragma once
// Names that stay unique in a repository table, letter case ignored (the
// CubeID of cubes, the Name of data sources): the check that a name is free
// and the write that takes it run as one step that no other writer of
// names splits, whether it runs in this process or in another program on
// the same repository.

#include <cstdint>
#include <string>

#include "platform/db/connection.h"
#include "platform/rtl/error.h"
#include "repository/database_info.h"
#include "workspace/turns.h"

class TGlobal;

// The repository whose rows a program writes: its connection, the kind of
// database it is, the key that names it (RepositoryKey of layout_save.h)
// and the settings that name its tables.
struct TRepositoryTables {
  plat::db::Connection& Db;
  TDatabaseType Kind = dtSQLite;
  std::string Key;
  const TGlobal& Settings;
};

// The repository on the connection Db of a program with these settings:
// the local file, or the server database of ServerSettings (none: SQLite).
TRepositoryTables RepositoryTables(plat::db::Connection& Db, const TGlobal& Settings,
                                   const TDatabaseInfo* ServerSettings);

// A name that another row of the table bears, letter case ignored; the
// message is the one the service's clients know.
class ENameTaken : public plat::Error {
 public:
  using Error::Error;
};

// How long a writer waits for the lock of a table that another program's
// writer holds before it gives up with an error.
inline constexpr int cNameLockWaitSeconds = 30;

// One step of a writer of names: held from its construction to Commit or
// its end. In this process it waits for the turn of the name in the table
// (TTurn); across programs it runs in a write transaction that holds the
// table against every other writer of names until it ends: on SQLite
// BEGIN IMMEDIATE (the file's write lock, waited for as every write is);
// on MySQL and MariaDB a named lock of the server for the database and
// table, taken before the transaction begins; on SQL Server an application
// lock owned by the transaction; on Oracle the table locked in exclusive
// mode. Raises, with nothing held, when the lock cannot be had.
class TUniqueNameStep {
 public:
  TUniqueNameStep(const TRepositoryTables& Repository, const std::string& Table,
                  const std::string& Name);
  // Without Commit the step's writes are rolled back.
  ~TUniqueNameStep();
  TUniqueNameStep(const TUniqueNameStep&) = delete;
  TUniqueNameStep& operator=(const TUniqueNameStep&) = delete;

  // The step's writes take effect; the locks go.
  void Commit();

 private:
  void TakeServerLock();
  void ReleaseServerLock();

  plat::db::Connection& FDb;
  TDatabaseType FKind;
  std::string FTable;
  TTurn FTurn;
  bool FServerLock = false;
  bool FTransaction = false;
};
