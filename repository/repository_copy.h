#pragma once
// The whole-file copy of the local repository (the SQLite file
// LocalDbFilename) on the server: the config table "Pellandrix", one row
// whose blob column Config holds the whole file. Both programs upload and
// download through it, so a repository edited on one machine can be
// fetched on another.
//
// The local file is only ever read and written through SQLite (its online
// backup), never through a descriptor of our own: closing one would drop the
// POSIX locks the process holds on the file through its open connections.
//   Upload    a consistent snapshot of the file (backed up into a temporary
//             file) is stored as the row's blob, inserted into an empty table,
//             else every row updated, in one transaction.
//   Download  the blob goes to a temporary file, which must carry SQLite's
//             header and pass PRAGMA integrity_check; it is then backed up
//             into the live file as one write transaction that commits under
//             SQLite's exclusive lock on the file (every process opening it
//             through SQLite honours it). A crash or an error part-way keeps
//             the old file; an empty or missing blob keeps it as well.
// Connections open on the local file may stay open; an open query on it
// holds a read lock that the download waits for (up to its busy timeout)
// before failing with the file unchanged.
//
// Nothing here checks rights: the callers let only administrators copy
// (the session's IsAdmin) and refuse the others before anything is called.

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/driver_connection.h"
#include "repository/database_info.h"

inline constexpr std::string_view ConfigTablename = "Pellandrix";

// The creation statement of the config table by the server's kind. MySQL
// gets LONGBLOB, as its BLOB holds no more than 64 KiB.
std::string ConfigTableCreateSql(TDatabaseType Kind);

class TRepositoryCopy {
 public:
  // A new connection made from the server settings, opened; a failure to
  // connect reaches the caller. The settings stay the caller's.
  explicit TRepositoryCopy(const TDatabaseInfo& DbInfo);
  ~TRepositoryCopy();
  TRepositoryCopy(const TRepositoryCopy&) = delete;
  TRepositoryCopy& operator=(const TRepositoryCopy&) = delete;

  // Creates the config table when the login's own tables, views and synonyms
  // of the settings' database hold none of that name (letter case ignored);
  // true when it was created. Errors reach the caller.
  bool EnsureConfigTable();
  // Stores the local repository file as the config table's blob. Raises on
  // failure (a missing or unreadable file, a server error) with the table as
  // it was.
  void Upload(const std::string& LocalDbFilename);
  // Writes the stored copy over the local repository file (creating it when
  // missing); false when the stored copy is empty or there is no row, and the
  // file is kept. Raises, with the file as it was, when the copy is no sound
  // SQLite file, the table is missing or the file cannot be written.
  bool Download(const std::string& LocalDbFilename);

  plat::db::DriverConnection& Connection() { return *FConnection; }

 private:
  TDatabaseType FKind;
  std::string FDatabase;
  std::unique_ptr<plat::db::DriverConnection> FConnection;
};

// A consistent copy of the bytes of a SQLite file, taken through SQLite's
// backup into a temporary file.
std::string SnapshotSqliteFile(const std::string& FileName);
// The bytes as a SQLite file in place of `FileName`: header and integrity
// checked in a temporary file, then backed up into `FileName`.
void ReplaceSqliteFile(const std::string& FileName, const std::string& Bytes);
