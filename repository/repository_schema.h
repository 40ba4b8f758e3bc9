#pragma once
// The repository tables of a server database, as both programs create them
// when they connect in server mode: each of the five tables that is missing
// is created with the statement for the database's kind, and the group and
// user tables are seeded right after they are created (group 3 "ADMIN" with
// every right, user 2 "admin" in it).
//
// Kinds: "mssql" (identity columns, image, varchar(MAX), the seeds inside
// IDENTITY_INSERT), "mysql" (AUTO_INCREMENT, LONGBLOB, LONGTEXT), "sqlite"
// (AUTOINCREMENT, so a deleted cube's AutoID is never given to a new cube
// that old group links would grant), "ora" (identity columns, BLOB, CLOB).
//
// The seeded administrator's password is the hash of the installation's
// initial password (a setting, none built in). Without one the row gets a
// value that no password matches, and the result carries a warning.

#include <string>
#include <vector>

#include "platform/db/connection.h"

class TGlobal;

enum class TRepositoryTable { Cubes, FactSources, UserGroups, Users, UserGroupCubes };

struct TRepositorySchemaResult {
  std::vector<std::string> Created;  // table names, in creation order
  std::string Warning;               // empty, or why the admin cannot log in
};

// The setting that holds the initial administrator password's hash:
// [Params] AdminPasswordHash of Pellandrix.ini.
inline constexpr const char* cAdminPasswordHashKey = "AdminPasswordHash";

// The hash set for the installation, when it is one (password_hash.h); else empty.
std::string InitialAdminPasswordHash(const TGlobal& Settings);

// The creation statement of a table for a kind (the kind compared in small
// letters; an unknown kind gets the SQL Server text). `Name` is quoted for
// the kind.
std::string RepositoryTableDDL(TRepositoryTable Table, const std::string& DbKind,
                               const std::string& Name);

// Creates the missing tables on an open connection: the names of the data
// mode (Settings) compared ignoring letter case with the connection's own
// tables, views and synonyms in `Catalog`. Raises the database's error on a
// failed statement (tables created before it stay).
TRepositorySchemaResult CreateMissingRepositoryTables(plat::db::Connection& Db,
                                                      const std::string& DbKind,
                                                      const std::string& Catalog,
                                                      const TGlobal& Settings,
                                                      const std::string& AdminPasswordHash);
