#include "platform/db/sqlite_backup.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/db/data_set.h"
#include "platform/db/sqlite_open.h"
#include "platform/rtl/paths.h"

namespace plat::db {

namespace {

// A connection of this file alone, closed however the work ends.
class Handle {
 public:
  Handle(const std::string& file, int flags)
      : file_(file), db_(OpenSqliteHandle(file, flags, SqliteJournal::AsItIs)) {}
  ~Handle() { sqlite3_close_v2(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  sqlite3* Get() const { return db_; }
  const std::string& File() const { return file_; }
  [[noreturn]] void Fail(int rc) const {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw EDatabaseError(message + ": " + file_);
  }
  void Exec(const char* sql) const {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
  }
  // The first column of the first row of a pragma.
  std::string Pragma(const char* sql) const {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail(sqlite3_errcode(db_));
    std::string value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      value = text != nullptr ? text : "";
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return value;
  }

 private:
  std::string file_;
  sqlite3* db_ = nullptr;
};

void CopyPages(const Handle& from, const Handle& to) {
  sqlite3_backup* backup = sqlite3_backup_init(to.Get(), "main", from.Get(), "main");
  if (backup == nullptr) to.Fail(sqlite3_errcode(to.Get()));
  // All pages in one step: one read transaction on the source and one write
  // transaction on the destination. The busy handler of the destination
  // waits for its locks; a source busy at the first step is retried as well.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteBusyTimeout());
  int rc = sqlite3_backup_step(backup, -1);
  while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < until) {
    sqlite3_sleep(50);
    rc = sqlite3_backup_step(backup, -1);
  }
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    const std::string message = sqlite3_errstr(rc);
    const std::string& file = rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? from.File() : to.File();
    throw EDatabaseError(message + ": " + file);
  }
  if (finished != SQLITE_OK) to.Fail(finished);
}

// Readable and writable by the owner only: the file and the journal files
// beside it that exist now (SQLite makes later ones with the file's mode).
void KeepToOwner(const std::string& file) {
  for (const char* suffix : {"", "-journal", "-wal"}) {
    const std::string path = file + suffix;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) continue;
    if (::chmod(path.c_str(), st.st_mode & 0700) != 0) {
      const int err = errno;
      throw EDatabaseError(std::string(std::strerror(err)) + ": " + path);
    }
  }
}

}  // namespace

void SqliteBackup(const std::string& source, const std::string& destination, BackupTarget target) {
  // Opened for writing where the file allows it: a write a killed process
  // left unfinished (a hot journal beside the file) is rolled back at the
  // first read, where a read-only connection could only fail.
  const Handle from(source, SQLITE_OPEN_READWRITE);
  // That first read: what fails in it is the source's.
  from.Pragma("PRAGMA schema_version");
  const Handle to(destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Before any page reaches it.
  if (target == BackupTarget::OwnerOnly) KeepToOwner(destination);
  const bool wal = to.Pragma("PRAGMA journal_mode") == "wal";
  const std::string pageSize = to.Pragma("PRAGMA page_size");
  if (wal && from.Pragma("PRAGMA page_size") != pageSize) {
    const ScopedTempFolder temp("plx-sqlite-");
    const Handle copy(temp.File("pages.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    CopyPages(from, copy);
    copy.Exec("PRAGMA journal_mode = DELETE");
    copy.Exec(("PRAGMA page_size = " + pageSize).c_str());
    copy.Exec("VACUUM");
    CopyPages(copy, to);
  } else {
    CopyPages(from, to);
  }
  if (wal) {
    // The new pages into the file itself as far as no reader needs the old
    // ones (never waiting): its bytes are then the new content as well.
    sqlite3_wal_checkpoint_v2(to.Get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (to.Pragma("PRAGMA journal_mode") == "wal") {
    // The copied header names the source's journal; a destination in
    // rollback mode must be whole without a -wal file.
    to.Exec("PRAGMA journal_mode = DELETE");
  }
}

std::string SqliteIntegrityCheck(const std::string& file) {
  const Handle db(file, SQLITE_OPEN_READONLY);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.Get(), "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
    db.Fail(sqlite3_errcode(db.Get()));
  std::string findings;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (!findings.empty()) findings += "\n";
    findings += text != nullptr ? text : "";
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) db.Fail(rc);
  return findings;
}

}  // namespace plat::db
