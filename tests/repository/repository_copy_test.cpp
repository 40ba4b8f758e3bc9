#include "repository/repository_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/sqlite.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "tests/platform/db/closed_port.h"
#include "tests/repository/mariadb_settings.h"

namespace {

// A local repository file in a folder of its own.
class LocalRepository {
 public:
  LocalRepository()
      : Dir(plat::CreateUniqueTempFolder("", "plx-repo-copy-")), Path(Dir + "Pellandrix.spn") {
    plat::db::SqliteConnection c(Path);
    c.ExecSQL(
        "CREATE TABLE FactSources (FactSourceID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " Name VARCHAR(100), SqlQuery TEXT);"
        "CREATE TABLE CubeInfos (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, CubeIcon INT,"
        " CubeID VARCHAR(100), CubeDescription VARCHAR(255), CubeObject BLOB, FactSourceID INT,"
        " FilterExpression VARCHAR(255));"
        "INSERT INTO FactSources (Name, SqlQuery) VALUES ('Sales', 'SELECT * FROM Orders');"
        "INSERT INTO CubeInfos (CubeIcon, CubeID, FactSourceID) VALUES (3, 'Sales', 1);");
  }
  ~LocalRepository() { plat::DeleteFolder(Dir); }

  // What the sqlite3 shell's .dump prints of the file.
  std::string Dump() const { return DumpOf(Path); }
  static std::string DumpOf(const std::string& file) {
    std::string out;
    FILE* p = popen(("sqlite3 '" + file + "' .dump").c_str(), "r");
    if (p == nullptr) return "(no sqlite3 shell)";
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
  }
  std::string Bytes() const { return plat::ReadFileContent(Path); }
  void Exec(const std::string& sql) const { plat::db::SqliteConnection(Path).ExecSQL(sql); }

  std::string Dir;
  std::string Path;
};

class RepositoryCopyMariaDb : public plxtest::MariaDbTest {
 protected:
  void SetUp() override {
    plxtest::MariaDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    plxtest::UseMariaDb(Info, *db_);
  }
  std::string Scalar(const std::string& sql) {
    plat::db::Query q(conn_.get(), sql);
    q.Open();
    return q.Eof() ? "(none)" : q.FieldAt(0).AsString();
  }

  TDatabaseInfo Info{8147};
  LocalRepository Local;
};

TEST(RepositoryCopy, ConfigTableStatementPerKind) {
  EXPECT_EQ(ConfigTableCreateSql(dtMsSql), "Create Table Pellandrix (Config Image)");
  EXPECT_EQ(ConfigTableCreateSql(dtOracle), "CREATE TABLE Pellandrix (CONFIG BLOB)");
  EXPECT_EQ(ConfigTableCreateSql(dtMySql), "Create Table Pellandrix (Config LONGBLOB)");
  EXPECT_EQ(ConfigTableCreateSql(dtSQLite), "Create Table Pellandrix (Config BLOB)");
}

TEST_F(RepositoryCopyMariaDb, FirstUploadCreatesAndInsertsTheSecondUpdates) {
  {
    TRepositoryCopy copy(Info);
    EXPECT_TRUE(copy.EnsureConfigTable());
    copy.Upload(Local.Path);
  }
  EXPECT_EQ(Scalar("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                   "DATABASE() AND TABLE_NAME = 'Pellandrix' AND COLUMN_NAME = 'Config'"),
            "longblob");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Pellandrix"), "1");
  const std::string first = Scalar("SELECT LENGTH(Config) FROM Pellandrix");

  Local.Exec("INSERT INTO CubeInfos (CubeID, CubeObject) VALUES ('Stock', zeroblob(20000))");
  TRepositoryCopy again(Info);
  EXPECT_FALSE(again.EnsureConfigTable());
  again.Upload(Local.Path);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Pellandrix"), "1");
  EXPECT_NE(Scalar("SELECT LENGTH(Config) FROM Pellandrix"), first);
  EXPECT_EQ(Scalar("SELECT LENGTH(Config) FROM Pellandrix"), std::to_string(Local.Bytes().size()));
}

// Where two SQLite files differ, leaving out the counters SQLite moves on a
// write (bytes 24-27 and 92-95 count changes, 40-43 the schema's): "" when
// nowhere.
std::string Difference(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !(i >= 24 && i < 28) && !(i >= 40 && i < 44) && !(i >= 92 && i < 96))
      return "byte " + std::to_string(i);
  }
  return "";
}

