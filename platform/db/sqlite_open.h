#pragma once
// The one place where every SQLite connection of the process is made, so that
// all of them behave alike whoever opens them (the driver's connections, the
// backup's own handles):
//   - a busy wait (SqliteBusyTimeout, a process setting): a statement that
//     finds the file locked by another writer waits that long before it
//     fails with "database is locked";
//   - a call that is told to stop (call_limits.h) ends its statement within
//     a few milliseconds and gives up a busy wait at once: the statement
//     fails and the driver raises ECancelled;
//   - double-quoted text is an identifier only: "x" naming no column is the
//     error it is, never the string 'x';
//   - files in write-ahead-log mode (SqliteJournal::WriteAheadLog): readers
//     never block the writer nor each other, and a crash keeps the last
//     commit. The mode stays in the file. A file the mode cannot be given
//     (read-only, or held by a writer of another journal at the moment) is
//     used in the mode it has.
// A file in write-ahead-log mode on a read-only file system, with no -wal
// file beside it (or an empty one), that SQLite cannot open for want of its
// -shm file is opened read-only as immutable: no process can change the file
// there either.
//
// The last commits of a file in write-ahead-log mode may sit in its -wal
// file until a checkpoint: copy such a file only through SQLite
// (sqlite_backup.h), never as bytes.

#include <string>

struct sqlite3;

namespace plat::db {

inline constexpr int kDefaultSqliteBusyTimeoutMs = 10000;

// The busy wait of every connection opened from now on, in milliseconds; 0
// fails at once, a negative value restores the default. Set at start.
void SetSqliteBusyTimeout(int milliseconds);
int SqliteBusyTimeout();

enum class SqliteJournal {
  WriteAheadLog,  // switched to write-ahead-log mode when it can be
  AsItIs,         // left in the mode it has (private copies, backups)
};

// Opens the file (or ":memory:") with sqlite3_open_v2's `flags` (NOMUTEX is
// added: a connection is used by one thread at a time) and the settings
// above. Raises EDatabaseError naming the file when it cannot be opened.
sqlite3* OpenSqliteHandle(const std::string& file, int flags, SqliteJournal journal);

}  // namespace plat::db
