#pragma once
// Whole-database copies of SQLite files through SQLite itself (its online
// backup), never through a descriptor of our own on a file SQLite may hold
// open: closing such a descriptor would drop every POSIX lock the process
// holds on that file.

#include <string>

namespace plat::db {

// Copies the database `source` (which must exist) page by page into
// `destination` (created when missing), replacing its content. The source is
// read in one read transaction, so the copy is consistent while others
// write to it. The destination is written in one write transaction that
// commits under SQLite's exclusive lock on the file, which every process
// opening it through SQLite honours: readers see the old content until then,
// and a crash part-way leaves the old content (the journal rolls it back on
// the next open). A lock held by another connection is waited for up to
// `busyTimeoutMs`. Raises EDatabaseError naming the file that failed.
void SqliteBackup(const std::string& source, const std::string& destination,
                  int busyTimeoutMs = 5000);

// The findings of PRAGMA integrity_check on the file opened read-only, "ok"
// when it is sound; EDatabaseError when it cannot be read as a database.
std::string SqliteIntegrityCheck(const std::string& file);

}  // namespace plat::db
