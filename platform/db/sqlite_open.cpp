#include "platform/db/sqlite_open.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>

#include "platform/db/data_set.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/paths.h"

namespace plat::db {

namespace {

std::atomic<int> gBusyTimeoutMs{kDefaultSqliteBusyTimeoutMs};

// How long the switch to write-ahead-log mode waits for the file: it takes
// the file for itself a moment, and a file another program keeps busy in
// its rollback journal is switched by a later connection instead.
constexpr int kJournalSwitchWaitMs = 100;

// How many virtual-machine steps a statement runs between two looks at its
// call's stop flag: a long statement of a stopping call ends within a few
// milliseconds.
constexpr int kStepsBetweenStopChecks = 10000;

int StopRequested(void*) {
  return CallCancelled() ? 1 : 0;
}

// The busy wait: SQLite's own schedule of growing sleeps up to the
// connection's timeout (carried in `timeout`), given up as soon as the call
// that waits is told to stop.
int WaitWhileBusy(void* timeout, int count) {
  static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int kSteps = static_cast<int>(std::size(kDelays));
  const auto limit = static_cast<int>(reinterpret_cast<std::intptr_t>(timeout));
  if (CallCancelled()) return 0;
  int delay = kDelays[std::min(count, kSteps - 1)];
  int waited = 0;
  for (int i = 0; i < std::min(count, kSteps); ++i) waited += kDelays[i];
  if (count > kSteps) waited += (count - kSteps) * kDelays[kSteps - 1];
  if (waited >= limit) return 0;
  delay = std::min(delay, limit - waited);
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return CallCancelled() ? 0 : 1;
}

void SetBusyWait(sqlite3* db, int milliseconds) {
  if (milliseconds <= 0) {
    sqlite3_busy_handler(db, nullptr, nullptr);
    return;
  }
  sqlite3_busy_handler(db, WaitWhileBusy,
                       reinterpret_cast<void*>(static_cast<std::intptr_t>(milliseconds)));
}

bool InMemory(const std::string& file) {
  return file.empty() || file == ":memory:";
}

bool OnReadOnlyFileSystem(const std::string& file) {
  std::string folder = ExtractFilePath(file);
  if (folder.empty()) folder = ".";
  struct statvfs fs {};
  return ::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// No -wal file beside the database, or an empty one: the file holds every
// commit.
bool LogIsEmpty(const std::string& file) {
  struct stat st {};
  return ::stat((file + "-wal").c_str(), &st) != 0 || st.st_size == 0;
}

// The file as an SQLite URI of a read-only, immutable database.
std::string ImmutableUri(const std::string& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char ch : file) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0xF]);
    }
  }
  return uri + "?immutable=1";
}

sqlite3* OpenRaw(const std::string& name, const std::string& file, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw EDatabaseError(message + ": " + file);
  }
  // A double-quoted name that names no column is an error, in queries and
  // in table definitions alike.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_progress_handler(db, kStepsBetweenStopChecks, StopRequested, nullptr);
  return db;
}

}  // namespace

void SetSqliteBusyTimeout(int milliseconds) {
  gBusyTimeoutMs.store(milliseconds < 0 ? kDefaultSqliteBusyTimeoutMs : milliseconds);
}

int SqliteBusyTimeout() {
  return gBusyTimeoutMs.load();
}

sqlite3* OpenSqliteHandle(const std::string& file, int flags, SqliteJournal journal) {
  sqlite3* db = OpenRaw(file, file, flags);
  const int busy = SqliteBusyTimeout();
  if (!InMemory(file)) {
    // The first read of the file: a journal switch, or a look at the header,
    // which also tells whether the file can be read at all here.
    const bool wal = journal == SqliteJournal::WriteAheadLog && (flags & SQLITE_OPEN_READONLY) == 0;
    SetBusyWait(db, std::min(busy, kJournalSwitchWaitMs));
    const int rc = sqlite3_exec(db, wal ? "PRAGMA journal_mode = WAL" : "PRAGMA schema_version",
                                nullptr, nullptr, nullptr);
    if ((rc & 0xFF) == SQLITE_CANTOPEN && OnReadOnlyFileSystem(file) && LogIsEmpty(file)) {
      sqlite3_close_v2(db);
      db = OpenRaw(ImmutableUri(file), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    }
    // Any other failure (a file that is no database, one held by another
    // writer) is left for the statement that needs the file to report.
  }
  SetBusyWait(db, busy);
  return db;
}

}  // namespace plat::db
