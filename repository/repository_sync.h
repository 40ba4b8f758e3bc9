#pragma once
// Snapshots of repository content between the local repository file and the
// server: the rows of the data source table and of the cube table are
// copied from one side over the other's. Groups, users and group-to-cube
// links are never copied.
//
//   local   a SQLite connection of its own on LocalDbFilename (which must
//           exist), tables "FactSources" and "CubeInfos"
//   server  a new connection from the server settings, tables
//           "PellandrixFactSources" and "PellandrixCubeInfos"
//
// The target's cubes and data sources are deleted, then the data sources are
// inserted with their keys (FactSourceID; SQL Server takes explicit keys
// only between SET IDENTITY_INSERT ON and OFF, the other kinds as they come)
// and the cubes with every column but the first (AutoID): the target gives
// them new keys, so group links of the target no longer match them. Every
// value is bound, none pasted into the SQL; table and column names are
// quoted for each side's kind, as the repository tables were created
// (repository_schema; on Oracle a bare name would mean its upper case), and
// the cube columns are named as the target reports them. Each side works in one
// transaction: a snapshot that fails part-way leaves the target as it was.
//
// Nothing here checks rights: the desktop lets only administrators run it.

#include <string>

#include "platform/db/connection.h"
#include "repository/database_info.h"

// The tables of one side of a snapshot.
struct TSnapshotTables {
  std::string FactSources;
  std::string CubeInfos;
};

inline const TSnapshotTables kLocalSnapshotTables{"FactSources", "CubeInfos"};
inline const TSnapshotTables kServerSnapshotTables{"PellandrixFactSources", "PellandrixCubeInfos"};

// The local file's data sources and cubes replace the server's.
void SnapshotLocalToServer(const std::string& LocalDbFilename, const TDatabaseInfo& DbInfo);
// The server's data sources and cubes replace the local file's.
void SnapshotServerToLocal(const TDatabaseInfo& DbInfo, const std::string& LocalDbFilename);

// The copy itself, between two open connections. The cube tables must have
// the same number of columns (copied by position). Raises with the target
// as it was.
void CopySnapshot(plat::db::Connection& Source, const TSnapshotTables& SourceTables,
                  plat::db::Connection& Target, TDatabaseType TargetKind,
                  const TSnapshotTables& TargetTables);
