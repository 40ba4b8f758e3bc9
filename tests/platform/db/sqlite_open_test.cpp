#include "platform/db/sqlite_open.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/db/driver_connection.h"
#include "platform/db/sqlite.h"
#include "platform/db/sqlite_backup.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "tests/platform/rtl/read_only_folder.h"

namespace plat::db {
namespace {

// Every connection of the process, however it is made, is set up alike.
class SqliteSetUp : public ::testing::Test {
 protected:
  void TearDown() override { SetSqliteBusyTimeout(-1); }

  static std::string Scalar(Connection& c, const std::string& sql) {
    Query q(&c, sql);
    q.Open();
    return q.Eof() ? "(none)" : q.FieldAt(0).AsString();
  }
  // Bytes 18 and 19 of the header: 1 for the rollback journal, 2 for the
  // write-ahead log.
  static std::string JournalBytes(const std::string& file) {
    const std::string bytes = ReadFileContent(file);
    return std::to_string(bytes.at(18)) + std::to_string(bytes.at(19));
  }

  ScopedTempFolder dir_{"plx-sqlite-open-"};
  std::string file_ = dir_.File("facts.db");
};

// SQLite keeps no memory statistics (a lock every allocation of every
// connection would take), and a connection takes no lock of its own: each
// is used by one thread at a time.
TEST_F(SqliteSetUp, ConnectionsTakeNoProcessWideOrOwnLocks) {
  sqlite3* db = OpenSqliteHandle(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 SqliteJournal::WriteAheadLog);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (v TEXT); INSERT INTO t VALUES (hex(randomblob(999)))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_db_mutex(db), nullptr);
  EXPECT_EQ(sqlite3_memory_used(), 0);
  // Set before SQLite started: it cannot be changed now.
  EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1), SQLITE_MISUSE);
  sqlite3_close_v2(db);
}

TEST_F(SqliteSetUp, ReadersAndTheWriterOfAFileNeverBlockEachOther) {
  SqliteConnection writer(file_);
  writer.ExecSQL("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3)");
  EXPECT_EQ(Scalar(writer, "PRAGMA journal_mode"), "wal");
  SetSqliteBusyTimeout(0);  // a lock that blocked would fail at once
  SqliteConnection reader(file_);
  Query scan(&reader, "SELECT x FROM t ORDER BY x");
  scan.Open();  // its read transaction stays open while it has rows
  EXPECT_EQ(scan.FieldAt(0).AsString(), "1");
  writer.ExecSQL("INSERT INTO t VALUES (4)");
  SqliteConnection other(file_);
  EXPECT_EQ(Scalar(other, "SELECT COUNT(*) FROM t"), "4");
  int seen = 0;
  for (; !scan.Eof(); scan.Next()) ++seen;
  EXPECT_EQ(seen, 3);  // the reader's own view, from its start
}

TEST_F(SqliteSetUp, ADoubleQuotedNameThatNamesNoColumnIsAnError) {
  SqliteConnection c(file_);
  c.ExecSQL("CREATE TABLE t (OrderDate TEXT); INSERT INTO t VALUES ('2019-06-01')");
  EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM t WHERE \"OrderDate\" < '2020'"), "1");
  for (const std::string sql :
       {"SELECT COUNT(*) FROM t WHERE \"NoSuchDate\" BETWEEN '2019' AND '2020'",
        "SELECT \"NoSuchDate\" FROM t"}) {
    SCOPED_TRACE(sql);
    try {
      Scalar(c, sql);
      ADD_FAILURE() << "taken as a string";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::strstr(e.what(), "no such column: NoSuchDate"), nullptr) << e.what();
    }
  }
  EXPECT_THROW(c.ExecSQL("CREATE TABLE u (a TEXT DEFAULT \"x\" CHECK (\"b\" > 0))"),
               EDatabaseError);
}

TEST_F(SqliteSetUp, AWriterWaitsTheBusyTimeoutForAnother) {
  SqliteConnection first(file_);
  first.ExecSQL("CREATE TABLE t (x INTEGER)");
  first.ExecDirect("BEGIN IMMEDIATE");
  SetSqliteBusyTimeout(0);
  SqliteConnection impatient(file_);
  EXPECT_THROW(impatient.ExecSQL("INSERT INTO t VALUES (1)"), EDatabaseError);
  SetSqliteBusyTimeout(200);
  SqliteConnection patient(file_);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(patient.ExecSQL("INSERT INTO t VALUES (1)"), EDatabaseError);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  first.ExecDirect("COMMIT");
  patient.ExecSQL("INSERT INTO t VALUES (1)");
  EXPECT_EQ(Scalar(patient, "SELECT COUNT(*) FROM t"), "1");
}

TEST_F(SqliteSetUp, AFileOnAReadOnlyFileSystemIsReadInTheModeItHas) {
  {
    SqliteConnection c(file_);
    c.ExecSQL("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7)");
  }
  const std::string rollback = dir_.File("old.db");
  SqliteBackup(file_, rollback);  // a new file stays in the rollback journal
  ASSERT_EQ(JournalBytes(file_), "22");
  ASSERT_EQ(JournalBytes(rollback), "11");
  // As a file copied there alone: the last connection's checkpoint left
  // nothing in its log.
  DeleteFile(file_ + "-wal");
  DeleteFile(file_ + "-shm");
  const int code = plxtest::OnReadOnlyFileSystem(dir_.Path(), [&] {
    for (const std::string& file : {file_, rollback}) {
      SqliteConnection c(file, false);
      if (Scalar(c, "SELECT x FROM t") != "7") return false;
      try {
        c.ExecSQL("INSERT INTO t VALUES (8)");
        return false;
      } catch (const EDatabaseError&) {
        // read-only there
      }
    }
    return true;
  });
  if (code == 77) GTEST_SKIP() << "no read-only bind mount can be made here";
  EXPECT_EQ(code, 0);
}

