#include "platform/db/sqlite_backup.h"

#include <sqlite3.h>

#include <chrono>

#include "platform/db/data_set.h"

namespace plat::db {

namespace {

// A connection of this file alone, closed however the work ends.
class Handle {
 public:
  Handle(const std::string& file, int flags) {
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close_v2(db_);
      throw EDatabaseError(message + ": " + file);
    }
  }
  ~Handle() { sqlite3_close_v2(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  sqlite3* Get() const { return db_; }
  [[noreturn]] void Fail(const std::string& file, int rc) const {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw EDatabaseError(message + ": " + file);
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

void SqliteBackup(const std::string& source, const std::string& destination, int busyTimeoutMs) {
  const Handle from(source, SQLITE_OPEN_READONLY);
  const Handle to(destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_busy_timeout(from.Get(), busyTimeoutMs);
  sqlite3_busy_timeout(to.Get(), busyTimeoutMs);
  sqlite3_backup* backup = sqlite3_backup_init(to.Get(), "main", from.Get(), "main");
  if (backup == nullptr) to.Fail(destination, sqlite3_errcode(to.Get()));
  // All pages in one step: one read transaction on the source and one write
  // transaction on the destination. The busy handler of the destination
  // waits for its locks; a source busy at the first step is retried as well.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
  int rc = sqlite3_backup_step(backup, -1);
  while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < until) {
    sqlite3_sleep(50);
    rc = sqlite3_backup_step(backup, -1);
  }
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    const std::string message = sqlite3_errstr(rc);
    const char* file =
        rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? source.c_str() : destination.c_str();
    throw EDatabaseError(message + ": " + file);
  }
  if (finished != SQLITE_OK) to.Fail(destination, finished);
}

std::string SqliteIntegrityCheck(const std::string& file) {
  const Handle db(file, SQLITE_OPEN_READONLY);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.Get(), "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
    db.Fail(file, sqlite3_errcode(db.Get()));
  std::string findings;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (!findings.empty()) findings += "\n";
    findings += text != nullptr ? text : "";
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) db.Fail(file, rc);
  return findings;
}

}  // namespace plat::db
