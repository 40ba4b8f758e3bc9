#pragma once
// The repository tables of a server database (cubes, data sources, groups,
// users, group-to-cube links), created where missing with the column types of
// each kind of server, and the seeds of a new repository: group 3 "ADMIN"
// with every right and user 2 "admin" in it. Both programs make a server
// repository the same way; the desktop makes a local repository file with
// the same tables under their local names.

#include <string>
#include <vector>

#include "platform/db/connection.h"

class TGlobal;

// Creates each repository table that is missing (the names of the settings'
// data mode, compared ignoring letter case with the connection's own tables,
// views and synonyms in `Catalog`), in the order cubes, data sources, groups,
// users, group links, with DDL for `DbKind` ("mssql", "mysql", "sqlite",
// "ora", any letter case; SQL Server takes the statements as they always
// were). The group and user tables are seeded right after they are made; the
// administrator's password column takes `InitialAdminPasswordHash` when it is
// a password hash (password_hash.h), else a value no password matches.
// Returns the names of the tables created. Raises on a failed statement.
std::vector<std::string> CreateMissingRepositoryTables(plat::db::Connection& Db,
                                                       const std::string& DbKind,
                                                       const std::string& Catalog,
                                                       const TGlobal& Settings,
                                                       const std::string& InitialAdminPasswordHash);

// Makes a new local repository file (SQLite, mode 0600): the five tables
// under their local names, seeded as a server repository is, in one
// transaction. It is made beside its place and linked into it when whole,
// so no one ever finds a half-made repository, and a file that appeared
// there meanwhile is kept. Raises EFileError when the folder does not
// exist or the file does, and the error of a failed step (nothing left).
void CreateLocalRepositoryFile(const std::string& FileName,
                               const std::string& InitialAdminPasswordHash);

// Gives the seeded administrator (user 2 "admin" of `UsersTable`) the
// password hash; a repository the program made before it had one.
void SetSeededAdminPassword(plat::db::Connection& Db, const std::string& UsersTable,
                            const std::string& PasswordHash);
