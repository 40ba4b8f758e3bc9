#pragma once
// Whole-database copies of SQLite files through SQLite itself (its online
// backup), never through a descriptor of our own on a file SQLite may hold
// open: closing such a descriptor would drop every POSIX lock the process
// holds on that file. Reading such a file as bytes would also miss the
// commits still in its -wal file.

#include <string>

namespace plat::db {

// Who may read the destination of a backup: as SQLite makes files (the
// process's umask), or its owner only (0600), for a file that holds secrets.
enum class BackupTarget { AsMade, OwnerOnly };

// Copies the database `source` (which must exist) page by page into
// `destination` (created when missing), replacing its content. The source is
// read in one read transaction, so the copy is consistent while others
// write to it; a write to it that a killed process left unfinished (a hot
// journal) is rolled back first, where the file may be written, so the copy
// holds its content from before that write. Errors of the source name the
// source. OwnerOnly makes the destination and its journal files mode 0600
// before any page reaches it. The destination is written in one write transaction: readers
// see the old content until it commits, and a crash part-way leaves the old
// content. A lock held by another connection is waited for up to the
// process's busy timeout (sqlite_open.h).
// The destination keeps its journal mode. One in rollback mode (a new file)
// ends up whole in its own bytes, whatever the source's mode; one in
// write-ahead-log mode (a live file) stays so, takes the new pages into the
// file itself as far as no reader still needs the old ones, and a source of
// another page size is first rewritten at its page size in a private copy
// (such a destination takes pages of its own size only).
// Raises EDatabaseError naming the file that failed.
void SqliteBackup(const std::string& source, const std::string& destination,
                  BackupTarget target = BackupTarget::AsMade);

// The findings of PRAGMA integrity_check on the file opened read-only, "ok"
// when it is sound; EDatabaseError when it cannot be read as a database.
std::string SqliteIntegrityCheck(const std::string& file);

}  // namespace plat::db