TEST_F(RepositoryCopyMariaDb, UploadThenDownloadGivesTheSameFile) {
  // Large enough that the blob travels in many packets.
  Local.Exec("CREATE TABLE Big (Data BLOB); INSERT INTO Big VALUES (randomblob(2097152))");
  const std::string dump = Local.Dump();
  const std::string bytes = Local.Bytes();
  ASSERT_GT(bytes.size(), 2u * 1024 * 1024);
  TRepositoryCopy copy(Info);
  copy.EnsureConfigTable();
  copy.Upload(Local.Path);

  Local.Exec("DELETE FROM CubeInfos; DROP TABLE Big; CREATE TABLE Later (X INT)");
  ASSERT_NE(Local.Dump(), dump);
  // A connection open on the file goes on and reads the new content.
  plat::db::SqliteConnection open(Local.Path);
  open.Open();
  EXPECT_TRUE(copy.Download(Local.Path));
  EXPECT_EQ(Local.Dump(), dump);
  EXPECT_EQ(Difference(Local.Bytes(), bytes), "");
  plat::db::Query q(&open, "SELECT COUNT(*) FROM CubeInfos");
  q.Open();
  EXPECT_EQ(q.FieldAt(0).AsString(), "1");

  // A file that did not exist yet is made.
  const std::string other = Local.Dir + "elsewhere.spn";
  EXPECT_TRUE(copy.Download(other));
  EXPECT_EQ(LocalRepository::DumpOf(other), dump);
}