// A fact database is the user's: read through the driver it keeps the
// journal it has. Only the programs' own files (the repository) switch.
TEST_F(SqliteSetUp, OnlyTheProgramsOwnFilesSwitchToTheWriteAheadLog) {
  {
    SqliteConnection c(file_, true, SqliteJournal::AsItIs);
    c.ExecSQL("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2)");
    ASSERT_EQ(Scalar(c, "PRAGMA journal_mode"), "delete");
  }
  ConnectionParams facts;
  facts.DriverID = "sqlite";
  facts.Database = file_;
  {
    DriverConnection c(facts);
    c.Open();
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM t"), "2");
    EXPECT_EQ(Scalar(c, "PRAGMA journal_mode"), "delete");
  }
  EXPECT_EQ(JournalBytes(file_), "11");
  EXPECT_FALSE(FileExists(file_ + "-wal"));
  ConnectionParams own = facts;
  own.Journal = SqliteJournal::WriteAheadLog;
  {
    DriverConnection c(own);
    c.Open();
    EXPECT_EQ(Scalar(c, "PRAGMA journal_mode"), "wal");
  }
  EXPECT_EQ(JournalBytes(file_), "22");
}

TEST_F(SqliteSetUp, BackupsKeepTheJournalOfTheirDestination) {
  {
    SqliteConnection c(file_);
    c.ExecSQL("CREATE TABLE t (x BLOB); INSERT INTO t VALUES (randomblob(50000))");
  }
  // Copied to a new file: whole in its own bytes, no -wal file needed.
  const std::string copy = dir_.File("copy.db");
  SqliteBackup(file_, copy);
  EXPECT_EQ(JournalBytes(copy), "11");
  EXPECT_FALSE(FileExists(copy + "-wal"));
  EXPECT_EQ(SqliteIntegrityCheck(copy), "ok");

  // Into a live file in write-ahead-log mode, from a file of another page
  // size: the live file stays in its mode and page size, with the content.
  const std::string small = dir_.File("small.db");
  {
    SqliteConnection c(small);
    c.ExecSQL(
        "PRAGMA journal_mode = DELETE; PRAGMA page_size = 1024; VACUUM;"
        "CREATE TABLE s (y TEXT); INSERT INTO s VALUES ('small pages')");
    ASSERT_EQ(Scalar(c, "PRAGMA page_size"), "1024");
  }
  SqliteConnection live(file_);
  SqliteBackup(small, file_);
  EXPECT_EQ(Scalar(live, "SELECT y FROM s"), "small pages");
  EXPECT_EQ(Scalar(live, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Scalar(live, "PRAGMA page_size"), "4096");
  EXPECT_EQ(SqliteIntegrityCheck(file_), "ok");
}

// A process killed in the middle of a write to a file in the rollback
// journal leaves the journal beside it (hot), with some new pages in the
// file. A backup of it rolls that write back first, so the copy holds the
// content from before it and the journal is gone; a read-only connection
// could only fail ("attempt to write a readonly database"). What fails of
// the source names the source.
TEST_F(SqliteSetUp, ABackupTakesTheContentFromBeforeAWriteAKilledProcessLeftUnfinished) {
  {
    SqliteConnection c(file_, true, SqliteJournal::AsItIs);
    c.ExecSQL(
        "CREATE TABLE t (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 200) INSERT INTO t SELECT randomblob(4000) FROM n");
  }
  const auto sum = [](const std::string& file) {
    SqliteConnection c(file, false, SqliteJournal::AsItIs);
    return Scalar(c, "SELECT group_concat(hex(substr(x, 1, 4)), '') FROM t");
  };
  const std::string before = sum(file_);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A write whose pages spill into the file before it commits, then death.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE t SET x = randomblob(4000);", nullptr,
                 nullptr, nullptr);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(FileExists(file_ + "-journal"));
  const std::string copy = dir_.File("copy.db");
  SqliteBackup(file_, copy);
  EXPECT_FALSE(FileExists(file_ + "-journal"));
  EXPECT_EQ(sum(copy), before);
  EXPECT_EQ(sum(file_), before);
  EXPECT_EQ(SqliteIntegrityCheck(copy), "ok");

  const std::string missing = dir_.File("missing.db");
  try {
    SqliteBackup(missing, copy);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find(": " + missing), std::string::npos) << e.what();
  }
  EXPECT_FALSE(FileExists(missing));
}

// A copy that holds secrets is its owner's alone before any page reaches
// it, whether it is new or was readable by others.
TEST_F(SqliteSetUp, AnOwnerOnlyBackupTargetIsMode0600) {
  {
    SqliteConnection c(file_, true, SqliteJournal::AsItIs);
    c.ExecSQL("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('secret')");
  }
  const auto mode = [](const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 0777;
  };
  const std::string fresh = dir_.File("fresh.db");
  SqliteBackup(file_, fresh, BackupTarget::OwnerOnly);
  EXPECT_EQ(mode(fresh), 0600u);
  const std::string shared = dir_.File("shared.db");
  SqliteBackup(file_, shared);
  ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
  SqliteBackup(file_, shared, BackupTarget::OwnerOnly);
  EXPECT_EQ(mode(shared), 0600u);
  SqliteConnection c(shared, false, SqliteJournal::AsItIs);
  EXPECT_EQ(Scalar(c, "SELECT x FROM t"), "secret");
}

}  // namespace
}  // namespace plat::db