// Readers of the file while it is replaced (each with a connection of its
// own, as every call of the service has) read the old rows or the new ones,
// never an error or a mix.
TEST_F(RepositoryCopyMariaDb, ReadersDuringADownloadSeeTheOldOrTheNewFile) {
  Local.Exec("CREATE TABLE Big (Data BLOB); INSERT INTO Big VALUES (randomblob(1000000))");
  TRepositoryCopy copy(Info);
  copy.EnsureConfigTable();
  copy.Upload(Local.Path);  // one cube
  Local.Exec("INSERT INTO CubeInfos (CubeID) VALUES ('b'), ('c'); DELETE FROM Big");
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      plat::db::SqliteConnection c(Local.Path);
      while (!done) {
        try {
          plat::db::Query q(&c, "SELECT COUNT(*), (SELECT COUNT(*) FROM Big) FROM CubeInfos");
          q.Open();
          const std::string seen = q.FieldAt(0).AsString() + "/" + q.FieldAt(1).AsString();
          if (seen != "3/0" && seen != "1/1") ++failures;
          ++reads;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  while (reads < 20) std::this_thread::yield();
  EXPECT_TRUE(copy.Download(Local.Path));
  const int before = reads;
  while (reads < before + 20) std::this_thread::yield();
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(failures, 0);
  plat::db::SqliteConnection c(Local.Path);
  plat::db::Query q(&c, "SELECT COUNT(*) FROM CubeInfos");
  q.Open();
  EXPECT_EQ(q.FieldAt(0).AsString(), "1");
}

TEST_F(RepositoryCopyMariaDb, AnEmptyOrMissingCopyKeepsTheFile) {
  TRepositoryCopy copy(Info);
  copy.EnsureConfigTable();
  const std::string bytes = Local.Bytes();
  EXPECT_FALSE(copy.Download(Local.Path));  // no row
  conn_->ExecSQL("INSERT INTO Pellandrix VALUES ('')");
  EXPECT_FALSE(copy.Download(Local.Path));
  conn_->ExecSQL("UPDATE Pellandrix SET Config = NULL");
  EXPECT_FALSE(copy.Download(Local.Path));
  EXPECT_EQ(Local.Bytes(), bytes);
}

// What does not make a sound repository is refused before the file is
// touched: foreign bytes, a cut file, a damaged page.
TEST_F(RepositoryCopyMariaDb, AnUnsoundCopyKeepsTheFile) {
  TRepositoryCopy copy(Info);
  copy.EnsureConfigTable();
  Local.Exec("CREATE TABLE Big (Data BLOB); INSERT INTO Big VALUES (randomblob(300000))");
  copy.Upload(Local.Path);
  const std::string good = Scalar("SELECT HEX(Config) FROM Pellandrix");
  Local.Exec("DROP TABLE Big");
  const std::string bytes = Local.Bytes();
  const std::size_t size = good.size() / 2;
  // Pages deep inside the file overwritten with zeros (the header stays), the
  // file cut to its first pages, and no SQLite file at all.
  for (const std::string& update :
       {std::string("UPDATE Pellandrix SET Config = CONCAT(SUBSTRING(Config, 1, 8192), "
                    "REPEAT(CHAR(0), 8192),"
                    " SUBSTRING(Config, 16385))"),
        "UPDATE Pellandrix SET Config = SUBSTRING(Config, 1, " + std::to_string(size / 2) + ")",
        std::string("UPDATE Pellandrix SET Config = 'PK not a database at all, not at all, not at "
                    "all, not at all, not at all, not at all, not at all'")}) {
    SCOPED_TRACE(update);
    conn_->ExecSQL("UPDATE Pellandrix SET Config = UNHEX('" + good + "')");
    conn_->ExecSQL(update);
    EXPECT_THROW(copy.Download(Local.Path), std::exception);
    EXPECT_EQ(Local.Bytes(), bytes);
  }
}

TEST_F(RepositoryCopyMariaDb, WithoutTheTableTheDownloadFailsAndKeepsTheFile) {
  TRepositoryCopy copy(Info);
  const std::string bytes = Local.Bytes();
  EXPECT_THROW(copy.Download(Local.Path), plat::db::EDatabaseError);
  EXPECT_EQ(Local.Bytes(), bytes);
  // A missing local file uploads nothing.
  copy.EnsureConfigTable();
  EXPECT_THROW(copy.Upload(Local.Dir + "missing.spn"), plat::db::EDatabaseError);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Pellandrix"), "0");
}

TEST(RepositoryCopy, AnUnreachableServerFailsAndLeavesTheFile) {
  LocalRepository local;
  const std::string bytes = local.Bytes();
  TDatabaseInfo info(8147);
  info.DbType = "mysql";
  info.Host = "127.0.0.1";
  info.Port = plxtest::ClosedLoopbackPort();
  info.UserID = "nobody";
  info.Database = "none";
  EXPECT_THROW(TRepositoryCopy{info}, plat::db::EDatabaseError);
  EXPECT_EQ(local.Bytes(), bytes);
}

// The snapshot reads the file through SQLite alone: the locks that the
// process holds on it through its own connection are still held afterwards,
// as another process sees them.
TEST_F(RepositoryCopyMariaDb, UploadKeepsTheProcessLocksOnTheFile) {
  plat::db::SqliteConnection writer(Local.Path);
  // The file is in write-ahead-log mode: the writer's lock is a byte of
  // its -shm file.
  writer.ExecDirect("BEGIN IMMEDIATE");
  TRepositoryCopy copy(Info);
  copy.EnsureConfigTable();
  copy.Upload(Local.Path);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open((Local.Path + "-shm").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 120;  // SQLite's write lock of the log
    lock.l_len = 1;
    const bool held = fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    _exit(held ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write lock was dropped";
  writer.ExecDirect("ROLLBACK");
}

}  // namespace
